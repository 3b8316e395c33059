// The channel mesher's result reader: nodes, triangles then quadrangles with tags and normals,
// attach words, relations, and results naming vertices they do not have.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "corvane/SurfaceData.h"
#include "lattix/context.h"
#include "lattix/mesh.h"
#include "trellis/SolidMesh.h"

namespace {

// A result mesh as the mesher would hand it: the caller's arrays behind get-callbacks.
struct FakeResult {
    // Stored from 0, while the callbacks are asked for numbers from 1. Each callback subtracts 1
    // and does not check the range.
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;  // vertex numbers from 1
    std::vector<std::array<int, 4>> quads;
    // One tag for each triangle and each quadrangle, in the same order. A shorter list would be
    // read past its end.
    std::vector<int> triangleTags, quadTags;

    // The last argument is the FakeResult that Read registered with each callback. Returning 0
    // reports success.
    static int VertexCount(int* n, void* d) {
        *n = static_cast<int>(static_cast<FakeResult*>(d)->points.size());
        return 0;
    }
    static int Coordinates(int i, double* xyz, void* d) {
        const auto& p = static_cast<FakeResult*>(d)->points[static_cast<size_t>(i) - 1];
        for (int c = 0; c < 3; ++c) xyz[c] = p[c];
        return 0;
    }
    static int TriangleCount(int* n, void* d) {
        *n = static_cast<int>(static_cast<FakeResult*>(d)->triangles.size());
        return 0;
    }
    // Hands on the vertex numbers as they are stored, without checking them, so that a wrong
    // number reaches the reader under test.
    static int TriangleVertices(int t, int* v, void* d) {
        const auto& tri = static_cast<FakeResult*>(d)->triangles[static_cast<size_t>(t) - 1];
        for (int c = 0; c < 3; ++c) v[c] = tri[c];
        return 0;
    }
    static int TriangleTag(int t, int* tag, void* d) {
        *tag = static_cast<FakeResult*>(d)->triangleTags[static_cast<size_t>(t) - 1];
        return 0;
    }
    static int QuadCount(int* n, void* d) {
        *n = static_cast<int>(static_cast<FakeResult*>(d)->quads.size());
        return 0;
    }
    static int QuadVertices(int q, int* v, void* d) {
        const auto& quad = static_cast<FakeResult*>(d)->quads[static_cast<size_t>(q) - 1];
        for (int c = 0; c < 4; ++c) v[c] = quad[c];
        return 0;
    }
    static int QuadTag(int q, int* tag, void* d) {
        *tag = static_cast<FakeResult*>(d)->quadTags[static_cast<size_t>(q) - 1];
        return 0;
    }

    // Reads the arrays through ReadCadMesherResult.
    CSurfaceData* Read() {
        // The callbacks point at this object and its arrays, so the reading has to finish before
        // the context is deleted. The surface is returned after that, and the caller frees it.
        lattix_context_t* context = lattix_context_new();
        lattix_mesh_t* mesh = lattix_mesh_new(context);
        lattix_mesh_set_get_vertex_count(mesh, VertexCount, this);
        lattix_mesh_set_get_vertex_coordinates(mesh, Coordinates, this);
        lattix_mesh_set_get_triangle_count(mesh, TriangleCount, this);
        lattix_mesh_set_get_triangle_vertices(mesh, TriangleVertices, this);
        lattix_mesh_set_get_triangle_tag(mesh, TriangleTag, this);
        lattix_mesh_set_get_quadrangle_count(mesh, QuadCount, this);
        lattix_mesh_set_get_quadrangle_vertices(mesh, QuadVertices, this);
        lattix_mesh_set_get_quadrangle_tag(mesh, QuadTag, this);
        CSurfaceData* surface = ReadCadMesherResult(mesh);
        lattix_context_delete(context);
        return surface;
    }
};

// The unit square in z = 0 as two triangles (tags 4 and 5) and one unused vertex.
FakeResult SquareWithUnusedVertex() {
    // Point 5 is used by no triangle. Both triangles start at vertex 1 and share the diagonal from
    // 1 to 3.
    FakeResult r;
    r.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
    r.triangles = {{1, 2, 3}, {1, 3, 4}};
    r.triangleTags = {4, 5};
    return r;
}

void Free(CSurfaceData* s) { DeleteCsurfaceData(s, true, true); }

TEST(CadMesherResult, TwoTrianglesGiveNodesFacesTagsNormalsAndAttachWords) {
    FakeResult r = SquareWithUnusedVertex();
    CSurfaceData* s = r.Read();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->m_VertexArray.size(), 5u);
    ASSERT_EQ(s->m_FaceArray.size(), 2u);
    // The attach word is the address of the vertex's slot in the array, not the address of the
    // vertex.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s->m_VertexArray[i]->m_AttachData,
                  reinterpret_cast<int64_t>(&s->m_VertexArray[i]));
    EXPECT_EQ(s->m_VertexArray[4]->m_AttachData, -1);  // no face uses it
    EXPECT_EQ(s->m_VertexArray[4]->m_Position.x, 5.0);
    // The tag is taken over for each triangle separately, and vertex number 1 becomes entry 0 of
    // the array.
    for (size_t f = 0; f < 2; ++f) {
        const CTriangleData* face = s->m_FaceArray[f];
        EXPECT_TRUE(face->m_bTriangle);
        EXPECT_EQ(face->m_CadFaceTag, r.triangleTags[f]);
        // (p0 - p1) x (p1 - p2) of a counter-clockwise triangle seen from +z.
        EXPECT_NEAR(face->m_Normal.z, 1.0, 1e-12);
        EXPECT_EQ(face->m_Vertex[0], s->m_VertexArray[0]);
    }
    // Relations are built: the shared diagonal is one edge of both faces.
    EXPECT_NE(s->m_FaceArray[0]->m_Edge[0], nullptr);
    Free(s);
}

TEST(CadMesherResult, QuadrangleNormalsAreTheMeanOfTheirHalves) {
    // The halves are (0, 1, 2) and (0, 2, 3). In the flat square both point to +z, so the mean has
    // length 1. With the corner at (2, -1) the second half points to -z and the two cancel,
    // although its area is three times the first's: the mean is of unit normals, not weighted by
    // area.
    struct Case {
        std::array<double, 3> fourth;  // the last corner; the others are fixed
        double wantLength;
    } cases[] = {
        {{0, 1, 0}, 1.0},   // flat square
        {{2, -1, 0}, 0.0},  // the second half (0, 2, 3) turns the other way
    };
    for (const Case& c : cases) {
        FakeResult r;
        r.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, c.fourth};
        r.quads = {{1, 2, 3, 4}};
        r.quadTags = {9};
        CSurfaceData* s = r.Read();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->m_FaceArray.size(), 1u);
        EXPECT_FALSE(s->m_FaceArray[0]->m_bTriangle);
        EXPECT_EQ(s->m_FaceArray[0]->m_CadFaceTag, 9);
        EXPECT_EQ(s->m_FaceArray[0]->m_Vertex[3], s->m_VertexArray[3]);
        EXPECT_NEAR(s->m_FaceArray[0]->m_Normal.length(), c.wantLength, 1e-12);
        Free(s);
    }
}

// The three points lie on one line, so the cross product is zero. The normal must come out as
// exactly zero, which a division by that zero length would not give.
TEST(CadMesherResult, DegenerateTriangleGetsTheZeroNormal) {
    FakeResult r;
    r.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    r.triangles = {{1, 2, 3}};
    r.triangleTags = {1};
    CSurfaceData* s = r.Read();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_FaceArray[0]->m_Normal.length(), 0.0);
    Free(s);
}

// The mesh has five vertices, so valid numbers run from 1 to 5. The values tried are 0 and 6, just
// outside either end, and a negative one.
TEST(CadMesherResult, AVertexNumberOutsideTheMeshIsRefused) {
    for (const int bad : {0, 6, -1}) {
        FakeResult r = SquareWithUnusedVertex();
        // The bad number sits in the second triangle, after a good one: a single wrong number
        // refuses the whole result, not just its face.
        r.triangles[1][2] = bad;
        EXPECT_EQ(r.Read(), nullptr) << bad;
        FakeResult q = SquareWithUnusedVertex();
        // The triangles stay valid here, so the refusal can come only from the quadrangle.
        q.quads = {{1, 2, 3, bad}};
        q.quadTags = {1};
        EXPECT_EQ(q.Read(), nullptr) << bad;
    }
    // No mesh at all gives null as well.
    EXPECT_EQ(ReadCadMesherResult(nullptr), nullptr);
}

}  // namespace
