// What the three legacy runs over a discrete CAD share: the checks before a run, the run's
// own edge walk, the CAD description with edge discretisations through required points and
// the CAD points of a face, and the size tables with the size estimate.
#include "legacy/internal/LegacyDiscreteCad.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyFacetorRun.h"
#include "trellis/Progress.h"

namespace legacy_internal {

std::vector<double> DiscreteCadFaceFactors;

namespace {

// Ceilings of length ratios that should be whole numbers: the lengths come from numerical
// integration (as in DivideEdgeByLength).
constexpr double kRatioSlack = 1e-9;

// Area of the equilateral triangle of side 1.
const double kUnitTriangleArea = 0.25 * std::sqrt(3.0);

// Length of the curve trimmed to [a, b], from an edge's linear mass property.
double TrimmedLength(const Handle(Geom_Curve) & curve, double a, double b) {
    // Only the length is wanted, so the edge is temporary; with unit density its linear mass is
    // its length. Edge() throws when no edge could be built, and the caller has already skipped
    // empty and reversed intervals.
    GProp_GProps props;
    BRepGProp::LinearProperties(BRepBuilderAPI_MakeEdge(curve, a, b).Edge(), props);
    return props.Mass();
}

// A triangle count from a ratio of areas, truncated; far beyond any memory.
int64_t TruncatedCount(double ratio) {
    // The negated test sends NaN to zero along with zero and negative ratios.
    if (!(ratio > 0.0)) return 0;
    // The cap comes before the cast because converting a double outside the int64_t range is
    // undefined. At 1e18 there is also room for the two doublings in SetDiscreteCadMemory, which
    // reach at most 4e18.
    return ratio >= 1e18 ? static_cast<int64_t>(1e18) : static_cast<int64_t>(ratio);
}

// Face (edge) assignments of object `objectIndex`, in table order.
template <class Visit>
void ForEachSizeAssignment(int objectIndex, bool faces, Visit visit) {
    for (int i = 0; i < AssignTriangleSizeTable.GetSize(); ++i) {
        const AssignTriangleSize& a = AssignTriangleSizeTable[i];
        if (a.ObjectIndex != objectIndex) continue;
        // A record counts only when exactly one of its two indices is set. One with both indices,
        // or with neither, is passed over by the face walk and the edge walk alike.
        const bool face = a.FaceIndex != -1 && a.EdgeIndex == -1;
        const bool edge = a.EdgeIndex != -1 && a.FaceIndex == -1;
        if (faces ? face : edge) visit(a);
    }
}

// The selection of one member's required points for an edge use or a face.
struct RecordFilter {
    // Points at one of the global tables and does not own it. A false flag means the matching
    // field of a record is ignored, so more records pass.
    const CArray<FacetorRestrictPt>* Table;
    bool TestObject;
    bool TestFace;
};

// The tables and tests a member reads required points from, in its order.
std::vector<RecordFilter> RecordFilters(DiscreteCadMember member, bool facePoints) {
    // Table order matters for face points, because AddFacePoints numbers points as it meets them.
    // For edges the parameters are sorted later and the radius is a minimum, so there only the set
    // of records counts.
    const RecordFilter cad{&FacetorRestrictPtTable, true, true};
    switch (member) {
        case DiscreteCadMember::Object:
            return {cad};
        case DiscreteCadMember::Slot:
            return facePoints
                       ? std::vector<RecordFilter>{{&FacetorRestrictPtTable2, true, true}, cad}
                       : std::vector<RecordFilter>{cad, {&FacetorRestrictPtTable2, true, false}};
        // Unlike Slot, this member ignores the object number in the second table, and its face
        // points come from that table alone.
        case DiscreteCadMember::SlotPruned:
            return facePoints
                       ? std::vector<RecordFilter>{{&FacetorRestrictPtTable2, false, true}}
                       : std::vector<RecordFilter>{cad, {&FacetorRestrictPtTable2, false, false}};
    }
    return {};
}

// One run's description in progress.
struct DescribeState {
    const DiscreteCadDescription& d;
    // Indices start at 1 and live for one DescribeDiscreteCad call. The slot members number their
    // vertices through FacetorVertexMap instead, so the two sets of ids are unrelated.
    TopTools_IndexedMapOfShape ownVertices;  // the object member's CAD vertex ids
    // Last point id handed out. It starts at VertexVisits, so with 8 visits the first point gets
    // id 9.
    int pointCounter;
};

// The object member's extremities: the edge's own first and last vertex, both declared.
void DeclareExtremities(DescribeState& state, lattix_cad_edge_t* cadEdge, const TopoDS_Edge& edge) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    // By default these calls ignore the orientation of the edge, so both uses of a shared edge
    // give the same start and end.
    const TopoDS_Vertex start = TopExp::FirstVertex(edge);
    const TopoDS_Vertex end = TopExp::LastVertex(edge);
    if (start.IsNull() || end.IsNull()) return;  // an unbounded edge has no ends to give
    // Add returns the existing index for a vertex already in the map, so neighbouring edges share
    // its id. On a closed edge idS and idE are equal.
    const int idS = state.ownVertices.Add(start);
    const int idE = state.ownVertices.Add(end);
    const gp_Pnt ps = BRep_Tool::Pnt(start), pe = BRep_Tool::Pnt(end);
    calls.VertexNew(FacetorCad, idS, ps.X(), ps.Y(), ps.Z());
    calls.VertexNew(FacetorCad, idE, pe.X(), pe.Y(), pe.Z());
    calls.EdgeSetExtremities(cadEdge, idS, idE);
    calls.EdgeSetExtremitiesTag(cadEdge, idS, idE);
}

// The slot members' extremities: the vertex nearer the use's start point first, set only
// when the edge has exactly two vertex visits.
void NearerExtremities(lattix_cad_edge_t* cadEdge, const TopoDS_Edge& edge, const gp_Pnt& start) {
    std::vector<std::pair<int, double>> visits;
    // The explorer reports occurrences, not distinct vertices: a closed edge gives its single
    // vertex twice, with the same id and distance. Squared distances are enough because they are
    // only needed for ordering.
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next())
        visits.emplace_back(FacetorVertexMap.Add(v.Current()),
                            start.SquareDistance(BRep_Tool::Pnt(TopoDS::Vertex(v.Current()))));
    int first = 0, last = 0;
    if (OrderEdgeExtremities(visits, first, last))
        CurrentLegacyFacetorCalls().EdgeSetExtremities(cadEdge, first, last);
}

// The discretisation of an edge use through the member's kind-1 records of it, if any.
bool DiscretiseThroughRecords(const DescribeState& state, lattix_cad_edge_t* cadEdge, int id,
                              int faceId, int localEdge, const Handle(Geom_Curve) & curve,
                              const Handle(Geom2d_Curve) & pcurve, double first, double last,
                              double size) {
    std::vector<double> params;
    // The smallest radius among the matching records decides how near two required points may lie
    // before one is dropped, so one small radius tightens the rule for the whole edge.
    double rmin = DBL_MAX;
    for (const RecordFilter& filter : RecordFilters(state.d.Member, false)) {
        for (const FacetorRestrictPt& r : *filter.Table) {
            if (r.Kind != 1 || r.EdgeNumber != localEdge) continue;
            if (filter.TestObject && r.ObjectIndex != state.d.PointObject) continue;
            if (filter.TestFace && r.FaceNumber != faceId) continue;
            params.push_back(r.t);
            rmin = std::min(rmin, static_cast<double>(r.Radius));
        }
    }
    // No matching record is a success: the edge simply gets no discretisation from here. The
    // null-curve test comes after this, so an edge without a 3D curve fails only when there are
    // points to place on it.
    if (params.empty()) return true;
    const std::string where = "edge " + std::to_string(id);
    if (curve.IsNull()) {
        LogLegacyRunFailure("BRep_Tool::Curve", where.c_str());
        return false;
    }
    // With a smallest radius of 0.5 the object member merges points within 0.05 and the slot
    // members within 0.005. With size 1, intervals are cut from length 1.32 or 1.2 respectively.
    const bool object = state.d.Member == DiscreteCadMember::Object;
    const double divisor = object ? 10.0 : 100.0;
    const double threshold = object ? 1.32 : 1.2;
    const std::vector<double> interior = ParametersThroughRequiredPoints(
        curve, first, last, params, rmin / divisor, threshold, size);
    return WriteLegacyEdgeDiscretization(FacetorDcad, cadEdge, id, curve, pcurve, first, last,
                                         interior);
}

// Step 6 with the member's extremities and discretisation for one edge use of a face.
bool DescribeEdgeUse(DescribeState& state, lattix_cad_face_t* cadFace, const TopoDS_Face& face,
                     int faceId, const TopoDS_Edge& edge, const Handle(Geom_Surface) & surface) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    double cf = 0.0, cl = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, cf, cl);
    // Leaving before FacetorEdgeMap.Add means such an edge takes no id and gets no entry in the
    // edge size table.
    if (BRep_Tool::Degenerated(edge) && curve.IsNull()) return true;
    // Two numberings meet here. localEdge is the position in the walk and is compared with
    // EdgeNumber in the records and used to index EdgeSizes; id is the number in FacetorEdgeMap
    // under which the edge is declared. FindIndex gives 0 for an edge outside the walk, and the
    // test on the next line keeps that from becoming index -1.
    const int localEdge = state.d.Walk->Edges.FindIndex(edge);
    const double size = state.d.PhysMode == 2 && localEdge != 0
                            ? (*state.d.EdgeSizes)[static_cast<size_t>(localEdge) - 1]
                            : state.d.Size;
    const int id = FacetorEdgeMap.Add(edge);
    const std::string where = "edge " + std::to_string(id);
    double pf = 0.0, pl = 0.0;
    Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, pf, pl);
    if (pcurve.IsNull()) {
        LogLegacyRunFailure("BRep_Tool::CurveOnSurface", where.c_str());
        return false;
    }
    // The CAD edge receives a bare pointer as callback data, while the local handle ends with this
    // function. The list entry is what remains afterwards, which matters most on planar faces,
    // where Open CASCADE can compute the pcurve on the fly and nothing else holds it.
    FacetorPCurveList.push_back(pcurve);
    lattix_cad_edge_t* cadEdge =
        calls.EdgeNew(cadFace, id, pf, pl, OCCPCurveEvalCallback, pcurve.get());
    if (cadEdge == nullptr) {
        LogLegacyRunFailure("lattix_cad_edge_new", where.c_str());
        return false;
    }
    calls.EdgeSetTag(cadEdge, id);
    // The object member declares its ends first and discretises over the range of the 3D curve.
    // The slot members discretise over the pcurve range and set their ends afterwards.
    if (state.d.Member == DiscreteCadMember::Object) {
        DeclareExtremities(state, cadEdge, edge);
        return DiscretiseThroughRecords(state, cadEdge, id, faceId, localEdge, curve, pcurve, cf,
                                        cl, size);
    }
    if (!DiscretiseThroughRecords(state, cadEdge, id, faceId, localEdge, curve, pcurve, pf, pl,
                                  size))
        return false;
    // The start point is taken from the surface at the first pcurve parameter, so it follows this
    // face's use of the edge and needs no 3D curve.
    const gp_Pnt2d uv = pcurve->Value(pf);
    NearerExtremities(cadEdge, edge, surface->Value(uv.X(), uv.Y()));
    return true;
}

// Step 8 for one point: the next point id, which is also its tag.
bool AddCadPoint(DescribeState& state, lattix_cad_face_t* cadFace, int faceId, double u, double v) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    const int id = ++state.pointCounter;
    const double uv[2] = {u, v};
    lattix_cad_point_t* point = calls.PointNew(cadFace, id, uv);
    if (point == nullptr) {
        const std::string where =
            "point " + std::to_string(id) + " on face " + std::to_string(faceId);
        LogLegacyRunFailure("lattix_cad_point_new", where.c_str());
        return false;
    }
    calls.PointSetTag(point, id);
    return true;
}

// The required points inside face `faceId`, then its vertex-size points.
bool AddFacePoints(DescribeState& state, lattix_cad_face_t* cadFace, int faceId) {
    for (const RecordFilter& filter : RecordFilters(state.d.Member, true)) {
        for (const FacetorRestrictPt& r : *filter.Table) {
            if (r.Kind != 2 || r.FaceNumber != faceId) continue;
            if (filter.TestObject && r.ObjectIndex != state.d.PointObject) continue;
            if (!AddCadPoint(state, cadFace, faceId, r.u, r.v)) return false;
        }
    }
    // Vertex-size points are added when geomFlag is 0 or physMode is 2; otherwise the required
    // points above are all the face gets.
    if (state.d.GeomFlag != 0 && state.d.PhysMode != 2) return true;
    // These records are matched against ObjectIndex, whereas required points are matched against
    // PointObject. The two numbers are passed separately and must not be swapped.
    for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
        // The carried point: edge, face, object, kind; then t, u, v.
        if (!a.IsPointRecord() || a.HostRefs[2] != state.d.ObjectIndex || a.HostRefs[1] != faceId ||
            a.HostRefs[3] != 2)
            continue;
        if (!AddCadPoint(state, cadFace, faceId, a.PointParams[1], a.PointParams[2])) return false;
    }
    return true;
}

}  // namespace

// Returns the required parameters plus the cuts between them, ascending and without duplicates.
// The range ends only bound the intervals and are not added themselves. size must be positive,
// since lengths are divided by it.
std::vector<double> ParametersThroughRequiredPoints(const Handle(Geom_Curve) & curve, double first,
                                                    double last, std::vector<double> params,
                                                    double mergeRadius, double threshold,
                                                    double size) {
    // 1-2. Ascending; points closer than the merge radius to the last kept one go.
    std::sort(params.begin(), params.end());
    const double tol2 = mergeRadius * mergeRadius;
    std::vector<double> kept;
    // Each point is compared with the last one kept, not with its direct neighbour, so a dense row
    // is thinned rather than collapsed. On a straight line with radius 0.05, points at 0, 0.04 and
    // 0.08 leave 0 and 0.08. The equality test removes duplicates even when the radius is zero.
    for (double p : params) {
        if (!kept.empty() &&
            (p == kept.back() || curve->Value(p).SquareDistance(curve->Value(kept.back())) < tol2))
            continue;
        kept.push_back(p);
    }
    // 3. Long intervals inside the range are cut at equal arc lengths.
    std::vector<double> bounds;
    // bounds is a separate copy, so the loop below can append cuts to kept without disturbing the
    // intervals it is walking.
    bounds.push_back(first);
    bounds.insert(bounds.end(), kept.begin(), kept.end());
    bounds.push_back(last);
    const size_t before = kept.size();
    GeomAdaptor_Curve adaptor(curve);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double a = bounds[i], b = bounds[i + 1];
        // Skips empty intervals, such as a required point exactly at an end, and those reaching
        // outside the range.
        if (a == b || a > b || b > last || a < first) continue;
        const double length = TrimmedLength(curve, a, b);
        if (length < threshold * size) continue;
        // Length 2.5 with size 1 gives n = 3 and two cuts, at 0.833 and 1.667 along the interval.
        // The slack keeps an integrated length of 3.0000000001 at three pieces instead of four.
        const int n = static_cast<int>(std::ceil(length / size - kRatioSlack));
        // Cuts are placed with the length from the same package that turns arc length into a
        // parameter, so j * measured / n stays consistent with the interval. The threshold is
        // tested again because the two integrations can differ slightly.
        const double measured = GCPnts_AbscissaPoint::Length(adaptor, a, b);
        if (measured < threshold * size) continue;
        for (int j = 1; j < n; ++j)
            kept.push_back(GCPnts_AbscissaPoint(adaptor, j * measured / n, a).Parameter());
    }
    // 4.
    if (kept.size() != before) {
        // Cuts were appended after the required points, so order must be restored. Without cuts
        // the list is already ascending and unique.
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    }
    return kept;
}

// Numbers the edges from 1 in order of first visit, face by face and wire by wire; a shared edge
// keeps its first number. Records name edges by this number, so changing the traversal would move
// required points to other edges.
LocalEdgeWalk WalkLocalEdges(const TopoDS_Shape& shape) {
    LocalEdgeWalk walk;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        if (walk.Faces.Contains(f.Current())) continue;
        walk.Faces.Add(f.Current());
        for (TopExp_Explorer w(f.Current(), TopAbs_WIRE); w.More(); w.Next())
            for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next())
                walk.Edges.Add(e.Current());
    }
    return walk;
}

// Entry i - 1 belongs to edge i of the walk and holds the smallest size assigned to it, directly
// or through a face. DBL_MAX marks an edge without assignment until h replaces it. With h = 5,
// sizes 2 and 4 on one edge give 2, while a lone 8 stays 8, because h takes no part in the
// minimum.
std::vector<double> LocalEdgeSizes(const LocalEdgeWalk& walk, int objectIndex, int shapeIndex,
                                   double h) {
    std::vector<double> sizes(static_cast<size_t>(walk.Edges.Extent()), DBL_MAX);
    auto lower = [&](const TopoDS_Shape& edge, double size) {
        const int i = walk.Edges.FindIndex(edge);
        if (i >= 1)
            sizes[static_cast<size_t>(i) - 1] = std::min(sizes[static_cast<size_t>(i) - 1], size);
    };
    ForEachSizeAssignment(objectIndex, true, [&](const AssignTriangleSize& a) {
        const TopoDS_Shape& face = ObjectFaceMapTable[shapeIndex](a.FaceIndex);
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) lower(e.Current(), a.Size);
    });
    ForEachSizeAssignment(objectIndex, false, [&](const AssignTriangleSize& a) {
        lower(ObjectEdgeMapTable[shapeIndex](a.EdgeIndex), a.Size);
    });
    for (double& size : sizes)
        if (size == DBL_MAX) size = h;
    return sizes;
}

void LogDiscreteCadRefusal(int objectIndex, const char* what) {
    const std::string line = "Legacy surface mesher: object " + std::to_string(objectIndex) + ": " +
                             what + "; the object is left as it was";
    WriteLogToFCPFromView(CString(line.c_str()));
}

// Establishes what the later steps index without checking: a valid shape index, an area for each
// face, and assignments with existing numbers and positive finite sizes. Run it before
// DescribeAndSizeDiscreteCad. The first failure is logged and ends the check.
bool CheckDiscreteCadObject(const CSurfaceData* object, int objectIndex, double size) {
    char what[160];
    auto refuse = [&]() {
        LogDiscreteCadRefusal(objectIndex, what);
        return false;
    };
    if (!(size > 0.0) || !std::isfinite(size)) {
        std::snprintf(what, sizeof what, "element size %g is not positive", size);
        return refuse();
    }
    const int s = object->m_ShapeIndex;
    if (s < 0 || s >= ObjectShapeTable.GetSize() || s >= ObjectFaceMapTable.GetSize() ||
        s >= ObjectEdgeMapTable.GetSize()) {
        std::snprintf(what, sizeof what, "CAD shape index %d has no shape", s);
        return refuse();
    }
    const int faces = ObjectFaceMapTable[s].Extent();
    const int edges = ObjectEdgeMapTable[s].Extent();
    if (object->m_FaceAreaList.GetSize() < faces) {
        std::snprintf(what, sizeof what, "%d face areas for %d faces",
                      object->m_FaceAreaList.GetSize(), faces);
        return refuse();
    }
    bool good = true;
    for (bool faceAssignments : {true, false}) {
        ForEachSizeAssignment(objectIndex, faceAssignments, [&](const AssignTriangleSize& a) {
            // The visitor cannot stop the table walk, so later records are ignored once one has
            // failed; otherwise they could overwrite its message.
            if (!good) return;
            const int number = faceAssignments ? a.FaceIndex : a.EdgeIndex;
            const int count = faceAssignments ? faces : edges;
            const char* kind = faceAssignments ? "face" : "edge";
            if (number < 1 || number > count) {
                std::snprintf(what, sizeof what, "%s assignment names %s %d of %d", kind, kind,
                              number, count);
                good = false;
            } else if (!(a.Size > 0.0) || !std::isfinite(a.Size)) {
                std::snprintf(what, sizeof what, "%s assignment of %s %d has size %g", kind, kind,
                              number, a.Size);
                good = false;
            }
        });
        if (!good) return refuse();
    }
    return true;
}

// Entry k of facesById is the face visited under id k + 1. A false return leaves the faces, edges
// and list entries made so far in place, so the caller has to discard the run.
bool DescribeDiscreteCad(const TopoDS_Shape& shape, const DiscreteCadDescription& description,
                         std::vector<TopoDS_Shape>& facesById) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    DescribeState state{description, {}, description.VertexVisits};
    facesById.clear();
    int faceId = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        ++faceId;  // a repeated face still takes its number
        facesById.push_back(f.Current());
        if (FacetorFaceMap.Contains(f.Current())) continue;
        FacetorFaceMap.Add(f.Current());
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        FacetorSurfaceList.push_back(surface);
        lattix_cad_face_t* cadFace =
            calls.FaceNew(FacetorCad, faceId, OCCSurfaceEvalCallback, surface.get());
        if (cadFace == nullptr) {
            const std::string where = "face " + std::to_string(faceId);
            LogLegacyRunFailure("lattix_cad_face_new", where.c_str());
            return false;
        }
        calls.FaceSetTag(cadFace, faceId);
        calls.FaceSetOrientation(cadFace, face.Orientation() == TopAbs_FORWARD ? 1 : -1);
        // Edges are visited per use. A seam edge therefore comes up twice with the same id, and
        // its orientation selects a different pcurve each time.
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            if (!DescribeEdgeUse(state, cadFace, face, faceId, TopoDS::Edge(e.Current()), surface))
                return false;
        }
        if (!AddFacePoints(state, cadFace, faceId)) return false;
    }
    return true;
}

// Must follow a successful DescribeDiscreteCad, because the edge table is sized from
// FacetorEdgeMap and the face table from facesById.
DiscreteCadSizes FillDiscreteCadSizeTables(const CSurfaceData* object, int objectIndex,
                                           int geomFlag, int physMode, double h, double diag,
                                           const std::vector<TopoDS_Shape>& facesById) {
    const int s = object->m_ShapeIndex;
    const TopTools_IndexedMapOfShape& faceMap = ObjectFaceMapTable[s];
    const TopTools_IndexedMapOfShape& edgeMap = ObjectEdgeMapTable[s];
    // An area of 100 at size 2 gives 100 / 1.732, truncated to 57. The result keeps the largest
    // count of a single face, not the sum over faces.
    auto estimate = [&](int face, double size) {
        return TruncatedCount(object->m_FaceAreaList[face - 1] / (kUnitTriangleArea * size * size));
    };
    // 1. Global size everywhere.
    DiscreteCadSizes out;
    out.MinFaceSize = DBL_MAX;
    std::vector<double> faceSizes(static_cast<size_t>(faceMap.Extent()), h);
    for (int i = 1; i <= faceMap.Extent(); ++i) {
        out.Estimate = std::max(out.Estimate, estimate(i, h));
        out.MinFaceSize = std::min(out.MinFaceSize, h);
    }
    FacetorEdgeSizeTable.assign(static_cast<size_t>(FacetorEdgeMap.Extent()), h);
    out.M1 = std::min(diag, h);
    out.M2 = h;
    out.SmallestFace = h;
    // The last write wins here, unlike the minimum in LocalEdgeSizes. Edge assignments run after
    // face assignments and so replace them: a face size of 2 followed by an edge size of 4 leaves
    // 4. The result tells whether the edge has an id in this run.
    auto setEdge = [](const TopoDS_Shape& edge, double size) {
        const int id = FacetorEdgeMap.FindIndex(edge);
        if (id >= 1) FacetorEdgeSizeTable[static_cast<size_t>(id) - 1] = size;
        return id >= 1;
    };
    // 2. Face assignments, with the edges of their faces.
    ForEachSizeAssignment(objectIndex, true, [&](const AssignTriangleSize& a) {
        faceSizes[static_cast<size_t>(a.FaceIndex) - 1] = a.Size;
        out.Estimate = std::max(out.Estimate, estimate(a.FaceIndex, a.Size));
        out.M1 = std::min(out.M1, a.Size);
        out.M2 = std::min(out.M2, a.Size);
        out.SmallestFace = std::min(out.SmallestFace, a.Size);
        for (TopExp_Explorer e(faceMap(a.FaceIndex), TopAbs_EDGE); e.More(); e.Next())
            setEdge(e.Current(), a.Size);
    });
    // 3. Edge assignments.
    ForEachSizeAssignment(objectIndex, false, [&](const AssignTriangleSize& a) {
        // An assignment on an edge that was never described changes neither the table nor the
        // minima.
        if (!setEdge(edgeMap(a.EdgeIndex), a.Size)) return;
        out.M1 = std::min(out.M1, a.Size);
        out.M2 = out.M1;
    });
    // 4. One global size with a minimum: every entry back to h.
    if (physMode == 1 && geomFlag == 0) {
        std::fill(faceSizes.begin(), faceSizes.end(), h);
        std::fill(FacetorEdgeSizeTable.begin(), FacetorEdgeSizeTable.end(), h);
    }
    // Face ids count every visit, so the table follows the ids: each id reads the size of
    // the face it visited.
    FacetorFaceSizeTable.assign(facesById.size(), h);
    for (size_t k = 0; k < facesById.size(); ++k) {
        const int i = faceMap.FindIndex(facesById[k]);
        if (i >= 1) FacetorFaceSizeTable[k] = faceSizes[static_cast<size_t>(i) - 1];
    }
    FacetorDefaultSize = h;
    // 5, 7.
    COCCGeometry().LimitSplitCircleEdgeSizes(s, h);
    MendpassFlag = false;
    return out;
}

// Returns a thousandth of the bounding box diagonal: a flat box of 300 by 400 gives about 0.5. A
// void box gives 0, which then becomes M1 through the minimum with h.
double DiscreteCadDiagonal(int shapeIndex) {
    Bnd_Box box;
    BRepBndLib::Add(ObjectShapeTable[shapeIndex], box, true);
    if (box.IsVoid()) return 0.0;
    return std::sqrt(box.SquareExtent()) / 1000.0;
}

// With geomFlag 1 an estimate of 60000 becomes 120000, passes the limit and sets 240000; with
// geomFlag 0 it stays below and the parameter is left alone. The clamp keeps the narrowing to int
// in range.
void SetDiscreteCadMemory(int64_t estimate, int geomFlag) {
    if (geomFlag == 1) estimate *= 2;
    if (estimate > 100000)
        SetLegacyFacetorParam("memory", static_cast<int>(std::min<int64_t>(2 * estimate, INT_MAX)));
}

// Runs the preparation in its required order: local edge numbers, the sizes based on them, the CAD
// description, then the tables that need the ids it produced. When the description fails, sizes is
// left untouched while facesById may be partly filled.
bool DescribeAndSizeDiscreteCad(const TopoDS_Shape& shape, const CSurfaceData* object,
                                DiscreteCadMember member, int objectIndex, int pointObject,
                                int physMode, int geomFlag, double size, int vertexVisits,
                                std::vector<TopoDS_Shape>& facesById, DiscreteCadSizes& sizes) {
    const int shapeIndex = object->m_ShapeIndex;
    const double diag = DiscreteCadDiagonal(shapeIndex);
    const LocalEdgeWalk walk = WalkLocalEdges(shape);
    const std::vector<double> edgeSizes = LocalEdgeSizes(walk, objectIndex, shapeIndex, size);
    DiscreteCadDescription description;
    description.Member = member;
    description.ObjectIndex = objectIndex;
    description.PointObject = pointObject;
    description.PhysMode = physMode;
    description.GeomFlag = geomFlag;
    description.Size = size;
    // The description only borrows walk and edgeSizes, which are locals here, so it must not be
    // kept beyond this call.
    description.Walk = &walk;
    description.EdgeSizes = &edgeSizes;
    description.VertexVisits = vertexVisits;
    if (!DescribeDiscreteCad(shape, description, facesById)) return false;
    sizes =
        FillDiscreteCadSizeTables(object, objectIndex, geomFlag, physMode, size, diag, facesById);
    return true;
}

}  // namespace legacy_internal
