// The PG3 write with the beam correspondence of the part cavity beside it.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../io/IoTestSupport.h"
#include "SolidFixtures.h"
#include "hostview/HostView.h"
#include "lumivex/BEALineData.h"
#include "lumivex/MainView.h"
#include "lumivex/PipeData.h"
#include "mfc/Exceptions.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace solidfix;

// A row of `cells` unit hexahedra along x from x0, domain code `code`.
CSolidDataNew* Row(int cells, double x0, int code) {
    CSolidDataNew* s = InitialSolidDataNew(code);
    Lattice l(s, cells, 1, 1);
    for (Vec3f& p : *s->m_VertexDataVector) p.x += x0;
    for (int i = 0; i < cells; ++i) AddHex(s, l.Cell(i, 0, 0));
    CSolidDataNewImplement().BuildRelation_New(s, false);
    return s;
}

// A straight wire along the row's axis, from x = first to x = last, one element per unit.
void Wire(CBEALineData& beam, int first, int last) {
    const int step = first < last ? 1 : -1;
    for (int x = first; x != last + step; x += step) beam.m_PointArray.Add(Vec3f(x, 0.5, 0.5));
    for (int i = 0; i + 1 < beam.m_PointArray.GetSize(); ++i) {
        BEASUBDATA e;
        e.m_StartIndex = i;
        e.m_EndIndex = i + 1;
        beam.m_ElementArray.Add(e);
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cell number column of each element line of an LG3 file.
std::vector<int> CellColumn(const std::vector<std::string>& lines) {
    std::vector<int> cells;
    int elements = 0;
    std::istringstream(lines.at(0)) >> elements;
    for (int j = 1; j <= elements; ++j) {
        int number, a, b, cell;
        std::istringstream(lines.at(static_cast<size_t>(j))) >> number >> a >> b >> cell;
        cells.push_back(cell);
    }
    return cells;
}

// A main view whose progress start raises the class library's exception.
struct ThrowingView : CHostView {
    void OnProgressStart(int, const CString&) override { throw CInvalidArgException(); }
};

TEST(WritePG3FileLg3, PartAndMouldGiveTheCorrespondenceNumberedLikeThePg3) {
    iotest::TempDir dir;
    SolidPtr mould(Row(1, -1, 0)), part(Row(3, 0, -1));
    CArray<CSolidDataNew*> solids;
    solids.Add(mould.get());
    solids.Add(part.get());
    CPipeData pipes;
    CArray<int> index;
    CBEALineData beam;
    Wire(beam, 3, 0);  // listed from the far end: the mould decides where the wire starts
    // A stale file of the name must not survive.
    iotest::WriteBytes(dir.Path("run.LG3"), "old\n");
    ASSERT_TRUE(CSolidDataNewImplement().WritePG3File(dir.Wide("run.pg3"), solids, pipes, index,
                                                      beam, true));
    ASSERT_FALSE(iotest::ReadBytes(dir.Path("run.pg3")).empty());
    const std::vector<std::string> lines = Lines(iotest::ReadBytes(dir.Path("run.LG3")));
    ASSERT_EQ(lines.size(), 1u + 3u + 4u);
    // Sorted writing order puts the part first: its cells are elements 1 to 3, the cell at
    // x in [2, 3] being element 3.
    EXPECT_EQ(CellColumn(lines), (std::vector<int>{3, 2, 1}));
    // The wire starts at the mould (x = 0), so the element at the far end gets 0 as its
    // distance and the middle one 1.5 (centimetres: 0.15).
    EXPECT_NE(lines[2].find(" 0.0025 0.150000 "), std::string::npos) << lines[2];
}

TEST(WritePG3FileLg3, LonePartStartsEachWireAtItsFirstEnd) {
    iotest::TempDir dir;
    SolidPtr part(Row(3, 0, -1));
    CArray<CSolidDataNew*> solids;
    solids.Add(part.get());
    CPipeData pipes;
    CArray<int> index;
    CBEALineData forward, backward;
    Wire(forward, 0, 3);
    Wire(backward, 3, 0);
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.WritePG3File(dir.Wide("a.pg3"), solids, pipes, index, forward, true));
    ASSERT_TRUE(tool.WritePG3File(dir.Wide("b.pg3"), solids, pipes, index, backward, true));
    const std::vector<std::string> a = Lines(iotest::ReadBytes(dir.Path("a.LG3")));
    const std::vector<std::string> b = Lines(iotest::ReadBytes(dir.Path("b.LG3")));
    ASSERT_EQ(a.size(), 8u);
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(CellColumn(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(CellColumn(b), (std::vector<int>{3, 2, 1}));
}

TEST(WritePG3FileLg3, NoSinglePartNoLg3AndFailuresGiveFalse) {
    iotest::TempDir dir;
    SolidPtr one(Row(1, 0, -1)), two(Row(1, 5, -2)), mould(Row(1, -1, 0));
    CPipeData pipes;
    CArray<int> index;
    CBEALineData beam;
    Wire(beam, 0, 1);
    CSolidDataNewImplement tool;
    CArray<CSolidDataNew*> twoParts;
    twoParts.Add(one.get());
    twoParts.Add(two.get());
    EXPECT_TRUE(tool.WritePG3File(dir.Wide("two.pg3"), twoParts, pipes, index, beam, true));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("two.LG3")));

    CArray<CSolidDataNew*> none;
    EXPECT_FALSE(tool.WritePG3File(dir.Wide("none.pg3"), none, pipes, index, beam, true));

    // The class library's exception raised on the way gives false and leaves no file.
    ThrowingView view;
    CView* previous = m_mainframwindows_view;
    m_mainframwindows_view = &view;
    CArray<CSolidDataNew*> solids;
    solids.Add(one.get());
    solids.Add(mould.get());
    const bool written = tool.WritePG3File(dir.Wide("t.pg3"), solids, pipes, index, beam, true);
    m_mainframwindows_view = previous;
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t.pg3")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("t.LG3")));
}

}  // namespace
