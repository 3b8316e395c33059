// Required points from CAD shapes: points on the edges of a face near a given point, removal
// of face points that sit on edges, and removal of duplicates within a point's radius.
#include "cad/internal/ShapeRestrictPoints.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cfloat>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"

namespace shape_points {

// Unset means exactly -DBL_MAX in all three coordinates; a point with only one or two of them at
// that value still counts as set.
bool IsUnset(double x, double y, double z) {
    return x == -DBL_MAX && y == -DBL_MAX && z == -DBL_MAX;
}

// Cheap filter before a distance computation. The point is widened to a cube of half-side `reach`,
// so a shape near a cube corner passes although it is farther away than `reach`; the exact
// distance is left to the callers. A shape with an empty box never meets.
bool BoxMeets(const TopoDS_Shape& shape, double x, double y, double z, double reach) {
    Bnd_Box box;
    box.SetGap(0.0);
    BRepBndLib::Add(shape, box, true);
    Bnd_Box around;
    around.Update(x - reach, y - reach, z - reach, x + reach, y + reach, z + reach);
    return !box.IsOut(around);
}

// The shape goes in first and the point second, so the callers' "Shape1" queries always speak of
// the shape. Null stands for both a failed computation and one without solutions; a non-null
// result has at least solution 1.
std::unique_ptr<BRepExtrema_DistShapeShape> Nearest(const TopoDS_Shape& shape, double x, double y,
                                                    double z, double deflection) {
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Vertex();
    // A deflection of 0 means none: the computation given 0 fails on plain faces.
    auto d = deflection > 0.0
                 ? std::make_unique<BRepExtrema_DistShapeShape>(
                       shape, vertex, deflection, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad)
                 : std::make_unique<BRepExtrema_DistShapeShape>(
                       shape, vertex, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
    if (!d->IsDone() || d->NbSolution() < 1) return nullptr;
    return d;
}

// One solution on a vertex is enough for the callers to drop the whole computation, its on-edge
// solutions included: a point nearest to a corner yields no edge point.
bool HasVertexSolution(const BRepExtrema_DistShapeShape& d) {
    for (int i = 1; i <= d.NbSolution(); ++i)
        if (d.SupportTypeShape1(i) == BRepExtrema_IsVertex) return true;
    return false;
}

// The count runs on from wire to wire: with an outer wire of 4 edges, the first edge of the next
// wire is 5. IsSame ignores orientation, so an edge the face holds twice gets the number of its
// first occurrence. 0 means the edge is not in the face.
int WireNumber(const TopoDS_Face& face, const TopoDS_Edge& edge) {
    int number = 0;
    for (TopExp_Explorer wire(face, TopAbs_WIRE); wire.More(); wire.Next())
        for (TopExp_Explorer e(wire.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            ++number;
            if (e.Current().IsSame(edge)) return number;
        }
    return 0;
}

// Solution `i` must be supported by an edge, as only then is there an edge parameter to read. The
// caller still has to fill in the edge, face and object numbers and the radius.
FacetorRestrictPt EdgePoint(const BRepExtrema_DistShapeShape& d, int i, const TopoDS_Edge& edge,
                            const TopoDS_Face& face) {
    FacetorRestrictPt r;
    const gp_Pnt p = d.PointOnShape1(i);
    r.x = p.X(), r.y = p.Y(), r.z = p.Z();
    d.ParOnEdgeS1(i, r.t);
    double first = 0.0, last = 0.0;
    // The edge's 3D parameter is also used on its curve in the face's parameter plane to get u and
    // v; without such a curve they keep the record's defaults.
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (!pcurve.IsNull()) {
        const gp_Pnt2d uv = pcurve->Value(r.t);
        r.u = uv.X(), r.v = uv.Y();
    }
    // Kind 1 marks an edge point, which FindRestrictPointNeighbours merges across faces.
    r.Kind = 1;
    return r;
}

double SquaredDistance(const gp_Pnt& p, double x, double y, double z) {
    return (p.X() - x) * (p.X() - x) + (p.Y() - y) * (p.Y() - y) + (p.Z() - z) * (p.Z() - z);
}

}  // namespace shape_points

namespace {

using namespace shape_points;

// How one of the edge-point walks differs from the others.
struct EdgePointRule {
    // A whole-face computation finds no edge point when the face's interior is nearer; one per
    // edge still does.
    bool perEdge = false;  // one computation per edge of the face, else one for the face
    double deflection = 0.0;
    // The minimum is tested only in the whole-face branch of FaceEdgePoints, so this must not be
    // combined with perEdge, which would then accept points at any distance.
    bool minimumOnly = false;  // accept by the computation's minimum distance, not per point
    // A map number is the same whichever face the edge is reached from; a wire number holds only
    // within its face.
    bool mapNumbers = false;   // edge numbers from the object's edge map, else wire numbers
    float radius = 0.0f;
    bool skipKnown = false;  // skip a point that the table already holds
    CArray<FacetorRestrictPt>* target = &FacetorRestrictPtTable;
};

// True when the table holds a record of the same face, object and edge within reach.
bool Known(const FacetorRestrictPt& r, double reach) {
    // This searches the global table even when the rule's target is another array, so points added
    // to that array are not compared with each other.
    for (const FacetorRestrictPt& k : FacetorRestrictPtTable)
        if (k.FaceNumber == r.FaceNumber && k.ObjectIndex == r.ObjectIndex &&
            k.EdgeNumber == r.EdgeNumber &&
            SquaredDistance(gp_Pnt(k.x, k.y, k.z), r.x, r.y, r.z) < reach * reach)
            return true;
    return false;
}

// The records of one distance computation's on-edge solutions closer than `reach`.
void AddOnEdgePoints(const BRepExtrema_DistShapeShape& d, const TopoDS_Face& face,
                     const TopoDS_Edge* onlyEdge, int faceNumber, int objectIndex, double x,
                     double y, double z, double reach, const EdgePointRule& rule) {
    for (int i = 1; i <= d.NbSolution(); ++i) {
        // This test also makes the cast of the support shape to an edge below valid.
        if (d.SupportTypeShape1(i) != BRepExtrema_IsOnEdge) continue;
        if (!rule.minimumOnly && SquaredDistance(d.PointOnShape1(i), x, y, z) >= reach * reach)
            continue;
        const TopoDS_Edge edge = onlyEdge ? *onlyEdge : TopoDS::Edge(d.SupportOnShape1(i));
        FacetorRestrictPt r = EdgePoint(d, i, edge, face);
        r.EdgeNumber = rule.mapNumbers ? ObjectEdgeMapTable[objectIndex].FindIndex(edge)
                                       : WireNumber(face, edge);
        r.FaceNumber = faceNumber;
        r.ObjectIndex = objectIndex;
        r.Radius = rule.radius;
        // Known compares face, object and edge numbers, so the record must be complete by now.
        if (rule.skipKnown && Known(r, reach)) continue;
        rule.target->Add(r);
    }
}

// The edge points of one face near (x, y, z) by `rule`.
void FaceEdgePoints(const TopoDS_Face& face, int faceNumber, int objectIndex, double tolerance,
                    double x, double y, double z, const EdgePointRule& rule) {
    // The box test uses the full tolerance, the points a twentieth of it: a tolerance of 2 gives a
    // cube of half-side 2 but a reach of 0.1.
    if (!BoxMeets(face, x, y, z, tolerance)) return;
    const double reach = tolerance / 20.0;
    if (rule.perEdge) {
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(e.Current());
            auto d = Nearest(edge, x, y, z, rule.deflection);
            // Only this edge is given up; in the whole-face branch below a vertex solution ends
            // the search for the face.
            if (!d || HasVertexSolution(*d)) continue;
            AddOnEdgePoints(*d, face, &edge, faceNumber, objectIndex, x, y, z, reach, rule);
        }
        return;
    }
    auto d = Nearest(face, x, y, z, rule.deflection);
    if (!d || HasVertexSolution(*d)) return;
    if (rule.minimumOnly && !(d->Value() < reach)) return;
    AddOnEdgePoints(*d, face, nullptr, faceNumber, objectIndex, x, y, z, reach, rule);
}

// Runs `rule` on every face of the object's shape equal to `face`, counting faces from 1.
void ObjectFaceEdgePoints(CArray<CSurfaceData*>& objects, int object, double tolerance, double x,
                          double y, double z, const TopoDS_Face& face, const EdgePointRule& rule) {
    // This is the shape's index, not the object's position in `objects`; it is what the records
    // store as ObjectIndex.
    const int index = objects[object]->m_ShapeIndex;
    if (index == -1 || IsUnset(x, y, z)) return;
    int number = 0;
    for (TopExp_Explorer f(ObjectShapeTable[index], TopAbs_FACE); f.More(); f.Next()) {
        ++number;
        // IsEqual includes orientation: a reversed occurrence of the face is counted but not
        // matched. A face that occurs twice alike is run under both numbers.
        if (f.Current().IsEqual(face))
            FaceEdgePoints(face, number, index, tolerance, x, y, z, rule);
    }
}

}  // namespace

// Each edge is measured by itself. The stored radius equals the reach, so a tolerance of 2 gives
// both as 0.1.
void COCCGeometry::AddEdgeRestrictPoints(CArray<CSurfaceData*>& objects, int object,
                                         double tolerance, double x, double y, double z,
                                         TopoDS_Face face) {
    EdgePointRule rule;
    rule.perEdge = true;
    rule.deflection = tolerance / 20.0;
    rule.radius = static_cast<float>(tolerance / 20.0);
    ObjectFaceEdgePoints(objects, object, tolerance, x, y, z, face, rule);
}

// Measures the face as a whole and numbers edges by the object's map, so that records made from
// two faces sharing an edge carry the same edge number.
void COCCGeometry::AddAdjacentFaceEdgePoints(CArray<CSurfaceData*>& objects, int object,
                                             double tolerance, double x, double y, double z,
                                             TopoDS_Face face) {
    EdgePointRule rule;
    rule.deflection = tolerance / 20.0;
    rule.mapNumbers = true;
    rule.radius = static_cast<float>(tolerance / 20.0);
    ObjectFaceEdgePoints(objects, object, tolerance, x, y, z, face, rule);
}

// Here the caller's radius governs the later merging, while the search reach still comes from the
// tolerance.
void COCCGeometry::AddAdjacentFaceEdgePointsWithSize(CArray<CSurfaceData*>& objects, int object,
                                                     double tolerance, double radius, double x,
                                                     double y, double z, TopoDS_Face face) {
    EdgePointRule rule;
    rule.deflection = tolerance / 20.0;
    rule.radius = static_cast<float>(radius);
    ObjectFaceEdgePoints(objects, object, tolerance, x, y, z, face, rule);
}

// Appends to `out` and leaves the global table as it is, but skips points that table already
// holds. The records keep a radius of 0.
void COCCGeometry::CollectFaceEdgePoints(CArray<CSurfaceData*>& objects, int object,
                                         double tolerance, double x, double y, double z,
                                         TopoDS_Face face, CArray<FacetorRestrictPt>& out) {
    EdgePointRule rule;
    rule.deflection = tolerance / 20.0;
    rule.skipKnown = true;
    rule.target = &out;
    ObjectFaceEdgePoints(objects, object, tolerance, x, y, z, face, rule);
}

// The slot is checked before the point, so a bad slot throws even for an unset point. Records
// carry the slot as ObjectIndex. Faces count from 1; a number outside the shape's faces adds
// nothing.
void COCCGeometry::AddLegacyShapeEdgePoints(int slot, double tolerance, double x, double y,
                                            double z, int faceNumber) {
    if (slot < 0 || slot >= kLegacySlotCount) throw CInvalidArgException();
    if (IsUnset(x, y, z)) return;
    EdgePointRule rule;
    rule.deflection = 0.0001;
    rule.minimumOnly = true;
    int number = 0;
    for (TopExp_Explorer f(LegacyObjectShapes[slot], TopAbs_FACE); f.More(); f.Next())
        if (++number == faceNumber)
            FaceEdgePoints(TopoDS::Face(f.Current()), number, slot, tolerance, x, y, z, rule);
}

// Drops the object's face points (face number set, edge number 0) that lie within a twentieth of
// the default size of an edge. The edge boxes are made once, as every point is tested against
// them.
void COCCGeometry::RemoveFacePointsNearEdges(CArray<CSurfaceData*>& objects, int cadObject,
                                             double defaultSize) {
    const int index = objects[cadObject]->m_ShapeIndex;
    if (index == -1) return;
    const double r = defaultSize / 20.0;
    std::vector<TopoDS_Shape> edges;
    std::vector<Bnd_Box> boxes;
    for (TopExp_Explorer e(ObjectShapeTable[index], TopAbs_EDGE); e.More(); e.Next()) {
        edges.push_back(e.Current());
        boxes.emplace_back();
        boxes.back().SetGap(0.0);
        BRepBndLib::Add(e.Current(), boxes.back(), true);
    }
    CArray<FacetorRestrictPt>& table = FacetorRestrictPtTable;
    // Backwards, because RemoveAt shifts the later records down and would make a forward loop skip
    // one.
    for (int k = table.GetSize() - 1; k >= 0; --k) {
        const FacetorRestrictPt p = table[k];
        if (p.ObjectIndex != index || p.EdgeNumber != 0 || p.FaceNumber == 0) continue;
        Bnd_Box around;
        around.Update(p.x - r, p.y - r, p.z - r, p.x + r, p.y + r, p.z + r);
        for (size_t e = 0; e < edges.size(); ++e) {
            if (boxes[e].IsOut(around)) continue;
            auto d = Nearest(edges[e], p.x, p.y, p.z, r);
            if (!d || !(d->Value() <= r)) continue;
            bool onEdge = false;
            // The nearest place must lie on the edge proper: a face point whose only nearest
            // solution is the edge's end vertex stays. The limit is inclusive here.
            for (int i = 1; i <= d->NbSolution() && !onEdge; ++i)
                onEdge = d->SupportTypeShape1(i) == BRepExtrema_IsOnEdge &&
                         SquaredDistance(d->PointOnShape1(i), p.x, p.y, p.z) <= r * r;
            if (onEdge) {
                table.RemoveAt(k);
                // After the removal index k no longer stands for this point, so a second matching
                // edge must not remove again.
                break;
            }
        }
    }
}

// Records are only flagged during the walk and the table is rebuilt at the end, so tree indices
// and table indices stay the same throughout. `extraCapacity` merely sizes the first buffers. Each
// search uses the visited record's own radius, so the outcome can depend on table order.
void COCCGeometry::FindRestrictPointNeighbours(int extraCapacity) {
    CArray<FacetorRestrictPt>& table = FacetorRestrictPtTable;
    if (table.GetSize() == 0) return;
    std::vector<Vec3f> points;
    for (const FacetorRestrictPt& r : table) points.emplace_back(r.x, r.y, r.z);
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    std::vector<uint8_t> keep(points.size(), 1);
    // At least 2 slots even for a negative `extraCapacity`, because the first search asks for 2
    // hits.
    std::vector<int> found(static_cast<size_t>(std::max(extraCapacity + 10, 2)));
    std::vector<double> d2(found.size());
    for (int i = 0; i < table.GetSize(); ++i) {
        if (!keep[static_cast<size_t>(i)]) continue;
        const FacetorRestrictPt& a = table[i];
        const double squared = static_cast<double>(a.Radius * a.Radius);
        // The first search is capped at 2 hits and mainly serves to get the count; only a count
        // above 2 calls for a second search with room for all. With 10 slots and 14 hits the
        // buffers grow to 14 first.
        int n = ANNTtool::AnnSearchClosePt(tree, points[static_cast<size_t>(i)], squared, 2,
                                           found.data(), d2.data());
        if (n <= 1) continue;
        if (n > 2) {
            if (static_cast<size_t>(n) > found.size()) found.resize(n), d2.resize(n);
            ANNTtool::AnnSearchClosePt(tree, points[static_cast<size_t>(i)], squared, n,
                                       found.data(), d2.data());
        }
        if (a.Kind == 1) {
            // Among edge points the hit with the lowest face number is chosen: for faces 5, 3 and
            // 7 on the same object and edge, the record of face 3 stays and the others go,
            // possibly including the visited one.
            int chosen = found[0], kept = 0;
            for (int k = 0; k < n; ++k) {
                if (table[found[k]].FaceNumber < table[chosen].FaceNumber) chosen = found[k];
                kept += keep[static_cast<size_t>(found[k])];
            }
            // With a single survivor among the hits there is nothing to merge, and going on could
            // drop it in favour of a chosen record that is already gone.
            if (kept == 1) continue;
            const FacetorRestrictPt& c = table[chosen];
            for (int k = 0; k < n; ++k) {
                const FacetorRestrictPt& b = table[found[k]];
                if (found[k] != chosen && b.ObjectIndex == c.ObjectIndex &&
                    b.EdgeNumber == c.EdgeNumber)
                    keep[static_cast<size_t>(found[k])] = 0;
            }
        } else {
            // For other points the face must match too, and the earlier record wins: visiting
            // record 4 with hits 2, 4 and 9 can drop only 9.
            for (int k = 0; k < n; ++k) {
                const FacetorRestrictPt& b = table[found[k]];
                if (found[k] > i && b.ObjectIndex == a.ObjectIndex &&
                    b.EdgeNumber == a.EdgeNumber && b.FaceNumber == a.FaceNumber)
                    keep[static_cast<size_t>(found[k])] = 0;
            }
        }
    }
    ANNTtool::DestroyANNkdtree(tree);
    // Survivors keep their relative order, but their indices change, so positions in the table
    // noted before this call no longer hold.
    CArray<FacetorRestrictPt> kept;
    for (int i = 0; i < table.GetSize(); ++i)
        if (keep[static_cast<size_t>(i)]) kept.Add(table[i]);
    table.Copy(kept);
}
