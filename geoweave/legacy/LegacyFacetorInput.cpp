// The CAD description of a legacy run: an Open CASCADE shape's faces, edge uses, extremities,
// required points and edge discretisations handed to the mesher, and the two size rules for
// edges (division by length, circles split into two arcs).
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyFacetorRun.h"

namespace {

// Floors and ceilings of ratios that should be whole numbers: the lengths come from numerical
// integration, so half a turn measures 0.4999999... turns.
constexpr double kRatioSlack = 1e-9;

// The circle an edge's curve lies on, if it is one.
bool CircleRadius(const Handle(Geom_Curve) & curve, double& radius) {
    // A degenerated edge has no 3D curve, so a null handle is an ordinary input here and means
    // "not a circle". When the answer is false, radius keeps the value the caller gave it.
    if (curve.IsNull()) return false;
    // The adaptor looks through a trimmed curve to its basis, so an arc stored as a trimmed circle
    // is recognised as well as a full one.
    GeomAdaptor_Curve adaptor(curve);
    if (adaptor.GetType() != GeomAbs_Circle) return false;
    radius = adaptor.Circle().Radius();
    return true;
}

// Length of an edge from its linear mass property.
double EdgeLength(const TopoDS_Edge& edge) {
    GProp_GProps props;
    // Linear properties have unit density, so the mass is the arc length in model units.
    BRepGProp::LinearProperties(edge, props);
    return props.Mass();
}

// Up to `limit` vertices of an edge in explorer order.
std::vector<TopoDS_Shape> EdgeVertices(const TopoDS_Shape& edge, size_t limit) {
    std::vector<TopoDS_Shape> out;
    // The explorer does not remove duplicates: a closed edge yields its one vertex twice, and so
    // still counts as having two ends.
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More() && out.size() < limit; v.Next())
        out.push_back(v.Current());
    return out;
}

// Step 7 for one edge use: visits its vertices and sets its extremities.
bool SetEdgeExtremities(lattix_cad_edge_t* cadEdge, const TopoDS_Edge& edge, const gp_Pnt& start,
                        const legacy_internal::LegacyDescribeOptions& options) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    std::vector<std::pair<int, double>> visits;
    std::vector<gp_Pnt> points;
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(v.Current()));
        // Add returns the existing number of a vertex already in the map, so edges that meet at a
        // vertex report the same id. The squared distance is enough because it is only compared,
        // never used as a length.
        visits.emplace_back(FacetorVertexMap.Add(v.Current()), start.SquareDistance(p));
        points.push_back(p);
    }
    int first = 0, last = 0;
    // Without exactly two vertex visits the edge is left with no extremities and the description
    // goes on. The vertices have taken their map numbers by then, but none is declared to the
    // mesher from here.
    if (!legacy_internal::OrderEdgeExtremities(visits, first, last)) return true;
    if (options.DeclareVertices) {
        for (size_t k = 0; k < visits.size(); ++k)
            calls.VertexNew(FacetorCad, visits[k].first, points[k].X(), points[k].Y(),
                            points[k].Z());
    }
    calls.EdgeSetExtremities(cadEdge, first, last);
    if (options.ExtremityTags) calls.EdgeSetExtremitiesTag(cadEdge, first, last);
    return true;
}

// Step 6 for one edge use of a face.
bool DescribeEdgeUse(lattix_cad_face_t* cadFace, const TopoDS_Face& face, const TopoDS_Edge& edge,
                     const Handle(Geom_Surface) & surface,
                     const legacy_internal::LegacyDescribeOptions& options, int faceId,
                     int position) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    // The map ignores orientation, so an edge shared by two faces gets one id and is described
    // once for each use, each time with the parametric curve belonging to that face.
    const int id = FacetorEdgeMap.Add(edge);
    double first = 0.0, last = 0.0;
    Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    const std::string where = "edge " + std::to_string(id);
    if (pcurve.IsNull()) {
        legacy_internal::LogLegacyRunFailure("BRep_Tool::CurveOnSurface", where.c_str());
        return false;
    }
    // The mesher receives only the raw pointer of the curve as callback data, and the local handle
    // ends with this function. The list entry must therefore be made here and stay until the CAD
    // is no longer evaluated.
    FacetorPCurveList.push_back(pcurve);
    lattix_cad_edge_t* cadEdge =
        calls.EdgeNew(cadFace, id, first, last, OCCPCurveEvalCallback, pcurve.get());
    if (cadEdge == nullptr) {
        legacy_internal::LogLegacyRunFailure("lattix_cad_edge_new", where.c_str());
        return false;
    }
    calls.EdgeSetTag(cadEdge, id);
    if (options.EdgeUids) calls.EdgeSetUid(cadEdge, id);
    // Explicit parameters take precedence over a size. Once EdgeParameters is set, EdgeSize is not
    // consulted, even for an edge whose callback returns false; such an edge simply gets no
    // discretisation here.
    if (options.EdgeParameters && FacetorDcad != nullptr) {
        legacy_internal::LegacyEdgeUse use;
        use.FaceId = faceId, use.Position = position, use.EdgeId = id, use.Edge = edge;
        double f3 = 0.0, l3 = 0.0;
        // The range of the 3D curve is dropped on purpose of the call: the range of the parametric
        // curve, first to last, is what the mesher was given and what the discretisation uses.
        use.Curve = BRep_Tool::Curve(edge, f3, l3);
        use.First = first, use.Last = last;
        std::vector<double> interior;
        if (options.EdgeParameters(use, interior) && !use.Curve.IsNull() &&
            !legacy_internal::WriteLegacyEdgeDiscretization(FacetorDcad, cadEdge, id, use.Curve,
                                                            pcurve, first, last, interior))
            return false;
    } else if (options.EdgeSize && FacetorDcad != nullptr && !BRep_Tool::Degenerated(edge)) {
        double f3 = 0.0, l3 = 0.0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f3, l3);
        COCCGeometry worker;
        if (!curve.IsNull() && !worker.DivideEdgeByLength(curve, pcurve, FacetorDcad, first, last,
                                                          cadEdge, options.EdgeSize(id), id))
            return false;
    }
    // The start is taken from the geometry at the lower parameter, not from the explorer's vertex
    // order, which depends on the edge's orientation. SetEdgeExtremities then matches the vertices
    // to it by distance.
    const gp_Pnt2d uv = pcurve->Value(first);
    return SetEdgeExtremities(cadEdge, edge, surface->Value(uv.X(), uv.Y()), options);
}

// Step 8 for one face.
bool AddFacePoints(lattix_cad_face_t* cadFace, int faceId,
                   const legacy_internal::LegacyDescribeOptions& options, int& counter) {
    if (!options.FacePoints) return true;
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    for (const legacy_internal::LegacyFacePoint& p : options.FacePoints(faceId)) {
        // The counter belongs to the caller and runs on from face to face, so point numbers do not
        // repeat within a description. It is raised before use: a start of 0 numbers the first
        // point 1.
        ++counter;
        const double uv[2] = {p.u, p.v};
        lattix_cad_point_t* point = calls.PointNew(cadFace, counter, uv);
        if (point == nullptr) {
            const std::string where =
                "point " + std::to_string(counter) + " on face " + std::to_string(faceId);
            legacy_internal::LogLegacyRunFailure("lattix_cad_point_new", where.c_str());
            return false;
        }
        calls.PointSetTag(point, p.tag);
    }
    return true;
}

}  // namespace

namespace legacy_internal {

// Clears the numbering and the geometry lists of the previous description. With vertexPass the
// vertices are numbered in the order of the whole shape; otherwise they get their numbers later,
// as the edge uses are described. The result counts visits, not distinct vertices: a plain box
// gives 48 visits (6 faces, 4 edges, 2 ends) but 8 map entries.
int ResetLegacyFacetorMaps(const TopoDS_Shape& shape, bool vertexPass) {
    FacetorFaceMap.Clear();
    FacetorEdgeMap.Clear();
    FacetorVertexMap.Clear();
    FacetorSurfaceList.clear();
    FacetorPCurveList.clear();
    if (!vertexPass) return 0;
    int visits = 0;
    for (TopExp_Explorer v(shape, TopAbs_VERTEX); v.More(); v.Next(), ++visits)
        FacetorVertexMap.Add(v.Current());
    return visits;
}

// Puts the vertex nearer the start point first. For visits (4, 0.0) and (7, 25.0) the result is
// first 4, last 7; with the distances exchanged it is first 7, last 4. A closed edge has the same
// id twice, so the tie does not matter. Unless there are exactly two visits, first and last stay
// untouched.
bool OrderEdgeExtremities(const std::vector<std::pair<int, double>>& visits, int& first,
                          int& last) {
    if (visits.size() != 2) return false;
    const auto& [id1, d1] = visits[0];
    const auto& [id2, d2] = visits[1];
    first = d2 > d1 ? id1 : id2;
    last = d2 > d1 ? id2 : id1;
    return true;
}

bool DescribeLegacyShape(const TopoDS_Shape& shape, const LegacyDescribeOptions& options) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    int faceId = 0;
    int pointCounter = options.PointCounterStart;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        // Face ids are therefore explorer positions, not indices of FacetorFaceMap. For faces A,
        // A, B the last one has id 3 but map index 2, so the two must not be interchanged.
        ++faceId;  // a repeated face still takes its number
        if (FacetorFaceMap.Contains(f.Current())) continue;
        FacetorFaceMap.Add(f.Current());
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        // Keeps a handle to the surface whose raw pointer goes to the evaluation callback. A
        // skipped face is also entered, in the map and in this list, but its edges and points are
        // not described.
        FacetorSurfaceList.push_back(surface);
        if (options.SkipFace && options.SkipFace(faceId)) continue;
        lattix_cad_face_t* cadFace =
            calls.FaceNew(FacetorCad, faceId, OCCSurfaceEvalCallback, surface.get());
        if (cadFace == nullptr) {
            const std::string where = "face " + std::to_string(faceId);
            LogLegacyRunFailure("lattix_cad_face_new", where.c_str());
            return false;
        }
        calls.FaceSetTag(cadFace, faceId);
        if (options.FaceUids) calls.FaceSetUid(cadFace, faceId);
        // Only a forward face counts as positive; each of the other orientations is passed as -1.
        calls.FaceSetOrientation(cadFace, face.Orientation() == TopAbs_FORWARD ? 1 : -1);
        int position = 0;
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            if (!DescribeEdgeUse(cadFace, face, TopoDS::Edge(e.Current()), surface, options, faceId,
                                 ++position))
                return false;
        }
        if (!AddFacePoints(cadFace, faceId, options, pointCounter)) return false;
    }
    return true;
}

bool WriteLegacyEdgeDiscretization(lattix_dcad_t* dcad, lattix_cad_edge_t* edge, int edgeId,
                                   const Handle(Geom_Curve) & curve,
                                   const Handle(Geom2d_Curve) & pcurve, double first, double last,
                                   const std::vector<double>& interior) {
    const LegacyFacetorCalls& calls = CurrentLegacyFacetorCalls();
    const std::string where = "edge " + std::to_string(edgeId);
    lattix_dcad_edge_discretization_t* d = nullptr;
    if (calls.GetEdgeDiscretization(dcad, edge, &d) != 0 || d == nullptr) {
        LogLegacyRunFailure("lattix_dcad_get_edge_discretization", where.c_str());
        return false;
    }
    // The two ends are added to the interior parameters, so an empty list still writes a valid
    // division of two vertices, which is one segment.
    const int count = static_cast<int>(interior.size()) + 2;
    if (calls.SetVertexCount(d, count) != 0) {
        LogLegacyRunFailure("lattix_dcad_edge_discretization_set_vertex_count", where.c_str());
        return false;
    }
    for (int j = 1; j <= count; ++j) {
        // Vertices are numbered from 1 while the interior list starts at 0, and vertex 1 is the
        // start, hence the offset of 2: vertex 2 reads interior[0]. The interior parameters must
        // be in order from first to last.
        const double t = j == 1 ? first : j == count ? last : interior[static_cast<size_t>(j) - 2];
        // Both curves are evaluated at the same t, which relies on the 3D curve and the parametric
        // curve sharing one parametrisation.
        const gp_Pnt2d uv = pcurve->Value(t);
        const gp_Pnt p = curve->Value(t);
        const double uvs[2] = {uv.X(), uv.Y()};
        const double xyz[3] = {p.X(), p.Y(), p.Z()};
        if (calls.SetVertexCoordinates(d, j, t, uvs, xyz) != 0) {
            LogLegacyRunFailure("lattix_dcad_edge_discretization_set_vertex_coordinates",
                                where.c_str());
            return false;
        }
    }
    calls.SetDiscretizationProperty(d, 1);
    return true;
}

}  // namespace legacy_internal

bool COCCGeometry::DivideEdgeByLength(const Handle(Geom_Curve) & curve,
                                      const Handle(Geom2d_Curve) & pcurve, lattix_dcad_t* dcad,
                                      double first, double last, lattix_cad_edge_t* edge,
                                      double size, int edgeId) {
    // 1. Length of the trimmed curve.
    const double length = EdgeLength(BRepBuilderAPI_MakeEdge(curve, first, last).Edge());
    double h = size;
    int segments = 0;
    // 2. An arc gets at least one segment per sixth of a turn it spans.
    double radius = 0.0;
    if (CircleRadius(curve, radius) && radius > 0.0) {
        // Whole sixths of a turn: a half circle of radius 1 has length 3.1416 and gives 3, and the
        // slack keeps a measured 2.9999999995 from falling to 2. An arc shorter than a sixth gives
        // 0, which can't pass the test below, so there is no division by zero.
        const int sixths =
            static_cast<int>(std::floor(length / (2.0 * M_PI * radius) * 6.0 + kRatioSlack));
        // For that half circle and size 2, the size asks for ceil(1.57) = 2 segments, fewer than
        // 3, so h becomes 1.047 and the count is fixed at 3. With size 1 it asks for 4 and nothing
        // changes.
        if (std::ceil(length / h - kRatioSlack) < sixths) {
            h = length / sixths;
            segments = sixths;
        }
    }
    // 3. Interior parameters at equal arc lengths.
    std::vector<double> interior;
    // An edge shorter than 1.2 sizes stays one segment. With size 10, length 11.9 gets no interior
    // point, while length 12 is cut into two segments of 6.
    if (length >= 1.2 * h) {
        const int n =
            segments > 0 ? segments : static_cast<int>(std::ceil(length / h - kRatioSlack));
        GeomAdaptor_Curve adaptor(curve);
        // The positions are fractions of the length measured by this same adaptor, so the spacing
        // stays even if it differs slightly from the length found above.
        const double measured = GCPnts_AbscissaPoint::Length(adaptor, first, last);
        if (measured >= 1.2 * h && n > 1) {
            for (int i = 1; i < n; ++i)
                interior.push_back(
                    GCPnts_AbscissaPoint(adaptor, i * measured / n, first).Parameter());
        }
    }
    // 4.
    return legacy_internal::WriteLegacyEdgeDiscretization(dcad, edge, edgeId, curve, pcurve, first,
                                                          last, interior);
}

// Edge sizes are looked up through FacetorEdgeMap, so the shape's edges must be numbered and
// FacetorEdgeSizeTable filled before this call. Entries are only ever lowered.
void COCCGeometry::LimitSplitCircleEdgeSizes(int shapeIndex, double size) {
    const TopoDS_Shape& shape = ObjectShapeTable[shapeIndex];
    TopTools_IndexedDataMapOfShapeListOfShape ancestors;
    TopExp::MapShapesAndAncestors(shape, TopAbs_VERTEX, TopAbs_EDGE, ancestors);
    TopTools_IndexedMapOfShape handled;
    // Lowers the entry of an edge of the run to at most `value`.
    auto lower = [](const TopoDS_Shape& edge, double value) {
        const int id = FacetorEdgeMap.FindIndex(edge);
        // FindIndex returns 0 for an edge that is not in the map, and ids start at 1 while the
        // table starts at 0. Edges without an entry are passed over.
        if (id < 1 || id > static_cast<int>(FacetorEdgeSizeTable.size())) return;
        double& entry = FacetorEdgeSizeTable[static_cast<size_t>(id) - 1];
        entry = std::min(entry, value);
    };
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (handled.Contains(edge)) continue;
        handled.Add(edge);
        double f = 0.0, l = 0.0, radius = 0.0;
        if (!CircleRadius(BRep_Tool::Curve(edge, f, l), radius)) continue;
        double length = EdgeLength(edge);
        // The limit lies above two so that an edge with surplus vertices shows them and is
        // rejected by the count test, instead of being cut down to a seeming pair.
        const std::vector<TopoDS_Shape> ends = EdgeVertices(edge, 10);
        if (ends.size() != 2 || !ancestors.Contains(ends[0])) continue;
        // An arc that closes the circle must share both ends, so the edges at the first end
        // already include every candidate.
        for (TopTools_ListOfShape::Iterator it(ancestors.FindFromKey(ends[0])); it.More();
             it.Next()) {
            const TopoDS_Edge& other = TopoDS::Edge(it.Value());
            if (other.IsSame(edge)) continue;
            double of = 0.0, ol = 0.0, otherRadius = 0.0;
            if (!CircleRadius(BRep_Tool::Curve(other, of, ol), otherRadius)) continue;
            // Both ends shared, whichever way each arc runs: a pair of arcs closing a circle
            // runs head to tail, so its ends never agree in orientation.
            const std::vector<TopoDS_Shape> otherEnds = EdgeVertices(other, 10);
            const bool closes =
                otherEnds.size() == 2 &&
                std::all_of(otherEnds.begin(), otherEnds.end(), [&](const TopoDS_Shape& v) {
                    return v.IsSame(ends[0]) || v.IsSame(ends[1]);
                });
            if (!closes) continue;
            length = std::min(length, EdgeLength(other));
            // Each arc should get at least three segments. Two half circles of length 3.1416 with
            // size 2 give a ratio of 1.57, so both entries drop to at most 1.047; with size 1 the
            // ratio is 3.14 and they stay. The shorter arc decides for both.
            if (length / size < 3.0) {
                lower(edge, length / 3.0);
                lower(other, length / 3.0);
                // The partner has received its limit along with this edge, so the outer loop need
                // not start from it again.
                handled.Add(other);
            }
        }
    }
}
