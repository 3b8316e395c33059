/*
 * Tests operations on hexahedral solids: building a block with coarse cells among fine ones,
 * splitting the cells at a solid's skin, mapping a skin surface to the boundary faces, and logging
 * node search times. Solids come from MakeAdaptiveSolid or from Block, which also builds the face
 * relation whose null neighbours mark the boundary. Results are checked by counts and by shared
 * geometric helpers, which want positive volumes that add up to the box and hanging nodes that sit
 * at the right means. Log lines and host messages are caught by scoped objects, so these have to
 * exist before the call they watch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../solid/SolidFixtures.h"
#include "common/HostViewScope.h"
#include "common/SurfaceFixtures.h"
#include "hostview/HostMessages.h"
#include "lumivex/PG3Data.h"
#include "trellis/CellVolume.h"
#include "trellis/MapInformation.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using namespace solidfix;

// Collects the "trellis" domain's debug lines while it lives.
struct DebugLines {
    std::vector<std::string> lines;
    guint handler;
    DebugLines() {
        // The lambda captures nothing, so it converts to GLib's plain function pointer, and the
        // object reaches it through the user data. GLib keeps this address, so the object must
        // stay where it was built; a copy would also remove the same handler twice.
        handler = g_log_set_handler(
            "trellis", G_LOG_LEVEL_DEBUG,
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                static_cast<DebugLines*>(self)->lines.emplace_back(message);
            },
            this);
    }
    // Without the removal, a later debug line would be appended to a destroyed vector.
    ~DebugLines() { g_log_remove_handler("trellis", handler); }
};

Vec3f NodeOf(CSolidDataNew* s, int n) {
    // at() turns a node index out of range, -1 included, into an exception that fails the test
    // instead of a stray read.
    return (*s->m_VertexDataVector).at(static_cast<size_t>(n));
}

// The volume is signed, so a cell whose corners are listed inside out shows up as a value that is
// not positive.
double Volume(CSolidDataNew* s, const CHexahedralDataNew& h) {
    Vec3f p[8];
    for (int n = 0; n < 8; ++n) p[n] = NodeOf(s, h.m_NodeIndex[n]);
    return trellis::TableHexahedronVolume(p);
}

// Every hexahedron positive, their volumes summing to `total`.
void ExpectPositiveCover(CSolidDataNew* s, double total) {
    double sum = 0;
    for (const CHexahedralDataNew& h : *s->m_HexahedralDataVector) {
        const double v = Volume(s, h);
        // The sum alone could hide an inverted cell balanced by an overlap elsewhere, so the sign
        // is checked cell by cell as well.
        EXPECT_GT(v, 0);
        sum += v;
    }
    // The tolerance is relative to the box: for a total of 27 it is 2.7e-8.
    EXPECT_NEAR(sum, total, 1e-9 * total);
}

// Every hanging-node array a union of whole faces, each slot's node at the mean of the corners
// the slot table names.
void ExpectWellFormedArrays(CSolidDataNew* s) {
    for (const CHexahedralDataNew& h : *s->m_HexahedralDataVector) {
        if (h.m_pExtraNode == nullptr) continue;
        std::set<int> covered;
        for (int f = 0; f < 6; ++f) {
            const int* slots = PG3Data::m_HexFaceExtraIndex[f];
            // Entry 4 of a face's slot list is its centre and entries 0 to 3 are its edges. A
            // filled centre stands for a split face and obliges all four edges to be filled.
            if (h.m_pExtraNode[slots[4]] < 0) continue;
            for (int j = 0; j < 5; ++j) {
                EXPECT_GE(h.m_pExtraNode[slots[j]], 0) << "face " << f << " incomplete";
                covered.insert(slots[j]);
            }
        }
        // The reverse direction: a filled slot must belong to some face with a filled centre. An
        // edge slot whose two faces both lack a centre fails here. An edge shared by two split
        // faces enters the set once.
        for (int slot = 0; slot < 18; ++slot)
            EXPECT_EQ(h.m_pExtraNode[slot] >= 0, covered.count(slot) == 1) << "slot " << slot;
        for (int e = 0; e < 12; ++e) {
            const int n = h.m_pExtraNode[PG3Data::m_HexSecondCenterEdgeNode[e]];
            if (n < 0) continue;
            const Vec3f mid =
                (NodeOf(s, h.m_NodeIndex[PG3Data::m_HexSecondCenterEdgeIndex[e][0]]) +
                 NodeOf(s, h.m_NodeIndex[PG3Data::m_HexSecondCenterEdgeIndex[e][1]])) *
                0.5;
            EXPECT_LT(NodeOf(s, n).distance(mid), 1e-9) << "edge slot of edge " << e;
        }
        for (int f = 0; f < 6; ++f) {
            const int n = h.m_pExtraNode[PG3Data::m_HexSecondCenterFaceNode[f]];
            if (n < 0) continue;
            Vec3f c(0, 0, 0);
            for (int q : PG3Data::m_HexFaceIndex[f]) c = c + NodeOf(s, h.m_NodeIndex[q]);
            EXPECT_LT(NodeOf(s, n).distance(c * 0.25), 1e-9) << "centre slot of face " << f;
        }
    }
}

// Counts hanging nodes; a cell without an array has 0. As arrays are unions of whole faces, the
// count tells which faces are split: 12 is three faces meeting in a corner (3 centres + 9 edges),
// 16 a ring of four (4 + 12), 17 five faces and 18 all six.
int Filled(const CHexahedralDataNew& h) {
    return h.m_pExtraNode ? static_cast<int>(std::count_if(h.m_pExtraNode, h.m_pExtraNode + 18,
                                                           [](int n) { return n >= 0; }))
                          : 0;
}

TEST(AdaptiveSolidTest, BlocksHaveTheirCountsAndPositiveCellsFillingTheBox) {
    struct Case {
        int nx, ny, nz;
        double dx, dy, dz;
        size_t hexahedra, nodes, coarse;
        int slotsPerCoarse;
    };
    // In the first row 8 x 8 x 4 gives 256 step boxes; with four groups of eight each replaced by
    // one coarse cell that is 256 - 32 + 4 = 228. The second row changes only the steps, so the
    // counts must stay the same. Rows without coarse cells are plain lattices: 5 x 5 x 5 = 125 and
    // 4 x 6 x 3 = 72 nodes.
    const std::vector<Case> cases = {
        {8, 8, 4, 1, 1, 1, 228, 401, 4, 12},
        {8, 8, 4, 2, 0.5, 3, 228, 401, 4, 12},
        {4, 4, 4, 1, 1, 1, 64, 125, 0, 0},  // no room inside the frame
        {3, 5, 2, 1, 1, 1, 30, 72, 0, 0},   // odd sizes without coarse layers tile
    };
    CSolidDataNewImplement tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + " x " +
                     std::to_string(c.nz));
        SolidPtr s(tool.MakeAdaptiveSolid(c.nx, c.ny, c.nz, c.dx, c.dy, c.dz));
        ASSERT_NE(s.get(), nullptr);
        EXPECT_EQ(s->m_HexahedralDataVector->size(), c.hexahedra);
        EXPECT_EQ(s->m_VertexDataVector->size(), c.nodes);
        EXPECT_TRUE(s->m_TetrahedralDataVector->empty() && s->m_PrismDataVector->empty() &&
                    s->m_PyramidDataVector->empty());
        size_t coarse = 0;
        for (const CHexahedralDataNew& h : *s->m_HexahedralDataVector) {
            if (h.m_pExtraNode == nullptr) continue;
            ++coarse;
            EXPECT_EQ(Filled(h), c.slotsPerCoarse);
        }
        EXPECT_EQ(coarse, c.coarse);
        ExpectPositiveCover(s.get(), c.nx * c.ny * c.nz * c.dx * c.dy * c.dz);
        ExpectWellFormedArrays(s.get());
    }
}

TEST(AdaptiveSolidTest, ACoarseCellWithSixteenHangingNodesIsShownToTheDeveloper) {
    HostViewScope host;
    DebugLines debug;
    SolidPtr s(CSolidDataNewImplement().MakeAdaptiveSolid(6, 10, 6, 1, 1, 1));
    ASSERT_NE(s.get(), nullptr);
    std::vector<int> filled;
    for (const CHexahedralDataNew& h : *s->m_HexahedralDataVector)
        if (h.m_pExtraNode) filled.push_back(Filled(h));
    // The middle cell has a ring of four split faces and the outer two have five each. Only the
    // count of 16 is reported, hence one message for three coarse cells.
    EXPECT_EQ(filled, (std::vector<int>{17, 16, 17}));
    ASSERT_EQ(host.view.Count(hostview::MSG_SHOW_POINT), 1);
    for (const auto& m : host.view.Messages()) {
        if (m.message == hostview::MSG_SHOW_POINT) {
            // Points are sent as flat coordinates, three to a node, so 16 nodes make 48 numbers.
            EXPECT_EQ(m.points.size(), 16u * 3);
        }
    }
    EXPECT_EQ(debug.lines, std::vector<std::string>{"16"});
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    ExpectWellFormedArrays(s.get());
}

TEST(AdaptiveSolidTest, SizesThatDoNotTileAreRefused) {
    struct Case {
        const char* name;
        int nx, ny, nz;
        double d;
    };
    // Each row breaks one condition while the other sizes stay acceptable. The step d is passed as
    // dx only; dy and dz remain 1.
    const std::vector<Case> cases = {
        {"odd nx", 7, 8, 4, 1},    {"odd ny", 8, 7, 4, 1},         {"nz mod 4 = 3", 8, 8, 3, 1},
        {"nz 7", 8, 8, 7, 1},      {"two wide", 2, 8, 4, 1},       {"no cells", 0, 8, 4, 1},
        {"zero step", 8, 8, 4, 0}, {"negative step", 8, 8, 4, -1},
    };
    for (const Case& c : cases) {
        // A fresh scope for each case lets the count of one log line apply to that case alone.
        HostViewScope host;
        EXPECT_EQ(CSolidDataNewImplement().MakeAdaptiveSolid(c.nx, c.ny, c.nz, c.d, 1, 1), nullptr)
            << c.name;
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 1) << c.name;
    }
}

// A block of nx x ny x nz unit hexahedra with its face relation built.
void Block(CSolidDataNew* s, int nx, int ny, int nz) {
    // The first index runs fastest, so in an empty solid cell (i, j, k) gets the index i + nx * (j
    // + ny * k).
    Lattice l(s, nx, ny, nz);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) AddHex(s, l.Cell(i, j, k));
    // A failed ASSERT leaves only this helper, not the test that called it. This form also
    // requires the helper to return void.
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
}

TEST(RefineSkinTest, OnlyTheCentreOfAThreeBlockStaysWholeWithEveryHangingNode) {
    SolidPtr s;
    Block(s.get(), 3, 3, 3);
    DebugLines debug;
    ASSERT_EQ(CSolidDataNewImplement().RefineSkin_AdaptiveSolid(s.get()), s.get());
    const auto& hexahedra = *s->m_HexahedralDataVector;
    // Of the 27 cells 26 touch the boundary and become 8 children each: 1 + 208 = 209.
    ASSERT_EQ(hexahedra.size(), 1u + 26 * 8);
    // The unsplit centre comes first, with all 18 slots; the children carry none.
    EXPECT_EQ(Filled(hexahedra[0]), 18);
    for (size_t h = 1; h < hexahedra.size(); ++h) EXPECT_EQ(hexahedra[h].m_pExtraNode, nullptr);
    Vec3f centre(0, 0, 0);
    for (int n = 0; n < 8; ++n) centre = centre + NodeOf(s.get(), hexahedra[0].m_NodeIndex[n]);
    EXPECT_LT((centre * 0.125).distance(Vec3f(1.5, 1.5, 1.5)), 1e-12);
    // Shared nodes fused: the half-step lattice of 7^3 points without the centre cell's middle.
    EXPECT_EQ(s->m_VertexDataVector->size(), 7u * 7 * 7 - 1);
    // Comparing doubles exactly is sound here because multiples of one half have exact binary
    // forms. Two nodes left at one position would make the set smaller than the vector.
    std::set<std::tuple<double, double, double>> distinct;
    for (const Vec3f& p : *s->m_VertexDataVector) distinct.insert({p.x, p.y, p.z});
    EXPECT_EQ(distinct.size(), s->m_VertexDataVector->size());
    ExpectPositiveCover(s.get(), 27);
    ExpectWellFormedArrays(s.get());
    EXPECT_TRUE(debug.lines.empty());
    // The relation is rebuilt: the centre's faces each see a child through the second order.
    for (int f = 0; f < 6; ++f) EXPECT_NE(hexahedra[0].m_Neighbor[f], nullptr) << f;
}

TEST(RefineSkinTest, ASolidOfSkinCellsOnlyIsSplitWhole) {
    SolidPtr s;
    Block(s.get(), 2, 1, 1);
    // Both cells touch the boundary, so none stays whole. Separate splitting would give 2 x 27 =
    // 54 nodes; the 9 on the shared face are fused, leaving 45.
    CSolidDataNewImplement().RefineSkin_AdaptiveSolid(s.get());
    EXPECT_EQ(s->m_HexahedralDataVector->size(), 16u);
    EXPECT_EQ(s->m_VertexDataVector->size(), 5u * 3 * 3);  // fused across the shared face
    for (const CHexahedralDataNew& h : *s->m_HexahedralDataVector)
        EXPECT_EQ(h.m_pExtraNode, nullptr);
    ExpectPositiveCover(s.get(), 2);
}

TEST(RefineSkinTest, SolidsOutsideItsReachAreLeftUnchanged) {
    HostViewScope host;
    SolidPtr mixed;
    Block(mixed.get(), 1, 1, 1);
    const int apex = AddNode(mixed.get(), Vec3f(0.5, 0.5, 2));
    // The pyramid makes this solid mixed, which is one ground for leaving it unchanged; the other
    // solid already carries hanging nodes.
    AddPyramid(mixed.get(), {0, 1, 3, 2, apex});
    SolidPtr adaptive(CSolidDataNewImplement().MakeAdaptiveSolid(8, 8, 4, 1, 1, 1));
    for (CSolidDataNew* s : {mixed.get(), adaptive.get()}) {
        const size_t cells = s->m_HexahedralDataVector->size(),
                     nodes = s->m_VertexDataVector->size();
        EXPECT_EQ(CSolidDataNewImplement().RefineSkin_AdaptiveSolid(s), s);
        EXPECT_EQ(s->m_HexahedralDataVector->size(), cells);
        EXPECT_EQ(s->m_VertexDataVector->size(), nodes);
    }
    // One line for each of the two solids, counted before the null call, so nothing is claimed
    // about what that call logs.
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 2);
    EXPECT_EQ(CSolidDataNewImplement().RefineSkin_AdaptiveSolid(nullptr), nullptr);
}

// The boundary quadrangles of a block as a skin, listed back to front so that the map cannot
// rely on the order; returns the cell of each boundary face in boundary face order.
std::vector<int> GiveBlockItsSkin(CSolidDataNew* s) {
    std::vector<fixtures::FaceNodes> faces;
    std::vector<int> owners;
    // Boundary faces are numbered by this walk, cell by cell and face by face within a cell,
    // counting those without a neighbour. The position in owners is therefore the boundary face
    // number.
    const auto& hexahedra = *s->m_HexahedralDataVector;
    for (size_t h = 0; h < hexahedra.size(); ++h)
        for (int f = 0; f < 6; ++f)
            if (hexahedra[h].m_Neighbor[f] == nullptr) {
                fixtures::FaceNodes q;
                for (int c : PG3Data::m_HexFaceIndex[f]) q.push_back(hexahedra[h].m_NodeIndex[c]);
                faces.push_back(q);
                owners.push_back(static_cast<int>(h));
            }
    // Only the faces are reversed; owners keeps the walk's order. With 16 faces, boundary face 0
    // becomes skin face 15.
    std::reverse(faces.begin(), faces.end());
    // release() gives up the smart pointer's ownership, so the surface outlives this function and
    // is held by the solid's raw pointer.
    s->m_pSkinSurface = fixtures::MakeSurface(*s->m_VertexDataVector, faces).release();
    return owners;
}

// A missing key gives an empty list, so a size check reports it instead of a null pointer being
// read.
std::vector<int> ListUnder(GHashTable* map, gconstpointer key) {
    const auto* list = static_cast<const CMapInformation*>(g_hash_table_lookup(map, key));
    return list ? std::vector<int>(list->GetData(), list->GetData() + list->GetSize())
                : std::vector<int>{};
}

TEST(SkinMapTest, ASkinMatchingTheBoundaryMapsOneToOne) {
    SolidPtr s;
    Block(s.get(), 2, 2, 1);
    const std::vector<int> owners = GiveBlockItsSkin(s.get());
    const std::vector<CTriangleData*>& skin = s->m_pSkinSurface->m_FaceArray;
    const int faces = static_cast<int>(skin.size());
    // A 2 x 2 x 1 block shows 4 faces on top, 4 below and 8 around the sides.
    ASSERT_EQ(faces, 16);
    GHashTable* map = CSolidDataNewImplement().SkinMapSolid(s.get());
    ASSERT_NE(map, nullptr);
    // Two kinds of key share the table: a boundary face number plus 1 stored as a pointer, and the
    // address of a skin face. The added 1 keeps face 0 from becoming the null key. Here that makes
    // 32 entries.
    EXPECT_EQ(g_hash_table_size(map), 2u * faces);
    std::set<int> skinSeen;
    for (int b = 0; b < faces; ++b) {
        const std::vector<int> skinFaces = ListUnder(map, GINT_TO_POINTER(b + 1));
        ASSERT_EQ(skinFaces.size(), 1u) << "boundary face " << b;
        const int i = skinFaces[0];
        skinSeen.insert(i);
        // The way back lists the boundary face first and the cell that owns it second, so both
        // directions must agree on the same pair.
        const std::vector<int> back = ListUnder(map, skin[static_cast<size_t>(i)]);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0], b);
        EXPECT_EQ(back[1], owners[static_cast<size_t>(b)]);
    }
    // Sixteen lists of one entry could still name the same skin face twice; sixteen distinct
    // values rule that out.
    EXPECT_EQ(skinSeen.size(), static_cast<size_t>(faces));
    // Skin face i is the reversed walk's face faces - 1 - i, so its boundary number.
    for (int i = 0; i < faces; ++i)
        EXPECT_EQ(ListUnder(map, skin[static_cast<size_t>(i)])[0], faces - 1 - i);
    // The table belongs to the caller, who has to destroy it.
    g_hash_table_destroy(map);
    EXPECT_EQ(s->m_HexahedralDataVector->size(), 4u);
}

TEST(SkinMapTest, ASolidWithoutSkinGivesNull) {
    SolidPtr s;
    Block(s.get(), 1, 1, 1);
    EXPECT_EQ(CSolidDataNewImplement().SkinMapSolid(s.get()), nullptr);
    EXPECT_EQ(CSolidDataNewImplement().SkinMapSolid(nullptr), nullptr);
}

TEST(SearchSpeedTest, SmallSolidsAreSearchedWithinTheirNodesAndReportedInTheLog) {
    SolidPtr s;
    Block(s.get(), 2, 2, 2);  // 27 nodes, far below the probe count
    DebugLines debug;
    CSolidDataNewImplement tool;
    tool.TestAnnSearchSpeed(s.get());
    tool.TestGTSSearchSpeed(s.get());
    // Each of the two searches writes exactly one line.
    ASSERT_EQ(debug.lines.size(), 2u);
    for (const std::string& line : debug.lines) {
        // Eight cell centres; the middle node lies within 1.1 of all of them.
        EXPECT_NE(line.find(" 8 | 8 one max times: "), std::string::npos) << line;
        // rfind with start position 0 can match only at the beginning, so this tests the prefix.
        EXPECT_EQ(line.rfind("time ", 0), 0u) << line;
    }
    // A solid without cells must return early without logging, so the count stays at the two
    // earlier lines.
    SolidPtr empty;
    tool.TestAnnSearchSpeed(empty.get());
    tool.TestGTSSearchSpeed(empty.get());
    EXPECT_EQ(debug.lines.size(), 2u);
}

}  // namespace
