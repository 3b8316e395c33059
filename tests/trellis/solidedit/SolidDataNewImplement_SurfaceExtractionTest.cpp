// Surface extraction from volume meshes: diagonals shared between solids, the mould clean-up,
// hanging-node patterns, orientation of the skins, and the small solid edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "ExtractionFixtures.h"
#include "corvane/SurfaceData.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace extractfix;

// Frees the surfaces of an array at the end of a test.
struct Surfaces {
    // Owns the surfaces that extraction appends as raw pointers. A test that puts a placeholder
    // here takes it out again before this destructor runs.
    CArray<CSurfaceData*> a;
    ~Surfaces() {
        for (int i = 0; i < a.GetSize(); ++i) DeleteCsurfaceData(a[i], true, true);
    }
};

// Copies the pointers alone. The solids stay with their SolidPtr holders, which have to outlive
// the array.
CArray<CSolidDataNew*> Array(std::vector<CSolidDataNew*> list) {
    CArray<CSolidDataNew*> a;
    for (CSolidDataNew* s : list) a.Add(s);
    return a;
}

// Twice the signed volume enclosed by the surface's triangles, times 3 (sum of triple
// products): positive when the normals point out.
double EnclosedVolume(const CSurfaceData* s) {
    // Each triangle adds six times the signed volume of the tetrahedron it spans with the origin.
    // For a closed surface the choice of origin cancels out, so a unit cube with outward triangles
    // sums to 6 and returns 1, and the same cube turned inside out returns -1.
    double v = 0;
    for (const CTriangleData* t : s->m_FaceArray)
        v += t->m_Vertex[0]->m_Position.dot(
            t->m_Vertex[1]->m_Position.cross(t->m_Vertex[2]->m_Position));
    return v / 6.0;
}

// The diagonal of the unit square x = 1, 0 <= y, z <= 1 that the surface's triangles on that
// square use, as the sorted pair of its ends' (y, z); empty when none.
std::set<std::pair<double, double>> DiagonalOnSquare(const CSurfaceData* s) {
    // Both triangles beside a diagonal insert its two ends, and the set folds these four entries
    // into two. One split gives {(0,0), (1,1)}, the other {(0,1), (1,0)}, so comparing two sets
    // compares the diagonals whatever the triangle order or starting corner.
    std::set<std::pair<double, double>> ends;
    for (const CTriangleData* t : s->m_FaceArray) {
        bool onSquare = true;
        // Exact comparison works because the fixture's coordinates are small whole numbers, which
        // doubles hold without rounding.
        for (int k = 0; k < 3; ++k) onSquare = onSquare && t->m_Vertex[k]->m_Position.x == 1.0;
        if (!onSquare) continue;
        for (int k = 0; k < 3; ++k) {
            const Vec3f& a = t->m_Vertex[k]->m_Position;
            const Vec3f& b = t->m_Vertex[(k + 1) % 3]->m_Position;
            if (a.y != b.y && a.z != b.z) {  // not a side of the square
                ends.insert({a.y, a.z});
                ends.insert({b.y, b.z});
            }
        }
    }
    return ends;
}

// Prisms filling the cube [0, 1]^3 (triangles in z, split along (0,0)-(1,1)) and a hexahedron
// [1, 2] x [0, 1] x [0, 1]: they share the square x = 1.
void PrismsBesideHexahedron(CSolidDataNew* prisms, CSolidDataNew* hex) {
    // Corners run counterclockwise, so the node at corner k of level z has index 4z + k; the prism
    // node lists below rely on this.
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int z = 0; z <= 1; ++z)
        for (const auto& p : xy) AddNode(prisms, Vec3f(p[0], p[1], z));
    // Triangles 0 1 2 and 0 2 3 below, 4 5 6 and 4 6 7 above; first face clockwise from below.
    AddPrism(prisms, {0, 2, 1, 4, 6, 5});
    // In both lists entry k + 3 is the node straight above entry k (0-4, 3-7, 2-6). The first
    // prism alone touches x = 1, with its quadrangle on nodes 1, 2, 5 and 6.
    AddPrism(prisms, {0, 3, 2, 4, 7, 6});
    // The hexahedron gets nodes of its own. Those on x = 1 coincide with the prisms' nodes in
    // position but not in index or address, so the two solids can agree on a diagonal only through
    // geometry.
    Lattice l(hex, 1, 1, 1);
    for (Vec3f& p : *hex->m_VertexDataVector) p.x += 1;
    AddHex(hex, l.Cell(0, 0, 0));
    prisms->m_DomainCode = -1;
    hex->m_DomainCode = -2;
    for (CSolidDataNew* s : {prisms, hex})
        ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

// Each solid splits the common square when its own skin is made. Running both orders shows that
// the agreement does not depend on which solid comes first.
TEST(ExtractSurface, SolidsSharingAQuadrangleSplitItAlongOneDiagonalInEitherOrder) {
    for (bool prismsFirst : {true, false}) {
        SolidPtr prisms, hex;
        PrismsBesideHexahedron(prisms.get(), hex.get());
        CArray<CSolidDataNew*> solids =
            prismsFirst ? Array({prisms.get(), hex.get()}) : Array({hex.get(), prisms.get()});
        Surfaces out;
        ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(solids, out.a, false));
        ASSERT_EQ(out.a.GetSize(), 2);
        const auto d0 = DiagonalOnSquare(out.a[0]), d1 = DiagonalOnSquare(out.a[1]);
        // Two empty sets would also compare equal, so the size check proves that each skin really
        // has a diagonal on the square, and just one.
        EXPECT_EQ(d0.size(), 2u);
        EXPECT_EQ(d0, d1) << "prisms first: " << prismsFirst;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(out.a[i]->m_DomainCode, solids[i]->m_DomainCode);
            // The prisms show four triangles and four quadrangles, 4 + 2 * 4 = 12, because the
            // quadrangle between them is inside. The hexahedron shows six quadrangles, 6 * 2 = 12.
            EXPECT_EQ(out.a[i]->m_FaceArray.size(), 12u);
            EXPECT_GT(EnclosedVolume(out.a[i]), 0.999);
        }
    }
}

// Every face of every solid marked, as the file writers hand them to the mould clean-up, and
// the nodes grouped by their integer position (coordinates 0 to 3).
struct MaskedSolids {
    CArray<CSolidDataNew*> solids;
    // One mask list per solid, with an entry per cell in the order MarkWhole visits them;
    // masks[0][0] belongs to the first cell of the first solid.
    CArray<CArray<uint32_t>> masks;
    // Two entries per solid: displayed triangles at 2i, quadrangles at 2i + 1.
    CArray<int> counts;
    // Null hash and equality functions make GLib compare the keys as plain pointers. The keys are
    // addresses inside the node vectors, so no node may be added to a solid while the table is in
    // use.
    GHashTable* groups = g_hash_table_new(nullptr, nullptr);

    explicit MaskedSolids(std::vector<CSolidDataNew*> list) : solids(Array(list)) {
        masks.SetSize(solids.GetSize());
        counts.SetSize(2 * solids.GetSize());
        for (int i = 0; i < solids.GetSize(); ++i) {
            Marking m;
            MarkWhole(solids[i], m);
            masks[i] = m.masks;
            counts[2 * i] = m.triangles;
            counts[2 * i + 1] = m.quads;
            // Nodes of different solids at one position get the same group number, which is how
            // coinciding faces can be recognised. Factors 1, 4 and 16 keep positions apart while
            // each coordinate stays within 0 to 3: (1, 1, 1) gives 1 + 1 + 4 + 16 = 22. The
            // leading 1 keeps the origin's number from being 0, which a lookup could not tell from
            // a missing key.
            for (Vec3f& v : *solids[i]->m_VertexDataVector)
                g_hash_table_insert(groups, &v,
                                    GINT_TO_POINTER(1 + int(v.x) + 4 * int(v.y) + 16 * int(v.z)));
        }
    }
    // Frees the table alone; its keys point into the solids and its values are plain integers.
    ~MaskedSolids() { g_hash_table_destroy(groups); }
    // A copy would hold the same table pointer and destroy it a second time.
    MaskedSolids(const MaskedSolids&) = delete;
    MaskedSolids& operator=(const MaskedSolids&) = delete;

    // Works in place: the counts and masks of this object hold the result afterwards.
    void Clean() {
        CSolidDataNewImplement().RemoveMoldInsideSurface(solids, counts, masks, groups);
    }
};

// The block has 26 cells with 54 outer quadrangles and 6 more around the hole, 60 in all. The
// clean-up must take away those 6 and nothing else, in the extracted skin as well as in the masks.
TEST(ExtractSurface, AMouldBlockLosesExactlyTheFacesOnThePartItEncloses) {
    // A 3 x 3 x 3 block of mould cells without its centre, and the centre as the part.
    SolidPtr mould, part;
    mould->m_DomainCode = 0;
    part->m_DomainCode = -1;
    Lattice l(mould.get(), 3, 3, 3);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                if (i != 1 || j != 1 || k != 1) AddHex(mould.get(), l.Cell(i, j, k));
    // The part has its own eight nodes, moved to the corners of the hole, so its faces match those
    // of the block by position and not by node index.
    Lattice p(part.get(), 1, 1, 1);
    for (Vec3f& v : *part->m_VertexDataVector) v = v + Vec3f(1, 1, 1);
    AddHex(part.get(), p.Cell(0, 0, 0));
    for (CSolidDataNew* s : {mould.get(), part.get()})
        ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
    // The cleaned extraction runs first on the same solids. That the second one still finds all 60
    // quadrangles shows that the clean-up left the solids themselves alone.
    for (bool clean : {true, false}) {
        CArray<CSolidDataNew*> solids = Array({mould.get(), part.get()});
        Surfaces out;
        ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(solids, out.a, clean));
        ASSERT_EQ(out.a.GetSize(), 2);
        // Quadrangles become two triangles each: 54 * 2 = 108 with the clean-up, 60 * 2 = 120
        // without.
        EXPECT_EQ(out.a[0]->m_FaceArray.size(), clean ? 108u : 120u);
        EXPECT_EQ(out.a[1]->m_FaceArray.size(), 12u);
        // The hole's skin faces into the hole and so counts as minus 1: 27 - 1 = 26. Once it is
        // gone, the outer skin encloses the full 27.
        EXPECT_NEAR(EnclosedVolume(out.a[0]), clean ? 27.0 : 26.0, 1e-9);
        // With the clean-up no face lies on the part, around the centre (1.5, 1.5, 1.5).
        for (const CTriangleData* t : out.a[0]->m_FaceArray) {
            // One corner is enough to tell the two skins apart. Corners on the hole lie at 1 or 2,
            // an offset of 0.5 on every axis, while a corner of the outer skin has a coordinate of
            // 0 or 3, an offset of 1.5.
            const Vec3f off = t->m_Vertex[0]->m_Position - Vec3f(1.5, 1.5, 1.5);
            const bool onPart =
                std::abs(off.x) < 0.6 && std::abs(off.y) < 0.6 && std::abs(off.z) < 0.6;
            EXPECT_TRUE(!clean || !onPart);
        }
    }
    // The same clean-up on masks, as the file writers use it.
    MaskedSolids m({mould.get(), part.get()});
    EXPECT_EQ(m.counts[1], 60);
    // An empty count array does not fit two solids, which need four entries, and the call must
    // leave the real counts as they are.
    CArray<int> shortCounts;
    CSolidDataNewImplement().RemoveMoldInsideSurface(m.solids, shortCounts, m.masks, m.groups);
    EXPECT_EQ(m.counts[1], 60) << "refused: no counts";
    m.Clean();
    EXPECT_EQ(m.counts[1], 54);
    EXPECT_EQ(m.counts[3], 6);
}

// The four nodes on x = 1 share their groups with the part's nodes, just as in the enclosed case.
// Shared nodes alone are therefore no reason to remove a face; the part's place relative to the
// block's box decides.
TEST(RemoveMoldInsideSurface, FacesOnASolidBesideTheMouldStay) {
    // Two unit cells sharing the face x = 1: the part touches the mould block but lies outside
    // its box, so the shared face is the mould's outer wall and stays.
    SolidPtr mould, part;
    mould->m_DomainCode = 0;
    part->m_DomainCode = -1;
    Lattice l(mould.get(), 1, 1, 1);
    AddHex(mould.get(), l.Cell(0, 0, 0));
    Lattice p(part.get(), 1, 1, 1);
    for (Vec3f& v : *part->m_VertexDataVector) v = v + Vec3f(1, 0, 0);
    AddHex(part.get(), p.Cell(0, 0, 0));
    MaskedSolids m({mould.get(), part.get()});
    const uint32_t before = m.masks[0][0];
    m.Clean();
    EXPECT_EQ(m.masks[0][0], before);
    EXPECT_EQ(m.counts[1], 6);
}

// One hexahedron (ReferenceHexahedron) whose top face (face 0: corners 0 1 2 3 at z = 1)
// carries the hanging nodes of `present` (bits 0-3 the mid-edge slots, bit 4 the centre).
void HexWithHangingNodes(CSolidDataNew* s, int present) {
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(s, p);
    CHexahedralDataNew& h = AddHex(s, {0, 1, 2, 3, 4, 5, 6, 7});
    // The cell holds its hanging nodes in a separate list. Slots whose bit is not set in `present`
    // are left as the allocation made them.
    int32_t* extra = h.AllocateExtraNodes();
    const std::vector<Vec3f> c = ReferenceHexahedron();
    for (int j = 0; j < 5; ++j) {
        if (!(present & (1 << j))) continue;
        // Slot j lies between corners j and j + 1, wrapping so that slot 3 lies between corners 3
        // and 0. The centre is the middle of the diagonal 0-2.
        const Vec3f at = j < 4 ? (c[j] + c[(j + 1) % 4]) * 0.5 : (c[0] + c[2]) * 0.5;
        // The table turns a position on face 0 into an index in the cell's own list, so the slot
        // order of the face and that of the cell may differ.
        extra[PG3Data::m_HexFaceExtraIndex[0][j]] = AddNode(s, at);
    }
}

TEST(ExtractSurface, HangingNodePatternsCoverTheFaceOutwards) {
    // Indexed by the number of hanging nodes. With n mid-edge nodes the face is a polygon of 4 + n
    // corners, cut into n + 2 triangles; with the centre as well, the eight boundary segments each
    // form a triangle with it.
    const int expected[6] = {2, 3, 4, 5, 6, 8};
    for (int present = 0; present < 32; ++present) {
        const bool centre = present & 16;
        // Sixteen patterns without a centre and the full one remain, 17 in all.
        if (centre && present != 31) continue;  // refused below
        SolidPtr s;
        HexWithHangingNodes(s.get(), present);
        CArray<CSolidDataNew*> solids = Array({s.get()});
        Surfaces out;
        ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(solids, out.a, true));
        ASSERT_EQ(out.a.GetSize(), 1);
        int onTop = 0;
        double area = 0;
        for (const CTriangleData* t : out.a[0]->m_FaceArray) {
            if (t->m_Vertex[0]->m_Position.z != 1.0 || t->m_Vertex[1]->m_Position.z != 1.0 ||
                t->m_Vertex[2]->m_Position.z != 1.0)
                continue;
            ++onTop;
            const Vec3f& a = t->m_Vertex[0]->m_Position;
            const Vec3f n = (t->m_Vertex[1]->m_Position - a).cross(t->m_Vertex[2]->m_Position - a);
            // Strictly greater than 0 also rejects a flat triangle, such as one through two
            // corners and the mid-edge node between them, which would leave the total area
            // unchanged.
            EXPECT_GT(n.z, 0) << "pattern " << present;
            area += n.length() / 2;
        }
        const int n = __builtin_popcount(present);
        EXPECT_EQ(onTop, expected[n]) << "pattern " << present;
        EXPECT_NEAR(area, 1.0, 1e-12) << "pattern " << present;
        EXPECT_NEAR(EnclosedVolume(out.a[0]), 1.0, 1e-12) << "pattern " << present;
    }
    // Without any hanging node the face takes the diagonal 1-3, with no edge check.
    SolidPtr plain;
    // The extra list exists here but holds no node, which must give the same result as an ordinary
    // face of four corners.
    HexWithHangingNodes(plain.get(), 0);
    CArray<CSolidDataNew*> solids = Array({plain.get()});
    Surfaces out;
    ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(solids, out.a, true));
    bool diagonal13 = false;
    for (const CTriangleData* t : out.a[0]->m_FaceArray)
        diagonal13 = diagonal13 || (t->m_Vertex[0]->m_Position == Vec3f(0, 0, 1) &&
                                    t->m_Vertex[1]->m_Position == Vec3f(1, 0, 1) &&
                                    t->m_Vertex[2]->m_Position == Vec3f(0, 1, 1));
    EXPECT_TRUE(diagonal13);
    // A centre node without all four mid-edge nodes matches no pattern: refused.
    SolidPtr bad;
    // 16 | 1 | 2 is the centre with the first two mid-edge nodes.
    HexWithHangingNodes(bad.get(), 16 | 1 | 2);
    CArray<CSolidDataNew*> badSolids = Array({bad.get()});
    Surfaces untouched;
    // A placeholder makes both kinds of change visible: a refused call must neither clear the
    // caller's array nor append to it.
    untouched.a.Add(nullptr);
    EXPECT_FALSE(CSolidDataNewImplement().ExtractSurface(badSolids, untouched.a, true));
    EXPECT_EQ(untouched.a.GetSize(), 1);
    untouched.a.RemoveAll();
}

// Right-handed cells from a mesher, renumbered by the orders of the settled convention.
TEST(ExtractSurface, RenumberedRightHandedCellsGiveOutwardSkinsAndDisplayNormals) {
    struct Kind {
        std::vector<Vec3f> points;  // right-handed
        std::vector<int> order;     // renumbering into table orientation
    };
    // Each order reverses the base and, where there is one, the top in the same way, so upper
    // corners stay above their lower ones. In the prism, 0 2 1 goes with 3 5 4.
    const Kind kinds[] = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 3}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}}, {0, 3, 2, 1, 4}},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 2, 1, 3, 5, 4}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
         {0, 3, 2, 1, 4, 7, 6, 5}},
    };
    for (const Kind& kind : kinds) {
        SolidPtr s;
        s->m_DomainCode = -1;
        for (const Vec3f& p : kind.points) AddNode(s.get(), p);
        const std::vector<int>& o = kind.order;
        // The number of corners identifies the kind of cell: 4, 5, 6 or 8.
        switch (o.size()) {
            case 4:
                AddTet(s.get(), {o[0], o[1], o[2], o[3]});
                break;
            case 5:
                AddPyramid(s.get(), {o[0], o[1], o[2], o[3], o[4]});
                break;
            case 6:
                AddPrism(s.get(), {o[0], o[1], o[2], o[3], o[4], o[5]});
                break;
            default:
                AddHex(s.get(), {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]});
        }
        // The mean of the corners lies strictly inside these convex cells, so a face's normal
        // points out exactly when its product with the direction from here to the face's middle is
        // positive.
        Vec3f centre(0, 0, 0);
        for (const Vec3f& p : kind.points) centre = centre + p * (1.0 / kind.points.size());
        CArray<CSolidDataNew*> solids = Array({s.get()});
        Surfaces out;
        ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(solids, out.a, true));
        ASSERT_EQ(out.a.GetSize(), 1);
        for (const CTriangleData* t : out.a[0]->m_FaceArray) {
            const Vec3f mid = (t->m_Vertex[0]->m_Position + t->m_Vertex[1]->m_Position +
                               t->m_Vertex[2]->m_Position) *
                              (1.0 / 3);
            EXPECT_GT(t->m_Normal.dot(mid - centre), 0) << o.size() << " corners";
            EXPECT_NEAR(t->m_Normal.length(), 1.0, 1e-12);
        }
        // The loop tested the stored normals; this tests the order of the triangles' nodes, which
        // could be wrong independently.
        EXPECT_GT(EnclosedVolume(out.a[0]), 0);
        // The display arrays take the same face rows: their normals point out too.
        CSolidDataNewImplement().ExtractDisplayMesh(s.get(), 100, 0, 100, 0, 100, 0);
        const struct {
            const float *v, *n;
            int count, corners;
        } parts[2] = {{s->m_TriVertex, s->m_TriNormal, s->m_TriangleCount, 3},
                      {s->m_QuadVertex, s->m_QuadNormal, s->m_QuadCount, 4}};
        int faces = 0;
        for (const auto& part : parts)
            for (int f = 0; f < part.count; ++f) {
                // The arrays are flat, with three floats per corner and the corners of a face in
                // succession. Corner 1 of quadrangle 2 starts at 3 * (4 * 2 + 1) = 27. Of the
                // normals, the one at the face's first corner is tested.
                Vec3f mid(0, 0, 0);
                for (int k = 0; k < part.corners; ++k) {
                    const float* v = part.v + 3 * (part.corners * f + k);
                    mid = mid + Vec3f(v[0], v[1], v[2]) * (1.0 / part.corners);
                }
                const float* n = part.n + 3 * part.corners * f;
                EXPECT_GT(Vec3f(n[0], n[1], n[2]).dot(mid - centre), 0) << o.size() << " corners";
                ++faces;
            }
        // A tetrahedron has 4 faces, a pyramid (4 + 1) and a prism (2 + 3) have 5, a hexahedron 6.
        // Without this count, empty display arrays would pass.
        EXPECT_EQ(faces, s->m_TetrahedralDataVector->empty() ? (o.size() == 8 ? 6 : 5) : 4);
    }
}

// The two extraction variants treat solids that yield nothing differently: one drops them, so
// later results move up a place, and the other keeps result and solid indices equal.
TEST(ExtractSurface, EmptySolidsBadNodesAndTheTriangleOnlyVariant) {
    SolidPtr empty, tets, hex;
    TwoTetrahedra(tets.get());
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(tets.get(), false));
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(hex.get(), p);
    AddHex(hex.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    empty->m_DomainCode = -500;  // no domain kind: extracted all the same
    CArray<CSolidDataNew*> solids = Array({empty.get(), tets.get(), hex.get()});
    {
        Surfaces out;
        ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(solids, out.a, true));
        ASSERT_EQ(out.a.GetSize(), 2) << "the empty solid leaves no surface";
        EXPECT_EQ(out.a[0]->m_FaceArray.size(), 6u);
        EXPECT_EQ(out.a[1]->m_FaceArray.size(), 12u);
    }
    {
        Surfaces out;
        GHashTable* skip = g_hash_table_new(nullptr, nullptr);
        // Cells are skipped by address, so the cell vector must not grow between filling the set
        // and the call.
        g_hash_table_add(skip, &(*tets->m_TetrahedralDataVector)[1]);
        ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface_OnlyTriangle(solids, out.a, skip));
        g_hash_table_destroy(skip);
        ASSERT_EQ(out.a.GetSize(), 3) << "empty surfaces keep their slots";
        EXPECT_EQ(out.a[0]->m_FaceArray.size(), 0u);
        // Two joined tetrahedra show 3 faces each. Getting 3 and not 4 shows that the kept cell's
        // face towards the skipped one stays hidden.
        EXPECT_EQ(out.a[1]->m_FaceArray.size(), 3u) << "the skipped cell gives nothing";
        EXPECT_EQ(out.a[2]->m_FaceArray.size(), 0u) << "hexahedra are not visited";
    }
    (*tets->m_TetrahedralDataVector)[0].m_NodeIndex[2] = 42;
    // The broken solid is second in the list, behind one that passes. The array must still end up
    // empty, so no partial result may remain after a failure.
    Surfaces none;
    EXPECT_FALSE(CSolidDataNewImplement().ExtractSurface(solids, none.a, true));
    EXPECT_EQ(none.a.GetSize(), 0);
    EXPECT_FALSE(CSolidDataNewImplement().ExtractSurface_OnlyTriangle(solids, none.a, nullptr));
}

TEST(SolidEdits, CollapsedHexahedraBecomePyramids) {
    SolidPtr s;
    Lattice l(s.get(), 2, 1, 1);
    AddHex(s.get(), l.Cell(0, 0, 0));
    std::array<int, 8> c = l.Cell(1, 0, 0);
    // All four upper corners are the same node, which leaves the base 0 to 3 and c[4] as the apex.
    std::array<int, 8> collapsed = {c[0], c[1], c[2], c[3], c[4], c[4], c[4], c[4]};
    // Corner 7 is still a node of its own, so this cell must stay a hexahedron although three
    // upper corners coincide.
    std::array<int, 8> almost = {c[0], c[1], c[2], c[3], c[4], c[4], c[4], c[7]};
    // Placed between the two cells that stay, so that removing it moves the last one from index 2
    // to 1 and the neighbour relation has to follow.
    AddHex(s.get(), collapsed);
    AddHex(s.get(), almost);
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    // A null entry in the list must be passed over.
    CArray<CSolidDataNew*> solids = Array({s.get(), nullptr});
    CSolidDataNewImplement().FilterPyramindCell(solids);
    ASSERT_EQ(s->m_HexahedralDataVector->size(), 2u);
    ASSERT_EQ(s->m_PyramidDataVector->size(), 1u);
    const int32_t* p = (*s->m_PyramidDataVector)[0].GetNodeIndices();
    EXPECT_EQ(std::vector<int>(p, p + 5), (std::vector<int>{c[0], c[1], c[2], c[3], c[4]}));
    EXPECT_EQ((*s->m_HexahedralDataVector)[1].m_NodeIndex[7], c[7]);
    EXPECT_EQ(s->m_PyramidCount, 1);
    EXPECT_EQ(CheckFaceRelation(s.get()), "") << "no stale neighbour slots";
}

// The row has 4 * 2 * 2 = 16 nodes. Without the last cell, the four nodes of its far end belong to
// no cell, which leaves 12.
TEST(SolidEdits, MarkedCellsAreRemovedAndTheSetEmptied) {
    SolidPtr s;
    Lattice l(s.get(), 3, 1, 1);
    for (int i = 0; i < 3; ++i) AddHex(s.get(), l.Cell(i, 0, 0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    s->m_pMarkedCellTable = g_hash_table_new(nullptr, nullptr);
    // The set holds cell addresses, so it is filled after the last AddHex, which could have moved
    // the cells.
    g_hash_table_add(s->m_pMarkedCellTable, &(*s->m_HexahedralDataVector)[2]);
    GHashTable* table = g_hash_table_new(nullptr, nullptr);
    g_hash_table_insert(table, GINT_TO_POINTER(1), s.get());
    Vec3f a, b;
    CSolidDataNewImplement().RemoveOutSideMoldCell(a, b, table);
    g_hash_table_destroy(table);
    ASSERT_EQ(s->m_HexahedralDataVector->size(), 2u);
    EXPECT_EQ(s->m_VertexDataVector->size(), 12u) << "unused nodes dropped";
    // Its entries are addresses of cells in a vector that the removal has changed, so none of them
    // may be left behind.
    EXPECT_EQ(g_hash_table_size(s->m_pMarkedCellTable), 0u);
    EXPECT_EQ(CheckFaceRelation(s.get()), "");
    const CHexahedralDataNew& first = (*s->m_HexahedralDataVector)[0];
    // Five of the six slots are empty; the remaining one is for the middle cell.
    EXPECT_EQ(std::count(first.m_Neighbor, first.m_Neighbor + 6, nullptr), 5);
}

// The box ends at 1.25, so it cuts through the middle pair, of which a quarter of the height is
// inside. Those prisms must go whole to the outside part, since cells are sorted and not cut.
TEST(SolidEdits, PrismsSplitByAClosedSurface) {
    // A column of prism pairs at z in [0, 1], [1, 2], [2, 3]; the closed surface is the box
    // z in [-0.5, 1.25]: only the lowest pair is inside.
    SolidPtr s;
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int z = 0; z <= 3; ++z)
        for (const auto& p : xy) AddNode(s.get(), Vec3f(p[0], p[1], z));
    for (int z = 0; z < 3; ++z) {
        // First node of the level below and of the level above; every level has four nodes.
        const int b = 4 * z, t = 4 * z + 4;
        AddPrism(s.get(), {b, b + 2, b + 1, t, t + 2, t + 1});
        AddPrism(s.get(), {b, b + 3, b + 2, t, t + 3, t + 2});
    }
    SolidPtr boxSolid;
    Lattice l(boxSolid.get(), 1, 1, 1);
    // Maps the unit cube to [-1, 2] in x and y and to [-0.5, 1.25] in z, wide enough that no side
    // wall touches the column.
    for (Vec3f& v : *boxSolid->m_VertexDataVector)
        v = Vec3f(v.x * 3 - 1, v.y * 3 - 1, v.z * 1.75 - 0.5);
    AddHex(boxSolid.get(), l.Cell(0, 0, 0));
    CArray<CSolidDataNew*> one = Array({boxSolid.get()});
    Surfaces closed;
    ASSERT_TRUE(CSolidDataNewImplement().ExtractSurface(one, closed.a, false));
    CArray<CSolidDataNew*> result;
    ASSERT_TRUE(CSolidDataNewImplement().Solid_Surface(s.get(), result, closed.a[0]));
    ASSERT_EQ(result.GetSize(), 2);
    // The outside part is a new solid that the caller has to free. The first result is the input
    // itself, already held by `s`; a second holder for it would free it twice.
    SolidPtr outside(result[1]);
    EXPECT_EQ(result[0], s.get());
    EXPECT_EQ(s->m_PrismDataVector->size(), 2u);
    // The inside keeps levels 0 and 1, 2 * 4 = 8 nodes, and the outside levels 1 to 3, 3 * 4 = 12.
    // That is 20 against 16 before, because both parts need their own nodes at z = 1.
    EXPECT_EQ(s->m_VertexDataVector->size(), 8u);
    EXPECT_EQ(outside->m_PrismDataVector->size(), 4u);
    EXPECT_EQ(outside->m_VertexDataVector->size(), 12u);
    EXPECT_EQ(outside->m_DomainCode, -100);
    for (CSolidDataNew* part : {s.get(), outside.get()}) EXPECT_EQ(CheckFaceRelation(part), "");
    // A solid with another kind of cell is refused, and so is one with nothing inside.
    AddTet(s.get(), {0, 1, 2, 3});
    CArray<CSolidDataNew*> unchanged;
    EXPECT_FALSE(CSolidDataNewImplement().Solid_Surface(s.get(), unchanged, closed.a[0]));
    EXPECT_EQ(unchanged.GetSize(), 0);
    // This part consists of prisms alone, so the refusal comes from having no prism inside and not
    // from the kind of cell.
    EXPECT_FALSE(CSolidDataNewImplement().Solid_Surface(outside.get(), unchanged, closed.a[0]));
}

}  // namespace
