// CPipeGeometryTool: the piece at every line end of a route: a flat cap at a free end, a bend
// piece (with its step between sizes) at a set-back two-line joint, a junction piece where three
// or more lines meet.
#include <BRepBuilderAPI_FindPlane.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pln.hxx>
#include <optional>
#include <string>

#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/StepRings.h"
#include "pipes/internal/BendSections.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "trellis/Progress.h"

using namespace network_internal;

namespace {

// The bend's angle tests in degrees: a joint within two degrees of straight or of folded back
// gets no bend piece.
constexpr double kPiApprox = 3.1415926;
constexpr double kStraightDegrees = 178.0;
constexpr double kFoldedDegrees = 2.0;

void Log(int line, const std::string& what) {
    WriteLogToFCPFromView(CString::FromUtf8("Volume line " + std::to_string(line) + ": " + what));
}

bool& MeshedFlag(VolumeLines& rec, int side) {
    return side == 0 ? rec.StartPieceMeshed : rec.EndPieceMeshed;
}

// The line's direction at `side`, pointing from the joint into the line: along a straight line,
// or the curve's tangent at the set-back parameter (else the end's parameter). None when it has
// no length.
std::optional<gp_Vec> InwardDirection(int line, int side) {
    const gp_Vec d =
        pipes_internal::InwardDirection(line, side, pipes_internal::EndParameter(line, side, true));
    if (d.Magnitude() <= gp::Resolution()) return std::nullopt;
    return d;
}

// The angle between two vectors in degrees, with the engine's value of pi; none for a zero one.
std::optional<double> AngleDegrees(const gp_Vec& a, const gp_Vec& b) {
    if (a.Magnitude() <= gp::Resolution() || b.Magnitude() <= gp::Resolution()) return std::nullopt;
    const double c = std::clamp(a.Dot(b) / (a.Magnitude() * b.Magnitude()), -1.0, 1.0);
    return std::acos(c) / kPiApprox * 180.0;
}

// True when the set-back at `side` of `line` is the one of an elbow turning on 1.1 times `size`
// at `degrees` between its lines: the end rings then meet on the turn's axis. A line too short
// for its set-backs tightens its elbows, and their rings cross elsewhere.
bool UsualSetBack(int line, int side, double size, double degrees) {
    const VolumeLines& rec = VolumeLineTable[line];
    const double usual = 1.1 * size / std::tan(degrees / 180.0 * kPiApprox / 2.0);
    return std::fabs(EndPointOf(rec, side).distance(rec.TrimPoints[side]) - usual) <= 1e-6 * usual;
}

// A curved line's section is tilted by its curve, and a tightened elbow's rings cross, so the
// rings no longer meet on the turn's axis: a turn about their meeting point would end beside the
// neighbour's section. The turn that lands on it exactly is found from both sections instead;
// `rho` receives the radius it turns the section on, which a tight joint beside a sharp curve
// can leave smaller than the section itself.
bool ExactTurn(const gp_Pnt& qi, const gp_Vec& di, const gp_Pnt& qj, const gp_Vec& dj,
               gp_Pnt& pivot, gp_Dir& axis, double& radians, double& rho) {
    if (!pipes_internal::SectionTurn(qi, di, qj, dj, pivot, axis, radians)) return false;
    rho = pipes_internal::TurnRadius(qi, pivot, axis);
    return true;
}

bool BendableAngle(const std::optional<double>& degrees) {
    return degrees && *degrees<kStraightDegrees&& * degrees> kFoldedDegrees;
}

// The flat cap on the point wire of `side`; null (logged) when the wire has no plane or the face
// cannot be made.
TopoDS_Shape MakeCap(int line, int side) {
    const TopoDS_Shape& wire = VolumeLineTable[line].EndSectionWires[side];
    if (wire.IsNull() || wire.ShapeType() != TopAbs_WIRE) {
        Log(line, "no section wire to cap");
        return TopoDS_Shape();
    }
    BRepBuilderAPI_FindPlane plane(wire, -1.0);
    if (!plane.Found()) {
        Log(line, "the end's section wire is not planar; no cap");
        return TopoDS_Shape();
    }
    BRepBuilderAPI_MakeFace face(plane.Plane()->Pln(), TopoDS::Wire(wire), Standard_True);
    if (!face.IsDone()) {
        Log(line, "no cap face on the end's section wire");
        return TopoDS_Shape();
    }
    return face.Face();
}

// A free end: its cap unless a piece is preset there. The end is handled either way; it is
// ready for sewing only with a piece.
void CapFreeEnd(int line, int side) {
    VolumeLines& rec = VolumeLineTable[line];
    if (rec.PresetPieceEnd != side + 1) {
        const TopoDS_Shape cap = MakeCap(line, side);
        if (!cap.IsNull()) rec.EndSurfaces[side] = cap;
    }
    if (!rec.EndSurfaces[side].IsNull()) TriangulateShapeFaces(rec.EndSurfaces[side]);
    rec.EndSurfaceBuilt[side] = true;
    MeshedFlag(rec, side) = !rec.EndSurfaces[side].IsNull();
}

}  // namespace

void CPipeGeometryTool::CloseStraightStep(int line, int side) {
    // A two-line joint that is not set back shares one section, and needs no piece, when both
    // sizes agree; between two sizes a flat ring in the first line's section closes the step.
    VolumeLines& rec = VolumeLineTable[line];
    const int neighbourEnd = rec.NeighbourEnds[side][0];
    const int other = LineOfEnd(neighbourEnd), otherSide = SideOfEnd(neighbourEnd);
    if (VolumeLineTable[other].SectionSize[otherSide] == rec.SectionSize[side]) return;
    BuildReducerRingAtNeighbourEnd(rec.TrimSectionWires[side], line, side + 1, other,
                                   otherSide + 1);
    rec.EndSurfaceBuilt[side] = true;
}

void CPipeGeometryTool::BuildRouteEndsAndJunctions(int route) {
    // 1. Every end of the route starts unhandled.
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        VolumeLines& rec = VolumeLineTable[i];
        if (rec.RouteId != route) continue;
        rec.EndSurfaceBuilt[0] = rec.EndSurfaceBuilt[1] = false;
        rec.StartPieceMeshed = rec.EndPieceMeshed = false;
    }
    // 2. Start before end, in table order; a neighbour's bend or junction may have handled an
    // end already.
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        if (VolumeLineTable[i].RouteId != route) continue;
        for (int side = 0; side < 2; ++side) {
            const VolumeLines& rec = VolumeLineTable[i];
            if (rec.EndSurfaceBuilt[side]) continue;
            const int32_t* neighbours = rec.NeighbourEnds[side];
            if (neighbours[0] == -1)
                CapFreeEnd(i, side);
            else if (neighbours[1] != -1)
                BuildJunctionSurfaces(i, side + 1);
            else if (rec.EndTrimmed[side])
                BuildBendPiece(i, side + 1);
            else
                CloseStraightStep(i, side);
        }
    }
}

void CPipeGeometryTool::BuildBendPiece(int line, int end) {
    if (end != 1 && end != 2) return;
    const int side = end - 1;
    const int neighbourEnd = VolumeLineTable[line].NeighbourEnds[side][0];
    if (neighbourEnd < 0) return;
    const int other = LineOfEnd(neighbourEnd), otherSide = SideOfEnd(neighbourEnd);
    const double ownSize = VolumeLineTable[line].SectionSize[side];
    const double otherSize = VolumeLineTable[other].SectionSize[otherSide];
    // 1.-4. The joint must bend.
    const std::optional<gp_Vec> di = InwardDirection(line, side);
    const std::optional<gp_Vec> dj = InwardDirection(other, otherSide);
    if (!di || !dj || !BendableAngle(AngleDegrees(*di, *dj))) return;
    // 5.-7. Pivot between the two section rings, turn angle and axis.
    const gp_Pnt qi = ToPnt(VolumeLineTable[line].TrimPoints[side]);
    const gp_Pnt qj = ToPnt(VolumeLineTable[other].TrimPoints[otherSide]);
    gp_Pnt pivot;
    gp_Vec axis;
    std::optional<double> turn;
    if (VolumeLineTable[line].LineType == 0 && VolumeLineTable[other].LineType == 0 &&
        UsualSetBack(line, side, std::max(ownSize, otherSize), *AngleDegrees(*di, *dj))) {
        double middle[3];
        int sampleA = 0, sampleB = 0;
        FindClosestSectionPoints(middle, line, other, end, otherSide + 1, sampleA, sampleB);
        pivot.SetCoord(middle[0], middle[1], middle[2]);
        const gp_Vec a(pivot, qi), b(pivot, qj);
        turn = AngleDegrees(a, b);
        if (!BendableAngle(turn)) return;
        axis = a.Crossed(b).Normalized();
    } else {
        gp_Dir exact;
        double radians = 0.0, rho = 0.0;
        if (!ExactTurn(qi, *di, qj, *dj, pivot, exact, radians, rho)) return;
        turn = radians / kPiApprox * 180.0;
        if (!BendableAngle(turn)) return;
        axis = gp_Vec(exact);
        if (rho <= std::max(ownSize, otherSize)) {
            Log(line, "the bend piece would fold into itself (it turns on a radius of " +
                          std::to_string(rho) + " mm); the joint stays open");
            return;
        }
    }
    // 8.-10. The bend has the larger size; it turns line i's section onto line j's.
    const TopoDS_Shape profile = otherSize <= ownSize ? VolumeLineTable[line].TrimSectionWires[side]
                                                      : MakeResizedLoftWire(otherSize, line, end);
    TopoDS_Shape swept, last;
    if (!RevolveProfile(profile, pivot.X(), pivot.Y(), pivot.Z(), axis.X(), axis.Y(), axis.Z(),
                        *turn / 180.0 * kPiApprox, swept, last)) {
        // Storing nothing keeps the neighbour's loft wire; the joint stays open, as after the
        // angle tests.
        Log(line, "the bend piece cannot be revolved; the joint stays open");
        return;
    }
    VolumeLineTable[line].EndSurfaces[side] = swept;
    TriangulateShapeFaces(swept);
    // 11. The step sits on the side of the thinner line.
    VolumeLines& neighbour = VolumeLineTable[other];
    if (otherSize < ownSize) {
        BuildReducerRingAtNeighbourEnd(last, line, end, other, otherSide + 1);
    } else {
        neighbour.TrimSectionWires[otherSide] = last;
        neighbour.EndSurfaceBuilt[otherSide] = true;
        if (otherSize > ownSize) AddReducerRingAtLineEnd(profile, line, end);
    }
    // 12.
    VolumeLineTable[line].EndSurfaceBuilt[side] = true;
    MeshedFlag(VolumeLineTable[line], side) = true;
}

bool pipes_internal::BendFolds(int line, int side, double& radius, double& size) {
    const VolumeLines& rec = VolumeLineTable[line];
    const int32_t* list = rec.NeighbourEnds[side];
    if (!rec.EndTrimmed[side] || list[0] == -1 || list[1] != -1) return false;
    const int other = LineOfEnd(list[0]), otherSide = SideOfEnd(list[0]);
    size = std::max(rec.SectionSize[side], VolumeLineTable[other].SectionSize[otherSide]);
    const std::optional<gp_Vec> di = ::InwardDirection(line, side);
    const std::optional<gp_Vec> dj = ::InwardDirection(other, otherSide);
    if (!di || !dj) return false;
    const std::optional<double> degrees = AngleDegrees(*di, *dj);
    if (!BendableAngle(degrees)) return false;
    // The usual elbow turns about its rings' meeting point, on 1.1 times its size.
    if (rec.LineType == 0 && VolumeLineTable[other].LineType == 0 &&
        UsualSetBack(line, side, size, *degrees))
        return false;
    gp_Pnt pivot;
    gp_Dir axis;
    double radians = 0.0;
    if (!ExactTurn(ToPnt(rec.TrimPoints[side]), *di,
                   ToPnt(VolumeLineTable[other].TrimPoints[otherSide]), *dj, pivot, axis, radians,
                   radius))
        return false;
    return BendableAngle(radians / kPiApprox * 180.0) && radius <= size;
}
