// Required points from a coincident group's combined mesh: its GTS copy with a face tree, the
// points of one body's listed faces, and their sort.
#include "surfacemesh/internal/FcxRequiredPoints.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/HostEntities.h"

namespace {

using host_entities::EdgesOf;
using host_entities::FacesOf;
using host_entities::NumberOf;

constexpr double kOnFace = 1e-5;     // metres: a mesh node this close lies on a face or edge
constexpr double kOnEnd = 1e-6;      // metres: an edge point this close snaps to the edge's end
constexpr double kBoxMargin = 1e-6;  // metres: widening of a face's box for the tree query
// Host lengths are metres; the points are read by the body's CAD description, whose positions
// and curve and surface parameters are millimetres (parameters scale like lengths).
constexpr double kMillimetres = 1000.0;

// The bucket of a welded position, as the weld rule fixes it.
int BucketOf(const float p[3], int buckets) {
    double h = (p[0] + 3.0 * p[1] + 5.0 * p[2]) * buckets;
    if (h > 2147483647.0) h -= std::trunc(h / 2147483647.0) * 2147483647.0;
    if (h < -2147483648.0) h += std::trunc(-h / 2147483648.0) * 2147483648.0;
    return static_cast<int>(std::llabs(static_cast<long long>(std::trunc(h))) % buckets);
}

// The vertex of `node` in the weld buckets, made (and numbered) when missing.
GtsVertex* WeldedVertex(const CVertexData* node, std::vector<std::vector<GtsVertex*>>& buckets,
                        int& count, bool& made) {
    const float p[3] = {static_cast<float>(node->m_Position.x * 0.001),
                        static_cast<float>(node->m_Position.y * 0.001),
                        static_cast<float>(node->m_Position.z * 0.001)};
    auto& bucket = buckets[static_cast<size_t>(BucketOf(p, static_cast<int>(buckets.size())))];
    for (GtsVertex* v : bucket) {
        const GtsPoint* q = GTS_POINT(v);
        if (q->x == p[0] && q->y == p[1] && q->z == p[2]) {
            made = false;
            return v;
        }
    }
    GtsVertex* v = gts_vertex_new(gts_vertex_class(), p[0], p[1], p[2]);
    GTS_OBJECT(v)->reserved = GINT_TO_POINTER(++count);
    bucket.insert(bucket.begin(), v);
    made = true;
    return v;
}

// The edge a-b: an existing one when both vertices existed before this face, else a new one.
GtsEdge* EdgeBetween(GtsVertex* a, GtsVertex* b, bool bothOld) {
    if (bothOld) {
        GtsSegment* s = gts_vertices_are_connected(a, b);
        if (s != nullptr && GTS_IS_EDGE(s)) return GTS_EDGE(s);
    }
    return gts_edge_new(gts_edge_class(), a, b);
}

gint ResetReserved(gpointer object, gpointer) {
    GTS_OBJECT(object)->reserved = nullptr;
    return 0;
}

double Distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The listed faces of one body: by face number (the table's keys) and by the faces themselves.
struct ListedFaceSet {
    GHashTable* table;
    std::unordered_set<IForgeFace*> faces;
    explicit ListedFaceSet(GHashTable* t) : table(t) {
        if (table == nullptr) return;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, &value))
            faces.insert(static_cast<IForgeFace*>(value));
    }
    bool Contains(IForgeFace* face, int number) const {
        return table != nullptr &&
               (faces.count(face) != 0 ||
                (number != 0 && g_hash_table_contains(table, GINT_TO_POINTER(number))));
    }
};

// One face's edge with what the point search needs of it.
struct FaceEdge {
    IForgeEdge* edge;
    int number;
    double start[3], end[3], t0, t1;
};

// The points of the combined mesh's nodes that lie on `face` (number f), appended to `out`.
void CollectOnFace(IForgeFace* face, int f, int owner, GNode* tree, std::vector<char>& visited,
                   CArray<FacetorRestrictPt>& out) {
    double box[6];
    if (face->GetBox(box) != S_OK) return;
    GtsBBox* probe = gts_bbox_new(gts_bbox_class(), nullptr, box[0] - kBoxMargin,
                                  box[1] - kBoxMargin, box[2] - kBoxMargin, box[3] + kBoxMargin,
                                  box[4] + kBoxMargin, box[5] + kBoxMargin);
    GSList* hits = gts_bb_tree_overlap(tree, probe);
    gts_object_destroy(GTS_OBJECT(probe));

    const auto held = EdgesOf(face);  // keeps the edges referenced while in use
    std::vector<FaceEdge> edges;
    for (const auto& edge : held) {
        double record[FORGE_CURVE_RECORD_SIZE] = {};
        edge->GetCurveParams(record);
        edges.push_back({edge.p(),
                         NumberOf(edge.p()),
                         {record[0], record[1], record[2]},
                         {record[3], record[4], record[5]},
                         record[6],
                         record[7]});
    }

    for (GSList* h = hits; h != nullptr; h = h->next) {
        GtsTriangle* t = GTS_TRIANGLE(static_cast<GtsBBox*>(h->data)->bounded);
        GtsVertex* corners[3];
        gts_triangle_vertices(t, &corners[0], &corners[1], &corners[2]);
        for (GtsVertex* v : corners) {
            const int number = GPOINTER_TO_INT(GTS_OBJECT(v)->reserved);
            if (number <= 0 || number >= static_cast<int>(visited.size()) || visited[number])
                continue;
            visited[static_cast<size_t>(number)] = 1;
            const double p[3] = {GTS_POINT(v)->x, GTS_POINT(v)->y, GTS_POINT(v)->z};
            double q[5];
            if (face->GetClosestPoint(p, q) != S_OK || Distance(p, q) > kOnFace) continue;
            bool onEdge = false;
            for (const FaceEdge& e : edges) {
                double qe[4];
                if (e.edge->GetClosestPoint(p, qe) != S_OK || Distance(p, qe) > kOnFace) continue;
                onEdge = true;
                FacetorRestrictPt point;
                const double* at = qe;
                double t = qe[3];
                if (Distance(qe, e.start) <= kOnEnd) {
                    at = e.start, t = e.t0;
                } else if (Distance(qe, e.end) <= kOnEnd) {
                    at = e.end, t = e.t1;
                }
                point.t = t * kMillimetres;
                point.x = at[0] * kMillimetres, point.y = at[1] * kMillimetres;
                point.z = at[2] * kMillimetres;
                point.EdgeNumber = e.number, point.FaceNumber = f;
                point.ObjectIndex = owner, point.Kind = 1;
                out.Add(point);
            }
            if (onEdge) continue;
            FacetorRestrictPt point;
            point.x = q[0] * kMillimetres, point.y = q[1] * kMillimetres;
            point.z = q[2] * kMillimetres;
            point.u = q[3] * kMillimetres, point.v = q[4] * kMillimetres;
            point.FaceNumber = f, point.ObjectIndex = owner, point.Kind = 2;
            out.Add(point);
        }
    }
    g_slist_free(hits);
}

}  // namespace

gint FreeGtsFaceReserved(gpointer face, gpointer) {
    delete[] static_cast<char*>(GTS_OBJECT(face)->reserved);
    GTS_OBJECT(face)->reserved = nullptr;
    return 0;
}
gint FreeGtsVertexReserved(gpointer vertex, gpointer) {
    delete[] static_cast<char*>(GTS_OBJECT(vertex)->reserved);
    GTS_OBJECT(vertex)->reserved = nullptr;
    return 0;
}
gint ClearGtsFaceFlags(gpointer face, gpointer) {
    GTS_OBJECT(face)->flags = 0;
    return 0;
}
gint ClearGtsEdgeFlags(gpointer edge, gpointer) {
    GTS_OBJECT(edge)->flags = 0;
    return 0;
}
gint ClearGtsVertexFlags(gpointer vertex, gpointer) {
    GTS_OBJECT(vertex)->flags = 0;
    return 0;
}

FcxGroupGtsSurface::~FcxGroupGtsSurface() {
    if (Tree != nullptr) gts_bb_tree_destroy(Tree, TRUE);
    if (Surface == nullptr) return;
    gts_surface_foreach_face(Surface, ClearGtsFaceFlags, nullptr);
    gts_surface_foreach_edge(Surface, ClearGtsEdgeFlags, nullptr);
    gts_surface_foreach_vertex(Surface, ClearGtsVertexFlags, nullptr);
    // Vertices hold numbers, not arrays: only their pointers are reset.
    gts_surface_foreach_vertex(Surface, ResetReserved, nullptr);
    gts_surface_foreach_edge(Surface, ResetReserved, nullptr);
    gts_surface_foreach_face(Surface, FreeGtsFaceReserved, nullptr);
    gts_object_destroy(GTS_OBJECT(Surface));
}

int ContactCopyFace(const ContactSide& a, const ContactSide& b) {
    constexpr double kSameArea = 0.01;  // relative: two copies of one face differ by less
    if (std::abs(a.Area - b.Area) > kSameArea * std::max(a.Area, b.Area))
        return a.Area < b.Area ? a.Face : b.Face;
    return std::make_pair(a.Body, a.Face) < std::make_pair(b.Body, b.Face) ? a.Face : b.Face;
}

std::unordered_map<int, double> AreaByFaceTag(const CSurfaceData& surface) {
    std::unordered_map<int, double> out;
    for (const CTriangleData* f : surface.m_FaceArray) {
        const Vec3f& p = f->m_Vertex[0]->m_Position;
        out[f->m_CadFaceTag] +=
            0.5 * (f->m_Vertex[1]->m_Position - p).cross(f->m_Vertex[2]->m_Position - p).length();
    }
    return out;
}

std::set<int> DuplicateContactFaceTags(GHashTable* faceTable,
                                       const std::unordered_map<int, double>& areas) {
    std::set<int> out;
    if (faceTable == nullptr) return out;
    auto areaOf = [&](int face) {
        const auto it = areas.find(face);
        return it == areas.end() ? 0.0 : it->second;
    };
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, faceTable);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        auto* pairs = static_cast<GHashTable*>(value);
        if (pairs == nullptr) continue;
        // The face of the key is listed among its own coincidences, with its body.
        const int face = GPOINTER_TO_INT(key);
        std::vector<const FaceCoincidence*> others;
        const FaceCoincidence* self = nullptr;
        GHashTableIter pit;
        gpointer pair;
        g_hash_table_iter_init(&pit, pairs);
        while (g_hash_table_iter_next(&pit, &pair, nullptr)) {
            const auto* c = static_cast<const FaceCoincidence*>(pair);
            if (c->Face == face) {
                self = c;
            } else {
                others.push_back(c);
            }
        }
        if (self == nullptr) {
            // Without its own body the face cannot be ranked: another face's copy is kept.
            if (!others.empty()) out.insert(face);
            continue;
        }
        const ContactSide mine{face, self->Body, areaOf(face)};
        for (const FaceCoincidence* c : others)
            if (ContactCopyFace(mine, {c->Face, c->Body, areaOf(c->Face)}) != face) {
                out.insert(face);
                break;
            }
    }
    return out;
}

void BuildFcxGroupGtsSurface(CSurfaceData* surface, FcxGroupGtsSurface& out,
                             const std::set<int>& skippedTags) {
    out.Surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                  gts_vertex_class());
    const int buckets = std::max<int>(1, static_cast<int>(surface->m_VertexArray.size()) / 20);
    std::vector<std::vector<GtsVertex*>> table(static_cast<size_t>(buckets));
    for (const CTriangleData* face : surface->m_FaceArray) {
        if (skippedTags.count(face->m_CadFaceTag) != 0) continue;
        GtsVertex* v[3];
        bool made[3];
        for (int k = 0; k < 3; ++k)
            v[k] = WeldedVertex(face->m_Vertex[k], table, out.VertexCount, made[k]);
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        GtsEdge* e1 = EdgeBetween(v[2], v[1], !made[2] && !made[1]);
        GtsEdge* e2 = EdgeBetween(v[0], v[2], !made[0] && !made[2]);
        GtsEdge* e3 = EdgeBetween(v[1], v[0], !made[1] && !made[0]);
        gts_surface_add_face(out.Surface, gts_face_new(gts_face_class(), e1, e2, e3));
    }
    // Vertices only skipped faces made belong to no surface: they go with the buckets.
    for (auto& bucket : table)
        for (GtsVertex* v : bucket)
            if (v->segments == nullptr) gts_object_destroy(GTS_OBJECT(v));
    if (gts_surface_face_number(out.Surface) > 0) out.Tree = gts_bb_tree_surface(out.Surface);
}

void COCCGeometry::CollectRequiredPointsOnBody(CComPtr<IForgeBody> body, GNode* tree,
                                               int vertexCount, GHashTable* listedFaces,
                                               CArray<FacetorRestrictPt>& points) {
    if (!body || tree == nullptr || listedFaces == nullptr) return;
    const int owner = NumberOf(body.p()) - 1;
    const auto faces = FacesOf(body.p());
    const ListedFaceSet listed(listedFaces);
    const int n = static_cast<int>(faces.size());
    std::vector<CArray<FacetorRestrictPt>> slots(static_cast<size_t>(omp_get_max_threads()));
#pragma omp parallel
    {
        // Each thread marks the vertices it has looked at, and writes only its own slot.
        std::vector<char> visited(static_cast<size_t>(vertexCount) + 1, 0);
        CArray<FacetorRestrictPt>& mine = slots[static_cast<size_t>(omp_get_thread_num())];
#pragma omp for schedule(static)
        for (int i = 0; i < n; ++i) {
            IForgeFace* face = faces[static_cast<size_t>(i)].p();
            const int f = NumberOf(face);
            if (listed.Contains(face, f)) CollectOnFace(face, f, owner, tree, visited, mine);
        }
    }
    for (const auto& slot : slots) points.Append(slot);
    body.Release();
}

void COCCGeometry::SortRequiredPoints(CArray<FacetorRestrictPt>& points, int kind) {
    using P = FacetorRestrictPt;
    std::vector<P> list(points.GetData(), points.GetData() + points.GetSize());
    const auto key1 = [](const P& p) { return std::make_tuple(p.FaceNumber, p.EdgeNumber, p.t); };
    const auto key2 = [](const P& p) { return std::make_tuple(p.FaceNumber, p.u, p.v); };
    const auto key3 = [](const P& p) { return std::make_tuple(p.FaceNumber, p.v, p.u); };
    if (kind == 1) {
        std::sort(list.begin(), list.end(),
                  [&](const P& a, const P& b) { return key1(a) < key1(b); });
    } else if (kind == 2) {
        std::sort(list.begin(), list.end(),
                  [&](const P& a, const P& b) { return key2(a) < key2(b); });
    } else if (kind == 3) {
        std::sort(list.begin(), list.end(),
                  [&](const P& a, const P& b) { return key3(a) < key3(b); });
    } else {
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) points[static_cast<int>(i)] = list[i];
}
