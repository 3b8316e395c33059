// COCCGeometry: the rebuild of runner and cavity shells during surface meshing. For each runner
// route, every free line end that lies on a cavity opens it: an extension of the runner pipe
// cuts the cavity faces near the end, the runner end moves back along the line, and the bridges
// and the route's sewing (RunnerEndBridges.cpp, RunnerSewing.cpp) close the two into one shell.
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <string>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "runner/internal/RunnerCavity.h"
#include "trellis/Progress.h"

CArray<TopoDS_Shape> HighlightEdgeTable;

namespace runner_internal {
namespace {

constexpr double kLoftPrecision = 1e-6;

void Log(int line, const std::string& what) {
    WriteLogToFCPFromView(CString::FromUtf8("Runner line " + std::to_string(line) + ": " + what));
}

gp_Pnt Pnt(const Vec3f& v) { return gp_Pnt(v.x, v.y, v.z); }

bool IsCavityCode(int code) { return code >= -199 && code <= -1; }

// The CAD shape index of a cavity object, or -1 when it has no B-Rep shape to touch.
int CavityShapeOf(const CSurfaceData* object) {
    if (object == nullptr || !IsCavityCode(object->m_DomainCode)) return -1;
    const int s = object->m_ShapeIndex;
    if (s < 0 || s >= ObjectShapeTable.GetSize() || ObjectShapeTable[s].IsNull()) return -1;
    return s;
}

BRepExtrema_DistShapeShape Distance(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    return BRepExtrema_DistShapeShape(a, b, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
}

TopoDS_Shape VertexAt(const gp_Pnt& p) { return BRepBuilderAPI_MakeVertex(p).Vertex(); }

// The touch decision of one line: per end, whether it touched; the line's cavity.
struct Touch {
    bool touched[2] = {false, false};
    int cavity = -1;
};

// 3. Free ends within h of a cavity shape: the end first, then the start; the last hit decides
// the line's cavity, and a hit on another cavity than the route's rules the line out.
Touch TouchTest(const VolumeLines& rec, const std::vector<int>& cavities, double h,
                int& routeCavity) {
    Touch touch;
    for (int side = 1; side >= 0; --side) {
        if (rec.NeighbourEnds[side][0] != -1) continue;
        const TopoDS_Shape vertex = VertexAt(Pnt(side == 0 ? rec.StartPoint : rec.EndPoint));
        for (int s : cavities) {
            BRepExtrema_DistShapeShape dist(ObjectShapeTable[s], vertex, 0.5 * h,
                                            Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
            if (!dist.IsDone()) continue;
            for (int k = 1; k <= dist.NbSolution(); ++k) {
                if (dist.PointOnShape1(k).Distance(dist.PointOnShape2(k)) > h) continue;
                touch.cavity = s;
                if (routeCavity == -1) routeCavity = s;
                if (routeCavity != s) touch.cavity = -1;
                touch.touched[side] = true;
            }
        }
    }
    return touch;
}

double DiagonalOf(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, true);
    return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

// 7. Faces of the cavity whose box meets the section face's box grown by h and that lie
// within h of it; 1-based ordinals, each once.
void FindNearFaces(COCCGeometry& worker, OpeningWork& work) {
    Bnd_Box grown;
    BRepBndLib::Add(work.sectionFace, grown, true);
    double g[6];
    grown.Get(g[0], g[1], g[2], g[3], g[4], g[5]);
    for (int c = 0; c < 3; ++c) g[c] -= work.h, g[c + 3] += work.h;
    int ordinal = 0;
    for (TopExp_Explorer f(ObjectShapeTable[work.cavity], TopAbs_FACE); f.More(); f.Next()) {
        ++ordinal;
        Bnd_Box box;
        BRepBndLib::Add(f.Current(), box, true);
        if (box.IsVoid()) continue;
        double b[6];
        box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        if (!worker.CheckBoxOverlap(b[0], b[1], b[2], b[3], b[4], b[5], g[0], g[1], g[2], g[3],
                                    g[4], g[5]))
            continue;
        BRepExtrema_DistShapeShape dist = Distance(f.Current(), work.sectionFace);
        if (!dist.IsDone() || dist.NbSolution() == 0 || dist.Value() > work.h) continue;
        if (std::find(work.nearFaces.begin(), work.nearFaces.end(), ordinal) ==
            work.nearFaces.end())
            work.nearFaces.push_back(ordinal);
    }
}

TopoDS_Wire CircleWire(const gp_Pnt& centre, const gp_Vec& axis, double radius) {
    const gp_Circ circle(gp_Ax2(centre, gp_Dir(axis)), radius);
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
}

// A loft through two wires; its shape is taken as it comes, so a loft that cannot be built
// raises (the guard of the rebuild puts the model back).
TopoDS_Shape Loft(const TopoDS_Shape& first, const TopoDS_Shape& second, bool solid) {
    BRepOffsetAPI_ThruSections loft(solid, Standard_False, kLoftPrecision);
    loft.AddWire(TopoDS::Wire(first));
    loft.AddWire(TopoDS::Wire(second));
    loft.Build();
    return loft.Shape();
}

// `shape`'s edges, each occurrence, with `owner` per occurrence.
void AddOwners(const TopoDS_Shape& shape, int owner, std::vector<int>& owners) {
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) owners.push_back(owner);
}

// The result of a boolean on face `owner`, when done, in the compound and the piece lists, with
// the owner once per piece and once per edge occurrence.
void KeepPiece(BRepAlgoAPI_BooleanOperation& op, int owner, TopoDS_Compound& compound,
               std::vector<TopoDS_Shape>& pieces, std::vector<int>& pieceOwners,
               std::vector<int>& edgeOwners) {
    if (!op.IsDone()) return;
    TopoDS_Builder().Add(compound, op.Shape());
    pieces.push_back(op.Shape());
    pieceOwners.push_back(owner);
    AddOwners(op.Shape(), owner, edgeOwners);
}

// 9. Each near face cut by the extension pipe and its common part with it, by face ordinal.
void SplitNearFaces(OpeningWork& work, TopoDS_Compound& cuts, TopoDS_Compound& commons,
                    std::vector<int>& cutEdgeOwners, std::vector<int>& commonEdgeOwners) {
    TopoDS_Builder builder;
    builder.MakeCompound(cuts);
    builder.MakeCompound(commons);
    for (int j : work.nearFaces) {
        TopExp_Explorer f(ObjectShapeTable[work.cavity], TopAbs_FACE);
        for (int k = 1; k < j; ++k) f.Next();
        const TopoDS_Shape face = f.Current();
        BRepAlgoAPI_Cut cut(face, work.pipe);
        KeepPiece(cut, j, cuts, work.cutPieces, work.cutOwners, cutEdgeOwners);
        BRepAlgoAPI_Common common(face, work.pipe);
        KeepPiece(common, j, commons, work.commonPieces, work.commonOwners, commonEdgeOwners);
    }
}

// 10. Edges of the cut pieces that run along the pipe: the rim of the opening.
void FindRimEdges(OpeningWork& work, const TopoDS_Shape& cuts, const std::vector<int>& owners) {
    size_t k = 0;
    for (TopExp_Explorer e(cuts, TopAbs_EDGE); e.More(); e.Next(), ++k) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        gp_Pnt p1, pm, p2;
        if (!EdgeCurvePoints(edge, p1, pm, p2)) continue;
        BRepExtrema_DistShapeShape dist = Distance(work.pipe, VertexAt(pm));
        if (!dist.IsDone()) continue;
        for (int s = 1; s <= dist.NbSolution(); ++s) {
            if (!(dist.PointOnShape1(s).Distance(pm) < work.h / 20.0)) continue;
            work.rimEdges.Add(edge);
            work.rimOwners.push_back(owners[k]);
            work.rimFlags.push_back(1);
        }
    }
}

// 11. Edges of the common pieces inside the pipe, each once: the chain material of the gaps.
void FindInnerEdges(OpeningWork& work, const TopoDS_Shape& commons,
                    const std::vector<int>& owners) {
    const double fine = work.h / 20.0;
    std::vector<std::array<gp_Pnt, 3>> kept;
    size_t k = 0;
    for (TopExp_Explorer e(commons, TopAbs_EDGE); e.More(); e.Next(), ++k) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        gp_Pnt p1, pm, p2;
        if (!EdgeCurvePoints(edge, p1, pm, p2)) continue;
        BRepExtrema_DistShapeShape dist = Distance(work.pipe, VertexAt(pm));
        if (!dist.IsDone() || dist.NbSolution() == 0 || !dist.InnerSolution()) continue;
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const auto& q) {
            return (p1.Distance(q[0]) < fine || p1.Distance(q[2]) < fine) &&
                   (p2.Distance(q[0]) < fine || p2.Distance(q[2]) < fine) &&
                   pm.Distance(q[1]) < fine;
        });
        if (duplicate) continue;
        kept.push_back({p1, pm, p2});
        work.innerEdges.Add(edge);
        work.innerOwners.push_back(owners[k]);
        work.innerFlags.Add(1);
        HighlightEdgeTable.Add(edge);
    }
}

// 12. The least distance from the far end's loft wire to the rim and inner edges; DBL_MAX
// when there is none.
double GapDistance(const OpeningWork& work, const TopoDS_Shape& farWire) {
    double g = DBL_MAX;
    for (const CArray<TopoDS_Edge>* list : {&work.rimEdges, &work.innerEdges})
        for (const TopoDS_Edge& edge : *list) {
            BRepExtrema_DistShapeShape dist = Distance(farWire, edge);
            if (!dist.IsDone()) continue;
            for (int s = 1; s <= dist.NbSolution(); ++s)
                g = std::min(g, dist.PointOnShape1(s).Distance(dist.PointOnShape2(s)));
        }
    return g;
}

// 4.-13. The opening of one selected line; false (logged, nothing changed) when it cannot be
// made.
bool OpenCavity(COCCGeometry& worker, OpeningWork& work, TopoDS_Compound& bridges) {
    VolumeLines& rec = VolumeLineTable[work.line];
    const int t = work.side, f = 1 - work.side;
    const gp_Pnt touchPoint = Pnt(t == 0 ? rec.StartPoint : rec.EndPoint);
    const gp_Pnt farPoint = Pnt(f == 0 ? rec.StartPoint : rec.EndPoint);
    work.radius = rec.SectionSize[t];
    if (touchPoint.Distance(farPoint) <= 0.0) {
        Log(work.line, "it has no length; its end is not joined to the cavity");
        return false;
    }
    const gp_Vec u = gp_Vec(farPoint, touchPoint).Normalized();
    // 5.
    const double d = DiagonalOf(ObjectShapeTable[work.cavity]);
    CPipeGeometryTool().MakeCirclePoints360(rec.TrimPoints[f], rec.EndPoint - rec.StartPoint,
                                            rec.SectionSize[f], work.ring);
    std::vector<Vec3f> ring;
    for (const VolumnLinesPt3d& q : work.ring) ring.emplace_back(q.x, q.y, q.z);
    work.ringTree.CreateANNKdTree(ring, 1);
    work.circumference = (work.radius + work.radius) * kRunnerPi;
    // 6.
    work.sectionWire = rec.EndSectionWires[t];
    work.sectionFace = PlanarFaceOf(work.sectionWire);
    if (work.sectionFace.IsNull()) {
        Log(work.line, "no plane holds its end section; its end is not joined to the cavity");
        return false;
    }
    // 7.-8.
    FindNearFaces(worker, work);
    const TopoDS_Wire farCircle = CircleWire(touchPoint.Translated(d * u), u, work.radius);
    work.pipe = t == 1 ? Loft(rec.TrimSectionWires[0], farCircle, true)
                       : Loft(farCircle, rec.TrimSectionWires[1], true);
    // 9.-11.
    TopoDS_Compound cuts, commons;
    std::vector<int> cutEdgeOwners, commonEdgeOwners;
    SplitNearFaces(work, cuts, commons, cutEdgeOwners, commonEdgeOwners);
    FindRimEdges(work, cuts, cutEdgeOwners);
    FindInnerEdges(work, commons, commonEdgeOwners);
    // 12. Without a rim or inner edge there is nothing to measure the new end from.
    const double g = GapDistance(work, rec.TrimSectionWires[f]);
    if (g == DBL_MAX) {
        Log(work.line, "its end opens no edge of the cavity; it is not joined to the cavity");
        return false;
    }
    // 13. The new end, the pipe lofted to it and the end's cap dropped.
    const double L = NewRunnerEndDistance(g, work.radius);
    const gp_Pnt centre = farPoint.Translated(L * u);
    rec.TrimSectionCircles[t] = gp_Circ(gp_Ax2(centre, gp_Dir(u)), work.radius);
    work.newEndWire = CircleWire(centre, u, work.radius);
    rec.TrimSectionWires[t] = work.newEndWire;
    (t == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed) = false;
    rec.LoftShape = Loft(rec.TrimSectionWires[0], rec.TrimSectionWires[1], false);
    BridgeRunnerEnd(worker, work, bridges);
    return true;
}

// The cavity objects present when the rebuild starts, by CAD shape index, in list order.
std::vector<int> CavityShapes(CArray<CSurfaceData*>& objects) {
    std::vector<int> shapes;
    for (const CSurfaceData* object : objects) {
        const int s = CavityShapeOf(object);
        if (s >= 0) shapes.push_back(s);
    }
    return shapes;
}

}  // namespace

bool EdgeCurvePoints(const TopoDS_Edge& edge, gp_Pnt& first, gp_Pnt& middle, gp_Pnt& last) {
    double f = 0.0, l = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
    if (curve.IsNull()) return false;
    first = curve->Value(f);
    middle = curve->Value(0.5 * (f + l));
    last = curve->Value(l);
    return true;
}

TopoDS_Face PlanarFaceOf(const TopoDS_Shape& wire) {
    if (wire.IsNull() || wire.ShapeType() != TopAbs_WIRE) return TopoDS_Face();
    BRepBuilderAPI_FindPlane plane(wire);
    if (!plane.Found()) return TopoDS_Face();
    BRepBuilderAPI_MakeFace face(plane.Plane()->Pln(), TopoDS::Wire(wire), Standard_True);
    return face.IsDone() ? face.Face() : TopoDS_Face();
}

int OpeningWork::AngularIndex(const gp_Pnt& p) {
    int index = 0;
    ringTree.SearchANNNearPoint_FindKNearstPoint(Vec3f(p.X(), p.Y(), p.Z()), index);
    return index;
}

double NewRunnerEndDistance(double g, double r) { return g - r >= r ? g - r : g; }

int LargestRouteId() {
    int largest = 0;
    for (const VolumeLines& rec : VolumeLineTable) largest = std::max(largest, rec.RouteId);
    return largest;
}

void BuildRunnerCavitySolidAt(COCCGeometry& worker, CArray<CSurfaceData*>& objects, double h,
                              RebuildCursor& cursor) {
    // 1. The profile's required points and the last rebuild's inner edges belong to earlier
    // models; the profile fills the mesher's one table, so that is the one emptied.
    FacetorRestrictPtTable.RemoveAll();
    FacetorRestrictPtTable.FreeExtra();
    HighlightEdgeTable.RemoveAll();
    const std::vector<int> cavities = CavityShapes(objects);
    // 2. Routes by the lines' own ids: the shared route count is also written by the channel
    // requests' labelling of their working copies.
    const int routes = LargestRouteId();
    for (int r = 1; r <= routes; ++r) {
        cursor.route = r;
        int routeCavity = -1;
        TopoDS_Compound bridges;
        TopoDS_Builder().MakeCompound(bridges);
        for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
            const VolumeLines& rec = VolumeLineTable[i];
            if (rec.RouteId != r ||
                (rec.NeighbourEnds[0][0] != -1 && rec.NeighbourEnds[1][0] != -1))
                continue;
            cursor.line = i;
            // 3.-4.
            const Touch touch = TouchTest(rec, cavities, h, routeCavity);
            if (touch.cavity == -1 || touch.touched[0] == touch.touched[1]) continue;
            OpeningWork work;
            work.h = h;
            work.line = i;
            work.side = touch.touched[0] ? 0 : 1;
            work.cavity = touch.cavity;
            OpenCavity(worker, work, bridges);
        }
        // 14.
        cursor.line = -1;
        AssembleRunnerRoute(worker, objects, r, routeCavity, bridges, h);
    }
}

}  // namespace runner_internal

void COCCGeometry::BuildRunnerCavitySolid(CArray<CSurfaceData*>& objects, double h) {
    runner_internal::RebuildCursor cursor;
    runner_internal::BuildRunnerCavitySolidAt(*this, objects, h, cursor);
}
