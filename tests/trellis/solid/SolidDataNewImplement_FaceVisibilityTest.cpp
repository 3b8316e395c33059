// Face visibility over the face relation, mirror faces and the reversal of mirrored cells.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "../solidedit/ExtractionFixtures.h"

namespace {

using namespace extractfix;

// Shown flags from a list.
CArray<uint8_t> Flags(std::vector<int> v) {
    CArray<uint8_t> a;
    for (int x : v) a.Add(static_cast<uint8_t>(x));
    return a;
}

// A reference pyramid with one or two tetrahedra under its base (split along 0-2),
// relations built: global indices tetrahedra first, the pyramid last.
void PyramidOverTets(CSolidDataNew* s, bool both) {
    for (const Vec3f& p : ReferencePyramid()) AddNode(s, p);
    AddNode(s, Vec3f(0.3, 0.6, -1));  // 5, under triangle 0 1 2
    AddNode(s, Vec3f(0.6, 0.3, -1));  // 6, under triangle 0 2 3
    AddPyramid(s, {0, 1, 2, 3, 4});
    AddPositiveTet(s, 0, 1, 2, 5);
    if (both) AddPositiveTet(s, 0, 2, 3, 6);
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

TEST(CheckNeighborFace, PyramidBaseOverTwoTrianglesAndHexahedronFaces) {
    CSolidDataNewImplement tool;
    SolidPtr s;
    PyramidOverTets(s.get(), true);
    Marking m;
    MarkWhole(s.get(), m);
    CPyramidDataNew& pyramid = (*s->m_PyramidDataVector)[0];
    ASSERT_NE(pyramid.m_Neighbor[0], nullptr);
    struct Case {
        std::vector<int> shown;
        bool visible;
    };
    for (const Case& c : {Case{{1, 1, 1}, false}, Case{{1, 0, 1}, true}, Case{{0, 1, 1}, true},
                          Case{{0, 0, 1}, true}}) {
        CArray<uint8_t> shown = Flags(c.shown);
        EXPECT_EQ(tool.CheckNeighborFace(&pyramid, 0, m.cellIndex, shown), c.visible)
            << c.shown[0] << c.shown[1];
    }
    // A triangle face with its tetrahedron hidden, and bad arguments.
    CTetrahedralDataNew& tet = (*s->m_TetrahedralDataVector)[0];
    CArray<uint8_t> shown = Flags({0, 1, 1});
    for (int f = 0; f < 4; ++f) {
        if (tet.m_Neighbor[f] == &pyramid) {
            EXPECT_FALSE(tool.CheckNeighborFace(&tet, f, m.cellIndex, shown));
        }
    }
    EXPECT_FALSE(tool.CheckNeighborFace(&pyramid, 7, m.cellIndex, shown));
    EXPECT_FALSE(tool.CheckNeighborFace(nullptr, 0, m.cellIndex, shown));
    CArray<uint8_t> shortFlags = Flags({1});
    EXPECT_TRUE(tool.CheckNeighborFace(&pyramid, 0, m.cellIndex, shortFlags))
        << "a cell past the flags counts as not shown";

    // Only one triangle on the base: half of it is open whatever is shown.
    SolidPtr one;
    PyramidOverTets(one.get(), false);
    Marking m1;
    MarkWhole(one.get(), m1);
    CArray<uint8_t> all = Flags({1, 1});
    EXPECT_TRUE(tool.CheckNeighborFace(&(*one->m_PyramidDataVector)[0], 0, m1.cellIndex, all));

    // Two hexahedra: the shared face is visible exactly when the other is not shown.
    SolidPtr hexes;
    TwoHexahedra(hexes.get());
    ASSERT_TRUE(tool.BuildRelation_New(hexes.get(), false));
    Marking mh;
    MarkWhole(hexes.get(), mh);
    CHexahedralDataNew& left = (*hexes->m_HexahedralDataVector)[0];
    const int shared = FaceWith(left, FaceNodes((*hexes->m_HexahedralDataVector)[1], 5));
    ASSERT_GE(shared, 0);
    CArray<uint8_t> rightHidden = Flags({1, 0}), bothShown = Flags({1, 1});
    EXPECT_TRUE(tool.CheckNeighborFace(&left, shared, mh.cellIndex, rightHidden));
    EXPECT_FALSE(tool.CheckNeighborFace(&left, shared, mh.cellIndex, bothShown));
    EXPECT_TRUE(tool.CheckNeighborFace(&left, shared, nullptr, bothShown));
}

TEST(CheckNeighborFace, NodeSetsCoversAndSharedFaces) {
    CSolidDataNewImplement tool;
    SolidPtr s;
    PyramidOverTets(s.get(), true);
    CPyramidDataNew& pyramid = (*s->m_PyramidDataVector)[0];
    CTetrahedralDataNew& tet0 = (*s->m_TetrahedralDataVector)[0];
    CTetrahedralDataNew& tet1 = (*s->m_TetrahedralDataVector)[1];
    GHashTable* base = tool.CheckNeighborFace_Sub_InputCellFaceindex_Return_GHASTABLE(&pyramid, 0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(g_hash_table_size(base), 4u);
    EXPECT_TRUE(g_hash_table_contains(base, GINT_TO_POINTER(1)));  // node 0, keyed + 1
    GSList* list = g_slist_append(g_slist_append(nullptr, &tet0), &tet1);
    list = g_slist_append(list, &tet0);  // listed twice, counted once
    CSolidBasicCell *first = nullptr, *second = nullptr;
    EXPECT_EQ(tool.CheckNeighborFace_Sub1(nullptr, base, list, first, second), 2);
    EXPECT_EQ(first, &tet0);
    EXPECT_EQ(second, &tet1);
    g_slist_free(list);
    g_hash_table_destroy(base);
    EXPECT_FALSE(tool.CheckNeighborFace_Sub(&pyramid, 0, &tet0)) << "a tetrahedron never covers";
    EXPECT_TRUE(tool.CheckInputCellHaveTheSameFaceWithNeighborData(&pyramid, 0, &tet0));
    EXPECT_FALSE(tool.CheckInputCellHaveTheSameFaceWithNeighborData(&pyramid, 1, &tet1));

    SolidPtr hexes;
    TwoHexahedra(hexes.get());
    CHexahedralDataNew& left = (*hexes->m_HexahedralDataVector)[0];
    CHexahedralDataNew& right = (*hexes->m_HexahedralDataVector)[1];
    const int shared = FaceWith(left, FaceNodes(right, 5));
    EXPECT_TRUE(tool.CheckNeighborFace_Sub(&left, shared, &right));
    EXPECT_TRUE(tool.CheckInputCellHaveTheSameFaceWithNeighborData(&left, shared, &right));
    EXPECT_FALSE(tool.CheckInputCellHaveTheSameFaceWithNeighborData(&left, 0, &right));
}

// Two unit hexahedra side by side along x on the plane z = 0; the far bottom corners of the
// second are lowered so that its bottom face leans by `degrees` against the plane.
void LeaningPair(CSolidDataNew* s, double degrees) {
    Lattice l(s, 2, 1, 1);
    const double drop = std::tan(degrees * M_PI / 180.0);
    for (int j = 0; j <= 1; ++j) (*s->m_VertexDataVector)[l.Node(2, j, 0)].z = -drop;
    AddHex(s, l.Cell(0, 0, 0));
    AddHex(s, l.Cell(1, 0, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

TEST(GetCellMirrorFace, SeedsOnThePlaneAndSpreadsToNearlyParallelFaces) {
    const std::vector<std::pair<Vec3f, Vec3f>> plane = {{Vec3f(0, 0, 0), Vec3f(0, 0, 1)}};
    for (double degrees : {4.0, 6.0}) {
        SolidPtr s;
        LeaningPair(s.get(), degrees);
        CSolidDataNewImplement().GetCellMirrorFace(s.get(), plane, nullptr);
        ASSERT_EQ(s->m_MirrorFaceMask.size(), 2u);
        ASSERT_NE(s->m_pVertexFlag, nullptr);
        // Lattice numbering of LeaningPair: node (i, j, k) is i + 3 (j + 2 k).
        EXPECT_EQ((*s->m_pVertexFlag)[0], 3) << "one plane stands for both";
        EXPECT_EQ((*s->m_pVertexFlag)[6], 0);
        // Face 1 (4 7 6 5) is the bottom of a lattice cell.
        EXPECT_EQ(s->m_MirrorFaceMask[0] & 2u, 2u) << "seeded: all nodes on the plane";
        EXPECT_EQ((s->m_MirrorFaceMask[1] & 2u) != 0, degrees < 5) << degrees << " degrees";
    }
    // No planes, or no relations: nothing spreads.
    SolidPtr s;
    LeaningPair(s.get(), 4.0);
    CSolidDataNewImplement().GetCellMirrorFace(s.get(), {}, nullptr);
    EXPECT_TRUE(s->m_MirrorFaceMask.empty());
    CSolidDataNewImplement().RemoveBuildRelation(s.get());
    CSolidDataNewImplement().GetCellMirrorFace(s.get(), plane, nullptr);
    EXPECT_EQ(s->m_MirrorFaceMask[1] & 2u, 0u);
}

TEST(GetCellMirrorFace, TwoPlanesFlagTheirNodesApart) {
    SolidPtr s;
    Lattice l(s.get(), 2, 2, 1);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) AddHex(s.get(), l.Cell(i, j, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    CSolidDataNewImplement().GetCellMirrorFace(
        s.get(), {{Vec3f(0, 0, 0), Vec3f(1, 0, 0)}, {Vec3f(0, 0, 0), Vec3f(0, 1, 0)}}, nullptr);
    const std::vector<uint8_t>& flags = *s->m_pVertexFlag;
    EXPECT_EQ(flags[l.Node(0, 1, 0)], 1);
    EXPECT_EQ(flags[l.Node(1, 0, 0)], 2);
    EXPECT_EQ(flags[l.Node(0, 0, 1)], 3);
    EXPECT_EQ(flags[l.Node(2, 2, 0)], 0);
    // Mirror order: the cells are hexahedra; cell (0, 0) has its faces x = 0 (5) and y = 0 (2).
    EXPECT_EQ(s->m_MirrorFaceMask[0] & ((1u << 5) | (1u << 2)), (1u << 5) | (1u << 2));
}

TEST(GetCellMirrorFace, AFaceFromOnePlaneToTheOtherIsNoSeed) {
    // Planes x = 0 (A) and y = 0 (B). Nodes 0 and 3 lie on both, 1 on A only, 2 on B only.
    SolidPtr s;
    for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1)})
        AddNode(s.get(), p);
    const CTetrahedralDataNew& tet = AddPositiveTet(s.get(), 0, 1, 2, 3);
    CSolidDataNewImplement().GetCellMirrorFace(
        s.get(), {{Vec3f(0, 0, 0), Vec3f(1, 0, 0)}, {Vec3f(0, 0, 0), Vec3f(0, 1, 0)}}, nullptr);
    // The faces lying in a plane are seeds; the two that reach from node 1 to node 2 are not.
    ASSERT_EQ(s->m_MirrorFaceMask.size(), 1u);
    EXPECT_EQ(s->m_MirrorFaceMask[0],
              (1u << FaceWith(tet, {0, 1, 3})) | (1u << FaceWith(tet, {0, 2, 3})));
}

TEST(GetCellMirrorFace, SpreadFacesAreComparedWithTheNearerPlane) {
    // Two unit cells along x; plane A is x = 0, plane B lies far below at z = -10.
    SolidPtr s;
    Lattice l(s.get(), 2, 1, 1);
    AddHex(s.get(), l.Cell(0, 0, 0));
    AddHex(s.get(), l.Cell(1, 0, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    CSolidDataNewImplement().GetCellMirrorFace(
        s.get(), {{Vec3f(0, 0, 0), Vec3f(1, 0, 0)}, {Vec3f(0, 0, -10), Vec3f(0, 0, 1)}}, nullptr);
    const auto& hexes = *s->m_HexahedralDataVector;
    const auto side = [&](int i) {
        return FaceWith(hexes[i == 0 ? 0 : 1],
                        {l.Node(i, 0, 0), l.Node(i, 1, 0), l.Node(i, 0, 1), l.Node(i, 1, 1)});
    };
    // The starting face x = 0, and the far end x = 2, parallel to the nearer plane A; the bottoms,
    // parallel to B but nearer A, are not mirror faces.
    ASSERT_EQ(s->m_MirrorFaceMask.size(), 2u);
    EXPECT_EQ(s->m_MirrorFaceMask[0], 1u << side(0));
    EXPECT_EQ(s->m_MirrorFaceMask[1], 1u << side(2));
}

TEST(AdjustOri_Mirror, TurnsEveryCellAndTwiceRestoresIt) {
    SolidPtr s;
    const std::vector<std::vector<Vec3f>> shapes = {ReferenceTetrahedron(), ReferencePyramid(),
                                                    ReferencePrism(), ReferenceHexahedron()};
    std::vector<std::vector<int>> nodes;
    for (const auto& shape : shapes) {
        std::vector<int> n;
        for (const Vec3f& p : shape) n.push_back(AddNode(s.get(), p));
        nodes.push_back(n);
    }
    AddTet(s.get(), {nodes[0][0], nodes[0][1], nodes[0][2], nodes[0][3]});
    AddPyramid(s.get(), {nodes[1][0], nodes[1][1], nodes[1][2], nodes[1][3], nodes[1][4]});
    AddPrism(s.get(),
             {nodes[2][0], nodes[2][1], nodes[2][2], nodes[2][3], nodes[2][4], nodes[2][5]});
    std::array<int, 8> h;
    std::copy(nodes[3].begin(), nodes[3].end(), h.begin());
    AddHex(s.get(), h);
    // Sign of the face normals against the cell centre: +1 all outward, -1 all inward.
    const auto facing = [&](CSolidBasicCell& c) {
        int out = 0, in = 0;
        const Vec3f centre = CellCentre(s.get(), c);
        for (int f = 0; f < c.GetFaceCount(); ++f) {
            const std::vector<Vec3f>& p = *s->m_VertexDataVector;
            std::vector<int> row;
            const int32_t* k = c.GetNodeIndices();
            const int* table = c.m_Type == 5   ? PG3Data::m_TETFaceIndex[f]
                               : c.m_Type == 6 ? PG3Data::m_PyramidFaceIndex[f]
                               : c.m_Type == 7 ? PG3Data::m_PrisamFaceIndex[f]
                                               : PG3Data::m_HexFaceIndex[f];
            const int n = c.m_Type == 5 ? 3 : (table[3] == -1 ? 3 : 4);
            const Vec3f a = p[k[table[0]]], b = p[k[table[1]]], d = p[k[table[2]]];
            const Vec3f normal = (b - a).cross(d - a);
            Vec3f mid(0, 0, 0);
            for (int j = 0; j < n; ++j) mid = mid + p[k[table[j]]];
            (normal.dot(mid * (1.0 / n) - centre) > 0 ? out : in)++;
        }
        return out == c.GetFaceCount() ? 1 : in == c.GetFaceCount() ? -1 : 0;
    };
    std::vector<CSolidBasicCell*> cells = AllCells(s.get());
    std::vector<std::vector<int>> before;
    for (CSolidBasicCell* c : cells) {
        EXPECT_EQ(facing(*c), 1);
        before.emplace_back(c->GetNodeIndices(), c->GetNodeIndices() + c->GetNodeCount());
    }
    CSolidDataNewImplement tool;
    tool.AdjustOri_Mirror(s.get());
    for (CSolidBasicCell* c : cells) EXPECT_EQ(facing(*c), -1) << int(c->m_Type);
    tool.AdjustOri_Mirror(s.get());
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(std::vector<int>(cells[i]->GetNodeIndices(),
                                   cells[i]->GetNodeIndices() + cells[i]->GetNodeCount()),
                  before[i]);
    tool.AdjustOri_Mirror(nullptr);
}

}  // namespace
