// Carving cell groups into side records: the carved region's closed boundary, its transition
// pyramids and interface nodes, and the compaction of marked cells.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "MouldFixture.h"
#include "channelmesh/internal/MouldSection.h"
#include "common/PyramidLayerCheck.h"
#include "trellis/SolidDataNewImplement.h"

using namespace channelmesh_internal;
using namespace solidfix;

namespace {

// One carving run over the cells given as groups; the relation is built first.
struct Carving {
    std::vector<CarvedGroup> carved;
    std::vector<int32_t> interfaceNodes;
    // The surface triangles that remeshing has to leave alone. The table belongs to this struct
    // but holds bare pointers, so destroying it frees no triangle.
    GHashTable* kept = g_hash_table_new(g_direct_hash, g_direct_equal);
    ~Carving() { g_hash_table_destroy(kept); }

    // Carving has to tell walls from faces shared with staying cells, so the neighbour relation
    // comes first. The removed set must hold the same cells as the groups. EXPECT is used because
    // gtest's ASSERT macros cannot stand in a constructor.
    Carving(CSolidDataNew* solid, const std::vector<std::vector<CSolidBasicCell*>>& groups,
            CSurfaceData* mould = nullptr) {
        EXPECT_TRUE(CSolidDataNewImplement().BuildRelation_New(solid, false));
        GHashTable* removed = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (const auto& g : groups)
            for (CSolidBasicCell* c : g) g_hash_table_add(removed, c);
        CarveCellGroups(mould, groups, removed, solid, carved, interfaceNodes, kept);
        g_hash_table_destroy(removed);
    }
};

}  // namespace

TEST(MouldPyramids, HexahedronWithSixStayingNeighboursGetsSixTransitionPyramids) {
    SolidPtr grid;
    const Lattice l = mouldfix::HexGrid(grid.get(), 3, 3, 3, {0, 0, 0}, 1.0);
    // Cell 13 is i = j = k = 1 (1 + 1 x 3 + 1 x 9), the one cell of the grid with a neighbour on
    // all six faces. It spans 1 to 2 along each axis.
    CSolidBasicCell* centre = &(*grid->m_HexahedralDataVector)[13];
    const size_t nodesBefore = grid->m_VertexDataVector->size();
    Carving run(grid.get(), {{centre}});
    ASSERT_EQ(run.carved.size(), 1u);
    const CarvedGroup& g = run.carved[0];
    // Each of the six faces is covered by a pyramid standing inside the cell, and the surface runs
    // over its four sides instead of the face: 6 x 4 = 24 triangles, all of them kept.
    EXPECT_EQ(g.Surface->m_FaceArray.size(), 24u);
    EXPECT_EQ(g.TransitionPyramids.size(), 6u);
    EXPECT_EQ(grid->m_VertexDataVector->size(), nodesBefore + 6);
    // The carved cell stays in the mesh until its refill succeeds.
    EXPECT_EQ(grid->m_HexahedralDataVector->size(), 27u);
    EXPECT_EQ(centre->m_Type, CSolidBasicCell::kHexahedron);
    // Interface: the cell's eight corners and the six apexes.
    std::set<int32_t> expected(centre->m_NodeIndex, centre->m_NodeIndex + 8);
    for (size_t a = nodesBefore; a < nodesBefore + 6; ++a) expected.insert(static_cast<int32_t>(a));
    EXPECT_EQ(std::set<int32_t>(run.interfaceNodes.begin(), run.interfaceNodes.end()), expected);
    EXPECT_EQ(std::set<int32_t>(g.InterfaceNodes.begin(), g.InterfaceNodes.end()), expected);
    EXPECT_EQ(g_hash_table_size(run.kept), 24u);
    // The pyramids are positive, stand inside the cell, and the surface follows their apexes.
    SolidPtr layer;
    *layer->m_VertexDataVector = *grid->m_VertexDataVector;
    // The pyramids refer to nodes by the grid's numbers, so the scratch solid holds a copy of all
    // the grid's nodes in the same order.
    for (const CPyramidDataNew& p : g.TransitionPyramids) layer->m_PyramidDataVector->push_back(p);
    for (size_t p = 0; p < 6; ++p) {
        EXPECT_TRUE(pyramidcheck::Positive(layer.get(), p)) << p;
        const Vec3f apex = pyramidcheck::Apex(layer.get(), p);
        for (double c : {apex.x, apex.y, apex.z}) {
            EXPECT_GT(c, 1.0);
            EXPECT_LT(c, 2.0);
        }
    }
    // Positions are compared for exact equality, so the surface nodes have to be plain copies of
    // grid nodes; a position recomputed with rounding would fail.
    std::set<std::tuple<double, double, double>> nodes;
    for (const Vec3f& p : *grid->m_VertexDataVector) nodes.insert({p.x, p.y, p.z});
    for (CVertexData* v : g.Surface->m_VertexArray)
        EXPECT_TRUE(nodes.count({v->m_Position.x, v->m_Position.y, v->m_Position.z}));
    EXPECT_EQ(mouldfix::ClosedAndConsistent(g.Surface), "");
    EXPECT_GT(mouldfix::EnclosedVolume(g.Surface), 0.0);
    (void)l;
}

TEST(MouldPyramids, CellsWithoutNeighboursGetWallsAndGuardApexesOnly) {
    struct Case {
        const char* name;
        std::function<void(CSolidDataNew*)> build;
        size_t triangles;
        unsigned kept;
        size_t apexes;  // one guard pyramid per face
    };
    // A quadrangle face gives two triangles and a triangle face one: 6 x 2 = 12 for the
    // hexahedron, 2 + 3 x 2 = 8 for the prism, 4 for the tetrahedron.
    const std::vector<Case> cases = {
        {"hexahedron",
         [](CSolidDataNew* s) {
             mouldfix::HexGrid(s, 1, 1, 1, {0, 0, 0}, 1.0);
         },
         12, 0, 6},
        // Prism walls follow the pipe's rings and are kept through the remeshing.
        {"prism",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferencePrism()) AddNode(s, p);
             AddPrism(s, {0, 1, 2, 3, 4, 5});
         },
         8, 8, 5},
        {"tetrahedron",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             AddTet(s, {0, 1, 2, 3});
         },
         4, 0, 4},
    };
    for (const Case& c : cases) {
        SolidPtr solid;
        c.build(solid.get());
        const size_t nodesBefore = solid->m_VertexDataVector->size();
        std::vector<CSolidBasicCell*> cells = AllCells(solid.get());
        Carving run(solid.get(), {cells});
        ASSERT_EQ(run.carved.size(), 1u) << c.name;
        CSurfaceData* s = run.carved[0].Surface;
        EXPECT_EQ(s->m_FaceArray.size(), c.triangles) << c.name;
        EXPECT_EQ(g_hash_table_size(run.kept), c.kept) << c.name;
        // With no staying neighbour there is nothing to connect to, so no pyramid or interface
        // node is recorded, though the guard apexes are still appended to the solid's nodes.
        EXPECT_TRUE(run.carved[0].TransitionPyramids.empty()) << c.name;
        EXPECT_TRUE(run.interfaceNodes.empty()) << c.name;
        EXPECT_EQ(solid->m_VertexDataVector->size(), nodesBefore + c.apexes) << c.name;
        EXPECT_EQ(mouldfix::ClosedAndConsistent(s), "") << c.name;
        EXPECT_GT(mouldfix::EnclosedVolume(s), 0.0) << c.name;
        // Once the cells go, no guard apex survives the removal of unused nodes.
        for (CSolidBasicCell* cell : AllCells(solid.get()))
            cell->m_Type = CSolidBasicCell::kMarkedForRemoval;
        // The cells have to go first, because a node counts as unused only once no cell refers to
        // it.
        RemoveMarkedCells(solid.get());
        ASSERT_TRUE(DeleteCSolidDataNewUnUsedPoint_Multi(solid.get()));
        EXPECT_TRUE(solid->m_VertexDataVector->empty()) << c.name;
    }
}

TEST(MouldPyramids, TwoCarvedCellsSharingAFaceGiveNothingThere) {
    SolidPtr grid;
    mouldfix::HexGrid(grid.get(), 2, 1, 1, {0, 0, 0}, 1.0);
    Carving run(grid.get(), {AllCells(grid.get())});
    ASSERT_EQ(run.carved.size(), 1u);
    // Two hexahedra have 12 faces, and the shared one is left out on both sides: 10 x 2 = 20
    // triangles. Emitting it from each cell would give 24.
    EXPECT_EQ(run.carved[0].Surface->m_FaceArray.size(), 20u);  // ten outer quadrangles
    EXPECT_EQ(mouldfix::ClosedAndConsistent(run.carved[0].Surface), "");
}

TEST(MouldPyramids, RemoveMarkedCellsCompactsAndDropsStaleNeighbours) {
    SolidPtr chain;
    mouldfix::HexGrid(chain.get(), 4, 1, 1, {0, 0, 0}, 1.0);
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(chain.get(), false));
    auto& hexes = *chain->m_HexahedralDataVector;
    // The last cell is recognised by a node number, as compaction moves it from place 3 to place
    // 2.
    const int32_t kept = hexes[3].m_NodeIndex[0];
    hexes[0].m_Type = CSolidBasicCell::kMarkedForRemoval;
    RemoveMarkedCells(chain.get());
    ASSERT_EQ(hexes.size(), 3u);
    EXPECT_EQ(chain->m_HexahedralCount, 3);
    EXPECT_EQ(hexes[2].m_NodeIndex[0], kept);
    // Neighbours are pointers to cells in the vector, and after the shift they would name other
    // cells, so they stay null until the relation is built again.
    for (const auto& c : hexes)
        for (CSolidBasicCell* n : c.m_Neighbor) EXPECT_EQ(n, nullptr);
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(chain.get(), false));
    EXPECT_EQ(CheckFaceRelation(chain.get()), "");
    EXPECT_EQ(hexes[0].m_Neighbor[3], &hexes[1]);
}
