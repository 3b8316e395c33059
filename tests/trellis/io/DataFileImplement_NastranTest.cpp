// NASTRAN surface file: a golden file of two small surfaces, repeated nodes within one surface
// and across surfaces, the empty file, and refusals that keep the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "common/HostViewScope.h"
#include "common/SurfaceFixtures.h"
#include "trellis/DataFileImplement.h"

namespace {

using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using iotest::TempDir;

// GRID numbers and coordinates text, and the CTRIA3 corner numbers, of a written file.
struct Deck {
    std::map<int, std::string> grids;
    std::vector<std::vector<int>> faces;
};

Deck Parse(const std::string& text) {
    Deck deck;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int n = 0, a = 0, b = 0, c = 0;
        char xyz[128] = {};
        if (std::sscanf(line.c_str(), "GRID,%d,0,%127[^\n]", &n, xyz) == 2) deck.grids[n] = xyz;
        if (std::sscanf(line.c_str(), "CTRIA3,%*d,0,%d,%d,%d,0,", &a, &b, &c) == 3)
            deck.faces.push_back({a, b, c});
    }
    return deck;
}

std::string Write(CArray<CSurfaceData*, CSurfaceData*>& surfaces, TempDir& dir) {
    CDataFileImplement tool;
    EXPECT_TRUE(tool.WriteNastranFile(surfaces, dir.Wide("mesh.nas")));
    return iotest::ReadBytes(dir.Path("mesh.nas"));
}

TEST(NastranSurface, GoldenFileOfTwoSurfaces) {
    // A triangle already in node order, and a quadrangle of two triangles whose nodes the
    // writer sorts (x, then y, then z) before numbering them 4 to 7.
    SurfacePtr first = MakeSurface({{0, 0, 0}, {0.1234567, 0, 0}, {1, -2.5, 0}}, {{0, 1, 2}});
    SurfacePtr second =
        MakeSurface({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 1e6}}, {{0, 1, 3}, {0, 3, 2}});
    SurfacePtr waiting = fixtures::TwoTriangles();
    waiting->m_State = CSurfaceData::kCadNotMeshed;
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    surfaces.Add(first.get());
    surfaces.Add(waiting.get());
    surfaces.Add(nullptr);
    surfaces.Add(second.get());
    TempDir dir;
    EXPECT_EQ(Write(surfaces, dir),
              "BEGIN BULK\n"
              "GRID,1,0,0.000000,0.000000,0.000000,,,\n"
              "GRID,2,0,0.123457,0.000000,0.000000,,,\n"
              "GRID*,3,0,1.000000,-2.500000\n"  // a field of 9 characters: large-field form
              "*,0.000000,,,\n"
              "GRID,4,0,5.000000,0.000000,0.000000,,,\n"
              "GRID,5,0,5.000000,1.000000,0.000000,,,\n"
              "GRID,6,0,6.000000,0.000000,0.000000,,,\n"
              "GRID*,7,0,6.000000,1.000000\n"
              "*,1000000.000000,,,\n"
              "CTRIA3,1,0,3,1,2,0,\n"
              "CTRIA3,2,0,7,4,6,0,\n"
              "CTRIA3,3,0,7,5,4,0,\n"
              "ENDDATA\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"mesh.nas"});
    // The numbers stay in the attach words; the waiting surface is untouched.
    EXPECT_EQ(second->m_VertexArray[3]->m_AttachData, 7);
    EXPECT_EQ(waiting->m_VertexArray[0]->m_AttachData, -1);
}

TEST(NastranSurface, RepeatedNodesMergeWithinASurfaceOnly) {
    // Nodes 0 and 4 of the first surface coincide; the second surface lies on the first one's
    // first triangle.
    SurfacePtr strip = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}},
                                   {{0, 1, 2}, {1, 3, 4}});
    SurfacePtr copy = MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    surfaces.Add(strip.get());
    surfaces.Add(copy.get());
    TempDir dir;
    const Deck deck = Parse(Write(surfaces, dir));
    ASSERT_EQ(deck.grids.size(), 7u);  // 4 of the strip, 3 of the copy
    EXPECT_EQ(deck.grids.begin()->first, 1);
    EXPECT_EQ(deck.grids.rbegin()->first, 7);
    ASSERT_EQ(deck.faces.size(), 3u);
    std::set<std::string> stripCorners;
    for (size_t f = 0; f < 2; ++f)
        for (int n : deck.faces[f]) {
            ASSERT_TRUE(deck.grids.count(n)) << n;
            EXPECT_LE(n, 4);
            stripCorners.insert(deck.grids.at(n));
        }
    EXPECT_EQ(stripCorners.size(), 4u);  // both copies of the origin are one GRID
    for (int n : deck.faces[2]) EXPECT_GE(n, 5);
}

TEST(NastranSurface, NothingToWriteGivesBulkAndEnd) {
    SurfacePtr waiting = fixtures::Tetrahedron();
    waiting->m_State = CSurfaceData::kCadNotMeshed;
    CArray<CSurfaceData*, CSurfaceData*> only;
    only.Add(waiting.get());
    CArray<CSurfaceData*, CSurfaceData*> none;
    for (auto* surfaces : {&none, &only}) {
        TempDir dir;
        EXPECT_EQ(Write(*surfaces, dir), "BEGIN BULK\nENDDATA\n");
    }
}

TEST(NastranSurface, FailuresShowTheMessageAndKeepTheOldFile) {
    HostViewScope host;
    struct Case {
        const char* what;
        const char* name;
        void (*spoil)(CSurfaceData*);
    };
    const Case cases[] = {
        {"missing folder", "missing/mesh.nas", [](CSurfaceData*) {}},
        {"face corner missing", "mesh.nas",
         [](CSurfaceData* s) { s->m_FaceArray[0]->m_Vertex[2] = nullptr; }},
        {"corner of another surface", "mesh.nas",
         [](CSurfaceData* s) {
             static CVertexData stranger;
             s->m_FaceArray[1]->m_Vertex[0] = &stranger;
         }},
        {"coordinate not finite", "mesh.nas",
         [](CSurfaceData* s) {
             s->m_VertexArray[1]->m_Position.y = std::numeric_limits<double>::infinity();
         }},
    };
    for (const Case& c : cases) {
        SurfacePtr s = fixtures::TwoTriangles();
        CTriangleData* faces[2] = {s->m_FaceArray[0], s->m_FaceArray[1]};
        CVertexData* corners[2][4];
        for (int f = 0; f < 2; ++f)
            std::copy(faces[f]->m_Vertex, faces[f]->m_Vertex + 4, corners[f]);
        c.spoil(s.get());
        CArray<CSurfaceData*, CSurfaceData*> surfaces;
        surfaces.Add(s.get());
        TempDir dir;
        iotest::WriteBytes(dir.Path("mesh.nas"), "old file");
        host.view.Clear();
        CDataFileImplement tool;
        EXPECT_FALSE(tool.WriteNastranFile(surfaces, dir.Wide(c.name))) << c.what;
        EXPECT_EQ(iotest::ReadBytes(dir.Path("mesh.nas")), "old file") << c.what;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"mesh.nas"}) << c.what;
        ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1) << c.what;
        EXPECT_EQ(host.view.Messages().back().text, CString(L"Write Nastran file error."));
        // Bad input is refused before the surface is sorted and numbered.
        if (c.name == std::string("mesh.nas")) {
            EXPECT_EQ(s->m_VertexArray[0]->m_AttachData, -1) << c.what;
        }
        // Give the faces back their own corners for the fixture to free.
        for (int f = 0; f < 2; ++f) std::copy(corners[f], corners[f] + 4, faces[f]->m_Vertex);
    }
}

}  // namespace
