// CG3 cooling correspondence file: the golden network part, the correspondence lines of both
// writers (cell orders, clear flags, cells without an element number, non-cooling solids),
// the nearest pipe against a brute-force search, the file name, and the refusals.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "SolidFixtures.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/io/IoTestSupport.h"

namespace {

using solidfix::AddNode;
using solidfix::SolidPtr;

// The pipe network: element 1 along x from the origin (10 mm, type 1), element 2 from (100,
// 0, 0) to (100, 50, -12.345678) (8.5 mm, type byte 0xFE).
constexpr char kNetwork[] =
    "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\n"
    "2 3  1.000000  1.000000\n"
    "1 1 2 0        1.000000     1   0   0\n"
    "2 2 3 0        0.850000     -2   0   0\n"
    "1        0.000000        0.000000        0.000000        -1\n"
    "2       10.000000        0.000000        0.000000        -1\n"
    "3       10.000000        5.000000       -1.234568        -1\n"
    "[CORRESPONDING DATA]\n";

void AddPipe(CPipeData& pipes, int from, int to, double size, uint8_t type) {
    CPiecePipeData e;
    e.m_StartIndex = from;
    e.m_EndIndex = to;
    e.m_Flag = type;
    e.SetSizes(1, &size);
    pipes.m_PipeArray.Add(e);
}

// Adds a copy of the reference cell's nodes moved by `at` and returns the index of the first.
int AddShifted(CSolidDataNew* s, const std::vector<Vec3f>& cell, const Vec3f& at) {
    const int first = static_cast<int>(s->m_VertexDataVector->size());
    for (const Vec3f& p : cell) AddNode(s, p + at);
    return first;
}

// A part solid of one tetrahedron, then a cooling solid (code 1) of a hexahedron and a prism
// along element 1 and a pyramid and a tetrahedron along element 2; every cell but the pyramid
// has an element number.
struct Channel {
    CPipeData pipes;
    SolidPtr part{InitialSolidDataNew(-1)};
    SolidPtr cooling{InitialSolidDataNew(1)};
    CArray<CSolidDataNew*> solids;
    GHashTable* elements = g_hash_table_new(g_direct_hash, g_direct_equal);

    Channel() {
        pipes.m_PointArray.Add(Vec3f(0, 0, 0));
        pipes.m_PointArray.Add(Vec3f(100, 0, 0));
        pipes.m_PointArray.Add(Vec3f(100, 50, -12.345678));
        AddPipe(pipes, 0, 1, 10.0, 1);
        AddPipe(pipes, 1, 2, 8.5, 0xFE);
        int n = AddShifted(part.get(), solidfix::ReferenceTetrahedron(), Vec3f(50, 1, 0));
        solidfix::AddTet(part.get(), {n, n + 1, n + 2, n + 3});
        CSolidDataNew* c = cooling.get();
        c->m_bSolidCooling = 1;
        n = AddShifted(c, solidfix::ReferenceHexahedron(), Vec3f(10, -0.5, -0.5));
        solidfix::AddHex(c, {n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7});
        n = AddShifted(c, solidfix::ReferencePrism(), Vec3f(60, 0, 0));
        solidfix::AddPrism(c, {n, n + 1, n + 2, n + 3, n + 4, n + 5});
        n = AddShifted(c, solidfix::ReferencePyramid(), Vec3f(99, 20, -5));
        solidfix::AddPyramid(c, {n, n + 1, n + 2, n + 3, n + 4});
        n = AddShifted(c, solidfix::ReferenceTetrahedron(), Vec3f(101, 40, -10));
        solidfix::AddTet(c, {n, n + 1, n + 2, n + 3});
        Number(&(*c->m_HexahedralDataVector)[0], 7);
        Number(&(*c->m_PrismDataVector)[0], 8);
        Number(&(*c->m_TetrahedralDataVector)[0], 9);
        Number(&(*part->m_TetrahedralDataVector)[0], 1);
        solids.Add(part.get());
        solids.Add(c);
    }
    ~Channel() { g_hash_table_destroy(elements); }
    void Number(CSolidBasicCell* cell, int element) {
        g_hash_table_insert(elements, cell, GINT_TO_POINTER(element));
    }
};

TEST(Cg3File, WithoutFlagsListsSolidCoolingCellsHexahedraFirst) {
    Channel ch;
    iotest::TempDir dir;
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.WriteCG3File(dir.Wide("mould.pg3"), ch.solids, ch.pipes, ch.elements));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"mould.CG3"});
    EXPECT_EQ(iotest::ReadBytes(dir.Path("mould.CG3")),
              std::string(kNetwork) + "7 1\n8 1\n0 2\n9 2\n");
}

TEST(Cg3File, WithFlagsWalksAllSolidsInCollectorOrder) {
    Channel ch;
    iotest::TempDir dir;
    CSolidDataNewImplement tool;
    // Bit 0 is the part's cell; then the cooling cells: tetrahedron, pyramid, prism, hexahedron.
    std::vector<bool> flags = {true, true, false, true, true};
    ch.cooling->m_bSolidCooling = 0;  // the flags decide, not the solid's flag
    ASSERT_TRUE(tool.WriteCG3File(dir.Wide("mould.pg3h"), ch.solids, ch.pipes, ch.elements, flags));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("mould.CG3")),
              std::string(kNetwork) + "9 2\n0 -1\n8 1\n7 1\n");
}

TEST(Cg3File, NearestPipeMatchesABruteForceSearch) {
    // A zig-zag network of 12 elements and a cloud of tetrahedra around it.
    CPipeData pipes;
    for (int i = 0; i <= 12; ++i)
        pipes.m_PointArray.Add(Vec3f(10.0 * i, (i % 2) * 7.0, (i % 3) * 3.0));
    for (int i = 0; i < 12; ++i) AddPipe(pipes, i, i + 1, 5.0, 0);
    SolidPtr cooling{InitialSolidDataNew(5)};
    cooling->m_bSolidCooling = 1;
    std::vector<Vec3f> centres;
    for (int k = 0; k < 200; ++k) {
        const Vec3f at(std::fmod(k * 7.31, 125.0) - 2, std::fmod(k * 3.17, 14.0) - 3,
                       std::fmod(k * 1.93, 9.0) - 2);
        const int n = AddShifted(cooling.get(), solidfix::ReferenceTetrahedron(), at);
        solidfix::AddTet(cooling.get(), {n, n + 1, n + 2, n + 3});
        centres.push_back(at + Vec3f(0.25, 0.25, 0.25));
    }
    CArray<CSolidDataNew*> solids;
    solids.Add(cooling.get());
    iotest::TempDir dir;
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.WriteCG3File(dir.Wide("net.pg3"), solids, pipes, nullptr));
    const std::string text = iotest::ReadBytes(dir.Path("net.CG3"));
    std::istringstream in(text.substr(text.find("[CORRESPONDING DATA]\n") + 21));
    for (const Vec3f& c : centres) {
        int element = -5, pipe = -5;
        ASSERT_TRUE(in >> element >> pipe);
        EXPECT_EQ(element, 0);
        int best = -1;
        double bestDistance = std::numeric_limits<double>::max();
        for (int i = 0; i < 12; ++i) {
            const Vec3f a = pipes.m_PointArray[i], ab = pipes.m_PointArray[i + 1] - a;
            const double t = std::clamp((c - a).dot(ab) / ab.lengthSquared(), 0.0, 1.0);
            const double d = c.distanceSquared(a + ab * t);
            if (d < bestDistance) bestDistance = d, best = i;
        }
        EXPECT_EQ(pipe, best + 1) << c.x << " " << c.y << " " << c.z;
    }
    int extra;
    EXPECT_FALSE(in >> extra);
}

TEST(Cg3File, FileNameReplacesTheExtensionOnly) {
    Channel ch;
    iotest::TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path("run.2")));
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.WriteCG3File(dir.Wide("run.2/mould"), ch.solids, ch.pipes, ch.elements));
    ASSERT_TRUE(tool.WriteCG3File(dir.Wide("run.2/a.b.pg3"), ch.solids, ch.pipes, ch.elements));
    EXPECT_TRUE(iotest::ReadBytes(dir.Path("run.2/mould.CG3")).size() > 0);
    EXPECT_TRUE(iotest::ReadBytes(dir.Path("run.2/a.b.CG3")).size() > 0);
}

TEST(Cg3File, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        bool withFlags;
        void (*spoil)(Channel&, std::vector<bool>&);
    };
    const Case cases[] = {
        {"empty array", false, [](Channel& c, std::vector<bool>&) { c.solids.RemoveAll(); }},
        {"no solid-cooling flag", false,
         [](Channel& c, std::vector<bool>&) { c.cooling->m_bSolidCooling = 0; }},
        {"pipe node outside", false,
         [](Channel& c, std::vector<bool>&) { c.pipes.m_PipeArray[1].m_EndIndex = 3; }},
        {"cell node outside", false,
         [](Channel& c, std::vector<bool>&) {
             (*c.cooling->m_TetrahedralDataVector)[0].m_NodeIndex[1] = 1000;
         }},
        {"empty flags", true, [](Channel&, std::vector<bool>& f) { f.clear(); }},
        {"no flag set", true, [](Channel&, std::vector<bool>& f) { f.assign(5, false); }},
        {"fewer flags than cells", true, [](Channel&, std::vector<bool>& f) { f.pop_back(); }},
        {"pipe node negative", true,
         [](Channel& c, std::vector<bool>&) { c.pipes.m_PipeArray[0].m_StartIndex = -1; }},
    };
    for (const Case& k : cases) {
        Channel ch;
        std::vector<bool> flags(5, true);
        k.spoil(ch, flags);
        iotest::TempDir dir;
        CSolidDataNewImplement tool;
        const bool written =
            k.withFlags
                ? tool.WriteCG3File(dir.Wide("m.pg3"), ch.solids, ch.pipes, ch.elements, flags)
                : tool.WriteCG3File(dir.Wide("m.pg3"), ch.solids, ch.pipes, ch.elements);
        EXPECT_FALSE(written) << k.what;
        EXPECT_TRUE(dir.Entries().empty()) << k.what;
    }
    Channel ch;
    iotest::TempDir dir;
    CSolidDataNewImplement tool;
    EXPECT_FALSE(tool.WriteCG3File(dir.Wide("missing/m.pg3"), ch.solids, ch.pipes, ch.elements));
    EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
