/*
 * Checks the layered mesher of CLattixTools in two ways: by the exact parameters
 * SetHybridParameter sends, and by the solids TransformTriQuadrangleToHybrid builds from small
 * closed boxes. Record() supplies the base settings and each test changes only the fields it is
 * about. Sent() runs the setter alone on a fresh session, while the later tests do the full run
 * and measure cell counts, volumes, layer heights and the state of the input surface. A
 * lattix_spy::Recording notes the calls or forces one to fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LattixSpy.h"
#include "VolumeFixtures.h"
#include "trellis/LattixTools.h"
#include "trellis/SolidMesh.h"

namespace {

using namespace volume_fixtures;
using Texts = std::vector<std::pair<std::string, std::string>>;

// The expected thread count as text. The standard lets hardware_concurrency() answer 0 when the
// number is unknown, and 1 is expected then.
std::string Processors() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::to_string(n ? n : 1);
}

// Why the last run failed.
std::string LastError() {
    std::string text;
    CLattixTools::GetLastLattixError(&text);
    return text;
}

// A record for a small box: global heights of 0.02, three layers, a tetrahedral core.
CLXHybridParameter Record() {
    // Fields left at zero matter too: both maximum angles go out as "0.000000", collision mode 0
    // becomes "decrease", generation 0 becomes "tetra_dominant", and a global physical size of 0
    // is not sent.
    CLXHybridParameter p{};
    p.boundaryLayerGeometricProgression = 1.2;
    p.boundaryLayerGlobalInitialHeight = 0.02;
    p.boundaryLayerSizeMode = "global";
    p.gradation = 1.05;
    p.normalDirection = 1;
    p.numberOfBoundaryLayers = 3;
    // Tags and heights are paired by position, tag 2 with 0.05 and tag 5 with 0.07, so the two
    // lists must keep the same length.
    p.initialHeightTags = {2, 5};
    p.initialHeights = {0.05, 0.07};
    p.imprintingTags = {3};
    p.snappingTags = {4};
    return p;
}

// The recorded parameters of SetHybridParameter on a fresh session.
Texts Sent(CLXHybridParameter p, int* status = nullptr, const std::string& failing = "") {
    lattix_context_t* context = lattix_context_new();
    lattix_hybrid_session_t* session = lattix_hybrid_session_new(context);
    // Opened after the context and session exist, so a forced failure can only hit the setter or
    // the context's deletion, never the setup.
    lattix_spy::Recording recording;
    recording.failingCall = failing;
    const int s = CLattixTools::SetHybridParameter(session, p);
    if (status != nullptr) *status = s;
    lattix_context_delete(context);
    return recording.parameters;
}

// The expected list is put together in sending order: seven fixed names, the tagged ones, the
// collision mode, the physical size if above 0, then eleven more. The "local" case thus has 7 + 4
// + 1 + 11 = 23 entries and the "global" one 7 + 1 + 1 + 1 + 11 = 21. Out-of-range choices are
// covered as well: collision 7 gives "stop" like 1, and generation 9 gives "tetra_dominant" like
// 0.
TEST(SetHybridParameter, SendsTheRecordInTheMeshersOrder) {
    struct Case {
        const char* mode;
        bool imprinting, snapping;
        int collision, generation;
        double physicalSize;
        Texts tagged;  // what comes between the first seven and the rest
        const char* collisionText;
        const char* generationText;
    };
    const Case cases[] = {
        {"local",
         true,
         true,
         0,
         0,
         0,
         {{"initial_height_on_tag", "2 0.050000"},
          {"initial_height_on_tag", "5 0.070000"},
          {"imprinting_tag", "3"},
          {"snapping_tag", "4"}},
         "decrease",
         "tetra_dominant"},
        // Only the exact lower-case "local" sends the per-tag heights.
        {"Local", false, true, 7, 9, 0, {{"snapping_tag", "4"}}, "stop", "tetra_dominant"},
        {"global", true, false, 1, 2, 2.5, {{"imprinting_tag", "3"}}, "stop", "extrusion_only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CLXHybridParameter p = Record();
        p.boundaryLayerSizeMode = c.mode;
        p.boundaryLayerImprinting = c.imprinting;
        p.boundaryLayerSnapping = c.snapping;
        p.collisionMode = c.collision;
        p.elementGeneration = c.generation;
        p.globalPhysicalSize = c.physicalSize;
        // The size mode is sent exactly as written, so "Local" goes out unchanged even though it
        // does not switch on the per-tag heights.
        Texts expected = {{"verbose", "0"},
                          {"boundary_layer_global_initial_height", "0.020000"},
                          {"boundary_layer_max_element_angle", "0.000000"},
                          {"boundary_layer_imprinting", c.imprinting ? "yes" : "no"},
                          {"boundary_layer_snapping", c.snapping ? "yes" : "no"},
                          {"boundary_layer_height_relative_to_local_surface_size", "no"},
                          {"boundary_layer_size_mode", c.mode}};
        expected.insert(expected.end(), c.tagged.begin(), c.tagged.end());
        expected.emplace_back("collision_mode", c.collisionText);
        if (c.physicalSize > 0) expected.emplace_back("global_physical_size", "2.500000");
        const Texts rest = {{"max_element_angle", "0.000000"},
                            {"max_number_of_threads", Processors()},
                            {"number_of_boundary_layers", "3"},
                            {"normal_direction", "1"},
                            {"boundary_layer_geometric_progression", "1.200000"},
                            {"element_generation", c.generationText},
                            {"gradation", "1.050000"},
                            {"add_multinormals", "no"},
                            {"multinormal_angle_threshold", "0.000000"},
                            {"smooth_normals", "no"},
                            {"add_blending_constraints", "no"}};
        expected.insert(expected.end(), rest.begin(), rest.end());
        // Starts at -1 so that a 0 afterwards must have come from the setter.
        int status = -1;
        EXPECT_EQ(Sent(p, &status), expected);
        EXPECT_EQ(status, 0);
    }
}

TEST(SetHybridParameter, AFailingTagCallEndsTheSetter) {
    CLXHybridParameter p = Record();
    p.boundaryLayerSizeMode = "local";
    int status = 0;
    const Texts sent = Sent(p, &status, "lattix_hybrid_set_initial_height_on_surface_tag");
    EXPECT_NE(status, 0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().first, "initial_height_on_tag");
    // Seven fixed parameters plus the refused height of tag 2, which is noted although it fails. A
    // ninth entry would mean that the setter went on to tag 5.
    EXPECT_EQ(sent.size(), 8u);
}

// Six quadrangles per side of the unit box, three layers: 3 x 216 hexahedra around a core of
// one pyramid per inner quadrangle and tetrahedra; the mesh fills the box exactly, every cell
// positive, and its boundary is the input's quadrangles.
TEST(TransformTriQuadrangleToHybrid, QuadrangleBoxGetsHexahedralLayersAroundAPyramidAndTetraCore) {
    // Six sides of 6 x 6 quadrangles make 216 faces. Each carries three hexahedra, 648 in all, and
    // one pyramid that leads from the innermost quadrangle to the tetrahedra.
    SurfacePtr box = QuadBox(6, 1.0);
    lattix_spy::Recording recording;
    SolidPtr solid(CLattixTools::TransformTriQuadrangleToHybrid(box.get(), Record()));
    ASSERT_NE(solid, nullptr) << LastError();
    EXPECT_EQ(solid->m_HexahedralDataVector->size(), 3u * 216u);
    EXPECT_EQ(solid->m_PrismDataVector->size(), 0u);
    EXPECT_EQ(solid->m_PyramidDataVector->size(), 216u);
    EXPECT_GT(solid->m_TetrahedralDataVector->size(), 0u);
    const std::vector<double> volumes = CellVolumes(*solid);
    // The two volume checks work together: with no cell at or below zero, a total of 1 cannot come
    // from turned cells cancelling others.
    EXPECT_GT(*std::min_element(volumes.begin(), volumes.end()), 0.0);
    EXPECT_NEAR(std::accumulate(volumes.begin(), volumes.end(), 0.0), 1.0, 1e-4);
    EXPECT_EQ(OpenCellFaces(*solid), SurfaceFaces(box.get()));
    // Only quadrangles: no triangle callbacks are registered.
    const auto& calls = recording.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "lattix_mesh_set_get_quadrangle_vertices"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "lattix_mesh_set_get_triangle_count"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "lattix_mesh_set_get_triangle_vertices"), 0);
}

// The first layer under the middle of the top side is the tag's own height in "local" mode
// only.
TEST(TransformTriQuadrangleToHybrid, PerTagHeightAppliesInLocalModeOnly) {
    struct Case {
        const char* mode;
        double height;
    };
    for (const Case& c : {Case{"local", 0.05}, Case{"Local", 0.02}, Case{"global", 0.02}}) {
        SCOPED_TRACE(c.mode);
        // The top side gets tag 2, which Record() pairs with 0.05; the global height is 0.02. The
        // result therefore shows which of the two was used.
        SurfacePtr box = QuadBox(6, 1.0, /*topTag*/ 2);
        CLXHybridParameter p = Record();
        p.boundaryLayerSizeMode = c.mode;
        // With one layer and no core, the nodes under the middle of the top are few and the
        // highest of them is the foot of the top layer.
        p.numberOfBoundaryLayers = 1;
        p.elementGeneration = 2;  // layers only
        SolidPtr solid(CLattixTools::TransformTriQuadrangleToHybrid(box.get(), p));
        ASSERT_NE(solid, nullptr) << LastError();
        double below = 0;
        // Six divisions put a grid node at x = y = 3/6 = 0.5, so there is a column to search.
        // Nodes on the top side itself are left out by the z limit. In "local" mode the highest
        // one left is at 0.95, and 1 - 0.95 gives 0.05; if none were found, below would stay 0 and
        // the check would fail.
        for (const Vec3f& q : *solid->m_VertexDataVector)
            if (std::fabs(q.x - 0.5) < 1e-6 && std::fabs(q.y - 0.5) < 1e-6 && q.z < 1 - 1e-6)
                below = std::max(below, double(q.z));
        EXPECT_NEAR(1 - below, c.height, 1e-5);
    }
}

// A cube whose faces point inward, with the normal-check flag: it is turned outward before
// the run, and keeps its nodes, faces and attach words.
TEST(TransformTriQuadrangleToHybrid, InwardCubeIsTurnedFirstAndKeepsItsWords) {
    SurfacePtr cube(new CSurfaceData);
    AddBox(cube.get(), Vec3f(0, 0, 0), Vec3f(1, 1, 1), /*inward*/ true);
    // Makes sure the cube really starts inward; otherwise the positive volume after the run would
    // prove nothing.
    ASSERT_LT(EnclosedVolume(cube.get()), 0);
    cube->m_bNormalCheck = 1;
    // Each node and face gets its own word, so words put back on the wrong element would be
    // noticed, which one shared value could not show.
    for (size_t i = 0; i < cube->m_VertexArray.size(); ++i)
        cube->m_VertexArray[i]->m_AttachData = 100 + int64_t(i);
    for (size_t i = 0; i < cube->m_FaceArray.size(); ++i)
        cube->m_FaceArray[i]->m_AttachData = 200 + int64_t(i);
    const std::vector<CTriangleData*> faces = cube->m_FaceArray;
    const std::vector<CVertexData*> nodes = cube->m_VertexArray;
    CLXHybridParameter p = Record();
    p.numberOfBoundaryLayers = 2;
    SolidPtr solid(CLattixTools::TransformTriQuadrangleToHybrid(cube.get(), p));
    ASSERT_NE(solid, nullptr) << LastError();
    // Two triangles on each of six sides make 12 faces, and two layers over them make 24 prisms.
    EXPECT_EQ(solid->m_PrismDataVector->size(), 24u);
    const std::vector<double> volumes = CellVolumes(*solid);
    EXPECT_GT(*std::min_element(volumes.begin(), volumes.end()), 0.0);
    // The turning is done on the caller's own surface and stays after the run. The pointer lists
    // compared next must still hold the same objects in the same order.
    EXPECT_GT(EnclosedVolume(cube.get()), 0);
    EXPECT_EQ(cube->m_FaceArray, faces);
    EXPECT_EQ(cube->m_VertexArray, nodes);
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->m_AttachData, 100 + int64_t(i));
    for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(faces[i]->m_AttachData, 200 + int64_t(i));
}

// A failed run (a refused parameter, a failing step) gives null, releases what it made and
// leaves the surface's words as they were.
TEST(TransformTriQuadrangleToHybrid, FailuresGiveNullAndRestoreTheSurface) {
    struct Case {
        const char* failing;
        int layers;
    };
    // The failures come from different places: with no call named, zero layers are refused by
    // themselves; the other two break the computation and the hooking up of the quadrangle tags.
    for (const Case& c : {Case{"", 0}, Case{"lattix_hybrid_compute_mesh", 3},
                          Case{"lattix_mesh_set_get_quadrangle_tag", 3}}) {
        SCOPED_TRACE(c.failing);
        SurfacePtr box = QuadBox(2, 1.0);
        for (CTriangleData* f : box->m_FaceArray) f->m_AttachData = 7;
        for (CVertexData* v : box->m_VertexArray) v->m_AttachData = 9;
        CLXHybridParameter p = Record();
        p.numberOfBoundaryLayers = c.layers;
        lattix_spy::Recording recording;
        recording.failingCall = c.failing;
        EXPECT_EQ(CLattixTools::TransformTriQuadrangleToHybrid(box.get(), p), nullptr);
        // The context's deletion must be the last call noted on each failing path, so nothing of
        // the family is used after it.
        EXPECT_EQ(recording.calls.back(), "lattix_context_delete");
        for (CTriangleData* f : box->m_FaceArray) EXPECT_EQ(f->m_AttachData, 7);
        for (CVertexData* v : box->m_VertexArray) EXPECT_EQ(v->m_AttachData, 9);
    }
}

}  // namespace
