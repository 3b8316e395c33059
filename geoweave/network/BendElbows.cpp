// Bend elbows: where two lines meet at a set-back bend, a section of the larger size is revolved
// from one line's trim point to the other's: about an axis through the point where their end
// rings come closest between straight lines, about the turn that carries one trim section onto
// the other beside a curved line; a size step gets a step ring.
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "network/internal/PipeSurfaces.h"
#include "pipes/internal/BendSections.h"

using namespace network_internal;

namespace {

// Bends this close to straight or to folded back have no elbow.
constexpr double kOpenBendDegrees = 178.0;
constexpr double kFoldedBendDegrees = 2.0;

bool OpenAngle(double degrees) {
    return degrees >= kOpenBendDegrees || degrees <= kFoldedBendDegrees;
}

// Logs an open bend once per node: from the end met first in the table walk.
void LogOpenBend(int line, int side, int joined, const std::string& why) {
    if (EndCode(line, side) > joined) return;
    LogPipeSurface("Bend at node " +
                   std::to_string(WorkingVolumeLineTable[line].EndNodeIndex[side]) +
                   " left open: " + why);
}

// The point nearest `near` on the line where the section planes of the elbow's two ends meet
// (through q_i normal to d_i, through q_j normal to d_j). Turned about that line, one end's
// section lands in the other's plane; about the rings' meeting point it lands there only
// when the two rings are alike. `near` itself when the planes are parallel.
gp_Pnt OnSectionPlanesLine(const gp_Pnt& near, const gp_Pnt& qi, const gp_Vec& di, const gp_Pnt& qj,
                           const gp_Vec& dj) {
    const gp_Vec u = di.Crossed(dj);
    const double uu = u.SquareMagnitude();
    if (!(uu > 1e-12 * di.SquareMagnitude() * dj.SquareMagnitude())) return near;
    const double hi = di.Dot(gp_Vec(qi.XYZ())), hj = dj.Dot(gp_Vec(qj.XYZ()));
    const gp_XYZ onBoth = (dj.Crossed(u).XYZ() * hi + u.Crossed(di).XYZ() * hj) / uu;
    const gp_Vec axis = u / std::sqrt(uu);
    return gp_Pnt(onBoth + axis.XYZ() * axis.Dot(gp_Vec(onBoth, near.XYZ())));
}

// The unit direction into `line` at `side` where its pipe starts: along a straight line; the
// curve's tangent at the trim parameter (else at the end) of a curved one.
gp_Vec TrimDirectionIntoLine(int line, int side) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (rec.LineType == 0 || !rec.EndTrimmed[side]) return DirectionIntoLine(line, side);
    double first = 0.0, last = 0.0;
    gp_Pnt p;
    gp_Vec d;
    LineCurve(line, first, last)->D1(rec.TrimParameters[side], p, d);
    if (d.Magnitude() <= gp::Resolution()) return DirectionIntoLine(line, side);
    d.Normalize();
    return side == 0 ? d : -d;
}

}  // namespace

gp_Pnt PipeMeshBuilder::ClosestRingPointsMidpoint(int lineA, int lineB, bool startOfA,
                                                  bool startOfB) {
    const VolumeLines_Vexel& a = WorkingVolumeLineTable[lineA];
    const VolumeLines_Vexel& b = WorkingVolumeLineTable[lineB];
    int sampleA = 0, sampleB = 0;
    const Vec3f middle = pipes_internal::ClosestRingPairMidpoint(
        &a.SectionRingPoints[startOfA ? 0 : 360], &b.SectionRingPoints[startOfB ? 0 : 360], sampleA,
        sampleB);
    return ToPnt(middle);
}

TopoDS_Shape PipeMeshBuilder::MakeResizedTrimSectionWire(double radius, int line, int end) {
    const int e = end - 1;
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    gp_Vec axis;
    if (rec.LineType == 0) {
        axis = ToVec(EndPointOf(rec, 1 - e) - EndPointOf(rec, e));
    } else {
        // The tangent at the trim parameter, so that the circle lies in the trim wire's plane.
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = LineCurve(line, first, last);
        gp_Pnt p;
        curve->D1(rec.EndTrimmed[e] ? rec.TrimParameters[e] : (e == 0 ? first : last), p, axis);
        if (e == 1) axis.Reverse();
    }
    const gp_Circ circle(gp_Ax2(ToPnt(rec.TrimPoints[e]), gp_Dir(axis)), radius);
    return pipes_internal::ResizedSectionWire(rec.TrimSectionWires[e], circle);
}

void PipeMeshBuilder::BuildBendElbow(int line, int end) {
    const int e = end - 1;
    // 1. The joined end and the elbow's radius.
    const TwoLineJoint joint = JointAt(line, e);
    const int joined = joint.code, j = joint.line, f = joint.side;
    const double si = joint.ownSize, sj = joint.otherSize;
    const bool curvedI = WorkingVolumeLineTable[line].LineType != 0;
    const bool curvedJ = WorkingVolumeLineTable[j].LineType != 0;
    // 2. Nearly straight and folded-back bends stay open.
    const gp_Vec di = DirectionIntoLine(line, e), dj = DirectionIntoLine(j, f);
    const double bend = AngleDegrees(di, dj);
    if (OpenAngle(bend)) {
        LogOpenBend(line, e, joined, "the lines meet at " + std::to_string(bend) + " degrees");
        return;
    }
    // 3.-7. The turn and the profile at this end, of the larger size. A curved line's pipe
    // starts on a section tilted by its curve, so the turn that carries one trim section exactly
    // onto the other is found from both; revolving about a corner point between sections on the
    // lines' end tangents, then lofting across to the trim sections, crossed the elbow's own
    // surface where the curve leaves its tangent fast. Between straight lines: the axis through
    // the rings' meeting point, moved onto the line where both elbow ends' section planes meet,
    // so that the turned section lies in the joined end's plane (rings of two sizes meet off the
    // bisector: the step ring would not be sewn on).
    gp_Pnt a;
    gp_Vec axis;
    double sweep = 0.0;
    if (curvedI || curvedJ) {
        gp_Dir turnAxis;
        double radians = 0.0;
        if (!pipes_internal::SectionTurn(ToPnt(WorkingVolumeLineTable[line].TrimPoints[e]),
                                         TrimDirectionIntoLine(line, e),
                                         ToPnt(WorkingVolumeLineTable[j].TrimPoints[f]),
                                         TrimDirectionIntoLine(j, f), a, turnAxis, radians)) {
            LogOpenBend(line, e, joined, "its trim sections admit no turn");
            return;
        }
        sweep = radians * 180.0 / kDegreePi;
        axis = gp_Vec(turnAxis);
        // A tight joint beside a sharp curve can leave the turn no room for the section.
        const double rho = pipes_internal::TurnRadius(
            ToPnt(WorkingVolumeLineTable[line].TrimPoints[e]), a, turnAxis);
        if (rho <= std::max(si, sj)) {
            LogOpenBend(line, e, joined,
                        "the elbow would fold into itself (it turns on a radius of " +
                            std::to_string(rho) + " mm)");
            return;
        }
    } else {
        const gp_Pnt qi = ToPnt(WorkingVolumeLineTable[line].TrimPoints[e]);
        const gp_Pnt qj = ToPnt(WorkingVolumeLineTable[j].TrimPoints[f]);
        a = OnSectionPlanesLine(ClosestRingPointsMidpoint(line, j, e == 0, f == 0), qi, di, qj, dj);
        const gp_Vec vi(a, qi), vj(a, qj);
        sweep = AngleDegrees(vi, vj);
        axis = vi.Crossed(vj);
        if (!OpenAngle(sweep)) axis.Normalize();
    }
    if (OpenAngle(sweep)) {
        LogOpenBend(line, e, joined, "the elbow would sweep " + std::to_string(sweep) + " degrees");
        return;
    }
    const TopoDS_Shape profile = sj > si ? MakeResizedTrimSectionWire(sj, line, end)
                                         : WorkingVolumeLineTable[line].TrimSectionWires[e];
    // 8. The revolution; a bend whose skin is not made stays open.
    TopoDS_Shape skin, last;
    if (!RevolveProfile(profile, a.X(), a.Y(), a.Z(), axis.X(), axis.Y(), axis.Z(),
                        sweep / 180.0 * kDegreePi, skin, last) ||
        skin.IsNull() || last.IsNull() || last.ShapeType() != TopAbs_WIRE) {
        LogOpenBend(line, e, joined, "the elbow's revolution failed");
        return;
    }
    // 9. The elbow piece.
    TopoDS_Compound piece;
    BRep_Builder builder;
    builder.MakeCompound(piece);
    builder.Add(piece, skin);
    // 12. Stored on this end and as the node's connector.
    WorkingVolumeLineTable[line].EndSurfaces[e] = piece;
    TriangulateShapeFaces(piece);
    ChannelNodeTable[WorkingVolumeLineTable[line].EndNodeIndex[e]].ConnectorShape = piece;
    // 13.-14. The joined end starts on the elbow's last section, or on a step ring.
    if (si > sj) {
        WorkingVolumeLineTable[j].EndSurfaceBuilt[f] = true;
        SewStepRingAtNeighbourEnd(line, end, j, f + 1);
    } else {
        WorkingVolumeLineTable[j].TrimSectionWires[f] = last;
        WorkingVolumeLineTable[j].EndSurfaceBuilt[f] = true;
        if (sj > si) SewStepRingAtOwnEnd(line, end, j, f + 1);
    }
    WorkingVolumeLineTable[line].EndSurfaceBuilt[e] = true;
}
