#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "common/HostViewScope.h"
#include "common/SurfaceFixtures.h"
#include "trellis/SpareEdges.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

// Every relation invariant after a full build: slot i joins nodes i and i+1, each edge lists
// exactly the face slots that use it, each node lists each incident edge once.
void ExpectConsistentRelations(CSurfaceData* s) {
    for (CTriangleData* f : s->m_FaceArray) {
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            CEdgeData* e = f->m_Edge[i];
            ASSERT_NE(e, nullptr);
            CVertexData* a = f->m_Vertex[i];
            CVertexData* b = f->m_Vertex[(i + 1) % n];
            EXPECT_TRUE((e->m_Vertex[0] == a && e->m_Vertex[1] == b) ||
                        (e->m_Vertex[0] == b && e->m_Vertex[1] == a));
            EXPECT_NE(std::find(e->m_FaceArray.begin(), e->m_FaceArray.end(), f),
                      e->m_FaceArray.end());
            for (CVertexData* v : {a, b})
                EXPECT_EQ(std::count(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e), 1);
        }
    }
}

int node(CSurfaceData* s, const CVertexData* v) {
    return int(std::find(s->m_VertexArray.begin(), s->m_VertexArray.end(), v) -
               s->m_VertexArray.begin());
}

void ExpectNoRelations(CSurfaceData* s) {
    for (CTriangleData* f : s->m_FaceArray)
        for (CEdgeData* e : f->m_Edge) EXPECT_EQ(e, nullptr);
    for (CVertexData* v : s->m_VertexArray) EXPECT_TRUE(v->m_EdgeArray.empty());
}

using Builder = std::function<CSurfaceData*(CSurfaceData*)>;
const std::vector<std::pair<const char*, Builder>> kBuilders = {
    {"BuildRelationship",
     [](CSurfaceData* s) { return m_DataSurfaceTool.BuildRelationship(true, s, false); }},
    {"BuildRelationship_New",
     [](CSurfaceData* s) { return m_DataSurfaceTool.BuildRelationship_New(true, s, false); }},
};

// The relations of a surface in node and face numbers: edges are numbered as the face slots
// first meet them, so two builds that link the same way give equal records whatever the edge
// objects' addresses.
struct RelationRecord {
    std::vector<std::vector<int>> faceEdges;    // per face, the edge of each slot
    std::vector<std::pair<int, int>> edgeEnds;  // per edge, its two nodes in order
    std::vector<std::vector<int>> edgeFaces;    // per edge, its faces in list order
    std::vector<std::vector<int>> nodeEdges;    // per node, its edges in list order
    bool operator==(const RelationRecord& o) const {
        return faceEdges == o.faceEdges && edgeEnds == o.edgeEnds && edgeFaces == o.edgeFaces &&
               nodeEdges == o.nodeEdges;
    }
};

RelationRecord Record(CSurfaceData* s) {
    std::map<const void*, int> node, face, edge;
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i) node[s->m_VertexArray[i]] = int(i);
    for (size_t i = 0; i < s->m_FaceArray.size(); ++i) face[s->m_FaceArray[i]] = int(i);
    RelationRecord r;
    std::vector<CEdgeData*> edges;
    for (CTriangleData* f : s->m_FaceArray) {
        r.faceEdges.emplace_back();
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            CEdgeData* e = f->m_Edge[k];
            if (e && edge.emplace(e, int(edges.size())).second) edges.push_back(e);
            r.faceEdges.back().push_back(e ? edge[e] : -1);
        }
    }
    for (CEdgeData* e : edges) {
        r.edgeEnds.emplace_back(node.at(e->m_Vertex[0]), node.at(e->m_Vertex[1]));
        r.edgeFaces.emplace_back();
        for (CTriangleData* f : e->m_FaceArray) r.edgeFaces.back().push_back(face.at(f));
    }
    for (CVertexData* v : s->m_VertexArray) {
        r.nodeEdges.emplace_back();
        for (CEdgeData* e : v->m_EdgeArray)
            r.nodeEdges.back().push_back(edge.count(e) ? edge[e] : -1);
    }
    return r;
}

// The relations as the plain one-edge-at-a-time builder links them, in numbers: a face slot
// takes the first edge in the list of its second node that has the first node as an end, else a
// new edge from the first node to the second, listed on the first node, then on the second.
RelationRecord ReferenceRecord(CSurfaceData* s) {
    std::map<const void*, int> node;
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i) node[s->m_VertexArray[i]] = int(i);
    RelationRecord r;
    r.nodeEdges.resize(s->m_VertexArray.size());
    for (size_t i = 0; i < s->m_FaceArray.size(); ++i) {
        CTriangleData* f = s->m_FaceArray[i];
        const int n = f->GetNodeCount();
        r.faceEdges.emplace_back();
        for (int k = 0; k < n; ++k) {
            const int a = node.at(f->m_Vertex[k]), b = node.at(f->m_Vertex[(k + 1) % n]);
            int found = -1;
            for (int e : r.nodeEdges[b])
                if (r.edgeEnds[e].first == a || r.edgeEnds[e].second == a) {
                    found = e;
                    break;
                }
            if (found < 0) {
                found = int(r.edgeEnds.size());
                r.edgeEnds.emplace_back(a, b);
                r.edgeFaces.emplace_back();
                r.nodeEdges[a].push_back(found);
                r.nodeEdges[b].push_back(found);
            }
            r.faceEdges.back().push_back(found);
            r.edgeFaces[found].push_back(int(i));
        }
    }
    return r;
}

// A 3 x 3 grid with a hole (two middle triangles gone), a fin on an inner edge (three faces on
// one pair), a triangle running a shared edge the same way as its neighbour, and a quadrangle
// on the grid's border.
SurfacePtr HoleFinAndQuad() {
    SurfacePtr s = Grid(3, 1.0);
    for (CTriangleData* f : {s->m_FaceArray[8], s->m_FaceArray[9]}) {
        s->m_FaceArray.erase(std::find(s->m_FaceArray.begin(), s->m_FaceArray.end(), f));
        g_hash_table_remove(s->m_FaceTable, f);
        delete f;
    }
    const int top = int(s->m_VertexArray.size());
    for (const Vec3f& p :
         {Vec3f(0.5, 0.5, 1), Vec3f(1.5, -1, 0), Vec3f(2.5, -1, 0), Vec3f(0.5, -0.5, 0)})
        s->m_VertexArray.push_back(new CVertexData(p));
    CTriangleData* first = s->m_FaceArray[0];
    const int a = node(s.get(), first->m_Vertex[0]), b = node(s.get(), first->m_Vertex[1]);
    AddFace(s.get(), {a, b, top});               // fin: same way as the first face
    AddFace(s.get(), {1, 2, top + 2, top + 1});  // quadrangle below the grid
    AddFace(s.get(), {0, 1, top + 3});           // runs 0-1 as the first face does
    return s;
}

}  // namespace

TEST(SurfaceRelations, RebuildsFromKeptEdgesLinkAsThePlainBuilder) {
    trellis::ReleaseSpareEdges();
    SurfacePtr s = HoleFinAndQuad();
    SurfacePtr other = Cube();
    const RelationRecord expected = ReferenceRecord(s.get());
    // Fresh edges, then edges the surface itself gave back, then edges of another surface,
    // their marks and attach words dirtied before they went.
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    EXPECT_EQ(Record(s.get()), expected);
    ASSERT_EQ(expected.edgeEnds.size(), size_t(m_DataSurfaceTool.Number_Edge(s.get())));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CSurfaceData* giver = round == 0 ? s.get() : other.get();
        if (round == 1) m_DataSurfaceTool.BuildRelationship(true, other.get(), false);
        std::vector<CEdgeData*> edges;
        m_DataSurfaceTool.Surface_Edge_Array(giver, edges);
        for (CEdgeData* e : edges) e->m_Flag = 1, e->m_AttachData = 9;
        m_DataSurfaceTool.RemoveAllRelation(s.get());
        if (round == 1) m_DataSurfaceTool.RemoveAllRelation(other.get());
        EXPECT_GE(trellis::SpareEdgeCount(), edges.size());
        m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
        EXPECT_EQ(Record(s.get()), expected);
        ExpectConsistentRelations(s.get());
        m_DataSurfaceTool.Surface_Edge_Array(s.get(), edges);
        for (CEdgeData* e : edges) {
            EXPECT_EQ(e->m_Flag, 0);
            EXPECT_EQ(e->m_AttachData, -1);
        }
    }
    trellis::ReleaseSpareEdges();
    m_DataSurfaceTool.RemoveAllRelation(s.get());
    EXPECT_EQ(trellis::SpareEdgeCount(), expected.edgeEnds.size());
    trellis::ReleaseSpareEdges();
    EXPECT_EQ(trellis::SpareEdgeCount(), 0u);
    ExpectNoRelations(s.get());
}

// Kept edges are held only from a take-down to the next build on the same thread: a build of
// a small surface, by either builder, frees what it did not take; a take-down on another thread
// keeps its edges there, and they go when that thread ends.
TEST(SurfaceRelations, KeptEdgesGoWithTheNextBuildOnTheirThread) {
    for (const auto& [name, build] : kBuilders) {
        SCOPED_TRACE(name);
        trellis::ReleaseSpareEdges();
        SurfacePtr large = Grid(8, 1.0);
        m_DataSurfaceTool.BuildRelationship(false, large.get(), false);
        SurfacePtr small = TwoTriangles();
        const size_t edges = size_t(m_DataSurfaceTool.Number_Edge(large.get()));
        m_DataSurfaceTool.RemoveAllRelation(large.get());
        EXPECT_EQ(trellis::SpareEdgeCount(), edges);
        build(small.get());
        EXPECT_EQ(trellis::SpareEdgeCount(), 0u);
        ExpectConsistentRelations(small.get());
        size_t keptThere = 0;
        std::thread([&] {
            build(large.get());
            m_DataSurfaceTool.RemoveAllRelation(large.get());
            keptThere = trellis::SpareEdgeCount();
        }).join();
        EXPECT_EQ(keptThere, edges);
        EXPECT_EQ(trellis::SpareEdgeCount(), 0u);
    }
}

TEST(SurfaceRelations, SharedEdgeRunsAsTheFirstFace) {
    SurfacePtr s = TwoTriangles();
    ASSERT_EQ(m_DataSurfaceTool.BuildRelationship(false, s.get(), false), s.get());
    CTriangleData* first = s->m_FaceArray[0];
    CTriangleData* second = s->m_FaceArray[1];
    CEdgeData* shared = first->m_Edge[1];  // nodes 1 -> 2 of the first face
    EXPECT_EQ(second->m_Edge[0], shared);  // nodes 2 -> 1 of the second face
    EXPECT_EQ(shared->m_Vertex[0], s->m_VertexArray[1]);
    EXPECT_EQ(shared->m_Vertex[1], s->m_VertexArray[2]);
    EXPECT_EQ(shared->m_FaceArray, (std::vector<CTriangleData*>{first, second}));
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 5);
    EXPECT_FALSE(m_DataEdgeTool.IsBoundaryEdge(shared));
    EXPECT_TRUE(m_DataEdgeTool.IsBoundaryEdge(first->m_Edge[0]));
    EXPECT_EQ(m_DataSurfaceTool.TwoVertexIsEdge(s->m_VertexArray[2], s->m_VertexArray[1]), shared);
    EXPECT_EQ(m_DataSurfaceTool.TwoVertexIsEdge(s->m_VertexArray[0], s->m_VertexArray[3]), nullptr);
    ExpectConsistentRelations(s.get());
    m_DataSurfaceTool.RemoveAllRelation(s.get());
    ExpectNoRelations(s.get());
}

TEST(SurfaceRelations, BuildersAgreeOnTopologyOverAFixtureTable) {
    const std::vector<std::pair<const char*, std::function<SurfacePtr()>>> meshes = {
        {"tetrahedron", Tetrahedron},
        {"cube", Cube},
        {"strip", [] { return QuadStrip(3); }},
        {"fin", Fin},
        {"bow-tie", BowTie}};
    const std::map<std::string, int> edgeCounts = {
        {"tetrahedron", 6}, {"cube", 18}, {"strip", 10}, {"fin", 7}, {"bow-tie", 6}};
    for (const auto& [name, make] : meshes) {
        for (const auto& [builderName, build] : kBuilders) {
            SCOPED_TRACE(std::string(name) + " / " + builderName);
            SurfacePtr s = make();
            build(s.get());
            ExpectConsistentRelations(s.get());
            EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), edgeCounts.at(name));
            // Building again with remove-first gives the same edge count, no leak.
            build(s.get());
            EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), edgeCounts.at(name));
            m_DataSurfaceTool.RemoveAllRelation(s.get());
            ExpectNoRelations(s.get());
        }
    }
}

TEST(SurfaceRelations, ThreeFacesOnOnePairMakeOneNonManifoldEdge) {
    SurfacePtr s = Fin();
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    CEdgeData* e = m_DataSurfaceTool.TwoVertexIsEdge(s->m_VertexArray[0], s->m_VertexArray[1]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_FaceArray.size(), 3u);
    EXPECT_FALSE(m_DataEdgeTool.IsBoundaryEdge(e));
    EXPECT_EQ(e->m_Vertex[0], s->m_VertexArray[0]);  // as the first face runs
    m_DataSurfaceTool.RemoveAllRelation(s.get());
}

TEST(SurfaceRelations, NewBuilderRunsEdgesFromTheGreaterKeyAndKeepsAttachWords) {
    SurfacePtr s = TwoTriangles();
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i)
        s->m_VertexArray[i]->m_AttachData = 100 + i;
    m_DataSurfaceTool.BuildRelationship_New(true, s.get(), false);
    // Keys are ranks of first use: nodes 0, 1, 2, 3 get 0, 1, 2, 3.
    CEdgeData* shared = s->m_FaceArray[0]->m_Edge[1];
    EXPECT_EQ(shared->m_Vertex[0], s->m_VertexArray[2]);
    EXPECT_EQ(shared->m_Vertex[1], s->m_VertexArray[1]);
    EXPECT_EQ(s->m_FaceArray[1]->m_Edge[0], shared);
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i)
        EXPECT_EQ(s->m_VertexArray[i]->m_AttachData, static_cast<int64_t>(100 + i));
    m_DataSurfaceTool.RemoveAllRelation(s.get());
}

TEST(SurfaceRelations, QuadrangleNextToTriangleShareTheirEdge) {
    SurfacePtr s = MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}},
                               {{0, 1, 2, 3}, {1, 4, 2}});
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    CTriangleData* quad = s->m_FaceArray[0];
    EXPECT_NE(quad->m_Edge[3], nullptr);
    EXPECT_EQ(quad->m_Edge[1], s->m_FaceArray[1]->m_Edge[2]);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s.get(), edges);
    EXPECT_EQ(edges.size(), 6u);
    EXPECT_EQ(edges[0], quad->m_Edge[0]);
    GHashTable* set = m_DataSurfaceTool.Surface_Edge(s.get());
    EXPECT_EQ(g_hash_table_size(set), 6u);
    g_hash_table_destroy(set);
    m_DataSurfaceTool.RemoveAllRelation(s.get());
}

TEST(SurfaceRelations, EmptyAndNullSurfaces) {
    EXPECT_EQ(m_DataSurfaceTool.BuildRelationship(true, nullptr, true), nullptr);
    EXPECT_EQ(m_DataSurfaceTool.BuildRelationship_New(true, nullptr, true), nullptr);
    EXPECT_EQ(m_DataSurfaceTool.RemoveAllRelation(nullptr), nullptr);
    EXPECT_EQ(m_DataSurfaceTool.TwoVertexIsEdge(nullptr, nullptr), nullptr);
    EXPECT_FALSE(m_DataEdgeTool.IsBoundaryEdge(nullptr));

    HostViewScope host;
    CSurfaceData empty;
    EXPECT_EQ(m_DataSurfaceTool.BuildRelationship(true, &empty, true), &empty);
    // The bar opens over no faces and ends.
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
}

TEST(SurfaceRelations, ProgressRunsOverTheFaces) {
    HostViewScope host;
    host.view.SetString(812, L"Building relations");
    SurfacePtr s = Cube();
    m_DataSurfaceTool.BuildRelationship(true, s.get(), true);
    ASSERT_FALSE(host.view.Messages().empty());
    EXPECT_EQ(host.view.Messages().front().text, CString(L"Building relations"));
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 100);
    EXPECT_EQ(host.view.Messages().back().message, hostview::MSG_PROGRESS_END);
    m_DataSurfaceTool.RemoveAllRelation(s.get());
}

TEST(SurfaceRelations, ReplaceEdgeRelinksFacesAndNodes) {
    SurfacePtr s = TwoTriangles();
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    CEdgeData* old = s->m_FaceArray[0]->m_Edge[1];
    auto* replacement = new CEdgeData(old->m_Vertex[0], old->m_Vertex[1]);
    m_DataEdgeTool.ReplaceEdge(replacement, old);
    EXPECT_EQ(s->m_FaceArray[0]->m_Edge[1], replacement);
    EXPECT_EQ(s->m_FaceArray[1]->m_Edge[0], replacement);
    EXPECT_EQ(m_DataEdgeTool.FindConnectEdge(old->m_Vertex[0], old->m_Vertex[1]), replacement);
    EXPECT_EQ(old->m_FaceArray.size(), 2u);  // the old edge's own list is untouched
    delete old;
    m_DataSurfaceTool.RemoveAllRelation(s.get());
}

TEST(SurfaceRelations, ResetCallbacksClearScratchFields) {
    SurfacePtr s = TwoTriangles();
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    for (CTriangleData* f : s->m_FaceArray) {
        f->m_Flag = 1, f->m_AttachData = 5;
        for (int i = 0; i < 3; ++i) {
            f->m_Vertex[i]->m_Flag = 1, f->m_Vertex[i]->m_AttachData = 5;
            f->m_Edge[i]->m_Flag = 1, f->m_Edge[i]->m_AttachData = 5;
        }
    }
    g_hash_table_foreach(s->m_FaceTable, CEdgeDataImplement::SetResetFlags, nullptr);
    EXPECT_EQ(s->m_FaceArray[0]->m_Edge[0]->m_Flag, 0);
    EXPECT_EQ(s->m_FaceArray[0]->m_Edge[0]->m_AttachData, 5);
    g_hash_table_foreach(s->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
    for (CTriangleData* f : s->m_FaceArray) {
        EXPECT_EQ(f->m_Flag, 0);
        EXPECT_EQ(f->m_AttachData, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f->m_Vertex[i]->m_AttachData, 0);
            EXPECT_EQ(f->m_Edge[i]->m_AttachData, 0);
        }
    }
    m_DataSurfaceTool.RemoveAllRelation(s.get());
}
