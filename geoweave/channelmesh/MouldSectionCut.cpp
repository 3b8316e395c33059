// The section of a carved region at the mould face: each group surface cut by the plane of
// the mould face nearest to it, the cut nodes ordered into a closed loop, and the loop cleaned.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "channelmesh/internal/MouldSection.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

namespace channelmesh_internal {

namespace {

// Below this a node is moved onto the plane whatever the surfaces' edge lengths.
constexpr double kOnPlaneCeiling = 1e-6;
// A loop corner below this many degrees is a kink.
constexpr double kKinkAngle = 175.0;
// Merges that would make a corner this wide are refused.
constexpr double kMergeMaxAngle = 170.0;
// Faces on the loop rated this or worse lose their off-loop node.
constexpr double kBadQuality = 60.0;

void LogLine(const std::string& text) { WriteLogToFCPFromView(CString(text.c_str())); }

// The cut vertex stored on an edge, or null.
CVertexData* CutOf(const CEdgeData* edge) {
    return edge && edge->m_AttachData > 0 ? reinterpret_cast<CVertexData*>(edge->m_AttachData)
                                          : nullptr;
}

// A new triangle a b c.
CTriangleData* Triangle(CVertexData* a, CVertexData* b, CVertexData* c) {
    auto* f = new CTriangleData;
    f->m_Vertex[0] = a;
    f->m_Vertex[1] = b;
    f->m_Vertex[2] = c;
    f->m_Normal = (b->m_Position - a->m_Position).cross(c->m_Position - a->m_Position);
    f->m_Normal.normalize();
    return f;
}

// The faces replacing `face` by its cut edges, keeping its orientation; empty when it stays.
// Edge slot i joins nodes i and i + 1.
std::vector<CTriangleData*> SplitFace(CTriangleData* face, bool& split) {
    split = false;
    CVertexData* const* n = face->m_Vertex;
    CVertexData* cut[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) count += (cut[i] = CutOf(face->m_Edge[i])) != nullptr;
    if (count == 0 || count == 3) return {};
    split = true;
    if (count == 1) {
        const int e = cut[0] ? 0 : cut[1] ? 1 : 2;  // the cut edge joins e and e + 1
        const int k = (e + 2) % 3;                  // the node opposite it
        CVertexData* m = cut[e];
        return {Triangle(n[k], n[(k + 1) % 3], m), Triangle(m, n[(k + 2) % 3], n[k])};
    }
    const int j = !cut[0] ? 0 : !cut[1] ? 1 : 2;  // the uncut edge
    const int k = (j + 2) % 3;                    // the node opposite it
    CVertexData* a = cut[(j + 2) % 3];
    CVertexData* b = cut[(j + 1) % 3];
    return {Triangle(n[k], a, b), Triangle(a, n[(k + 1) % 3], n[(k + 2) % 3]),
            Triangle(a, n[(k + 2) % 3], b)};
}

// Cuts one surface by the plane through q with unit normal `normal`; returns its section set.
GHashTable* CutSurface(CSurfaceData* s, const Vec3f& normal, const Vec3f& q, double mouldMinEdge) {
    const double t =
        std::min(0.01 * std::min(m_DataSurfaceTool.FindMinEdge(s), mouldMinEdge), kOnPlaneCeiling);
    // 1. Nodes within t of the plane go onto it.
    const long nodeCount = static_cast<long>(s->m_VertexArray.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < nodeCount; ++i) {
        CVertexData* v = s->m_VertexArray[i];
        v->m_Flag = 0;
        Vec3f foot;
        if (dist3D_Point_to_Plane(v->m_Position, normal, q, foot) <= t) {
            v->m_Flag = 1;
            v->m_Position = foot;
        }
    }
    // 2. Edges crossing the plane get a cut vertex. An edge reaching the plane at an end that
    //    now lies on it is not cut there: that node is the section's own.
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    GHashTable* section = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CEdgeData* e : edges) {
        e->m_AttachData = 0;
        if (e->m_Vertex[0]->m_Flag || e->m_Vertex[1]->m_Flag) continue;
        Vec3f x;
        if (intersect_EdgePlane(e, normal, q, x) != 1) continue;
        auto* m = new CVertexData(x);
        m->m_Flag = 1;
        e->m_AttachData = reinterpret_cast<int64_t>(m);
        g_hash_table_insert(section, m, m);
    }
    for (CVertexData* v : s->m_VertexArray)
        if (v->m_Flag) g_hash_table_insert(section, v, v);
    // 3. Faces re-split around the cut vertices.
    std::vector<CTriangleData*> faces, splitFaces;
    for (CTriangleData* f : s->m_FaceArray) {
        bool split = false;
        std::vector<CTriangleData*> parts =
            f->m_bTriangle ? SplitFace(f, split) : std::vector<CTriangleData*>{};
        if (!split) {
            faces.push_back(f);
            continue;
        }
        splitFaces.push_back(f);
        faces.insert(faces.end(), parts.begin(), parts.end());
    }
    for (CEdgeData* e : edges) e->m_AttachData = -1;
    m_DataSurfaceTool.RemoveAllRelation(s);
    for (CTriangleData* f : splitFaces) delete f;
    s->m_FaceArray = faces;
    s->UpdateHashTable();
    s->HastableUpdataVector();
    m_DataSurfaceTool.BuildRelationship(true, s, false);
    return section;
}

// The merged nodes leave the loop, which keeps its order.
void DropMerged(std::vector<CVertexData*>& loop, const std::unordered_set<CVertexData*>& merged) {
    loop.erase(std::remove_if(loop.begin(), loop.end(),
                              [&](CVertexData* v) { return merged.count(v) != 0; }),
               loop.end());
}

// Merges loop nodes that crowd a kink into it, sweep after sweep, against the first sweep's
// mean segment length.
void MergeCrowdedKinkNeighbours(CSurfaceData* s, std::vector<CVertexData*>& loop) {
    size_t n = loop.size();
    if (n < 3) return;
    double mean = 0.0;
    for (size_t k = 0; k < n; ++k)
        mean += (loop[(k + 1) % n]->m_Position - loop[k]->m_Position).length();
    mean /= static_cast<double>(n);
    std::unordered_set<CVertexData*> kinks;
    for (size_t k = 0; k < n; ++k) {
        const Vec3f& p = loop[k]->m_Position;
        const double angle = AngleOf2Vector(loop[(k + n - 1) % n]->m_Position - p,
                                            loop[(k + 1) % n]->m_Position - p, true);
        if (angle < kKinkAngle) kinks.insert(loop[k]);
    }
    for (bool merging = true; merging && loop.size() >= 3;) {
        merging = false;
        n = loop.size();
        std::unordered_set<CVertexData*> merged;
        for (size_t k = 0; k < n; ++k) {
            CVertexData* kink = loop[k];
            if (!kinks.count(kink) || merged.count(kink)) continue;
            for (CVertexData* other : {loop[(k + 1) % n], loop[(k + n - 1) % n]}) {
                if (kinks.count(other) || merged.count(other) || other == kink) continue;
                if (!((other->m_Position - kink->m_Position).length() < 0.5 * mean)) continue;
                // A node whose merge is refused stays on the section, so it stays in the loop.
                if (!ReplaceCVertexDataInCSurfaceData(other, kink, s, nullptr, kMergeMaxAngle,
                                                      nullptr))
                    continue;
                merged.insert(other);
                merging = true;
            }
        }
        DropMerged(loop, merged);
    }
    s->HastableUpdataVector();
}

// Collapses the off-loop node of every badly shaped face on a loop edge onto the loop.
void CollapseBadFacesOnLoop(CSurfaceData* s, const std::vector<CVertexData*>& loop) {
    // Ratings are kept by creation serial: a face the merges free may leave its address to a
    // new one.
    std::unordered_map<uint64_t, double> rating;
    std::vector<double> quality(s->m_FaceArray.size());
    const long faceCount = static_cast<long>(s->m_FaceArray.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < faceCount; ++i)
        quality[i] = COverlapErrorFunction::CheckElementQuality(s->m_FaceArray[i]);
    for (size_t i = 0; i < s->m_FaceArray.size(); ++i)
        rating[s->m_FaceArray[i]->m_Serial] = quality[i];
    const std::unordered_set<CVertexData*> onLoop(loop.begin(), loop.end());
    for (CVertexData* v : loop) {
        std::vector<CVertexData*> around;
        CVertexDataImplement::FindNeighborVertex(v, around);
        for (CVertexData* w : around) {
            if (onLoop.count(w)) continue;
            CEdgeData* e = m_DataVertexTool.FindConnectEdge(v, w);
            if (!e) continue;  // an earlier collapse took it
            bool bad = false;
            for (CTriangleData* f : e->m_FaceArray) {
                auto r = rating.find(f->m_Serial);
                bad = bad || (r != rating.end() && r->second >= kBadQuality);
            }
            if (bad) ReplaceCVertexDataInCSurfaceData(w, v, s, nullptr, kMergeMaxAngle, nullptr);
        }
    }
    s->HastableUpdataVector();
}

// The node a section's walk starts from: the first of the set in the surface's node order,
// else the least by coordinates. The set's own order follows the addresses.
CVertexData* FirstSectionNode(const CSurfaceData* surface, GHashTable* set) {
    if (surface)
        for (CVertexData* v : surface->m_VertexArray)
            if (g_hash_table_contains(set, v)) return v;
    CVertexData* first = nullptr;
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* v = static_cast<CVertexData*>(key);
        const Vec3f& p = v->m_Position;
        if (!first || std::tie(p.x, p.y, p.z) <
                          std::tie(first->m_Position.x, first->m_Position.y, first->m_Position.z))
            first = v;
    }
    return first;
}

}  // namespace

void CutGroupSurfacesAtMouldPlane(std::vector<CSurfaceData*>& surfaces, CSurfaceData* mould,
                                  std::vector<GHashTable*>& sectionNodes) {
    sectionNodes.assign(surfaces.size(), nullptr);
    CGtsDataTool gts;
    GNode* tree = gts.GetDataSurfaceBBTree(mould);
    if (!tree) return;
    const double mouldMinEdge = m_DataSurfaceTool.FindMinEdge(mould);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || s->m_VertexArray.empty()) continue;
        Vec3f centre;
        for (CVertexData* v : s->m_VertexArray) centre += v->m_Position;
        centre = centre * (1.0 / s->m_VertexArray.size());
        CTriangleData* face = gts.BboxTree_FineClosetTriangle(tree, centre);
        if (!face) continue;
        m_DataTriangleTool.CalCulate_Face_Normal(face);
        sectionNodes[i] =
            CutSurface(s, face->m_Normal, face->m_Vertex[0]->m_Position, mouldMinEdge);
    }
    CGtsDataTool::DestroyBBtree(tree);
}

void OrderSectionLoops(std::vector<CSurfaceData*>& surfaces, std::vector<GHashTable*>& sectionNodes,
                       std::vector<std::vector<CVertexData*>>& loops,
                       std::vector<uint8_t>& openLoops) {
    loops.assign(sectionNodes.size(), {});
    openLoops.assign(sectionNodes.size(), 0);
    for (size_t i = 0; i < sectionNodes.size(); ++i) {
        GHashTable* set = sectionNodes[i];
        if (!set) continue;
        const unsigned listed = g_hash_table_size(set);
        std::vector<CVertexData*>& loop = loops[i];
        if (listed > 0) {
            CVertexData* v = FirstSectionNode(i < surfaces.size() ? surfaces[i] : nullptr, set);
            g_hash_table_remove(set, v);
            loop.push_back(v);
            while (loop.size() < listed) {
                CVertexData* next = nullptr;
                for (CEdgeData* e : v->m_EdgeArray) {
                    CVertexData* w = e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0];
                    if (g_hash_table_contains(set, w)) {
                        next = w;
                        break;
                    }
                }
                if (!next) break;
                g_hash_table_remove(set, next);
                loop.push_back(next);
                v = next;
            }
            // A loop that stops at a gap, or whose ends are not joined, is no section.
            const bool closed = loop.size() == listed && loop.size() >= 3 &&
                                m_DataVertexTool.FindConnectEdge(loop.back(), loop.front());
            if (!closed) {
                const Vec3f p = loop.front()->m_Position;
                LogLine("Mould section: the cut of group surface " + std::to_string(i) + " near (" +
                        std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                        std::to_string(p.z) + ") is not one closed loop (" +
                        std::to_string(loop.size()) + " of " + std::to_string(listed) +
                        " nodes joined)");
                loop.clear();
                openLoops[i] = 1;
            }
        }
        g_hash_table_destroy(set);
        sectionNodes[i] = nullptr;
    }
}

void CleanSectionLoops(std::vector<CSurfaceData*>& surfaces,
                       std::vector<std::vector<CVertexData*>>& loops) {
    for (size_t i = 0; i < surfaces.size() && i < loops.size(); ++i) {
        if (!surfaces[i] || loops[i].size() < 3) continue;
        MergeCrowdedKinkNeighbours(surfaces[i], loops[i]);
        CollapseBadFacesOnLoop(surfaces[i], loops[i]);
    }
}

}  // namespace channelmesh_internal
