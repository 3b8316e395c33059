// CPipeGeometryTool: the closest pair of ring samples between two lines, and the revolution of
// a section about a bend axis.
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>
#include <gp_Dir.hxx>
#include <vector>

#include "facade/internal/VolumeLines.h"
#include "lumivex/ANNTtool.h"
#include "pipes/internal/PipeGeometryTool.h"

namespace {

// First ring sample of a circle selector: 1 the start ring, anything else the end ring.
int RingOffset(int circle) { return circle == 1 ? 0 : 360; }

Vec3f SamplePoint(const VolumeLines& rec, int sample) {
    const VolumnLinesPt3d& p = rec.SectionRingPoints[sample];
    return Vec3f(p.x, p.y, p.z);
}

}  // namespace

double* CPipeGeometryTool::FindClosestSectionPoints(double midpoint[3], int lineA, int lineB,
                                                    int circleA, int circleB, int& sampleA,
                                                    int& sampleB) const {
    const VolumeLines& a = VolumeLineTable[lineA];
    const VolumeLines& b = VolumeLineTable[lineB];
    const int offsetA = RingOffset(circleA), offsetB = RingOffset(circleB);
    // 1. A kd-tree over lineB's ring.
    std::vector<Vec3f> ring(360);
    for (int k = 0; k < 360; ++k) ring[k] = SamplePoint(b, offsetB + k);
    ANNTree* tree = ANNTtool::MakeAnnTool(ring);
    // 2. Each lineA sample's nearest; only a strictly closer pair replaces the best.
    int bestA = 0, bestB = 0;
    double bestDistance = -1.0;
    for (int k = 0; k < 360; ++k) {
        int index = -1;
        double squared = 0.0;
        ANNTtool::AnnSearchKNearest(tree, SamplePoint(a, offsetA + k), 1, &index, &squared);
        if (bestDistance < 0.0 || squared < bestDistance) {
            bestDistance = squared;
            bestA = k;
            bestB = index;
        }
    }
    ANNTtool::DestroyANNkdtree(tree);
    // 3.-4. The indices in the 720 samples and the pair's midpoint.
    sampleA = offsetA + bestA;
    sampleB = offsetB + bestB;
    const Vec3f middle = (SamplePoint(a, sampleA) + SamplePoint(b, sampleB)) * 0.5;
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
