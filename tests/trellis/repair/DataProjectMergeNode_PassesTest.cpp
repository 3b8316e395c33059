/*
 * Checks the pass-based edge collapse of CDataProjectMergeNode: the plain form, the form guarded
 * by aspect ratio and overlap nodes, and the form limited to flagged faces. Most cases start from
 * one grid with a single edge of length 0.5, so a tolerance just above or below that decides
 * whether exactly two faces and one node go. The helpers then judge the result by area, face
 * direction and shortest edge, which together reveal holes, folds and missed edges. The guarded
 * tests keep a HostViewScope alive, whose recorded messages supply the progress titles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RepairFixtures.h"
#include "common/HostViewScope.h"
#include "trellis/DataProjectMergeNode.h"

using namespace fixtures;
using repairfix::GridWithout;
using repairfix::NodeAt;

namespace {

// A 4 x 4 grid whose node (2, 2) sits at (1.5, 2): its edge to (1, 2) is the one short edge
// (0.5); the worse of the two faces on it has an aspect ratio of about 4.8 (the untouched
// right triangles have 2.41).
SurfacePtr GridWithShortEdge() {
    SurfacePtr s = GridWithout(4, {});
    NodeAt(s.get(), {2, 2, 0})->m_Position = Vec3f(1.5, 2, 0);
    return s;
}

double Area(CSurfaceData* s) { return CSurfaceImplement::CalSurfMeshArea(s); }

// The normal is recomputed before it is read, because a stored one may date from before the nodes
// moved. The grids lie in the plane z = 0, so a face that was turned over gives a z of -1 and
// fails the limit.
bool AllFacesFaceUp(CSurfaceData* s) {
    for (CTriangleData* f : s->m_FaceArray) {
        m_DataTriangleTool.CalCulate_Face_Normal(f);
        if (f->m_Normal.z < 0.99) return false;
    }
    return true;
}

// Returns a squared length, so callers compare it with the square of their tolerance. With no
// faces it returns the start value 1e300, which passes any lower bound.
double ShortestEdge2(CSurfaceData* s) {
    double shortest = 1e300;
    for (CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            shortest = std::min(shortest, m_DataEdgeTool.EdgeLengthSquared(f->m_Edge[k]));
    return shortest;
}

// Only the start messages carry the titles looked for here; their order is kept, so a second
// progress run would show up as an extra entry.
std::vector<CString> ProgressTitles(const CRecordingView& view) {
    std::vector<CString> titles;
    for (const auto& m : view.Messages())
        if (m.message == hostview::MSG_PROGRESS_START) titles.push_back(m.text);
    return titles;
}

}  // namespace

TEST(MergePasses, PlainPassesCollapseOnlyEdgesStrictlyShorterThanTheTolerance) {
    struct Case {
        double tolerance;
        bool collapses;
    };
    // The two tolerances lie on either side of the strict comparison: 0.5 < 0.5 is false, while
    // 0.5 < 0.5 + 1e-9 is true.
    for (const Case& c : {Case{0.5, false}, Case{0.5 + 1e-9, true}}) {
        SCOPED_TRACE(c.tolerance);
        SurfacePtr s = GridWithShortEdge();
        const size_t faces = s->m_FaceArray.size(), nodes = s->m_VertexArray.size();
        EXPECT_EQ(CDataProjectMergeNode().ExecuteAutoMergeNodeWithRebuildAlgorithm(
                      s.get(), c.tolerance, 0.0),
                  s.get());
        // The short edge lies inside the grid, so its collapse takes the face on each side and one
        // of its two ends.
        EXPECT_EQ(s->m_FaceArray.size(), faces - (c.collapses ? 2 : 0));
        EXPECT_EQ(s->m_VertexArray.size(), nodes - (c.collapses ? 1 : 0));
        // The survivor sits at the edge's midpoint; neither end stays where it was.
        EXPECT_EQ(NodeAt(s.get(), {1.25, 2, 0}) != nullptr, c.collapses);
        EXPECT_EQ(NodeAt(s.get(), {1, 2, 0}) == nullptr, c.collapses);
        EXPECT_EQ(CheckRelations(s.get()), "");
        // Only inner nodes move, so the outline stays a 4 by 4 square and the area must remain 16
        // if no gap or overlap appears.
        EXPECT_DOUBLE_EQ(Area(s.get()), 16.0);
        EXPECT_TRUE(AllFacesFaceUp(s.get()));
    }
}

TEST(MergePasses, ChainedShortEdgesCollapseOverSeveralPassesUntilNoneIsLeft) {
    // Columns 3 and 4 of a 6 x 6 grid squeezed to x = 2.1 and 2.2: every node of column 3
    // ends two short edges, so each pass can take only some of them.
    SurfacePtr s = GridWithout(6, {});
    for (CVertexData* v : s->m_VertexArray) {
        // Grid coordinates are whole numbers, so comparing them exactly is reliable. A node moved
        // to 2.1 can't match the second test.
        if (v->m_Position.x == 3) v->m_Position.x = 2.1;
        if (v->m_Position.x == 4) v->m_Position.x = 2.2;
    }
    const double area = Area(s.get());
    // The tolerance of 0.16 forces a second round. Joining x = 2 and 2.1 gives 2.05, which is 0.15
    // from 2.2 and still too short, so that pair has to collapse too, ending at 2.125.
    CDataProjectMergeNode().ExecuteAutoMergeNodeWithRebuildAlgorithm(s.get(), 0.16, 0.0);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_GE(ShortestEdge2(s.get()), 0.16 * 0.16);
    // Nodes on the top and bottom rows slide along the straight border, so the outline and the
    // area are kept; the small margin allows for rounding in the sum.
    EXPECT_NEAR(Area(s.get()), area, 1e-9);
    EXPECT_TRUE(AllFacesFaceUp(s.get()));
}

TEST(MergePasses, GuardedPassesKeepWellShapedFacesAndOverlapNodesInPlace) {
    HostViewScope host;
    struct Case {
        const char* name;
        double aspectLimit;
        std::vector<Vec3f> overlap;  ///< nodes flagged as overlap-region nodes
        bool collapses;
        Vec3f survivor;  ///< where the surviving node sits
    };
    // The worse face on the edge has a ratio of about 4.8. A limit of 6.0 is above it, so the edge
    // is kept, while 2.5 is below it and lets the collapse happen. One overlap end holds the
    // survivor at its own place, and two of them block the collapse, since both would have to
    // stay.
    const Case cases[] = {
        {"well-shaped faces", 6.0, {}, false, {1.5, 2, 0}},
        {"plain guard", 2.5, {}, true, {1.25, 2, 0}},
        {"first end in an overlap region", 2.5, {{1, 2, 0}}, true, {1, 2, 0}},
        {"second end in an overlap region", 2.5, {{1.5, 2, 0}}, true, {1.5, 2, 0}},
        {"both ends in an overlap region", 2.5, {{1, 2, 0}, {1.5, 2, 0}}, false, {1.5, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outcome must be the same for both values of markedOnly.
        for (bool markedOnly : {false, true}) {
            SurfacePtr s = GridWithShortEdge();
            for (const Vec3f& p : c.overlap) NodeAt(s.get(), p)->m_OverlapFlag = 1;
            const size_t faces = s->m_FaceArray.size();
            CDataProjectMergeNode().ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNode(
                s.get(), markedOnly, 0.6, c.aspectLimit);
            EXPECT_EQ(s->m_FaceArray.size(), faces - (c.collapses ? 2 : 0));
            EXPECT_NE(NodeAt(s.get(), c.survivor), nullptr);
            EXPECT_EQ(CheckRelations(s.get()), "");
            // The overlap mark has to outlive the collapse at its old position, or a later pass
            // would be free to move the node.
            for (const Vec3f& p : c.overlap) EXPECT_EQ(NodeAt(s.get(), p)->m_OverlapFlag, 1);
        }
    }
}

TEST(MergePasses, GuardedProgressRunsToTheEndWithTheVariantsTitle) {
    HostViewScope host;
    host.view.SetString(588, L"Merging");
    host.view.SetString(158, L"Short");
    host.view.SetString(704, L"edges");
    // Clearing the view first keeps the messages of one run out of the next. They are not cleared
    // at the end, so the check after the last call still sees that run.
    auto run = [&](bool flagSomeFaces) {
        host.view.Clear();
        SurfacePtr s = GridWithShortEdge();
        if (flagSomeFaces) s->m_FaceArray.front()->m_Flag = 1;
        CDataProjectMergeNode()
            .ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNodeWithTriangleFlags(
                s.get(), 0.6, 2.5);
        EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_END), 1);
        return ProgressTitles(host.view);
    };
    // Without flagged faces the flagged variant is the overlap variant over all faces.
    EXPECT_EQ(run(false), std::vector<CString>{CString(L"Merging")});
    // This title is strings 158 and 704 joined by a blank, whereas the unflagged run shows string
    // 588.
    EXPECT_EQ(run(true), std::vector<CString>{CString(L"Short edges")});
    EXPECT_EQ(host.view.Messages().front().range, 100);
}

TEST(MergePasses, FlaggedVariantCollapsesOnlyAmongFlaggedFacesAndFlagsThemAgain) {
    HostViewScope host;
    // The four faces around the short edge (its two faces and their neighbours across x = 1),
    // or two faces far from it.
    for (bool nearEdge : {true, false}) {
        SCOPED_TRACE(nearEdge);
        SurfacePtr s = GridWithShortEdge();
        CVertexData* end = NodeAt(s.get(), {1, 2, 0});
        std::vector<CTriangleData*> flagged;
        for (CTriangleData* f : s->m_FaceArray) {
            const auto nodes = NodesOf(f);
            const bool touches = std::find(nodes.begin(), nodes.end(), end) != nodes.end();
            // Near the edge this gathers up to six faces that use the node at (1, 2), among them
            // the two on the short edge. Otherwise it takes the first two faces that don't use
            // that node, which therefore can't lie on the edge.
            if (touches == nearEdge && flagged.size() < (nearEdge ? 6u : 2u)) flagged.push_back(f);
        }
        for (CTriangleData* f : flagged) f->m_Flag = 1;
        const size_t faces = s->m_FaceArray.size();
        CDataProjectMergeNode()
            .ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNodeWithTriangleFlags(
                s.get(), 0.6, 2.5);
        EXPECT_EQ(s->m_FaceArray.size(), faces - (nearEdge ? 2 : 0));
        EXPECT_EQ(CheckRelations(s.get()), "");
        size_t stillFlagged = 0;
        // The marks are summed as numbers, which gives the count of flagged faces as long as each
        // mark is 0 or 1. If six faces were flagged near the edge, two collapse and four must
        // still be marked.
        for (CTriangleData* f : s->m_FaceArray) stillFlagged += f->m_Flag;
        EXPECT_EQ(stillFlagged, flagged.size() - (nearEdge ? 2 : 0));
    }
}

TEST(MergePasses, NothingToCollapseLeavesRelationsAndDisplayAlone) {
    HostViewScope host;
    SurfacePtr s = GridWithShortEdge();
    // The value 42 is a marker: it would change if the tool reset the display list although the
    // mesh stayed as it was.
    s->m_DisplayList[0] = 42;
    const RelationSnapshot before = Snapshot(s.get());
    CDataProjectMergeNode tool;
    // The two calls find nothing for different reasons: 0.4 is shorter than the shortest edge of
    // 0.5, while 0.6 would reach it but the limit of 6.0 exceeds its ratio of about 4.8.
    tool.ExecuteAutoMergeNodeWithRebuildAlgorithm(s.get(), 0.4, 0.0);
    tool.ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNode(s.get(), false, 0.6, 6.0);
    EXPECT_TRUE(Snapshot(s.get()) == before);
    EXPECT_EQ(s->m_DisplayList[0], 42u);

    SurfacePtr empty(new CSurfaceData);
    // An empty surface is handed back as the same object, not as null.
    EXPECT_EQ(tool.ExecuteAutoMergeNodeWithRebuildAlgorithm(empty.get(), 1.0, 0.0), empty.get());
    EXPECT_TRUE(empty->m_FaceArray.empty());
}

TEST(MergePasses, AnEdgeWithoutFacesCountsAsBadlyShaped) {
    SurfacePtr s = GridWithShortEdge();
    CDataProjectMergeNode tool;
    CEdgeData* shortEdge =
        m_DataSurfaceTool.TwoVertexIsEdge(NodeAt(s.get(), {1, 2, 0}), NodeAt(s.get(), {1.5, 2, 0}));
    ASSERT_NE(shortEdge, nullptr);
    // The expected value is worked out independently as the larger ratio of the faces on the edge.
    double worst = 0;
    for (CTriangleData* f : shortEdge->m_FaceArray)
        worst = std::max(worst, m_DataTriangleTool.AspectRatio(f));
    EXPECT_DOUBLE_EQ(tool.CheckEdgeTriangleMaxAspectRatio(shortEdge), worst);
    // This edge object is built by hand and linked to no face, even though the grid joins the same
    // two nodes. Its answer of 1000000 is far above the limits used in these tests, so the shape
    // guard would not protect such an edge.
    CEdgeData lone(NodeAt(s.get(), {0, 0, 0}), NodeAt(s.get(), {1, 0, 0}));
    EXPECT_EQ(tool.CheckEdgeTriangleMaxAspectRatio(&lone), 1000000.0);
}
