// Per-group numbering of the host bodies' entities and the tables of their coincidences with
// the groups' listed faces.
#include "surfacemesh/internal/BodyEntityTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeBody.h"
#include "forge/ForgeCoEdge.h"
#include "forge/ForgeEdge.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeFace.h"
#include "forge/ForgeLoop.h"
#include "forge/ForgeSurface.h"
#include "forge/ForgeVertex.h"
#include "surfacemesh/internal/FaceBoxTree.h"
#include "surfacemesh/internal/HostEntities.h"
#include "trellis/ThreadBudget.h"

CArray<CArray<int>> GroupEntityRanges;
GHashTable* BodyEntityTables = nullptr;

namespace {

using namespace host_entities;

constexpr double kOnTolerance = 1e-5;   // an entity lies on another within this
constexpr double kEndTolerance = 1e-6;  // a point is an edge's end within this
constexpr double kBoxMargin = 1e-6;     // boxes are widened by this before overlap tests

// \name Host entities and their numbers
template <class T>
void SetNumber(T* entity, LONG id) {
    entity->SetEntityId(static_cast<LONG>(ForgeEntityKey), id);
}

std::vector<CComPtr<IForgeVertex>> VerticesOf(IForgeBody* body) {
    return ListOf<IForgeVertex>(body, &IForgeBody::GetVertexCount, &IForgeBody::GetVertices);
}
// The edges of the face's loops, loop by loop.
std::vector<CComPtr<IForgeEdge>> LoopEdgesOf(IForgeFace* face) {
    std::vector<CComPtr<IForgeEdge>> out;
    for (const CComPtr<IForgeLoop>& loop :
         ListOf<IForgeLoop>(face, &IForgeFace::GetLoopCount, &IForgeFace::GetLoops))
        for (const CComPtr<IForgeEdge>& edge :
             ListOf<IForgeEdge>(loop.p(), &IForgeLoop::GetEdgeCount, &IForgeLoop::GetEdges))
            out.push_back(edge);
    return out;
}
// The start and end vertex of an edge (either may be null).
std::pair<CComPtr<IForgeVertex>, CComPtr<IForgeVertex>> EndsOf(IForgeEdge* edge) {
    CComPtr<IForgeVertex> start, end;
    edge->GetStartVertex(&start);
    edge->GetEndVertex(&end);
    return {start, end};
}
double Distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}
// Distance from p to the face or edge (its closest point), or a huge value when the host
// gives no answer.
double FaceDistance(IForgeFace* face, const double* p) {
    double r[5];
    return face->GetClosestPoint(p, r) == S_OK ? Distance(p, r) : HUGE_VAL;
}
double EdgeDistance(IForgeEdge* edge, const double* p) {
    double r[4];
    return edge->GetClosestPoint(p, r) == S_OK ? Distance(p, r) : HUGE_VAL;
}
// The point at the middle of the edge's parameter range; false when the host cannot say.
bool MiddleOf(IForgeEdge* edge, double* p) {
    double record[FORGE_CURVE_RECORD_SIZE] = {};
    if (edge->GetCurveParams(record) != S_OK) return false;
    return edge->Evaluate(0.5 * (record[6] + record[7]), 0, p) == S_OK;
}
LONG BodyNumberOf(IForgeFace* face) {
    CComPtr<IForgeBody> body;
    face->GetBody(&body);
    return NumberOf(body.p());
}

// \name Numbering of one group
struct PassCounter {
    LONG last = 0;
    LONG first = 0;  // first number given in the current pass, 0 for none
    template <class T>
    void Give(T* entity) {
        if (entity == nullptr || NumberOf(entity) != 0) return;
        SetNumber(entity, ++last);
        if (first == 0) first = last;
    }
};

CArray<int> NumberGroup(const std::vector<IForgeBody*>& bodies) {
    PassCounter face, edge, vertex;
    for (IForgeBody* body : bodies) {
        for (const auto& v : VerticesOf(body)) SetNumber(v.p(), 0);
        for (const auto& e : EdgesOf(body)) SetNumber(e.p(), 0);
        for (const auto& f : FacesOf(body)) SetNumber(f.p(), 0);
        for (const auto& f : FacesOf(body)) {
            face.Give(f.p());
            for (const auto& e : LoopEdgesOf(f)) {
                edge.Give(e.p());
                const auto ends = EndsOf(e);
                vertex.Give(ends.first.p());
                vertex.Give(ends.second.p());
            }
        }
    }
    CArray<int> ranges;
    ranges.SetSize(kGroupEntityRangeCount);
    ranges[kFirstFace] = face.first;
    ranges[kFirstEdge] = edge.first;
    ranges[kFirstVertex] = vertex.first;
    ranges[kLastFace] = face.last;
    ranges[kLastFaceEdge] = edge.last;
    ranges[kLastFaceVertex] = vertex.last;
    edge.first = vertex.first = 0;
    for (IForgeBody* body : bodies)
        for (const auto& e : EdgesOf(body)) {
            edge.Give(e.p());
            const auto ends = EndsOf(e);
            vertex.Give(ends.first.p());
            vertex.Give(ends.second.p());
        }
    ranges[kFirstPassEdge] = edge.first;
    ranges[kLastPassEdge] = edge.first != 0 ? edge.last : 0;
    vertex.first = 0;
    for (IForgeBody* body : bodies)
        for (const auto& v : VerticesOf(body)) vertex.Give(v.p());
    ranges[kFirstPassVertex] = vertex.first;
    ranges[kLastPassVertex] = vertex.first != 0 ? vertex.last : 0;
    return ranges;
}

// \name Coincidence records
// Frees one set of records.
void DestroySet(gpointer set) {
    GHashTable* records = static_cast<GHashTable*>(set);
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, records);
    while (g_hash_table_iter_next(&it, &key, &value)) g_free(key);
    g_hash_table_destroy(records);
}
GHashTable* NewNumberTable() {
    return g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, DestroySet);
}
GHashTable* SetOf(GHashTable* table, LONG number) {
    gpointer key = GINT_TO_POINTER(static_cast<int>(number));
    auto* set = static_cast<GHashTable*>(g_hash_table_lookup(table, key));
    if (set == nullptr) {
        set = g_hash_table_new(g_direct_hash, g_direct_equal);
        g_hash_table_insert(table, key, set);
    }
    return set;
}
// True when the set holds a record for which `match` is true.
template <class Record, class Match>
bool Holds(GHashTable* set, Match match) {
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, &value))
        if (match(*static_cast<const Record*>(key))) return true;
    return false;
}
template <class Record>
void Add(GHashTable* set, const Record& record) {
    auto* copy = g_new(Record, 1);
    *copy = record;
    g_hash_table_add(set, copy);
}
void AddEntity(GHashTable* set, int32_t body, int32_t face, int32_t edge, int32_t vertex) {
    const bool known = Holds<EntityCoincidence>(set, [&](const EntityCoincidence& r) {
        return r.Body == body && r.Face == face && r.Edge == edge && r.Vertex == vertex;
    });
    if (!known) Add(set, EntityCoincidence{body, face, edge, vertex});
}

// \name Listed faces in a bounding-box tree
// The listed faces of a group's bodies (referenced while the tree is used), in listing order.
std::vector<CComPtr<IForgeFace>> ListedFacesOf(const CArray<CSurfaceData*>& objects, int group,
                                               GHashTable* listed) {
    std::vector<CComPtr<IForgeFace>> faces;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CSurfaceData* object = objects[i];
        if (object == nullptr || object->m_GroupNumber != group || object->m_HostBodyIndex < 0 ||
            listed == nullptr)
            continue;
        auto* table = static_cast<GHashTable*>(
            g_hash_table_lookup(listed, GINT_TO_POINTER(object->m_HostBodyIndex + 1)));
        for (IForgeFace* face : host_entities::ValuesOf<IForgeFace>(table))
            faces.emplace_back(face);
    }
    return faces;
}

struct ListedFaces {
    std::vector<CComPtr<IForgeFace>> held;
    FaceBoxTree tree;

    ListedFaces(const CArray<CSurfaceData*>& objects, int group, GHashTable* listed)
        : held(ListedFacesOf(objects, group, listed)), tree(Raw(held), kBoxMargin) {}

    // The listed faces whose boxes meet `box` widened by kBoxMargin, in listing order.
    std::vector<IForgeFace*> Meeting(const double* lo, const double* hi) const {
        return tree.Meeting(lo, hi);
    }

private:
    static std::vector<IForgeFace*> Raw(const std::vector<CComPtr<IForgeFace>>& faces) {
        std::vector<IForgeFace*> out;
        for (const auto& face : faces) out.push_back(face.p());
        return out;
    }
};

// \name Interior point of a face
// True when `p` is the surface's point at (u, v), lies on the face and off its edges. The
// edges are asked first: a point on a curve is found far faster than one on a surface, and
// on a narrow face nearly every candidate lies near an edge.
bool AcceptInterior(IForgeFace* face, IForgeSurface* surface,
                    const std::vector<CComPtr<IForgeEdge>>& edges, double u, double v, double* p) {
    double values[6];
    if (surface == nullptr || surface->Evaluate(u, v, 0, 0, values) != S_OK) return false;
    std::copy_n(values, 3, p);
    for (const auto& edge : edges)
        if (EdgeDistance(edge, p) <= kOnTolerance) return false;
    return FaceDistance(face, p) <= kOnTolerance;
}

// True when the face is too small to hold a point off its edges: such a point is the centre
// of a disc of radius kOnTolerance inside the face, so the face's area is at least the
// disc's. Specks and slivers a few micrometres wide would otherwise cost the whole search.
bool TooSmallForInterior(IForgeFace* face) {
    double area = 0.0;
    return face->GetArea(&area) == S_OK && std::fabs(area) < M_PI * kOnTolerance * kOnTolerance;
}

// A point inside the face: the centre of its parameter box, then points on the box's diagonals
// on finer and finer grids, at most kInteriorPointLevels of them. False when none is found.
bool InteriorPoint(IForgeFace* face, double* p) {
    double box[4];
    CComPtr<IForgeSurface> surface;
    if (face->GetUVBounds(box) != S_OK || face->GetSurface(&surface) != S_OK) return false;
    if (TooSmallForInterior(face)) return false;
    const std::vector<CComPtr<IForgeEdge>> edges = EdgesOf(face);
    const double uc = 0.5 * (box[0] + box[1]), vc = 0.5 * (box[2] + box[3]);
    const auto tryAt = [&](double u, double v) {
        return AcceptInterior(face, surface, edges, std::clamp(u, box[0], box[1]),
                              std::clamp(v, box[2], box[3]), p);
    };
    if (tryAt(uc, vc)) return true;
    for (int level = 1; level <= kInteriorPointLevels; ++level) {
        const int n = 1 << level;
        const double du = std::abs(box[1] - box[0]) / n, dv = std::abs(box[3] - box[2]) / n;
        for (int k = 1; k <= n / 2; ++k) {
            // k = 2, 4, ... below n are the places of the coarser levels.
            if (k > 1 && k < n && (k & (k - 1)) == 0) continue;
            const double signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
            for (int s = k == 1 ? 1 : 0; s < 4; ++s)
                if (tryAt(uc + signs[s][0] * k * du, vc + signs[s][1] * k * dv)) return true;
        }
    }
    return false;
}

// \name Coincidences of one group
struct GroupTables {
    BodyEntityTableRecord* record;
    std::map<LONG, CComPtr<IForgeFace>> faces;
    std::map<LONG, CComPtr<IForgeEdge>> edges;
    std::map<LONG, CComPtr<IForgeVertex>> vertices;
};

// A listed face that a face of the group lies on, with the face's edges that lie on the listed
// face's edges (the face's edge number, the listed face's edge number).
struct FaceHit {
    FaceCoincidence face;
    std::vector<std::pair<LONG, LONG>> edges;
};

// The listed faces `face` lies on, in listing order. Only asks the host, so that the faces of
// a group can be looked at side by side.
std::vector<FaceHit> FaceHits(IForgeFace* face, const ListedFaces& listed) {
    std::vector<FaceHit> out;
    double p[3];
    if (!InteriorPoint(face, p)) return out;
    // The listed faces are few and each is tested exactly: a loose box to find them spares
    // the tight box of every face of the group.
    double box[6];
    if (face->GetEnclosingBox(box) != S_OK) return out;
    const std::vector<CComPtr<IForgeEdge>> faceEdges = EdgesOf(face);
    for (IForgeFace* other : listed.Meeting(box, box + 3)) {
        LONG same = FORGE_FACES_DIFFER;
        other->CompareWith(face, kOnTolerance, &same);
        if (same != FORGE_FACES_COINCIDE && FaceDistance(other, p) > kOnTolerance) continue;
        FaceHit hit{
            {static_cast<int32_t>(BodyNumberOf(other)), static_cast<int32_t>(NumberOf(other))}, {}};
        const std::vector<CComPtr<IForgeEdge>> otherEdges = EdgesOf(other);
        for (const auto& edge : faceEdges) {
            double m[3];
            if (!MiddleOf(edge, m)) continue;
            for (const auto& candidate : otherEdges) {
                if (EdgeDistance(candidate, m) > kOnTolerance) continue;
                hit.edges.emplace_back(NumberOf(edge.p()), NumberOf(candidate.p()));
                break;
            }
        }
        out.push_back(std::move(hit));
    }
    return out;
}

// The faces of the group are looked at side by side within the job's threads; what they found
// goes into the tables face by face in number order, as one after another would put it.
void FaceCoincidences(GroupTables& g, const ListedFaces& listed) {
    const std::vector<std::pair<const LONG, CComPtr<IForgeFace>>> faces(g.faces.begin(),
                                                                        g.faces.end());
    std::vector<std::vector<FaceHit>> found(faces.size());
    RunSideBySide(static_cast<unsigned int>(faces.size()),
                  [&](unsigned int i) { found[i] = FaceHits(faces[i].second, listed); });
    for (size_t i = 0; i < faces.size(); ++i) {
        GHashTable* set = SetOf(g.record->FaceTable, faces[i].first);
        for (const FaceHit& hit : found[i]) {
            if (!Holds<FaceCoincidence>(set, [&](const FaceCoincidence& r) {
                    return r.Body == hit.face.Body && r.Face == hit.face.Face;
                }))
                Add(set, hit.face);
            for (const auto& [edge, candidate] : hit.edges)
                AddEntity(SetOf(g.record->EdgeTable, edge), hit.face.Body, 0,
                          static_cast<int32_t>(candidate), 0);
        }
    }
}

// Where the point `p` of an edge or vertex lies on the listed faces near it.
void PointCoincidences(const ListedFaces& listed, const double* p, GHashTable* set,
                       bool vertexEnds) {
    for (IForgeFace* other : listed.Meeting(p, p)) {
        if (FaceDistance(other, p) > kOnTolerance) continue;
        const int32_t body = static_cast<int32_t>(BodyNumberOf(other));
        bool onEdge = false;
        for (const auto& edge : EdgesOf(other)) {
            if (EdgeDistance(edge, p) > kOnTolerance) continue;
            onEdge = true;
            int32_t vertex = 0;
            if (vertexEnds) {
                const auto ends = EndsOf(edge);
                for (IForgeVertex* end : {ends.first.p(), ends.second.p()}) {
                    double q[3];
                    if (vertex == 0 && end != nullptr && end->GetPoint(q) == S_OK &&
                        Distance(p, q) <= kEndTolerance)
                        vertex = static_cast<int32_t>(NumberOf(end));
                }
            }
            if (vertex != 0) {
                AddEntity(set, body, 0, 0, vertex);
            } else {
                AddEntity(set, body, 0, static_cast<int32_t>(NumberOf(edge.p())), 0);
            }
            break;
        }
        if (!onEdge) AddEntity(set, body, static_cast<int32_t>(NumberOf(other)), 0, 0);
    }
}

void BuildGroupCoincidences(int group, const std::vector<IForgeBody*>& bodies,
                            const CArray<int>& ranges, const CArray<CSurfaceData*>& objects,
                            GHashTable* listedFaces) {
    ListedFaces listed(objects, group, listedFaces);
    gpointer key = GINT_TO_POINTER(group + 1);
    auto* record = static_cast<BodyEntityTableRecord*>(g_hash_table_lookup(BodyEntityTables, key));
    if (record == nullptr) {
        record = g_new0(BodyEntityTableRecord, 1);
        record->FaceTable = NewNumberTable();
        record->EdgeTable = NewNumberTable();
        record->VertexTable = NewNumberTable();
        g_hash_table_insert(BodyEntityTables, key, record);
    }
    GroupTables g{record, {}, {}, {}};
    for (IForgeBody* body : bodies) {
        for (const auto& v : VerticesOf(body)) {
            SetOf(record->VertexTable, NumberOf(v.p()));
            g.vertices[NumberOf(v.p())] = v;
        }
        for (const auto& e : EdgesOf(body)) {
            SetOf(record->EdgeTable, NumberOf(e.p()));
            g.edges[NumberOf(e.p())] = e;
        }
        for (const auto& f : FacesOf(body)) {
            SetOf(record->FaceTable, NumberOf(f.p()));
            g.faces[NumberOf(f.p())] = f;
        }
    }
    if (listed.tree.Empty()) return;
    FaceCoincidences(g, listed);
    if (ranges[kFirstPassEdge] != 0)
        for (LONG n = ranges[kFirstPassEdge]; n <= ranges[kLastPassEdge]; ++n) {
            double m[3];
            auto it = g.edges.find(n);
            if (it != g.edges.end() && MiddleOf(it->second, m))
                PointCoincidences(listed, m, SetOf(record->EdgeTable, n), false);
        }
    if (ranges[kFirstPassVertex] != 0)
        for (LONG n = ranges[kFirstPassVertex]; n <= ranges[kLastPassVertex]; ++n) {
            double p[3];
            auto it = g.vertices.find(n);
            if (it != g.vertices.end() && it->second->GetPoint(p) == S_OK)
                PointCoincidences(listed, p, SetOf(record->VertexTable, n), true);
        }
}

void DestroyGroupRecord(gpointer data) {
    auto* record = static_cast<BodyEntityTableRecord*>(data);
    for (GHashTable* table : {record->FaceTable, record->EdgeTable, record->VertexTable})
        if (table != nullptr) g_hash_table_destroy(table);
    g_free(record);
}

}  // namespace

void COCCGeometry::BuildBodyEntityTables(CArray<CSurfaceData*>& objects,
                                         CArray<GHashTable*>* groups, GHashTable* listedFaces) {
    // 1. A clean start, one range array per group.
    FreeBodyEntityTables(&BodyEntityTables, GroupEntityRanges);
    if (groups == nullptr) return;
    GroupEntityRanges.SetSize(groups->GetSize());
    // 2. Numbers, group by group.
    for (int i = 0; i < groups->GetSize(); ++i) {
        if ((*groups)[i] == nullptr) continue;
        GroupEntityRanges[i] = NumberGroup(BodiesOf((*groups)[i]));
    }
    // 3. Coincidences with the listed faces.
    BodyEntityTables =
        g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, DestroyGroupRecord);
    for (int i = 0; i < groups->GetSize(); ++i) {
        if ((*groups)[i] == nullptr) continue;
        BuildGroupCoincidences(i, BodiesOf((*groups)[i]), GroupEntityRanges[i], objects,
                               listedFaces);
    }
}

void COCCGeometry::FreeBodyEntityTables(GHashTable** tables, CArray<CArray<int>>& ranges) {
    ranges.RemoveAll();
    if (tables != nullptr && *tables != nullptr) {
        g_hash_table_destroy(*tables);
        *tables = nullptr;
    }
}
