#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LattixSpy.h"
#include "VolumeFixtures.h"
#include "lumivex/PG3Data.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace volume_fixtures;

// Gives every node an attach word of its own (a pointer value for the even ones) and returns
// them, so that a test can see they come back.
std::vector<int64_t> MarkAttachWords(CSurfaceData* s) {
    std::vector<int64_t> words;
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i) {
        CVertexData* v = s->m_VertexArray[i];
        v->m_AttachData = i % 2 ? static_cast<int64_t>(7000 + i) : reinterpret_cast<int64_t>(v);
        words.push_back(v->m_AttachData);
    }
    return words;
}

std::vector<int64_t> AttachWords(const CSurfaceData* s) {
    std::vector<int64_t> words;
    for (const CVertexData* v : s->m_VertexArray) words.push_back(v->m_AttachData);
    return words;
}

// Outer box [0,4]^3 holding the box [1,3]^3, whose triangles face into it (away from the
// shell between them).
SurfacePtr NestedBoxes() {
    SurfacePtr s(new CSurfaceData);
    AddBox(s.get(), Vec3f(0, 0, 0), Vec3f(4, 4, 4), false);
    AddBox(s.get(), Vec3f(1, 1, 1), Vec3f(3, 3, 3), true);
    return s;
}

// A 3 x 3 x 1 slab of voxels of edge 2 without its centre voxel: a box with a square hole
// through it.
SurfacePtr BoxWithHole() {
    return VoxelSurface(3, 3, 1, 2.0, [](int i, int j, int) { return !(i == 1 && j == 1); });
}

// Builds the cell relation and expects the faces left without a neighbour to be exactly the
// surface's triangles, each as the face table gives it running the triangle's way round (so
// pointing out of the mesh), and every node of every tetrahedron to be one of its edges' ends.
void ExpectTableBoundaryFacesOutward(const CSurfaceData* surface, CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    ASSERT_TRUE(tool.BuildRelation_New(solid, false));
    ASSERT_TRUE(tool.BuildAllRelation(solid));
    std::set<std::array<int, 3>> turns;  // each surface triangle in its three rotations
    for (const CTriangleData* f : surface->m_FaceArray) {
        std::array<int, 3> n;
        for (int k = 0; k < 3; ++k)
            n[k] = static_cast<int>(std::find(surface->m_VertexArray.begin(),
                                              surface->m_VertexArray.end(), f->m_Vertex[k]) -
                                    surface->m_VertexArray.begin());
        for (int r = 0; r < 3; ++r) turns.insert({n[r], n[(r + 1) % 3], n[(r + 2) % 3]});
    }
    size_t free = 0;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        EXPECT_EQ(t.m_EdgeArray.size(), 6u);
        for (int f = 0; f < 4; ++f) {
            if (t.GetNeighbor(f) != nullptr) continue;
            ++free;
            const int* row = PG3Data::m_TETFaceIndex[f];
            EXPECT_EQ(
                turns.count({t.m_NodeIndex[row[0]], t.m_NodeIndex[row[1]], t.m_NodeIndex[row[2]]}),
                1u);
        }
    }
    EXPECT_EQ(free, surface->m_FaceArray.size());
    tool.RemoveAllRelation(solid);
    tool.RemoveBuildRelation(solid);
}

struct ClosedCase {
    const char* name;
    std::function<SurfacePtr()> make;
    double volume;  // the exact enclosed volume; 0: take it from the surface
};

TEST(TransformTriangleToTetra, MeshesClosedSurfacesKeepingTheirBoundary) {
    DataFolder data;
    const ClosedCase cases[] = {
        {"cube", [] { return fixtures::Cube(); }, 1.0},
        {"sphere", [] { return Sphere(10.0, 4); }, 0.0},
        {"box with a through-hole", BoxWithHole, 64.0},
        {"nested boxes, cavity left empty", NestedBoxes, 56.0},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr surface = c.make();
        surface->m_DomainCode = -7;
        const std::vector<int64_t> words = MarkAttachWords(surface.get());
        const double volume = c.volume > 0 ? c.volume : EnclosedVolume(surface.get());
        ASSERT_NEAR(EnclosedVolume(surface.get()), volume, 1e-12 * volume);

        SolidPtr solid(CLattixTools::TransformTriangleToTetra(surface.get(), CLXTetraParameter()));
        ASSERT_TRUE(solid);
        ExpectValidTetMesh(surface.get(), solid.get(), volume);
        ExpectTableBoundaryFacesOutward(surface.get(), solid.get());
        EXPECT_EQ(solid->m_DomainCode, -7);
        EXPECT_EQ(AttachWords(surface.get()), words);
    }
}

TEST(TransformTriangleToTetra, SphereOfThousandsOfTrianglesIsMeshedWithInteriorNodes) {
    DataFolder data;
    SurfacePtr sphere = Sphere(10.0, 4);
    ASSERT_EQ(sphere->m_FaceArray.size(), 5120u);
    SolidPtr solid(CLattixTools::TransformTriangleToTetra(sphere.get(), CLXTetraParameter()));
    ASSERT_TRUE(solid);
    // Volume vertices were inserted: many more tetrahedra than the boundary alone needs, and
    // nodes inside the sphere.
    const size_t inputNodes = sphere->m_VertexArray.size();
    ASSERT_GT(solid->m_VertexDataVector->size(), inputNodes);
    double deepest = 10.0;
    for (size_t i = inputNodes; i < solid->m_VertexDataVector->size(); ++i)
        deepest = std::min(deepest, (*solid->m_VertexDataVector)[i].length());
    EXPECT_LT(deepest, 5.0);
    EXPECT_GT(solid->m_TetrahedralDataVector->size(), 3 * sphere->m_FaceArray.size());
}

TEST(TransformTriangleToTetra, AllComponentsMeshesTheInnerRegionUnderItsOwnTag) {
    DataFolder data;
    SurfacePtr surface = NestedBoxes();
    CLXTetraParameter parameter;
    parameter.allComponents = true;
    SolidPtr solid(CLattixTools::TransformTriangleToTetra(surface.get(), parameter));
    ASSERT_TRUE(solid);
    TetMeshCensus census = TakeCensus(surface.get(), solid.get());
    EXPECT_NEAR(census.volume, 64.0, 64e-9);
    EXPECT_EQ(census.nonPositive, 0);
    EXPECT_EQ(census.strayBoundaryFaces, 0);
    EXPECT_EQ(census.missingTriangles, 0);
    // The inner box's triangles now separate two meshed regions; the outer box's bound one.
    for (size_t f = 0; f < surface->m_FaceArray.size(); ++f)
        EXPECT_EQ(census.useCount[SortedFace(surface.get(), surface->m_FaceArray[f])],
                  f < 12 ? 1 : 2);
    std::set<uint32_t> innerTags, shellTags;
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    for (const CTetrahedralDataNew& t : *solid->m_TetrahedralDataVector) {
        Vec3f centre(0, 0, 0);
        for (int k = 0; k < 4; ++k) centre += nodes[t.m_NodeIndex[k]] * 0.25;
        const bool inner = centre.x > 1 && centre.x < 3 && centre.y > 1 && centre.y < 3 &&
                           centre.z > 1 && centre.z < 3;
        (inner ? innerTags : shellTags).insert(t.m_Attribute);
    }
    ASSERT_EQ(innerTags.size(), 1u);
    ASSERT_EQ(shellTags.size(), 1u);
    EXPECT_NE(*innerTags.begin(), *shellTags.begin());
}

struct BadCase {
    const char* name;
    std::function<SurfacePtr()> make;
    int diagnostic;  // a message the mesher must have sent
};

// The cube without its last triangle.
SurfacePtr OpenCube() {
    SurfacePtr s = fixtures::Cube();
    CTriangleData* last = s->m_FaceArray.back();
    s->m_FaceArray.pop_back();
    g_hash_table_remove(s->m_FaceTable, last);
    delete last;
    return s;
}

// Two boxes that pass through each other, as one surface.
SurfacePtr CrossingBoxes() {
    SurfacePtr s(new CSurfaceData);
    AddBox(s.get(), Vec3f(0, 0, 0), Vec3f(2, 2, 2), false);
    AddBox(s.get(), Vec3f(1, 0.5, 0.5), Vec3f(3, 1.5, 1.5), false);
    return s;
}

// The cube with one face made a quadrangle (its first node list extended).
SurfacePtr CubeWithQuadrangle() {
    SurfacePtr s = fixtures::Cube();
    s->m_FaceArray[0]->m_bTriangle = false;
    s->m_FaceArray[0]->m_Vertex[3] = s->m_VertexArray[1];
    return s;
}

TEST(TransformTriangleToTetra, RefusesSurfacesThatBoundNoVolumeAndLeavesThemAsTheyWere) {
    DataFolder data;
    const BadCase cases[] = {
        {"open surface", OpenCube, -1005130},
        {"self-intersecting surface", CrossingBoxes, -1005120},
        {"quadrangle among the faces", CubeWithQuadrangle, -1001030},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr surface = c.make();
        const std::vector<int64_t> words = MarkAttachWords(surface.get());
        lattix_spy::Recording recording;
        EXPECT_EQ(CLattixTools::TransformTriangleToTetra(surface.get(), CLXTetraParameter()),
                  nullptr);
        EXPECT_TRUE(recording.HasMessage(c.diagnostic));
        EXPECT_EQ(recording.CallsAfter("lattix_tetra_mesh_boundary"),
                  (std::vector<std::string>{"lattix_tetra_session_delete", "lattix_mesh_delete",
                                            "lattix_context_delete"}));
        EXPECT_EQ(AttachWords(surface.get()), words);
    }
}

TEST(TransformTriangleToTetra, OpenSurfaceDiagnosticNamesTheOpenEdges) {
    DataFolder data;
    SurfacePtr surface = OpenCube();
    lattix_spy::Recording recording;
    ASSERT_EQ(CLattixTools::TransformTriangleToTetra(surface.get(), CLXTetraParameter()), nullptr);
    // The removed triangle (1, 7, 5) leaves its three sides open; the numbers are 1-based.
    std::set<std::set<int>> open;
    for (const lattix_spy::Message& m : recording.messages)
        if (m.number == -1005130) open.insert(std::set<int>(m.integers.begin(), m.integers.end()));
    EXPECT_EQ(open, (std::set<std::set<int>>{{2, 8}, {8, 6}, {6, 2}}));
}

TEST(TransformTriangleToTetra, NullSurfaceGivesNull) {
    EXPECT_EQ(CLattixTools::TransformTriangleToTetra(nullptr, CLXTetraParameter()), nullptr);
}

// The surface's points and 1-based triangles as raw arrays.
void RawArrays(const CSurfaceData* s, std::vector<double>& points, std::vector<int>& triangles) {
    const std::vector<CVertexData*>& nodes = s->m_VertexArray;
    for (const CVertexData* v : nodes)
        points.insert(points.end(), {v->m_Position.x, v->m_Position.y, v->m_Position.z});
    for (const CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            triangles.push_back(
                static_cast<int>(std::find(nodes.begin(), nodes.end(), f->m_Vertex[k]) -
                                 nodes.begin()) +
                1);
}

TEST(TransformTriangleToTetra, RawArraysMeshLikeTheSurfaceTheyDescribe) {
    DataFolder data;
    SurfacePtr cube = fixtures::Cube();
    std::vector<double> points;
    std::vector<int> triangles;
    RawArrays(cube.get(), points, triangles);
    SolidPtr solid(CLattixTools::TransformTriangleToTetra(points.data(), 8, triangles.data(), 12,
                                                          CLXTetraParameter()));
    ASSERT_TRUE(solid);
    ExpectValidTetMesh(cube.get(), solid.get(), 1.0);
    EXPECT_EQ(solid->m_DomainCode, CSurfaceData().m_DomainCode);
}

TEST(TransformTriangleToTetra, RawArraysWithBadCountsOrNumbersGiveNull) {
    SurfacePtr cube = fixtures::Cube();
    std::vector<double> points;
    std::vector<int> triangles;
    RawArrays(cube.get(), points, triangles);
    const CLXTetraParameter p;
    EXPECT_EQ(CLattixTools::TransformTriangleToTetra(points.data(), -1, triangles.data(), 12, p),
              nullptr);
    EXPECT_EQ(CLattixTools::TransformTriangleToTetra(points.data(), 8, triangles.data(), -1, p),
              nullptr);
    EXPECT_EQ(CLattixTools::TransformTriangleToTetra(nullptr, 8, triangles.data(), 12, p), nullptr);
    EXPECT_EQ(CLattixTools::TransformTriangleToTetra(points.data(), 8, nullptr, 12, p), nullptr);
    for (int bad : {0, 9, -3}) {
        std::vector<int> wrong = triangles;
        wrong[5] = bad;
        EXPECT_EQ(CLattixTools::TransformTriangleToTetra(points.data(), 8, wrong.data(), 12, p),
                  nullptr)
            << bad;
    }
    EXPECT_EQ(CLattixTools::TransformTriangleToTetra(points.data(), 0, triangles.data(), 0, p),
              nullptr);
}

}  // namespace
