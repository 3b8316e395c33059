// Assembly of the overlap mesh on the synthetic ring mesh and cavity plate: the node-to-cell
// index, the section pyramids, the welded merge, the growth of a face set, and the merge of a
// cut runner, its pyramids and a gate patch into one valid solid.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "RingMeshFixture.h"
#include "facade/internal/VolumeLines.h"
#include "runner/internal/GateAssembly.h"
#include "trellis/ANNKdTree_Vexel_Base.h"

namespace geoweave_test {
namespace {

using fixtures::SurfacePtr;

class OverlapMeshAssemblyTest : public RingMeshTest {
protected:
    void TearDown() override {
        ReleaseNodeCellIndex(index);
        RingMeshTest::TearDown();
    }
    const Vec3f& At(int node) const {
        return (*Solid().m_VertexDataVector)[static_cast<size_t>(node)];
    }

    /// The fixture runner (rings of `rings`) cut at depth factor 1 behind a gate at the origin;
    /// the cut cells are marked for removal.
    void CutRunner(const std::vector<int>& rings) {
        layout.ringNodes = rings;
        BuildRingMesh(layout, Solid());
        gate.Axis = Vec3f(0, 0, 1);
        gate.FaceNormal = Vec3f(0, 0, -1);
        gate.Radius = gate.RingRadius = layout.radius;
        BuildNodeCellIndex(index, SolidMeshUnderConstruction);
        ANNKdTree_Vexel_Base tree;
        tree.CreateANNKdTree(*Solid().m_VertexDataVector, 30);
        GHashTable* removal = g_hash_table_new(g_direct_hash, g_direct_equal);
        ASSERT_TRUE(FindRunnerCutSection(removal, index, &gate, &tree, section, K, n, 1.0));
        GHashTableIter it;
        gpointer cell;
        g_hash_table_iter_init(&it, removal);
        while (g_hash_table_iter_next(&it, &cell, nullptr))
            static_cast<CSolidBasicCell*>(cell)->m_Type = CSolidBasicCell::kMarkedForRemoval;
        g_hash_table_destroy(removal);
    }

    RingMeshLayout layout;
    GateNode gate;
    NodeCellIndex index;
    SectionNodeList section;
    int K = 0, n = 0;
};

TEST_F(OverlapMeshAssemblyTest, NodeCellIndexListsEveryCellOfANodeOnceWithItsSlot) {
    layout.sections = 3;
    BuildRingMesh(layout, Solid());
    Solid().m_PyramidDataVector->push_back(CPyramidDataNew());
    const int32_t apexOverCentre[5] = {0, 1, 2, 3, 4};
    std::copy_n(apexOverCentre, 5, Solid().m_PyramidDataVector->back().m_PyramidNodeIndex);
    index.resize(2);  // a stale index is replaced
    BuildNodeCellIndex(index, SolidMeshUnderConstruction);
    ASSERT_EQ(index.size(), Solid().m_VertexDataVector->size());
    std::map<int, std::map<const CSolidBasicCell*, int>> expected;
    auto note = [&](const CSolidBasicCell& c) {
        for (int p = 0; p < c.GetNodeCount(); ++p) expected[c.GetNodeIndices()[p]][&c] = p;
    };
    for (const auto& c : *Solid().m_HexahedralDataVector) note(c);
    for (const auto& c : *Solid().m_PrismDataVector) note(c);
    for (const auto& c : *Solid().m_PyramidDataVector) note(c);
    for (size_t node = 0; node < index.size(); ++node) {
        EXPECT_EQ(index[node].Word, 0);
        ASSERT_NE(index[node].Cells, nullptr) << node;
        const auto& cells = expected[static_cast<int>(node)];
        EXPECT_EQ(g_hash_table_size(index[node].Cells), cells.size()) << node;
        for (const auto& [cell, slot] : cells)
            EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(index[node].Cells, cell)), slot);
    }
    // The centre of the middle section: six prisms behind, six in front, slots 0 and 3.
    EXPECT_EQ(g_hash_table_size(index[static_cast<size_t>(RingNode(layout, 1, -1, 0))].Cells), 12u);
}

TEST_F(OverlapMeshAssemblyTest, RingPyramidsCloseTheSectionTowardsTheGate) {
    struct Case {
        std::vector<int> rings;
        int pyramids;
    };
    for (const Case& c : {Case{{6}, 0}, Case{{6, 6, 6}, 12}}) {
        TearDown();
        SetUp();
        CutRunner(c.rings);
        std::vector<Vec3f> apexes(3);
        std::vector<CPyramidDataNew> pyramids(3);
        const int nodes = static_cast<int>(Solid().m_VertexDataVector->size());
        std::unique_ptr<CSurfaceData> ring(
            BuildRingPyramids(section, n, apexes, pyramids, 4, &gate));
        ASSERT_NE(ring, nullptr);
        ASSERT_EQ(static_cast<int>(pyramids.size()), c.pyramids);
        ASSERT_EQ(apexes.size(), pyramids.size());
        EXPECT_EQ(ring->m_FaceArray.size(), static_cast<size_t>(4 * c.pyramids + 6));
        EXPECT_EQ(g_hash_table_size(ring->m_FaceTable), ring->m_FaceArray.size());
        ASSERT_EQ(ring->m_VertexArray.size(), section.size() + pyramids.size());
        for (size_t i = 0; i < section.size(); ++i)
            EXPECT_EQ(ring->m_VertexArray[i]->m_AttachData, section[i].first);
        for (int t = 0; t < c.pyramids; ++t) {
            const int32_t* q = pyramids[static_cast<size_t>(t)].m_PyramidNodeIndex;
            EXPECT_EQ(q[4], nodes + 4 + t);
            EXPECT_EQ(ring->m_VertexArray[section.size() + static_cast<size_t>(t)]->m_AttachData,
                      q[4]);
            // The apex: the base centroid moved towards the gate by a quarter of two sides.
            const Vec3f centroid = (At(q[0]) + At(q[1]) + At(q[2]) + At(q[3])) * 0.25;
            const double offset =
                0.25 * (At(q[1]).distance(At(q[0])) + At(q[3]).distance(At(q[0])));
            Vec3f towards = gate.GatePoint - centroid;
            towards.normalize();
            EXPECT_NEAR(apexes[static_cast<size_t>(t)].distance(centroid + towards * offset), 0.0,
                        1e-12);
        }
        // One consistently oriented sheet over the section, bounded by the outermost ring, its
        // fan facing away from the gate.
        std::map<std::pair<CVertexData*, CVertexData*>, int> directed;
        for (CTriangleData* f : ring->m_FaceArray)
            for (int s = 0; s < 3; ++s) ++directed[{f->m_Vertex[s], f->m_Vertex[(s + 1) % 3]}];
        int boundary = 0;
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1);
            if (!directed.count({edge.second, edge.first})) ++boundary;
        }
        EXPECT_EQ(boundary, 6);
        for (size_t f = ring->m_FaceArray.size() - 6; f < ring->m_FaceArray.size(); ++f)
            EXPECT_NEAR(ring->m_FaceArray[f]->m_Normal.z, -1.0, 1e-12);
    }
}

TEST_F(OverlapMeshAssemblyTest, RingPyramidsRefuseAListThatDoesNotSplitIntoRings) {
    CutRunner({6, 6, 6});
    std::vector<Vec3f> apexes(1);
    std::vector<CPyramidDataNew> pyramids(1);
    for (int rings : {0, -1, 4}) {
        EXPECT_EQ(BuildRingPyramids(section, rings, apexes, pyramids, 0, &gate), nullptr) << rings;
        EXPECT_EQ(apexes.size(), 1u);
        EXPECT_EQ(pyramids.size(), 1u);
    }
}

// Two unit squares side by side in z = 0, the second's shared side moved by `gap` along x.
struct WeldCase {
    double gap;
    bool welded;
};

TEST(MergeSurfacesWelded, WeldsBoundaryNodesOfDifferentPartsWithinReach) {
    for (const WeldCase c :
         {WeldCase{0.005, true}, WeldCase{0.0099, true}, WeldCase{0.0101, false}}) {
        SurfacePtr target = fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                  {{0, 1, 2}, {0, 2, 3}});
        CSurfaceData* part =
            fixtures::MakeSurface({{1 + c.gap, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1 + c.gap, 1, 0}},
                                  {{0, 1, 2}, {0, 2, 3}})
                .release();
        std::vector<CSurfaceData*> parts{part};
        MergeSurfacesWelded(target.get(), parts, true);
        EXPECT_TRUE(parts.empty());
        EXPECT_EQ(target->m_FaceArray.size(), 4u);
        ASSERT_EQ(target->m_VertexArray.size(), c.welded ? 6u : 8u) << c.gap;
        // The earlier node survives where it was.
        std::set<double> xs;
        for (CVertexData* v : target->m_VertexArray) xs.insert(v->m_Position.x);
        EXPECT_EQ(xs.count(1.0), 1u);
        EXPECT_EQ(xs.count(1.0 + c.gap), c.welded ? 0u : 1u);
    }
}

TEST(MergeSurfacesWelded, LeavesNodesOfOnePartAndInnerNodesApart) {
    // Two coincident boundary nodes of one part stay two; so does an inner node of the target
    // on a boundary node of the part.
    SurfacePtr target =
        fixtures::MakeSurface({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}},
                              {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    CSurfaceData* part =
        fixtures::MakeSurface({{1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 1}},
                              {{0, 1, 2}, {3, 4, 1}})
            .release();
    std::vector<CSurfaceData*> parts{part};
    MergeSurfacesWelded(target.get(), parts, true);
    EXPECT_EQ(target->m_VertexArray.size(), 10u);
    EXPECT_EQ(target->m_FaceArray.size(), 6u);
}

TEST(MergeSurfacesWelded, DropsAFaceThatCollapsesAndFreesItsLoneNodes) {
    // A sliver of the part along the seam, on the target's corner and a node next to it.
    SurfacePtr target = fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    CSurfaceData* part = fixtures::MakeSurface({{1.001, 0, 0}, {1.5, -1, 0}}, {}).release();
    CVertexData* corner = target->m_VertexArray[1];
    auto* sliver = new CTriangleData;
    sliver->m_Vertex[0] = corner;
    sliver->m_Vertex[1] = part->m_VertexArray[0];
    sliver->m_Vertex[2] = part->m_VertexArray[1];
    part->m_FaceArray.push_back(sliver);
    part->UpdateHashTable();
    std::vector<CSurfaceData*> parts{part};
    MergeSurfacesWelded(target.get(), parts, true);
    EXPECT_EQ(target->m_FaceArray.size(), 1u);
    EXPECT_EQ(g_hash_table_size(target->m_FaceTable), 1u);
    EXPECT_EQ(target->m_VertexArray.size(), 3u);
    EXPECT_EQ(target->m_VertexArray[1], corner);
}

TEST(MergeSurfacesWelded, NoPartsChangeNothing) {
    SurfacePtr target = fixtures::TwoTriangles();
    target->m_VertexArray[0]->m_AttachData = 42;
    std::vector<CSurfaceData*> none;
    MergeSurfacesWelded(target.get(), none, true);
    EXPECT_EQ(target->m_VertexArray[0]->m_AttachData, 42);
    EXPECT_EQ(target->m_FaceArray.size(), 2u);
}

TEST(GrowFaceRegionByRings, GrowsByRingsAroundTheSetAndNeverThroughForbiddenFaces) {
    PlateLayout plate;
    plate.divisions = 8;
    plate.halfSide = 8.0;
    SurfacePtr cavity = BuildCavityPlate(plate);
    // The seed: the gate face's triangles at the grid node at the origin.
    CVertexData* origin = cavity->m_VertexArray[4 + 9 * 4];
    ASSERT_EQ(origin->m_Position.length(), 0.0);
    auto seed = [&] {
        GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (CEdgeData* e : origin->m_EdgeArray)
            for (CTriangleData* f : e->m_FaceArray) g_hash_table_insert(set, f, f);
        return set;
    };
    // Faces sharing a node with the set, outside it and outside `forbidden`.
    auto ringAround = [&](GHashTable* set, GHashTable* forbidden) {
        std::set<CTriangleData*> ring;
        for (CTriangleData* f : cavity->m_FaceArray) {
            if (g_hash_table_contains(set, f) || (forbidden && g_hash_table_contains(forbidden, f)))
                continue;
            for (int s = 0; s < 3; ++s)
                for (CEdgeData* e : f->m_Vertex[s]->m_EdgeArray)
                    for (CTriangleData* g : e->m_FaceArray)
                        if (g_hash_table_contains(set, g)) ring.insert(f);
        }
        return ring;
    };

    for (int rings : {0, 1, 2}) {
        GHashTable* set = seed();
        const unsigned seedSize = g_hash_table_size(set);
        std::set<CTriangleData*> expected;
        {
            GHashTable* grow = seed();
            for (int l = 0; l < rings; ++l)
                for (CTriangleData* f : ringAround(grow, nullptr)) {
                    expected.insert(f);
                    g_hash_table_insert(grow, f, f);
                }
            g_hash_table_destroy(grow);
        }
        auto target = std::make_unique<CSurfaceData>();
        GrowFaceRegionByRings(target.get(), set, rings, cavity.get(), nullptr);
        EXPECT_EQ(g_hash_table_size(set), seedSize + expected.size()) << rings;
        for (CTriangleData* f : expected) EXPECT_TRUE(g_hash_table_contains(set, f));
        // The target holds a welded copy of the added faces only.
        EXPECT_EQ(target->m_FaceArray.size(), expected.size());
        for (CTriangleData* f : target->m_FaceArray)
            EXPECT_FALSE(g_hash_table_contains(set, f)) << "a copy, not the cavity's face";
        g_hash_table_destroy(set);
    }

    // Forbidding the whole first ring stops the growth there.
    GHashTable* set = seed();
    GHashTable* forbidden = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (CTriangleData* f : ringAround(set, nullptr)) g_hash_table_insert(forbidden, f, f);
    const unsigned seedSize = g_hash_table_size(set);
    SurfacePtr target(new CSurfaceData);
    std::unique_ptr<CSurfaceData> copy(
        CopyWithFaceRings(target.get(), cavity.get(), set, forbidden));
    EXPECT_EQ(g_hash_table_size(set), seedSize);
    EXPECT_TRUE(target->m_FaceArray.empty());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->m_FaceArray.empty());
    for (CTriangleData* f : cavity->m_FaceArray)
        EXPECT_EQ(f->m_AttachData, g_hash_table_contains(set, f) ? 0 : -1);
    g_hash_table_destroy(forbidden);
    g_hash_table_destroy(set);
}

TEST_F(OverlapMeshAssemblyTest, MergeRefusesUnmatchedListsAndBadGateMeshesChangingNothing) {
    CutRunner({6, 6, 6});
    const size_t nodes = Solid().m_VertexDataVector->size();
    const size_t hexahedra = Solid().m_HexahedralDataVector->size();
    // A gate mesh whose tetrahedron names a node it does not have.
    std::unique_ptr<CSolidDataNew, void (*)(CSolidDataNew*)> bad(
        InitialSolidDataNew(0), [](CSolidDataNew* s) { DeleteSolidDataNew(s, true); });
    bad->m_VertexDataVector->assign(4, Vec3f(0, 0, 1));
    CTetrahedralDataNew tet;
    const int32_t corners[4] = {0, 1, 2, 4};
    std::copy_n(corners, 4, tet.m_NodeIndex);
    bad->m_TetrahedralDataVector->push_back(tet);
    struct Case {
        std::vector<CSolidDataNew*> meshes;
        std::vector<CSurfaceData*> rings;
    };
    for (Case c : {Case{{nullptr}, {}}, Case{{bad.get()}, {nullptr}}}) {
        EXPECT_FALSE(
            MergeOverlapPiecesIntoSolid({Vec3f()}, {CPyramidDataNew()}, c.meshes, c.rings));
        EXPECT_EQ(Solid().m_VertexDataVector->size(), nodes);
        EXPECT_EQ(Solid().m_HexahedralDataVector->size(), hexahedra);
        EXPECT_TRUE(Solid().m_PyramidDataVector->empty());
    }
}

TEST_F(OverlapMeshAssemblyTest, MergeGivesOneValidSolidOfRunnerPyramidsAndGatePatch) {
    layout.sections = 6;
    CutRunner({6, 6, 6});
    std::vector<Vec3f> apexes;
    std::vector<CPyramidDataNew> pyramids;
    std::unique_ptr<CSurfaceData> ring(BuildRingPyramids(section, n, apexes, pyramids, 0, &gate));
    ASSERT_NE(ring, nullptr);

    // The gate patch: a cone of tetrahedra from the gate point over the ring surface,
    // in the table convention, on its own copies of the ring surface's nodes.
    CSolidDataNew* patch = InitialSolidDataNew(0);
    std::map<CVertexData*, int> own;
    for (CVertexData* v : ring->m_VertexArray) {
        own[v] = static_cast<int>(patch->m_VertexDataVector->size());
        patch->m_VertexDataVector->push_back(v->m_Position);
    }
    const int top = static_cast<int>(patch->m_VertexDataVector->size());
    patch->m_VertexDataVector->push_back(gate.GatePoint);
    for (CTriangleData* f : ring->m_FaceArray) {
        CTetrahedralDataNew tet;
        for (int s = 0; s < 3; ++s) tet.m_NodeIndex[s] = own[f->m_Vertex[s]];
        tet.m_NodeIndex[3] = top;
        patch->m_TetrahedralDataVector->push_back(tet);
    }

    // A working line holding a node of the section, a node of a cut layer and an apex, which
    // moves down past the dropped nodes.
    const int kept = section.front().first;
    const int dropped = RingNode(layout, layout.sections - 1, 0, 0);
    const int apex = pyramids.front().m_PyramidNodeIndex[4];
    const Vec3f keptAt = At(kept);
    VolumeLines_Vexel line;
    line.EndRingNodeIds[1] =
        std::make_shared<std::vector<int>>(std::vector<int>{kept, dropped, apex});
    WorkingVolumeLineTable.Add(line);
    WorkingVolumeLineTable.Add(line);  // a copy shares the list, renumbered once

    std::vector<CSolidDataNew*> meshes{patch};
    std::vector<CSurfaceData*> rings{ring.get()};
    const bool merged = MergeOverlapPiecesIntoSolid(apexes, pyramids, meshes, rings);
    DeleteSolidDataNew(patch, true);
    ASSERT_TRUE(merged);

    const volumecheck::Result r = volumecheck::Check(SolidMeshUnderConstruction);
    EXPECT_TRUE(r.ok()) << r.fault;
    EXPECT_EQ(Solid().m_PyramidCount, 12);
    EXPECT_EQ(Solid().m_TetrahedralCount, static_cast<int>(ring->m_FaceArray.size()));
    // Cut cells gone, every node used.
    std::vector<bool> used(Solid().m_VertexDataVector->size(), false);
    auto use = [&](const CSolidBasicCell& c) {
        EXPECT_NE(c.m_Type, CSolidBasicCell::kMarkedForRemoval);
        for (int j = 0; j < c.GetNodeCount(); ++j)
            used[static_cast<size_t>(c.GetNodeIndices()[j])] = true;
    };
    for (const auto& c : *Solid().m_HexahedralDataVector) use(c);
    for (const auto& c : *Solid().m_PrismDataVector) use(c);
    for (const auto& c : *Solid().m_PyramidDataVector) use(c);
    for (const auto& c : *Solid().m_TetrahedralDataVector) use(c);
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
    // The runner keeps the three sections behind the cut; the patch adds its top only.
    EXPECT_EQ(Solid().m_VertexDataVectorCount, 3 * 19 + 12 + 1);

    const std::vector<int>& ends = *WorkingVolumeLineTable[0].EndRingNodeIds[1];
    ASSERT_EQ(ends.size(), 3u);
    ASSERT_GE(ends[0], 0);
    EXPECT_EQ(At(ends[0]).distance(keptAt), 0.0);
    EXPECT_EQ(ends[1], -1);
    ASSERT_GE(ends[2], 0);
    EXPECT_EQ(At(ends[2]).distance(apexes.front()), 0.0);
    WorkingVolumeLineTable.RemoveAll();
}

}  // namespace
}  // namespace geoweave_test
