// Gate ring fitting: the gate point and axis moved until guide rings around the runner's cut
// section project onto the gate patch. Gate surface meshing: a gate piece meshed by the
// CAD-surface mesher at its longest edge, a gate surface remeshed by the optimiser with its
// boundary kept, and the acceptance test of such a remesh.
#include <glib.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateServices.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceChecks.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/SurfaceListing.h"
#include "trellis/ToolObjects.h"

namespace runner_internal {

namespace {

// The positions of the nodes on edges with fewer than two faces, each node once, ordered by x.
std::vector<Vec3f> BoundaryPoints(CSurfaceData* surface) {
    std::vector<CEdgeData*> edges;
    CSurfaceImplement().Surface_Edge_Array(surface, edges);
    std::vector<CVertexData*> nodes;
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() < 2) nodes.insert(nodes.end(), e->m_Vertex, e->m_Vertex + 2);
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<Vec3f> points;
    for (const CVertexData* v : nodes) points.push_back(v->m_Position);
    std::sort(points.begin(), points.end(),
              [](const Vec3f& a, const Vec3f& b) { return a.x < b.x; });
    return points;
}

// True when `result` has as many boundary points as `kept` (ordered by x) and each kept point
// lies within `tolerance` of one of them.
bool HasBoundaryPoints(CSurfaceData* result, const std::vector<Vec3f>& kept, double tolerance) {
    const std::vector<Vec3f> found = BoundaryPoints(result);
    if (found.size() != kept.size()) return false;
    for (const Vec3f& p : kept) {
        // Only points whose x is within the tolerance can match.
        auto q = std::lower_bound(found.begin(), found.end(), p.x - tolerance,
                                  [](const Vec3f& a, double x) { return a.x < x; });
        bool matched = false;
        for (; !matched && q != found.end() && q->x <= p.x + tolerance; ++q)
            matched = q->distance(p) <= tolerance;
        if (!matched) return false;
    }
    return true;
}

// The outcome of one ring test.
enum class RingTest { kPassed, kNoResult, kTooFar };

// The runner's cut section as ring fitting sees it: the centre and the unit directions from it
// to the outermost ring's nodes.
struct SectionFrame {
    Vec3f centre;
    std::vector<Vec3f> directions;  // one per ring node, unit
    int rings = 0;                  // n
};

// The ring count the guide rings are spaced by: a section of one ring is spaced as one of two,
// since ring B, 1.5 spacings inside ring M, would otherwise lie past the section centre, turned
// half round, and the interface zipped to it would fold over.
int RingSpacingCount(int rings) { return std::max(rings, 2); }

// The rings of the fitting and the lengths they are placed by.
struct RingFit {
    const TopoDS_Shape* shape = nullptr;
    const SectionFrame* frame = nullptr;
    double runnerRadius = 0.0;        // R: the test lines run 200 R either side
    double radius = 0.0;              // r, the ring radius
    double spacing = 0.0;             // s = r / n (n at least 2)
    std::vector<Vec3f>* a = nullptr;  // the rings, filled by each test
    std::vector<Vec3f>* b = nullptr;
    std::vector<Vec3f>* m = nullptr;
};

// Reads the cut section from SolidMeshUnderConstruction's nodes; false with a log line when it
// is not n rings of `ringCut` nodes and a centre there, or a ring node lies on the centre (its
// direction would be zero).
bool ReadSectionFrame(const SectionNodeList& section, int ringCut, const Vec3f& gatePoint,
                      SectionFrame& frame) {
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    const int count = static_cast<int>(section.size());
    if (solid == nullptr || solid->m_VertexDataVector == nullptr || ringCut < 1 || count < 1 ||
        (count - 1) % ringCut != 0 || count - 1 < ringCut) {
        LogWithGatePoint("gate ring fitting: the cut section is not rings of equal node count",
                         gatePoint);
        return false;
    }
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    auto valid = [&](int32_t node) {
        return node >= 0 && static_cast<size_t>(node) < nodes.size();
    };
    for (const auto& entry : section)
        if (!valid(entry.first)) {
            LogWithGatePoint(
                "gate ring fitting: the cut section names a node the solid does not have",
                gatePoint);
            return false;
        }
    frame.centre = nodes[static_cast<size_t>(section.back().first)];
    frame.rings = (count - 1) / ringCut;
    frame.directions.clear();
    for (int j = 0; j < ringCut; ++j) {
        Vec3f w = nodes[static_cast<size_t>(section[static_cast<size_t>(j)].first)] - frame.centre;
        if (w.normalize() <= 0.0) {
            LogWithGatePoint("gate ring fitting: a ring node lies on the section centre",
                             gatePoint);
            return false;
        }
        frame.directions.push_back(w);
    }
    return true;
}

// The area-weighted mean of the face centroids; false when the faces have no area. Summed in
// creation order: in the set's (address) order the last bits would change from run to run.
bool PatchCentroid(GHashTable* faces, Vec3f& centroid) {
    Vec3f sum;
    double area = 0.0;
    for (const CTriangleData* f : FacesInCreationOrder(faces)) {
        const CTriangleData& face = *f;
        const double a = channelmesh_internal::TriangleArea(face);
        sum += a *
               (face.m_Vertex[0]->m_Position + face.m_Vertex[1]->m_Position +
                face.m_Vertex[2]->m_Position) /
               3.0;
        area += a;
    }
    if (!(area > 0.0)) return false;
    centroid = sum / area;
    return true;
}

// Fills the rings at the current radius and tests the lines along `axis` through the points
// half a spacing outside ring A; stops at the first line that does not meet the patch.
RingTest TestRings(RingFit& fit, const Vec3f& axis) {
    const SectionFrame& frame = *fit.frame;
    const size_t k = frame.directions.size();
    fit.a->resize(k);
    fit.b->resize(k);
    fit.m->resize(k);
    const Vec3f reach = 200.0 * fit.runnerRadius * axis;
    for (size_t j = 0; j < k; ++j) {
        const Vec3f& w = frame.directions[j];
        (*fit.m)[j] = frame.centre + fit.radius * w;
        (*fit.a)[j] = (*fit.m)[j] + 1.5 * fit.spacing * w;
        (*fit.b)[j] = (*fit.m)[j] - 1.5 * fit.spacing * w;
        const Vec3f t = (*fit.m)[j] + 2.0 * fit.spacing * w;
        const Vec3f lo = t + reach, hi = t - reach;
        BRepBuilderAPI_MakeEdge line(gp_Pnt(lo.x, lo.y, lo.z), gp_Pnt(hi.x, hi.y, hi.z));
        if (!line.IsDone()) return RingTest::kNoResult;
        BRepExtrema_DistShapeShape dist(*fit.shape, line.Edge(), Extrema_ExtFlag_MINMAX,
                                        Extrema_ExtAlgo_Grad);
        if (!dist.IsDone() || dist.NbSolution() < 1) return RingTest::kNoResult;
        if (dist.Value() > 1e-5) return RingTest::kTooFar;
    }
    return RingTest::kPassed;
}

}  // namespace

std::vector<Vec3f> GateCandidates(const Vec3f& gatePoint, const Vec3f& centroid) {
    const int m = static_cast<int>(2.0 * gatePoint.distance(centroid) + 1.0);
    const Vec3f step = (centroid - gatePoint) / m;
    std::vector<Vec3f> candidates;
    for (int i = 0; i <= m; ++i) candidates.push_back(gatePoint + i * step);
    return candidates;
}

bool FitGateRings(const TopoDS_Shape& gateShape, std::vector<Vec3f>& ringA,
                  std::vector<Vec3f>& ringB, std::vector<Vec3f>& ringM,
                  const SectionNodeList& section, GateNode* gate, int& ringCut,
                  GHashTable* gateFaces) {
    // 1. The section, the patch centroid and the ring sizes; bad input changes nothing.
    SectionFrame frame;
    if (!ReadSectionFrame(section, ringCut, gate->GatePoint, frame)) return false;
    Vec3f centroid;
    if (gateFaces == nullptr || !PatchCentroid(gateFaces, centroid)) {
        LogWithGatePoint("gate ring fitting: the gate patch has no area", gate->GatePoint);
        return false;
    }
    RingFit fit;
    fit.shape = &gateShape;
    fit.frame = &frame;
    fit.runnerRadius = gate->Radius;
    fit.radius = gate->RingRadius;
    fit.spacing = fit.radius / RingSpacingCount(frame.rings);
    fit.a = &ringA;
    fit.b = &ringB;
    fit.m = &ringM;

    // 2. Placement: the first candidate from the gate point towards the centroid whose lines
    // all meet the patch, else the last one tried.
    bool placed = false;
    Vec3f point, axis;
    for (const Vec3f& q : GateCandidates(gate->GatePoint, centroid)) {
        const double length = frame.centre.distance(q);
        if (length < 0.0001) continue;
        point = q;
        axis = (frame.centre - q) / length;
        placed = true;
        if (TestRings(fit, axis) == RingTest::kPassed) break;
        gate->Moved = 1;
    }
    if (!placed) {
        LogWithGatePoint("gate ring fitting: every gate candidate lies on the section centre",
                         gate->GatePoint);
        return false;
    }
    gate->GatePoint = point;
    gate->Axis = axis;

    // 3. Radius: shrink the rings by 0.9 until the lines meet the patch, down to 0.3 of the
    // start.
    const double limit = 0.3 * fit.radius;
    for (;;) {
        const RingTest result = TestRings(fit, gate->Axis);
        if (result == RingTest::kPassed) return true;
        if (result == RingTest::kNoResult) return false;
        gate->Moved = 1;
        fit.radius *= 0.9;
        gate->RingRadius = fit.radius;
        fit.spacing = fit.radius / RingSpacingCount(frame.rings);
        if (fit.radius < limit) return false;
    }
}

CSurfaceData* MeshShapeAtLongestEdge(const TopoDS_Shape& shape) {
    return MeshShapeAtLongestEdge(shape, MeshShapesByCadMesher);
}

CSurfaceData* MeshShapeAtLongestEdge(const TopoDS_Shape& shape, const CadMesherRun& mesher) {
    double shortest = std::numeric_limits<double>::max(), longest = 0.0;
    FoldEdgeLengths(shape, shortest, longest);
    CadMesherInput input;
    input.PhysicalSize = longest;
    input.RespectTags = 1;
    MapShapeEdgesByFace(shape, input.EndPointEdges);
    return mesher(shape, input);
}

int IsSurfaceMeshValid(CSurfaceData* surface, double qualityLimit) {
    if (surface == nullptr || CheckNonManifold(surface, false)) return 0;
    surface->UpdateHashTable(nullptr);
    if (CDataProjectCheckSurfaceSituation().CheckSurfaceSituation_IntersectionMain(surface))
        return 0;
    for (CTriangleData* face : surface->m_FaceArray)
        if (!(m_DataTriangleTool.CheckElementQuality(face) <= qualityLimit)) return 0;  // NaN too
    return 1;
}

CSurfaceData* RemeshKeepingBoundary(CSurfaceData* surface) {
    return RemeshKeepingBoundary(surface, CLattixTools::RemeshCSurfaceData);
}

CSurfaceData* RemeshKeepingBoundary(CSurfaceData* surface, const SurfaceRemeshRun& remesh) {
    if (surface == nullptr) return nullptr;
    // 1. Relations, the fixed order, and the boundary edges marked as required.
    CSurfaceImplement tool;
    tool.BuildRelationship(true, surface, false);
    tool.SortData(surface);
    std::vector<CEdgeData*> edges;
    tool.Surface_Edge_Array(surface, edges);
    double longest2 = 0.0;
    for (CEdgeData* e : edges) {
        e->m_Flag = e->m_FaceArray.size() < 2 ? 1 : 0;
        longest2 = std::max(longest2,
                            e->m_Vertex[0]->m_Position.distanceSquared(e->m_Vertex[1]->m_Position));
    }
    const std::vector<Vec3f> boundary = BoundaryPoints(surface);

    // 2. Up to two runs, the second removing bad input elements. A result is taken only when
    // it is a valid mesh on exactly the input's boundary nodes.
    bool refused = false;
    for (bool removeBad : {false, true}) {
        const CLXPolishParameter parameter(true, 0, false, false, 1.3, 0, 0, std::sqrt(longest2),
                                           removeBad);
        CSurfaceData* result = remesh(surface, parameter);
        if (result == nullptr) break;
        if (IsSurfaceMeshValid(result, 100000.0) == 1 &&
            HasBoundaryPoints(result, boundary, 1e-9)) {
            DeleteCsurfaceData(surface, true, true);
            return result;
        }
        DeleteCsurfaceData(result, true, true);
        refused = true;
    }
    if (refused)
        WriteLogToFCPFromView(
            L"gate surface remesh: no result kept its boundary and passed the validity test, the "
            L"surface is kept as it was");
    return surface;
}

}  // namespace runner_internal
