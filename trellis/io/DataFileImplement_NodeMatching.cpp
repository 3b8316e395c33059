// Which node of a model stands at a given point: the closest-node search over surfaces, the
// table of the nodes that carry the injection gates, and the node numbers of runner points,
// used when mesh files are written.
#include <cmath>
#include <limits>
#include <vector>

#include "lumivex/PipeData.h"
#include "trellis/DataFileImplement.h"

namespace {

// A gate closer than this to a node is carried by that node's line.
constexpr double kGateReach = 1e-6;
// An open runner end this close (squared) to a surface node shares the node's number.
constexpr double kRunnerReachSquared = 1e-9;

// Improves `best` / `distance` with the nodes of one surface in node order (ties keep the first).
void ScanNodes(const CSurfaceData* surface, const Vec3f& point, CVertexData*& best,
               double& distance) {
    if (!surface || surface->m_State == CSurfaceData::kCadNotMeshed) return;
    for (CVertexData* node : surface->m_VertexArray) {
        if (!node) continue;
        const double d = node->m_Position.distanceSquared(point);
        if (d < distance) {
            distance = d;
            best = node;
        }
    }
}

// Number of surface nodes of the file: nodes of the surfaces not waiting for meshing, less
// the repeats (which the file does not list).
int SurfaceNodeCount(CArray<CSurfaceData*, CSurfaceData*>& surfaces, GHashTable* repeats) {
    int count = 0;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        const CSurfaceData* s = surfaces[i];
        if (s && s->m_State != CSurfaceData::kCadNotMeshed)
            count += static_cast<int>(s->m_VertexArray.size());
    }
    return repeats ? count - static_cast<int>(g_hash_table_size(repeats)) : count;
}

// The runner-node table of both forms; `repeats` null for a file without merged nodes.
GHashTable* RunnerNodeNumbers(CDataFileImplement& tool,
                              CArray<CSurfaceData*, CSurfaceData*>& surfaces, CPipeData& pipes,
                              int& connected, GHashTable* repeats) {
    const std::vector<int> used = pipes.CalCulEveryNodeBeUsedTimes();
    const int surfaceNodes = SurfaceNodeCount(surfaces, repeats);
    GHashTable* table = g_hash_table_new(nullptr, nullptr);
    connected = 0;
    for (int j = 0; j < pipes.m_PointArray.GetSize(); ++j) {
        Vec3f& point = pipes.m_PointArray[j];
        int number = j - connected + 1 + surfaceNodes;
        if (used[static_cast<size_t>(j)] == 1) {
            double distance = 0.0;
            const CVertexData* node =
                tool.GetCloseNodeFormMesh_DataProject(surfaces, point, distance);
            if (node && distance <= kRunnerReachSquared) {
                auto* standing =
                    repeats ? static_cast<const CVertexData*>(g_hash_table_lookup(repeats, node))
                            : nullptr;
                number = static_cast<int>((standing ? standing : node)->m_AttachData);
                ++connected;
            }
        }
        g_hash_table_insert(table, &point, GINT_TO_POINTER(number));
    }
    return table;
}

}  // namespace

CVertexData* CDataFileImplement::GetCloseNodeFormMesh_DataProject(
    CArray<CSurfaceData*, CSurfaceData*>& surfaces, Vec3f point, double& distance) {
    distance = std::numeric_limits<double>::max();
    CVertexData* best = nullptr;
    for (int i = 0; i < surfaces.GetSize(); ++i) ScanNodes(surfaces[i], point, best, distance);
    return best;
}

CVertexData* CDataFileImplement::GetCloseNodeFormMesh_DataProject(CSurfaceData* surface,
                                                                  Vec3f point, double& distance) {
    distance = std::numeric_limits<double>::max();
    CVertexData* best = nullptr;
    ScanNodes(surface, point, best, distance);
    return best;
}

GHashTable* CDataFileImplement::GateCorrespondNode(CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    if (surfaces.GetSize() == 0) return nullptr;
    GHashTable* table = g_hash_table_new(nullptr, nullptr);
    int matched = 0;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* surface = surfaces[i];
        if (!surface) continue;
        for (int g = 0; g < surface->m_GateArray.GetSize(); ++g) {
            CSurfaceGateData& gate = surface->m_GateArray[g];
            if (!gate.m_bActive) continue;
            double distance = 0.0;
            CVertexData* node =
                GetCloseNodeFormMesh_DataProject(surfaces, gate.m_GatePoint, distance);
            if (!node || !(std::sqrt(distance) < kGateReach)) continue;
            g_hash_table_insert(table, node, &gate);
            ++matched;
        }
    }
    if (matched > 0) return table;
    g_hash_table_destroy(table);
    return nullptr;
}

GHashTable* CDataFileImplement::Check_Runner_Connect_And_Updata_triangle_index_DataProject(
    CArray<CSurfaceData*, CSurfaceData*>& surfaces, CPipeData& pipes, int& connected,
    GHashTable* repeats) {
    GHashTable* none = g_hash_table_new(nullptr, nullptr);
    GHashTable* table =
        RunnerNodeNumbers(*this, surfaces, pipes, connected, repeats ? repeats : none);
    g_hash_table_destroy(none);
    return table;
}

GHashTable* CDataFileImplement::Check_Runner_Connect_And_Updata_triangle_index_DataProject(
    CArray<CSurfaceData*, CSurfaceData*>& surfaces, CPipeData& pipes, int& connected) {
    return RunnerNodeNumbers(*this, surfaces, pipes, connected, nullptr);
}
