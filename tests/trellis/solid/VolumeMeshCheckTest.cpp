// The volume-mesh checker that the solid and heating-element tests rely on: it passes sound
// meshes with their volume and names the first broken invariant of broken ones.
#include <gtest/gtest.h>

#include "../../common/VolumeMeshCheck.h"
#include "SolidFixtures.h"

namespace {

using namespace solidfix;

// Used counts equal to the vector lengths, as the checker reads only counted cells.
void CountAll(CSolidDataNew* s) {
    // Runs after a builder has finished, because cells or nodes added later would lie past the
    // counts and go unread.
    s->m_VertexDataVectorCount = static_cast<int32_t>(s->m_VertexDataVector->size());
    s->m_HexahedralCount = static_cast<int32_t>(s->m_HexahedralDataVector->size());
    s->m_PrismCount = static_cast<int32_t>(s->m_PrismDataVector->size());
    s->m_PyramidCount = static_cast<int32_t>(s->m_PyramidDataVector->size());
    s->m_TetrahedralCount = static_cast<int32_t>(s->m_TetrahedralDataVector->size());
}

TEST(VolumeMeshCheck, SoundMeshesPassWithTheVolumeInsideTheirSkin) {
    const struct {
        const char* name;
        void (*build)(CSolidDataNew*);
        double volume;
        // Faces that belong to one cell only. Two hexahedra have 12 faces and lose 2 to the shared
        // one, which leaves 10; two tetrahedra go from 8 to 6 in the same way.
        size_t freeFaces;
    } cases[] = {
        {"two hexahedra", TwoHexahedra, 2.0, 10},
        {"two tetrahedra", TwoTetrahedra, 1.0 / 3, 6},
        {"reference cells",
         [](CSolidDataNew* s) {
             // Returns the new node indices in the order of the points, so local corner i of a
             // reference shape is n[i] whatever the solid already holds.
             const auto add = [s](const std::vector<Vec3f>& points, Vec3f at) {
                 std::vector<int> n;
                 for (const Vec3f& p : points) n.push_back(AddNode(s, p + at));
                 return n;
             };
             // The four shapes stand 3 apart along x and share no node, so every face stays free
             // and the volumes simply add up.
             const std::vector<int> t = add(ReferenceTetrahedron(), Vec3f(0, 0, 0));
             AddTet(s, {t[0], t[1], t[2], t[3]});
             const std::vector<int> y = add(ReferencePyramid(), Vec3f(3, 0, 0));
             AddPyramid(s, {y[0], y[1], y[2], y[3], y[4]});
             const std::vector<int> p = add(ReferencePrism(), Vec3f(6, 0, 0));
             AddPrism(s, {p[0], p[1], p[2], p[3], p[4], p[5]});
             const std::vector<int> h = add(ReferenceHexahedron(), Vec3f(9, 0, 0));
             AddHex(s, {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]});
         },
         1.0 / 6 + 1.0 / 3 + 0.5 + 1.0, 4 + 5 + 5 + 6},
    };
    for (const auto& c : cases) {
        SolidPtr s;
        c.build(s.get());
        CountAll(s.get());
        const volumecheck::Result r = volumecheck::Check(s.get());
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.fault;
        EXPECT_NEAR(r.volume, c.volume, 1e-12) << c.name;
        EXPECT_EQ(r.freeFaces.size(), c.freeFaces) << c.name;
    }
}

TEST(VolumeMeshCheck, InnerFacesCancelWhereverTheyBend) {
    // A 2 x 2 x 2 block whose middle node is moved: the eight cells' inner faces bend, the
    // skin does not, so the volume stays 8.
    SolidPtr s;
    // 27 nodes, of which only node (1, 1, 1) is off the skin; moving any other would change the
    // outer shape.
    Lattice block(s.get(), 2, 2, 2);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) AddHex(s.get(), block.Cell(i, j, k));
    (*s->m_VertexDataVector)[static_cast<size_t>(block.Node(1, 1, 1))] += Vec3f(0.2, 0.1, -0.15);
    CountAll(s.get());
    const volumecheck::Result r = volumecheck::Check(s.get());
    ASSERT_TRUE(r.ok()) << r.fault;
    EXPECT_NEAR(r.volume, 8.0, 1e-12);
    // Eight cells have 48 faces; the 12 inner ones are each counted twice, so 48 - 24 = 24 remain,
    // four on each side of the block.
    EXPECT_EQ(r.freeFaces.size(), 24u);
}

// Each case breaks one rule and gives a fragment of the expected message, so the text around that
// fragment is free to change.
TEST(VolumeMeshCheck, NamesTheFirstBrokenInvariant) {
    const struct {
        const char* name;
        void (*build)(CSolidDataNew*);
        const char* says;
    } cases[] = {
        {"a node past the count",
         [](CSolidDataNew* s) {
             // The two tetrahedra use nodes 0 to 4, so 5 is the smallest index that is out of
             // range and checks the boundary itself.
             TwoTetrahedra(s);
             (*s->m_TetrahedralDataVector)[1].m_NodeIndex[3] = 5;
         },
         "names node 5 outside the used count 5"},
        {"a mirrored cell",
         [](CSolidDataNew* s) {
             TwoHexahedra(s);
             // Exchanging corners 1 and 3 here and 5 and 7 below reverses both four-node loops
             // together. The cell keeps its eight nodes and its shape but turns inside out; one
             // exchange alone would twist it instead.
             std::swap((*s->m_HexahedralDataVector)[1].m_NodeIndex[1],
                       (*s->m_HexahedralDataVector)[1].m_NodeIndex[3]);
             std::swap((*s->m_HexahedralDataVector)[1].m_NodeIndex[5],
                       (*s->m_HexahedralDataVector)[1].m_NodeIndex[7]);
         },
         "hexahedron 1 is not positive"},
        {"a flat prism",
         [](CSolidDataNew* s) {
             // Dropping z puts both triangles in one plane. The volume is then exactly zero, which
             // shows that zero counts as not positive.
             for (const Vec3f& p : ReferencePrism()) AddNode(s, Vec3f(p.x, p.y, 0));
             AddPrism(s, {0, 1, 2, 3, 4, 5});
         },
         "prism 0 is not positive"},
        {"one cell twice",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             AddTet(s, {0, 1, 2, 3});
             // 1, 2, 0 is a rotation of 0, 1, 2, so this copy is positive too and passes the
             // volume check. Sound neighbours run a shared face in opposite senses; these two run
             // it in the same one.
             AddTet(s, {1, 2, 0, 3});
         },
         "run in the same sense by two cells"},
        {"three cells on one face",
         [](CSolidDataNew* s) {
             TwoTetrahedra(s);
             AddNode(s, Vec3f(0.2, 0.2, -2));
             // Node 5 is the one just added below the pair. The new cell stands on face 0 1 2,
             // which already has a cell on either side.
             AddTet(s, {0, 2, 1, 5});
         },
         "shared by more than two cells"},
        {"two tetrahedra meeting at an edge",
         [](CSolidDataNew* s) {
             for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p);
             AddNode(s, Vec3f(-1, 0, -1));
             AddNode(s, Vec3f(0, 1, -1));
             AddTet(s, {0, 1, 2, 3});
             // The cells have only nodes 0 and 1 in common, so no face cancels and four free faces
             // meet at that edge where a closed skin has two.
             AddTet(s, {0, 1, 4, 5});
         },
         "the free faces are not closed at the edge"},
    };
    for (const auto& c : cases) {
        SolidPtr s;
        c.build(s.get());
        CountAll(s.get());
        const volumecheck::Result r = volumecheck::Check(s.get());
        // A mesh that passes wrongly is caught as well, since an empty fault contains none of the
        // fragments.
        EXPECT_NE(r.fault.find(c.says), std::string::npos) << c.name << ": " << r.fault;
    }
}

}  // namespace
