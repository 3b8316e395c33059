// Per-group numbering of host entities and their coincidences with the listed faces.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <gp_Pln.hxx>
#include <set>

#include "SurfaceMeshFixture.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/OCCGeometry.h"
#include "surfacemesh/internal/BodyEntityTables.h"

using namespace surfacemesh_test;

namespace {

// A 20 mm square sheet with a 4 mm square hole around its centre.
TopoDS_Shape SheetWithHole() {
    BRepBuilderAPI_MakePolygon outer(gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0), gp_Pnt(20, 20, 0),
                                     gp_Pnt(0, 20, 0), true);
    BRepBuilderAPI_MakePolygon inner(gp_Pnt(8, 8, 0), gp_Pnt(8, 12, 0), gp_Pnt(12, 12, 0),
                                     gp_Pnt(12, 8, 0), true);
    BRepBuilderAPI_MakeFace face(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), outer.Wire());
    face.Add(inner.Wire());
    return face.Shape();
}

// The records of entity `number` in one table of group 0.
template <class Record>
std::vector<Record> Records(GHashTable* BodyEntityTableRecord::*which, int number) {
    std::vector<Record> out;
    auto* record = static_cast<BodyEntityTableRecord*>(
        g_hash_table_lookup(BodyEntityTables, GINT_TO_POINTER(1)));
    if (record == nullptr) return out;
    auto* set =
        static_cast<GHashTable*>(g_hash_table_lookup(record->*which, GINT_TO_POINTER(number)));
    if (set == nullptr) return out;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set);
    while (g_hash_table_iter_next(&it, &key, &value)) out.push_back(*static_cast<Record*>(key));
    return out;
}

}  // namespace

TEST(BodyEntityTables, TouchingListedFacesRecordEachOtherAndTheirEdges) {
    HostScope host;
    auto doc = OpenDocument(TouchingBoxes());
    auto bodies = Bodies(doc);
    ASSERT_EQ(bodies.size(), 2u);
    CComPtr<IForgeFace> a = FaceOnPlane(bodies[0], 10), b = FaceOnPlane(bodies[1], 10);
    ASSERT_TRUE(a && b);
    GroupRequest request;
    request.AddBody(0, bodies[0], 0, {a});
    request.AddBody(0, bodies[1], 1, {b});
    request.Build();

    // One running numbering over the group: 12 faces, 24 edges, 16 vertices, all in the face
    // pass.
    ASSERT_EQ(GroupEntityRanges.GetSize(), 1);
    const CArray<int>& r = GroupEntityRanges[0];
    EXPECT_EQ(r[kFirstFace], 1);
    EXPECT_EQ(r[kLastFace], 12);
    EXPECT_EQ(r[kLastFaceEdge], 24);
    EXPECT_EQ(r[kLastFaceVertex], 16);
    EXPECT_EQ(r[kFirstPassEdge], 0);
    EXPECT_EQ(r[kFirstPassVertex], 0);

    const int fa = IdOf(a.p()), fb = IdOf(b.p());
    const auto faces = [](int number) {
        std::set<std::pair<int, int>> out;
        for (const FaceCoincidence& c :
             Records<FaceCoincidence>(&BodyEntityTableRecord::FaceTable, number))
            out.insert({c.Body, c.Face});
        return out;
    };
    const std::set<std::pair<int, int>> both{{1, fa}, {2, fb}};
    EXPECT_EQ(faces(fa), both);
    EXPECT_EQ(faces(fb), both);
    // A face away from the contact has no coincidence.
    EXPECT_TRUE(faces(IdOf(FaceOnPlane(bodies[0], 0).p())).empty());

    // Each edge of the contact face records its own edge and the other body's; the others
    // record nothing.
    int contactEdges = 0;
    for (const auto& edge : Edges(bodies[0])) {
        const auto records =
            Records<EntityCoincidence>(&BodyEntityTableRecord::EdgeTable, IdOf(edge.p()));
        if (records.empty()) continue;
        ++contactEdges;
        std::set<int> bodiesSeen;
        for (const EntityCoincidence& c : records) {
            EXPECT_EQ(c.Face, 0);
            EXPECT_GT(c.Edge, 0);
            EXPECT_EQ(c.Vertex, 0);
            bodiesSeen.insert(c.Body);
        }
        EXPECT_EQ(bodiesSeen, (std::set<int>{1, 2}));
        EXPECT_EQ(records.size(), 2u);
    }
    EXPECT_EQ(contactEdges, 4);
}

TEST(BodyEntityTables, NumbersRestartPerGroupAndHolesMoveTheInteriorPoint) {
    HostScope host;
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(10, 10, 10));
    builder.Add(compound, SheetWithHole());
    auto doc = OpenDocument(compound);
    auto bodies = Bodies(doc);
    ASSERT_EQ(bodies.size(), 2u);
    CComPtr<IForgeFace> sheet = Faces(bodies[1])[0];
    GroupRequest request;
    request.AddBody(0, bodies[0], 0, {});
    request.AddBody(1, bodies[1], 1, {sheet});
    request.Build();
    ASSERT_EQ(GroupEntityRanges.GetSize(), 2);
    EXPECT_EQ(GroupEntityRanges[0][kFirstFace], 1);
    EXPECT_EQ(GroupEntityRanges[1][kFirstFace], 1);
    EXPECT_EQ(GroupEntityRanges[1][kLastFaceEdge], 8);
    EXPECT_EQ(IdOf(sheet.p()), 1);
    // The sheet's centre is in the hole; a point on a diagonal finds the sheet on itself.
    auto* record = static_cast<BodyEntityTableRecord*>(
        g_hash_table_lookup(BodyEntityTables, GINT_TO_POINTER(2)));
    ASSERT_NE(record, nullptr);
    auto* set =
        static_cast<GHashTable*>(g_hash_table_lookup(record->FaceTable, GINT_TO_POINTER(1)));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(g_hash_table_size(set), 1u);

    // Freeing twice, or nothing, is harmless.
    COCCGeometry worker;
    worker.FreeBodyEntityTables(&BodyEntityTables, GroupEntityRanges);
    worker.FreeBodyEntityTables(&BodyEntityTables, GroupEntityRanges);
    EXPECT_EQ(BodyEntityTables, nullptr);
    EXPECT_EQ(GroupEntityRanges.GetSize(), 0);
}
