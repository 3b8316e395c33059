// The free boundary edges of a connector shape and the placing of restrict points on them.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <vector>

#include "connectors/internal/ConnectorFreeEdges.h"
#include "mfc/AfxHost.h"

namespace {

// Calls visit(faceNumber, face, edgeNumber, edge) for every edge of every face, in exploration
// order, numbers from 1 with every face and edge counted; a visit returning true stops the walk.
template <class Visit>
void WalkFaceEdges(const TopoDS_Shape& shape, Visit visit) {
    int f = 0;
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        ++f;
        const TopoDS_Face& face = TopoDS::Face(fx.Current());
        int e = 0;
        for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next())
            if (visit(f, face, ++e, TopoDS::Edge(ex.Current()))) return;
    }
}

// The edges of the faces' walk, first met first, each flagged when it was met exactly once
// (not shared by two faces, not a seam met twice in its face).
struct FreeEdgeFlags {
    CadMesherEdgeMap seen;
    std::vector<bool> once;

    FreeEdgeFlags(const TopoDS_Shape& shape, bool skipDegenerated) {
        WalkFaceEdges(shape, [&](int, const TopoDS_Face&, int, const TopoDS_Edge& edge) {
            if (skipDegenerated && BRep_Tool::Degenerated(edge)) return false;
            const int before = seen.Extent();
            const int k = seen.Add(edge);
            if (k > before)
                once.push_back(true);
            else
                once[static_cast<size_t>(k) - 1] = false;
            return false;
        });
    }
    bool IsFree(const TopoDS_Shape& edge) const {
        const int k = seen.FindIndex(edge);
        return k > 0 && once[static_cast<size_t>(k) - 1];
    }
};

// A shape whose faces can be walked: not null, face level or above.
bool FaceLevel(const TopoDS_Shape& shape) {
    return !shape.IsNull() && shape.ShapeType() <= TopAbs_FACE;
}

// Empties a list and gives its storage back.
template <class T>
void Release(std::vector<T>& list) {
    std::vector<T>().swap(list);
}

// Writes the place of a record: on `edge` of face `faceNumber` at parameter t.
void Place(ConnectorRestrictPoint& p, const gp_Pnt& point, double t, const TopoDS_Edge& edge,
           const TopoDS_Face& face, int faceNumber, int edgeNumber) {
    p.Point[0] = point.X();
    p.Point[1] = point.Y();
    p.Point[2] = point.Z();
    p.EdgeParam = t;
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (!pcurve.IsNull()) {
        const gp_Pnt2d uv = pcurve->Value(t);
        p.FaceUV[0] = uv.X();
        p.FaceUV[1] = uv.Y();
    }
    p.EdgeNumber = edgeNumber;
    p.FaceNumber = faceNumber;
    p.State = 1;
}

// Files point index i under `edge` in the input's per-edge lists.
void FileUnder(CadMesherInput& input, const TopoDS_Shape& edge, int i) {
    const int k = input.PointEdges.Add(edge);
    if (input.EdgePointIndices.size() < static_cast<size_t>(input.PointEdges.Extent()))
        input.EdgePointIndices.resize(static_cast<size_t>(input.PointEdges.Extent()));
    input.EdgePointIndices[static_cast<size_t>(k) - 1].push_back(i);
}

// How one of the three operations differs in the shared placing.
struct PlacingMode {
    bool mirror = false;              // degenerated edges left out, vertex supports skipped
    CadMesherInput* input = nullptr;  // per-edge lists to fill
    std::vector<int32_t>* faceNumbers = nullptr;  // pair lists to fill
    std::vector<int32_t>* edgeNumbers = nullptr;
    // Mirror: covered flags per face and edge number (filled by the caller's pair pass).
    std::vector<std::vector<bool>>* covered = nullptr;
};

// Places a record whose nearest support is a vertex: the first free, non-degenerated edge of
// the walk holding that vertex (same orientation) gives its numbers.
void PlaceAtVertex(ConnectorRestrictPoint& p, int i, const TopoDS_Shape& vertex,
                   const TopoDS_Shape& shape, const FreeEdgeFlags& flags, const PlacingMode& mode) {
    WalkFaceEdges(shape, [&](int f, const TopoDS_Face& face, int e, const TopoDS_Edge& edge) {
        if (BRep_Tool::Degenerated(edge) || !flags.IsFree(edge)) return false;
        for (TopExp_Explorer vx(edge, TopAbs_VERTEX); vx.More(); vx.Next()) {
            if (!vx.Current().IsEqual(vertex)) continue;
            const TopoDS_Vertex& w = TopoDS::Vertex(vx.Current());
            Place(p, BRep_Tool::Pnt(w), BRep_Tool::Parameter(w, edge), edge, face, f, e);
            if (mode.input != nullptr) FileUnder(*mode.input, edge, i);
            return true;
        }
        return false;
    });
}

// Places a record whose nearest support lies inside an edge.
void PlaceOnEdge(ConnectorRestrictPoint& p, int i, const TopoDS_Shape& support, const gp_Pnt& point,
                 double t, const TopoDS_Shape& shape, const PlacingMode& mode) {
    if (mode.input != nullptr) FileUnder(*mode.input, support, i);
    WalkFaceEdges(shape, [&](int f, const TopoDS_Face& face, int e, const TopoDS_Edge& edge) {
        if (!edge.IsEqual(support)) return false;
        Place(p, point, t, edge, face, f, e);
        if (mode.covered != nullptr) (*mode.covered)[static_cast<size_t>(f) - 1][e - 1] = true;
        return true;
    });
}

// The end vertex of `edge` that `point` lies on within the vertex's tolerance, or a null
// shape. A point found inside an edge a hair from its end is that vertex: placed inside, it
// would pin a zero-length first or last segment that the surface mesher cannot mesh.
TopoDS_Shape EndVertexAt(const TopoDS_Shape& edge, const gp_Pnt& point) {
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Edge(edge), first, last);
    TopoDS_Shape nearest;
    double best = 0.0;
    for (const TopoDS_Vertex& v : {first, last}) {
        if (v.IsNull()) continue;
        const double d = point.Distance(BRep_Tool::Pnt(v));
        if (d > std::max(BRep_Tool::Tolerance(v), Precision::Confusion())) continue;
        if (nearest.IsNull() || d < best) {
            nearest = v;
            best = d;
        }
    }
    return nearest;
}

// Steps 5 and 6 of every operation: the boundary compound and the placing of each record.
// False when the placing stopped (no boundary, or a point without distance solution).
bool PlacePoints(const TopoDS_Shape& shape, std::vector<ConnectorRestrictPoint>& points,
                 const FreeEdgeFlags& flags, const PlacingMode& mode) {
    TopoDS_Compound boundary;
    TopoDS_Builder builder;
    builder.MakeCompound(boundary);
    int freeCount = 0;
    for (int k = 1; k <= flags.seen.Extent(); ++k) {
        if (!flags.once[static_cast<size_t>(k) - 1]) continue;
        builder.Add(boundary, flags.seen(k));
        ++freeCount;
    }
    if (freeCount == 0) {
        AfxMessageBox(L"the boundary wire to calculate restrict point is null error~!!");
        Release(points);
        return false;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        ConnectorRestrictPoint& p = points[i];
        const TopoDS_Shape vertex =
            BRepBuilderAPI_MakeVertex(gp_Pnt(p.Point[0], p.Point[1], p.Point[2])).Shape();
        BRepExtrema_DistShapeShape dist(boundary, vertex, Extrema_ExtFlag_MINMAX,
                                        Extrema_ExtAlgo_Grad);
        if (!dist.IsDone() || dist.NbSolution() == 0) {
            AfxMessageBox(L"can't find restrict point from pipe endpoint to connector surface ");
            return false;
        }
        const int index = static_cast<int>(i);
        TopoDS_Shape atVertex;
        if (dist.SupportTypeShape1(1) == BRepExtrema_IsVertex)
            atVertex = dist.SupportOnShape1(1);
        else if (dist.SupportTypeShape1(1) == BRepExtrema_IsOnEdge)
            atVertex = EndVertexAt(dist.SupportOnShape1(1), dist.PointOnShape1(1));
        if (!atVertex.IsNull()) {
            if (!mode.mirror) PlaceAtVertex(p, index, atVertex, shape, flags, mode);
        } else if (dist.SupportTypeShape1(1) == BRepExtrema_IsOnEdge) {
            double t = 0.0;
            dist.ParOnEdgeS1(1, t);
            PlaceOnEdge(p, index, dist.SupportOnShape1(1), dist.PointOnShape1(1), t, shape, mode);
        }
    }
    return true;
}

// Appends one pair per free edge (degenerated ones too unless skipped by the flags).
void AppendFreePairs(const TopoDS_Shape& shape, const FreeEdgeFlags& flags,
                     std::vector<int32_t>& faceNumbers, std::vector<int32_t>& edgeNumbers) {
    WalkFaceEdges(shape, [&](int f, const TopoDS_Face&, int e, const TopoDS_Edge& edge) {
        if (flags.IsFree(edge)) {
            faceNumbers.push_back(f);
            edgeNumbers.push_back(e);
        }
        return false;
    });
}

// The faces of the walk with their edges by number, for the mirror variant.
struct FaceTable {
    std::vector<TopoDS_Face> faces;
    std::vector<std::vector<TopoDS_Edge>> edges;
    std::vector<std::vector<bool>> covered;
};

// The mirror variant's pair pass: a pair per non-degenerated free edge, and the index of the
// pair whose edge touches `reference` in the most places (two at least), -1 for none.
int MirrorPairs(const TopoDS_Shape& shape, const FreeEdgeFlags& flags, const TopoDS_Edge& reference,
                FaceTable& table, std::vector<int32_t>& faceNumbers,
                std::vector<int32_t>& edgeNumbers) {
    for (TopExp_Explorer fx(shape, TopAbs_FACE); fx.More(); fx.Next()) {
        table.faces.push_back(TopoDS::Face(fx.Current()));
        table.edges.emplace_back();
        for (TopExp_Explorer ex(fx.Current(), TopAbs_EDGE); ex.More(); ex.Next())
            table.edges.back().push_back(TopoDS::Edge(ex.Current()));
        table.covered.emplace_back(table.edges.back().size(), false);
    }
    int selected = -1;
    int best = 1;
    const double tolerance = reference.IsNull() ? 0.0 : BRep_Tool::Tolerance(reference);
    for (size_t f = 0; f < table.faces.size(); ++f) {
        for (size_t e = 0; e < table.edges[f].size(); ++e) {
            const TopoDS_Edge& edge = table.edges[f][e];
            if (BRep_Tool::Degenerated(edge) || !flags.IsFree(edge)) continue;
            if (!reference.IsNull()) {
                BRepExtrema_DistShapeShape dist(edge, reference, Extrema_ExtFlag_MINMAX,
                                                Extrema_ExtAlgo_Grad);
                if (dist.Perform() && tolerance > dist.Value() && dist.NbSolution() > best) {
                    best = dist.NbSolution();
                    selected = static_cast<int>(faceNumbers.size());
                }
            }
            faceNumbers.push_back(static_cast<int32_t>(f) + 1);
            edgeNumbers.push_back(static_cast<int32_t>(e) + 1);
        }
    }
    return selected;
}

// Divides every uncovered free edge named by the pairs (but the selected one) into pieces of
// about `step` and appends their inner points.
void SubdivideUncovered(FaceTable& table, int selected, double step,
                        const std::vector<int32_t>& faceNumbers,
                        const std::vector<int32_t>& edgeNumbers,
                        std::vector<ConnectorRestrictPoint>& points) {
    for (size_t k = 0; k < faceNumbers.size(); ++k) {
        if (static_cast<int>(k) == selected) continue;
        const int f = faceNumbers[k], e = edgeNumbers[k];
        if (f < 1 || static_cast<size_t>(f) > table.faces.size() || e < 1 ||
            static_cast<size_t>(e) > table.edges[f - 1].size() || table.covered[f - 1][e - 1])
            continue;
        table.covered[f - 1][e - 1] = true;
        const TopoDS_Edge& edge = table.edges[f - 1][e - 1];
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull() || !(step > 0.0)) continue;
        GeomAdaptor_Curve adaptor(curve, first, last);
        const double length = GCPnts_AbscissaPoint::Length(adaptor);
        const int n = static_cast<int>(length / step);
        if (n <= 1) continue;
        const double h = length / n;
        for (int j = 1; j < n; ++j) {
            GCPnts_AbscissaPoint at(adaptor, j * h, first);
            if (!at.IsDone()) continue;
            const double t = at.Parameter();
            ConnectorRestrictPoint p;
            Place(p, adaptor.Value(t), t, edge, table.faces[f - 1], f, e);
            points.push_back(p);
        }
    }
}

}  // namespace

void CollectShapeFacesAndEdges(const TopoDS_Shape& shape, CadMesherEdgeMap& edges) {
    if (!FaceLevel(shape)) return;
    const FreeEdgeFlags flags(shape, false);
    edges.Clear();
    WalkFaceEdges(shape, [&](int, const TopoDS_Face&, int, const TopoDS_Edge& edge) {
        if (flags.IsFree(edge) && !BRep_Tool::Degenerated(edge)) edges.Add(edge);
        return false;
    });
}

void FindRestrictPointsOnConnectorSurface(const TopoDS_Shape& shape, CadMesherInput& input) {
    if (!FaceLevel(shape)) {
        Release(input.RestrictPoints);
        return;
    }
    if (input.RestrictPoints.empty()) return;
    const FreeEdgeFlags flags(shape, false);
    PlacingMode mode;
    mode.input = &input;
    PlacePoints(shape, input.RestrictPoints, flags, mode);
}

bool FindRestrictPointsOnConnectorSurface_2(const TopoDS_Shape& shape,
                                            std::vector<ConnectorRestrictPoint>& points,
                                            std::vector<int32_t>& faceNumbers,
                                            std::vector<int32_t>& edgeNumbers) {
    if (!FaceLevel(shape)) {
        Release(points);
        return false;
    }
    if (points.empty()) return true;
    const FreeEdgeFlags flags(shape, false);
    AppendFreePairs(shape, flags, faceNumbers, edgeNumbers);
    return PlacePoints(shape, points, flags, PlacingMode());
}

void FindRestrictPointsOnConnectorSurface_Mirror(const TopoDS_Shape& shape,
                                                 std::vector<ConnectorRestrictPoint>& points,
                                                 std::vector<int32_t>& faceNumbers,
                                                 std::vector<int32_t>& edgeNumbers,
                                                 const TopoDS_Edge& reference, double step,
                                                 bool mirrorMode) {
    if (!FaceLevel(shape)) {
        Release(points);
        return;
    }
    if (points.empty()) return;
    const FreeEdgeFlags flags(shape, true);
    FaceTable table;
    const int selected = MirrorPairs(shape, flags, reference, table, faceNumbers, edgeNumbers);
    PlacingMode mode;
    mode.mirror = true;
    mode.covered = &table.covered;
    if (!PlacePoints(shape, points, flags, mode)) return;
    if (!mirrorMode) {
        SubdivideUncovered(table, selected, step, faceNumbers, edgeNumbers, points);
    } else if (selected >= 0) {
        faceNumbers = {faceNumbers[static_cast<size_t>(selected)]};
        edgeNumbers = {edgeNumbers[static_cast<size_t>(selected)]};
    } else {
        Release(faceNumbers);
        Release(edgeNumbers);
    }
}
