/*
 * Runs the merge entry points of CDataProjectMergeNode on small in-memory surfaces and checks the
 * faces, nodes, marks, relations and host log that result. The nodes to merge are usually chosen
 * by setting m_Flag to 1 before the call; the replay test names them in an undo record instead,
 * and the automatic merge goes by edge length. Where log lines are checked, a HostViewScope must
 * be alive before the merge runs, because the assertions read the messages its view has recorded.
 * Where faces remain, CheckRelations must return an empty text, meaning the links between faces,
 * edges and nodes still agree.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "RepairFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/DataProjectMergeNode.h"
#include "trellis/Progress.h"

using namespace fixtures;
using repairfix::GridWithout;
using repairfix::NodeAt;

namespace {

using Surfaces = CDataProjectMergeNode::Surfaces;

// Searches the corners of the faces and not m_VertexArray, so it can be asked about a node whether
// or not the surface still lists it.
bool UsesNode(CSurfaceData* s, const CVertexData* v) {
    for (CTriangleData* f : s->m_FaceArray)
        for (CVertexData* n : NodesOf(f))
            if (n == v) return true;
    return false;
}

// Keeps the recorded order and drops messages of other kinds, so a test can demand an exact number
// of log lines.
std::vector<CString> LogLines(const CRecordingView& view) {
    std::vector<CString> lines;
    for (const auto& m : view.Messages())
        if (m.message == hostview::MSG_LOG_LINE) lines.push_back(m.text);
    return lines;
}

// Keys are compared by address and no destroy functions are given, so destroying such a set frees
// the table alone and leaves the nodes or faces in it allocated.
GHashTable* NewSet() { return g_hash_table_new(g_direct_hash, g_direct_equal); }

}  // namespace

TEST(MergeNode, MarkedNodesBecomeOneNodeAtTheirCentroid) {
    // With m marked nodes the node count falls by m - 1, since one merged node takes their place.
    struct Case {
        const char* name;
        std::vector<Vec3f> marked;
        size_t facesRemoved;
        Vec3f merged;
    };
    // An inner edge borders two faces, and both collapse when its ends meet. For a whole triangle
    // the face itself goes along with its neighbour across each of the three sides, 1 + 3 = 4, and
    // the centroid is ((1 + 2 + 2) / 3, (1 + 1 + 2) / 3). A single marked node is its own
    // centroid, so nothing changes.
    const Case cases[] = {
        {"two ends of an edge", {{1, 1, 0}, {2, 1, 0}}, 2, {1.5, 1, 0}},
        {"three corners of a triangle",
         {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}},
         4,
         {5 / 3.0, 4 / 3.0, 0}},
        {"one node", {{2, 2, 0}}, 0, {2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostViewScope host;
        SurfacePtr s = GridWithout(4, {});
        const size_t faces = s->m_FaceArray.size(), nodes = s->m_VertexArray.size();
        std::vector<CVertexData*> marked;
        for (const Vec3f& p : c.marked) {
            marked.push_back(NodeAt(s.get(), p));
            marked.back()->m_Flag = 1;
        }
        // The list stays empty because this form takes its surface as the second argument. The
        // call answers false even though the merge succeeds, so the result can't serve as a
        // success test.
        Surfaces none;
        EXPECT_FALSE(CDataProjectMergeNode().ExecuteMergeNode(none, s.get()));

        EXPECT_EQ(s->m_FaceArray.size(), faces - c.facesRemoved);
        EXPECT_EQ(s->m_VertexArray.size(), nodes - c.marked.size() + 1);
        CVertexData* n = NodeAt(s.get(), c.merged);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(UsesNode(s.get(), n));
        // The merged node has to come out unmarked as well, or a later merge would pick it up
        // again.
        for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_Flag, 0);
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_TRUE(IsConsistentlyOriented(s.get()));
        EXPECT_TRUE(LogLines(host.view).empty());
    }
}

TEST(MergeNode, FacesThatBecomeCopiesGoInPairsAndTheFourArgumentFormLogsThemOnce) {
    // (a, x, y) and (b, y, x): merging a and b makes them the same face, leaving nothing.
    for (bool withTables : {false, true}) {
        SCOPED_TRACE(withTables ? "four arguments" : "two arguments");
        HostViewScope host;
        SurfacePtr s = Related(
            MakeSurface({{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}, {1, 3, 2}}));
        s->m_VertexArray[0]->m_Flag = s->m_VertexArray[1]->m_Flag = 1;
        Surfaces none;
        // Both sets exist in either round, so the size checks below also run for the two-argument
        // call, which is not given them.
        GHashTable* edges = NewSet();
        GHashTable* nodes = NewSet();
        if (withTables)
            CDataProjectMergeNode().ExecuteMergeNode(none, s.get(), edges, nodes);
        else
            CDataProjectMergeNode().ExecuteMergeNode(none, s.get());
        EXPECT_TRUE(s->m_FaceArray.empty());
        EXPECT_TRUE(s->m_VertexArray.empty());
        // Faces are held in m_FaceTable as well as m_FaceArray, so a removal has to clear both; an
        // entry left here would refer to a face that is gone.
        EXPECT_EQ(g_hash_table_size(s->m_FaceTable), 0u);
        EXPECT_EQ(g_hash_table_size(edges), 0u);
        EXPECT_EQ(g_hash_table_size(nodes), 0u);  // freed by re-pointing, not by face removal
        const std::vector<CString> lines = LogLines(host.view);
        if (withTables) {
            ASSERT_EQ(lines.size(), 1u);
            // The number in the line counts faces, not pairs: one pair gives 2.
            EXPECT_EQ(lines[0], CString(L"Delete Repat Triangles (2)"));
        } else {
            EXPECT_TRUE(lines.empty());
        }
        g_hash_table_destroy(edges);
        g_hash_table_destroy(nodes);
    }
}

TEST(MergeNode, FourArgumentFormRebuildsStaleRelationsAndReportsFreedNodes) {
    HostViewScope host;
    // Two triangles on the edge 1-2; merging 1 and 2 removes both and frees all four nodes.
    SurfacePtr s = Related(TwoTriangles());
    // The addresses are gathered before the merge, since the node list is empty afterwards.
    std::set<CVertexData*> all(s->m_VertexArray.begin(), s->m_VertexArray.end());
    // A third face on the edge added behind the relations' back.
    s->m_VertexArray.push_back(new CVertexData(0.5, 0.5, 1));
    // This face also holds both marked nodes 1 and 2, so it must collapse with the other two.
    // Relations built before it was added don't link it to the edge 1-2, so the merge can't rely
    // on them.
    AddFace(s.get(), {1, 2, 4});
    all.insert(s->m_VertexArray[4]);
    s->m_VertexArray[1]->m_Flag = s->m_VertexArray[2]->m_Flag = 1;

    Surfaces none;
    GHashTable* edges = NewSet();
    GHashTable* nodes = NewSet();
    CDataProjectMergeNode().ExecuteMergeNode(none, s.get(), edges, nodes);
    EXPECT_TRUE(s->m_FaceArray.empty());
    EXPECT_TRUE(s->m_VertexArray.empty());
    EXPECT_EQ(g_hash_table_size(edges), 0u);
    // The nodes in the table may already be freed, so they are compared as addresses and not
    // dereferenced.
    std::set<CVertexData*> freed;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, nodes);
    while (g_hash_table_iter_next(&it, &key, &value)) freed.insert(static_cast<CVertexData*>(key));
    EXPECT_EQ(freed, all);
    // These faces vanish because two of their corners meet, not because they became copies, so no
    // line about repeated triangles is expected.
    EXPECT_TRUE(LogLines(host.view).empty());
    g_hash_table_destroy(edges);
    g_hash_table_destroy(nodes);
}

TEST(MergeNode, UnmergeableNodesStayMarkedAndAreLoggedOnce) {
    HostViewScope host;
    // A quadrangle with all four corners marked is left as it is.
    SurfacePtr s = Related(QuadStrip(1));
    // The marks are the evidence here: they must survive the call, and the 4 in the expected log
    // line matches the four corners left marked.
    for (CVertexData* v : s->m_VertexArray) v->m_Flag = 1;
    Surfaces none;
    CDataProjectMergeNode().ExecuteMergeNode(none, s.get());
    ASSERT_EQ(s->m_FaceArray.size(), 1u);
    EXPECT_EQ(s->m_VertexArray.size(), 4u);
    for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_Flag, 1);
    EXPECT_EQ(CheckRelations(s.get()), "");
    const std::vector<CString> lines = LogLines(host.view);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], CString(L"some vertex error (4)"));
}

TEST(MergeNode, SeveralSurfacesMergeAtOneCommonPointSkippingUnmeshedObjects) {
    HostViewScope host;
    SurfacePtr a = GridWithout(3, {});
    SurfacePtr b = GridWithout(3, {});
    SurfacePtr unmeshed = GridWithout(3, {});
    unmeshed->m_State = CSurfaceData::kCadNotMeshed;
    // The common point is the mean of the marks on the two meshed surfaces: (1, 1) and (2, 2) give
    // (1.5, 1.5). Had the mark at (0, 0) on the unmeshed one counted, the point would be (1, 1).
    NodeAt(a.get(), {1, 1, 0})->m_Flag = 1;
    NodeAt(b.get(), {2, 2, 0})->m_Flag = 1;
    NodeAt(unmeshed.get(), {0, 0, 0})->m_Flag = 1;
    const size_t faces = a->m_FaceArray.size();
    Surfaces all;
    all.Add(a.get());
    // The unmeshed surface stands between the other two, so the merge has to step over it and
    // carry on, not stop there.
    all.Add(unmeshed.get());
    all.Add(b.get());
    EXPECT_FALSE(CDataProjectMergeNode().ExecuteMergeNode_New_NoConsiderDifferent(all, nullptr));
    for (CSurfaceData* s : {a.get(), b.get()}) {
        EXPECT_NE(NodeAt(s, {1.5, 1.5, 0}), nullptr);
        // Each surface has one marked node, which merely moves, so no face loses a side.
        EXPECT_EQ(s->m_FaceArray.size(), faces);
        EXPECT_EQ(CheckRelations(s), "");
        for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_Flag, 0);
    }
    EXPECT_EQ(NodeAt(unmeshed.get(), {0, 0, 0})->m_Flag, 1);
    EXPECT_EQ(NodeAt(unmeshed.get(), {1.5, 1.5, 0}), nullptr);
}

TEST(MergeNode, AFaceAcrossFromAMarkedFaceGoesWithItInTheMultiSurfaceForm) {
    // Two marked nodes 1 and 2 of a fan, not joined by an edge: the faces (0,1,3) and (0,3,2)
    // each keep one marked corner and share the edge 0-3, so both go.
    SurfacePtr s =
        Related(MakeSurface({{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 3}, {0, 3, 2}}));
    s->m_VertexArray[1]->m_Flag = s->m_VertexArray[2]->m_Flag = 1;
    Surfaces one;
    one.Add(s.get());
    CDataProjectMergeNode().ExecuteMergeNode_New_NoConsiderDifferent(one, nullptr);
    EXPECT_TRUE(s->m_FaceArray.empty());
    EXPECT_TRUE(s->m_VertexArray.empty());
}

TEST(MergeNode, ReplayingARecordRepointsItsFacesAndKeepsTheReplacedNodes) {
    for (bool givenPosition : {false, true}) {
        SCOPED_TRACE(givenPosition ? "given position" : "centroid");
        SurfacePtr s = GridWithout(4, {});
        CVertexData* a = NodeAt(s.get(), {1, 1, 0});
        CVertexData* b = NodeAt(s.get(), {3, 1, 0});
        // The two nodes to be replaced carry m_AttachData 1 and the rest 0, so the values left
        // over from building the grid play no part.
        for (CVertexData* v : s->m_VertexArray) v->m_AttachData = 0;
        a->m_AttachData = b->m_AttachData = 1;
        const size_t faces = s->m_FaceArray.size(), nodes = s->m_VertexArray.size();
        {
            // The record lives in an inner scope so that it is destroyed before the surface, once
            // the checks that still read a and b are done.
            CSurfaceDataUndo record;
            auto* sub = new CSurfaceDataUndo_Sub;
            sub->m_VertexTable = NewSet();
            sub->m_FaceTable = NewSet();
            for (CVertexData* v : {a, b}) {
                g_hash_table_insert(sub->m_VertexTable, v, v);
                // The returned list belongs to the caller and is freed below; the faces it points
                // to stay with the surface. A face found around both nodes would enter the table
                // once, since the key is its address.
                GSList* around = m_DataVertexTool.FindVertexNeighborFace(v);
                for (GSList* l = around; l; l = l->next)
                    g_hash_table_insert(sub->m_FaceTable, l->data, l->data);
                g_slist_free(around);
            }
            g_hash_table_insert(record.m_SurfaceTable, s.get(), sub);
            CDataProjectMergeNode tool;
            Surfaces none;
            // Without a given position the point is the centroid of (1, 1) and (3, 1), which is
            // (2, 1). The given point (5, 5, 5) lies off the grid's plane, so no original node can
            // be mistaken for the new one.
            const Vec3f expected = givenPosition ? Vec3f(5, 5, 5) : Vec3f(2, 1, 0);
            if (givenPosition)
                EXPECT_TRUE(
                    tool.ExecuteMergeNode_New_NoConsiderDifferent_WithUndoData_WithInputCoordinate(
                        &record, expected));
            else
                EXPECT_TRUE(tool.ExecuteMergeNode_New_NoConsiderDifferent_WithUndoData(
                    none, nullptr, &record));
            // The two nodes are two columns apart and share no face, so none collapses; two nodes
            // leave and one arrives.
            EXPECT_EQ(s->m_FaceArray.size(), faces);
            EXPECT_EQ(s->m_VertexArray.size(), nodes - 1);
            EXPECT_FALSE(UsesNode(s.get(), a));
            EXPECT_FALSE(UsesNode(s.get(), b));
            EXPECT_TRUE(UsesNode(s.get(), NodeAt(s.get(), expected)));
            // The two forms differ in the mark they leave on a replaced node: 0 with a given
            // position, 1 with the centroid. Reading it is possible because the node is still
            // allocated.
            EXPECT_EQ(a->m_Flag, givenPosition ? 0 : 1);
            EXPECT_EQ(CheckRelations(s.get()), "");
        }  // the record frees the replaced nodes: the replay left them allocated for it
    }
}

TEST(MergeNode, AutomaticMergeWeldsOnlyEdgesStrictlyShorterThanTheTolerance) {
    struct Case {
        double tolerance;
        size_t facesRemoved;
    };
    // Node (2, 2) moved to (1.5, 2): the one edge shorter than 1 is 0.5 long.
    for (const Case& c : {Case{0.5, 0}, Case{0.5 + 1e-9, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.tolerance);
        SurfacePtr s = GridWithout(4, {});
        // The shortened edge runs from (1, 2) to (1.5, 2), so a weld puts the survivor at x = (1 +
        // 1.5) / 2 = 1.25. A tolerance of exactly 0.5 must leave it alone, as 0.5 < 0.5 is false.
        NodeAt(s.get(), {2, 2, 0})->m_Position = Vec3f(1.5, 2, 0);
        // A non-zero value on every node shows that the call resets m_AttachData to 0 even when
        // nothing is welded.
        for (CVertexData* v : s->m_VertexArray) v->m_AttachData = 7;
        const size_t faces = s->m_FaceArray.size();
        Surfaces one;
        one.Add(s.get());
        EXPECT_TRUE(CDataProjectMergeNode().ExecuteAutoMergeNode(one, c.tolerance));
        EXPECT_EQ(one[0], s.get());
        EXPECT_EQ(s->m_FaceArray.size(), faces - c.facesRemoved);
        EXPECT_EQ(NodeAt(s.get(), {1.25, 2, 0}) != nullptr, c.facesRemoved > 0);
        for (CVertexData* v : s->m_VertexArray) {
            EXPECT_EQ(v->m_Flag, 0);
            EXPECT_EQ(v->m_AttachData, 0);
        }
        EXPECT_EQ(CheckRelations(s.get()), "");
    }
}

TEST(MergeNode, AutomaticMergeRunsUntilNoShortEdgeIsLeftAndSkipsHiddenSurfaces) {
    // Every second column of a grid pushed to 0.1 from its left neighbour.
    auto squeezed = [] {
        SurfacePtr s = GridWithout(6, {});
        // Columns 1, 3 and 5 move to 0.1, 2.1 and 4.1, which leaves edges of 0.1 below the
        // tolerance of 0.2 used later. Each node is visited once, so a moved column isn't shifted
        // again.
        for (CVertexData* v : s->m_VertexArray)
            if (static_cast<int>(v->m_Position.x) % 2 == 1) v->m_Position.x -= 0.9;
        return s;
    };
    SurfacePtr shown = squeezed(), hidden = squeezed();
    hidden->m_bVisible = 0;
    // Both surfaces are built alike, so this count is also the starting count of the shown one.
    const size_t faces = hidden->m_FaceArray.size();
    Surfaces both;
    both.Add(hidden.get());
    both.Add(shown.get());
    CDataProjectMergeNode().ExecuteAutoMergeNode(both, 0.2);
    EXPECT_EQ(hidden->m_FaceArray.size(), faces);
    EXPECT_LT(shown->m_FaceArray.size(), faces);
    EXPECT_EQ(CheckRelations(shown.get()), "");
    // Lengths are compared squared: 0.2 * 0.2 = 0.04.
    for (CTriangleData* f : shown->m_FaceArray)
        for (int k = 0; k < 3; ++k) EXPECT_GE(m_DataEdgeTool.EdgeLengthSquared(f->m_Edge[k]), 0.04);
    Surfaces empty;
    EXPECT_TRUE(CDataProjectMergeNode().ExecuteAutoMergeNode(empty, 1.0));
}
