// Beam elements tied to the cells they run through, with their place along the wire.
#include <glib.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SolidFixtures.h"
#include "trellis/WireSweepImplement.h"
#include "trellis/io/IoTestSupport.h"

using namespace solidfix;

namespace {

// Makes one node more than elements, at x = 0, 1, 2 and so on, through the middle of a unit
// cross-section. Element i then lies wholly inside lattice cell i.
void StraightWire(CBEALineData& beams, int elements) {
    for (int i = 0; i <= elements; ++i) beams.m_PointArray.Add(Vec3f(i, 0.5, 0.5));
    for (int i = 0; i < elements; ++i) {
        BEASUBDATA e;
        e.m_StartIndex = i;
        e.m_EndIndex = i + 1;
        beams.m_ElementArray.Add(e);
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line break at the end of the text adds no empty entry, so the size is the number of lines
    // written.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(BeamCorrespondence, TenElementWireAlongARowOfHexahedra) {
    SolidPtr cells;
    Lattice l(cells.get(), 10, 1, 1);
    for (int i = 0; i < 10; ++i) AddHex(cells.get(), l.Cell(i, 0, 0));
    // The start mesh touches the wire's first node; the far end is at x = 10.
    SolidPtr start;
    for (const Vec3f& p : {Vec3f(-1, 0, 0), Vec3f(-1, 1, 0), Vec3f(0, 0.5, 0.5), Vec3f(-1, 0.5, 1)})
        AddNode(start.get(), p);
    AddTet(start.get(), {0, 1, 2, 3});
    CBEALineData beams;
    StraightWire(beams, 10);
    // Cell i numbered 100 + i, except cell 4, which has no number.
    GHashTable* numbers = g_hash_table_new(g_direct_hash, g_direct_equal);
    // The table is keyed by the address of the cell in the solid's vector, so the cells must all
    // be added before it is filled.
    for (int i = 0; i < 10; ++i)
        if (i != 4)
            g_hash_table_insert(numbers, &(*cells->m_HexahedralDataVector)[static_cast<size_t>(i)],
                                GINT_TO_POINTER(100 + i));
    iotest::TempDir dir;
    CWireSweepImplement().FindBeamCenterNodeCorrespond(cells.get(), start.get(), beams,
                                                       dir.Wide("part.LG3"), numbers);
    g_hash_table_destroy(numbers);
    const std::vector<std::string> lines = Lines(iotest::ReadBytes(dir.Path("part.LG3")));
    // A header, then one line for each element, then one for each node; the header holds the two
    // counts.
    ASSERT_EQ(lines.size(), 1u + 10u + 11u);
    EXPECT_EQ(lines[0], "10 11");
    // Element number, its two nodes and the cell's number, with elements and nodes counted from 1.
    EXPECT_EQ(lines[1], "1 1 2 100 0.0025 0.000000 0.000000 1.000000 0.000000");
    // The sixth column is 1 minus the place of the element's centre along the wire. Here the
    // centre is at 1.5 of 10, so 1 - 0.15 = 0.85. The first and last elements do not follow this
    // and read 0.
    EXPECT_EQ(lines[2], "2 2 3 101 0.0025 0.850000 0.000000 1.000000 0.000000");
    // Element 5 lies in the cell without a number and gets 0 in that column; its place is still
    // worked out as 1 - 0.45 = 0.55.
    EXPECT_EQ(lines[5], "5 5 6 0 0.0025 0.550000 0.000000 1.000000 0.000000");
    EXPECT_EQ(lines[10], "10 10 11 109 0.0025 0.000000 0.000000 1.000000 0.000000");
    // Node lines give the place directly as a fraction of the wire's length, from 0 at the start
    // to 1 at the far end.
    EXPECT_EQ(lines[11], "1 0.000000 0.050000 0.050000");
    EXPECT_EQ(lines[21], "11 1.000000 0.050000 0.050000");
}

TEST(BeamCorrespondence, StartIsTheEndNearerTheStartMesh) {
    SolidPtr start;
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(start.get(), p);
    AddTet(start.get(), {0, 1, 2, 3});
    CWireSweepImplement tool;
    CArray<Vec3f> ends, starts;
    for (const Vec3f& p : {Vec3f(5, 5, 5), Vec3f(0, 0, -1), Vec3f(0, 0, -2), Vec3f(0, 0, 3)})
        ends.Add(p);  // the second pair lies at equal distance 2 from the tetrahedron
    // ends is both input and output. It comes in with two points per wire, and one of each pair
    // moves to starts, which leaves the far ends in the same wire order.
    tool.FindBeamStartNode(start.get(), ends, starts);
    ASSERT_EQ(starts.GetSize(), 2);
    ASSERT_EQ(ends.GetSize(), 2);
    // The nearer point came second in its pair, at distance 1 below the tetrahedron, so the order
    // given does not decide.
    EXPECT_EQ(starts[0], Vec3f(0, 0, -1));
    EXPECT_EQ(ends[0], Vec3f(5, 5, 5));
    EXPECT_EQ(starts[1], Vec3f(0, 0, -2));  // a tie: the first of the pair
    EXPECT_EQ(ends[1], Vec3f(0, 0, 3));
}

TEST(BeamCorrespondence, RefusedInputWritesNoFile) {
    SolidPtr cells, start, empty;
    Lattice l(cells.get(), 1, 1, 1);
    AddHex(cells.get(), l.Cell(0, 0, 0));
    CBEALineData loop;
    for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)})
        loop.m_PointArray.Add(p);
    for (int i = 0; i < 3; ++i) {
        BEASUBDATA e;
        e.m_StartIndex = i;
        // The remainder joins the last element back to node 0, so the loop has no free end to
        // start from.
        e.m_EndIndex = (i + 1) % 3;
        loop.m_ElementArray.Add(e);
    }
    CBEALineData wire;
    StraightWire(wire, 2);
    iotest::TempDir dir;
    CWireSweepImplement tool;
    tool.FindBeamCenterNodeCorrespond(cells.get(), start.get(), loop, dir.Wide("loop.LG3"),
                                      nullptr);
    // Here the wire is sound and the solid has no cells, so the refusal comes from the mesh alone.
    tool.FindBeamCenterNodeCorrespond(empty.get(), start.get(), wire, dir.Wide("empty.LG3"),
                                      nullptr);
    EXPECT_TRUE(iotest::ReadBytes(dir.Path("loop.LG3")).empty());
    EXPECT_TRUE(iotest::ReadBytes(dir.Path("empty.LG3")).empty());
    // A start mesh without cells leaves the first end as start; the file is still written.
    tool.FindBeamCenterNodeCorrespond(cells.get(), start.get(), wire, dir.Wide("w.LG3"), nullptr);
    // Header, two elements and three nodes. This also shows that the table of cell numbers may be
    // null.
    EXPECT_EQ(Lines(iotest::ReadBytes(dir.Path("w.LG3"))).size(), 1u + 2u + 3u);
}
