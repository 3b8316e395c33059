// Overlap repair between the surfaces of touching bodies: two boxes meeting on x = 10 are
// meshed together (the combined mesh) and alone, and each surface then takes over the other
// body's mesh of the contact.
#include <BRepPrimAPI_MakeBox.hxx>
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

// A block 6 mm high standing on part of the top (z = 3) of a plate of 30 x 24 x 3 mm; its
// footprint is x..x + dx, y..y + dy.
struct Footprint {
    double x, y, dx, dy;
};
TopoDS_Shape BlockOnPlate(const Footprint& b) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(30, 24, 3));
    builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(b.x, b.y, 3), b.dx, b.dy, 6).Shape());
    return compound;
}

// The whole road of one touching pair up to the repair: host, tables, combined mesh at
// `combinedSize` and each body alone at `bodySize` (millimetres). The two boxes meet on
// x = 10, or with a footprint the block stands on the plate.
struct TouchingPair {
    HostScope host;
    CComPtr<CForgeHostApp> app;
    bool onPlate;
    CComPtr<CForgeDocument> doc;
    std::vector<CComPtr<IForgeBody>> bodies;
    GroupRequest request;
    std::unique_ptr<CSurfaceData> combined;

    TouchingPair(double combinedSize, double bodySize, const Footprint* block = nullptr)
        : onPlate(block != nullptr),
          doc(OpenDocument(block != nullptr ? BlockOnPlate(*block) : TouchingBoxes())),
          bodies(Bodies(doc)) {
        app.Attach(CForgeHostApp::Create());
        COCCGeometry().SetHalyard(app.p(), ForgeEntityKey);
        for (int b = 0; b < 2; ++b) request.AddBody(0, bodies[b], b, {ContactFace(b).p()});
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
    CComPtr<IForgeFace> ContactFace(int b) {
        return onPlate ? FaceOnPlane(bodies[b], 3, true) : FaceOnPlane(bodies[b], 10);
    }
    LONG ContactFaceId(int b) { return IdOf(ContactFace(b).p()); }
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

// The smallest angle (degrees) of the surface's triangles.
double SmallestAngle(const CSurfaceData& s) {
    double smallest = 180.0;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) {
            const Vec3f u = f->m_Vertex[(k + 1) % 3]->m_Position - f->m_Vertex[k]->m_Position;
            const Vec3f v = f->m_Vertex[(k + 2) % 3]->m_Position - f->m_Vertex[k]->m_Position;
            smallest = std::min(smallest, std::atan2(u.cross(v).length(), u.dot(v)) * 180 / M_PI);
        }
    return smallest;
}

// A block on part of a plate: the plate takes the block's footprint mesh into its top and
// fills the seams around it. Both end closed, sharing the footprint node for node, every
// node on its box, every triangle of the plate's top and of the block's bottom carrying that
// face's id (the filled ones too), and no thin triangle where the plate's own mesh meets the
// copy. The footprints put plate nodes close beside the copy's border (at 3 mm one of the
// plate's top lies a tenth of a millimetre beside the block's edge, and must not pull the
// block's node off its bottom).
TEST(FcxOverlapRepair, BlockOnPlateEndsTaggedAndWithoutThinTriangles) {
    const double kSmallestAngle = 27.0;  // degrees
    const struct {
        Footprint block;
        double size;  // millimetres, the combined mesh and each body alone
    } cases[] = {{{9, 6, 10, 8}, 2.0},         {{9, 6, 10, 8}, 3.0},
                 {{9, 6, 10, 8}, 4.0},         {{7.7, 6.2, 12.6, 9.9}, 2.0},
                 {{7.7, 6.2, 12.6, 9.9}, 3.0}, {{9.3, 6.7, 10.4, 8.3}, 2.5}};
    for (const auto& c : cases) {
        const Footprint& b = c.block;
        SCOPED_TRACE(testing::Message()
                     << "block at " << b.x << ", " << b.y << ", size " << c.size);
        TouchingPair pair(c.size, c.size, &b);
        ASSERT_NE(pair.combined, nullptr);
        pair.Repair();
        const double lo[2][3] = {{0, 0, 0}, {b.x, b.y, 3}};
        const double hi[2][3] = {{30, 24, 3}, {b.x + b.dx, b.y + b.dy, 9}};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "body " << k);
            CSurfaceData* s = pair.request.objects[k];
            EXPECT_EQ(fixtures::CheckRelations(s), "");
            EXPECT_EQ(CheckClosedOriented(*s), "");
            EXPECT_GT(SmallestAngle(*s), kSmallestAngle);
            int onTop = 0, otherTag = 0, untagged = 0;
            for (const CTriangleData* f : s->m_FaceArray) {
                untagged += f->m_CadFaceTag == -1 ? 1 : 0;
                if (std::all_of(f->m_Vertex, f->m_Vertex + 3,
                                [](auto* v) { return std::abs(v->m_Position.z - 3.0) < 1e-9; })) {
                    ++onTop;
                    otherTag += f->m_CadFaceTag != pair.ContactFaceId(k) ? 1 : 0;
                }
            }
            EXPECT_EQ(untagged, 0);
            EXPECT_EQ(otherTag, 0);
            EXPECT_GT(onTop, 0);
            // Every node on the boundary of its box.
            int off = 0;
            for (const CVertexData* v : s->m_VertexArray) {
                const double p[3] = {v->m_Position.x, v->m_Position.y, v->m_Position.z};
                bool onSide = false, inside = true;
                for (int a = 0; a < 3; ++a) {
                    inside = inside && p[a] > lo[k][a] - 1e-6 && p[a] < hi[k][a] + 1e-6;
                    onSide = onSide || std::abs(p[a] - lo[k][a]) < 1e-6 ||
                             std::abs(p[a] - hi[k][a]) < 1e-6;
                }
                if (!(inside && onSide) && off++ == 0)
                    ADD_FAILURE() << "a node off its box: " << v->m_Position.x << " "
                                  << v->m_Position.y << " " << v->m_Position.z;
            }
        }
        // The footprint: the block's bottom nodes are nodes of the plate.
        std::set<Point> plate, bottom;
        for (const CVertexData* v : pair.request.objects[0]->m_VertexArray)
            plate.insert(Rounded(v->m_Position));
        for (const CVertexData* v : pair.request.objects[1]->m_VertexArray)
            if (std::abs(v->m_Position.z - 3.0) < 1e-9) bottom.insert(Rounded(v->m_Position));
        EXPECT_TRUE(std::includes(plate.begin(), plate.end(), bottom.begin(), bottom.end()));
    }
}
