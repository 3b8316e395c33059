// Overlap repair between the surfaces of touching bodies: two boxes meeting on x = 10 are
// meshed together (the combined mesh) and alone, and each surface then takes over the other
// body's mesh of the contact.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "../../common/RelationChecker.h"
#include "SurfaceMeshFixture.h"
#include "forge/ForgeHostApp.h"
#include "geoweave/IGES_GUI.h"
#include "surfacemesh/internal/FcxBodyMeshing.h"

using namespace surfacemesh_test;

namespace {

using Point = std::tuple<long, long, long>;

// A position rounded to 1e-6 mm, for comparing nodes of different surfaces.
Point Rounded(const Vec3f& p) {
    return {std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)};
}

// Closed, conformal and consistently oriented: every directed node pair of the triangles is
// used once, and its reverse once.
std::string CheckClosedOriented(const CSurfaceData& s) {
    std::map<std::pair<const CVertexData*, const CVertexData*>, int> uses;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) ++uses[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
    for (const auto& [pair, count] : uses) {
        if (count != 1) return "a directed edge is used twice";
        if (uses.count({pair.second, pair.first}) == 0) return "an edge is open";
    }
    return "";
}

// The positions of the nodes on the plane x = 10.
std::set<Point> ContactNodes(const CSurfaceData& s) {
    std::set<Point> out;
    for (const CTriangleData* f : s.m_FaceArray)
        for (const CVertexData* v : {f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]})
            if (std::abs(v->m_Position.x - 10.0) < 1e-9) out.insert(Rounded(v->m_Position));
    return out;
}

// The whole road of one touching pair up to the repair: host, tables, combined mesh at
// `combinedSize` and each body alone at `bodySize` (millimetres).
struct TouchingPair {
    HostScope host;
    CComPtr<CForgeHostApp> app;
    CComPtr<CForgeDocument> doc = OpenDocument(TouchingBoxes());
    std::vector<CComPtr<IForgeBody>> bodies = Bodies(doc);
    GroupRequest request;
    std::unique_ptr<CSurfaceData> combined;

    TouchingPair(double combinedSize, double bodySize) {
        app.Attach(CForgeHostApp::Create());
        COCCGeometry().SetHalyard(app.p(), ForgeEntityKey);
        for (int b = 0; b < 2; ++b)
            request.AddBody(0, bodies[b], b, {FaceOnPlane(bodies[b], 10).p()});
        request.Build();

        std::vector<double> faces(16, combinedSize), edges(40, combinedSize);
        FcxParallelRunValues values;
        values.GlobalSize = values.BodySize = combinedSize;
        CSurfaceData* all = nullptr;
        MeshFcxBodiesInParallel(&all, request.groups[0], nullptr, nullptr, faces, edges, values);
        combined.reset(all);
        m_DataSurfaceTool.BuildRelationship(true, all, false);

        for (int b = 0; b < 2; ++b) {
            CSurfaceData* object = request.objects[b];
            object->m_MeshSize = bodySize;
            object->m_Gradation = 1.2;
            object->m_MinSizeRatio = -1.0;
            object->m_SizeMode = 1;
            std::vector<AssignTriangleSizeEx> sizes;
            IGES_GUI gui;
            EXPECT_EQ(gui.DoFacetor_ForHalyardAPI_SingleBody(object, bodies[b].p(), sizes, false),
                      0);
        }
        // The single-body call unbinds the host's bodies when it ends; the repair needs them.
        CArray<CComPtr<IForgeBody>> list;
        for (const auto& body : bodies) list.Add(body);
        COCCGeometry().SetForgecadBodyData(list, list, nullptr, false);
    }
    ~TouchingPair() {
        COCCGeometry().RemoveForgecadBodyData();
        COCCGeometry().SetHalyard(nullptr, 0);
    }
    void Repair() {
        COCCGeometry worker;
        worker.CleanFacetorResult(request.objects, combined.get());
        worker.RepairOverlapBetweenSurfaces(0, request.groups[0], request.objects, combined.get());
    }
    LONG ContactFaceId(int b) { return IdOf(FaceOnPlane(bodies[b], 10).p()); }
};

}  // namespace

// Each body meshed alone has its own mesh of the contact, unlike the combined mesh's. Without
// the coincidence tables, or for a group without coincidences, nothing changes. The repair
// then gives each surface the contact mesh of the lower-numbered body: both end closed and
// consistently oriented with the area of their boxes (nothing covered twice), the two contact
// faces share their nodes, and each body's contact triangles carry its own face id.
TEST(FcxOverlapRepair, TouchingBoxesEndWithConformalContactFaces) {
    TouchingPair pair(2.5, 2.5);
    ASSERT_NE(pair.combined, nullptr);
    CSurfaceData* a = pair.request.objects[0];
    CSurfaceData* b = pair.request.objects[1];
    ASSERT_NE(ContactNodes(*a), ContactNodes(*b)) << "the fixture must start non-conformal";

    std::vector<std::vector<CTriangleData*>> before = {a->m_FaceArray, b->m_FaceArray};
    COCCGeometry worker;
    worker.RepairOverlapBetweenSurfaces(3, pair.request.groups[0], pair.request.objects,
                                        pair.combined.get());
    GHashTable* tables = BodyEntityTables;
    BodyEntityTables = nullptr;
    worker.RepairOverlapBetweenSurfaces(0, pair.request.groups[0], pair.request.objects,
                                        pair.combined.get());
    BodyEntityTables = tables;
    EXPECT_EQ(a->m_FaceArray, before[0]);
    EXPECT_EQ(b->m_FaceArray, before[1]);

    pair.Repair();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(testing::Message() << "body " << k);
        CSurfaceData* s = pair.request.objects[k];
        EXPECT_EQ(fixtures::CheckRelations(s), "");
        EXPECT_EQ(CheckClosedOriented(*s), "");
        EXPECT_NEAR(CSurfaceImplement::CalSurfMeshArea(s), 600.0, 1e-6);
        int contact = 0;
        for (const CTriangleData* f : s->m_FaceArray) {
            const bool onContact = std::all_of(f->m_Vertex, f->m_Vertex + 3, [](auto* v) {
                return std::abs(v->m_Position.x - 10.0) < 1e-9;
            });
            if (onContact) {
                ++contact;
                EXPECT_EQ(f->m_CadFaceTag, pair.ContactFaceId(k));
            }
            EXPECT_EQ(f->m_BodyIndex, k + 1);
        }
        EXPECT_GT(contact, 0);
    }
    EXPECT_EQ(ContactNodes(*a), ContactNodes(*b));
}
