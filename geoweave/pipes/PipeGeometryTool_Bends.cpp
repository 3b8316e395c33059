// CPipeGeometryTool: the closest pair of ring samples between two lines, and the revolution of
// a section about a bend axis.
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Standard_Failure.hxx>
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
