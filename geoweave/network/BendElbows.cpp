// Bend elbows: where two lines meet at a set-back bend, a section of the larger size is revolved
// from one line's trim point to the other's about an axis through the point where their end
// rings come closest; curved lines get transition lofts and a size step a step ring.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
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

// Where the elbow meets `side` of `line`: the trim point of a straight line, the end point
// moved along the direction into the line by the corner tangent length on a curved one.
gp_Pnt ElbowEndPoint(int line, int side, const gp_Vec& into) {
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (rec.LineType == 0) return ToPnt(rec.TrimPoints[side]);
    return ToPnt(EndPointOf(rec, side)).Translated(into * rec.CornerTangentLengths[side]);
}

// The loft between two section wires; a null shape when it is not made.
TopoDS_Shape TransitionLoft(const TopoDS_Shape& first, const TopoDS_Shape& second) {
    try {
        BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, 1e-6);
        loft.AddWire(TopoDS::Wire(first));
        loft.AddWire(TopoDS::Wire(second));
        loft.Build();
        if (loft.IsDone()) return loft.Shape();
    } catch (const Standard_Failure&) {
        // A failed loft leaves the bend open; the caller logs it.
    }
    return TopoDS_Shape();
}

// The point nearest `near` on the line where the section planes of the elbow's two ends meet
// (through q_i normal to d_i, through q_j normal to d_j). Turned about that line, one end's
// section lands in the other's plane; about the rings' meeting point it lands there only
// when the two rings are alike. `near` itself when the planes are parallel.
gp_Pnt OnSectionPlanesLine(const gp_Pnt& near, const gp_Pnt& qi, const gp_Vec& di,
                           const gp_Pnt& qj, const gp_Vec& dj) {
    const gp_Vec u = di.Crossed(dj);
    const double uu = u.SquareMagnitude();
    if (!(uu > 1e-12 * di.SquareMagnitude() * dj.SquareMagnitude())) return near;
    const double hi = di.Dot(gp_Vec(qi.XYZ())), hj = dj.Dot(gp_Vec(qj.XYZ()));
    const gp_XYZ onBoth = (dj.Crossed(u).XYZ() * hi + u.Crossed(di).XYZ() * hj) / uu;
    const gp_Vec axis = u / std::sqrt(uu);
    return gp_Pnt(onBoth + axis.XYZ() * axis.Dot(gp_Vec(onBoth, near.XYZ())));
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
    const double si = joint.ownSize, sj = joint.otherSize, r = joint.largest;
    const bool curvedI = WorkingVolumeLineTable[line].LineType != 0;
    const bool curvedJ = WorkingVolumeLineTable[j].LineType != 0;
    // 2. Nearly straight and folded-back bends stay open.
    const gp_Vec di = DirectionIntoLine(line, e), dj = DirectionIntoLine(j, f);
    const double bend = AngleDegrees(di, dj);
    if (OpenAngle(bend)) {
        LogOpenBend(line, e, joined, "the lines meet at " + std::to_string(bend) + " degrees");
        return;
    }
    // 3.-6. The axis through the rings' meeting point, moved onto the line where both elbow
    // ends' section planes meet, so that the turned section lies in the joined end's plane
    // (rings of two sizes meet off the bisector: the step ring would not be sewn on).
    const gp_Pnt qi = ElbowEndPoint(line, e, di), qj = ElbowEndPoint(j, f, dj);
    const gp_Pnt a =
        OnSectionPlanesLine(ClosestRingPointsMidpoint(line, j, e == 0, f == 0), qi, di, qj, dj);
    const gp_Vec vi(a, qi), vj(a, qj);
    const double sweep = AngleDegrees(vi, vj);
    if (OpenAngle(sweep)) {
        LogOpenBend(line, e, joined, "the elbow would sweep " + std::to_string(sweep) + " degrees");
        return;
    }
    const gp_Vec axis = vi.Crossed(vj).Normalized();
    // 7. The profile at this end, of the larger size.
    TopoDS_Shape profile;
    if (curvedI) {
        const gp_Circ circle(gp_Ax2(ElbowEndPoint(line, e, di), gp_Dir(di)), r);
        profile = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
    } else {
        profile = sj > si ? MakeResizedTrimSectionWire(sj, line, end)
                          : WorkingVolumeLineTable[line].TrimSectionWires[e];
    }
    // 8. The revolution; a bend whose skin is not made stays open.
    TopoDS_Shape skin, last;
    if (!RevolveProfile(profile, a.X(), a.Y(), a.Z(), axis.X(), axis.Y(), axis.Z(),
                        sweep / 180.0 * kDegreePi, skin, last) ||
        skin.IsNull() || last.IsNull() || last.ShapeType() != TopAbs_WIRE) {
        LogOpenBend(line, e, joined, "the elbow's revolution failed");
        return;
    }
    // 9.-11. The elbow piece: the skin, and the transition lofts of curved lines.
    TopoDS_Compound piece;
    BRep_Builder builder;
    builder.MakeCompound(piece);
    builder.Add(piece, skin);
    if (curvedI) {
        const TopoDS_Shape own = std::abs(r - si) < 0.001
                                     ? WorkingVolumeLineTable[line].TrimSectionWires[e]
                                     : MakeResizedTrimSectionWire(r, line, end);
        const TopoDS_Shape loft = TransitionLoft(own, profile);
        if (loft.IsNull()) {
            LogOpenBend(line, e, joined, "the transition loft of the calling line failed");
            return;
        }
        builder.Add(piece, loft);
    }
    if (curvedJ) {
        const TopoDS_Shape other = std::abs(r - sj) < 0.001
                                       ? WorkingVolumeLineTable[j].TrimSectionWires[f]
                                       : MakeResizedTrimSectionWire(r, j, f + 1);
        const TopoDS_Shape loft = TransitionLoft(last, other);
        if (loft.IsNull()) {
            LogOpenBend(line, e, joined, "the transition loft of the joined line failed");
            return;
        }
        builder.Add(piece, loft);
    }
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
