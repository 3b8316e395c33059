// Strips of triangles zipped between a boundary loop of one surface and a boundary loop of
// another, guided by matched point lists and oriented along the gate axis.
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <vector>

#include "corvane/SurfaceData.h"
#include "runner/internal/GateOverlapSteps.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

namespace runner_internal {

namespace {

constexpr int kTreeSlots = 30;
// The strip triangles' attach word.
constexpr int64_t kStripMark = -199;

// Which loop of the first surface the zip uses.
enum class FirstLoop { First, NearestGate };

// The boundary loops of a surface, destroyed on every way out.
struct LoopSet {
    std::vector<Boundary_Loop_Verex> loops;
    ~LoopSet() {
        for (Boundary_Loop_Verex& l : loops) l.Destroy();
    }
};

// The mean distance of the loop's vertices from `point` (0 without vertices); false when a
// position lacks its vertex.
bool MeanDistance(const Boundary_Loop_Verex& loop, const Vec3f& point, double& mean) {
    const int n = loop.Vertex_Num();
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        const CVertexData* v = loop.GetVertex(i);
        if (v == nullptr) return false;
        sum += (v->m_Position - point).length();
    }
    mean = n > 0 ? sum / n : 0.0;
    return true;
}

// The loop nearest `point` by mean distance (the first on ties); null when a loop lacks a
// vertex or there is none.
const Boundary_Loop_Verex* NearestLoop(const std::vector<Boundary_Loop_Verex>& loops,
                                       const Vec3f& point) {
    const Boundary_Loop_Verex* best = nullptr;
    double bestMean = std::numeric_limits<double>::max();
    for (const Boundary_Loop_Verex& loop : loops) {
        double mean = 0.0;
        if (!MeanDistance(loop, point, mean)) return nullptr;
        if (mean < bestMean) best = &loop, bestMean = mean;
    }
    return best;
}

// The loop of smallest non-zero mean distance from `point`; null when there is none.
const Boundary_Loop_Verex* NearestNonZeroLoop(const std::vector<Boundary_Loop_Verex>& loops,
                                              const Vec3f& point) {
    std::vector<std::pair<double, size_t>> means;
    for (size_t i = 0; i < loops.size(); ++i) {
        double mean = 0.0;
        if (!MeanDistance(loops[i], point, mean)) return nullptr;
        means.emplace_back(mean, i);
    }
    std::stable_sort(means.begin(), means.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [mean, i] : means)
        if (mean != 0.0) return &loops[i];
    return nullptr;
}

// The loop's vertices in loop order; false when one is missing.
bool LoopVertices(const Boundary_Loop_Verex& loop, std::vector<CVertexData*>& vertices) {
    for (int i = 1; i <= loop.Vertex_Num(); ++i) {
        CVertexData* v = loop.GetVertex(i);
        if (v == nullptr) return false;
        vertices.push_back(v);
    }
    return !vertices.empty();
}

// For each guide point, the index of the nearest loop vertex.
std::vector<int> NearestIndices(const std::vector<CVertexData*>& loop,
                                const std::vector<Vec3f>& guides, size_t count) {
    std::vector<Vec3f> positions;
    for (const CVertexData* v : loop) positions.push_back(v->m_Position);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(positions, kTreeSlots);
    std::vector<int> nearest(count, 0);
    for (size_t k = 0; k < count; ++k) tree.SearchANNNearPoint_FindKNearstPoint(guides[k], nearest[k]);
    return nearest;
}

// +1 when the indices rise at least as often as they fall from one guide to the next, else -1.
int LoopDirection(const std::vector<int>& index) {
    const size_t n = index.size();
    size_t rising = 0;
    for (size_t k = 0; k < n; ++k)
        if (index[k] < index[(k + 1) % n]) ++rising;
    return rising >= n - rising ? 1 : -1;
}

// The strip triangles (first-loop vertex, second-loop vertex, the vertex advanced to), or
// false when the zip reaches its bound of 2 (nA + nB) triangles.
bool ZipStrip(const std::vector<CVertexData*>& la, const std::vector<CVertexData*>& lb,
              const std::vector<int>& ia, const std::vector<int>& ib,
              std::vector<std::array<CVertexData*, 3>>& strip) {
    const int na = static_cast<int>(la.size()), nb = static_cast<int>(lb.size());
    const int da = LoopDirection(ia), db = LoopDirection(ib);
    const size_t bound = 2 * (la.size() + lb.size());
    const size_t n = ia.size();
    for (size_t k = 0; k < n; ++k) {
        int a = ia[k], b = ib[k];
        const int ta = ia[(k + 1) % n], tb = ib[(k + 1) % n];
        do {
            if (strip.size() >= bound) return false;
            const int nextA = ((a + da) % na + na) % na, nextB = ((b + db) % nb + nb) % nb;
            const double eB = a == ta ? 0.0 : (la[a]->m_Position - lb[nextB]->m_Position).length();
            const double eA = b == tb ? 0.0 : (lb[b]->m_Position - la[nextA]->m_Position).length();
            if (eB > eA) {
                strip.push_back({la[a], lb[b], la[nextA]});
                a = nextA;
            } else {
                strip.push_back({la[a], lb[b], lb[nextB]});
                b = nextB;
            }
        } while (a != ta || b != tb);
    }
    return true;
}

// Turns the surface (relations built) consistently from its first face and, when the mean
// normal points more than 90 degrees away from `axis`, over as a whole.
void OrientAlongAxis(CSurfaceData* surface, const Vec3f& axis) {
    if (surface->m_FaceArray.empty()) return;
    StopStepit(nullptr);
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    m_DataSurfaceTool.SortData(surface);
    auto orientFromFirst = [surface] {
        if (GHashTable* reached = m_DataSurfaceTool.ReversedMeshOri_WithInputFace(
                surface->m_FaceArray.front(), surface, false))
            g_hash_table_destroy(reached);
    };
    orientFromFirst();
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const long count = static_cast<long>(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < count; ++i) CTriangleDataImplement().CalCulate_Face_Normal(faces[i]);
    Vec3f mean;
    for (const CTriangleData* f : faces) mean = mean + f->m_Normal;
    mean = mean / static_cast<double>(faces.size());
    if (AngleOf2Vector(mean, axis, true) > 90.0) orientFromFirst();
    m_DataSurfaceTool.RemoveAllRelation(surface);
    ResumeStepit(nullptr);
}

CSurfaceData* Zip(FirstLoop which, GateNode* gate, CSurfaceData* first, CSurfaceData* second,
                  const std::vector<Vec3f>& firstGuides, const std::vector<Vec3f>& secondGuides) {
    if (gate == nullptr || first == nullptr || second == nullptr ||
        secondGuides.size() < firstGuides.size())
        return nullptr;
    // 1.-4. The two loops and their vertices.
    LoopSet loopsA, loopsB;
    FindAllBoundaryVertexLoop(loopsA.loops, first, true);
    FindAllBoundaryVertexLoop(loopsB.loops, second, true);
    if (loopsA.loops.empty() || loopsB.loops.empty()) return nullptr;
    const Boundary_Loop_Verex* loopB = NearestLoop(loopsB.loops, gate->GatePoint);
    const Boundary_Loop_Verex* loopA = which == FirstLoop::First
                                           ? &loopsA.loops.front()
                                           : NearestNonZeroLoop(loopsA.loops, gate->GatePoint);
    std::vector<CVertexData*> la, lb;
    if (loopA == nullptr || loopB == nullptr || !LoopVertices(*loopA, la) ||
        !LoopVertices(*loopB, lb))
        return nullptr;

    // 5.-7. Match the guides and zip.
    const size_t n = firstGuides.size();
    const std::vector<int> ia = NearestIndices(la, firstGuides, n);
    const std::vector<int> ib = NearestIndices(lb, secondGuides, n);
    std::vector<std::array<CVertexData*, 3>> strip;
    if (!ZipStrip(la, lb, ia, ib, strip)) return nullptr;

    // 8. The first surface's faces and the strip, copied into the result; the first surface's
    // faces and nodes are freed, the second surface's nodes are left to it.
    CSurfaceData work;
    work.m_FaceArray = first->m_FaceArray;
    for (const auto& t : strip) {
        auto* f = new CTriangleData;
        f->m_bTriangle = true;
        f->m_Vertex[0] = t[0], f->m_Vertex[1] = t[1], f->m_Vertex[2] = t[2];
        f->m_AttachData = kStripMark;
        work.m_FaceArray.push_back(f);
    }
    work.UpdateHashTable(nullptr);
    work.HastableUpdataVector(nullptr);
    CSurfaceData* result = m_DataSurfaceTool.Copy_Without_Relationship(&work);
    for (CTriangleData* f : work.m_FaceArray) delete f;
    for (CVertexData* v : first->m_VertexArray) delete v;
    first->m_FaceArray.clear();
    first->m_VertexArray.clear();
    first->UpdateHashTable(nullptr);
    work.m_FaceArray.clear();
    work.m_VertexArray.clear();
    work.UpdateHashTable(nullptr);

    // 9. One orientation along the gate axis.
    OrientAlongAxis(result, gate->Axis);
    return result;
}

}  // namespace

CSurfaceData* ZipBoundaryLoops(GateNode* gate, CSurfaceData* first, CSurfaceData* second,
                               const std::vector<Vec3f>& firstGuides,
                               const std::vector<Vec3f>& secondGuides) {
    return Zip(FirstLoop::First, gate, first, second, firstGuides, secondGuides);
}

CSurfaceData* ZipNearestBoundaryLoops(GateNode* gate, CSurfaceData* first, CSurfaceData* second,
                                      const std::vector<Vec3f>& firstGuides,
                                      const std::vector<Vec3f>& secondGuides) {
    return Zip(FirstLoop::NearestGate, gate, first, second, firstGuides, secondGuides);
}

}  // namespace runner_internal
