// The band adaptation around an overlap region: node sizes, the band, the run through the
// adaptation mesher and what the surface holds afterwards, also when a step fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "../volume/LattixSpy.h"
#include "AdaptSpy.h"
#include "OverlapFixtures.h"
#include "overlap/internal/BandSizes.h"
#include "trellis/AdaptiveMeshImplement.h"

namespace {

using fixtures::SurfacePtr;
using overlap_fixtures::CanonicalGeometry;
using Face = std::vector<std::array<double, 3>>;

// The box [0, 1]^3 with each side cut into n x n squares of two triangles, outward.
SurfacePtr GridBox(int n) {
    std::vector<Vec3f> points;
    std::vector<fixtures::FaceNodes> faces;
    std::map<std::array<int, 3>, int> number;
    auto node = [&](std::array<int, 3> p) {
        auto [it, added] = number.emplace(p, int(points.size()));
        if (added) points.emplace_back(double(p[0]) / n, double(p[1]) / n, double(p[2]) / n);
        return it->second;
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    int q[4];
                    const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                    for (int c = 0; c < 4; ++c) {
                        std::array<int, 3> p{};
                        p[size_t(axis)] = side * n;
                        p[size_t((axis + 1) % 3)] = corner[c][0];
                        p[size_t((axis + 2) % 3)] = corner[c][1];
                        q[c] = node(p);
                    }
                    if (side == 1)
                        faces.push_back({q[0], q[1], q[2]}), faces.push_back({q[0], q[2], q[3]});
                    else
                        faces.push_back({q[0], q[2], q[1]}), faces.push_back({q[0], q[3], q[2]});
                }
    return fixtures::MakeSurface(points, faces);
}

// One face's corner positions turned to start at the least (orientation kept).
Face CanonicalFace(const CTriangleData* f) {
    Face face;
    for (int k = 0; k < f->GetNodeCount(); ++k) {
        const Vec3f& p = f->m_Vertex[k]->m_Position;
        face.push_back({p.x, p.y, p.z});
    }
    std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
    return face;
}

void SetRegion(CTriangleData* f) { f->m_SharedFace1 = f->m_SharedFace2 = 1; }

bool IsRegion(const CTriangleData* f) { return f->m_SharedFace1 != 0 && f->m_SharedFace2 != 0; }

// The faces within three node-rings of the region faces (region excluded), found by walking
// the nodes: an independent account of the band.
std::set<const CTriangleData*> BandOf(CSurfaceData* s) {
    std::map<const CVertexData*, std::vector<const CTriangleData*>> around;
    for (const CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k) around[f->m_Vertex[k]].push_back(f);
    std::set<const CTriangleData*> reached, front;
    for (const CTriangleData* f : s->m_FaceArray)
        if (IsRegion(f)) reached.insert(f), front.insert(f);
    const std::set<const CTriangleData*> region = reached;
    for (int ring = 0; ring < 3; ++ring) {
        std::set<const CTriangleData*> next;
        for (const CTriangleData* f : front)
            for (int k = 0; k < 3; ++k)
                for (const CTriangleData* g : around[f->m_Vertex[k]])
                    if (reached.insert(g).second) next.insert(g);
        front = next;
    }
    for (const CTriangleData* f : region) reached.erase(f);
    return reached;
}

// Volume enclosed by the triangles (outward: positive).
double Volume(CSurfaceData* s) {
    double v = 0;
    for (const CTriangleData* f : s->m_FaceArray) {
        const Vec3f &a = f->m_Vertex[0]->m_Position, &b = f->m_Vertex[1]->m_Position,
                    &c = f->m_Vertex[2]->m_Position;
        v += a.dot(b.cross(c)) / 6;
    }
    return v;
}

// A private data folder for the mesher log, removed afterwards.
struct LogFolder {
    LogFolder() {
        char name[] = "/tmp/adaptlogXXXXXX";
        root = mkdtemp(name);
        std::filesystem::create_directories(root + "/Molvex");
        const char* old = std::getenv("MOLVEX_DATA");
        if (old != nullptr) saved = old, hadOld = true;
        setenv("MOLVEX_DATA", root.c_str(), 1);
    }
    ~LogFolder() {
        if (hadOld)
            setenv("MOLVEX_DATA", saved.c_str(), 1);
        else
            unsetenv("MOLVEX_DATA");
        std::filesystem::remove_all(root);
    }
    std::string Text() const {
        std::ifstream in(root + "/Molvex/SurfaceMeshInfo.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string root, saved;
    bool hadOld = false;
};

// A strip of three squares along x of widths 1, 2 and 4 (bottom nodes b0..b3 = 0..3 at
// x = 0, 1, 3, 7; top nodes t0..t3 = 4..7 at y = 1), each square (b_i, b_i+1, t_i+1) and
// (b_i, t_i+1, t_i); the first square is the region.
SurfacePtr Strip() {
    const double x[4] = {0, 1, 3, 7};
    std::vector<Vec3f> points;
    for (int row = 0; row < 2; ++row)
        for (double xi : x) points.emplace_back(xi, row, 0);
    std::vector<fixtures::FaceNodes> faces;
    for (int i = 0; i < 3; ++i) {
        faces.push_back({i, i + 1, i + 5});
        faces.push_back({i, i + 5, i + 4});
    }
    SurfacePtr s = fixtures::MakeSurface(points, faces);
    SetRegion(s->m_FaceArray[0]);
    SetRegion(s->m_FaceArray[1]);
    m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
    return s;
}

TEST(AdaptiveMeshSizes, CarriedAcrossTheBorderAndAveragedInEdgeOrder) {
    SurfacePtr s = Strip();
    std::set<int> region;
    std::vector<double> sizes;
    overlap_internal::RegionSizes(s.get(), region, sizes);
    EXPECT_EQ(region, (std::set<int>{1, 2}));
    const double r2 = std::sqrt(2.0), r17 = std::sqrt(17.0);
    // Region nodes: means of their region edges. b2 and t2 are beside the region: b2 takes
    // b1's size; t2 takes b1's, then t1's (the later edge t2-t1). Outside, in edge order:
    // b2-t2 (both beside: the second end takes the mean), b2-b3 (second), b3-t3 (second),
    // t3-b2 and t3-t2 (only the second beside: the first end takes the mean). t3 starts
    // from its own edges (1, sqrt 17, 4).
    const double b0 = (2 + r2) / 3, b1 = 1, t0 = 1, t1 = (2 + r2) / 3, b2 = 1;
    const double t2 = (b2 + t1) / 2;
    const double b3 = (b2 + 2.5) / 2;
    double t3 = (b3 + (5 + r17) / 3) / 2;
    t3 = (t3 + b2) / 2;
    t3 = (t3 + t2) / 2;
    const std::vector<double> expected = {b0, b1, b2, b3, t0, t1, t2, t3};
    ASSERT_EQ(sizes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sizes[i], expected[i], 1e-12) << i;
    // The whole preparation smooths them once: b3 with its neighbours b2 and t3.
    SurfacePtr again = Strip();
    overlap_internal::PrepareBand(again.get(), region, sizes);
    EXPECT_NEAR(sizes[3], (b3 + b2 + t3) / 3, 1e-12);
}

TEST(AdaptiveMeshSizes, SmoothingAveragesOverNeighboursOfTheVector) {
    SurfacePtr s = Strip();
    std::vector<CVertexData*>& nodes = s->m_VertexArray;
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->m_AttachData = int64_t(i) + 1;
    std::vector<double> sizes = {0, 1, 2, 3, 4, 5, 6, 7};
    CAdaptiveMeshImplement::AdjustVertexSizeValue(nodes, sizes, 1);
    // b0 (0) with b1, t1, t0 (1, 5, 4); b3 (3) with b2, t3 (2, 7).
    EXPECT_DOUBLE_EQ(sizes[0], 10.0 / 4);
    EXPECT_DOUBLE_EQ(sizes[3], 12.0 / 3);
    // A second pass starts from the first pass's sizes; a neighbour outside the vector (its
    // attach word naming another node) does not count.
    nodes[7]->m_AttachData = 1;
    const std::vector<double> first = sizes;
    CAdaptiveMeshImplement::AdjustVertexSizeValue(nodes, sizes, 1);
    EXPECT_DOUBLE_EQ(sizes[3], (first[3] + first[2]) / 2);
}

TEST(AdaptiveMeshCallbacks, MessagesTagsAndRequiredFaces) {
    struct Case {
        int number;
        const char* text;
        std::string out, log;
    };
    const Case cases[] = {
        {-7004300, "incompatible sizemap type 8\n", "incompatible sizemap type with ADAPT\n", ""},
        {0, "360 required triangles kept\n", "",
         "LX-Adapt message : 360 required triangles kept\n"},
        {-7001500, "the adaptation failed\n", "", "LX-Adapt message : the adaptation failed\n"},
    };
    lattix_context_t* context = lattix_context_new();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        std::FILE* log = std::tmpfile();
        lattix_message_t* message = lattix_message_new(context, c.number, c.text, "adapt");
        testing::internal::CaptureStdout();
        EXPECT_EQ(TuneMessageCallback(message, log), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(TuneMessageCallback(message, nullptr), 0);  // no log: nothing written
        std::rewind(log);
        char buffer[256] = {};
        const size_t read = std::fread(buffer, 1, sizeof buffer - 1, log);
        EXPECT_EQ(std::string(buffer, read), c.log);
        std::fclose(log);
        lattix_message_delete(message);
    }
    lattix_context_delete(context);

    std::set<int> region = {2, 5};
    std::vector<CTriangleData*> faces(3, nullptr);
    CTriangleData marked, unmarked;
    marked.m_Flag = 1;
    faces[0] = &marked, faces[1] = &unmarked;
    std::vector<double> sizes = {0.5, 0.25};
    int value = 0;
    double size = 0;
    EXPECT_EQ(TriangleTagLookupCallback(5, &value, &region), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(TriangleTagLookupCallback(3, &value, &region), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(UnmarkedTriangleRequiredCallback(1, &value, &faces), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(UnmarkedTriangleRequiredCallback(2, &value, &faces), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(UnmarkedTriangleRequiredCallback(3, &value, &faces), -1);  // null face
    EXPECT_EQ(UnmarkedTriangleRequiredCallback(4, &value, &faces), -1);
    EXPECT_EQ(SizemapValueCallback(2, nullptr, &size, &sizes), 0);
    EXPECT_EQ(size, 0.25);
    EXPECT_EQ(SizemapValueCallback(3, nullptr, &size, &sizes), -1);
}

// The box of 10 x 10 squares per side, relations built; with `region`, the two triangles of
// the square at the middle of the top side (z = 1) are the overlap region.
SurfacePtr Box(bool region) {
    SurfacePtr s = GridBox(10);
    if (region)
        for (CTriangleData* f : s->m_FaceArray) {
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const Vec3f& p = f->m_Vertex[k]->m_Position;
                inside = inside && p.z == 1 && p.x >= 0.4 && p.x <= 0.5 && p.y >= 0.4 && p.y <= 0.5;
            }
            if (inside) SetRegion(f);
        }
    m_DataSurfaceTool.BuildRelationship(false, s.get(), false);
    return s;
}

TEST(AdaptiveMeshSizes, BandIsThreeNodeRingsAroundTheRegion) {
    // Marks after the preparation: the band and nothing else (the region faces unmarked).
    for (bool region : {true, false}) {
        SCOPED_TRACE(region);
        SurfacePtr s = Box(region);
        const std::set<const CTriangleData*> band = BandOf(s.get());
        std::set<int> faces;
        std::vector<double> sizes;
        overlap_internal::PrepareBand(s.get(), faces, sizes);
        std::set<const CTriangleData*> marked;
        for (const CTriangleData* f : s->m_FaceArray)
            if (f->m_Flag != 0) marked.insert(f);
        EXPECT_EQ(marked, band);
        EXPECT_EQ(faces.size(), region ? 2u : 0u);
        EXPECT_EQ(band.empty(), !region);
    }
}

TEST(AdaptiveMeshRun, OnlyTheBandChanges) {
    LogFolder folder;
    SurfacePtr s = Box(true);
    const std::set<const CTriangleData*> band = BandOf(s.get());
    std::multiset<Face> region, beyond;
    for (const CTriangleData* f : s->m_FaceArray) {
        if (IsRegion(f))
            region.insert(CanonicalFace(f));
        else if (band.count(f) == 0)
            beyond.insert(CanonicalFace(f));
    }
    ASSERT_EQ(region.size(), 2u);
    ASSERT_GT(band.size(), 40u);
    ASSERT_EQ(CAdaptiveMeshImplement::Adapt_Mesh_OverlapRegionAdjust(s.get()), 0);
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
    EXPECT_NEAR(Volume(s.get()), 1.0, 1e-9);
    // The region faces are flagged again; the faces beyond the band are all there, once.
    std::multiset<Face> regionAfter, rest;
    for (const CTriangleData* f : s->m_FaceArray)
        (IsRegion(f) ? regionAfter : rest).insert(CanonicalFace(f));
    EXPECT_EQ(regionAfter, region);
    size_t kept = 0;
    for (const Face& f : beyond) kept += rest.count(f) == beyond.count(f) ? 1 : 0;
    EXPECT_EQ(kept, beyond.size());
    // The band was remeshed: faces in the band's place that were not there before.
    std::multiset<Face> before = region;
    before.insert(beyond.begin(), beyond.end());
    size_t made = 0;
    for (const Face& f : rest) made += before.count(f) == 0 ? 1 : 0;
    EXPECT_EQ(made + beyond.size() + region.size(), s->m_FaceArray.size());
    EXPECT_GT(made, 0u);
    EXPECT_NE(folder.Text().find("LX-Adapt message : "), std::string::npos);
}

TEST(AdaptiveMeshRun, WithoutRegionEveryFaceIsKept) {
    LogFolder folder;
    SurfacePtr s = Box(false);
    const auto before = CanonicalGeometry(s.get());
    ASSERT_EQ(CAdaptiveMeshImplement::Adapt_Mesh_OverlapRegionAdjust(s.get()), 0);
    EXPECT_EQ(CanonicalGeometry(s.get()), before);
    EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
}

TEST(AdaptiveMeshRun, FailuresAndAnEmptyResultKeepTheSurface) {
    struct Case {
        const char* failing;  // empty: the result reads as empty
        int status;
        const char* message;  // on the standard error stream; empty: none
    };
    const Case cases[] = {
        {"", 0, ""},
        {"lattix_context_new", -5, "unable to create a new context\n"},
        {"lattix_mesh_new", -5, "unable to create a new mesh\n"},
        {"lattix_mesh_set_get_triangle_vertices", -1, "internal error\n"},
        {"lattix_mesh_set_get_triangle_tag", -1, "internal error\n"},
        {"lattix_sizemap_new", -5, "unable to create a new mesh\n"},
        {"lattix_adapt_session_new", -5, "unable to create a new Lattix-Adapt session\n"},
        {"lattix_adapt_set_surface_mesh", -1, "unable to set surface mesh\n"},
        {"lattix_adapt_set_sizemap", -1, "unable to set sizemap\n"},
        {"lattix_adapt_set_param", -1, "internal error\n"},
        {"lattix_adapt_compute", -1, "unable to compute a mesh\n"},
        {"lattix_adapt_get_mesh", -1, "unable to get resulting mesh\n"},
        // Failures while the result is copied: the old mesh is still whole.
        {"lattix_mesh_get_triangle_vertices", -1, "unable to get resulting triangle\n"},
        {"lattix_mesh_get_triangle_tag", -1, "unable to get resulting vertex property\n"},
    };
    LogFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        SurfacePtr s = Box(false);
        // Moving one node shows whether the old nodes are the ones left.
        s->m_VertexArray[0]->m_Position.x = -0.01;
        const auto before = CanonicalGeometry(s.get());
        const std::vector<CVertexData*> nodes = s->m_VertexArray;
        lattix_spy::Recording recording;
        adapt_spy::AdaptPlan plan;
        recording.failingCall = plan.failingCall = c.failing;
        plan.emptyResult = *c.failing == '\0';
        testing::internal::CaptureStderr();
        EXPECT_EQ(CAdaptiveMeshImplement::Adapt_Mesh_OverlapRegionAdjust(s.get()), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(CanonicalGeometry(s.get()), before);
        EXPECT_EQ(s->m_VertexArray, nodes);
        EXPECT_EQ(fixtures::CheckRelations(s.get()), "");
        // Whatever was made is released.
        const auto& calls = recording.calls;
        const bool made = std::find(calls.begin(), calls.end(), "lattix_mesh_new") != calls.end();
        if (std::string(c.failing) != "lattix_context_new") {
            EXPECT_EQ(calls.back(), "lattix_context_delete");
            if (made && std::string(c.failing) != "lattix_mesh_new") {
                EXPECT_NE(std::find(calls.begin(), calls.end(), "lattix_mesh_delete"), calls.end());
            }
        }
    }
}

TEST(AdaptiveMeshRun, NullOrUnrelatedSurfaceIsRefused) {
    EXPECT_EQ(CAdaptiveMeshImplement::Adapt_Mesh_OverlapRegionAdjust(nullptr), -1);
    SurfacePtr s = GridBox(2);  // no relations
    const auto before = CanonicalGeometry(s.get());
    testing::internal::CaptureStderr();
    EXPECT_EQ(CAdaptiveMeshImplement::Adapt_Mesh_OverlapRegionAdjust(s.get()), -1);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(CanonicalGeometry(s.get()), before);
}

}  // namespace
