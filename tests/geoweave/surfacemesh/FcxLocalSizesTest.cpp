// Local size assignments brought onto host entities: the working list, the body and group
// size tables, and the required points of point assignments.
#include <memory>
#include <set>

#include "SurfaceMeshFixture.h"
#include "surfacemesh/internal/FcxLocalSizes.h"
#include "surfacemesh/internal/HostEntities.h"

using namespace surfacemesh_test;

namespace {

// The host side of a size request over `request`'s bodies: the numbered body list and, per
// body, its object face k (1-based position in the body's face list) mapped to that one host
// face, likewise for edges. Unbinds on exit.
struct HostSizes {
    std::vector<GHashTable*> owned;
    std::vector<std::unique_ptr<HostBodyEntityRecord>> records;
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);

    explicit HostSizes(const std::vector<CComPtr<IForgeBody>>& bodies) {
        CArray<CComPtr<IForgeBody>> list;
        for (const auto& body : bodies) list.Add(body);
        for (size_t b = 0; b < bodies.size(); ++b) {
            auto record = std::make_unique<HostBodyEntityRecord>();
            record->FaceTables = Indexed(Faces(bodies[b]));
            record->EdgeTables = Indexed(Edges(bodies[b]));
            g_hash_table_insert(table, GINT_TO_POINTER(static_cast<int>(b) + 1), record.get());
            records.push_back(std::move(record));
        }
        COCCGeometry().SetForgecadBodyData(list, list, table, false);
    }
    ~HostSizes() {
        COCCGeometry().RemoveForgecadBodyData();
        for (GHashTable* t : owned) g_hash_table_destroy(t);
        g_hash_table_destroy(table);
    }
    template <class T>
    GHashTable* Indexed(const std::vector<CComPtr<T>>& entities) {
        GHashTable* outer = g_hash_table_new(g_direct_hash, g_direct_equal);
        owned.push_back(outer);
        for (size_t k = 0; k < entities.size(); ++k) {
            GHashTable* inner = g_hash_table_new(g_direct_hash, g_direct_equal);
            owned.push_back(inner);
            g_hash_table_insert(inner, GINT_TO_POINTER(IdOf(entities[k].p())), entities[k].p());
            g_hash_table_insert(outer, GINT_TO_POINTER(static_cast<int>(k) + 1), inner);
        }
        return outer;
    }
};

// The four output tables, freed on exit.
struct SizeTables {
    GHashTable* bodyRecords = nullptr;
    GHashTable* groupRecords = nullptr;
    GHashTable* bodySizes = nullptr;
    GHashTable* groupSizes = nullptr;
    ~SizeTables() { FreeFcxEntitySizeTables(&bodyRecords, &groupRecords, &bodySizes, &groupSizes); }
    void Build(CArray<CSurfaceData*>& objects, int group, CArray<AssignTriangleSize>& list) {
        CArray<int> unused;
        COCCGeometry().BuildFcxEntitySizeTables(objects, group, 0.004, true, &bodyRecords,
                                                &groupRecords, &bodySizes, &groupSizes, &list,
                                                &unused);
    }
    FcxEntitySizeRecord* Record(GHashTable* table, int key) {
        return table == nullptr ? nullptr
                                : static_cast<FcxEntitySizeRecord*>(
                                      g_hash_table_lookup(table, GINT_TO_POINTER(key)));
    }
    double Size(GHashTable* table, int key) {
        return *static_cast<double*>(g_hash_table_lookup(table, GINT_TO_POINTER(key)));
    }
};

AssignTriangleSize FaceSize(int object, int face, double size) {
    AssignTriangleSize a;
    a.ObjectIndex = object, a.FaceIndex = face, a.Size = size;
    return a;
}
AssignTriangleSize EdgeSize(int object, int edge, double size) {
    AssignTriangleSize a;
    a.ObjectIndex = object, a.EdgeIndex = edge, a.Size = size;
    return a;
}
// A point assignment of `object` on its face `face`, millimetres.
AssignTriangleSize PointSize(int object, int face, double x, double y, double z, double size) {
    AssignTriangleSize a;
    a.ObjectIndex = object, a.Size = size;
    a.Point[0] = x, a.Point[1] = y, a.Point[2] = z;
    a.HostRefs[1] = face, a.HostRefs[2] = object, a.HostRefs[3] = 2;
    return a;
}

// Position + 1 of the face (edge) in the body's list: the object's own index of it.
template <class T>
int IndexOf(const std::vector<CComPtr<T>>& entities, T* entity) {
    for (size_t k = 0; k < entities.size(); ++k)
        if (entities[k].p() == entity) return static_cast<int>(k) + 1;
    return -1;
}

// One lone 10 mm box (group 0, not coincident), 5 mm default size, entities numbered 1...
struct LoneBox : ::testing::Test {
    HostScope host;
    CComPtr<CForgeDocument> doc = OpenDocument(Box(10, 10, 10));
    std::vector<CComPtr<IForgeBody>> bodies = Bodies(doc);
    CSurfaceData object;
    CArray<CSurfaceData*> objects;
    void SetUp() override {
        bodies[0]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 1);
        int n = 0;
        for (const auto& face : Faces(bodies[0])) face->SetEntityId(ForgeEntityKey, ++n);
        n = 0;
        for (const auto& edge : Edges(bodies[0])) edge->SetEntityId(ForgeEntityKey, ++n);
        object.m_HostBodyIndex = 0;
        object.m_MeshSize = 5.0;
        object.m_SizeMode = 1;
        objects.Add(&object);
    }
};

// Hands the request's groups to the model as the host does, and takes them back on exit.
struct GroupsBound {
    explicit GroupsBound(GroupRequest& request) {
        COCCGeometry().SetCoincidentGroupInformation(request.groups, request.listed);
    }
    ~GroupsBound() {
        COCCGeometry().RemoveCoincidentGroupInformation();
        CoincidentFaceTable = nullptr;
    }
};

// The two bodies of `shape` in coincident group 0, each listing its face on the plane x = 10
// (`first`, `second`), each object at 5 mm in size mode 1; the group's entity tables built and
// the host side bound.
struct ContactGroup {
    HostScope host;
    CComPtr<CForgeDocument> doc;
    std::vector<CComPtr<IForgeBody>> bodies;
    CComPtr<IForgeFace> first, second;
    GroupRequest request;
    std::unique_ptr<GroupsBound> bound;
    std::unique_ptr<HostSizes> hostSizes;

    explicit ContactGroup(const TopoDS_Shape& shape)
        : doc(OpenDocument(shape)),
          bodies(Bodies(doc)),
          first(FaceOnPlane(bodies.at(0), 10)),
          second(FaceOnPlane(bodies.at(1), 10)) {
        request.AddBody(0, bodies[0], 0, {first});
        request.AddBody(0, bodies[1], 1, {second});
        request.Build();
        bound = std::make_unique<GroupsBound>(request);
        hostSizes = std::make_unique<HostSizes>(bodies);
        for (auto& object : request.owned) object->m_MeshSize = 5.0, object->m_SizeMode = 1;
    }
};

}  // namespace

TEST_F(LoneBox, FaceAndEdgeSizesOnlyGoDownAndSpreadToNeighbours) {
    HostSizes hostSizes(bodies);
    auto faces = Faces(bodies[0]);
    auto edges = Edges(bodies[0]);
    CComPtr<IForgeFace> bottom = FaceOnPlane(bodies[0], 0, true);
    const int f = IndexOf(faces, bottom.p());
    std::set<int> bottomEdges;
    for (const auto& e : host_entities::EdgesOf(bottom.p())) bottomEdges.insert(IdOf(e.p()));
    // An edge of the bottom face and an edge of the top face.
    const int onBottom = *bottomEdges.begin();
    int onTop = -1;
    CComPtr<IForgeFace> top = FaceOnPlane(bodies[0], 10, true);
    for (const auto& e : host_entities::EdgesOf(top.p())) onTop = IdOf(e.p());

    CArray<AssignTriangleSize> table;
    table.Add(FaceSize(0, f, 2.0));
    table.Add(FaceSize(0, f, 4.0));  // later and larger: no effect
    table.Add(EdgeSize(0, onBottom, 3.0));
    table.Add(EdgeSize(0, onTop, 3.0));
    CArray<AssignTriangleSize> list;
    COCCGeometry().MapAssignTriangleSizeToFcx(objects, table, &list);
    ASSERT_EQ(list.GetSize(), 4);
    EXPECT_EQ(list[0].FaceIndex, IdOf(bottom.p()));

    SizeTables out;
    out.Build(objects, 0, list);
    FcxEntitySizeRecord* r = out.Record(out.bodyRecords, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Counts->FaceCount, 6);
    ASSERT_EQ(r->Counts->EdgeCount, 12);
    for (int face = 1; face <= 6; ++face)
        EXPECT_DOUBLE_EQ(r->FaceSizes[face - 1], face == IdOf(bottom.p()) ? 0.002 : 0.005);
    for (int edge = 1; edge <= 12; ++edge) {
        const double expected = bottomEdges.count(edge) ? 0.002 : edge == onTop ? 0.003 : 0.005;
        EXPECT_DOUBLE_EQ(r->EdgeSizes[edge - 1], expected) << "edge " << edge;
    }
    EXPECT_DOUBLE_EQ(out.Size(out.bodySizes, 1), 0.005);
    // Not a coincident group: no group tables.
    EXPECT_EQ(out.groupRecords, nullptr);
    EXPECT_EQ(out.groupSizes, nullptr);
}

TEST_F(LoneBox, SizeModeDecidesWhetherAssignmentsCount) {
    HostSizes hostSizes(bodies);
    CArray<AssignTriangleSize> table;
    table.Add(FaceSize(0, 1, 2.0));
    for (const auto& [mode, copies] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {3, 1}}) {
        object.m_SizeMode = mode;
        CArray<AssignTriangleSize> list;
        COCCGeometry().MapAssignTriangleSizeToFcx(objects, table, &list);
        EXPECT_EQ(list.GetSize(), copies) << "size mode " << mode;
    }
    // An object index outside the array is refused.
    table.Add(FaceSize(3, 1, 2.0));
    CArray<AssignTriangleSize> list;
    EXPECT_THROW(COCCGeometry().MapAssignTriangleSizeToFcx(objects, table, &list),
                 CInvalidArgException);
}

TEST_F(LoneBox, PointsAreMappedOnlyWithinTheFaceTolerance) {
    HostSizes hostSizes(bodies);
    CComPtr<IForgeFace> top = FaceOnPlane(bodies[0], 10, true);
    const int f = IndexOf(Faces(bodies[0]), top.p());
    struct Case {
        double offset;  // millimetres above the top face
        bool mapped;
    };
    for (const Case& c : {Case{0.0, true}, Case{0.009, true}, Case{0.011, false}}) {
        CArray<AssignTriangleSize> table, list;
        table.Add(PointSize(0, f, 3.0, 4.0, 10.0 + c.offset, 1.0));
        COCCGeometry().MapAssignTriangleSizeToFcx(objects, table, &list);
        ASSERT_EQ(list.GetSize(), c.mapped ? 1 : 0) << "offset " << c.offset;
        if (!c.mapped) continue;
        // Moved onto the face, with the host face number and the face's parameters.
        EXPECT_NEAR(list[0].Point[2], 10.0, 1e-9);
        EXPECT_NEAR(list[0].Point[0], 3.0, 1e-9);
        EXPECT_EQ(list[0].HostRefs[1], IdOf(top.p()));
        double uv[2], p[3] = {0.003, 0.004, 0.010};
        ASSERT_EQ(top->GetParametersAtPoint(p, uv), S_OK);
        EXPECT_NEAR(list[0].PointParams[1], uv[0], 1e-9);
        EXPECT_NEAR(list[0].PointParams[2], uv[1], 1e-9);

        // The required point keeps its position, parameters and face.
        CArray<FacetorRestrictPt> points;
        COCCGeometry().CollectFcxSizePoints(bodies[0], nullptr, 0, true, nullptr, nullptr, nullptr,
                                            &list, &points);
        ASSERT_EQ(points.GetSize(), 1);
        EXPECT_NEAR(points[0].x, 3.0, 1e-9);
        EXPECT_NEAR(points[0].z, 10.0, 1e-9);
        EXPECT_DOUBLE_EQ(points[0].u, list[0].PointParams[1]);
        EXPECT_EQ(points[0].FaceNumber, IdOf(top.p()));
        EXPECT_EQ(points[0].Kind, 2);
        // Another body's points are not its own.
        COCCGeometry().CollectFcxSizePoints(bodies[0], nullptr, 1, true, nullptr, nullptr, nullptr,
                                            &list, &points);
        EXPECT_EQ(points.GetSize(), 1);
    }
}

TEST(FcxLocalSizes, CoincidentFacesShareTheSmallerSizeAndDropTheirPoints) {
    ContactGroup contact(TouchingBoxes());
    auto& bodies = contact.bodies;
    auto& request = contact.request;
    CComPtr<IForgeFace>& a = contact.first;
    CComPtr<IForgeFace>& b = contact.second;
    CComPtr<IForgeFace> far = FaceOnPlane(bodies[1], 20);

    CArray<AssignTriangleSize> table, list;
    table.Add(FaceSize(0, IndexOf(Faces(bodies[0]), a.p()), 2.0));
    // Points of body 2 on the contact face (dropped) and on its far face (kept).
    table.Add(PointSize(1, IndexOf(Faces(bodies[1]), b.p()), 10.0, 5.0, 5.0, 1.0));
    table.Add(PointSize(1, IndexOf(Faces(bodies[1]), far.p()), 20.0, 5.0, 5.0, 1.0));
    COCCGeometry().MapAssignTriangleSizeToFcx(request.objects, table, &list);
    ASSERT_EQ(list.GetSize(), 3);

    SizeTables out;
    out.Build(request.objects, 0, list);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[1].HostRefs[1], IdOf(far.p()));

    FcxEntitySizeRecord* group = out.Record(out.groupRecords, 1);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Counts->FaceCount, 12);
    ASSERT_EQ(group->Counts->EdgeCount, 24);
    // Both sides of the contact take 2 mm, and so do the edges of both faces.
    EXPECT_DOUBLE_EQ(group->FaceSizes[IdOf(a.p()) - 1], 0.002);
    EXPECT_DOUBLE_EQ(group->FaceSizes[IdOf(b.p()) - 1], 0.002);
    EXPECT_DOUBLE_EQ(group->FaceSizes[IdOf(far.p()) - 1], 0.005);
    for (IForgeFace* face : {a.p(), b.p()})
        for (const auto& edge : host_entities::EdgesOf(face))
            EXPECT_DOUBLE_EQ(group->EdgeSizes[IdOf(edge.p()) - 1], 0.002);
    EXPECT_DOUBLE_EQ(out.Size(out.groupSizes, 1), 0.002);
    EXPECT_DOUBLE_EQ(out.Size(out.bodySizes, 1), 0.002);
    // The second body's own array holds its numbers (7 to 12), beyond its six faces.
    FcxEntitySizeRecord* second = out.Record(out.bodyRecords, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Counts->FaceCount, 12);

    // Only the kept point becomes a required point of body 2.
    CArray<FacetorRestrictPt> points;
    COCCGeometry().CollectFcxSizePoints(bodies[1], nullptr, 1, true, nullptr, nullptr, nullptr,
                                        &list, &points);
    ASSERT_EQ(points.GetSize(), 1);
    EXPECT_EQ(points[0].FaceNumber, IdOf(far.p()));
}

TEST(FcxLocalSizes, ALargerCoincidentFaceTakesTheSharedSizeForItselfAndItsEdges) {
    // A 4 mm box against the 10 mm box on x = 10: the small face lies inside the large one,
    // so only the small face lists the large one. A 2 mm size on the small face reaches the
    // large face (and its edges) only through the shared size of coincident faces.
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(10, 10, 10, 0));
    builder.Add(compound, Box(4, 4, 4, 10));
    ContactGroup contact(compound);
    IForgeFace* large = contact.first;
    IForgeFace* small = contact.second;

    CArray<AssignTriangleSize> table, list;
    table.Add(FaceSize(1, IndexOf(Faces(contact.bodies[1]), small), 2.0));
    COCCGeometry().MapAssignTriangleSizeToFcx(contact.request.objects, table, &list);
    SizeTables out;
    out.Build(contact.request.objects, 0, list);

    FcxEntitySizeRecord* group = out.Record(out.groupRecords, 1);
    ASSERT_NE(group, nullptr);
    EXPECT_DOUBLE_EQ(group->FaceSizes[IdOf(small) - 1], 0.002);
    EXPECT_DOUBLE_EQ(group->FaceSizes[IdOf(large) - 1], 0.002);
    // Every edge of the large face, also those that no edge of the small face lies on.
    for (const auto& edge : host_entities::EdgesOf(large))
        EXPECT_DOUBLE_EQ(group->EdgeSizes[IdOf(edge.p()) - 1], 0.002) << "edge " << IdOf(edge.p());
}

TEST(FcxLocalSizes, BodiesOfOneGroupKeepTheirOwnSizesAndTheirContactTheFiner) {
    // No assignments: only the objects' sizes, 5 mm and 1 mm (the finer listed last).
    ContactGroup contact(TouchingBoxes());
    contact.request.owned[1]->m_MeshSize = 1.0;
    CArray<AssignTriangleSize> list;
    SizeTables out;
    out.Build(contact.request.objects, 0, list);
    FcxEntitySizeRecord* group = out.Record(out.groupRecords, 1);
    ASSERT_NE(group, nullptr);
    // The far faces (x = 0, x = 20) and their edges at their bodies' sizes, the contact at the
    // finer (metres).
    const struct {
        CComPtr<IForgeFace> face;
        double size;
        bool edges;
    } cases[] = {{FaceOnPlane(contact.bodies[0], 0), 0.005, true},
                 {FaceOnPlane(contact.bodies[1], 20), 0.001, true},
                 {contact.first, 0.001, false},
                 {contact.second, 0.001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(IdOf(c.face.p()));
        EXPECT_DOUBLE_EQ(group->FaceSizes[IdOf(c.face.p()) - 1], c.size);
        if (c.edges)
            for (const auto& edge : host_entities::EdgesOf(c.face.p()))
                EXPECT_DOUBLE_EQ(group->EdgeSizes[IdOf(edge.p()) - 1], c.size);
    }
    EXPECT_DOUBLE_EQ(out.Size(out.groupSizes, 1), 0.001);
}
