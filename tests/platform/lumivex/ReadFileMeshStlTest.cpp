#include <gtest/gtest.h>
#include <gts.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lumivex/GtsBasicTools.h"
#include "lumivex/ReadFileMesh.h"

namespace {

using Triangle = std::array<std::array<float, 3>, 3>;

// A folder of its own for one test, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stltest.XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string m_path;
};

// Two triangles of a unit square sharing the diagonal 1-2, and a third one apart.
const std::vector<Triangle> kTriangles = {
    Triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    Triangle{{{0, 1, 0}, {1, 0, 0}, {1, 1, 0}}},
    Triangle{{{5, 5, 5}, {6, 5, 5.5f}, {5, 6.25f, 5}}},
};

void Append(std::string& bytes, const void* data, size_t size) {
    bytes.append(static_cast<const char*>(data), size);
}

std::string BinaryStl(const std::vector<Triangle>& triangles, const std::string& header) {
    std::string bytes = header;
    bytes.resize(80, '\0');
    const uint32_t count = static_cast<uint32_t>(triangles.size());
    Append(bytes, &count, 4);
    for (const Triangle& t : triangles) {
        const float normal[3] = {0, 0, 1};
        Append(bytes, normal, sizeof normal);
        for (const auto& corner : t) Append(bytes, corner.data(), 12);
        bytes += "  ";
    }
    return bytes;
}

std::string AsciiFacet(const Triangle& t, const char* eol) {
    std::string s = std::string("  facet normal 0 0 1") + eol + "    outer loop" + eol;
    for (const auto& c : t) {
        char line[128];
        std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g%s", c[0], c[1], c[2], eol);
        s += line;
    }
    return s + "    endloop" + eol + "  endfacet" + eol;
}

// The file's triangles, each starting at its smallest corner (orientation kept), sorted.
std::vector<Triangle> Triangles(GtsSurface* surface) {
    std::vector<Triangle> out;
    gts_surface_foreach_face(
        surface,
        [](gpointer face, gpointer data) -> gint {
            GtsVertex *a, *b, *c;
            gts_triangle_vertices(GTS_TRIANGLE(face), &a, &b, &c);
            Triangle t;
            GtsVertex* v[3] = {a, b, c};
            for (int i = 0; i < 3; ++i)
                t[i] = {float(GTS_POINT(v[i])->x), float(GTS_POINT(v[i])->y),
                        float(GTS_POINT(v[i])->z)};
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            static_cast<std::vector<Triangle>*>(data)->push_back(t);
            return 0;
        },
        &out);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Triangle> Canonical(std::vector<Triangle> triangles) {
    for (Triangle& t : triangles)
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

struct Read {
    GtsSurface* surface = nullptr;
    int count = -1;
    explicit Read(const std::string& path) {
        surface = ReadFileMesh().ReadStl(CString::FromUtf8(path), &count, 0);
    }
    ~Read() { GtsBasicTools().DestroyGTSobj(surface); }
};

TEST(ReadFileMeshStl, BinaryFacetsShareCornersAndEdges) {
    TempDir dir;
    Read r(dir.Write("a.stl", BinaryStl(kTriangles, "MOLVEX Object")));
    ASSERT_NE(r.surface, nullptr);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(gts_surface_face_number(r.surface), 3u);
    EXPECT_EQ(gts_surface_vertex_number(r.surface), 7u);
    EXPECT_EQ(gts_surface_edge_number(r.surface), 8u);
    EXPECT_EQ(Triangles(r.surface), Canonical(kTriangles));
}

TEST(ReadFileMeshStl, BinaryHeaderBeginningWithSolidIsToldBySize) {
    TempDir dir;
    Read r(dir.Write("a.stl", BinaryStl(kTriangles, "solid part exported")));
    ASSERT_NE(r.surface, nullptr);
    EXPECT_EQ(Triangles(r.surface), Canonical(kTriangles));
}

TEST(ReadFileMeshStl, AsciiFormsReadAsTheBinaryFile) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string lf = "solid part\n" + AsciiFacet(kTriangles[0], "\n") +
                           AsciiFacet(kTriangles[1], "\n") + AsciiFacet(kTriangles[2], "\n") +
                           "endsolid part\n";
    std::string crlf = "solid Bracket 7 (mm)\r\n";
    for (const Triangle& t : kTriangles) crlf += AsciiFacet(t, "\r\n");
    crlf += "endsolid Bracket 7 (mm)";  // no final line end
    const std::string twoSolids = "solid a\n" + AsciiFacet(kTriangles[0], "\n") +
                                  "endsolid a\nsolid\n" + AsciiFacet(kTriangles[1], "\n") +
                                  AsciiFacet(kTriangles[2], "\n") + "endsolid\n\n";
    std::string upper = lf;
    for (const char* w :
         {"solid", "facet", "normal", "outer", "loop", "vertex", "endloop", "endfacet", "endsolid"})
        for (size_t at = 0; (at = upper.find(w, at)) != std::string::npos; ++at)
            for (size_t i = 0; w[i]; ++i) upper[at + i] = static_cast<char>(std::toupper(w[i]));
    const std::vector<Case> cases = {{"LF", lf},
                                     {"CR LF, name with blanks", crlf},
                                     {"two solids", twoSolids},
                                     {"upper case", upper}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r(dir.Write("a.stl", c.text));
        ASSERT_NE(r.surface, nullptr);
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(gts_surface_vertex_number(r.surface), 7u);
        EXPECT_EQ(Triangles(r.surface), Canonical(kTriangles));
    }
}

TEST(ReadFileMeshStl, DegenerateFacetsAreDroppedAndAnEmptyFileGivesAnEmptySurface) {
    TempDir dir;
    std::vector<Triangle> withDegenerate = kTriangles;
    withDegenerate.push_back(Triangle{{{9, 9, 9}, {9, 9, 9}, {3, 3, 3}}});
    Read r(dir.Write("a.stl", BinaryStl(withDegenerate, "x")));
    ASSERT_NE(r.surface, nullptr);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(gts_surface_vertex_number(r.surface), 7u);

    Read empty(dir.Write("b.stl", BinaryStl({}, "")));
    ASSERT_NE(empty.surface, nullptr);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(gts_surface_face_number(empty.surface), 0u);
}

TEST(ReadFileMeshStl, MalformedFilesAreRefused) {
    const std::string binary = BinaryStl(kTriangles, "MOLVEX Object");
    std::string hugeCount = binary;
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(&hugeCount[80], &huge, 4);
    std::string nanCorner = binary;
    const float nan = std::nanf("");
    std::memcpy(&nanCorner[84 + 12], &nan, 4);
    const std::string facet = AsciiFacet(kTriangles[0], "\n");
    std::string fourCorners = facet;
    fourCorners.insert(fourCorners.find("    endloop"), "      vertex 1 2 3\n");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"short header", std::string(40, 'x')},
        {"binary cut short", binary.substr(0, binary.size() - 7)},
        {"binary count beyond the file", hugeCount},
        {"binary corner not a number", nanCorner},
        {"ascii without endsolid", "solid a\n" + facet},
        {"ascii cut inside a facet", "solid a\n" + facet.substr(0, facet.size() / 2)},
        {"ascii four corners", "solid a\n" + fourCorners + "endsolid a\n"},
        {"ascii bad number",
         "solid a\n" + std::string(facet).replace(facet.find("vertex 0"), 8, "vertex 0x") +
             "endsolid a\n"},
        {"ascii infinite corner",
         "solid a\n  facet normal 0 0 1 outer loop vertex inf 0 0 "
         "vertex 1 0 0 vertex 0 1 0 endloop endfacet endsolid\n"},
        {"ascii stray words after the solid", "solid a\n" + facet + "endsolid a\nrubbish\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read r(dir.Write("bad.stl", c.bytes));
        EXPECT_EQ(r.surface, nullptr);
        EXPECT_EQ(r.count, 0);
    }
    Read missing("/nonexistent/folder/none.stl");
    EXPECT_EQ(missing.surface, nullptr);
}

}  // namespace
