// Faces of one host body touching listed faces of another: two boxes meeting face to face.
#include <gtest/gtest.h>

#include <set>

#include "SurfaceMeshFixture.h"
#include "surfacemesh/internal/ContactFaces.h"
#include "surfacemesh/internal/HostEntities.h"

namespace {

using namespace surfacemesh_test;

std::set<int> Members(GHashTable* set) {
    std::set<int> out;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, &value)) out.insert(GPOINTER_TO_INT(key));
    return out;
}

TEST(ContactFaces, TwoBoxesMeetingFaceToFaceGiveExactlyTheTouchingFace) {
    HostScope scope;
    auto doc = OpenDocument(TouchingBoxes());
    auto bodies = Bodies(doc.p());
    ASSERT_EQ(bodies.size(), 2u);
    LONG next = 1;
    for (const auto& body : bodies)
        for (const auto& face : Faces(body.p()))
            face->SetEntityId(static_cast<LONG>(ForgeEntityKey), next++);
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (const auto& face : Faces(bodies[0].p()))
        g_hash_table_add(listed, GINT_TO_POINTER(IdOf(face.p())));
    GHashTable* result = g_hash_table_new(g_direct_hash, g_direct_equal);

    FindContactFacesOfBody(bodies[0], bodies[1], listed, result);
    const int touching = IdOf(FaceOnPlane(bodies[1].p(), 10).p());
    EXPECT_EQ(Members(result), std::set<int>{touching});

    // Only listed faces of the first body are looked at.
    g_hash_table_remove_all(result);
    g_hash_table_remove(listed, GINT_TO_POINTER(IdOf(FaceOnPlane(bodies[0].p(), 10).p())));
    FindContactFacesOfBody(bodies[0], bodies[1], listed, result);
    EXPECT_TRUE(Members(result).empty());
    g_hash_table_destroy(listed);
    g_hash_table_destroy(result);
}

// A face of Q whose every sample lies within 1 mm of its edges has no sample and is no contact,
// even beside a face of P through the origin (a stand-in sample there would be a false one).
TEST(ContactFaces, AFaceWithoutAnInteriorSampleIsNoContact) {
    HostScope scope;
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(-20, -20, -20), 20, 40, 40).Shape());
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(30, 5, 5), 1, 5, 5).Shape());  // 1 mm thin
    auto doc = OpenDocument(compound);
    auto bodies = Bodies(doc.p());
    ASSERT_EQ(bodies.size(), 2u);
    LONG next = 1;
    for (const auto& body : bodies)
        for (const auto& face : Faces(body.p()))
            face->SetEntityId(static_cast<LONG>(ForgeEntityKey), next++);
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_add(listed, GINT_TO_POINTER(IdOf(FaceOnPlane(bodies[0].p(), 0).p())));
    GHashTable* result = g_hash_table_new(g_direct_hash, g_direct_equal);
    FindContactFacesOfBody(bodies[0], bodies[1], listed, result);
    EXPECT_TRUE(Members(result).empty());
    g_hash_table_destroy(listed);
    g_hash_table_destroy(result);
}

}  // namespace
