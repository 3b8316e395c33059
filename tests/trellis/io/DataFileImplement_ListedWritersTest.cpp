// The writers that read a surface without editing it: the .mesh and listed .pg2 files are
// those of the surface once its vectors are rebuilt from the face set, and the surface is left
// as it was, so that a body's three files and its check can run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "common/SurfaceFixtures.h"
#include "trellis/BodyCheck.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SurfaceListing.h"
#include "trellis/ToolObjects.h"

namespace {

using fixtures::FaceNodes;
using fixtures::SurfacePtr;
using iotest::TempDir;

// A wavy nx-by-ny grid; with `mixed`, every other cell is one quadrangle instead of two
// triangles.
SurfacePtr WavyGrid(int nx, int ny, bool mixed) {
    std::vector<Vec3f> points;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) points.emplace_back(i, j, std::sin(0.7 * i + 0.3 * j));
    const auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    std::vector<FaceNodes> faces;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (mixed && (i + j) % 2 == 0)
                faces.push_back({a, b, c, d});
            else
                faces.push_back({c, a, b}), faces.push_back({a, c, d});
        }
    return fixtures::MakeSurface(points, faces);
}

// A closed torus of nu-by-nv cells, two triangles each: sound, so that its check goes on to
// the crossing search.
SurfacePtr Torus(int nu, int nv) {
    std::vector<Vec3f> points;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
            points.emplace_back((10 + 3 * std::cos(v)) * std::cos(u),
                                (10 + 3 * std::cos(v)) * std::sin(u), 3 * std::sin(v));
        }
    const auto at = [nu, nv](int i, int j) { return (j % nv) * nu + i % nu; };
    std::vector<FaceNodes> faces;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            faces.push_back({a, b, c}), faces.push_back({a, c, d});
        }
    return fixtures::MakeSurface(points, faces);
}

// The grid with vectors out of step with its face set, as editing code leaves them: the node
// vector reversed and holding a node no face uses, a face of the vector gone from the set, and
// eight faces in the set only (which the set lists in an order of its own).
SurfacePtr StaleGrid() {
    SurfacePtr s = WavyGrid(5, 4, true);
    std::vector<CVertexData*>& nodes = s->m_VertexArray;
    g_hash_table_remove(s->m_FaceTable, s->m_FaceArray[3]);
    for (int k = 0; k < 8; ++k) {
        auto* f = new CTriangleData;
        f->m_Vertex[0] = nodes[k], f->m_Vertex[1] = nodes[k + 1], f->m_Vertex[2] = nodes[29 - k];
        g_hash_table_insert(s->m_FaceTable, f, f);
    }
    std::reverse(nodes.begin(), nodes.end());
    nodes.push_back(new CVertexData(Vec3f(9, 9, 9)));
    return s;
}

// The grid and a second sheet on new nodes at the same points, so that the space-point order
// meets equal points and keeps them in their input order.
SurfacePtr TwinGrid() {
    SurfacePtr s = WavyGrid(4, 3, true);
    const size_t n = s->m_VertexArray.size();
    const size_t faces = s->m_FaceArray.size();
    for (size_t i = 0; i < n; ++i)
        s->m_VertexArray.push_back(new CVertexData(s->m_VertexArray[i]->m_Position));
    for (size_t i = 0; i < faces; i += 2) {
        const CTriangleData* f = s->m_FaceArray[i];
        FaceNodes twin;
        for (int k = f->GetNodeCount() - 1; k >= 0; --k) {
            const auto at =
                std::find(s->m_VertexArray.begin(), s->m_VertexArray.begin() + n, f->m_Vertex[k]);
            twin.push_back(static_cast<int>(at - s->m_VertexArray.begin() + n));
        }
        fixtures::AddFace(s.get(), twin);
    }
    return s;
}

// Everything of the surface a writer could change: the vectors, each face's corners and
// scratch words, each node's scratch words.
struct SurfaceState {
    std::vector<const void*> faces, nodes;
    std::vector<const void*> corners;
    std::vector<int64_t> words;
    explicit SurfaceState(const CSurfaceData* s) {
        for (const CTriangleData* f : s->m_FaceArray) {
            faces.push_back(f);
            corners.insert(corners.end(), f->m_Vertex, f->m_Vertex + 4);
            words.push_back(f->m_AttachData), words.push_back(f->m_Flag);
        }
        for (const CVertexData* v : s->m_VertexArray) {
            nodes.push_back(v);
            words.push_back(v->m_AttachData), words.push_back(v->m_Flag);
        }
    }
    bool operator==(const SurfaceState& o) const {
        return faces == o.faces && nodes == o.nodes && corners == o.corners && words == o.words;
    }
};

// Scratch words a writer of old would overwrite.
void MarkScratchWords(CSurfaceData* s) {
    int64_t word = 1000;
    for (CVertexData* v : s->m_VertexArray) v->m_AttachData = word++;
}

struct Case {
    const char* name;
    SurfacePtr (*make)();
};
const Case kCases[] = {
    {"mixed grid", [] { return WavyGrid(6, 5, true); }},
    {"triangle grid", [] { return WavyGrid(5, 3, false); }},
    {"stale vectors", StaleGrid},
    {"equal points", TwinGrid},
};

TEST(ListedWriters, WriteTheRebuiltSurfaceAndLeaveTheSurfaceAsItWas) {
    CDataFileImplement tool;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SurfacePtr s = c.make();
        MarkScratchWords(s.get());
        const SurfaceState before(s.get());
        ASSERT_TRUE(tool.WriteSTLFile(s.get(), dir.Wide("a.stl")));
        ASSERT_TRUE(tool.WriteMeshFile(s.get(), dir.Wide("a.mesh")));
        ASSERT_TRUE(tool.WritePG2(ListSurface(s.get()), dir.Wide("a.pg2")));
        EXPECT_TRUE(SurfaceState(s.get()) == before);

        // The same files as the editing writers give once the vectors are rebuilt (which
        // drops what the set no longer reaches: freed here).
        const std::vector<CVertexData*> oldNodes = s->m_VertexArray;
        const std::vector<CTriangleData*> oldFaces = s->m_FaceArray;
        s->HastableUpdataVector(nullptr);
        for (CVertexData* v : oldNodes)
            if (std::count(s->m_VertexArray.begin(), s->m_VertexArray.end(), v) == 0) delete v;
        for (CTriangleData* f : oldFaces)
            if (std::count(s->m_FaceArray.begin(), s->m_FaceArray.end(), f) == 0) delete f;
        const SurfaceListing listing = ListSurface(s.get());
        EXPECT_EQ(listing.nodes, std::vector<const CVertexData*>(s->m_VertexArray.begin(),
                                                                 s->m_VertexArray.end()));
        EXPECT_EQ(listing.faces,
                  std::vector<const CTriangleData*>(s->m_FaceArray.begin(), s->m_FaceArray.end()));
        ASSERT_TRUE(tool.WriteMeshFile(listing, dir.Wide("b.mesh")));
        ASSERT_TRUE(tool.WritePG2(s.get(), dir.Wide("b.pg2")));  // sorts in place
        EXPECT_EQ(iotest::ReadBytes(dir.Path("a.mesh")), iotest::ReadBytes(dir.Path("b.mesh")));
        EXPECT_EQ(iotest::ReadBytes(dir.Path("a.pg2")), iotest::ReadBytes(dir.Path("b.pg2")));
    }
}

TEST(ListedWriters, RefuseAFaceWithoutItsCornersAndKeepTheOldFile) {
    TempDir dir;
    iotest::WriteBytes(dir.Path("a.pg2"), "previous");
    iotest::WriteBytes(dir.Path("a.mesh"), "previous");
    SurfacePtr s = WavyGrid(2, 2, true);
    s->m_FaceArray[0]->m_Vertex[3] = nullptr;  // a quadrangle's last corner
    s->m_FaceArray[1]->m_Vertex[2] = nullptr;
    CDataFileImplement tool;
    EXPECT_FALSE(tool.WritePG2(ListSurface(s.get()), dir.Wide("a.pg2")));
    EXPECT_FALSE(tool.WriteMeshFile(s.get(), dir.Wide("a.mesh")));
    s->m_FaceArray[1]->m_Vertex[2] = s->m_VertexArray[0];
    EXPECT_FALSE(tool.WritePG2(ListSurface(s.get()), dir.Wide("a.pg2")));
    EXPECT_FALSE(tool.WritePG2(ListSurface(nullptr), dir.Wide("none/a.pg2")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("a.pg2")), "previous");
    EXPECT_EQ(iotest::ReadBytes(dir.Path("a.mesh")), "previous");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.mesh", "a.pg2"}));
}

// A file of many times the writer's block of lines comes out whole: the two head lines, then
// every face line and every node line once, numbered from 1 in turn, each ended CR LF, and
// the last line complete.
TEST(ListedWriters, ALargePg2FileHasEveryLineOnceInOrder) {
    TempDir dir;
    SurfacePtr s = WavyGrid(150, 80, false);
    const size_t faces = s->m_FaceArray.size(), nodes = s->m_VertexArray.size();
    CDataFileImplement tool;
    ASSERT_TRUE(tool.WritePG2(ListSurface(s.get()), dir.Wide("large.pg2")));
    const std::string text = iotest::ReadBytes(dir.Path("large.pg2"));
    ASSERT_GT(text.size(), size_t{1} << 20);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its end at byte " << at;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 2 + faces + nodes);
    EXPECT_EQ(lines[1],
              std::to_string(faces) + "\t" + std::to_string(nodes) + "   1.000000   1.000000");
    for (size_t k = 0; k < faces + nodes; ++k) {
        const std::string& line = lines[2 + k];
        const size_t number = k < faces ? k + 1 : k - faces + 1;
        ASSERT_EQ(line.substr(0, line.find(' ')), std::to_string(number)) << "line " << k + 3;
        ASSERT_EQ(std::count(line.begin(), line.end(), ' '), k < faces ? 8 : 4) << line;
    }
}

// The host writes a large body's three files, each on a thread of its own, beside its check:
// the files and the check's finding are those of each alone.
TEST(ListedWriters, ThreeWritersAndTheCheckOnOneSurfaceAtOnce) {
    TempDir dir;
    SurfacePtr s = Torus(120, 40);
    CDataFileImplement tool;
    const BodyDefect alone = CheckBody(s.get());
    ASSERT_TRUE(alone.Sound()) << DescribeBodyDefect(alone);
    ASSERT_TRUE(tool.WriteSTLFile(s.get(), dir.Wide("alone.stl")));
    ASSERT_TRUE(tool.WriteMeshFile(s.get(), dir.Wide("alone.mesh")));
    ASSERT_TRUE(tool.WritePG2(ListSurface(s.get()), dir.Wide("alone.pg2")));
    for (int round = 0; round < 3; ++round) {
        BodyDefect together;
        bool written[3] = {};
        std::vector<std::thread> team;
        team.emplace_back([&] { written[0] = tool.WriteSTLFile(s.get(), dir.Wide("t.stl")); });
        team.emplace_back([&] { written[1] = tool.WriteMeshFile(s.get(), dir.Wide("t.mesh")); });
        team.emplace_back(
            [&] { written[2] = tool.WritePG2(ListSurface(s.get()), dir.Wide("t.pg2")); });
        team.emplace_back([&] { together = CheckBody(s.get()); });
        for (std::thread& t : team) t.join();
        EXPECT_TRUE(written[0] && written[1] && written[2]);
        EXPECT_EQ(together.kind, alone.kind);
        EXPECT_EQ(together.count, alone.count);
        for (const char* extension : {".stl", ".mesh", ".pg2"})
            EXPECT_EQ(iotest::ReadBytes(dir.Path(std::string("t") + extension)),
                      iotest::ReadBytes(dir.Path(std::string("alone") + extension)))
                << extension;
    }
}

}  // namespace
