// The PG3 family writer and its BCM3 companion, byte for byte on small hand-made meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../io/IoTestSupport.h"
#include "SolidFixtures.h"
#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace solidfix;

const std::string kPlainBanner = "//* 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//\n";
const std::string kIndexedBanner =
    "//* Molvex_Vantor 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//\n";
const std::string kTail = "[Gate_Info]\n[EOF]\n";

// The two tetrahedra of TwoTetrahedra, part cavity -1, relation built: everything of the file
// after the banner up to the optional sections.
const std::string kTwoTetrahedraBody =
    "2 0 0 0 5   1.000000   1.000000   1.000000   1.000000\n"
    "1 5 1 2 3 4 -1 e   f\n"
    "2 5 1 3 2 5 -1 e   f\n"
    "1\t0.00000000e+00\t0.00000000e+00\t0.00000000e+00\t-1\n"
    "2\t0.00000000e+00\t1.00000000e-01\t0.00000000e+00\t-1\n"
    "3\t1.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
    "4\t0.00000000e+00\t0.00000000e+00\t1.00000000e-01\t-1\n"
    "5\t4.00000000e-02\t4.00000000e-02\t-1.00000000e-01\t-1\n"
    "[Surface_Data_3]\n6\t0 0 0\n"
    "1\t3\t1\t4\t2\t1\t-1\n"
    "2\t3\t2\t4\t3\t1\t-1\n"
    "3\t3\t1\t3\t4\t1\t-1\n"
    "4\t3\t1\t5\t3\t2\t-1\n"
    "5\t3\t3\t5\t2\t2\t-1\n"
    "6\t3\t1\t2\t5\t2\t-1\n"
    "[Line_Data]\n[Neighboring_Elem_Data_2]\n"
    "1 1 2\n"
    "2 1 1\n";

// The node lines of ReferenceHexahedron's nodes numbered 1 to 8.
const std::string kHexahedronNodeLines =
    "1\t0.00000000e+00\t0.00000000e+00\t1.00000000e-01\t-1\n"
    "2\t1.00000000e-01\t0.00000000e+00\t1.00000000e-01\t-1\n"
    "3\t1.00000000e-01\t1.00000000e-01\t1.00000000e-01\t-1\n"
    "4\t0.00000000e+00\t1.00000000e-01\t1.00000000e-01\t-1\n"
    "5\t0.00000000e+00\t0.00000000e+00\t0.00000000e+00\t-1\n"
    "6\t1.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
    "7\t1.00000000e-01\t1.00000000e-01\t0.00000000e+00\t-1\n"
    "8\t0.00000000e+00\t1.00000000e-01\t0.00000000e+00\t-1\n";

// A part-cavity solid of two tetrahedra with the face relation built.
void MakeTwoTetrahedra(SolidPtr& s) {
    s->m_DomainCode = -1;
    TwoTetrahedra(s.get());
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
}

// An index array of the given numbers.
CArray<int> Index(std::vector<int> numbers) {
    CArray<int> index;
    for (int n : numbers) index.Add(n);
    return index;
}

// One basic write of the solids; maps are freed, and must be absent after a failure.
char WriteBasic(CSolidDataNewImplement& tool, const CString& path, std::vector<CSolidDataNew*> list,
                CArray<int> index = CArray<int>(), bool sort = true, CBEALineData* beam = nullptr) {
    CArray<CSolidDataNew*> solids;
    for (CSolidDataNew* s : list) solids.Add(s);
    GHashTable *nodes = nullptr, *elements = nullptr;
    const char result = tool.WritePG3FileBasic(path, solids, index, nodes, elements, sort, beam);
    EXPECT_EQ(result == 0, nodes == nullptr);
    EXPECT_EQ(result == 0, elements == nullptr);
    if (nodes) g_hash_table_destroy(nodes);
    if (elements) g_hash_table_destroy(elements);
    return result;
}

TEST(WritePG3FileBasic, TwoTetrahedraWithTheirBoundaryFacesAndNeighbours) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    CSolidDataNewImplement tool;
    CArray<CSolidDataNew*> solids;
    solids.Add(s.get());
    CArray<int> index;
    GHashTable *nodes = nullptr, *elements = nullptr;
    ASSERT_EQ(
        tool.WritePG3FileBasic(dir.Wide("two.pg3"), solids, index, nodes, elements, true, nullptr),
        1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("two.pg3")), kPlainBanner + kTwoTetrahedraBody + kTail);
    // The maps number what the file numbers; no mirror faces, so no BCM3 file.
    ASSERT_TRUE(nodes && elements);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(nodes, &(*s->m_VertexDataVector)[4])), 5);
    EXPECT_EQ(GPOINTER_TO_INT(g_hash_table_lookup(elements, &(*s->m_TetrahedralDataVector)[1])), 2);
    g_hash_table_destroy(nodes);
    g_hash_table_destroy(elements);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"two.pg3"});
}

TEST(WritePG3FileBasic, MixedCellsOfACoolingSolidWithAMarkedCell) {
    iotest::TempDir dir;
    SolidPtr s;
    s->m_DomainCode = 1;
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(s.get(), p);
    for (const Vec3f& p : ReferencePrism()) AddNode(s.get(), p + Vec3f(2, 0, 0));
    for (const Vec3f& p : ReferencePyramid()) AddNode(s.get(), p + Vec3f(4, 0, 0));
    AddHex(s.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    AddPrism(s.get(), {8, 9, 10, 11, 12, 13});
    AddPyramid(s.get(), {14, 15, 16, 17, 18});
    s->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(s->m_pMarkedCellTable, &s->m_PrismDataVector->at(0));
    ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s.get(), false));
    CSolidDataNewImplement tool;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("mixed.PG3"), {s.get()}), 1);
    const std::string expected = kPlainBanner +
                                 "0 0 0 3 19   1.000000   1.000000   1.000000   1.000000\n"
                                 "1 8 1 2 3 4 5 6 7 8 1 3f  3f\n"
                                 "2 7 9 10 11 12 13 14 1001 1f  1f\n"
                                 "3 6 15 16 17 18 19 1 1f  1f\n" +
                                 kHexahedronNodeLines +
                                 "9\t2.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
                                 "10\t2.00000000e-01\t1.00000000e-01\t0.00000000e+00\t-1\n"
                                 "11\t3.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
                                 "12\t2.00000000e-01\t0.00000000e+00\t1.00000000e-01\t-1\n"
                                 "13\t2.00000000e-01\t1.00000000e-01\t1.00000000e-01\t-1\n"
                                 "14\t3.00000000e-01\t0.00000000e+00\t1.00000000e-01\t-1\n"
                                 "15\t4.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
                                 "16\t4.00000000e-01\t1.00000000e-01\t0.00000000e+00\t-1\n"
                                 "17\t5.00000000e-01\t1.00000000e-01\t0.00000000e+00\t-1\n"
                                 "18\t5.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
                                 "19\t4.50000000e-01\t5.00000000e-02\t1.00000000e-01\t-1\n"
                                 "[Surface_Data_3]\n0\t0 0 16\n"
                                 // pyramid: base quadrangle, then the four triangles
                                 "1\t4\t15\t16\t17\t18 3\t-1\n"
                                 "2\t3\t15\t19\t16\t3\t-1\n"
                                 "3\t3\t16\t19\t17\t3\t-1\n"
                                 "4\t3\t17\t19\t18\t3\t-1\n"
                                 "5\t3\t18\t19\t15\t3\t-1\n"
                                 // prism: two triangles, three quadrangles
                                 "6\t3\t9\t10\t11 2\t-1\n"
                                 "7\t3\t12\t14\t13 2\t-1\n"
                                 "8 4 9 12 13 10 2\t-1\n"
                                 "9 4 10 13 14 11 2\t-1\n"
                                 "10 4 11 14 12 9 2\t-1\n"
                                 // hexahedron
                                 "11 4 1 2 3 4 1\t-1\n"
                                 "12 4 5 8 7 6 1\t-1\n"
                                 "13 4 1 5 6 2 1\t-1\n"
                                 "14 4 2 6 7 3 1\t-1\n"
                                 "15 4 3 7 8 4 1\t-1\n"
                                 "16 4 4 8 5 1 1\t-1\n"
                                 "[Line_Data]\n[Neighboring_Elem_Data_2]\n"
                                 "1 0\n2 0\n3 0\n" +
                                 kTail;
    EXPECT_EQ(iotest::ReadBytes(dir.Path("mixed.PG3")), expected);
}

TEST(WritePG3File, MergesTheSolidsOfOneDomainAndFusesTheirSharedNodes) {
    iotest::TempDir dir;
    SolidPtr a, b;
    for (SolidPtr* s : {&a, &b}) {
        (*s)->m_DomainCode = -1;
        for (const Vec3f& p : ReferenceHexahedron())
            AddNode(s->get(), s == &a ? p : p + Vec3f(1, 0, 0));
        AddHex(s->get(), {0, 1, 2, 3, 4, 5, 6, 7});
    }
    CArray<CSolidDataNew*> solids;
    solids.Add(a.get());
    solids.Add(b.get());
    CArray<int> index;
    ASSERT_TRUE(CSolidDataNewImplement().WritePG3File(dir.Wide("merged.pg3"), solids, index, true));
    const std::string expected = kPlainBanner +
                                 "2 0 0 0 12   1.000000   1.000000   1.000000   1.000000\n"
                                 "1 8 1 2 3 4 5 6 7 8 -1 37  3f\n"
                                 "2 8 2 9 10 3 6 11 12 7 -1 1f  3f\n" +
                                 kHexahedronNodeLines +
                                 "9\t2.00000000e-01\t0.00000000e+00\t1.00000000e-01\t-1\n"
                                 "10\t2.00000000e-01\t1.00000000e-01\t1.00000000e-01\t-1\n"
                                 "11\t2.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1\n"
                                 "12\t2.00000000e-01\t1.00000000e-01\t0.00000000e+00\t-1\n"
                                 "[Surface_Data_3]\n10\t0 0 0\n"
                                 "1 4 1 2 3 4 1\t-1\n"
                                 "2 4 5 8 7 6 1\t-1\n"
                                 "3 4 1 5 6 2 1\t-1\n"
                                 "4 4 3 7 8 4 1\t-1\n"
                                 "5 4 4 8 5 1 1\t-1\n"
                                 "6 4 2 9 10 3 2\t-1\n"
                                 "7 4 6 7 12 11 2\t-1\n"
                                 "8 4 2 6 11 9 2\t-1\n"
                                 "9 4 9 11 12 10 2\t-1\n"
                                 "10 4 10 12 7 3 2\t-1\n"
                                 "[Line_Data]\n[Neighboring_Elem_Data_2]\n"
                                 "1 1 2\n2 1 1\n" +
                                 kTail;
    EXPECT_EQ(iotest::ReadBytes(dir.Path("merged.pg3")), expected);
    // The inputs are not merged in place.
    EXPECT_EQ(a->m_VertexDataVector->size(), 8u);
    EXPECT_EQ(b->m_VertexDataVector->size(), 8u);
    EXPECT_EQ(a->m_HexahedralDataVector->at(0).m_Neighbor[3], nullptr);
}

TEST(WritePG3FileBasic, MirrorFacesGiveResultThreeAndTheBcm3File) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    // The second tetrahedron: face 0 (shared, no boundary face), face 1 (boundary face 4 of
    // the file) and bit 4, which a tetrahedron does not have.
    s->m_MirrorFaceMask = {0u, 0x13u};
    s->m_MirrorNumber = 7;
    CSolidDataNewImplement tool;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("sym.pg3"), {s.get()}), 3);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("sym.pg3")), kPlainBanner + kTwoTetrahedraBody + kTail);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("sym.BCM3")),
              "[Mold_Wall_Info_Sym]\n3\n"
              "2 3\n2 2\n2 -1\n"
              "[EOF]\n\n"
              "[Mold_Wall_Info_Sym_2]\n3 7\n"
              "4\n"
              "[EOF]\n");
}

TEST(WritePG3FileBasic, IndexSectionBannersAndRecordedSourceIndices) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    s->m_TetrahedralDataVector->at(0).m_Attribute = 40;
    s->m_TetrahedralDataVector->at(1).m_Attribute = 41;

    CSolidDataNewImplement tool;
    tool.m_IndexMode = 1;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("indexed.pg3h"), {s.get()}, Index({10, 20})), 1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("indexed.pg3h")),
              kIndexedBanner + kTwoTetrahedraBody + "[PG3H_Index]\n1 10\n2 20\n" + kTail);
    ASSERT_NE(tool.m_ElementIndexTable, nullptr);
    EXPECT_EQ(g_hash_table_size(tool.m_ElementIndexTable), 2u);
    EXPECT_EQ(GPOINTER_TO_UINT(g_hash_table_lookup(tool.m_ElementIndexTable, GINT_TO_POINTER(2))),
              41u);

    // An index of another length keeps the indexed banner but writes no block; with a skin the
    // banner is the skin one. Mode 1 records nothing for ".pg3".
    s->m_TetrahedralDataVector->at(1).m_Attribute = 99;
    s->m_pSkinSurface = new CSurfaceData;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("short.pg3"), {s.get()}, Index({10})), 1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("short.pg3")),
              "//* Molvex_S_Vantor 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//\n" +
                  kTwoTetrahedraBody + kTail);
    EXPECT_EQ(GPOINTER_TO_UINT(g_hash_table_lookup(tool.m_ElementIndexTable, GINT_TO_POINTER(2))),
              41u);
}

TEST(WritePG3FileBasic, RunnerAndHotRunnerSections) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    s->m_bRunner = 1;
    s->m_TetrahedralDataVector->at(1).m_Temperature = 230.5;
    CSolidDataNewImplement tool;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("runner.pg3"), {s.get()}), 1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("runner.pg3")),
              kPlainBanner + kTwoTetrahedraBody +
                  "[Solid_Runner_Data]\n2\n1\n2\n"
                  "[Solid_Hot_Runner_Data]\n1\n2 230.500000\n" +
                  kTail);
    // A hot solid lists every cell with its own temperature.
    s->m_HotRunnerTemp = 250.0;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("hot.pg3"), {s.get()}), 1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("hot.pg3")),
              kPlainBanner + kTwoTetrahedraBody +
                  "[Solid_Runner_Data]\n2\n1\n2\n"
                  "[Solid_Hot_Runner_Data]\n2\n1 250.000000\n2 250.000000\n" +
                  kTail);
}

TEST(WritePG3FileBasic, RefusesWhatItCannotWriteWithoutLeavingAFile) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    CSolidDataNewImplement tool;
    // A folder that does not exist.
    EXPECT_EQ(WriteBasic(tool, dir.Wide("missing/two.pg3"), {s.get()}), 0);
    // A cell naming a node the solid does not have, a null solid, no solid at all.
    s->m_TetrahedralDataVector->at(1).m_NodeIndex[3] = 5;
    EXPECT_EQ(WriteBasic(tool, dir.Wide("bad.pg3"), {s.get()}), 0);
    s->m_TetrahedralDataVector->at(1).m_NodeIndex[3] = 4;
    EXPECT_EQ(WriteBasic(tool, dir.Wide("null.pg3"), {s.get(), nullptr}), 0);
    EXPECT_EQ(WriteBasic(tool, dir.Wide("none.pg3"), {}), 0);
    // Mirror masks that are not one per cell.
    s->m_MirrorFaceMask = {1u};
    EXPECT_EQ(WriteBasic(tool, dir.Wide("masks.pg3"), {s.get()}), 0);
    EXPECT_TRUE(dir.Entries().empty());

    // A failed write keeps the file that was there.
    s->m_MirrorFaceMask.clear();
    iotest::WriteBytes(dir.Path("kept.pg3"), "old");
    s->m_TetrahedralDataVector->at(0).m_NodeIndex[0] = -1;
    CArray<CSolidDataNew*> solids;
    solids.Add(s.get());
    CArray<int> index;
    EXPECT_FALSE(tool.WritePG3File(dir.Wide("kept.pg3"), solids, index, true));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("kept.pg3")), "old");
}

// The lines of a file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The lines from the one after `head` up to the next line starting with "[".
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> section;
    auto it = std::find(lines.begin(), lines.end(), head);
    if (it == lines.end()) return section;
    for (++it; it != lines.end() && (it->empty() || (*it)[0] != '['); ++it) section.push_back(*it);
    return section;
}

TEST(WritePG3FileBasic, DomainsAreNumberedPerKindInWritingOrder) {
    // One tetrahedron per solid, given in the order mould 2, part -2, part -1, cooling 3, a
    // code of no kind, heater 205, insert -100.
    const int codes[] = {2, -2, -1, 3, -200, 205, -100};
    std::vector<std::unique_ptr<SolidPtr>> owned;
    std::vector<CSolidDataNew*> list;
    for (int i = 0; i < 7; ++i) {
        owned.push_back(std::make_unique<SolidPtr>());
        CSolidDataNew* s = owned.back()->get();
        s->m_DomainCode = codes[i];
        for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s, p + Vec3f(3.0 * i, 0, 0));
        AddTet(s, {0, 1, 2, 3});
        list.push_back(s);
    }
    struct Case {
        bool sort;
        std::vector<std::string> elements;
    };
    const Case cases[] = {
        // Sorted: -1, -2, -100, -200, then 2, 3, 205; the kind-less solid's nodes are 13-16.
        {true,
         {"1 5 1 2 3 4 -1 f   f", "2 5 5 6 7 8 -2 f   f", "3 5 9 10 11 12 -100 f   f",
          "4 5 17 18 19 20 0 f   f", "5 5 21 22 23 24 1 f   f", "6 5 25 26 27 28 201 f   f"}},
        // As given: -2 is the first part code met, so it writes -1.
        {false,
         {"1 5 5 6 7 8 -1 f   f", "2 5 9 10 11 12 -2 f   f", "3 5 25 26 27 28 -100 f   f",
          "4 5 1 2 3 4 0 f   f", "5 5 13 14 15 16 1 f   f", "6 5 21 22 23 24 201 f   f"}},
    };
    iotest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        CSolidDataNewImplement tool;
        ASSERT_EQ(WriteBasic(tool, dir.Wide("domains.pg3"), list, CArray<int>(), c.sort), 1);
        const std::vector<std::string> lines = Lines(iotest::ReadBytes(dir.Path("domains.pg3")));
        ASSERT_GT(lines.size(), 8u);
        EXPECT_EQ(lines[1], "3 0 1 2 28   1.000000   1.000000   1.000000   1.000000");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 8), c.elements);
        EXPECT_EQ(lines[8].substr(0, 2), "1\t");  // node lines follow, 28 of them
        EXPECT_EQ(Section(lines, "[Surface_Data_3]").front(), "12\t0 4 8");
        // Mould cells have no neighbour line; the others keep their element numbers.
        EXPECT_EQ(Section(lines, "[Neighboring_Elem_Data_2]"),
                  (std::vector<std::string>{"1 0", "2 0", "3 0", "5 0", "6 0"}));
    }
}

TEST(WritePG3FileBasic, SecondOrderHexahedronWritesZeroForAMissingExtraNode) {
    iotest::TempDir dir;
    SolidPtr s;
    s->m_DomainCode = -1;
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(s.get(), p);
    AddNode(s.get(), Vec3f(0, 0, 0.5));  // the middle of edge 0-4
    AddHex(s.get(), {0, 1, 2, 3, 4, 5, 6, 7}).AllocateExtraNodes()[0] = 8;
    CSolidDataNewImplement tool;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("second.pg3"), {s.get()}), 1);
    const std::vector<std::string> lines = Lines(iotest::ReadBytes(dir.Path("second.pg3")));
    ASSERT_GT(lines.size(), 3u);
    std::string zeros;
    for (int k = 0; k < 17; ++k) zeros += " 0";
    EXPECT_EQ(lines[2], "1 26 1 2 3 4 5 6 7 8 9" + zeros + " -1 3f  3f");
    EXPECT_EQ(lines[11], "9\t0.00000000e+00\t0.00000000e+00\t5.00000000e-02\t-1");
}

TEST(WritePG3FileBasic, MouldDropsTheFacesItSharesWithTheSolidsItEncloses) {
    iotest::TempDir dir;
    SolidPtr part, mould;
    part->m_DomainCode = -1;
    mould->m_DomainCode = 0;
    for (const Vec3f& p : ReferenceHexahedron()) AddNode(part.get(), p);
    AddHex(part.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    // Two mould blocks on either side of the part, touching it: their box holds the part's.
    for (double dx : {-1.0, 1.0})
        for (const Vec3f& p : ReferenceHexahedron()) AddNode(mould.get(), p + Vec3f(dx, 0, 0));
    AddHex(mould.get(), {0, 1, 2, 3, 4, 5, 6, 7});
    AddHex(mould.get(), {8, 9, 10, 11, 12, 13, 14, 15});
    for (CSolidDataNew* s : {part.get(), mould.get()})
        ASSERT_TRUE(CSolidDataNewImplement().BuildRelation_New(s, false));
    CSolidDataNewImplement tool;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("mould.pg3"), {part.get(), mould.get()}), 1);
    const std::vector<std::string> lines = Lines(iotest::ReadBytes(dir.Path("mould.pg3")));
    // 8 part nodes, 8 more for the blocks (8 shared with the part).
    EXPECT_EQ(lines[1], "1 0 2 0 16   1.000000   1.000000   1.000000   1.000000");
    // The left block's face on the part (face 3) is no boundary face any more, on its element
    // line as in the surface section.
    EXPECT_EQ(lines[3], "2 8 9 1 4 10 11 5 8 12 0 37  3f");
    const std::vector<std::string> faces = Section(lines, "[Surface_Data_3]");
    ASSERT_EQ(faces.size(), 17u);
    EXPECT_EQ(faces[0], "6\t0 10 0");
    EXPECT_EQ(std::count_if(faces.begin(), faces.end(),
                            [](const std::string& f) { return f.find("\t-1") != f.npos; }),
              16);
    EXPECT_EQ(faces[16], "16 4 14 16 7 3 3\t-1");
}

TEST(WritePG3FileBasic, BeamSectionSnapsFreeEndsOntoWrittenNodes) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    CBEALineData beam;
    beam.m_PointArray.Add(Vec3f(0.01, 0.0, -0.02));  // within 0.05 of node 1, a flagged free end
    beam.m_PointArray.Add(Vec3f(10, 0, 0));
    beam.m_PointArray.Add(Vec3f(20, 0, 0));  // a free end, not flagged
    for (uint8_t flag : {1, 1, 0}) beam.m_SurfaceFlagArray.Add(flag);
    BEASUBDATA trapezoid;
    trapezoid.m_StartIndex = 0;
    trapezoid.m_EndIndex = 1;
    trapezoid.m_ElementKind = 4;
    trapezoid.m_SectionParameter = 0.5f;
    trapezoid.m_Temperature = 180.0;
    const double start[3] = {10, 20, 30}, end[3] = {40, 50, 60};
    trapezoid.SetSizes(3, start, end);
    BEASUBDATA round;
    round.m_StartIndex = 1;
    round.m_EndIndex = 2;
    const double diameter[1] = {8};
    round.SetSizes(1, diameter, diameter);
    beam.m_ElementArray.Add(trapezoid);
    beam.m_ElementArray.Add(round);

    CSolidDataNewImplement tool;
    ASSERT_EQ(WriteBasic(tool, dir.Wide("beam.pg3"), {s.get()}, CArray<int>(), true, &beam), 1);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("beam.pg3")),
              kPlainBanner + kTwoTetrahedraBody +
                  "[Gate_Info]\n[Solid_Beam_Runner_Element]\n3 2\n"
                  "       1        1 0.00000000e+00 0.00000000e+00 0.00000000e+00\n"
                  "       2       -1 1.00000000e+00 0.00000000e+00 0.00000000e+00\n"
                  "       3       -1 2.00000000e+00 0.00000000e+00 0.00000000e+00\n"
                  "       1        1        2      180.000        5        0.500        1.00000"
                  "        2.00000        3.00000        4.00000        5.00000        6.00000\n"
                  "       2        2        3     -274.000        1        0        0.80000"
                  "        0.80000\n"
                  "[EOF]\n");
    EXPECT_EQ(beam.m_PointArray[0], Vec3f(0, 0, 0));

    // A beam element naming a point the beam does not have is refused.
    beam.m_ElementArray[1].m_EndIndex = 3;
    EXPECT_EQ(WriteBasic(tool, dir.Wide("badbeam.pg3"), {s.get()}, CArray<int>(), true, &beam), 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"beam.pg3"});
}

TEST(WritePG3File, CoolingChannelsMeshedAsSolidsGetTheCg3File) {
    iotest::TempDir dir;
    SolidPtr s;
    s->m_DomainCode = 1;
    TwoTetrahedra(s.get());
    CPipeData pipes;
    pipes.m_PointArray.Add(Vec3f(0, 0, -5));
    pipes.m_PointArray.Add(Vec3f(0, 0, 5));
    CPiecePipeData piece;
    piece.m_EndIndex = 1;
    const double size = 2.0;
    piece.SetSizes(1, &size);
    pipes.m_PipeArray.Add(piece);
    CArray<CSolidDataNew*> solids;
    solids.Add(s.get());
    CArray<int> index;
    CSolidDataNewImplement tool;
    // Without the solid-cooling flag the CG3 file is not written.
    EXPECT_EQ(tool.WritePG3File(dir.Wide("cool.pg3"), solids, pipes, index, true, nullptr), 1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"cool.pg3"});
    s->m_bSolidCooling = 1;
    EXPECT_EQ(tool.WritePG3File(dir.Wide("cool.pg3"), solids, pipes, index, true, nullptr), 1);
    const std::vector<std::string> lines = Lines(iotest::ReadBytes(dir.Path("cool.CG3")));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"[CORRESPONDING DATA]", "1 1", "2 1"}));
}

TEST(Combine_Solid, CarriesCodesMasksAndMarkedCellsOfEveryInput) {
    SolidPtr a, b;
    a->m_DomainCode = 1;
    TwoTetrahedra(a.get());
    a->m_MirrorFaceMask = {0u, 5u};
    a->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(a->m_pMarkedCellTable, &a->m_TetrahedralDataVector->at(1));
    a->m_TetrahedralDataVector->at(0).m_Attribute = 17;
    b->m_DomainCode = 3;
    b->m_MirrorNumber = 4;
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(b.get(), p + Vec3f(5, 0, 0));
    AddTet(b.get(), {0, 1, 2, 3});
    CArray<CSolidDataNew*> solids;
    solids.Add(a.get());
    solids.Add(b.get());
    SolidPtr c(CSolidDataNewImplement().Combine_Solid(solids, true));
    ASSERT_TRUE(c.get());
    EXPECT_EQ(c->m_DomainCode, 1);
    EXPECT_EQ(c->m_MirrorNumber, 4);
    ASSERT_EQ(c->m_VertexDataVector->size(), 9u);
    ASSERT_EQ(c->m_TetrahedralDataVector->size(), 3u);
    EXPECT_EQ(c->m_HexahedralDataVector, nullptr);
    const auto& tets = *c->m_TetrahedralDataVector;
    EXPECT_EQ(std::vector<int>(tets[2].m_NodeIndex, tets[2].m_NodeIndex + 4),
              (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(tets[0].m_DomainCode, 1);
    EXPECT_EQ(tets[2].m_DomainCode, 3);
    EXPECT_EQ(tets[0].m_Attribute, 17u);
    EXPECT_EQ(c->m_MirrorFaceMask, (std::vector<uint32_t>{0u, 5u, 0u}));
    ASSERT_NE(c->m_pMarkedCellTable, nullptr);
    EXPECT_EQ(g_hash_table_size(c->m_pMarkedCellTable), 1u);
    EXPECT_TRUE(g_hash_table_contains(c->m_pMarkedCellTable, &tets[1]));
    EXPECT_EQ(tets[0].m_Neighbor[0], &tets[1]);  // relation built

    CArray<CSolidDataNew*> none;
    EXPECT_EQ(CSolidDataNewImplement().Combine_Solid(none, true), nullptr);
}

TEST(SavePg3File_Vexel, WritesTheCellGroupsAsTheIndex) {
    iotest::TempDir dir;
    SolidPtr s;
    MakeTwoTetrahedra(s);
    s->m_pCellGroup[CSolidDataNew::kGroupTetrahedra]->assign({4, 0});
    ASSERT_TRUE(SavePg3File_Vexel(s.get(), dir.Wide("groups.pg3h")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("groups.pg3h")),
              kIndexedBanner + kTwoTetrahedraBody + "[PG3H_Index]\n1 5\n2 1\n" + kTail);
    // Groups that do not cover every cell give no index.
    s->m_pCellGroup[CSolidDataNew::kGroupTetrahedra]->pop_back();
    ASSERT_TRUE(SavePg3File_Vexel(s.get(), dir.Wide("plain.pg3")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("plain.pg3")), kPlainBanner + kTwoTetrahedraBody + kTail);
    EXPECT_FALSE(SavePg3File_Vexel(nullptr, dir.Wide("null.pg3")));
}

}  // namespace
