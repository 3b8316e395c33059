#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "IoTestSupport.h"
#include "common/RelationChecker.h"
#include "common/SurfaceFixtures.h"
#include "lumivex/GtsBasicTools.h"
#include "lumivex/ReadFileMesh.h"
#include "trellis/DataFileImplement.h"
#include "trellis/GtsDataTool.h"
#include "trellis/ReadFailure.h"
#include "trellis/ToolObjects.h"

namespace {

using iotest::TempDir;
using SurfacePtr = std::unique_ptr<CSurfaceData>;

float FloatAt(const std::string& bytes, size_t offset) {
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

uint32_t CountOf(const std::string& bytes) {
    uint32_t n;
    std::memcpy(&n, bytes.data() + 80, 4);
    return n;
}

// The cube with coordinates that single precision holds exactly, as the ASCII text of a CAD
// system would give them.
std::string AsciiStl(const CSurfaceData* s) {
    std::string text = "solid cube exported\r\n";
    for (const CTriangleData* f : s->m_FaceArray) {
        text += "  facet normal 0.0 0.0 0.0\r\n    outer loop\r\n";
        for (int i = 0; i < 3; ++i) {
            const Vec3f& p = f->m_Vertex[i]->m_Position;
            char line[128];
            std::snprintf(line, sizeof line, "      vertex %.6e %.6e %.6e\r\n", p.x, p.y, p.z);
            text += line;
        }
        text += "    endloop\r\n  endfacet\r\n";
    }
    return text + "endsolid cube exported\r\n";
}

// A binary STL file of the facets (nine floats each), in the given order.
std::string BinaryStl(const std::vector<std::array<float, 9>>& facets) {
    std::string bytes(80, '\0');
    const auto count = static_cast<uint32_t>(facets.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& f : facets) {
        const float normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        bytes.append(reinterpret_cast<const char*>(f.data()), 36);
        bytes.append("  ");
    }
    return bytes;
}

// What a surface read from a file shows: node coordinates in node order, faces as node
// positions in face order, corner by corner.
struct Shown {
    std::vector<iotest::Point> nodes;
    std::vector<std::vector<size_t>> faces;
    bool operator==(const Shown& o) const { return nodes == o.nodes && faces == o.faces; }
};
Shown ShownOf(const CSurfaceData* s) {
    Shown shown;
    std::map<const CVertexData*, size_t> at;
    for (const CVertexData* v : s->m_VertexArray) {
        at[v] = shown.nodes.size();
        shown.nodes.push_back({v->m_Position.x, v->m_Position.y, v->m_Position.z});
    }
    for (const CTriangleData* f : s->m_FaceArray) {
        shown.faces.emplace_back();
        for (int i = 0; i < f->GetNodeCount(); ++i)
            shown.faces.back().push_back(at.at(f->m_Vertex[i]));
    }
    return shown;
}

// The reading of the view library's road: facets into a GTS surface, converted, vectors
// rebuilt, repeats removed.
SurfacePtr ReadThroughGts(const CString& path) {
    int facets = 0;
    GtsSurface* gts = ReadFileMesh().ReadStl(path, &facets, 0);
    if (!gts) return nullptr;
    SurfacePtr s(CGtsDataTool().ConverteGtsToQmesh(gts));
    GtsBasicTools().DestroyGTSobj(gts);
    s->HastableUpdataVector(s.get());
    m_DataSurfaceTool.Remove_Repeat(s.get(), false);
    return s;
}

TEST(Stl, ReadingGivesWhatTheGtsRoadGives) {
    // A cube's facets shuffled, one repeated, one repeated with turned corners, one reversed,
    // one collapsed (two equal corners), corners at -0 and 0 that meet in one node.
    fixtures::SurfacePtr cube = fixtures::Cube();
    std::vector<std::array<float, 9>> facets;
    for (const CTriangleData* f : cube->m_FaceArray) {
        std::array<float, 9> c;
        for (int i = 0; i < 9; ++i) {
            const double x = f->m_Vertex[i / 3]->m_Position[i % 3];
            c[static_cast<size_t>(i)] = x == 0 ? (i % 2 ? -0.0f : 0.0f) : static_cast<float>(x);
        }
        facets.push_back(c);
    }
    std::mt19937 random(7);
    std::shuffle(facets.begin(), facets.end(), random);
    const std::vector<std::array<float, 9>> plain = facets;  // no repeats: none removed
    auto turned = facets[3];
    std::rotate(turned.begin(), turned.begin() + 3, turned.end());
    auto reversed = facets[5];
    std::swap_ranges(reversed.begin() + 3, reversed.begin() + 6, reversed.begin() + 6);
    auto collapsed = facets[1];
    std::copy(collapsed.begin(), collapsed.begin() + 3, collapsed.begin() + 3);
    facets.insert(facets.begin() + 2, facets[8]);
    facets.push_back(turned);
    facets.insert(facets.begin() + 4, reversed);
    facets.push_back(collapsed);

    TempDir dir;
    iotest::WriteBytes(dir.Path("cube.stl"), BinaryStl(facets));
    iotest::WriteBytes(dir.Path("plain.stl"), BinaryStl(plain));
    fixtures::SurfacePtr grid =
        fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                              {{0, 1, 3}, {0, 3, 2}, {1, 4, 5}, {1, 5, 3}, {0, 1, 3}});
    iotest::WriteBytes(dir.Path("grid.stl"), AsciiStl(grid.get()) + AsciiStl(cube.get()));
    CDataFileImplement tool;
    for (const char* name : {"cube.stl", "grid.stl", "plain.stl"}) {
        SCOPED_TRACE(name);
        SurfacePtr read(tool.ReadStlFile(dir.Wide(name)));
        SurfacePtr oracle = ReadThroughGts(dir.Wide(name));
        ASSERT_NE(read, nullptr);
        ASSERT_NE(oracle, nullptr);
        EXPECT_EQ(fixtures::CheckRelations(read.get()), "");
        EXPECT_TRUE(ShownOf(read.get()) == ShownOf(oracle.get()));
        for (size_t i = 0; i < read->m_FaceArray.size(); ++i)
            EXPECT_EQ(read->m_FaceArray[i]->m_Normal, oracle->m_FaceArray[i]->m_Normal);
    }
    SurfacePtr cubeRead(tool.ReadStlFile(dir.Wide("cube.stl")));
    EXPECT_EQ(cubeRead->m_VertexArray.size(), 8u);
    EXPECT_EQ(cubeRead->m_FaceArray.size(), 12u);  // copies, turned or reversed, are repeats
}

// The relations as node and face positions: per face its edges' ends and face lists, per
// node its edges' ends, so that two builds compare whatever their edges' addresses.
std::vector<std::vector<size_t>> RelationsShown(const CSurfaceData* s) {
    std::map<const void*, size_t> at;
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i) at[s->m_VertexArray[i]] = i;
    for (size_t i = 0; i < s->m_FaceArray.size(); ++i) at[s->m_FaceArray[i]] = i;
    auto edgeRow = [&](const CEdgeData* e, bool withFaces) {
        std::vector<size_t> row{at.at(e->m_Vertex[0]), at.at(e->m_Vertex[1])};
        if (withFaces)
            for (const CTriangleData* f : e->m_FaceArray) row.push_back(at.at(f));
        return row;
    };
    std::vector<std::vector<size_t>> shown;
    for (const CTriangleData* f : s->m_FaceArray)
        for (int i = 0; i < 3; ++i) shown.push_back(edgeRow(f->m_Edge[i], true));
    for (const CVertexData* v : s->m_VertexArray) {
        shown.emplace_back();
        for (const CEdgeData* e : v->m_EdgeArray) {
            const std::vector<size_t> ends = edgeRow(e, false);
            shown.back().insert(shown.back().end(), ends.begin(), ends.end());
        }
    }
    return shown;
}

TEST(Stl, RelationsAreThoseOfABuildOnTheReadFaces) {
    // A shuffled cube with a fin of eleven faces on one of its edges (a crowded non-manifold
    // edge), an open flap, and a fan of many faces about one node; then the same with two
    // fin faces repeated.
    fixtures::SurfacePtr cube = fixtures::Cube();
    std::vector<std::array<float, 9>> facets;
    for (const CTriangleData* f : cube->m_FaceArray) {
        std::array<float, 9> c;
        for (int i = 0; i < 9; ++i) c[size_t(i)] = float(f->m_Vertex[i / 3]->m_Position[i % 3]);
        facets.push_back(c);
    }
    const std::array<float, 3> a = {facets[0][0], facets[0][1], facets[0][2]};
    const std::array<float, 3> b = {facets[0][3], facets[0][4], facets[0][5]};
    for (int k = 0; k < 11; ++k)
        facets.push_back({-1.0f - k, 0.5f, 0.25f * k, a[0], a[1], a[2], b[0], b[1], b[2]});
    facets.push_back({b[0], b[1], b[2], 3, 3, 3, 3, 4, 3});
    for (int k = 0; k < 40; ++k)
        facets.push_back({5, 5, 5, 6 + 0.1f * k, 5, 6, 6 + 0.1f * (k + 1), 5, 6});
    std::mt19937 random(11);
    std::shuffle(facets.begin(), facets.end(), random);
    std::vector<std::array<float, 9>> repeated = facets;
    for (size_t i = 0; i < facets.size(); ++i)
        if (facets[i][0] == -3.0f || facets[i][0] == -9.0f) repeated.push_back(facets[i]);

    TempDir dir;
    iotest::WriteBytes(dir.Path("fin.stl"), BinaryStl(facets));
    iotest::WriteBytes(dir.Path("repeated.stl"), BinaryStl(repeated));
    CDataFileImplement tool;
    for (const char* name : {"fin.stl", "repeated.stl"}) {
        SCOPED_TRACE(name);
        SurfacePtr read(tool.ReadStlFile(dir.Wide(name)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->m_FaceArray.size(), facets.size());
        EXPECT_EQ(fixtures::CheckRelations(read.get()), "");
        // Faces come in the order of their first corners' coordinates, negative ones first.
        for (size_t i = 1; i < read->m_FaceArray.size(); ++i) {
            const Vec3f& p = read->m_FaceArray[i - 1]->m_Vertex[0]->m_Position;
            const Vec3f& q = read->m_FaceArray[i]->m_Vertex[0]->m_Position;
            EXPECT_LE(std::make_tuple(p.x, p.y, p.z), std::make_tuple(q.x, q.y, q.z)) << i;
        }
        if (name == std::string("repeated.stl")) continue;  // the removal rearranges them
        const auto shown = RelationsShown(read.get());
        m_DataSurfaceTool.BuildRelationship(true, read.get(), false);
        EXPECT_EQ(shown, RelationsShown(read.get()));
    }
}

TEST(Stl, RefusalsSayWhatIsWrong) {
    const std::string good =
        "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
        "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n";
    std::string nan = BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[84 + 50 + 12 + 16], &notANumber, 4);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"binary cut short", BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}).substr(0, 120),
         "truncated at byte 120: a count of 1 facets needs 134 bytes"},
        {"shorter than a header", std::string(40, 'x'), "truncated at byte 40"},
        {"not a finite coordinate", nan, "not a finite number in facet 2"},
        {"keyword missing", std::string(good).replace(good.find("outer"), 5, "outre"),
         "\"outer loop\" expected at line 3"},
        {"number missing", std::string(good).replace(good.find("1 0 0"), 1, "x"),
         "a number expected at line 5"},
        {"no endsolid", good.substr(0, good.find("endsolid")), "no \"endsolid\""},
        {"ASCII coordinate beyond single precision",
         std::string(good).replace(good.find("1 0 0"), 1, "1e39"), "not a finite number at line"},
    };
    TempDir dir;
    CDataFileImplement tool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        iotest::WriteBytes(dir.Path("bad.stl"), c.bytes);
        trellis::ClearReadFailure();
        EXPECT_EQ(tool.ReadStlFile(dir.Wide("bad.stl")), nullptr);
        EXPECT_NE(trellis::LastReadFailure().find(c.reason), std::string::npos)
            << trellis::LastReadFailure();
    }
}

TEST(Stl, FileSizesHeaderAndRecords) {
    TempDir dir;
    CDataFileImplement tool;
    fixtures::SurfacePtr empty(new CSurfaceData);
    ASSERT_TRUE(tool.WriteSTLFile(empty.get(), dir.Wide("empty.stl")));
    const std::string none = iotest::ReadBytes(dir.Path("empty.stl"));
    ASSERT_EQ(none.size(), 84u);
    EXPECT_EQ(none.substr(0, 13), "MOLVEX Object");
    EXPECT_EQ(none.substr(13, 67), std::string(67, '\0'));
    EXPECT_EQ(CountOf(none), 0u);

    // A tilted triangle: its unit normal is (0, -0.6, 0.8).
    fixtures::SurfacePtr one =
        fixtures::MakeSurface({{0, 0, 0}, {2, 0, 0}, {0, 4, 3}}, {{0, 1, 2}});
    ASSERT_TRUE(tool.WriteSTLFile(one.get(), dir.Wide("one.stl")));
    const std::string bytes = iotest::ReadBytes(dir.Path("one.stl"));
    ASSERT_EQ(bytes.size(), 134u);
    EXPECT_EQ(CountOf(bytes), 1u);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 84), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 88), -0.6f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 92), 0.8f);
    EXPECT_EQ(FloatAt(bytes, 96 + 12), 2.0f);  // second corner x
    EXPECT_EQ(FloatAt(bytes, 96 + 32), 3.0f);  // third corner z
    EXPECT_EQ(bytes.substr(132), "  ");
}

TEST(Stl, ArraysSkipObjectsWaitingForMeshingAndQuadranglesGiveTheirFirstTriangle) {
    TempDir dir;
    fixtures::SurfacePtr cad = fixtures::Cube();
    cad->m_State = CSurfaceData::kCadNotMeshed;
    fixtures::SurfacePtr strip = fixtures::QuadStrip(2);
    CArray<CSurfaceData*, CSurfaceData*> array;
    array.Add(cad.get());
    CDataFileImplement tool;
    ASSERT_TRUE(tool.WriteSTLFile(array, dir.Wide("none.stl")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("none.stl")).size(), 84u);

    array.Add(nullptr);
    array.Add(strip.get());
    ASSERT_TRUE(tool.WriteSTLFile(array, dir.Wide("strip.stl")));
    const std::string bytes = iotest::ReadBytes(dir.Path("strip.stl"));
    ASSERT_EQ(bytes.size(), 84u + 2 * 50u);
    // First quadrangle (0, 2, 3, 1): corners (0,0), (1,0), (1,1).
    EXPECT_EQ(FloatAt(bytes, 84 + 12 + 24), 1.0f);
    EXPECT_EQ(FloatAt(bytes, 84 + 12 + 28), 1.0f);
}

TEST(Stl, WrittenFilesReadBackTheSameTriangles) {
    TempDir dir;
    fixtures::SurfacePtr cube = fixtures::Cube();
    for (CVertexData* v : cube->m_VertexArray)
        v->m_Position = v->m_Position * 2.5 + Vec3f(-1, 0.5, 8);
    CDataFileImplement tool;
    ASSERT_TRUE(tool.WriteSTLFile(cube.get(), dir.Wide("cube.stl")));
    iotest::WriteBytes(dir.Path("cube_ascii.stl"), AsciiStl(cube.get()));
    for (const char* name : {"cube.stl", "cube_ascii.stl"}) {
        SCOPED_TRACE(name);
        SurfacePtr back(tool.ReadStlFile(dir.Wide(name)));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(fixtures::CheckRelations(back.get()), "");
        EXPECT_EQ(back->m_VertexArray.size(), 8u);  // corners shared again
        EXPECT_EQ(iotest::FacesOf(back.get()), iotest::FacesOf(cube.get()));
        for (CTriangleData* f : back->m_FaceArray) EXPECT_NEAR(f->m_Normal.length(), 1.0, 1e-12);
    }
}

TEST(Stl, RepeatedFacetsAreReadOnce) {
    TempDir dir;
    fixtures::SurfacePtr twice = fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                                       {{0, 1, 2}, {2, 1, 3}, {0, 1, 2}});
    CDataFileImplement tool;
    ASSERT_TRUE(tool.WriteSTLFile(twice.get(), dir.Wide("a.stl")));
    SurfacePtr back(tool.ReadStlFile(dir.Wide("a.stl")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_FaceArray.size(), 2u);
}

TEST(Stl, FailuresAreReportedAndKeepThePreviousFile) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.stl"), "previous");
    fixtures::SurfacePtr s = fixtures::TwoTriangles();
    CDataFileImplement tool;
    EXPECT_FALSE(tool.WriteSTLFile(s.get(), dir.Wide("none/a.stl")));
    EXPECT_FALSE(tool.WriteSTLFile(static_cast<CSurfaceData*>(nullptr), dir.Wide("a.stl")));
    CVertexData* corner = s->m_FaceArray[1]->m_Vertex[2];
    s->m_FaceArray[1]->m_Vertex[2] = nullptr;
    EXPECT_FALSE(tool.WriteSTLFile(s.get(), dir.Wide("a.stl")));
    s->m_FaceArray[1]->m_Vertex[2] = corner;
    EXPECT_EQ(iotest::ReadBytes(dir.Path("a.stl")), "previous");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.stl"});
    EXPECT_EQ(tool.ReadStlFile(dir.Wide("a.stl")), nullptr);  // not an STL file
    EXPECT_EQ(tool.ReadStlFile(dir.Wide("missing.stl")), nullptr);
}

}  // namespace
