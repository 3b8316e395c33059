// Imprinting through GTS surface booleans, edge contact with a face tree, feature edges.
#include <gts.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "trellis/GeometryPrimitives.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SurfaceImprint.h"
#include "trellis/ToolObjects.h"

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// A GTS surface with its face tree; both released together.
struct GtsSolid {
    GtsSurface* surface = nullptr;
    GNode* tree = nullptr;

    void Release() {
        if (tree) gts_bb_tree_destroy(tree, TRUE);
        if (surface) gts_object_destroy(GTS_OBJECT(surface));
        tree = nullptr;
        surface = nullptr;
    }
};

GtsSurface* NewGtsSurface() {
    return gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                           gts_vertex_class());
}

// GTS cuts only closed, orientable manifolds reliably: an open surface gives an open
// intersection curve, which the boolean cannot close.
bool IsCuttable(GtsSurface* s) {
    return s && gts_surface_face_number(s) > 0 && gts_surface_is_orientable(s) &&
           gts_surface_is_manifold(s) && gts_surface_is_closed(s);
}

// The GTS form of a surface with its tree; empty when the conversion fails.
GtsSolid ToGts(CSurfaceData* surface) {
    GtsSolid g;
    g.surface = CGtsDataTool().ConverteQmeshToGts2(surface);
    if (g.surface && gts_surface_face_number(g.surface) > 0)
        g.tree = gts_bb_tree_surface(g.surface);
    return g;
}

// The crossing of the two surfaces, or null when they have no usable (closed) curve in common.
GtsSurfaceInter* Intersect(const GtsSolid& a, const GtsSolid& b) {
    GtsSurfaceInter* si = gts_surface_inter_new(gts_surface_inter_class(), a.surface, b.surface,
                                                a.tree, b.tree, gts_surface_volume(a.surface) < 0.0,
                                                gts_surface_volume(b.surface) < 0.0);
    gboolean closed = FALSE;
    if (si && si->edges && gts_surface_inter_check(si, &closed) && closed) return si;
    if (si) gts_object_destroy(GTS_OBJECT(si));
    return nullptr;
}

// One surface's mesh cut along the curve: its part on one side, then its part on the other.
CSurfaceData* CutAlongCurve(GtsSurfaceInter* si, GtsBooleanOperation first,
                            GtsBooleanOperation second) {
    GtsSurface* r = NewGtsSurface();
    gts_surface_inter_boolean(si, r, first);
    gts_surface_inter_boolean(si, r, second);
    CSurfaceData* q = CGtsDataTool().ConverteGtsToQmesh(r);
    gts_object_destroy(GTS_OBJECT(r));
    return q;
}

// The target takes over the cut mesh when it has a face; the cut object is freed either way.
void TakeOver(CSurfaceData* target, CSurfaceData* cut) {
    if (!cut) return;
    if (!cut->m_FaceArray.empty()) {
        m_DataSurfaceTool.DeleteMeshData(target);
        target->m_FaceArray.swap(cut->m_FaceArray);
        target->m_VertexArray.swap(cut->m_VertexArray);
        target->UpdateHashTable();
        if (cut->m_FaceTable) g_hash_table_remove_all(cut->m_FaceTable);
        m_DataSurfaceTool.BuildRelationship(true, target, false);
    }
    delete cut;
}

// The GTS form of a relation-free copy, so the input's own relations are not touched.
GtsSolid CopyToGts(CSurfaceData* surface) {
    CSurfaceData* copy = m_DataSurfaceTool.Copy_Without_Relationship(surface);
    m_DataSurfaceTool.BuildRelationship(false, copy, false);
    GtsSolid g = ToGts(copy);
    delete copy;  // the GTS surface holds its own vertices and faces
    return g;
}

}  // namespace

bool BooleanCSurfaceData(CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    // 1-2. Every surface as a valid GTS solid, or nothing happens.
    const int n = surfaces.GetSize();
    std::vector<GtsSolid> g(n);
    bool valid = true;
    for (int i = 0; i < n && valid; ++i) {
        if (surfaces[i]) g[i] = ToGts(surfaces[i]);
        valid = g[i].tree && IsCuttable(g[i].surface);
    }
    if (!valid) {
        for (GtsSolid& s : g) s.Release();
        return false;
    }
    // 3. Each surface cut by all the others as they were on entry.
    for (int i = 0; i < n; ++i) {
        GtsSolid others;
        others.surface = NewGtsSurface();
        for (int j = 0; j < n; ++j)
            if (j != i) gts_surface_merge(others.surface, g[j].surface);
        if (gts_surface_face_number(others.surface) > 0)
            others.tree = gts_bb_tree_surface(others.surface);
        if (others.tree && gts_surface_is_orientable(others.surface) &&
            gts_surface_is_manifold(others.surface)) {
            if (GtsSurfaceInter* si = Intersect(g[i], others)) {
                TakeOver(surfaces[i], CutAlongCurve(si, GTS_1_IN_2, GTS_1_OUT_2));
                gts_object_destroy(GTS_OBJECT(si));
            }
        }
        others.Release();
    }
    for (GtsSolid& s : g) s.Release();
    return true;
}

bool BooleanCSurfaceData(CSurfaceData*& a, CSurfaceData*& b) {
    if (!a || !b) return false;
    GtsSolid ga = CopyToGts(a);
    GtsSolid gb;
    bool done = false;
    if (ga.tree && IsCuttable(ga.surface)) {
        gb = CopyToGts(b);
        if (gb.tree && IsCuttable(gb.surface)) {
            if (GtsSurfaceInter* si = Intersect(ga, gb)) {
                TakeOver(a, CutAlongCurve(si, GTS_1_IN_2, GTS_1_OUT_2));
                TakeOver(b, CutAlongCurve(si, GTS_2_IN_1, GTS_2_OUT_1));
                gts_object_destroy(GTS_OBJECT(si));
                done = true;
            }
        }
    }
    ga.Release();
    gb.Release();
    return done;
}

bool CheckIsContactCTriangleData(CEdgeData* edge, GNode* tree) {
    if (!edge || !tree || !edge->m_Vertex[0] || !edge->m_Vertex[1]) return false;
    const Vec3f& p = edge->m_Vertex[0]->m_Position;
    const Vec3f& q = edge->m_Vertex[1]->m_Position;
    GtsBBox* box = gts_bbox_new(gts_bbox_class(), nullptr, std::min(p.x, q.x), std::min(p.y, q.y),
                                std::min(p.z, q.z), std::max(p.x, q.x), std::max(p.y, q.y),
                                std::max(p.z, q.z));
    GSList* leaves = gts_bb_tree_overlap(tree, box);
    bool contact = false;
    for (GSList* l = leaves; l && !contact; l = l->next) {
        auto* face = static_cast<CTriangleData*>(static_cast<GtsBBox*>(l->data)->bounded);
        Vec3f x;
        const int code = intersect_EdgeTriangle(edge, face, x);
        contact = code == 1 || code == 2;
    }
    g_slist_free(leaves);
    gts_object_destroy(GTS_OBJECT(box));
    return contact;
}

GHashTable* GetSurfaceFeatureEdgePointer(CSurfaceData* surface, double angle) {
    GHashTable* table = m_DataSurfaceTool.Surface_Edge(surface);
    if (!table) return nullptr;
    std::vector<CEdgeData*> edges;
    edges.reserve(g_hash_table_size(table));
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        edges.push_back(static_cast<CEdgeData*>(key));
    g_hash_table_destroy(table);

    // Faces share edges: their normals are refreshed here, once, so that the parallel loop
    // only reads them.
    for (CTriangleData* f : surface->m_FaceArray) m_DataTriangleTool.CalCulate_Face_Normal(f);
    std::vector<double> value(edges.size(), 0.0);
    const long count = static_cast<long>(edges.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < count; ++i) {
        const auto& faces = edges[i]->m_FaceArray;
        if (faces.size() != 2) continue;
        const double cosine = std::clamp(faces[0]->m_Normal.dot(faces[1]->m_Normal), -1.0, 1.0);
        value[i] = std::acos(cosine) * kRadToDeg;
    }

    GHashTable* features = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (size_t i = 0; i < edges.size(); ++i)
        if (value[i] >= angle) g_hash_table_add(features, edges[i]);
    return features;
}
