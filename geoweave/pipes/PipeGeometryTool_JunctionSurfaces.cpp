// CPipeGeometryTool: the junction piece of a node where three or more line ends meet. Right-angle
// tees and corners are built in a reference position and moved onto the node; every other node runs
// the junction pipeline in place on stubs along its lines, with a centre face where the arms
// leave a hole.
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_DomainError.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <cstdio>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <string>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"
#include "network/internal/StepRings.h"
#include "pipes/internal/JunctionPipeline.h"
#include "pipes/internal/PipeBodyCheck.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/Progress.h"

using namespace network_internal;
using namespace pipes_internal;

namespace {

// The stubs' circles start off the axis planes: a seam on a crossing with another stub keeps the
// whole circle from being cut there, and nodes of lines along the axes cross exactly there.
constexpr double kSeamTurn = 0.3;

// A pair of ends in a straight line, and a pair at right angles, in degrees.
bool Collinear(double degrees) { return degrees >= 170.0 && degrees <= 181.0; }
bool Perpendicular(double degrees) { return degrees >= 89.0 && degrees <= 91.0; }

void LogNode(int line, int endCode, const std::string& what) {
    WriteLogToFCPFromView(CString::FromUtf8("Junction at volume line " + std::to_string(line) +
                                            (endCode == 1 ? " start: " : " end: ") + what));
}

// The node point of an end.
gp_Pnt NodePoint(const NodeEnd& end) {
    const VolumeLines& rec = VolumeLineTable[end.Line];
    return ToPnt(end.EndCode == 1 ? rec.StartPoint : rec.EndPoint);
}

// The unit direction from the node into the end's line: the chord of a straight line, the
// tangent of a curved one at the node. Raises for a zero direction.
gp_Vec OutwardDirection(const NodeEnd& end) {
    const VolumeLines& rec = VolumeLineTable[end.Line];
    if (rec.LineType == 0) {
        const Vec3f d =
            end.EndCode == 1 ? rec.EndPoint - rec.StartPoint : rec.StartPoint - rec.EndPoint;
        return gp_Vec(gp_Dir(ToVec(d)));
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = LineCurve(end.Line, first, last);
    gp_Pnt p;
    gp_Vec d;
    curve->D1(end.EndCode == 1 ? first : last, p, d);
    return gp_Vec(gp_Dir(end.EndCode == 1 ? d : -d));
}

// The arm of the in-place pipeline on `end`: a straight line's stub spans the whole line, a
// curved line's reaches R beyond its trim point.
JunctionArm InPlaceArm(const NodeEnd& end, const gp_Vec& d, double R) {
    const VolumeLines& rec = VolumeLineTable[end.Line];
    JunctionArm arm;
    arm.Direction = d;
    arm.EndCode = end.EndCode;
    arm.StartSection = rec.TrimSectionWires[0];
    arm.EndSection = rec.TrimSectionWires[1];
    const bool atStart = end.EndCode == 1;
    if (rec.LineType == 0) {
        // Along `d` from the node, which may be a straight partner's axis rather than the
        // line's own.
        const gp_Pnt node = NodePoint(end);
        const gp_Pnt far = node.Translated(d * rec.StartPoint.distance(rec.EndPoint));
        arm.NodeCircle = CircleEdge(node, d, R, kSeamTurn);
        arm.FarCircle = CircleEdge(far, d, R, kSeamTurn);
        arm.Stub = atStart ? LoftCircles({arm.NodeCircle, arm.FarCircle})
                           : LoftCircles({arm.FarCircle, arm.NodeCircle});
        return arm;
    }
    const gp_Pnt trim = ToPnt(rec.TrimPoints[end.EndCode - 1]).Translated(d * R);
    arm.NodeCircle = CircleEdge(NodePoint(end), d, R, kSeamTurn);
    arm.FarCircle = CircleEdge(trim, d, R, kSeamTurn);
    arm.Stub = atStart ? LoftCircles({arm.NodeCircle, arm.FarCircle})
                       : LoftCircles({arm.FarCircle, arm.NodeCircle});
    return arm;
}

// Ends this close in direction get no set-back: their pipes run one along the other from the
// node, and no junction surface parts them.
constexpr double kFoldedDegrees = 2.0;

// Raises, naming the node, when two of its ends leave it within kFoldedDegrees of each other.
void RefuseFoldedEnds(const std::vector<NodeEnd>& ends, const std::vector<gp_Vec>& d) {
    for (size_t i = 0; i < ends.size(); ++i)
        for (size_t j = i + 1; j < ends.size(); ++j) {
            const double degrees = AngleDegrees(d[i], d[j]);
            if (degrees > kFoldedDegrees) continue;
            const gp_Pnt node = NodePoint(ends[i]);
            char text[256];
            std::snprintf(text, sizeof text,
                          "the junction at the node (%g, %g, %g) cannot be built: volume lines %d "
                          "and %d leave it %.1f degrees apart, one along the other",
                          node.X(), node.Y(), node.Z(), ends[i].Line, ends[j].Line, degrees);
            throw Standard_DomainError(text);
        }
}

// An arm of the node other than i and j lies within kCrowdedDegrees of arm i or arm j.
constexpr double kCrowdedDegrees = 30.0;
bool Crowded(const std::vector<gp_Vec>& d, size_t i, size_t j) {
    for (size_t k = 0; k < d.size(); ++k)
        if (k != i && k != j &&
            (AngleDegrees(d[k], d[i]) < kCrowdedDegrees ||
             AngleDegrees(d[k], d[j]) < kCrowdedDegrees))
            return true;
    return false;
}

// The stub axes of the in-place arms: each arm's own direction, except that the two arms of a
// straight pair share the axis halfway between them. Both then stop on one node circle; two
// arms a few degrees off straight would stop on two circles tilted against each other, leaving
// a sliver open between them. A pair with a third arm close beside it keeps its own axes:
// turning them would turn its stubs against that arm's.
std::vector<gp_Vec> StubAxes(const std::vector<gp_Vec>& d) {
    std::vector<gp_Vec> axes = d;
    std::vector<bool> aligned(d.size(), false);
    for (size_t i = 0; i < d.size(); ++i)
        for (size_t j = i + 1; j < d.size(); ++j)
            if (!aligned[i] && !aligned[j] &&
                IsParallelPair(ParallelRule::InPlace, AngleDegrees(d[i], d[j])) &&
                !Crowded(d, i, j)) {
                const gp_Vec b = (d[i] - d[j]).Normalized();
                axes[i] = b;
                axes[j] = -b;
                aligned[i] = aligned[j] = true;
            }
    return axes;
}

// The slots (a, b, t) of a right-angle tee or corner among three ends, with `tee` set for a
// tee; false for any other node.
bool RightAngleSlots(const gp_Vec d[3], int slots[3], bool& tee) {
    const double a01 = AngleDegrees(d[0], d[1]), a02 = AngleDegrees(d[0], d[2]),
                 a12 = AngleDegrees(d[1], d[2]);
    // Tees in order: the stem is the end perpendicular to a collinear pair.
    const struct {
        double run, stemA, stemB;
        int a, b, t;
    } tees[3] = {{a12, a01, a02, 1, 2, 0}, {a02, a01, a12, 0, 2, 1}, {a01, a02, a12, 0, 1, 2}};
    for (const auto& c : tees)
        if (Collinear(c.run) && Perpendicular(c.stemA) && Perpendicular(c.stemB)) {
            slots[0] = c.a, slots[1] = c.b, slots[2] = c.t;
            tee = true;
            return true;
        }
    if (Collinear(a01) || Collinear(a02) || Collinear(a12)) return false;
    if (!Perpendicular(a01) || !Perpendicular(a02) || !Perpendicular(a12)) return false;
    // The corner's arms in right-handed order.
    const bool leftHanded = d[0].Crossed(d[1]).Dot(d[2]) < 0.0;
    slots[0] = leftHanded ? 1 : 0;
    slots[1] = leftHanded ? 0 : 1;
    slots[2] = 2;
    tee = false;
    return true;
}

// A new compound of the shapes of `compound`: faces added to it leave `compound` as it was.
TopoDS_Compound CopyOf(const TopoDS_Compound& compound) {
    TopoDS_Builder builder;
    TopoDS_Compound out;
    builder.MakeCompound(out);
    for (TopoDS_Iterator it(compound); it.More(); it.Next()) builder.Add(out, it.Value());
    return out;
}

// The directions of `ends` with each curved line's tangent `d` replaced by its chord from the
// node to its trim point, where its pipe starts.
std::vector<gp_Vec> ChordDirections(const std::vector<NodeEnd>& ends, std::vector<gp_Vec> d) {
    for (size_t k = 0; k < ends.size(); ++k) {
        const VolumeLines& rec = VolumeLineTable[ends[k].Line];
        if (rec.LineType == 0) continue;
        const gp_Vec chord(NodePoint(ends[k]), ToPnt(rec.TrimPoints[ends[k].EndCode - 1]));
        if (chord.Magnitude() > gp::Resolution()) d[k] = chord.Normalized();
    }
    return d;
}

// Arms that carry only what OpenEdges reads: each end's code and sections.
std::vector<JunctionArm> SectionArms(const std::vector<NodeEnd>& ends) {
    std::vector<JunctionArm> arms(ends.size());
    for (size_t k = 0; k < ends.size(); ++k) {
        const VolumeLines& rec = VolumeLineTable[ends[k].Line];
        arms[k].EndCode = ends[k].EndCode;
        arms[k].StartSection = rec.TrimSectionWires[0];
        arms[k].EndSection = rec.TrimSectionWires[1];
    }
    return arms;
}

}  // namespace

namespace pipes_internal {

std::vector<NodeEnd> GatherNodeEnds(int line, int endCode, double& R) {
    std::vector<NodeEnd> ends;
    const auto add = [&ends](int l, int code) {
        VolumeLines& rec = VolumeLineTable[l];
        rec.EndSurfaceBuilt[code - 1] = true;
        ends.push_back({l, code, rec.SectionSize[code - 1]});
    };
    add(line, endCode);
    const int32_t* list = VolumeLineTable[line].NeighbourEnds[endCode - 1];
    for (int slot = 0; slot < kNeighbourEndSlots; ++slot)
        if (list[slot] != -1) add(LineOfEnd(list[slot]), SideOfEnd(list[slot]) + 1);
    R = ends[0].Radius;
    for (const NodeEnd& e : ends) R = std::max(R, e.Radius);
    return ends;
}

void StoreJunctionPiece(int line, int endCode, const TopoDS_Shape& piece) {
    VolumeLines& rec = VolumeLineTable[line];
    rec.EndSurfaces[endCode - 1] = piece;
    TriangulateShapeFaces(piece);
    (endCode == 1 ? rec.StartPieceMeshed : rec.EndPieceMeshed) = true;
}

void AddCentrePlate(TopoDS_Compound& piece, const std::vector<JunctionArm>& arms, int line,
                    int endCode) {
    const int closed = ClosedArmCount(arms);
    if (closed == 0 || closed == 3) return;
    const TopoDS_Face plate = BuildCentrePlate(PlateConstraints(arms));
    if (plate.IsNull())
        LogNode(line, endCode,
                "no centre plate over " + std::to_string(closed) +
                    " closed arms (it does not converge); the junction has a hole");
    else
        TopoDS_Builder().Add(piece, plate);
}

}  // namespace pipes_internal

namespace {

// The in-place piece of the node of `ends` on stubs along `d` (straight pairs share an axis),
// with its centre and whatever holes can be filled; `open` receives the edges it leaves open.
TopoDS_Compound InPlacePiece(CPipeGeometryTool& tool, const std::vector<NodeEnd>& ends,
                             const std::vector<gp_Vec>& d, double R, int line, int end, int& open) {
    std::vector<JunctionArm> arms;
    const std::vector<gp_Vec> axes = StubAxes(d);
    for (size_t k = 0; k < ends.size(); ++k) arms.push_back(InPlaceArm(ends[k], axes[k], R));
    SampleArms(arms);
    CollectTrimCurves(arms, R / 100.0, ParallelRule::InPlace);
    const TopoDS_Compound strips = FinishArms(tool, arms, R / 100.0, true);
    TopoDS_Compound piece = CopyOf(strips);
    AddCentrePlate(piece, arms, line, end);
    // A plate that misses a closing arc (one too short to constrain it, a plate trimmed short)
    // leaves a gap along its rim that no face closes; the filling over the centre's own loop
    // may, without the plate.
    int unfilled = 0;
    CloseLeftHoles(piece, arms, unfilled);
    if (unfilled > 0) {
        TopoDS_Compound unplated = CopyOf(strips);
        int left = 0;
        CloseLeftHoles(unplated, arms, left);
        if (left < unfilled) piece = unplated, unfilled = left;
    }
    open = OpenEdges(piece, arms);
    return piece;
}

}  // namespace

void CPipeGeometryTool::BuildJunctionSurfaces(int line, int end) {
    // 1. The node's ends, all handled from here on: the node is built once.
    double R = 0.0;
    const std::vector<NodeEnd> ends = GatherNodeEnds(line, end, R);
    const double tol = R / 100.0;
    // 2. Directions.
    std::vector<gp_Vec> d;
    for (const NodeEnd& e : ends) d.push_back(OutwardDirection(e));
    RefuseFoldedEnds(ends, d);
    // 3. Right-angle tees and corners, built in their frame and placed on the node.
    int slots[3];
    bool tee = false;
    if (ends.size() == 3 && RightAngleSlots(d.data(), slots, tee)) {
        const NodeEnd &a = ends[slots[0]], &b = ends[slots[1]], &t = ends[slots[2]];
        TopoDS_Shape sections[3];
        const TopoDS_Shape local =
            tee ? BuildTeeJunction(R, a.Radius, b.Radius, t.Radius, a.EndCode, b.EndCode, t.EndCode,
                                   tol, sections[0], sections[1], sections[2])
                : BuildCornerJunction(R, a.Radius, b.Radius, t.Radius, a.EndCode, b.EndCode,
                                      t.EndCode, tol, sections[0], sections[1], sections[2]);
        gp_Trsf placement;
        placement.SetDisplacement(
            gp_Ax3(gp::Origin(), gp::DX(), tee ? gp_Dir(0, -1, 0) : gp_Dir(0, 0, 1)),
            gp_Ax3(NodePoint(ends[0]), gp_Dir(d[slots[0]]), gp_Dir(d[slots[2]])));
        StoreJunctionPiece(line, end,
                           BRepBuilderAPI_Transform(local, placement, Standard_False).Shape());
        for (int k = 0; k < 3; ++k) {
            const NodeEnd& arm = ends[slots[k]];
            const TopoDS_Shape moved =
                BRepBuilderAPI_Transform(sections[k], placement, Standard_False).Shape();
            VolumeLineTable[arm.Line].TrimSectionWires[arm.EndCode - 1] = TopoDS::Wire(moved);
        }
        return;
    }
    // 4. Every other node: the pipeline in place, straight pairs meeting on their node circles.
    int open = 0;
    TopoDS_Compound piece = InPlacePiece(*this, ends, d, R, line, end, open);
    // 5. A curved line's tangent stub runs off its curve: where the curve turns away beside a
    // neighbour, the stubs meet out beyond the pipe's end section and the strips cannot reach
    // it. Stubs along the chords to the end sections follow the pipes; they are kept only when
    // they leave less open.
    if (open > 0 && std::any_of(ends.begin(), ends.end(), [](const NodeEnd& e) {
            return VolumeLineTable[e.Line].LineType != 0;
        })) {
        int chordOpen = 0;
        const TopoDS_Compound chordPiece =
            InPlacePiece(*this, ends, ChordDirections(ends, d), R, line, end, chordOpen);
        if (chordOpen < open) piece = chordPiece, open = chordOpen;
    }
    // 6. Where the strips leave the node open, or close it round a volume the body check will
    // refuse, the boundary of the stubs' union closes it whenever no stub reaches past another
    // end's section. A closed piece the check cannot measure (its sections do not close to the
    // check's tolerance) is kept: the route's own sewing judges it.
    bool closes = false;
    if (open > 0 || (!JunctionPieceFits(line, end - 1, piece, closes) && closes)) {
        const TopoDS_Compound fused = FusedStubsPiece(ends);
        const int fusedOpen = fused.IsNull() ? open + 1 : OpenEdges(fused, SectionArms(ends));
        if (fusedOpen < open ||
            (fusedOpen == 0 && JunctionPieceFits(line, end - 1, fused, closes))) {
            piece = fused, open = fusedOpen;
            LogNode(line, end, "built as the union of its stubs");
        }
    }
    if (open > 0)
        LogNode(line, end, std::to_string(open) + " edges between the arms are left open");
    // 7. Stored on the processed end only.
    StoreJunctionPiece(line, end, piece);
}
