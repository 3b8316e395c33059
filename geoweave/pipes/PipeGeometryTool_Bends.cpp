// CPipeGeometryTool: the closest pair of ring samples between two lines, and the revolution of
// a section about a bend axis.
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Standard_Failure.hxx>
#include <cmath>
#include <gp_Ax1.hxx>
#include <gp_Dir.hxx>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/BendSections.h"
#include "pipes/internal/PipeGeometryTool.h"

namespace {

// First ring sample of a circle selector: 1 the start ring, anything else the end ring.
int RingOffset(int circle) { return circle == 1 ? 0 : 360; }

}  // namespace

Vec3f pipes_internal::ClosestRingPairMidpoint(const VolumnLinesPt3d* ringA,
                                              const VolumnLinesPt3d* ringB, int& sampleA,
                                              int& sampleB) {
    // 1. A kd-tree over ring B.
    std::vector<Vec3f> ring(360);
    for (int k = 0; k < 360; ++k) ring[k] = Vec3f(ringB[k].x, ringB[k].y, ringB[k].z);
    ANNTree* tree = ANNTtool::MakeAnnTool(ring);
    // 2. Each ring A sample's nearest; only a strictly closer pair replaces the best.
    int bestA = 0, bestB = 0;
    double bestDistance = -1.0;
    for (int k = 0; k < 360; ++k) {
        int index = -1;
        double squared = 0.0;
        ANNTtool::AnnSearchKNearest(tree, Vec3f(ringA[k].x, ringA[k].y, ringA[k].z), 1, &index,
                                    &squared);
        if (bestDistance < 0.0 || squared < bestDistance) {
            bestDistance = squared;
            bestA = k;
            bestB = index;
        }
    }
    ANNTtool::DestroyANNkdtree(tree);
    sampleA = bestA;
    sampleB = bestB;
    return (Vec3f(ringA[bestA].x, ringA[bestA].y, ringA[bestA].z) + ring[bestB]) * 0.5;
}

bool pipes_internal::SectionTurn(const gp_Pnt& qi, const gp_Vec& ni, const gp_Pnt& qj,
                                 const gp_Vec& nj, gp_Pnt& centre, gp_Dir& axis, double& angle) {
    if (ni.Magnitude() <= gp::Resolution() || nj.Magnitude() <= gp::Resolution()) return false;
    const gp_Vec ui = ni.Normalized(), uj = nj.Normalized();
    // 1. The axis: a turn about w carries -ui onto uj only when both have one height along w,
    // and qi onto qj likewise.
    const gp_Vec h(qi, qj);
    gp_Vec w = (ui + uj).Crossed(h);
    if (w.Magnitude() <= 1e-9 * std::max(1.0, h.Magnitude())) return false;
    w.Normalize();
    // 2. The angle between the two directions seen along the axis, made positive.
    const gp_Vec a = -ui - w * w.Dot(-ui), b = uj - w * w.Dot(uj);
    double turn = std::atan2(w.Dot(a.Crossed(b)), a.Dot(b));
    if (turn < 0) w.Reverse(), turn = -turn;
    if (turn <= 1e-9) return false;
    // 3. The centre: left of the chord qi -> qj (seen along w) by half its length over
    // tan(turn / 2).
    centre = qi.Translated(h * 0.5 + w.Crossed(h) * (0.5 / std::tan(turn / 2)));
    axis = gp_Dir(w);
    angle = turn;
    return true;
}

double pipes_internal::TurnRadius(const gp_Pnt& q, const gp_Pnt& centre, const gp_Dir& axis) {
    const gp_Vec v(centre, q);
    return (v - gp_Vec(axis) * v.Dot(gp_Vec(axis))).Magnitude();
}

double* CPipeGeometryTool::FindClosestSectionPoints(double midpoint[3], int lineA, int lineB,
                                                    int circleA, int circleB, int& sampleA,
                                                    int& sampleB) const {
    const VolumeLines& a = VolumeLineTable[lineA];
    const VolumeLines& b = VolumeLineTable[lineB];
    const int offsetA = RingOffset(circleA), offsetB = RingOffset(circleB);
    int bestA = 0, bestB = 0;
    const Vec3f middle = pipes_internal::ClosestRingPairMidpoint(
        &a.SectionRingPoints[offsetA], &b.SectionRingPoints[offsetB], bestA, bestB);
    sampleA = offsetA + bestA;
    sampleB = offsetB + bestB;
    midpoint[0] = middle.x, midpoint[1] = middle.y, midpoint[2] = middle.z;
    return midpoint;
}

bool CPipeGeometryTool::RevolveProfile(TopoDS_Shape profile, double ox, double oy, double oz,
                                       double dx, double dy, double dz, double angle,
                                       TopoDS_Shape& swept, TopoDS_Shape& lastSection) const {
    const gp_Vec direction(dx, dy, dz);
    if (profile.IsNull() || direction.Magnitude() <= gp::Resolution()) return false;
    try {
        BRepPrimAPI_MakeRevol revolution(profile, gp_Ax1(gp_Pnt(ox, oy, oz), gp_Dir(direction)),
                                         angle, Standard_False);
        if (!revolution.IsDone()) return false;
        const TopoDS_Shape result = revolution.Shape();
        const TopoDS_Shape last = revolution.LastShape();
        swept = result;
        lastSection = last;
        return true;
    } catch (const Standard_Failure&) {
        // Callers test the result; the outputs stay as they were.
        return false;
    }
}
