/*
 * Tests the in-process mesh cleaning of CDataProjectMeshClearTool, from the callbacks that feed a
 * surface to the lattix library to the rewritten surface that comes back. A face mark of 0 means
 * the library must keep the face, and other marks leave it free to change, so each test sets the
 * marks before it runs the tool. A lattix_spy::Recording, created before the call, logs library
 * calls and parameters and can make one call fail or corrupt one result corner. The tests then
 * check the order of release and that a failed run returns null with the mesh unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RepairFixtures.h"
#include "trellis/DataProjectMeshClearTool.h"
#include "trellis/ToolObjects.h"
#include "trellis/volume/LattixSpy.h"

using namespace fixtures;

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// The unit cube with a copy of its first face; the copy alone is in the region (mark 1).
SurfacePtr CubeWithMarkedCopy() {
    // The copy is added before the relations are built, so they include it. The original faces get
    // mark 0 and must be kept, which leaves the copy as the one face the repair may remove.
    SurfacePtr s = Cube();
    AddFace(s.get(), {0, 2, 3});
    for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 0;
    s->m_FaceArray.back()->m_Flag = 1;
    return Related(std::move(s));
}

// The faces as objects with their corners, and the nodes' coordinates.
std::pair<std::map<CTriangleData*, std::vector<CVertexData*>>, std::map<CVertexData*, Vec3f>> State(
    CSurfaceData* s) {
    // The maps are keyed by the objects' addresses, so two equal states mean the very same faces
    // and nodes with the same corners and coordinates, not merely a mesh of the same shape.
    std::map<CTriangleData*, std::vector<CVertexData*>> faces;
    std::map<CVertexData*, Vec3f> nodes;
    for (CTriangleData* f : s->m_FaceArray)
        faces[f] = {f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]};
    for (CVertexData* v : s->m_VertexArray) nodes[v] = v->m_Position;
    return {faces, nodes};
}

// Measures from the corner positions and not from stored edges; (k + 1) % 3 pairs the corners 0-1,
// 1-2 and 2-0.
double LongestEdge(CSurfaceData* s) {
    double longest = 0;
    for (CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            longest = std::max(
                longest,
                (f->m_Vertex[k]->m_Position - f->m_Vertex[(k + 1) % 3]->m_Position).length());
    return longest;
}

TEST(MeshClearCallbacks, IdsCountFromOneAndAnswerMinusOneOutside) {
    SurfacePtr s = Tetrahedron();
    for (CVertexData* v : s->m_VertexArray) v->m_Flag = 0;
    // Ids count from 1, so this node is id 2 and the face unmarked below is id 3. A mark of 3
    // shows that any non-zero node mark must be reported as 1.
    s->m_VertexArray[1]->m_Flag = 3;
    for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 1;
    s->m_FaceArray[2]->m_Flag = 0;
    const int n = 4;
    // The value -7 is one no callback should produce here, so an output that was not written
    // stands out.
    int value = -7;
    EXPECT_EQ(StoredCountCallback(&value, const_cast<int*>(&n)), 0);
    EXPECT_EQ(value, 4);

    double xyz[3] = {-7, -7, -7};
    EXPECT_EQ(SurfaceVertexCoordinatesCallback_Vec3f(2, xyz, s.get()), 0);
    EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{1, 0, 0}));
    // The surface has four nodes and four faces, so 0 and 5 are the ids just outside the range at
    // either end.
    for (int id : {0, 5, -1}) {
        SCOPED_TRACE(id);
        double untouched[3] = {-7, -7, -7};
        EXPECT_EQ(SurfaceVertexCoordinatesCallback_Vec3f(id, untouched, s.get()), -1);
        EXPECT_EQ(untouched[0], -7);
        EXPECT_EQ(SurfaceVertexRequiredCallback(id, &value, s.get()), -1);
        EXPECT_EQ(SurfaceTriangleRequiredCallback(id, &value, s.get()), -1);
    }
    // Nodes and faces read their marks in opposite ways: a marked node is required, but a marked
    // face is not.
    EXPECT_EQ(SurfaceVertexRequiredCallback(2, &value, s.get()), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SurfaceVertexRequiredCallback(1, &value, s.get()), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(SurfaceTriangleRequiredCallback(3, &value, s.get()), 0);  // mark 0: required
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SurfaceTriangleRequiredCallback(4, &value, s.get()), 0);
    EXPECT_EQ(value, 0);
    // The tag is the id itself and needs no surface, which is why null user data is accepted.
    EXPECT_EQ(ElementIdTagCallback(9, &value, nullptr), 0);
    EXPECT_EQ(value, 9);
}

TEST(MeshClearInProcess, RepairKeepsTheRequiredFacesAndHandsTheResultBack) {
    SurfacePtr s = CubeWithMarkedCopy();
    lattix_spy::Recording recording;
    CDataProjectMeshClearTool tool;
    ASSERT_EQ(tool.RunMeshClear_Only2013_API(s.get()), s.get());
    // The comparison covers order as well as values, so a setting that is added, dropped or moved
    // fails here.
    EXPECT_EQ(recording.parameters, (Texts{{"verbose", "10"},
                                           {"mode", "fix"},
                                           {"min_hole_size", "0.1"},
                                           {"topology", "respect"}}));
    // The lent result is given back while its session still exists; then the session, the input
    // mesh and the context go, in the reverse of the order in which they were made.
    EXPECT_EQ(
        recording.CallsAfter("lattix_cleaner_get_mesh"),
        (std::vector<std::string>{"lattix_cleaner_regain_mesh", "lattix_cleaner_session_delete",
                                  "lattix_mesh_delete", "lattix_context_delete"}));
    // Thirteen faces went in, the cube's twelve and the copy.
    EXPECT_EQ(s->m_FaceArray.size(), 12u);  // the copy is gone
    EXPECT_EQ(s->m_VertexArray.size(), 8u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));
    EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s.get()), 1.0, 1e-12);
    // Unit length shows that the normals of the returned faces have been computed.
    for (CTriangleData* f : s->m_FaceArray) EXPECT_NEAR(f->m_Normal.length(), 1.0, 1e-12);
}

TEST(MeshClearInProcess, RemeshSendsTheTargetLengthAndSplitsTheRegion) {
    SurfacePtr s = Related(Cube());
    for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 1;  // nothing required
    {
        lattix_spy::Recording recording;
        ASSERT_EQ(CDataProjectMeshClearTool().RunMeshClear_Remesh_Only2013_API(s.get(), 2.5),
                  s.get());
        // The target length travels as text with six decimals. Unlike the repair, this run ignores
        // topology and adds the pass count and the remeshing of planes.
        EXPECT_EQ(recording.parameters, (Texts{{"verbose", "10"},
                                               {"mode", "fix"},
                                               {"number_of_passes", "1"},
                                               {"remesh_planes", "yes"},
                                               {"resolution_length", "2.500000"},
                                               {"min_hole_size", "0.1"},
                                               {"topology", "ignore"}}));
    }
    EXPECT_EQ(s->m_FaceArray.size(), 12u);  // every side is shorter than the target
    // The marks are set again because the first run rewrote the surface, and the second must not
    // depend on the marks that result carries.
    for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 1;
    ASSERT_EQ(CDataProjectMeshClearTool().RunMeshClear_Remesh_Only2013_API(s.get(), 0.25), s.get());
    EXPECT_GT(s->m_FaceArray.size(), 12u);
    // The bound allows edges up to four thirds of the target: 0.25 * 4 / 3 is about 0.333, well
    // under the cube's side of 1.
    EXPECT_LE(LongestEdge(s.get()), 0.25 * 4 / 3);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));
    EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s.get()), 1.0, 1e-12);
}

TEST(MeshClearInProcess, EveryFailureGivesNullLeavesTheMeshAndReleasesAll) {
    const std::vector<std::string> released = {"lattix_cleaner_regain_mesh",
                                               "lattix_cleaner_session_delete",
                                               "lattix_mesh_delete", "lattix_context_delete"};
    struct Case {
        const char* failing;  // the call that fails; empty: none
        int firstCorner;      // the first corner result triangle 1 names; 0: its own
        bool resultLent;      // the failure comes after the result was lent
    };
    // The calls are listed in two groups. Up to and including lattix_cleaner_get_mesh no result
    // has been lent, so there is none to give back; from then on a failure must also return the
    // lent mesh. The last two entries make every call succeed but give a result triangle a corner
    // outside 1 to 8.
    const Case cases[] = {
        {"lattix_context_new", 0, false},
        {"lattix_context_set_message_callback", 0, false},
        {"lattix_mesh_new", 0, false},
        {"lattix_mesh_set_get_vertex_count", 0, false},
        {"lattix_mesh_set_get_triangle_required_property", 0, false},
        {"lattix_cleaner_session_new", 0, false},
        {"lattix_cleaner_set_surface_mesh", 0, false},
        {"lattix_cleaner_set_param", 0, false},
        {"lattix_cleaner_fix", 0, false},
        {"lattix_cleaner_get_mesh", 0, false},
        {"lattix_mesh_get_vertex_count", 0, true},
        {"lattix_mesh_get_vertex_coordinates", 0, true},
        {"lattix_mesh_get_vertex_tag", 0, true},
        {"lattix_mesh_get_triangle_count", 0, true},
        {"lattix_mesh_get_triangle_vertices", 0, true},
        {"lattix_mesh_get_triangle_tag", 0, true},
        {"", 9, true},  // one past the 8 result vertices
        {"", -1, true},
    };
    for (const Case& c : cases) {
        for (bool remesh : {false, true}) {
            SCOPED_TRACE(std::string(c.failing) + " " + std::to_string(c.firstCorner) +
                         (remesh ? " remesh" : " repair"));
            // A fresh surface for each round keeps one failure from affecting the next, and the
            // state is taken before the spy is armed.
            SurfacePtr s = CubeWithMarkedCopy();
            const auto before = State(s.get());
            lattix_spy::Recording recording;
            recording.failingCall = c.failing;
            recording.firstCornerOverride = c.firstCorner;
            CDataProjectMeshClearTool tool;
            EXPECT_EQ(remesh ? tool.RunMeshClear_Remesh_Only2013_API(s.get(), 0.5)
                             : tool.RunMeshClear_Only2013_API(s.get()),
                      nullptr);
            EXPECT_EQ(State(s.get()), before);
            EXPECT_EQ(CheckRelations(s.get()), "");
            if (c.resultLent) {
                // When creating the context is what failed, there is no context to delete, so that
                // case is left out of the second check.
                EXPECT_EQ(recording.CallsAfter("lattix_cleaner_get_mesh"), released);
            } else if (std::string(c.failing) != "lattix_context_new") {
                EXPECT_EQ(recording.calls.back(), "lattix_context_delete");
            }
            // A failing setter stops at once: nothing after it is sent.
            if (std::string(c.failing) == "lattix_cleaner_set_param") {
                // Verbose is the first setting sent, so it is the only one recorded when the
                // setter fails.
                EXPECT_EQ(recording.parameters, (Texts{{"verbose", "10"}}));
            }
        }
    }
    SurfacePtr empty = MakeSurface({}, {});
    // An empty surface counts as a failure, with the same null answer as a null pointer.
    EXPECT_EQ(CDataProjectMeshClearTool().RunMeshClear_Only2013_API(empty.get()), nullptr);
    EXPECT_EQ(CDataProjectMeshClearTool().RunMeshClear_Only2013_API(nullptr), nullptr);
}

TEST(MeshClearInProcess, SnappingTakesNodesCloserThanTheThreshold) {
    SurfacePtr s = MakeSurface({{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, {{0, 1, 2}});
    // s = 100: the threshold is 1, compared with the plain distance.
    std::vector<Vec3f> points = {{0, 0.5, 0}, {0, 1, 0}, {5.25, 0, 0}, {2.5, 2.5, 0}};
    // The points are changed in place. (0, 0.5, 0) is 0.5 from the first node and (5.25, 0, 0) is
    // 0.25 from the second, so both snap. (0, 1, 0) is exactly 1 away and stays, because the
    // comparison is strict, and (2.5, 2.5, 0) is about 3.54 from all three nodes.
    CDataProjectMeshClearTool().Procrss_API_2013(s.get(), points, 100.0);
    EXPECT_EQ(points, (std::vector<Vec3f>{{0, 0, 0}, {0, 1, 0}, {5, 0, 0}, {2.5, 2.5, 0}}));
}

}  // namespace
