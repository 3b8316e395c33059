/*
 * Runs the tetrahedral and the surface-optimising drivers on small fixture surfaces and checks
 * what they print, what they return and what they leave behind when a step fails. A
 * lattix_spy::Recording that is alive during a run collects the library calls and parameters and
 * can make a named call fail, so it has to be created before the driver is called. Where a run
 * must not alter its input, a Snapshot taken beforehand is compared with the surface afterwards.
 * The exchange functions, which turn a surface into a library mesh, are also tested directly, by
 * reading the resulting mesh back through the library.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "LattixSpy.h"
#include "VolumeFixtures.h"
#include "common/HostViewScope.h"
#include "lattix/core.h"
#include "lattix/mesh.h"
#include "trellis/DataProjectGristAPITool.h"
#include "trellis/DataProjectTetAPI.h"
#include "trellis/SurfaceImplement.h"

namespace {

using fixtures::SurfacePtr;

// The faces and positions of a surface, to see that a refused run left it as it was.
struct Snapshot {
    // Faces and nodes are held as pointers, so the comparison is by identity and order, and equal
    // but newly made objects count as a change. Positions are copied, because a node can move
    // while its pointer stays the same.
    std::vector<CTriangleData*> faces;
    std::vector<CVertexData*> nodes;
    std::vector<Vec3f> positions;
    explicit Snapshot(const CSurfaceData* s) : faces(s->m_FaceArray), nodes(s->m_VertexArray) {
        for (const CVertexData* v : nodes) positions.push_back(v->m_Position);
    }
    void ExpectSame(const CSurfaceData* s) const {
        EXPECT_EQ(s->m_FaceArray, faces);
        EXPECT_EQ(s->m_VertexArray, nodes);
        // A failed EXPECT does not stop the function, so the loop is bounded by both sizes in case
        // the run left a shorter array.
        for (size_t i = 0; i < nodes.size() && i < s->m_VertexArray.size(); ++i)
            EXPECT_EQ(s->m_VertexArray[i]->m_Position, positions[i]);
    }
};

// The text RunTetDiagnosticCallback prints for a message of this number, data and text.
std::string Printed(int number, const std::vector<int>& integers, double real = 0.0) {
    // The message is built by hand from a context, so the callback can be tested without a meshing
    // run; it is deleted before the context it was made from.
    lattix_context_t* context = lattix_context_new();
    lattix_message_t* message = lattix_message_new(context, number, "some text\n", "");
    lattix_message_set_integer_data(message, integers.data(), static_cast<int>(integers.size()));
    lattix_message_set_real_data(message, &real, 1);
    // Capture starts just before the callback and ends right after it, so the returned text holds
    // nothing but the callback's output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunTetDiagnosticCallback(message, nullptr), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    lattix_message_delete(message);
    lattix_context_delete(context);
    return out;
}

TEST(RunTetDiagnosticCallback, PrintsEachDiagnosticWithItsOwnData) {
    // The values are all different, so a wrong index shows in the text. The longest line uses the
    // first five; 16 is surplus and must not be printed.
    const std::vector<int> data = {11, 12, 13, 14, 15, 16};
    struct Case {
        int number;
        std::string line;
    } cases[] = {
        {-1005150, "Point/face intersection : 11 in 12 13 14\n"},
        {-1005120, "Edge/face intersection : 11 12 intersects 13 14 15\n"},
        {-1005110, "Edge/edge intersection : 11 12 intersects 13 14 \n"},
        {-1005505, "Face 11 : (12, 13, 14) with small inradius : 0.250000 \n"},
        {1008441, "Missing edge : 11 12\n"},
        {1008423, "Missing face : 11 12 13\n"},
        {1005200, "Warning : Found duplicate face : 11 12 13 \n"},
        {1003500, "Message (1003500) : some text\n"},
    };
    // The last case has no wording of its own and falls back to the number and the message text,
    // whose own newline ends the line. The real value 0.25 is printed with six decimals, as
    // 0.250000.
    for (const Case& c : cases) EXPECT_EQ(Printed(c.number, data, 0.25), c.line) << c.number;
}

TEST(RunTet2013, PrintsTheDuplicateFaceOfAClosedSurfaceWithItsNodes) {
    HostViewScope host;
    SurfacePtr s = fixtures::Cube();
    // Taken before the duplicate is added, so that the corner numbers can be checked on the
    // original face after the run.
    CTriangleData* first = s->m_FaceArray[0];
    fixtures::AddFace(s.get(), {0, 2, 3});  // face 0 again
    // The face was added by hand, so the surface's table is refreshed before the driver sees it.
    s->UpdateHashTable();
    const Snapshot before(s.get());
    testing::internal::CaptureStdout();
    // A duplicate face is reported as a warning and does not make the run fail.
    EXPECT_TRUE(CDataProjectTetAPI::RunTet2013(s.get(), 0));
    const std::string out = testing::internal::GetCapturedStdout();
    before.ExpectSame(s.get());
    // Node numbers are the 1-based attach words the run leaves on the nodes.
    for (int k = 0; k < 3; ++k) EXPECT_GE(first->m_Vertex[k]->m_AttachData, 1);
    EXPECT_NE(out.find("Warning : Found duplicate face : "), std::string::npos) << out;
    int a = 0, b = 0, c = 0;
    const size_t at = out.find("Warning : Found duplicate face : ");
    ASSERT_EQ(
        std::sscanf(out.c_str() + at, "Warning : Found duplicate face : %i %i %i", &a, &b, &c), 3);
    // The comparison ignores order, because the library may name the corners starting from a
    // different one.
    EXPECT_EQ((std::multiset<int>{a, b, c}),
              (std::multiset<int>{1, 3, 4}));  // nodes 0, 2, 3 numbered from 1
}

TEST(RunTet2013, StopsAtTheFirstFailingStepAndSaysWhich) {
    HostViewScope host;
    for (const char* step :
         {"lattix_context_new", "lattix_tetra_session_new", "lattix_tetra_set_param",
          "lattix_tetra_compute_mesh", "lattix_tetra_get_mesh"}) {
        // A fresh cube and a fresh recording per step keep one forced failure from affecting the
        // next.
        SurfacePtr s = fixtures::Cube();
        lattix_spy::Recording recording;
        recording.failingCall = step;
        // The output is captured and dropped, which keeps the expected error text out of the test
        // log.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(CDataProjectTetAPI::RunTet2013(s.get(), 0)) << step;
        testing::internal::GetCapturedStdout();
        if (std::string(step) == "lattix_tetra_set_param") {
            // The spy records a parameter before refusing it, so the refused one is itself the
            // single entry.
            EXPECT_EQ(recording.parameters.size(), 1u);  // no parameter after the refused one
        }
        // Whatever was made is released.
        const auto after = recording.CallsAfter(step);
        // If creating the context is what fails, there is nothing to delete and the count must be
        // 0; after a later failure it must be exactly 1, neither leaked nor deleted twice.
        const bool madeContext = std::string(step) != "lattix_context_new";
        EXPECT_EQ(std::count(after.begin(), after.end(), "lattix_context_delete"),
                  madeContext ? 1 : 0)
            << step;
    }
    SurfacePtr unmeshed = fixtures::Cube();
    unmeshed->m_State = CSurfaceData::kCadNotMeshed;
    EXPECT_FALSE(CDataProjectTetAPI::RunTet2013(unmeshed.get(), 0));
    EXPECT_FALSE(CDataProjectTetAPI::RunTet2013(nullptr, 0));
}

TEST(GristExchange, RegistersEdgesOnlyWhenThereAreAnyAndRefusesAnUnmeshedObject) {
    SurfacePtr s = fixtures::Cube();
    // The relations must be built first, since the edge list below takes its entry from a face's
    // m_Edge.
    CSurfaceImplement().BuildRelationship(false, s.get(), false);
    lattix_spy::Recording recording;
    lattix_context_t* context = lattix_context_new();
    std::vector<CEdgeData*> none, one = {s->m_FaceArray[0]->m_Edge[0]};
    for (uint8_t state : {CSurfaceData::kPlainMesh, CSurfaceData::kCadMeshed}) {
        s->m_State = state;
        // Without this, the second pass would still see the edge registration made for the edged
        // mesh in the first pass.
        recording.calls.clear();
        lattix_mesh_t* bare =
            CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange(context, s.get(), none);
        EXPECT_EQ(std::count(recording.calls.begin(), recording.calls.end(),
                             "lattix_mesh_set_get_edge_count"),
                  0);
        lattix_mesh_t* edged =
            CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange(context, s.get(), one);
        ASSERT_NE(bare, nullptr);
        ASSERT_NE(edged, nullptr);
        // The triangle count starts at -1 so that an output left unwritten cannot pass for a
        // result.
        int count = -1, vertices = 0, edges = 0, v[2] = {0, 0};
        EXPECT_EQ(lattix_mesh_get_vertex_count(bare, &vertices), 0);
        EXPECT_EQ(vertices, 8);
        EXPECT_EQ(lattix_mesh_get_triangle_count(bare, &count), 0);
        EXPECT_EQ(count, 12);
        lattix_mesh_get_edge_count(bare, &edges);
        EXPECT_EQ(edges, 0);
        EXPECT_EQ(lattix_mesh_get_edge_count(edged, &edges), 0);
        EXPECT_EQ(edges, 1);
        // The library counts edges from 1, and the edge's end must come back as the attach word of
        // its node, which ties edge numbering to node numbering.
        EXPECT_EQ(lattix_mesh_get_edge_vertices(edged, 1, v), 0);
        EXPECT_EQ(v[0], one[0]->m_Vertex[0]->m_AttachData);
        lattix_mesh_delete(bare);
        lattix_mesh_delete(edged);
    }
    s->m_State = CSurfaceData::kCadNotMeshed;
    EXPECT_EQ(CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange(context, s.get(), none),
              nullptr);
    // This variant fills a mesh the caller made. It returns that same pointer on success and null
    // on refusal, and the mesh remains the caller's in both cases, so it is used again after the
    // refusal.
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    int32_t nodeCount = -1;
    EXPECT_EQ(CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange_1(mesh, s.get(), none,
                                                                              &nodeCount),
              nullptr);
    s->m_State = CSurfaceData::kPlainMesh;
    EXPECT_EQ(CDataProjectGristAPITool::DataSurface_Lattix_MeshDataExchange_1(mesh, s.get(), none,
                                                                              &nodeCount),
              mesh);
    EXPECT_EQ(nodeCount, 8);
    lattix_mesh_delete(mesh);
    lattix_context_delete(context);
}

TEST(RunGrist2013, ReplacesTheMeshAndBuildsRelations) {
    HostViewScope host;
    SurfacePtr s = volume_fixtures::Box({0, 0, 0}, {4, 2, 1});
    // These addresses are kept for comparison and are not dereferenced after the run, when the old
    // faces may no longer exist.
    const std::set<CTriangleData*> oldFaces(s->m_FaceArray.begin(), s->m_FaceArray.end());
    lattix_spy::Recording recording;
    ASSERT_TRUE(CDataProjectGristAPITool::RunGrist2013(s.get()));
    ASSERT_FALSE(s->m_FaceArray.empty());
    // The spy reads this count from the library's result mesh, so equality means that no triangle
    // was dropped or added on the way back.
    EXPECT_EQ(static_cast<int>(s->m_FaceArray.size()), recording.optimiserTriangleCount);
    for (CTriangleData* f : s->m_FaceArray) {
        EXPECT_EQ(oldFaces.count(f), 0u);
        EXPECT_TRUE(f->m_bTriangle);
        for (int k = 0; k < 3; ++k) EXPECT_NE(f->m_Edge[k], nullptr);  // relations built
    }
    // The table holds one entry per key, so equal sizes mean that no two faces share a key and no
    // old face is left in it.
    EXPECT_EQ(g_hash_table_size(s->m_FaceTable), s->m_FaceArray.size());
    const std::vector<std::pair<std::string, std::string>> sent = {{"verbose", "10"},
                                                                   {"enrich", "no"},
                                                                   {"optimisation", "only"},
                                                                   {"Hausdorff_like", "yes"},
                                                                   {"element_order", "quadratic"},
                                                                   {"gradation", "1.3"}};
    // The vectors are compared element by element, so the order in which the driver sends the six
    // parameters matters as well as their texts.
    EXPECT_EQ(recording.parameters, sent);
}

TEST(RunGrist2013, KeepsTheSurfaceWhenAStepFailsOrItIsNotMeshed) {
    HostViewScope host;
    // The steps run from creating the session to reading the result. The last one fails when the
    // optimised mesh already exists, so it shows that the surface is not replaced until the
    // triangles have been read.
    for (const char* step :
         {"lattix_polish_session_new", "lattix_polish_set_param", "lattix_polish_compute",
          "lattix_polish_get_mesh", "lattix_mesh_get_triangle_vertices"}) {
        SurfacePtr s = volume_fixtures::Box({0, 0, 0}, {4, 2, 1});
        const Snapshot before(s.get());
        lattix_spy::Recording recording;
        recording.failingCall = step;
        EXPECT_FALSE(CDataProjectGristAPITool::RunGrist2013(s.get())) << step;
        before.ExpectSame(s.get());
        // The context must be the last thing released. The search starts at lattix_context_new and
        // not at the failing step, because the triangle getter is not noted in the calls and could
        // not be found there.
        EXPECT_EQ(recording.CallsAfter("lattix_context_new").back(), "lattix_context_delete");
    }
    // No recording is alive here, so the refusal comes from the surface's state alone.
    SurfacePtr s = volume_fixtures::Box({0, 0, 0}, {4, 2, 1});
    s->m_State = CSurfaceData::kCadNotMeshed;
    const Snapshot before(s.get());
    EXPECT_FALSE(CDataProjectGristAPITool::RunGrist2013(s.get()));
    before.ExpectSame(s.get());
}

}  // namespace
