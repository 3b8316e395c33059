// COCCGeometry: the pipe-body request. Every route of the volume lines becomes one sewn shell of
// lofts and end pieces, written as a STEP body and registered as a CAD object not yet meshed.
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/CadObjectRegistration.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/CADFileExchange.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteShells.h"
#include "trellis/Progress.h"
#include "win/WinApi.h"

namespace {

// Pipe bodies are a source of their own among the CAD objects; a route with runner lines is
// a mixed domain.
constexpr int16_t kPipeBodySource = 4;
constexpr int32_t kCoolingDomain = 1;
constexpr int32_t kMixedDomain = -200;
constexpr double kDeflectionPerDiagonal = 1.0 / 3000.0;

void Log(const std::string& what) { WriteLogToFCPFromView(CString::FromUtf8(what)); }

// The folder of `path` (up to its last separator, either kind), in this system's form; empty
// when the path names no folder.
std::string FolderOf(const CString& path) {
    const std::string native = win::NativePath(path.str());
    const size_t slash = native.rfind('/');
    return slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
}

// A straight line whose set-backs add up to more than its length, or -1: no pipe can be lofted
// between trim points that have crossed.
int OverlappingSetBackLine(int route) {
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        const VolumeLines& rec = VolumeLineTable[i];
        if (rec.RouteId != route || rec.LineType != 0) continue;
        const double s0 = rec.EndTrimmed[0] ? rec.StartPoint.distance(rec.TrimPoints[0]) : 0.0;
        const double s1 = rec.EndTrimmed[1] ? rec.EndPoint.distance(rec.TrimPoints[1]) : 0.0;
        if (s0 + s1 > rec.StartPoint.distance(rec.EndPoint)) return i;
    }
    return -1;
}

// Every line is sewn afresh: a repeated request must not export the shells of an earlier one.
void ClearSewingMarks() {
    for (VolumeLines& rec : VolumeLineTable) {
        rec.SewVisited = rec.StartPieceSewn = rec.EndPieceSewn = false;
        rec.RouteShellIndex = -1;
    }
}

// The route's distinct shells side by side, and whether all its lines are cooling lines.
TopoDS_Compound GatherRoute(int route, bool& cooling) {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    std::set<int> seen;
    cooling = true;
    for (const VolumeLines& rec : VolumeLineTable) {
        if (rec.RouteId != route) continue;
        cooling = cooling && rec.Cooler;
        const int shell = rec.RouteShellIndex;
        if (shell < 0 || shell >= RouteShellTable.GetSize() || !seen.insert(shell).second) continue;
        builder.Add(compound, RouteShellTable[shell]);
    }
    return compound;
}

// The compound's faces and the edges of their wires, each entered once in walk order.
void MapFacesAndEdges(const TopoDS_Shape& compound, TopTools_IndexedMapOfShape& faces,
                      TopTools_IndexedMapOfShape& edges) {
    TopTools_IndexedMapOfShape wires;
    for (TopExp_Explorer f(compound, TopAbs_FACE); f.More(); f.Next()) {
        if (faces.Contains(f.Current())) continue;
        faces.Add(f.Current());
        for (TopExp_Explorer w(f.Current(), TopAbs_WIRE); w.More(); w.Next()) {
            if (wires.Contains(w.Current())) continue;
            wires.Add(w.Current());
            for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next())
                edges.Add(e.Current());
        }
    }
}

double DiagonalOf(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, true);
    box.SetGap(0.0);
    return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

// Writes route r's STEP body and registers its object; false (logged, no object) when the
// file cannot be written.
bool ExportRoute(COCCGeometry& worker, int route, const std::string& folder,
                 CArray<CSurfaceData*>& objects, double* extents[6]) {
    bool cooling = true;
    const TopoDS_Compound compound = GatherRoute(route, cooling);
    // Concatenated, never formatted: the folder may hold any character.
    const CString base = CString::FromUtf8(folder + "Cooling Channel" + std::to_string(route));
    if (!CCADFileExchange().SaveShapeToSTEPFile(base, compound)) {
        Log("Route " + std::to_string(route) + ": its STEP body " + base.ToUtf8() +
            ".step cannot be written");
        return false;
    }
    TopTools_IndexedMapOfShape faces, edges;
    MapFacesAndEdges(compound, faces, edges);
    facade_internal::CadObjectFields fields;
    fields.Body = 1;
    fields.DomainCode = cooling ? kCoolingDomain : kMixedDomain;
    fields.SourceKind = kPipeBodySource;
    double box[6] = {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX};
    CSurfaceData* object =
        facade_internal::RegisterCadObject(worker, objects, compound, faces, edges, fields,
                                           DiagonalOf(compound) * kDeflectionPerDiagonal, box);
    object->m_Name = base + CString(L".step");
    object->m_PipeBodyMark = 1;
    object->m_RouteNumber = route;
    for (int c = 0; c < 6; ++c) {
        const bool isMax = c % 2 == 0;
        if (isMax ? box[c] > *extents[c] : box[c] < *extents[c]) *extents[c] = box[c];
    }
    return true;
}

// The request in either form: the first finds neighbours and routes itself and builds each
// route's sections with the first stage forms; the second keeps an earlier pass's lists.
bool RunPipeBodyRequest(COCCGeometry& worker, CArray<CSurfaceData*>& objects, const CString& path,
                        double* extents[6], bool secondForm) {
    // 1. Nothing to build, or nowhere to write.
    if (VolumeLineEdgeMap.Extent() == 0) return false;
    const std::string folder = FolderOf(path);
    if (folder.empty()) {
        Log("Pipe bodies: " + path.ToUtf8() + " names no folder for the STEP bodies");
        return false;
    }
    // 2. Neighbours and routes; every line sewn afresh.
    CPipeGeometryTool tool;
    if (!secondForm) {
        tool.FindVolumeLineNeighbours();
        tool.LabelVolumeLineRoutes();
    }
    GeometryProgressPercent = 0;
    ClearSewingMarks();
    // 3. The four stages of every route that can be built. The second form's section stage
    // has the same contract as the first, so both run the first.
    bool ok = true;
    std::vector<bool> built(static_cast<size_t>(std::max(VolumeLineRouteCount, 0)) + 1, false);
    for (int r = 1; r <= VolumeLineRouteCount; ++r) {
        const int overlapping = OverlappingSetBackLine(r);
        if (overlapping >= 0) {
            Log("Route " + std::to_string(r) + ": volume line " + std::to_string(overlapping) +
                " is shorter than its set-backs; the route is not built");
            ok = false;
            continue;
        }
        Log("route " + std::to_string(r) + " of " + std::to_string(VolumeLineRouteCount) +
            ": ends and junctions, lofts, sewing");
        tool.BuildRouteSectionWires(r);
        tool.BuildRouteEndsAndJunctions(r);
        if (secondForm)
            tool.LoftRoutePipeSegments2(r);
        else
            tool.LoftRoutePipeSegments(r);
        // The sewing logs a shell left open with its free-edge count; it is exported all the same.
        tool.SewRouteFaces(r);
        built[r] = true;
    }
    // 4. One STEP body and one object per built route.
    for (int r = 1; r <= VolumeLineRouteCount && r < static_cast<int>(built.size()); ++r)
        if (built[r] && !ExportRoute(worker, r, folder, objects, extents)) ok = false;
    return ok;
}

}  // namespace

bool COCCGeometry::BuildVolumeLinesToPiples(CArray<CSurfaceData*>& objects, CString path,
                                            double* xMax, double* xMin, double* yMax, double* yMin,
                                            double* zMax, double* zMin) {
    double* extents[6] = {xMax, xMin, yMax, yMin, zMax, zMin};
    return RunPipeBodyRequest(*this, objects, path, extents, false);
}

bool COCCGeometry::BuildVolumeLinesToPiples2(CArray<CSurfaceData*>& objects, CString path,
                                             double* xMax, double* xMin, double* yMax, double* yMin,
                                             double* zMax, double* zMin) {
    double* extents[6] = {xMax, xMin, yMax, yMin, zMax, zMin};
    return RunPipeBodyRequest(*this, objects, path, extents, true);
}
