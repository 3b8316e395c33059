#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;

namespace {

// Two triangles sharing the edge from (1,0,0) to (0,1,0), each with its own copy of its two
// nodes, as two mesher patches deliver them: nodes 1/3 and 2/4 coincide.
SurfacePtr SplitSeam() {
    return MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                       {{0, 1, 2}, {4, 3, 5}});
}

// An n x n grid of unit squares, two triangles each, every triangle on its own three nodes.
SurfacePtr GridSoup(int n) {
    std::vector<Vec3f> points;
    std::vector<FaceNodes> faces;
    auto add = [&](Vec3f a, Vec3f b, Vec3f c) {
        const int first = static_cast<int>(points.size());
        points.insert(points.end(), {a, b, c});
        faces.push_back({first, first + 1, first + 2});
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            add({double(i), double(j), 0}, {i + 1.0, double(j), 0}, {i + 1.0, j + 1.0, 0});
            add({double(i), double(j), 0}, {i + 1.0, j + 1.0, 0}, {double(i), j + 1.0, 0});
        }
    return MakeSurface(points, faces);
}

// The clean-up every meshed object gets, in the driver's order.
void MeshingRoad(CSurfaceData* s) {
    m_DataSurfaceTool.MergeTooCloseNode(s);
    m_DataSurfaceTool.BuildRelationship(true, s, false);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(s);
    m_DataSurfaceTool.Remove_Repeat(s, false);
}

// The distinct corner nodes of the faces.
std::set<CVertexData*> CornerNodes(CSurfaceData* s) {
    std::set<CVertexData*> nodes;
    for (CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < f->GetNodeCount(); ++k) nodes.insert(f->m_Vertex[k]);
    return nodes;
}

// The face vector and the face set hold the same faces, and the node vector exactly the
// faces' corners.
void ExpectVectorsInStep(CSurfaceData* s) {
    ASSERT_NE(s->m_FaceTable, nullptr);
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), s->m_FaceArray.size());
    for (CTriangleData* f : s->m_FaceArray) EXPECT_TRUE(g_hash_table_contains(s->m_FaceTable, f));
    const std::set<CVertexData*> listed(s->m_VertexArray.begin(), s->m_VertexArray.end());
    EXPECT_EQ(listed.size(), s->m_VertexArray.size());
    EXPECT_EQ(listed, CornerNodes(s));
}

}  // namespace

TEST(NodeMerging, MeshingRoadJoinsASplitSeam) {
    SurfacePtr s = SplitSeam();
    MeshingRoad(s.get());
    EXPECT_EQ(s->m_VertexArray.size(), 4u);
    EXPECT_EQ(s->m_FaceArray.size(), 2u);
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 5);
    ExpectVectorsInStep(s.get());
    // The seam is one interior edge shared by both faces.
    CEdgeData* seam = s->m_FaceArray[0]->m_Edge[1];
    EXPECT_EQ(seam->m_FaceArray.size(), 2u);
}

TEST(NodeMerging, MeshingRoadWeldsATriangleSoup) {
    const int n = 20;
    SurfacePtr s = GridSoup(n);
    ASSERT_EQ(s->m_VertexArray.size(), size_t(6 * n * n));
    MeshingRoad(s.get());
    EXPECT_EQ(s->m_VertexArray.size(), size_t((n + 1) * (n + 1)));
    EXPECT_EQ(s->m_FaceArray.size(), size_t(2 * n * n));
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 2 * n * (n + 1) + n * n);
    ExpectVectorsInStep(s.get());
}

TEST(NodeMerging, ExactMergeLeavesNoRelationsAndKeepsLooseNodes) {
    SurfacePtr s = SplitSeam();
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    CVertexData* loose = new CVertexData(5, 5, 5);
    s->m_VertexArray.push_back(loose);
    m_DataSurfaceTool.MergeTooCloseNode(s.get());
    for (CTriangleData* f : s->m_FaceArray)
        for (CEdgeData* e : f->m_Edge) EXPECT_EQ(e, nullptr);
    // Four face nodes, then the loose node, still owned by the surface.
    ASSERT_EQ(s->m_VertexArray.size(), 5u);
    EXPECT_EQ(s->m_VertexArray.back(), loose);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(s.get());
    EXPECT_EQ(s->m_VertexArray.size(), 4u);
}

TEST(NodeMerging, ChainMovesTheMiddleNodeToTheLaterGroup) {
    // Three nodes in a row 0.6 t apart, each with a face of its own far from the others.
    const double t = 1.0;
    SurfacePtr s = MakeSurface({{0, 0, 0},
                                {0.6 * t, 0, 0},
                                {1.2 * t, 0, 0},
                                {0, 10, 0},
                                {3, 10, 0},  // face of the first node
                                {0.6, -10, 0},
                                {3.6, -10, 0},  // face of the middle node
                                {1.2, 10, 5},
                                {4.2, 10, 5}},  // face of the third node
                               {{0, 3, 4}, {1, 5, 6}, {2, 7, 8}});
    CVertexData* first = s->m_VertexArray[0];
    CVertexData* third = s->m_VertexArray[2];
    CTriangleData* middleFace = s->m_FaceArray[1];
    m_DataSurfaceTool.MergeToocloseNode(s.get(), t);
    EXPECT_EQ(s->m_FaceArray.size(), 3u);
    EXPECT_EQ(middleFace->m_Vertex[0], third);
    EXPECT_EQ(s->m_FaceArray[0]->m_Vertex[0], first);
    EXPECT_EQ(s->m_VertexArray.size(), 8u);
    // The attach words keep the 1-based number of the group's first node.
    EXPECT_EQ(first->m_AttachData, 1);
    EXPECT_EQ(third->m_AttachData, 3);
    ExpectVectorsInStep(s.get());
}

// A large soup is searched side by side in blocks of nodes, as many as the budget allows; the
// groups still form in node order. Exact copies weld to the grid's nodes; copies moved apart
// by up to more than the tolerance form groups that depend on that order (a node near two
// starters goes to the later one).
TEST(NodeMerging, ToleranceMergeOfALargeSoupIsTheSameAtEveryThreadBudget) {
    const int n = 64;  // 24,576 nodes: above the size searched on one thread
    const struct {
        const char* name;
        double shift;  // largest move of a copy along each axis
        double tolerance;
    } cases[] = {{"exact copies", 0.0, 1e-6}, {"moved copies", 0.1, 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<double>> first;
        for (unsigned int budget : {1u, 3u, 8u}) {
            SCOPED_TRACE(budget);
            SurfacePtr s = GridSoup(n);
            for (size_t i = 0; i < s->m_VertexArray.size(); ++i) {
                Vec3f& p = s->m_VertexArray[i]->m_Position;
                p.x += c.shift * std::sin(1.7 * i);
                p.y += c.shift * std::cos(2.3 * i);
                p.z += c.shift * std::sin(0.9 * i + 1);
            }
            {
                const ThreadBudgetScope scope(budget);
                m_DataSurfaceTool.MergeToocloseNode(s.get(), c.tolerance);
            }
            ExpectVectorsInStep(s.get());
            if (c.shift == 0.0) {
                EXPECT_EQ(s->m_VertexArray.size(), size_t((n + 1) * (n + 1)));
                EXPECT_EQ(s->m_FaceArray.size(), size_t(2 * n * n));
            }
            std::vector<std::vector<double>> record(2);
            for (const CTriangleData* f : s->m_FaceArray)
                for (const CVertexData* v : f->m_Vertex)
                    if (v) record[0].insert(record[0].end(), {v->m_Position.x, v->m_Position.y});
            for (const CVertexData* v : s->m_VertexArray) {
                record[1].insert(record[1].end(), {v->m_Position.x, v->m_Position.y});
                record[1].push_back(static_cast<double>(v->m_AttachData));
            }
            if (first.empty()) {
                first = record;
                // Some moved copies stay apart: the groups depend on the order.
                if (c.shift > 0.0) EXPECT_GT(s->m_VertexArray.size(), size_t((n + 1) * (n + 1)));
            } else {
                EXPECT_TRUE(record == first);
            }
        }
    }
}

TEST(NodeMerging, CollapsedFaceGoesOnlyWithTheToleranceMerge) {
    // Face 0 has two distinct nodes at one position: either merge joins them.
    auto make = [] {
        return MakeSurface({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                           {{0, 1, 2}, {0, 2, 3}, {2, 4, 3}});
    };
    struct Case {
        const char* name;
        std::function<void(CSurfaceData*)> merge;
        size_t faces;
    };
    const std::vector<Case> cases = {
        {"exact", [](CSurfaceData* s) { m_DataSurfaceTool.MergeTooCloseNode(s); }, 3},
        {"tolerance", [](CSurfaceData* s) { m_DataSurfaceTool.MergeToocloseNode(s, 1e-3); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = make();
        c.merge(s.get());
        EXPECT_EQ(s->m_FaceArray.size(), c.faces);
        EXPECT_EQ(s->m_VertexArray.size(), 4u);
        ExpectVectorsInStep(s.get());
    }
}

TEST(NodeMerging, ToleranceMergeFreesOnlyTheFacesItCollapses) {
    // Face 0 collapses when nodes 0 and 1 merge. Face 3 named node 5 twice before the merge
    // and touches no merged node: it is left to the other clean-ups.
    SurfacePtr s =
        MakeSurface({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}, {6, 5, 5}},
                    {{0, 1, 2}, {0, 2, 3}, {2, 4, 3}, {5, 5, 6}});
    CTriangleData* degenerate = s->m_FaceArray[3];
    m_DataSurfaceTool.MergeToocloseNode(s.get(), 1e-3);
    ASSERT_EQ(s->m_FaceArray.size(), 3u);
    EXPECT_EQ(s->m_FaceArray.back(), degenerate);
    EXPECT_EQ(s->m_VertexArray.size(), 6u);
    ExpectVectorsInStep(s.get());
}

TEST(NodeMerging, ToleranceMergeOfArrayRebuildsRelations) {
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    SurfacePtr a = SplitSeam();
    SurfacePtr b = Cube();
    surfaces.Add(a.get());
    surfaces.Add(nullptr);
    surfaces.Add(b.get());
    m_DataSurfaceTool.MergeToocloseNode(surfaces, 1e-6);
    EXPECT_EQ(surfaces[0], a.get());
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(a.get()), 5);
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(b.get()), 18);
    for (CTriangleData* f : b->m_FaceArray)
        for (int k = 0; k < 3; ++k) EXPECT_NE(f->m_Edge[k], nullptr);
}

TEST(NodeMerging, NegativeToleranceAndEmptySurfacesChangeNothing) {
    SurfacePtr s = SplitSeam();
    m_DataSurfaceTool.MergeToocloseNode(s.get(), -1.0);
    EXPECT_EQ(s->m_VertexArray.size(), 6u);
    SurfacePtr empty(new CSurfaceData);
    EXPECT_EQ(m_DataSurfaceTool.MergeTooCloseNode(empty.get()), empty.get());
    EXPECT_EQ(m_DataSurfaceTool.MergeToocloseNode(empty.get(), 1.0), empty.get());
    m_DataSurfaceTool.RemoveUn_UsedNodeData(empty.get());
    m_DataSurfaceTool.Remove_Repeat(empty.get(), false);
    EXPECT_TRUE(empty->m_FaceArray.empty());
    EXPECT_EQ(m_DataSurfaceTool.MergeTooCloseNode(nullptr), nullptr);
    EXPECT_EQ(m_DataSurfaceTool.MergeToocloseNode(nullptr, 1.0), nullptr);
}

TEST(MeshCleaning, RemoveRepeatKeepsTheFirstOfTwinFaces) {
    // DoubleSided: two faces on the same three nodes; a third face repeats the first.
    SurfacePtr s = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                               {{0, 1, 2}, {2, 1, 3}, {1, 2, 0}});
    CTriangleData* first = s->m_FaceArray[0];
    CTriangleData* other = s->m_FaceArray[1];
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    m_DataSurfaceTool.Remove_Repeat(s.get(), false);
    EXPECT_EQ(s->m_FaceArray, (std::vector<CTriangleData*>{first, other}));
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 5);
    ExpectVectorsInStep(s.get());
}

TEST(MeshCleaning, RemoveRepeatDropsAFaceFoldedOverTwoEdges) {
    // The triangle (1, 2, 3) lies on the quadrangle's sides 1-2 and 2-3.
    SurfacePtr s =
        MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {1, 2, 3}});
    CTriangleData* quad = s->m_FaceArray[0];
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    m_DataSurfaceTool.Remove_Repeat(s.get(), false);
    EXPECT_EQ(s->m_FaceArray, (std::vector<CTriangleData*>{quad}));
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 4);
    ExpectVectorsInStep(s.get());
}

TEST(MeshCleaning, RemoveRepeatOnTrianglesMatchesTheNeighbourSearch) {
    // Many copies of one face, turned and reversed copies, a fan of distinct faces on one
    // edge, a face whose repeat comes first: the triangles-only road must mark what the
    // neighbour search marks (forced here by a quadrangle far away) and keep the same order.
    const std::vector<Vec3f> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1},
                                       {1, 0, 1}, {0, 1, 2}, {0, 2, 1}, {2, 0, 0}};
    const std::vector<Vec3f> far = {{9, 9, 9}, {10, 9, 9}, {10, 10, 9}, {9, 10, 9}};
    std::vector<FaceNodes> faces = {{0, 1, 2}, {1, 3, 2}, {2, 1, 0}, {0, 1, 4}, {0, 1, 5},
                                    {1, 2, 0}, {0, 1, 6}, {0, 1, 7}, {3, 1, 2}, {1, 8, 3}};
    for (int k = 0; k < 40; ++k) faces.push_back(k % 2 ? FaceNodes{0, 4, 1} : FaceNodes{1, 0, 4});
    faces.push_back({8, 3, 1});
    auto survivors = [&](bool withQuad) {
        std::vector<FaceNodes> all = faces;
        std::vector<Vec3f> nodes = points;
        if (withQuad) {
            all.push_back({9, 10, 11, 12});
            nodes.insert(nodes.end(), far.begin(), far.end());
        }
        SurfacePtr s = MakeSurface(nodes, all);
        std::map<const CTriangleData*, size_t> position;
        for (size_t i = 0; i < s->m_FaceArray.size(); ++i) position[s->m_FaceArray[i]] = i;
        m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
        m_DataSurfaceTool.Remove_Repeat(s.get(), false);
        ExpectVectorsInStep(s.get());
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        std::vector<size_t> kept;
        for (const CTriangleData* f : s->m_FaceArray)
            if (f->m_bTriangle) kept.push_back(position.at(f));
        return kept;
    };
    const std::vector<size_t> byNodeSet = survivors(false);
    EXPECT_EQ(byNodeSet, survivors(true));
    EXPECT_EQ(byNodeSet, (std::vector<size_t>{0, 1, 3, 4, 6, 7, 9}));
}

TEST(MeshCleaning, RemoveRepeatSkipsWhenAskedOrWaitingForMeshing) {
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    SurfacePtr skipped = DoubleSided();
    SurfacePtr cad = DoubleSided();
    SurfacePtr plain = DoubleSided();
    cad->m_State = CSurfaceData::kCadNotMeshed;
    for (CSurfaceData* s : {skipped.get(), cad.get(), plain.get()})
        m_DataSurfaceTool.BuildRelationship(true, s, false);
    m_DataSurfaceTool.Remove_Repeat(skipped.get(), true);
    m_DataSurfaceTool.Remove_Repeat(cad.get(), false);
    EXPECT_EQ(skipped->m_FaceArray.size(), 2u);
    EXPECT_EQ(cad->m_FaceArray.size(), 2u);
    surfaces.Add(cad.get());
    surfaces.Add(plain.get());
    m_DataSurfaceTool.Remove_Repeat(surfaces);
    EXPECT_EQ(cad->m_FaceArray.size(), 2u);
    EXPECT_EQ(plain->m_FaceArray.size(), 1u);
}

TEST(MeshCleaning, RemoveUnusedNodesFreesOnlyLooseNodes) {
    SurfacePtr s = TwoTriangles();
    s->m_VertexArray.insert(s->m_VertexArray.begin() + 1, new CVertexData(7, 7, 7));
    s->m_VertexArray.push_back(new CVertexData(8, 8, 8));
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    m_DataSurfaceTool.RemoveUn_UsedNodeData(s.get());
    EXPECT_EQ(s->m_VertexArray.size(), 4u);
    EXPECT_EQ(m_DataSurfaceTool.Number_Edge(s.get()), 5);  // relations kept
    ExpectVectorsInStep(s.get());
}

TEST(MeshCleaning, RemoveUnusedNodesListsTheRestInUseOrderAndFreesARepeatedNodeOnce) {
    SurfacePtr s = TwoTriangles();  // faces (0, 1, 2) and (2, 1, 3)
    std::reverse(s->m_VertexArray.begin(), s->m_VertexArray.end());
    auto* loose = new CVertexData(7, 7, 7);
    s->m_VertexArray.insert(s->m_VertexArray.begin() + 1, loose);
    s->m_VertexArray.push_back(loose);            // listed twice, freed once
    s->m_FaceArray.push_back(s->m_FaceArray[0]);  // a face listed twice
    m_DataSurfaceTool.RemoveUn_UsedNodeData(s.get());
    ASSERT_EQ(s->m_FaceArray.size(), 2u);
    const std::vector<Vec3f> order = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    ASSERT_EQ(s->m_VertexArray.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(s->m_VertexArray[i]->m_Position, order[i]);
    ExpectVectorsInStep(s.get());
}
