// The converters of a legacy run's result on a hand-made result mesh: into an object directly
// or through the arrays, into a GTS surface, and the marks of nodes on mesher edges.
#include <gts.h>

#include "LegacyRunFixture.h"
#include "corvane/TriangleData.h"
#include "facade/internal/ModelState.h"
#include "hostview/HostView.h"
#include "lattix/mesh.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"

using namespace legacy_test;

namespace {

// A result mesh: a unit right triangle (tag 4) and a collinear one (tag 9) over four vertices
// tagged 11..14; with `edges`, one result edge along the first triangle's side 1-2.
struct HandMesh {
    // Members are initialised in declaration order, so the context must stay declared before the
    // mesh that is created in it.
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh = lattix_mesh_new_in_memory(context);
    // With `empty` set the constructor stops before any count is set, so the mesh has no vertices
    // or triangles and `edges` has no effect.
    explicit HandMesh(bool empty = false, bool edges = false) {
        if (empty) return;
        const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
        lattix_mesh_set_vertex_count(mesh, 4);
        // Mesh vertices are numbered from 1 while `xyz` starts at 0. The tags 11 to 14 match
        // neither numbering, so a test can tell a copied tag from a position.
        for (int i = 1; i <= 4; ++i) {
            const int tag = 10 + i;
            lattix_mesh_set_vertex_coordinates(mesh, i, xyz[i - 1]);
            lattix_mesh_set_vertex_tag(mesh, i, &tag);
        }
        // Vertices 1, 2 and 4 all lie on the x axis, which gives the second triangle zero area.
        const int t1[3] = {1, 2, 3}, t2[3] = {1, 2, 4}, tags[2] = {4, 9};
        lattix_mesh_set_triangle_count(mesh, 2);
        lattix_mesh_set_triangle_vertices(mesh, 1, t1);
        lattix_mesh_set_triangle_vertices(mesh, 2, t2);
        lattix_mesh_set_triangle_tag(mesh, 1, &tags[0]);
        lattix_mesh_set_triangle_tag(mesh, 2, &tags[1]);
        if (!edges) return;
        // These are mesh numbers counted from 1: vertices 2 and 3 become entries 1 and 2 of the
        // object's vertex array.
        const int e[2] = {2, 3};
        lattix_mesh_set_edge_count(mesh, 1);
        lattix_mesh_set_edge_vertices(mesh, 1, e);
    }
    // Reverse order of creation: the mesh goes before the context it was made in.
    ~HandMesh() {
        lattix_mesh_delete(mesh);
        lattix_context_delete(context);
    }
};

void ExpectNormal(const CTriangleData* face, double x, double y, double z) {
    EXPECT_FLOAT_EQ(face->m_Normal.x, x);
    EXPECT_FLOAT_EQ(face->m_Normal.y, y);
    EXPECT_FLOAT_EQ(face->m_Normal.z, z);
}

// Frees a GTS surface made from arrays (its face tags first).
void DestroyGts(GtsSurface* surface) {
    // Must run while the surface still holds its faces; destroying the surface first would leave
    // no way to reach what hangs on them.
    gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
    gts_object_destroy(GTS_OBJECT(surface));
}

// A multiset makes the comparison independent of the order in which GTS visits the faces, yet
// still counts a tag that occurs twice.
gint CollectTag(gpointer face, gpointer tags) {
    static_cast<std::multiset<int>*>(tags)->insert(ReservedInt(face));
    return 0;
}

}  // namespace

TEST(LegacyFacetorResult, BothObjectFormsReadTagsAndNormals) {
    HandMesh hand;
    for (bool arraysForm : {false, true}) {
        SCOPED_TRACE(arraysForm ? "arrays" : "direct");
        ObjectArray array;
        COCCGeometry worker;
        if (arraysForm) {
            LegacyObjectSlot arrays;
            ReadLegacyFacetorArrays(hand.mesh, arrays);
            EXPECT_EQ(arrays.PointFlags, std::vector<uint8_t>(4, 0));
            worker.FillObjectMeshFromFacetorArrays(array.objects, 0, arrays);
        } else {
            worker.FillObjectMeshFromFacetorMesh(array.objects, 0, hand.mesh);
        }
        CSurfaceData* object = array.object();
        ASSERT_EQ(object->m_VertexArray.size(), 4u);
        ASSERT_EQ(object->m_FaceArray.size(), 2u);
        EXPECT_EQ(object->m_FaceArray[0]->m_CadFaceTag, 4);
        EXPECT_EQ(object->m_FaceArray[1]->m_CadFaceTag, 9);
        // With A (0,0,0), B (1,0,0) and C (0,1,0) this is (-1,0,0) x (1,-1,0) = (0,0,1).
        ExpectNormal(object->m_FaceArray[0], 0, 0, 1);  // (A - B) x (B - C)
        // The cross product is zero here, so dividing by its length would give NaN, which fails
        // this comparison; the normal has to stay zero.
        ExpectNormal(object->m_FaceArray[1], 0, 0, 0);  // collinear
        // Compares pointers, not coordinates: a face must refer to the object's own vertex rather
        // than to a copy.
        EXPECT_EQ(object->m_FaceArray[0]->m_Vertex[2], object->m_VertexArray[2]);
        for (size_t i = 0; i < 4; ++i) {
            // Direct: the vertex tag; arrays: the node's position in the vector.
            const int64_t expected =
                arraysForm ? static_cast<int64_t>(i) : 11 + static_cast<int64_t>(i);
            // For i = 2 this is 13 in the direct form and 2 in the arrays form.
            EXPECT_EQ(object->m_VertexArray[i]->m_AttachData, expected);
        }
    }
}

TEST(LegacyFacetorResult, GtsFormSharesVerticesAndKeepsTags) {
    HandMesh hand;
    LegacyObjectSlot arrays;
    ReadLegacyFacetorArrays(hand.mesh, arrays);
    GtsSurface* surface = COCCGeometry().BuildGtsSurfaceFromFacetorArrays(arrays);
    EXPECT_EQ(gts_surface_face_number(surface), 2u);
    EXPECT_EQ(gts_surface_vertex_number(surface), 4u);
    // Two separate triangles would have 6 vertices and 6 edges; sharing leaves 4 vertices and 3 +
    // 3 - 1 = 5 edges.
    EXPECT_EQ(gts_surface_edge_number(surface), 5u);  // side 1-2 shared
    std::multiset<int> tags;
    gts_surface_foreach_face(surface, CollectTag, &tags);
    EXPECT_EQ(tags, (std::multiset<int>{4, 9}));
    DestroyGts(surface);
}

TEST(LegacyFacetorResult, EmptyResultGivesEmptySurfaceAndObject) {
    HandMesh hand(true);
    LegacyObjectSlot arrays;
    ReadLegacyFacetorArrays(hand.mesh, arrays);
    GtsSurface* surface = COCCGeometry().BuildGtsSurfaceFromFacetorArrays(arrays);
    EXPECT_EQ(gts_surface_face_number(surface), 0u);
    DestroyGts(surface);
    ObjectArray array;
    COCCGeometry().FillObjectMeshFromFacetorArrays(array.objects, 0, arrays);
    EXPECT_TRUE(array.object()->m_FaceArray.empty());
    ObjectArray direct;
    COCCGeometry().FillObjectMeshFromFacetorMesh(direct.objects, 0, hand.mesh);
    EXPECT_TRUE(direct.object()->m_FaceArray.empty());
}

TEST(LegacyFacetorResult, TriangleNamingAMissingPointIsSkippedAndLogged) {
    HandMesh hand;
    LegacyObjectSlot arrays;
    ReadLegacyFacetorArrays(hand.mesh, arrays);
    // Only one entry changes, so one of the two triangles is dropped and the other must survive in
    // both converters.
    arrays.Triangles[4] = 5;  // beyond PointCount 4
    for (bool gts : {false, true}) {
        // Created anew in each pass, so the count below covers one converter only: one line for
        // the one skipped triangle.
        HostViewScope view;
        if (gts) {
            GtsSurface* surface = COCCGeometry().BuildGtsSurfaceFromFacetorArrays(arrays);
            EXPECT_EQ(gts_surface_face_number(surface), 1u);
            DestroyGts(surface);
        } else {
            ObjectArray array;
            COCCGeometry().FillObjectMeshFromFacetorArrays(array.objects, 0, arrays);
            EXPECT_EQ(array.object()->m_FaceArray.size(), 1u);
        }
        EXPECT_EQ(view.view.Count(hostview::MSG_LOG_LINE), 1);
    }
}

TEST(LegacyFacetorResult, IndexOutsideTheArrayThrows) {
    HandMesh hand;
    ObjectArray array;
    LegacyObjectSlot arrays;
    // Only slot 0 is valid here, so 1 and -1 test both sides of the range. The arrays are left
    // empty in the second call: a bad index is refused even when there is nothing to fill in.
    EXPECT_THROW(COCCGeometry().FillObjectMeshFromFacetorMesh(array.objects, 1, hand.mesh),
                 CInvalidArgException);
    EXPECT_THROW(COCCGeometry().FillObjectMeshFromFacetorArrays(array.objects, -1, arrays),
                 CInvalidArgException);
}

TEST(LegacyFacetorResult, EdgeNodesAndTheirFacesAreMarked) {
    HandMesh hand(false, true);
    ObjectArray array;
    COCCGeometry worker;
    worker.FillObjectMeshFromFacetorMesh(array.objects, 0, hand.mesh);
    // The result is stored back in the slot, so the object is fetched through `object()` again
    // from here on instead of through a pointer kept from before.
    array.objects[0] = m_DataSurfaceTool.BuildRelationship(false, array.object(), false);
    // A start value other than -1 shows which faces the marking changes and which it leaves alone.
    for (CTriangleData* face : array.object()->m_FaceArray) face->m_AttachData = 5;
    worker.MarkFacetorEdgeNodes(hand.mesh, array.object());
    const auto& nodes = array.object()->m_VertexArray;
    // Node 0 is a corner of the face that gets marked, but it is not an end of the mesher edge, so
    // it stays 0.
    EXPECT_EQ(nodes[0]->m_OnFacetorEdge, 0);
    EXPECT_EQ(nodes[1]->m_OnFacetorEdge, 1);
    EXPECT_EQ(nodes[2]->m_OnFacetorEdge, 1);
    EXPECT_EQ(nodes[3]->m_OnFacetorEdge, 0);
    EXPECT_EQ(array.object()->m_FaceArray[0]->m_AttachData, -1);  // has side 2-3
    // This face has nodes 0, 1 and 3. Node 1 is marked, but one end of the edge is not enough: a
    // face changes only when it has both.
    EXPECT_EQ(array.object()->m_FaceArray[1]->m_AttachData, 5);
}
