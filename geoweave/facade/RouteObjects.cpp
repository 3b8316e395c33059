// The objects of channel routes, shared by the pipe-body and pipe-surface requests.
#include "facade/internal/RouteObjects.h"

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Builder.hxx>
#include <cfloat>
#include <cmath>
#include <set>

#include "corvane/SurfaceData.h"
#include "facade/internal/CadObjectRegistration.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/CADFileExchange.h"
#include "pipes/internal/RouteShells.h"
#include "trellis/Progress.h"
#include "win/WinApi.h"

namespace {

// Pipe bodies are a source of their own among the CAD objects; a route with runner lines is
// a mixed domain.
constexpr int16_t kPipeBodySource = 4;
constexpr int32_t kCoolingDomain = 1;
constexpr int32_t kMixedDomain = -200;
// The chord tolerance scales with the object: a diagonal of 300 gives a deflection of 0.1.
constexpr double kDeflectionPerDiagonal = 1.0 / 3000.0;

// One pass over either line table collects the distinct shells of a route. A route with no
// matching line gives an empty compound with cooling still true, so the flag alone does not show
// that the route exists.
template <class Table>
TopoDS_Compound GatherFrom(const Table& lines, int route, bool& cooling) {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    std::set<int> seen;
    cooling = true;
    for (const auto& rec : lines) {
        if (rec.RouteId != route) continue;
        // Taken before the shell is looked at, so a line without a usable shell still decides the
        // flag.
        cooling = cooling && rec.Cooler;
        const int shell = rec.RouteShellIndex;
        // Lines of one route can share a shell: indices 2, 2, 5 add shells 2 and 5 once each. The
        // range test comes first because the index is used to read the table below.
        if (shell < 0 || shell >= RouteShellTable.GetSize() || !seen.insert(shell).second) continue;
        // A route whose pieces gave no face (a line of no length, an arc of radius 0) has no
        // shell.
        if (RouteShellTable[shell].IsNull()) continue;
        builder.Add(compound, RouteShellTable[shell]);
    }
    return compound;
}

// The compound's faces and the edges of their wires, each entered once in walk order.
void MapFacesAndEdges(const TopoDS_Shape& compound, TopTools_IndexedMapOfShape& faces,
                      TopTools_IndexedMapOfShape& edges) {
    TopTools_IndexedMapOfShape wires;
    for (TopExp_Explorer f(compound, TopAbs_FACE); f.More(); f.Next()) {
        // The map compares shape and placement but ignores orientation, so a face met again
        // reversed is skipped and the first orientation stays.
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
    // The gap would count on both sides of every axis and lengthen the diagonal; without it a 3 by
    // 4 by 12 box gives 13.
    box.SetGap(0.0);
    return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

}  // namespace

namespace facade_internal {

// The slash is kept so that a file name can be appended directly: "a/b/c.igs" gives "a/b/", and a
// bare name gives an empty folder.
std::string RouteFolderOf(const CString& path) {
    const std::string native = win::NativePath(path.str());
    const size_t slash = native.rfind('/');
    return slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
}

TopoDS_Compound GatherRouteShells(int route, bool working, bool& cooling) {
    return working ? GatherFrom(WorkingVolumeLineTable, route, cooling)
                   : GatherFrom(VolumeLineTable, route, cooling);
}

// The STEP file is written before anything is registered, so a failed write leaves objects and
// extents as they were. The extents are widened, never reset, so the caller must initialise them
// and can accumulate several routes.
bool ExportRouteObject(COCCGeometry& worker, int route, const TopoDS_Shape& shape, bool cooling,
                       const std::string& folder, CArray<CSurfaceData*>& objects,
                       double* extents[6], bool writeStep) {
    // Concatenated, never formatted: the folder may hold any character.
    const CString base = CString::FromUtf8(folder + "Cooling Channel" + std::to_string(route));
    if (writeStep && !CCADFileExchange().SaveShapeToSTEPFile(base, shape)) {
        WriteLogToFCPFromView(CString::FromUtf8("Route " + std::to_string(route) +
                                                ": its STEP body " + base.ToUtf8() +
                                                ".step cannot be written"));
        return false;
    }
    TopTools_IndexedMapOfShape faces, edges;
    MapFacesAndEdges(shape, faces, edges);
    CadObjectFields fields;
    fields.Body = 1;
    fields.DomainCode = cooling ? kCoolingDomain : kMixedDomain;
    fields.SourceKind = kPipeBodySource;
    // Starts inverted, each maximum at the lowest value and each minimum at the highest; left so,
    // it would not widen the caller's extents below.
    double box[6] = {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX};
    CSurfaceData* object = RegisterCadObject(worker, objects, shape, faces, edges, fields,
                                             DiagonalOf(shape) * kDeflectionPerDiagonal, box);
    object->m_Name = base + CString(L".step");
    object->m_PipeBodyMark = 1;
    object->m_RouteNumber = route;
    for (int c = 0; c < 6; ++c) {
        // Even places hold maxima, odd ones minima: a box[0] of 50 raises an extent of 40, while a
        // box[1] of -5 leaves -10 alone.
        const bool isMax = c % 2 == 0;
        if (isMax ? box[c] > *extents[c] : box[c] < *extents[c]) *extents[c] = box[c];
    }
    return true;
}

}  // namespace facade_internal
