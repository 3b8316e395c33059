// The soundness check of volume meshes: sound fixtures pass with their volume and piece count;
// each kind of defect is found, placed and counted; the check of appended cells looks only
// around them and takes nodes at one place as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "SolidFixtures.h"
#include "trellis/SolidMeshCheck.h"

namespace {

using namespace solidfix;
using trellis::SolidMeshDefect;

TEST(SolidMeshCheck, SoundMeshesGiveTheirVolumeAndPieces) {
    {
        SolidPtr s;
        TwoHexahedra(s.get());
        const SolidMeshDefect d = trellis::CheckSolidMesh(*s.get());
        EXPECT_TRUE(d.Sound()) << trellis::DescribeSolidMeshDefect(d);
        EXPECT_NEAR(d.volume, 2.0, 1e-12);
        EXPECT_EQ(d.pieces, 1);
    }
    {
        SolidPtr s;
        TwoTetrahedra(s.get());
        const SolidMeshDefect d = trellis::CheckSolidMesh(*s.get());
        EXPECT_TRUE(d.Sound()) << trellis::DescribeSolidMeshDefect(d);
        EXPECT_EQ(d.pieces, 1);
        EXPECT_EQ(trellis::DescribeSolidMeshDefect(d), "sound");
    }
    SolidPtr none;
    EXPECT_EQ(trellis::CheckSolidMesh(*none.get()).kind, SolidMeshDefect::kNoCells);
}

// One small mesh per kind of defect, each found first with its count and place.
TEST(SolidMeshCheck, FindsEachKindOfDefect) {
    const struct {
        const char* name;
        std::function<void(CSolidDataNew*)> build;
        SolidMeshDefect::Kind kind;
        size_t count;
        Vec3f at;
    } cases[] = {
        {"turned-over tetrahedron",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             AddTet(s, {0, 2, 1, 3});
         },
         SolidMeshDefect::kNonPositive, 1, Vec3f(0.25, 0.25, 0.25)},
        {"flat tetrahedron",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             (*s->m_VertexDataVector)[3] = Vec3f(0.5, 0.5, 0);
             AddTet(s, {0, 1, 2, 3});
         },
         SolidMeshDefect::kNonPositive, 1, Vec3f(0.375, 0.375, 0)},
        {"face of three cells",
         [](CSolidDataNew* s) {
             TwoTetrahedra(s);
             AddNode(s, Vec3f(0.2, 0.2, 0.5));
             AddTet(s, {0, 1, 2, 5});
         },
         SolidMeshDefect::kFaceOverused, 1, Vec3f(1 / 3.0, 1 / 3.0, 0)},
        {"face run one way by two cells",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             AddNode(s, Vec3f(0.2, 0.2, 0.5));
             AddTet(s, {0, 1, 2, 3});
             AddTet(s, {0, 1, 2, 4});
         },
         SolidMeshDefect::kFaceSameSense, 1, Vec3f(1 / 3.0, 1 / 3.0, 0)},
        {"face shared through a copy of one corner",
         [](CSolidDataNew* s) {
             TwoTetrahedra(s);
             AddNode(s, (*s->m_VertexDataVector)[2]);
             (*s->m_TetrahedralDataVector)[1].m_NodeIndex[1] = 5;
         },
         SolidMeshDefect::kNonManifold, 2, Vec3f(0, 0.5, 0)},
        {"hexahedra sharing an edge alone",
         [](CSolidDataNew* s) {
             Lattice l(s, 2, 2, 1);
             AddHex(s, l.Cell(0, 0, 0));
             AddHex(s, l.Cell(1, 1, 0));
         },
         SolidMeshDefect::kNonManifold, 2, Vec3f()},
        {"two separate cells touching at a corner",
         [](CSolidDataNew* s) {
             for (int copy = 0; copy < 2; ++copy)
                 for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p + Vec3f(copy, 0, 0));
             AddTet(s, {0, 1, 2, 3});
             AddTet(s, {4, 5, 6, 7});
         },
         SolidMeshDefect::kCoincidentNodes, 1, Vec3f(1, 0, 0)},
        {"a node that does not exist",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             AddTet(s, {0, 1, 2, 4});
         },
         SolidMeshDefect::kBadNode, 1, Vec3f()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SolidPtr s;
        c.build(s.get());
        const SolidMeshDefect d = trellis::CheckSolidMesh(*s.get());
        EXPECT_EQ(d.kind, c.kind) << trellis::DescribeSolidMeshDefect(d);
        EXPECT_EQ(d.count, c.count) << trellis::DescribeSolidMeshDefect(d);
        if (c.at.length() > 0) {
            EXPECT_LT(d.position.distance(c.at), 1e-9);
        }
    }
}

// A prism, pyramid or hexahedron with one corner pulled across its cell still sums to a positive
// volume, but is turned inside out at a corner; sheared the other way, each stays sound.
TEST(SolidMeshCheck, FindsACellTurnedInsideOutAtACornerThoughItsVolumeIsPositive) {
    const struct {
        const char* name;
        std::vector<Vec3f> corners;
        int moved;
        Vec3f to;
        bool turned;
    } cases[] = {
        {"prism, top corner across its top", ReferencePrism(), 3, Vec3f(0.7f, 0.7f, 1), true},
        {"prism, top corner sheared", ReferencePrism(), 3, Vec3f(0.3f, 0.3f, 1.4f), false},
        {"pyramid, base corner pushed in past its neighbours", ReferencePyramid(), 0, Vec3f(0.6f, 0.6f, 0),
         true},
        {"pyramid, apex sheared", ReferencePyramid(), 4, Vec3f(2, 2, 0.5f), false},
        {"hexahedron, top corner across its top", ReferenceHexahedron(), 0,
         Vec3f(1.3f, 1.3f, 1), true},
        {"hexahedron, top corner sheared", ReferenceHexahedron(), 0, Vec3f(0.4f, 0.3f, 1.6f),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SolidPtr s;
        std::vector<Vec3f> p = c.corners;
        p[size_t(c.moved)] = c.to;
        for (const Vec3f& q : p) AddNode(s.get(), q);
        if (p.size() == 5) AddPyramid(s.get(), {0, 1, 2, 3, 4});
        if (p.size() == 6) AddPrism(s.get(), {0, 1, 2, 3, 4, 5});
        if (p.size() == 8) AddHex(s.get(), {0, 1, 2, 3, 4, 5, 6, 7});
        const SolidMeshDefect d = trellis::CheckSolidMesh(*s.get());
        EXPECT_GT(d.volume, 0);
        EXPECT_EQ(d.kind, c.turned ? SolidMeshDefect::kInvertedCorner : SolidMeshDefect::kNone)
            << trellis::DescribeSolidMeshDefect(d);
    }
}

// The check of appended cells finds what they break, looks no further, and takes a node and
// its copy at one place as one node (the request merges them later).
TEST(SolidMeshCheck, ChecksAppendedCellsAroundThemOnly) {
    {
        SolidPtr s;
        TwoHexahedra(s.get());
        s->m_HexahedralDataVector->pop_back();
        const trellis::SolidCellCounts before = trellis::CellCountsOf(*s.get());
        EXPECT_EQ(trellis::CheckAppendedCells(*s.get(), before).kind, SolidMeshDefect::kNoCells);
        Lattice l(s.get(), 2, 1, 1);  // a copy of the lattice's nodes, numbered from 12
        std::array<int, 8> corners = l.Cell(1, 0, 0);
        for (int& k : corners) k += 12;
        AddHex(s.get(), corners);
        const SolidMeshDefect d = trellis::CheckAppendedCells(*s.get(), before);
        EXPECT_TRUE(d.Sound()) << trellis::DescribeSolidMeshDefect(d);
        EXPECT_NEAR(d.volume, 1.0, 1e-12);
        // The whole check sees the copies of the shared face's corners, and two pieces.
        const SolidMeshDefect whole = trellis::CheckSolidMesh(*s.get());
        EXPECT_EQ(whole.kind, SolidMeshDefect::kCoincidentNodes);
        EXPECT_EQ(whole.count, 4u);
        EXPECT_EQ(whole.pieces, 2);
    }
    {
        // A turned-over cell far away is not the appended cells' fault; a copy of the first
        // hexahedron is.
        SolidPtr s;
        TwoHexahedra(s.get());
        for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s.get(), p + Vec3f(10, 0, 0));
        AddTet(s.get(), {12, 14, 13, 15});
        const trellis::SolidCellCounts before = trellis::CellCountsOf(*s.get());
        std::array<int, 8> copy;
        std::copy_n((*s->m_HexahedralDataVector)[0].m_NodeIndex, 8, copy.begin());
        AddHex(s.get(), copy);
        const SolidMeshDefect d = trellis::CheckAppendedCells(*s.get(), before);
        EXPECT_EQ(d.kind, SolidMeshDefect::kFaceOverused) << trellis::DescribeSolidMeshDefect(d);
        s->m_HexahedralDataVector->pop_back();
        EXPECT_EQ(trellis::CheckSolidMesh(*s.get()).kind, SolidMeshDefect::kNonPositive);
    }
}

}  // namespace
