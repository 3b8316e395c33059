// Required points from a coincident group's combined mesh: its GTS copy with a face tree, the
// points of one body's listed faces, and their sort.
#include "surfacemesh/internal/FcxRequiredPoints.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/FcxGroupThreads.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/ThreadBudget.h"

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

// A welded position: single-precision coordinates, the two zeros made one (they compare
// equal). Positions with a coordinate that is not a number equal nothing and are never keyed.
struct WeldKey {
    float p[3];
    bool operator==(const WeldKey& o) const {
        return p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2];
    }
};
struct WeldHash {
    size_t operator()(const WeldKey& k) const {
        size_t h = 0;
        for (float c : k.p) {
            uint32_t bits;
            std::memcpy(&bits, &c, sizeof bits);
            h = (h ^ bits) * 0x100000001b3ull;
        }
        return h;
    }
};

// A node's position in metres, rounded to single precision. Kept in single precision: g++ 12
// at -O3 dropped the rounding when these floats were widened into a double array.
std::array<float, 3> MetresOf(const CVertexData* node) {
    return {static_cast<float>(node->m_Position.x * 0.001),
            static_cast<float>(node->m_Position.y * 0.001),
            static_cast<float>(node->m_Position.z * 0.001)};
}

// True when the position can be welded: no coordinate is not a number.
bool Keyed(const std::array<float, 3>& p) {
    return !std::isnan(p[0]) && !std::isnan(p[1]) && !std::isnan(p[2]);
}

WeldKey KeyOf(const std::array<float, 3>& p) {
    return {{p[0] == 0.0f ? 0.0f : p[0], p[1] == 0.0f ? 0.0f : p[1], p[2] == 0.0f ? 0.0f : p[2]}};
}

// The number of the vertex at `node`'s position, made when missing. The first position welded
// keeps its own zeros, as the later ones are found equal to it.
int WeldedVertex(const CVertexData* node, std::unordered_map<WeldKey, int, WeldHash>& welded,
                 FcxGroupMesh& out) {
    const std::array<float, 3> p = MetresOf(node);
    const bool keyed = Keyed(p);
    if (keyed) {
        const auto found = welded.find(KeyOf(p));
        if (found != welded.end()) return found->second;
    }
    out.Vertices.push_back(p);
    const int number = out.VertexCount();
    if (keyed) welded.emplace(KeyOf(p), number);
    return number;
}

// The boxes of the triangles the welding keeps, in order: a face is left out when two of its
// corners weld together (their keys are equal). Each box is taken from the face's own corners,
// which differ from the welded vertices' positions at most in the signs of zeros: the tree,
// which only compares coordinates, is the same.
std::vector<FlatBoxTree::Box> WeldedTriangleBoxes(const std::vector<const CTriangleData*>& faces) {
    std::vector<FlatBoxTree::Box> boxes;
    boxes.reserve(faces.size());
    for (const CTriangleData* face : faces) {
        std::array<float, 3> c[3];
        for (int k = 0; k < 3; ++k) c[k] = MetresOf(face->m_Vertex[k]);
        const auto same = [&](int a, int b) {
            return Keyed(c[a]) && Keyed(c[b]) && KeyOf(c[a]) == KeyOf(c[b]);
        };
        if (same(0, 1) || same(1, 2) || same(0, 2)) continue;
        FlatBoxTree::Box b;
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min({c[0][k], c[1][k], c[2][k]});
            b.hi[k] = std::max({c[0][k], c[1][k], c[2][k]});
        }
        boxes.push_back(b);
    }
    return boxes;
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

// What one node of the group mesh gives a listed face: nothing when it does not lie on the
// face, else one point per edge of the face within reach or, with none, one inside the face.
struct NodeOnFace {
    bool onFace = false;
    std::vector<FacetorRestrictPt> points;
};

// One listed face of the body: its edges, the triangles its box meets and their nodes, each
// once, in the order the tree meets them.
struct ListedFaceWork {
    IForgeFace* face;
    int number;
    std::vector<CComPtr<IForgeEdge>> held;  // keeps the edges referenced while in use
    std::vector<FaceEdge> edges;
    std::vector<int> nodes;
    std::vector<std::array<int, 3>> corners;  // of each triangle met, as positions in `nodes`
    // The triangles around nodes[j] are corners[around[k]] for k in [first[j], first[j + 1]).
    std::vector<size_t> first, around;
    std::vector<char> onFace;       // by position in `nodes`
    std::vector<NodeOnFace> found;  // by position in `nodes`
};

// The candidate nodes, the triangles around them and the edges of a listed face, on the
// calling thread: the references the edges take are counted there, never on the threads that
// share the queries out. `slot` is all zeros on entry and on exit.
void PrepareListedFace(const FcxGroupMesh& mesh, std::vector<int>& slot, ListedFaceWork& w) {
    double box[6];
    if (w.face->GetBox(box) != S_OK) return;
    const FlatBoxTree::Box probe{{box[0] - kBoxMargin, box[1] - kBoxMargin, box[2] - kBoxMargin},
                                 {box[3] + kBoxMargin, box[4] + kBoxMargin, box[5] + kBoxMargin}};
    mesh.Tree.ForEachMeeting(probe, [&](size_t t) {
        std::array<int, 3> c;
        for (int k = 0; k < 3; ++k) {
            const int number = mesh.Triangles[t][static_cast<size_t>(k)];
            int& at = slot[static_cast<size_t>(number)];
            if (at == 0) {
                w.nodes.push_back(number);
                at = static_cast<int>(w.nodes.size());
            }
            c[static_cast<size_t>(k)] = at - 1;
        }
        w.corners.push_back(c);
    });
    for (int number : w.nodes) slot[static_cast<size_t>(number)] = 0;
    if (w.nodes.empty()) return;
    w.first.assign(w.nodes.size() + 1, 0);
    for (const auto& c : w.corners)
        for (int j : c) ++w.first[static_cast<size_t>(j) + 1];
    for (size_t j = 0; j < w.nodes.size(); ++j) w.first[j + 1] += w.first[j];
    w.around.resize(w.first.back());
    std::vector<size_t> next(w.first.begin(), w.first.end() - 1);
    for (size_t t = 0; t < w.corners.size(); ++t)
        for (int j : w.corners[t]) w.around[next[static_cast<size_t>(j)]++] = t;
    w.held = EdgesOf(w.face);
    for (const auto& edge : w.held) {
        double record[FORGE_CURVE_RECORD_SIZE] = {};
        edge->GetCurveParams(record);
        w.edges.push_back({edge.p(),
                           NumberOf(edge.p()),
                           {record[0], record[1], record[2]},
                           {record[3], record[4], record[5]},
                           record[6],
                           record[7]});
    }
    w.onFace.assign(w.nodes.size(), 0);
    w.found.resize(w.nodes.size());
}

// True when node `number` of the group mesh lies on the face; `q` takes its closest point.
bool LiesOnFace(const ListedFaceWork& w, const FcxGroupMesh& mesh, int number, double q[5]) {
    const std::array<float, 3>& at = mesh.Vertices[static_cast<size_t>(number - 1)];
    const double p[3] = {at[0], at[1], at[2]};
    return w.face->GetClosestPoint(p, q) == S_OK && Distance(p, q) <= kOnFace;
}

// True when a triangle around nodes[j] has its three corners on the face: the node belongs to
// the face's own mesh. A node of another body's copy of a contact edge lies on the face too,
// a few thousandths of a millimetre from the kept copy's nodes, but only triangles leaving the
// face surround it; taking both rows would make each body mesh the tiny gaps between them.
bool MeshedOnFace(const ListedFaceWork& w, size_t j) {
    for (size_t k = w.first[j]; k < w.first[j + 1]; ++k) {
        const std::array<int, 3>& c = w.corners[w.around[k]];
        if (w.onFace[static_cast<size_t>(c[0])] && w.onFace[static_cast<size_t>(c[1])] &&
            w.onFace[static_cast<size_t>(c[2])])
            return true;
    }
    return false;
}

// What node `number` of the group mesh gives face `f` of the body numbered owner + 1.
NodeOnFace QueryNode(const ListedFaceWork& w, int owner, const FcxGroupMesh& mesh, int number) {
    NodeOnFace out;
    const std::array<float, 3>& at = mesh.Vertices[static_cast<size_t>(number - 1)];
    const double p[3] = {at[0], at[1], at[2]};
    double q[5];
    if (!LiesOnFace(w, mesh, number, q)) return out;
    out.onFace = true;
    for (const FaceEdge& e : w.edges) {
        double qe[4];
        if (e.edge->GetClosestPoint(p, qe) != S_OK || Distance(p, qe) > kOnFace) continue;
        FacetorRestrictPt point;
        const double* on = qe;
        double t = qe[3];
        if (Distance(qe, e.start) <= kOnEnd) {
            on = e.start, t = e.t0;
        } else if (Distance(qe, e.end) <= kOnEnd) {
            on = e.end, t = e.t1;
        }
        point.t = t * kMillimetres;
        point.x = on[0] * kMillimetres, point.y = on[1] * kMillimetres;
        point.z = on[2] * kMillimetres;
        point.EdgeNumber = e.number, point.FaceNumber = w.number;
        point.ObjectIndex = owner, point.Kind = 1;
        out.points.push_back(point);
    }
    if (!out.points.empty()) return out;
    FacetorRestrictPt point;
    point.x = q[0] * kMillimetres, point.y = q[1] * kMillimetres;
    point.z = q[2] * kMillimetres;
    point.u = q[3] * kMillimetres, point.v = q[4] * kMillimetres;
    point.FaceNumber = w.number, point.ObjectIndex = owner, point.Kind = 2;
    out.points.push_back(point);
    return out;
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

void BuildFcxGroupMesh(CSurfaceData* surface, FcxGroupMesh& out, const std::set<int>& skippedTags) {
    out = FcxGroupMesh();
    std::vector<const CTriangleData*> faces;
    faces.reserve(surface->m_FaceArray.size());
    for (const CTriangleData* face : surface->m_FaceArray)
        if (skippedTags.count(face->m_CadFaceTag) == 0) faces.push_back(face);
    // The box tree, most of the work, is built beside the welding: both go by the faces alone.
    RunFcxBeside([&] { out.Tree = FlatBoxTree(WeldedTriangleBoxes(faces)); },
                 [&] {
                     std::unordered_map<WeldKey, int, WeldHash> welded;
                     welded.reserve(surface->m_VertexArray.size());
                     out.Triangles.reserve(faces.size());
                     for (const CTriangleData* face : faces) {
                         std::array<int, 3> v;
                         for (int k = 0; k < 3; ++k)
                             v[k] = WeldedVertex(face->m_Vertex[k], welded, out);
                         if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
                         out.Triangles.push_back(v);
                     }
                 });
    assert(out.Tree.Size() == out.Triangles.size());
}

void COCCGeometry::CollectRequiredPointsOnBody(CComPtr<IForgeBody> body, const FcxGroupMesh& mesh,
                                               GHashTable* listedFaces,
                                               CArray<FacetorRestrictPt>& points) {
    if (!body || mesh.Triangles.empty() || listedFaces == nullptr) return;
    const int owner = NumberOf(body.p()) - 1;
    const auto faces = FacesOf(body.p());
    const ListedFaceSet listed(listedFaces);

    // 1. The listed faces in the body's order, each with its candidate nodes.
    std::vector<ListedFaceWork> work;
    std::vector<int> slot(static_cast<size_t>(mesh.VertexCount()) + 1, 0);
    for (const auto& face : faces) {
        const int f = NumberOf(face.p());
        if (!listed.Contains(face.p(), f)) continue;
        work.push_back({face.p(), f, {}, {}, {}, {}, {}, {}, {}, {}});
        PrepareListedFace(mesh, slot, work.back());
    }

    // 2. Face by face in the body's order, the host queries of the candidate nodes, side by
    // side node by node within the thread budget: one large contact face holds most of a
    // body's nodes, so sharing out faces would leave the team idle. Each query writes only its
    // own slot, and the slots are taken in order: a node gives its points to the first listed
    // face it is meshed on (MeshedOnFace) only, so a node on several (their common edge) to
    // the first of them, and a node met by a face it does not lie on is still there for the
    // face it lies on. A node an earlier face has taken is only asked whether it lies on the
    // face, for the triangles around the others.
    std::vector<char> taken(static_cast<size_t>(mesh.VertexCount()) + 1, 0);
    const int threads = static_cast<int>(GetThreadBudget());
    for (ListedFaceWork& w : work) {
        const int n = static_cast<int>(w.nodes.size());
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads)
        for (int k = 0; k < n; ++k) {
            const size_t j = static_cast<size_t>(k);
            const int number = w.nodes[j];
            if (taken[static_cast<size_t>(number)]) {
                double q[5];
                w.onFace[j] = LiesOnFace(w, mesh, number, q) ? 1 : 0;
            } else {
                w.found[j] = QueryNode(w, owner, mesh, number);
                w.onFace[j] = w.found[j].onFace ? 1 : 0;
            }
        }
        for (size_t j = 0; j < w.nodes.size(); ++j) {
            if (taken[static_cast<size_t>(w.nodes[j])] || !w.found[j].onFace || !MeshedOnFace(w, j))
                continue;
            taken[static_cast<size_t>(w.nodes[j])] = 1;
            for (const FacetorRestrictPt& p : w.found[j].points) points.Add(p);
        }
    }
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
