// The LG3 line mesh of swept wires: merge tolerance, dropped segments and stretches, the file.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SolidFixtures.h"
#include "mfc/Exceptions.h"
#include "trellis/WireSweepImplement.h"
#include "trellis/io/IoTestSupport.h"

namespace {

// A passage map the test fills; it frees its records.
struct Passages {
    GHashTable* map = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* numbers = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CTetrahedralDataNew> cells = std::vector<CTetrahedralDataNew>(4);
    ~Passages() {
        GHashTableIter it;
        gpointer k, v;
        g_hash_table_iter_init(&it, map);
        while (g_hash_table_iter_next(&it, &k, &v)) delete static_cast<CellPassage*>(v);
        g_hash_table_destroy(map);
        g_hash_table_destroy(numbers);
    }
    void Add(size_t cell, std::vector<BeamSection> sections, double size, int number = 0) {
        auto* p = new CellPassage;
        p->sections = std::move(sections);
        p->size = size;
        g_hash_table_insert(map, &cells[cell], p);
        if (number) g_hash_table_insert(numbers, &cells[cell], GINT_TO_POINTER(number));
    }
};

struct Written {
    bool ok;
    std::string text;
    int outsideLeft;
};

Written Write(Passages& p, std::vector<Vec3f> outsidePoints, std::vector<Vec3f> refs) {
    iotest::TempDir dir;
    CArray<Vec3f> outside, references;
    for (const Vec3f& v : outsidePoints) outside.Add(v);
    for (const Vec3f& v : refs) references.Add(v);
    std::vector<Xform<double>> transforms;
    std::vector<Wire_M_H> wires;
    const bool ok = CWireSweepImplement().WritePG3File_LG3(
        nullptr, dir.Wide("wire.LG3"), outside, p.map, p.numbers, references, transforms, wires);
    return {ok, iotest::ReadBytes(dir.Path("wire.LG3")), outside.GetSize()};
}

}  // namespace

TEST(Lg3File, SectionsTwoAndAHalfApartGiveATenthOfThatAsTolerance) {
    Passages p;
    // m = 6.25, tol = 0.25: the outside end 0.1 from the first section shares its node, the
    // outside segment 0.1 long is dropped.
    p.Add(0, {{0, {0, 0, 0}, 0}, {0, {2.5, 0, 0}, 0}}, 2.0, 7);
    const Written w = Write(p, {{-1, 0, 0}, {0.1, 0, 0}, {2.5, 0, 0}, {2.6, 0, 0}}, {{0, 0, 3}});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.outsideLeft, 2);
    EXPECT_EQ(w.text,
              "2 3\n"
              "1 1 2 -1\n"
              "2 2 3 7 0.200000 0.125000 0.000000 0.250000 0.300000\n"
              "1 -0.100000 0.000000 0.000000\n"
              "2 0.000000 0.000000 0.000000\n"
              "3 0.250000 0.000000 0.000000\n");
}

TEST(Lg3File, OutsideSegmentsGoBelowTheToleranceAsALength) {
    // m = 6.25, tol = 0.25 mm: of two outside segments far from the sections, the one 0.24
    // long goes and the one 0.26 long stays.
    Passages p;
    p.Add(0, {{0, {0, 0, 0}, 0}, {0, {2.5, 0, 0}, 0}}, 2.0, 7);
    const Written w = Write(p, {{0, 0, 10}, {0.24, 0, 10}, {0, 0, 20}, {0.26, 0, 20}}, {{0, 0, 3}});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.outsideLeft, 2);
    EXPECT_NE(w.text.find(" 0.026000 0.000000 2.000000\n"), std::string::npos) << w.text;
}

TEST(Lg3File, WithoutSectionsOnlyIdenticalPointsMerge) {
    // No record holds two sections of a wire: the tolerance is that of an empty box, 0, so the
    // single outside segment is kept (a tolerance of the largest double would drop it).
    Passages p;
    const Written w = Write(p, {{0, 0, 10}, {0, 0, 20}}, {});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.text,
              "1 2\n"
              "1 1 2 -1\n"
              "1 0.000000 0.000000 1.000000\n"
              "2 0.000000 0.000000 2.000000\n");
}

TEST(Lg3File, ConsecutiveCellsShareNodesAndOddOrCollapsedStretchesGo) {
    Passages p;
    p.Add(0, {{0, {0, 0, 0}, 0}, {0, {2.5, 0, 0}, 0}}, 2.0, 1);
    p.Add(1, {{0, {2.5, 0, 0}, 0}, {0, {5, 0, 0}, 0}}, 2.0, 2);
    p.Add(2, {{0, {6, 0, 0}, 0}, {0, {7, 0, 0}, 0}, {0, {8, 0, 0}, 0}}, 1.0, 3);  // odd
    p.Add(3, {{0, {9, 0, 0}, 0}, {0, {9, 0, 0}, 0}}, 2.0, 4);                     // collapses
    // m = 0, so the tolerance is a hundredth of the squared diagonal (0.0081): the exit of cell
    // 0 and the entry of cell 1 share a node, and the stretch in cell 3 and its node go.
    const Written w = Write(p, {}, {{0, 0, 0}});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.text.substr(0, 4), "2 3\n");
    EXPECT_EQ(std::count(w.text.begin(), w.text.end(), '\n'), 6);  // counts, 2 elements, 3 nodes
}

TEST(Lg3File, RefusedInput) {
    Passages p;
    p.Add(0, {{1, {0, 0, 0}, 0}, {1, {2.5, 0, 0}, 0}}, 2.0);
    EXPECT_THROW(Write(p, {}, {{0, 0, 0}}), CInvalidArgException);  // wire 1 has no point
    Passages q;
    EXPECT_THROW(Write(q, {{0, 0, 0}}, {}), CInvalidArgException);  // odd outside array
    iotest::TempDir dir;
    CArray<Vec3f> none;
    std::vector<Xform<double>> transforms;
    std::vector<Wire_M_H> wires;
    EXPECT_FALSE(CWireSweepImplement().WritePG3File_LG3(
        nullptr, dir.Wide("missing/dir/w.LG3"), none, q.map, q.numbers, none, transforms, wires));
}
