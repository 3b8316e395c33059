/*
 * Builds a surface of triangles and quadrangles from node and cell arrays given per domain, checks
 * its internal links, frees it, and answers whole-surface questions such as bounds and face
 * counts. BuildMesh makes vertices and faces domain by domain, joins a domain to the earlier ones,
 * drops coinciding faces, and only then has BuildRelationship link up the edges. Faces can sit in
 * a vector and in a hash table: the destructor takes both, IsValid prefers the table, and the
 * simple queries read the vector alone. The m_Flag members are scratch state whose meaning changes
 * between the passes of BuildMesh, so their order matters.
 */
#include <algorithm>
#include <map>
#include <memory>

#include "corvane/DataModelGlobals.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/BBox3f.h"
#include "mfc/Exceptions.h"
#include "quad/internal/QuadSets.h"
#include "trellis/Progress.h"
#include "trellis/QUSurface.h"

using trellis_internal::PointerSet;

namespace {

// Coincidence distance of the weld between domains (millimetres times display scale).
constexpr double kWeldDistance = 1e-9;

// Every face of the surface: the face vector and, when there is one, the face table.
std::vector<CQFACE*> AllFaces(const CQUSurface& s) {
    std::vector<CQFACE*> faces;
    // Insert succeeds only the first time a pointer is given, so a face held by both the vector
    // and the table is returned once.
    PointerSet seen;
    for (CQFACE* f : s.m_FaceArray)
        if (f && seen.Insert(f)) faces.push_back(f);
    if (s.m_FaceTable) {
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, s.m_FaceTable);
        while (g_hash_table_iter_next(&it, &key, nullptr))
            if (seen.Insert(key)) faces.push_back(static_cast<CQFACE*>(key));
    }
    return faces;
}

}  // namespace

CQUSurface::~CQUSurface() {
    // Everything reachable is collected first and deleted once: faces of the vector and the
    // table (edits leave the vector stale), their vertices and those of the vertex vector,
    // and every edge of a face or a vertex (an edge made by AddEdge may have no face yet).
    const std::vector<CQFACE*> faces = AllFaces(*this);
    PointerSet vertexSet, edgeSet;
    std::vector<CQVertex*> vertices;
    std::vector<CQEDGE*> edges;
    auto addVertex = [&](CQVertex* v) {
        if (v && vertexSet.Insert(v)) vertices.push_back(v);
    };
    auto addEdge = [&](CQEDGE* e) {
        if (e && edgeSet.Insert(e)) edges.push_back(e);
    };
    for (CQFACE* f : faces)
        for (int i = 0; i < 4; ++i) addVertex(f->m_Vertex[i]), addEdge(f->m_Edge[i]);
    for (CQVertex* v : m_VertexArray) addVertex(v);
    // The vertex list must be complete by now, because edges without a face are reachable only
    // through the edge vectors of these vertices.
    for (CQVertex* v : vertices)
        for (CQEDGE* e : v->m_EdgeArray) addEdge(e);
    for (CQEDGE* e : edges) {
        // Deleting an edge takes it out of the edge vectors of its ends; with the ends cleared
        // there is nothing to leave, and the vertices are going anyway.
        e->m_Vertex[0] = e->m_Vertex[1] = nullptr;
        delete e;
    }
    for (CQVertex* v : vertices) delete v;
    for (CQFACE* f : faces) delete f;
    if (m_FaceTable) g_hash_table_destroy(m_FaceTable);
}

// Stops at the first broken rule and returns false, with the reason in `why` if the caller passed
// one; on success `why` is left untouched.
bool CQUSurface::IsValid(std::string* why) const {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    std::vector<CQFACE*> live;
    PointerSet liveSet;
    // When a table exists it alone defines the live faces and the vector is not examined, since
    // edits may have left it behind.
    if (m_FaceTable) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, m_FaceTable);
        while (g_hash_table_iter_next(&it, &key, &value)) {
            if (key != value) return fail("face table: key and value differ");
            live.push_back(static_cast<CQFACE*>(key));
            liveSet.Insert(key);
        }
    } else {
        for (CQFACE* f : m_FaceArray) {
            if (!f) return fail("face vector: null entry");
            if (!liveSet.Insert(f)) return fail("face vector: a face listed twice");
            live.push_back(f);
        }
    }
    PointerSet vertexSeen;
    for (CQVertex* v : m_VertexArray)
        if (!v || !vertexSeen.Insert(v)) return fail("vertex vector: null or repeated entry");

    // One filled edge slot anywhere means relations count as built, and from then on an empty edge
    // slot in any live face is an error.
    bool related = false;
    for (CQFACE* f : live)
        for (CQEDGE* e : f->m_Edge) related = related || e;

    PointerSet vertices;
    for (CQFACE* f : live) {
        const int n = f->GetFaceNodeNum();
        if (f->m_bTriangle && (f->m_Vertex[3] || f->m_Edge[3]))
            return fail("triangle: slot 3 in use");
        for (int i = 0; i < n; ++i) {
            CQVertex* a = f->m_Vertex[i];
            // Slot i holds the edge from corner i to the next one, wrapping round: slot 2 of a
            // triangle joins corners 2 and 0, slot 3 of a quadrangle joins corners 3 and 0. The
            // edge itself may run either way.
            CQVertex* b = f->m_Vertex[(i + 1) % n];
            if (!a) return fail("face: empty vertex slot");
            for (int j = 0; j < i; ++j)
                if (f->m_Vertex[j] == a) return fail("face: a vertex in two slots");
            vertices.Insert(a);
            if (!related) continue;
            CQEDGE* e = f->m_Edge[i];
            if (!e) return fail("face: empty edge slot with relations built");
            if (!((e->m_Vertex[0] == a && e->m_Vertex[1] == b) ||
                  (e->m_Vertex[0] == b && e->m_Vertex[1] == a)))
                return fail("face: edge slot breaks the edge slot rule");
            if (std::count(e->m_FaceArray.begin(), e->m_FaceArray.end(), f) != 1)
                return fail("edge: does not list a face of it exactly once");
        }
    }
    if (!related) return true;
    GHashTableIter it;
    gpointer key;
    // Only vertices used by live faces are walked, so an unused entry of the vertex vector does
    // not have its edges checked.
    g_hash_table_iter_init(&it, vertices.Table());
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        auto* v = static_cast<CQVertex*>(key);
        PointerSet others;
        for (CQEDGE* e : v->m_EdgeArray) {
            if (!e || (e->m_Vertex[0] != v && e->m_Vertex[1] != v))
                return fail("vertex: lists an edge that does not end at it");
            if (e->m_Vertex[0] == e->m_Vertex[1]) return fail("edge: both ends the same vertex");
            CQVertex* other = e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0];
            if (std::count(other->m_EdgeArray.begin(), other->m_EdgeArray.end(), e) != 1 ||
                std::count(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e) != 1)
                return fail("edge: not listed exactly once by each end");
            if (!others.Insert(other)) return fail("vertex: two edges to the same vertex");
            for (CQFACE* f : e->m_FaceArray) {
                // A pointer to a face outside the live set must be caught before the next test,
                // which reads the face's slots.
                if (!liveSet.Contains(f)) return fail("edge: lists a face that is not live");
                if (std::find(f->m_Edge, f->m_Edge + f->GetFaceNodeNum(), e) ==
                    f->m_Edge + f->GetFaceNodeNum())
                    return fail("edge: lists a face that does not use it");
            }
        }
    }
    return true;
}

CQUSurface* CQUSurface::BuildMesh(int last, const int* nodeCounts, double*** coordinates,
                                  const int* triangleCounts, int*** triangles,
                                  const int* quadCounts, int*** quadrangles,
                                  CArray<int>& domainCodes) {
    // `last` is the index of the last domain, not a count: with last = 2 the code array needs at
    // least three entries. A value of -1 gives an empty surface.
    if (last + 1 > domainCodes.GetSize()) throw CInvalidArgException();
    // Owned here until the end, so an exception in a later domain also frees the faces and
    // vertices of the earlier ones.
    auto surface = std::make_unique<CQUSurface>();
    for (int d = 0; d <= last; ++d) {
        // 2. Only part cavities and inserts (codes below 0) are read.
        if (domainCodes[d] >= 0) continue;
        const int nodes = nodeCounts[d];
        // Node numbers are checked before anything is made, so a refusal leaks nothing.
        auto check = [&](int*** cells, int count, int corners) {
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < corners; ++c)
                    if (cells[d][k][c] < 1 || cells[d][k][c] > nodes) throw CInvalidArgException();
        };
        check(triangles, triangleCounts[d], 3);
        check(quadrangles, quadCounts[d], 4);
        // 3. The domain's vertices.
        std::vector<CQVertex*> domainNodes(static_cast<size_t>(nodes));
        for (int j = 0; j < nodes; ++j)
            domainNodes[j] = new CQVertex(Vec3f(coordinates[d][j]) * m_AddInDisplayScale);
        // 4. Welded to what is there: nearest existing vertex within the weld distance.
        if (!surface->m_FaceArray.empty()) {
            // The points are taken before this domain's own nodes are added, so coincident nodes
            // within one domain stay separate. Their order matches the vertex vector, which must
            // not change while the tree is in use, as the index found is applied to it directly.
            std::vector<Vec3f> points;
            points.reserve(surface->m_VertexArray.size());
            for (CQVertex* v : surface->m_VertexArray) points.push_back(v->m_Position);
            ANNTree* tree = ANNTtool::MakeAnnTool(points);
            // Taken by reference so that a welded node is replaced in domainNodes itself, and the
            // faces made below then point to the shared vertex.
            for (CQVertex*& v : domainNodes) {
                int index = -1;
                const double distance = ANNTtool::AnnSearchClosedis(tree, v->m_Position, index);
                if (index >= 0 && distance < kWeldDistance) {
                    delete v;
                    v = surface->m_VertexArray[index];
                    // The flag now means "shared with an earlier domain". It keeps the vertex from
                    // being added to the vector twice and later marks faces that may be
                    // interfaces.
                    v->m_Flag = true;
                }
            }
            ANNTtool::DestroyANNkdtree(tree);
        }
        for (CQVertex* v : domainNodes)
            if (!v->m_Flag) surface->m_VertexArray.push_back(v);
        auto addFaces = [&](int*** cells, int count, int corners) {
            for (int k = 0; k < count; ++k) {
                auto* f = new CQFACE;
                f->m_bTriangle = corners == 3;
                // Cell node numbers start at 1, so number 1 is domainNodes[0].
                for (int c = 0; c < corners; ++c) f->m_Vertex[c] = domainNodes[cells[d][k][c] - 1];
                surface->m_FaceArray.push_back(f);
            }
        };
        addFaces(triangles, triangleCounts[d], 3);
        addFaces(quadrangles, quadCounts[d], 4);
    }
    // 5.-6. Faces on welded vertices only may be an interface: faces of the same kind on the
    // same vertices are both removed.
    std::map<std::vector<CQVertex*>, std::vector<CQFACE*>> byCorners;
    for (CQFACE* f : surface->m_FaceArray) {
        f->m_AttachData = 0;
        f->m_Flag = std::all_of(f->m_Vertex, f->m_Vertex + f->GetFaceNodeNum(),
                                [](CQVertex* v) { return v->m_Flag; });
        // A face with even one unwelded vertex is never compared, so repeated faces inside a
        // single domain are kept unless all their corners are welded.
        if (!f->m_Flag) continue;
        std::vector<CQVertex*> key(f->m_Vertex, f->m_Vertex + f->GetFaceNodeNum());
        // Sorting makes the key independent of starting corner and direction, so A, B, C matches
        // C, B, A from the other side. Key lengths differ between kinds, so a quadrangle facing
        // two triangles is not matched and all three stay.
        std::sort(key.begin(), key.end());
        byCorners[key].push_back(f);
    }
    for (auto& [key, group] : byCorners)
        if (group.size() > 1)
            for (CQFACE* f : group) f->m_AttachData = 1;
    // 7.-8. Interface faces go, and with them the vertices only they used (and any vertex no
    // face uses at all).
    std::vector<CQVertex*> allVertices;
    allVertices.swap(surface->m_VertexArray);
    // From here the vertex flag means "used by a kept face"; the weld marks have served their
    // purpose.
    for (CQVertex* v : allVertices) v->m_Flag = false;
    std::vector<CQFACE*> kept;
    for (CQFACE* f : surface->m_FaceArray) {
        if (f->m_AttachData == 1) {
            delete f;
            continue;
        }
        kept.push_back(f);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            CQVertex* v = f->m_Vertex[i];
            // The vertex vector is refilled in the order kept faces first use each vertex, so its
            // numbering differs from the input.
            if (!v->m_Flag) surface->m_VertexArray.push_back(v);
            v->m_Flag = true;
        }
        f->m_Flag = false;
    }
    surface->m_FaceArray.swap(kept);
    // Deletion waits until all faces have been visited, because a corner of a removed face may
    // still belong to a kept one.
    for (CQVertex* v : allVertices)
        if (!v->m_Flag) delete v;
    // 9. Relations (which also clear the vertex flags).
    surface->BuildRelationship(false, surface.get());
    // Ownership passes to the caller.
    return surface.release();
}

void CQUSurface::FindMinMax(Vec3f& lowest, Vec3f& highest) {
    BBox3f box;
    box.Init();
    // Bounds come from face corners in the face vector, so vertices without a face do not count.
    for (CQFACE* f : m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) box.Update(f->m_Vertex[i]->m_Position);
    lowest = box.m_Min;
    highest = box.m_Max;
}

bool CQUSurface::HaveQData(CQUSurface* surface) {
    // A null argument means this surface. With no faces the answer is false.
    CQUSurface* s = surface ? surface : this;
    return std::any_of(s->m_FaceArray.begin(), s->m_FaceArray.end(),
                       [](CQFACE* f) { return !f->m_bTriangle; });
}

void CQUSurface::FindTriangleQuadNum(int& triangles, int& quadrangles) {
    triangles = quadrangles = 0;
    // The conditional yields a reference to one of the two counters, and that one is incremented.
    for (CQFACE* f : m_FaceArray) ++(f->m_bTriangle ? triangles : quadrangles);
}

void CQUSurface::SetProcess_Bar_step(int value) { m_process_bar_step = value; }

void CQUSurface::SetProcess_Bar_int(int value) { m_process_bar_int = value; }

// Has the callback signature of g_hash_table_foreach; only the key, a face, is used. It clears
// m_Flag and leaves m_AttachData alone.
void CQUSurface::SearchAllattachdata(gpointer key, gpointer, gpointer) {
    static_cast<CQFACE*>(key)->m_Flag = false;
}

void CQUSurface::SetAllFlagsToFalse(gpointer key, gpointer, gpointer) {
    auto* f = static_cast<CQFACE*>(key);
    // Edges and vertices shared by several faces are cleared repeatedly, which is harmless. Edge
    // slots can be null while relations are not built.
    for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
        if (f->m_Edge[i]) f->m_Edge[i]->m_Flag = false;
        if (f->m_Vertex[i]) f->m_Vertex[i]->m_Flag = false;
    }
    f->m_Flag = false;
}
