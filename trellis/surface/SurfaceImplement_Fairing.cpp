// Fairing: nodes slide within the tangent plane of their faces towards the area-weighted
// centroid of those faces, so triangles even out while the surface keeps its shape.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "trellis/Progress.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

constexpr unsigned kFairingTitle = 704;
constexpr unsigned kEditionVantor = 348;
constexpr unsigned kEditionStandard = 819;
constexpr double kStillMove2 = 1e-13;    ///< a node that moved less is fixed from then on
constexpr double kConvergedMove = 1e-4;  ///< passes stop once no node moves this far

// The faces around a node, as a list the visitor may read; `release` says whether to free it.
using FaceLister = std::function<GSList*(CVertexData*)>;

bool IsFixed(GHashTable* fixed, CVertexData* v) { return fixed && g_hash_table_contains(fixed, v); }

// The area-weighted centroid of the faces (nodes 0 to 2) at the nodes' current positions.
// False when the faces have no area: the centroid is undefined and the node stays.
bool WeightedCentroid(GSList* faces, const std::unordered_map<CTriangleData*, double>& areas,
                      Vec3f& centroid) {
    Vec3f sum(0, 0, 0);
    double total = 0.0;
    for (GSList* l = faces; l; l = l->next) {
        auto* f = static_cast<CTriangleData*>(l->data);
        const auto it = areas.find(f);
        const double area = it != areas.end() ? it->second : m_DataTriangleTool.Face_Area(f);
        const Vec3f c =
            (f->m_Vertex[0]->m_Position + f->m_Vertex[1]->m_Position + f->m_Vertex[2]->m_Position) /
            3.0;
        sum += c * area;
        total += area;
    }
    if (!(total > 0.0)) return false;
    centroid = sum / total;
    return true;
}

// The unit mean of the faces' stored normals; false when they cancel out.
bool MeanNormal(GSList* faces, Vec3f& normal) {
    Vec3f sum(0, 0, 0);
    int count = 0;
    for (GSList* l = faces; l; l = l->next, ++count)
        sum += static_cast<CTriangleData*>(l->data)->m_Normal;
    if (count == 0) return false;
    normal = sum / static_cast<double>(count);
    return normal.normalize() > 0.0;
}

void MoveNodes(std::vector<CVertexData*>& nodes, const std::vector<Vec3f>& to) {
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_Position = to[i];
}

// One fairing pass; `facesOf` lists a node's faces and `release` frees such a list.
void FairingPass(CSurfaceData* surface, GHashTable* fixed, const FaceLister& facesOf,
                 bool release) {
    auto withFaces = [&](CVertexData* v, const std::function<void(GSList*)>& use) {
        GSList* faces = facesOf(v);
        use(faces);
        if (release) g_slist_free(faces);
    };
    // 1. Areas and unit normals at the start.
    std::unordered_map<CTriangleData*, double> areas;
    areas.reserve(surface->m_FaceArray.size());
    for (CTriangleData* f : surface->m_FaceArray) {
        areas[f] = m_DataTriangleTool.Face_Area(f);
        m_DataTriangleTool.CalCulate_Face_Normal(f);
    }
    std::vector<CVertexData*>& nodes = surface->m_VertexArray;
    const size_t n = nodes.size();
    // 2. A holds the target, B the first estimate; both start at the node positions.
    std::vector<Vec3f> A(n), B(n);
    for (size_t i = 0; i < n; ++i) A[i] = B[i] = nodes[i]->m_Position;
    // 3-4. A plain centroid step of all nodes; B then remembers the start again.
    for (size_t i = 0; i < n; ++i)
        if (!IsFixed(fixed, nodes[i]))
            withFaces(nodes[i], [&](GSList* faces) { WeightedCentroid(faces, areas, B[i]); });
    MoveNodes(nodes, B);
    B = A;
    // 5. The tangential part of the move towards the centroid after that step.
    for (size_t i = 0; i < n; ++i) {
        if (IsFixed(fixed, nodes[i])) continue;
        withFaces(nodes[i], [&](GSList* faces) {
            Vec3f centroid, normal;
            if (!WeightedCentroid(faces, areas, centroid) || !MeanNormal(faces, normal)) return;
            const Vec3f d = centroid - nodes[i]->m_Position;
            A[i] += d - normal * d.dot(normal);
        });
    }
    // 6-7. Back to the start, where each move is checked against folding its faces.
    MoveNodes(nodes, B);
    for (size_t i = 0; i < n; ++i) {
        if (IsFixed(fixed, nodes[i])) continue;
        withFaces(nodes[i], [&](GSList* faces) {
            if (!m_DataTriangleTool.AfterAdjustMeshPoint(A[i], faces, nodes[i]))
                A[i] = nodes[i]->m_Position;
        });
    }
    // 8. The accepted moves.
    MoveNodes(nodes, A);
}

// The iterated fairing's bar: raw start, step and end messages to the main view.
class FairingProgress {
public:
    explicit FairingProgress(int range) {
        CString title, edition;
        title.LoadString(kFairingTitle);
        edition.LoadString(m_IsVantorVersion ? kEditionVantor : kEditionStandard);
        title += L" ";
        title += edition;
        int32_t r = range;
        hostview::ProgressStartInfo info{&r, &title};
        Send(hostview::MSG_PROGRESS_START, reinterpret_cast<LPARAM>(&info));
    }
    ~FairingProgress() { Send(hostview::MSG_PROGRESS_END, 0); }
    void Step() { Send(hostview::MSG_PROGRESS_STEP, 0); }
    FairingProgress(const FairingProgress&) = delete;
    FairingProgress& operator=(const FairingProgress&) = delete;

private:
    static void Send(UINT message, LPARAM lParam) {
        if (m_mainframwindows_view)
            SendMessageW(m_mainframwindows_view->GetSafeHwnd(), message, 0, lParam);
    }
};

}  // namespace

CSurfaceData* CSurfaceImplement::FairMeshSmooth(CSurfaceData* surface, double /*unused*/,
                                                GHashTable* fixed) {
    if (!surface) return nullptr;
    FairingPass(
        surface, fixed, [](CVertexData* v) { return m_DataVertexTool.FindVertexNeighborFace(v); },
        true);
    return surface;
}

CSurfaceData* CSurfaceImplement::FairMeshSmooth(CSurfaceData* surface, double /*unused*/,
                                                GHashTable* fixed, GHashTable* nodeFaces) {
    if (!surface) return nullptr;
    FairingPass(
        surface, fixed,
        [nodeFaces](CVertexData* v) {
            return nodeFaces ? static_cast<GSList*>(g_hash_table_lookup(nodeFaces, v)) : nullptr;
        },
        false);
    return surface;
}

CSurfaceData* CSurfaceImplement::FairMeshSmooth_Control_ForRemesh(
    CSurfaceData* surface, double angle, CArray<CVertexData*, CVertexData*>& keep,
    int maxIterations) {
    if (!surface) return nullptr;
    // 1. The bar counts the passes; a small limit still gives it a range of one.
    FairingProgress progress(std::max(maxIterations - 4, 1));
    // 2-3. Previous positions, the faces of every node, the fixed nodes.
    std::vector<CVertexData*> nodes = surface->m_VertexArray;
    std::vector<Vec3f> previous(nodes.size());
    GHashTable* nodeFaces = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (size_t i = 0; i < nodes.size(); ++i) {
        previous[i] = nodes[i]->m_Position;
        g_hash_table_insert(nodeFaces, nodes[i], m_DataVertexTool.FindVertexNeighborFace(nodes[i]));
    }
    GHashTable* fixed = MarkFearturNode(surface, angle);
    for (int k = 0; k < keep.GetSize(); ++k)
        if (keep[k]) g_hash_table_add(fixed, keep[k]);
    progress.Step();
    // 5. Passes until the nodes stop moving or the limit is reached.
    for (int iteration = 0;;) {
        FairMeshSmooth(surface, angle, fixed, nodeFaces);
        double largest = -DBL_MAX;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (g_hash_table_contains(fixed, nodes[i])) continue;
            const double s = previous[i].distanceSquared(nodes[i]->m_Position);
            largest = std::max(largest, s);
            previous[i] = nodes[i]->m_Position;
            if (s < kStillMove2) g_hash_table_add(fixed, nodes[i]);
        }
        progress.Step();
        // No free node left means nothing can move any more.
        if (++iteration >= maxIterations || largest < 0.0 || std::sqrt(largest) < kConvergedMove)
            break;
    }
    // 6. Release the lists, the tables and the bar.
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, nodeFaces);
    while (g_hash_table_iter_next(&it, &key, &value)) g_slist_free(static_cast<GSList*>(value));
    g_hash_table_destroy(nodeFaces);
    g_hash_table_destroy(fixed);
    return surface;
}

GHashTable* CSurfaceImplement::MarkFearturNode(CSurfaceData* surface, double angle) {
    if (!surface) return nullptr;
    GHashTable* features = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::unordered_set<CEdgeData*> seen;
    for (CTriangleData* f : surface->m_FaceArray)
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            CEdgeData* e = f->m_Edge[k];
            if (!e || !seen.insert(e).second) continue;
            const auto& faces = e->m_FaceArray;
            const bool feature = faces.size() != 2 ||
                                 m_DataTriangleTool.Face_And_Face_Angle(faces[0], faces[1]) > angle;
            if (!feature) continue;
            g_hash_table_add(features, e->m_Vertex[0]);
            g_hash_table_add(features, e->m_Vertex[1]);
        }
    return features;
}
