// The surface-meshing request through the host's calls: touching bodies meshed in one group
// with shared contact nodes, the request's progress steps and final state, the runner refusal,
// the legacy results it frees, and the required points taken from a group's combined mesh.
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SurfaceHost.h"
#include "SurfaceMeshFixture.h"
#include "common/HostViewScope.h"
#include "corvane/DataModelGlobals.h"
#include "geoweave/HostCadCalls.h"
#include "geoweave/facade/ModelFixture.h"
#include "surfacemesh/internal/BodyEntityTables.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ThreadBudget.h"

namespace {

using Side = std::pair<const CVertexData*, const CVertexData*>;

// Directed triangle sides with their use counts.
std::map<Side, int> DirectedSides(const CSurfaceData& s) {
    std::map<Side, int> sides;
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) ++sides[{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}];
    return sides;
}

// Closed and consistently oriented: every directed side once, and its reverse once.
void ExpectClosedAndOriented(const CSurfaceData& s) {
    ASSERT_FALSE(s.m_FaceArray.empty());
    const auto sides = DirectedSides(s);
    for (const auto& [side, count] : sides) {
        ASSERT_EQ(count, 1);
        const auto back = sides.find({side.second, side.first});
        ASSERT_TRUE(back != sides.end() && back->second == 1);
    }
}

double Area(const CSurfaceData& s) {
    double area = 0;
    for (const CTriangleData* f : s.m_FaceArray) {
        const Vec3f a = f->m_Vertex[1]->m_Position - f->m_Vertex[0]->m_Position;
        const Vec3f b = f->m_Vertex[2]->m_Position - f->m_Vertex[0]->m_Position;
        const double c[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    return area;
}

// The node positions of a surface on the plane x = `x`, rounded to 1e-6 mm.
std::set<std::tuple<long, long, long>> NodesOnPlaneX(const CSurfaceData& s, double x) {
    std::set<std::tuple<long, long, long>> out;
    for (const CVertexData* v : s.m_VertexArray)
        if (std::abs(v->m_Position.x - x) < 1e-6)
            out.insert({std::lround(v->m_Position.x * 1e6), std::lround(v->m_Position.y * 1e6),
                        std::lround(v->m_Position.z * 1e6)});
    return out;
}

class MultiBodyRequest : public geoweave_test::ModelTest {
protected:
    surfacemesh_test::HostScope host;
    void TearDown() override {
        FailedFaceIdList.RemoveAll();
        m_VANTOR_AUTO_MESH = false;
        ModelTest::TearDown();
    }
    // The host binds the objects and runs the request at `size` millimetres.
    bool Mesh(double size) {
        CSurfaceHost surfaceHost;
        std::string error;
        EXPECT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
        return surfaceHost.Mesh(objects, size, nullptr);
    }
    // A CAD object of the upright cylinder of radius r and height h standing on (x, y, z).
    void AddCylinder(double x, double y, double z, double r, double h) {
        const TopoDS_Shape cylinder =
            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)), r, h).Shape();
        double bounds[6];
        CArray<int> none;
        COCCGeometry().ImportShapeObjects(objects, cylinder, bounds[0], bounds[1], bounds[2],
                                          bounds[3], bounds[4], bounds[5], -1, false, none, none,
                                          false);
    }
};

// Two touching boxes and a lone one: each box ends closed, with its own area and face tags, and
// the pair shares the nodes of its contact face.
TEST_F(MultiBodyRequest, TouchingBoxesShareTheirContactFaceAndKeepTheirOwnFaceTags) {
    AddBox(0, 0, 0, 10, 10, 10);
    AddBox(10, 0, 0, 20, 10, 10);
    AddBox(40, 0, 0, 45, 5, 5);  // a lone body beside the group
    ASSERT_TRUE(Mesh(2.0));

    for (int i = 0; i < objects.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const CSurfaceData& o = *objects[i];
        EXPECT_EQ(o.m_State, CSurfaceData::kCadMeshed);
        ExpectClosedAndOriented(o);
        // No area twice: the surface of each box exactly.
        EXPECT_NEAR(Area(o), i < 2 ? 600.0 : 150.0, 1e-6);
        // Tags are the object's own faces 1..6, each present.
        std::set<int> tags;
        for (const CTriangleData* f : o.m_FaceArray) tags.insert(f->m_CadFaceTag);
        EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
    }
    EXPECT_EQ(objects[0]->m_GroupNumber, objects[1]->m_GroupNumber);
    EXPECT_NE(objects[2]->m_GroupNumber, objects[0]->m_GroupNumber);
    // Conformal contact: the same nodes on the shared face x = 10.
    const auto a = NodesOnPlaneX(*objects[0], 10.0), b = NodesOnPlaneX(*objects[1], 10.0);
    EXPECT_GT(a.size(), 9u);
    EXPECT_EQ(a, b);
    // The request's state is gone; the faces the mesher refused are not kept.
    EXPECT_TRUE(CoincidentGroupTable.IsEmpty());
    EXPECT_TRUE(FailedFaceIdList.IsEmpty());
    EXPECT_TRUE(ForgecadBodyTable[1].IsEmpty());
}

// A screw of the generated assembly: a shank (radius 1.2 mm) under a head (radius 2.5 mm). In
// the group mesh each body discretises its own copy of the contact rim, and the copies differ
// (the faces beside the rim differ); both bodies take one of them, so the rim nodes are the
// same on both, none crowds another, and no sliver grows beside them.
TEST_F(MultiBodyRequest, AScrewsShankAndHeadMeetOnOneRowOfRimNodesWithoutSlivers) {
    AddCylinder(455, 20, 0, 1.2, 8);
    AddCylinder(455, 20, 8, 2.5, 1.5);
    ASSERT_TRUE(Mesh(0.3602));
    std::vector<double> rim[2];  // angles (radians) of the nodes on the rim, per body
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CSurfaceData& o = *objects[i];
        ExpectClosedAndOriented(o);
        EXPECT_GT(surfacemesh_test::SmallestAngle(o), 20.0);
        for (const CVertexData* v : o.m_VertexArray) {
            const Vec3f& p = v->m_Position;
            if (std::abs(p.z - 8) < 1e-6 && std::abs(std::hypot(p.x - 455, p.y - 20) - 1.2) < 1e-4)
                rim[i].push_back(std::atan2(p.y - 20, p.x - 455));
        }
        std::sort(rim[i].begin(), rim[i].end());
        ASSERT_GT(rim[i].size(), 10u);
        for (size_t k = 0; k < rim[i].size(); ++k) {
            const double gap = k + 1 < rim[i].size() ? rim[i][k + 1] - rim[i][k]
                                                     : rim[i][0] + 2 * M_PI - rim[i][k];
            EXPECT_GT(gap * 1.2, 0.05) << "at " << rim[i][k];
        }
    }
    ASSERT_EQ(rim[0].size(), rim[1].size());
    for (size_t k = 0; k < rim[0].size(); ++k) EXPECT_NEAR(rim[0][k], rim[1][k], 1e-6);
}

// A mesh as its files see it: the node positions in node order, rounded to 1e-9 mm, then each
// face's corners as node numbers with its tags, in face order.
std::vector<long long> MeshRecord(const CSurfaceData& s) {
    std::vector<long long> out;
    std::map<const CVertexData*, long long> number;
    for (const CVertexData* v : s.m_VertexArray) {
        number.emplace(v, static_cast<long long>(number.size()));
        for (double c : {v->m_Position.x, v->m_Position.y, v->m_Position.z})
            out.push_back(std::llround(c * 1e9));
    }
    for (const CTriangleData* f : s.m_FaceArray) {
        for (const CVertexData* v : f->m_Vertex) out.push_back(v ? number.at(v) : -1);
        out.push_back(f->m_CadFaceTag), out.push_back(f->m_BodyIndex);
    }
    return out;
}

// The relations a surface leaves the request with: every face side has the edge joining its
// two corners, which lists the face and is on both corners' lists.
void ExpectRelations(const CSurfaceData& s) {
    for (const CTriangleData* f : s.m_FaceArray)
        for (int k = 0; k < 3; ++k) {
            const CEdgeData* e = f->m_Edge[k];
            ASSERT_NE(e, nullptr);
            const std::set<const CVertexData*> ends = {e->m_Vertex[0], e->m_Vertex[1]};
            ASSERT_EQ(ends,
                      (std::set<const CVertexData*>{f->m_Vertex[k], f->m_Vertex[(k + 1) % 3]}));
            EXPECT_EQ(std::count(e->m_FaceArray.begin(), e->m_FaceArray.end(), f), 1);
            for (const CVertexData* v : ends)
                EXPECT_EQ(std::count(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), e), 1);
        }
}

// Each object takes its mesh where its run ends, its group's clean-up and overlap repair follow
// on the run's thread and the groups free their work beside the next step: the meshes and
// their relations are those of one thread at any budget, for groups whose runs end in any
// order (at one thread a group's runs go in several batches), bodies alone, and a screw whose
// round contact the clean-up and the repair change.
TEST_F(MultiBodyRequest, MeshesAndRelationsAreTheSameAtEveryThreadBudget) {
    const struct {
        const char* name;
        std::vector<std::array<double, 6>> boxes;
        double contactX;  // the plane x = contactX holds the contact of boxes 0 and 1, if any
        std::vector<std::array<double, 5>> cylinders;  // x, y, z, radius, height; after the boxes
        double size = 2.0;
    } layouts[] = {
        {"a row of three and a lone box",
         {{0, 0, 0, 10, 10, 10},
          {10, 0, 0, 20, 10, 10},
          {20, 0, 0, 24, 4, 4},
          {40, 0, 0, 45, 5, 5}},
         10.0},
        {"a large box under two small ones, two lone boxes",
         {{0, 0, 0, 20, 20, 4},
          {2, 2, 4, 6, 6, 8},
          {12, 12, 4, 16, 16, 6},
          {30, 0, 0, 34, 4, 4},
          {40, 0, 0, 42, 2, 2}},
         -1.0},
        {"a screw's shank and head, a cap on the head, and a lone box",
         {{470, 0, 0, 472, 2, 2}},
         -1.0,
         {{455, 20, 0, 1.2, 8}, {455, 20, 8, 2.5, 1.5}, {455, 20, 9.5, 1.0, 1.0}},
         0.3602},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<std::vector<long long>> first;
        for (unsigned int budget : {1u, 3u, 4u}) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            for (const auto& b : layout.boxes) AddBox(b[0], b[1], b[2], b[3], b[4], b[5]);
            for (const auto& c : layout.cylinders) AddCylinder(c[0], c[1], c[2], c[3], c[4]);
            {
                const ThreadBudgetScope scope(budget);
                ASSERT_TRUE(Mesh(layout.size));
            }
            std::vector<std::vector<long long>> records;
            for (int i = 0; i < objects.GetSize(); ++i) {
                SCOPED_TRACE(i);
                const CSurfaceData& o = *objects[i];
                EXPECT_EQ(o.m_State, CSurfaceData::kCadMeshed);
                ExpectClosedAndOriented(o);
                if (static_cast<size_t>(i) < layout.boxes.size()) {
                    const auto& b = layout.boxes[static_cast<size_t>(i)];
                    const double dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
                    EXPECT_NEAR(Area(o), 2 * (dx * dy + dy * dz + dx * dz), 1e-6);
                }
                ExpectRelations(o);
                records.push_back(MeshRecord(o));
            }
            // The group's repair ran on the meshes the objects took: their contact is shared.
            if (layout.contactX > 0) {
                const auto a = NodesOnPlaneX(*objects[0], layout.contactX);
                EXPECT_GT(a.size(), 9u);
                EXPECT_EQ(a, NodesOnPlaneX(*objects[1], layout.contactX));
            }
            if (first.empty()) {
                first = records;
            } else {
                EXPECT_TRUE(records == first);
            }
            for (CSurfaceData* o : objects) delete o;
            objects.RemoveAll();
            geoweave_test::ResetModel();
        }
    }
}

// The node positions of a surface on the plane z = `z`, inside [x0, x1] x [y0, y1], rounded
// to 1e-6 mm.
std::set<std::tuple<long, long, long>> NodesInSquare(const CSurfaceData& s, double z, double x0,
                                                     double x1, double y0, double y1) {
    std::set<std::tuple<long, long, long>> out;
    for (const CVertexData* v : s.m_VertexArray) {
        const Vec3f& p = v->m_Position;
        if (std::abs(p.z - z) < 1e-6 && p.x > x0 - 1e-6 && p.x < x1 + 1e-6 && p.y > y0 - 1e-6 &&
            p.y < y1 + 1e-6)
            out.insert({std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6)});
    }
    return out;
}

// Two boxes whose top and bottom overlap in a corner only: the host lists the common square
// alone on each, and the bodies end closed, with their own areas and face tags (the cut face
// keeps its tag over both parts), sharing the square's nodes.
TEST_F(MultiBodyRequest, PartlyOverlappingFacesAreSharedAndKeepTheObjectsFaceTags) {
    AddBox(0, 0, 0, 10, 10, 10);
    AddBox(5, 5, 10, 15, 15, 20);
    CSurfaceHost surfaceHost;
    std::string error;
    ASSERT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
    EXPECT_TRUE(surfaceHost.Warnings().empty());
    for (int i = 0; i < 2; ++i) {
        const auto listed = surfaceHost.ListedFaces(i);
        ASSERT_EQ(listed.size(), 1u) << i;
        double area = 0;
        listed[0]->GetArea(&area);
        EXPECT_NEAR(area, 25e-6, 1e-12) << i;  // square metres
    }
    ASSERT_TRUE(surfaceHost.Mesh(objects, 2.0, nullptr));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CSurfaceData& o = *objects[i];
        EXPECT_EQ(o.m_State, CSurfaceData::kCadMeshed);
        ExpectClosedAndOriented(o);
        EXPECT_NEAR(Area(o), 600.0, 1e-6);
        std::set<int> tags;
        for (const CTriangleData* f : o.m_FaceArray) tags.insert(f->m_CadFaceTag);
        EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
    }
    const auto a = NodesInSquare(*objects[0], 10.0, 5, 10, 5, 10);
    EXPECT_GE(a.size(), 9u);
    EXPECT_EQ(a, NodesInSquare(*objects[1], 10.0, 5, 10, 5, 10));
}

// Bodies of a group that share volume cannot be imprinted: the host says so and binds each
// as a lone body, with no face listed as touching (a face of one lying on the other's would
// tie their meshes together through each other), and each meshes closed.
TEST_F(MultiBodyRequest, BodiesSharingVolumeAreBoundAloneWithAWarning) {
    AddBox(0, 0, 0, 10, 10, 10);
    AddBox(5, 5, 5, 15, 15, 15);
    CSurfaceHost surfaceHost;
    std::string error;
    ASSERT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
    ASSERT_EQ(surfaceHost.Warnings().size(), 1u);
    EXPECT_NE(surfaceHost.Warnings()[0].find("1 and 2 are not imprinted"), std::string::npos)
        << surfaceHost.Warnings()[0];
    EXPECT_EQ(surfaceHost.CoincidentGroupCount(), 0);
    EXPECT_NE(objects[0]->m_GroupNumber, objects[1]->m_GroupNumber);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(surfaceHost.ListedFaces(i).empty()) << i;
    ASSERT_TRUE(surfaceHost.Mesh(objects, 2.0, nullptr));
    for (int i = 0; i < 2; ++i) ExpectClosedAndOriented(*objects[i]);
}

// Two bodies of a group that share volume cost only themselves their contacts: the others are
// imprinted without them. Here the corner square the first two boxes have in common is still
// their one listed face, and they share its nodes; the two that share volume list no face and
// leave the group.
TEST_F(MultiBodyRequest, OnlyTheBodiesSharingVolumeGoWithoutTheirImprint) {
    AddBox(0, 0, 0, 10, 10, 10);
    AddBox(5, 5, 10, 15, 15, 20);
    AddBox(15, 5, 10, 25, 15, 20);  // beside the second box
    AddBox(20, 8, 12, 30, 12, 18);  // inside the third
    CSurfaceHost surfaceHost;
    std::string error;
    ASSERT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
    ASSERT_EQ(surfaceHost.Warnings().size(), 1u);
    EXPECT_NE(surfaceHost.Warnings()[0].find(
                  "bodies 3 and 4 are not imprinted (they share volume with other bodies of "
                  "the group): each is meshed alone"),
              std::string::npos)
        << surfaceHost.Warnings()[0];
    EXPECT_EQ(surfaceHost.CoincidentGroupCount(), 1);
    EXPECT_EQ(objects[0]->m_GroupNumber, objects[1]->m_GroupNumber);
    EXPECT_NE(objects[2]->m_GroupNumber, objects[3]->m_GroupNumber);
    const auto listed = surfaceHost.ListedFaces(0);
    ASSERT_EQ(listed.size(), 1u);
    double area = 0;
    listed[0]->GetArea(&area);
    EXPECT_NEAR(area, 25e-6, 1e-12);  // square metres
    for (int i : {2, 3}) EXPECT_TRUE(surfaceHost.ListedFaces(i).empty()) << i;
    ASSERT_TRUE(surfaceHost.Mesh(objects, 2.0, nullptr));
    for (int i = 0; i < 4; ++i) ExpectClosedAndOriented(*objects[i]);
    const auto a = NodesInSquare(*objects[0], 10.0, 5, 10, 5, 10);
    EXPECT_GE(a.size(), 9u);
    EXPECT_EQ(a, NodesInSquare(*objects[1], 10.0, 5, 10, 5, 10));
}

// A skin: the faces of the box from (x0, y0, z0) to (x1, y1, z1) but its bottom, as an open
// shell (a body of its own).
TopoDS_Shape OpenSkin(double x0, double y0, double z0, double x1, double y1, double z1) {
    BRepPrimAPI_MakeBox box(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1));
    const TopoDS_Face bottom = box.BottomFace();
    TopoDS_Shell shell;
    BRep_Builder builder;
    builder.MakeShell(shell);
    for (TopExp_Explorer f(box.Shape(), TopAbs_FACE); f.More(); f.Next())
        if (!f.Current().IsSame(bottom)) builder.Add(shell, f.Current());
    return shell;
}

// A closed box and an open skin over its sides and top, just outside it and within the contact
// tolerance: they are one group of touching bodies, but they share no face, so no face of
// either is listed as touching the other. Each keeps its own mesh: the box ends closed with its
// own area and faces, the skin with its own area.
TEST_F(MultiBodyRequest, ABodyOnlyNearAnOpenSkinSharesNoFaceWithIt) {
    const double gap = 0.008;  // below the contact tolerance of 0.01 mm
    AddBox(0, 0, 0, 10, 10, 10);
    double bounds[6];
    CArray<int> none;
    COCCGeometry().ImportShapeObjects(
        objects, OpenSkin(-gap, -gap, 2, 10 + gap, 10 + gap, 10 + gap), bounds[0], bounds[1],
        bounds[2], bounds[3], bounds[4], bounds[5], -1, false, none, none, false);
    ASSERT_EQ(objects.GetSize(), 2);
    CSurfaceHost surfaceHost;
    std::string error;
    ASSERT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
    EXPECT_EQ(objects[0]->m_GroupNumber, objects[1]->m_GroupNumber);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(surfaceHost.ListedFaces(i).empty()) << i;
    ASSERT_TRUE(surfaceHost.Mesh(objects, 2.0, nullptr));
    const CSurfaceData& box = *objects[0];
    EXPECT_EQ(box.m_State, CSurfaceData::kCadMeshed);
    ExpectClosedAndOriented(box);
    EXPECT_NEAR(Area(box), 600.0, 1e-6);
    std::set<int> tags;
    for (const CTriangleData* f : box.m_FaceArray) tags.insert(f->m_CadFaceTag);
    EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
    const double side = 10 + 2 * gap, height = 8 + gap;
    EXPECT_NEAR(Area(*objects[1]), side * side + 4 * side * height, 1e-4);
}

// The log lines of a recording view that contain `text`.
int LinesWith(const CRecordingView& view, const wchar_t* text) {
    int n = 0;
    for (const auto& m : view.Messages())
        if (m.message == hostview::MSG_LOG_LINE && m.text.Find(text) >= 0) ++n;
    return n;
}

TEST_F(MultiBodyRequest, ASingleBodyGroupMeshesItsFirstVisibleObjectAndNamesTheOthers) {
    HostViewScope hostView;
    AddBox(0, 0, 0, 10, 10, 10);
    AddBox(30, 0, 0, 40, 10, 10);
    CSurfaceHost surfaceHost;
    std::string error;
    ASSERT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
    // The second body carries the first one's group number: only the first is meshed.
    objects[1]->m_GroupNumber = objects[0]->m_GroupNumber;
    ASSERT_TRUE(surfaceHost.Mesh(objects, 3.0, nullptr));
    EXPECT_EQ(objects[0]->m_State, CSurfaceData::kCadMeshed);
    ExpectClosedAndOriented(*objects[0]);
    EXPECT_EQ(objects[1]->m_State, CSurfaceData::kCadNotMeshed);
    EXPECT_TRUE(objects[1]->m_FaceArray.empty());
    EXPECT_EQ(LinesWith(hostView.view, L"object 2 not meshed"), 1);
    EXPECT_EQ(LinesWith(hostView.view, L"object 1 not meshed"), 0);
}

// The lowest x of the mesh a session computed.
double LowestX(lattix_facetor_session_t* session) {
    lattix_mesh_t* mesh = nullptr;
    lattix_facetor_data_get_mesh(session, &mesh);
    int count = 0;
    lattix_mesh_get_vertex_count(mesh, &count);
    double lowest = HUGE_VAL;
    for (int i = 1; i <= count; ++i) {
        double xyz[3] = {0, 0, 0};
        lattix_mesh_get_vertex_coordinates(mesh, i, xyz);
        lowest = std::min(lowest, xyz[0]);
    }
    lattix_facetor_data_regain_mesh(session, mesh);
    return lowest;
}

// The distance between the left sides of the boxes NamingComputeThatFails tells apart.
double g_BoxSpacing = 10.0;

// A compute that meshes for real, names its body through the run's messages ("body n", n
// from the mesh's lowest x: boxes g_BoxSpacing apart from x = 0), and answers a failure; the
// first body's run takes longest, so runs side by side end out of body order.
int NamingComputeThatFails(lattix_facetor_session_t* session) {
    lattix_facetor_compute_mesh(session);
    const long body = std::lround(LowestX(session) / g_BoxSpacing) + 1;
    if (body == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // An unknown parameter comes back as a message naming it.
    lattix_facetor_set_param(session, ("body " + std::to_string(body)).c_str(), "1");
    return -1;
}

// Bodies meshed side by side (three of a group, three lone bodies, or two groups of touching
// bodies and a lone body, the groups run at once) still reach the host one after another in
// body order: each body's messages (through the mesher log and the progress bar) and then its
// log line, whatever order their runs end in; the host hears the same at one thread.
TEST_F(MultiBodyRequest, BodiesMeshedSideBySideReportInBodyOrder) {
    g_BoxSpacing = 10.0;
    const struct {
        const char* name;
        std::vector<double> left;  // the boxes' left sides, g_BoxSpacing apart or more
        bool stepsPerBody;         // few enough bodies for each to move the bar by a percent
    } layouts[] = {
        {"touching in a row", {0, 10, 20}, true},
        {"apart", {0, 20, 40}, true},
        {"two touching pairs and a lone box", {0, 10, 30, 40, 60}, false},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<std::wstring> heard[2];  // at one thread, at three
        std::string logs[2];
        for (int run = 0; run < 2; ++run) {
            HostViewScope hostView;
            for (double x : layout.left) AddBox(x, 0, 0, x + 10, 10, 10);
            FcxSessionCalls calls;
            calls.Compute = NamingComputeThatFails;
            const FcxSessionCallsScope stand_in(calls);
            const ThreadBudgetScope budget(run == 0 ? 1 : 3);
            Mesh(2.0);

            // The log lines in order, each body's after the progress its messages gave.
            std::vector<std::wstring> lines;
            int stepsBefore = 0;
            for (const auto& m : hostView.view.Messages()) {
                if (m.message == hostview::MSG_LOG_LINE && m.text.Find(L"not meshed") >= 0) {
                    lines.push_back(std::wstring(m.text.GetString()));
                    heard[run].push_back(lines.back());
                    if (layout.stepsPerBody) {
                        EXPECT_GT(stepsBefore, 0) << "no progress before " << m.text.GetString();
                    }
                    stepsBefore = 0;
                } else if (m.message == hostview::MSG_PROGRESS_STEP) {
                    ++stepsBefore;
                    heard[run].push_back(L"step");
                }
            }
            EXPECT_EQ(lines.size(), layout.left.size());
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_NE(lines[i].find(L"object " + std::to_wstring(i + 1) + L" not meshed"),
                          std::wstring::npos)
                    << i;
            // The mesher log is emptied per body run: it ends with the last body's messages,
            // its progress before the message naming it.
            std::ifstream in(host.LogPath());
            logs[run].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const std::string& log = logs[run];
            const auto name = [](double left) {
                return "body " + std::to_string(std::lround(left / g_BoxSpacing) + 1);
            };
            for (size_t i = 0; i + 1 < layout.left.size(); ++i)
                EXPECT_EQ(log.find(name(layout.left[i])), std::string::npos) << i;
            const size_t named = log.find(name(layout.left.back())),
                         progress = log.find("progress : 100%");
            EXPECT_NE(named, std::string::npos) << log;
            EXPECT_NE(progress, std::string::npos) << log;
            if (named != std::string::npos) {
                EXPECT_LT(progress, named);
            }
            for (CSurfaceData* o : objects) EXPECT_EQ(o->m_State, CSurfaceData::kCadNotMeshed);
            for (CSurfaceData* o : objects) delete o;
            objects.RemoveAll();
            geoweave_test::ResetModel();
        }
        EXPECT_TRUE(heard[1] == heard[0]);
        EXPECT_EQ(logs[1], logs[0]);
    }
}

// The parameters each body's own run was given, by the lowest x of its mesh (the group mesh's
// runs, of verbosity 1, left out), as RecordingSetParam and RecordingCompute see them.
std::mutex g_ParamsLock;
std::map<lattix_facetor_session_t*, std::map<std::string, std::string>> g_SessionParams;
std::map<long, std::map<std::string, std::string>> g_BodyRunParams;

int RecordingSetParam(lattix_facetor_session_t* session, const char* name, const char* value) {
    {
        const std::lock_guard<std::mutex> hold(g_ParamsLock);
        g_SessionParams[session][name] = value;
    }
    return lattix_facetor_set_param(session, name, value);
}

int RecordingCompute(lattix_facetor_session_t* session) {
    const int status = lattix_facetor_compute_mesh(session);
    const long x = std::lround(LowestX(session));
    const std::lock_guard<std::mutex> hold(g_ParamsLock);
    auto params = std::move(g_SessionParams[session]);
    g_SessionParams.erase(session);
    if (params["verbose"] == "3") g_BodyRunParams[x] = std::move(params);
    return status;
}

// A recording view that, as the request opens its progress bar (after the host has given
// every object its size mode, before the driver starts), runs `atStart`.
struct StartHookView : CRecordingView {
    std::function<void()> atStart;
    void OnProgressStart(int range, const CString& title) override {
        CRecordingView::OnProgressStart(range, title);
        if (atStart) atStart();
    }
};

// The size modes pass from run to run in the request's order, whatever groups run at once: a
// lone body whose object has no size mode of its own (4) runs with the modes the touching
// group before it left (global size and geometry, from the host's mode 2), never with the
// request's (local size, no geometry); with a mode of its own (0) it takes that one.
TEST_F(MultiBodyRequest, SizeModesPassFromGroupToGroupInTheRequestsOrder) {
    const struct {
        int loneMode;
        const char* physical;
        const char* geometric;
    } cases[] = {{4, "global", "global"}, {0, "local", "none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loneMode);
        StartHookView view;
        CView* previousView = m_mainframwindows_view;
        CAfxHost* previousHost = AfxSetHost(&view);
        m_mainframwindows_view = &view;
        AddBox(0, 0, 0, 10, 10, 10);
        AddBox(10, 0, 0, 20, 10, 10);
        AddBox(40, 0, 0, 45, 5, 5);  // the lone body, after the group
        view.atStart = [&] { objects[2]->m_SizeMode = c.loneMode; };
        FcxSessionCalls calls;
        calls.SetParam = RecordingSetParam;
        calls.Compute = RecordingCompute;
        const FcxSessionCallsScope stand_in(calls);
        const ThreadBudgetScope budget(3);
        g_BodyRunParams.clear();
        EXPECT_TRUE(Mesh(2.0));
        m_mainframwindows_view = previousView;
        AfxSetHost(previousHost);

        ASSERT_EQ(g_BodyRunParams.size(), 3u);
        for (long x : {0L, 10L}) {
            EXPECT_EQ(g_BodyRunParams[x]["physical_size_mode"], "global") << x;
            EXPECT_EQ(g_BodyRunParams[x]["geometric_size_mode"], "global") << x;
        }
        EXPECT_EQ(g_BodyRunParams[40]["physical_size_mode"], c.physical);
        EXPECT_EQ(g_BodyRunParams[40]["geometric_size_mode"], c.geometric);
        for (CSurfaceData* o : objects) EXPECT_EQ(o->m_State, CSurfaceData::kCadMeshed);
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
    }
}

TEST_F(MultiBodyRequest, StepCountFollowsTheModeAndSelection) {
    const struct {
        const char* name;
        std::vector<int> codes;
        std::vector<int> selected;  // positions with their selection flag set
        int mode;
        int steps;
    } cases[] = {
        {"no part", {1, 2}, {}, 0, 0},
        {"one part", {-1, 3}, {}, 0, 100},
        {"part and insert", {-1, -100, 4}, {}, 0, 1700},
        {"three channels, one selected", {1, 3, 201, -1}, {1}, 1, 100},
        {"three channels, none selected", {1, 3, 201, -1}, {}, 1, 300},
        {"mould, one of two selected", {0, 2, 1}, {1}, 2, 100},
        {"unknown mode", {-1, 1, 0}, {}, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<CSurfaceData*> list;
        std::vector<std::unique_ptr<CSurfaceData>> owned;
        for (int code : c.codes) {
            owned.push_back(std::make_unique<CSurfaceData>());
            owned.back()->m_DomainCode = code;
            list.Add(owned.back().get());
        }
        for (int k : c.selected) {
            owned[static_cast<size_t>(k)]->m_bSelected = 1;
            LegacyObjectSlots[k].Selected = true;
        }
        EXPECT_EQ(COCCGeometry().FacetorStepCount(list, c.mode), c.steps);
        for (LegacyObjectSlot& slot : LegacyObjectSlots) slot.Selected = false;
    }
}

TEST_F(MultiBodyRequest, RequestResetsProgressAndEmptiesTheFailedFaces) {
    CSurfaceData* box = AddBox(0, 0, 0, 10, 10, 10);
    GeometryProgressPercent = 42;
    FailedFaceIdList.Add(3);
    IGES_GUI gui;
    CArray<int> none;
    gui.SetSelectGroupIds(none);
    double unused[6] = {};
    for (bool autoMesh : {false, true}) {
        m_VANTOR_AUTO_MESH = autoMesh;
        EXPECT_TRUE(gui.DoFacetor(objects, unused[0], unused[1], unused[2], unused[3], unused[4],
                                  unused[5], 0, 2, 2.0, 0, 0, 2, 2.0, 0, 0, 2, 2.0, 0, 0, 2, 2.0, 0,
                                  0, false, false, 0.0));
        EXPECT_EQ(GeometryProgressPercent, 0);
        EXPECT_TRUE(FailedFaceIdList.IsEmpty());
        EXPECT_FALSE(FacetorBusy);
    }
    // No group selected: nothing meshed.
    EXPECT_TRUE(box->m_FaceArray.empty());
}

TEST_F(MultiBodyRequest, RunnerObjectsInModeZeroAreJoinedNotMeshed) {
    // Without runner lines there is nothing to join: the request meshes nothing and the runner
    // becomes a part object.
    HostViewScope hostView;
    CSurfaceData* part = AddBox(0, 0, 0, 10, 10, 10);
    CSurfaceData* runner = AddBox(20, 0, 0, 22, 2, 2, -200);
    FailedFaceIdList.Add(7);
    CSurfaceHost surfaceHost;
    std::string error;
    ASSERT_TRUE(surfaceHost.Prepare(objects, &error)) << error;
    EXPECT_TRUE(surfaceHost.Mesh(objects, 2.0, nullptr));
    EXPECT_EQ(runner->m_DomainCode, -1);
    EXPECT_NE(part->m_State, CSurfaceData::kCadMeshed);
    EXPECT_TRUE(part->m_FaceArray.empty());
    EXPECT_TRUE(FailedFaceIdList.IsEmpty());
    EXPECT_FALSE(FacetorBusy);
    EXPECT_EQ(hostView.view.Count(CRecordingView::kMessageBox), 0);
}

TEST_F(MultiBodyRequest, DeleteFacetorStopClearsTheResultsOfTheModesSlots) {
    const int codes[] = {-1, 1, 0, 201};
    // Which slots each mode clears.
    const struct {
        int mode;
        std::vector<bool> cleared;
    } cases[] = {{0, {true, false, false, false}},
                 {1, {false, true, false, true}},
                 {2, {false, false, true, false}},
                 {4, {false, false, false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        LegacyLastSlot = 3;
        for (int s = 0; s < 4; ++s) {
            LegacyObjectSlot& slot = LegacyObjectSlots[s];
            slot.TypeCode = codes[s];
            slot.DoSurf = true;
            slot.PointCount = 3, slot.TriangleCount = 1;
            slot.Points.assign(9, 1.0);
            slot.Triangles = {1, 2, 3};
            slot.FaceFlags = {1};
        }
        IGES_GUI().DeleteFacetorStop(c.mode);
        for (int s = 0; s < 4; ++s) {
            const LegacyObjectSlot& slot = LegacyObjectSlots[s];
            EXPECT_EQ(slot.Points.empty(), c.cleared[s]) << s;
            EXPECT_EQ(slot.Triangles.empty() && slot.TriangleCount == 0 && !slot.DoSurf,
                      c.cleared[s])
                << s;
            EXPECT_EQ(slot.TypeCode, codes[s]);  // the slot itself stays
        }
    }
    // With no slot in use nothing is touched.
    LegacyLastSlot = -1;
    LegacyObjectSlots[0].Points.assign(3, 1.0);
    IGES_GUI().DeleteFacetorStop(0);
    EXPECT_FALSE(LegacyObjectSlots[0].Points.empty());
}

// \name Required points

FacetorRestrictPt Point(int kind, int face, int edge, double t, double u, double v) {
    FacetorRestrictPt p;
    p.Kind = kind, p.FaceNumber = face, p.EdgeNumber = edge, p.t = t, p.u = u, p.v = v;
    return p;
}

TEST(RequiredPoints, SortOrdersByTheKindsKeys) {
    CArray<FacetorRestrictPt> points;
    for (const auto& p : {Point(2, 2, 0, 0, 0.5, 0.9), Point(2, 1, 0, 0, 0.5, 0.1),
                          Point(2, 2, 0, 0, 0.5, 0.2), Point(2, 2, 0, 0, 0.1, 0.7)})
        points.Add(p);
    COCCGeometry worker;
    CArray<FacetorRestrictPt> unchanged(points);
    worker.SortRequiredPoints(unchanged, 9);
    EXPECT_EQ(unchanged[0].v, 0.9);

    worker.SortRequiredPoints(points, 2);
    const double expectedV[] = {0.1, 0.7, 0.2, 0.9};  // face 1, then face 2 by u, then v
    for (int i = 0; i < 4; ++i) EXPECT_EQ(points[i].v, expectedV[i]) << i;

    worker.SortRequiredPoints(points, 3);  // face, then v, then u
    const double byV[] = {0.1, 0.2, 0.7, 0.9};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(points[i].v, byV[i]) << i;

    CArray<FacetorRestrictPt> edges;
    for (const auto& p : {Point(1, 3, 2, 0.7, 0, 0), Point(1, 3, 1, 0.9, 0, 0),
                          Point(1, 3, 2, 0.1, 0, 0), Point(1, 1, 5, 0.5, 0, 0)})
        edges.Add(p);
    worker.SortRequiredPoints(edges, 1);
    const double expectedT[] = {0.5, 0.9, 0.1, 0.7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edges[i].t, expectedT[i]) << i;
}

// A surface of the given triangles (millimetres), relations built.
std::unique_ptr<CSurfaceData> Soup(const std::vector<std::array<Vec3f, 3>>& triangles) {
    auto s = std::make_unique<CSurfaceData>();
    for (const auto& t : triangles) {
        auto* face = new CTriangleData;
        for (int k = 0; k < 3; ++k) {
            auto* v = new CVertexData;
            v->m_Position = t[static_cast<size_t>(k)];
            s->m_VertexArray.push_back(v);
            face->m_Vertex[k] = v;
        }
        s->m_FaceArray.push_back(face);
    }
    s->UpdateHashTable(nullptr);
    return s;
}

// The vertex numbers the group mesh's triangles use.
std::set<int> UsedVertices(const FcxGroupMesh& mesh) {
    std::set<int> used;
    for (const auto& t : mesh.Triangles) used.insert(t.begin(), t.end());
    return used;
}

TEST(RequiredPoints, GroupMeshWeldsBelowSinglePrecisionAndDropsCollapsedTriangles) {
    const double tiny = 1e-7;  // mm: below single precision of metres near 0.01
    auto s = Soup({{Vec3f(10, 0, 0), Vec3f(20, 0, 0), Vec3f(10, 10, 0)},
                   {Vec3f(20, 0, 0), Vec3f(20, 10, 0), Vec3f(10 + tiny, 10, 0)},
                   // collapses: two corners weld together
                   {Vec3f(10, 0, 0), Vec3f(10 + tiny, 0, 0), Vec3f(20, 10, 0)},
                   // the two zeros are one position
                   {Vec3f(0, 0, 0), Vec3f(-0.0, 5, 0), Vec3f(-0.0, 0, -0.0)}});
    FcxGroupMesh mesh;
    BuildFcxGroupMesh(s.get(), mesh);
    ASSERT_EQ(mesh.Triangles.size(), 2u);
    EXPECT_EQ(UsedVertices(mesh).size(), 4u);  // the diagonal's ends are shared
    EXPECT_EQ(mesh.Tree.Size(), 2u);
    // Positions are metres, rounded to single precision.
    EXPECT_EQ(mesh.Vertices[0][0], static_cast<double>(static_cast<float>(0.01)));
    // Every triangle is found from a box around its first corner.
    for (size_t t = 0; t < mesh.Triangles.size(); ++t) {
        const auto& p = mesh.Vertices[static_cast<size_t>(mesh.Triangles[t][0] - 1)];
        std::set<size_t> met;
        mesh.Tree.ForEachMeeting({{p[0], p[1], p[2]}, {p[0], p[1], p[2]}},
                                 [&](size_t i) { met.insert(i); });
        EXPECT_EQ(met.count(t), 1u) << "triangle " << t;
    }
}

// A soup of many triangles over few positions, as a group mesh's copies of shared faces give:
// positions repeated, some apart by less than single precision, zeros of both signs, one
// corner that is not a number, collapsed triangles, and every seventh triangle tagged 7.
std::unique_ptr<CSurfaceData> CrowdedSoup() {
    std::vector<Vec3f> at;
    for (int i = 0; i < 60; ++i) at.emplace_back((i % 5) * 2.0, (i / 5 % 4) * 3.0, (i / 20) * 4.0);
    at.emplace_back(-0.0, 3.0, -0.0);         // welds to (0, 3, 0)
    at.emplace_back(2.0 + 1e-7, 0.0, 0.0);    // welds to (2, 0, 0)
    at.emplace_back(std::nan(""), 1.0, 1.0);  // never welded
    at.emplace_back(-0.0, -0.0, -0.0);        // welds to the origin
    std::vector<std::array<Vec3f, 3>> triangles;
    unsigned int r = 12345u;
    const auto pick = [&] {
        r = r * 1103515245u + 12345u;
        return at[(r >> 8) % at.size()];
    };
    for (int t = 0; t < 4000; ++t) triangles.push_back({pick(), pick(), pick()});
    auto s = Soup(triangles);
    for (size_t t = 0; t < s->m_FaceArray.size(); t += 7) s->m_FaceArray[t]->m_CadFaceTag = 7;
    return s;
}

// Bit-for-bit equality of two group meshes' vertices (zeros' signs included) and triangles.
void ExpectSameWelding(const FcxGroupMesh& a, const FcxGroupMesh& b, const std::string& what) {
    ASSERT_EQ(a.Vertices.size(), b.Vertices.size()) << what;
    EXPECT_EQ(std::memcmp(a.Vertices.data(), b.Vertices.data(),
                          a.Vertices.size() * sizeof(a.Vertices[0])),
              0)
        << what;
    EXPECT_EQ(a.Triangles, b.Triangles) << what;
}

// The same, and their trees' boxes too.
void ExpectSameGroupMesh(const FcxGroupMesh& a, const FcxGroupMesh& b, const std::string& what) {
    ExpectSameWelding(a, b, what);
    ASSERT_EQ(a.Tree.Size(), b.Tree.Size()) << what;
    for (size_t i = 0; i < a.Tree.Size(); ++i)
        ASSERT_EQ(std::memcmp(&a.Tree.BoxOf(i), &b.Tree.BoxOf(i), sizeof(FlatBoxTree::Box)), 0)
            << what << ", box " << i;
}

// The group mesh is the same whatever the thread budget: vertices numbered as the corners first
// bring them, each at its first corner's position (its zeros' signs included), triangles in
// face order. The expected mesh is made here by one pass over the corners.
TEST(RequiredPoints, GroupMeshIsTheSameAtEveryThreadBudget) {
    auto s = CrowdedSoup();
    FcxGroupMesh expected;
    std::map<std::array<float, 3>, int> seen;
    for (const CTriangleData* f : s->m_FaceArray) {
        if (f->m_CadFaceTag == 7) continue;
        std::array<int, 3> v;
        for (int k = 0; k < 3; ++k) {
            const Vec3f& p = f->m_Vertex[k]->m_Position;
            const std::array<float, 3> m = {static_cast<float>(p.x * 0.001),
                                            static_cast<float>(p.y * 0.001),
                                            static_cast<float>(p.z * 0.001)};
            const std::array<float, 3> key = {m[0] + 0.0f, m[1] + 0.0f, m[2] + 0.0f};
            const bool weld = !std::isnan(m[0]) && !std::isnan(m[1]) && !std::isnan(m[2]);
            const auto found = weld ? seen.find(key) : seen.end();
            if (found != seen.end()) {
                v[static_cast<size_t>(k)] = found->second;
                continue;
            }
            expected.Vertices.push_back(m);
            v[static_cast<size_t>(k)] = expected.VertexCount();
            if (weld) seen.emplace(key, expected.VertexCount());
        }
        if (v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) expected.Triangles.push_back(v);
    }
    ASSERT_GT(expected.Triangles.size(), 2000u);
    // The soup welds to its 62 positions and one vertex per corner that is not a number.
    ASSERT_LT(expected.Vertices.size(), 300u);
    for (unsigned int budget : {1u, 4u, 3u}) {
        const ThreadBudgetScope scope(budget);
        FcxGroupMesh mesh;
        BuildFcxGroupMesh(s.get(), mesh, {7});
        const std::string what = "budget " + std::to_string(budget);
        ExpectSameWelding(mesh, expected, what);
        // Tree item t is triangle t, its box the one of its welded corners (zeros compare equal;
        // a triangle with a corner that is not a number has no box to compare).
        ASSERT_EQ(mesh.Tree.Size(), mesh.Triangles.size()) << what;
        for (size_t t = 0; t < mesh.Triangles.size(); ++t) {
            const FlatBoxTree::Box& b = mesh.Tree.BoxOf(t);
            for (int k = 0; k < 3; ++k) {
                std::vector<double> c;
                for (int v : mesh.Triangles[t])
                    c.push_back(mesh.Vertices[static_cast<size_t>(v - 1)][k]);
                if (std::any_of(c.begin(), c.end(), [](double x) { return std::isnan(x); }))
                    continue;
                EXPECT_EQ(b.lo[k], *std::min_element(c.begin(), c.end())) << what << ", " << t;
                EXPECT_EQ(b.hi[k], *std::max_element(c.begin(), c.end())) << what << ", " << t;
            }
        }
        FcxGroupMesh single;
        {
            const ThreadBudgetScope one(1);
            BuildFcxGroupMesh(s.get(), single, {7});
        }
        ExpectSameGroupMesh(mesh, single, what);
    }
}

// Face table of a plate (body 1, top face 3) under two blocks (bodies 2 and 3, bottom faces
// 7 and 12), and of two blocks touching side by side with the higher body listed first.
TEST(RequiredPoints, ContactFacesKeepTheCopyTheRepairTakesAndTheOthersGiveNoPoints) {
    std::vector<FaceCoincidence> pairs = {{1, 3}, {2, 7}, {3, 12}, {5, 20}, {4, 15}};
    const auto set = [&](std::initializer_list<int> which) {
        GHashTable* t = g_hash_table_new(g_direct_hash, g_direct_equal);
        for (int k : which) g_hash_table_add(t, &pairs[static_cast<size_t>(k)]);
        return t;
    };
    GHashTable* table =
        g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr,
                              reinterpret_cast<GDestroyNotify>(g_hash_table_destroy));
    g_hash_table_insert(table, GINT_TO_POINTER(3), set({0, 1, 2}));
    g_hash_table_insert(table, GINT_TO_POINTER(7), set({0, 1}));
    g_hash_table_insert(table, GINT_TO_POINTER(12), set({0, 2}));
    g_hash_table_insert(table, GINT_TO_POINTER(20), set({3, 4}));
    g_hash_table_insert(table, GINT_TO_POINTER(15), set({4, 3}));
    EXPECT_EQ(DuplicateContactFaceTags(table), (std::set<int>{7, 12, 20}));
    EXPECT_TRUE(DuplicateContactFaceTags(nullptr).empty());
    // With the combined mesh's areas the blocks' bottoms are kept (they lie wholly in their
    // contacts, the plate's top does not), as the overlap repair copies them; faces of one
    // area within 1 % still go by body.
    EXPECT_EQ(DuplicateContactFaceTags(
                  table, {{3, 720.0}, {7, 80.0}, {12, 60.0}, {20, 100.0}, {15, 100.5}}),
              (std::set<int>{3, 20}));
    g_hash_table_destroy(table);

    // The skipped copy's triangles and the nodes only they use are left out of the tree.
    auto s = Soup({{Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(0, 10, 0)},
                   {Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(5, 1, 0)}});
    s->m_FaceArray[0]->m_CadFaceTag = 3;
    s->m_FaceArray[1]->m_CadFaceTag = 7;
    FcxGroupMesh mesh;
    BuildFcxGroupMesh(s.get(), mesh, {7});
    EXPECT_EQ(mesh.Triangles.size(), 1u);
    EXPECT_EQ(mesh.VertexCount(), 3);
}

TEST(RequiredPoints, NodesOnAListedFaceBecomeEdgeAndFacePoints) {
    surfacemesh_test::HostScope scope;
    auto doc = surfacemesh_test::OpenDocument(surfacemesh_test::Box(10, 10, 10));
    auto bodies = surfacemesh_test::Bodies(doc);
    ASSERT_EQ(bodies.size(), 1u);
    bodies[0]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 1);
    CComPtr<IForgeFace> face = surfacemesh_test::FaceOnPlane(bodies[0], 10.0);
    ASSERT_TRUE(face);
    face->SetEntityId(static_cast<LONG>(ForgeEntityKey), 4);
    LONG e = 0;
    for (const auto& edge : surfacemesh_test::Edges(bodies[0]))
        edge->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++e);
    // Nodes on x = 10: a corner (on two edges), the middle of an edge, one inside; one node
    // off the face.
    auto mesh = Soup({{Vec3f(10, 0, 0), Vec3f(10, 5, 0), Vec3f(10, 5, 5)},
                      {Vec3f(10, 5, 5), Vec3f(10, 5, 0), Vec3f(13, 5, 0)}});
    FcxGroupMesh group;
    BuildFcxGroupMesh(mesh.get(), group);
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(listed, GINT_TO_POINTER(4), face.p());
    CArray<FacetorRestrictPt> points;
    COCCGeometry().CollectRequiredPointsOnBody(bodies[0], group, listed, points);
    g_hash_table_destroy(listed);

    // The parameters are the mesher's too (millimetres): the host curve or surface evaluated
    // at them, through the converting calls, gives the point back.
    const auto edges = surfacemesh_test::Edges(bodies[0]);
    CComPtr<IForgeSurface> surface;
    face->GetSurface(&surface);
    for (int i = 0; i < points.GetSize(); ++i) {
        const FacetorRestrictPt& p = points[i];
        SCOPED_TRACE(testing::Message() << "point " << i << " kind " << p.Kind);
        double at[3 * 10] = {};
        if (p.Kind == 1) {
            ASSERT_GE(p.EdgeNumber, 1);
            CComPtr<IForgeCurve> curve;
            edges[static_cast<size_t>(p.EdgeNumber - 1)]->GetCurve(&curve);
            ASSERT_EQ(EvaluateFcxCurve(curve, p.t, 0, at), 0);
        } else {
            ASSERT_EQ(EvaluateFcxSurface(surface, p.u, p.v, 0, 0, at), 0);
        }
        EXPECT_NEAR(at[0], p.x, 1e-6);
        EXPECT_NEAR(at[1], p.y, 1e-6);
        EXPECT_NEAR(at[2], p.z, 1e-6);
    }

    int corner = 0, edgeMiddle = 0, inside = 0;
    for (int i = 0; i < points.GetSize(); ++i) {
        const FacetorRestrictPt& p = points[i];
        EXPECT_EQ(p.FaceNumber, 4);
        EXPECT_EQ(p.ObjectIndex, 0);
        EXPECT_NEAR(p.x, 10.0, 1e-6);  // millimetres
        if (std::abs(p.y) < 1e-6 && std::abs(p.z) < 1e-6) {
            ++corner;
            EXPECT_EQ(p.Kind, 1);
        }
        if (std::abs(p.y - 5) < 1e-6 && std::abs(p.z) < 1e-6) {
            ++edgeMiddle;
            EXPECT_EQ(p.Kind, 1);
        }
        if (std::abs(p.y - 5) < 1e-6 && std::abs(p.z - 5) < 1e-6) {
            ++inside;
            EXPECT_EQ(p.Kind, 2);
            EXPECT_EQ(p.EdgeNumber, 0);
        }
    }
    EXPECT_EQ(corner, 2);  // one point per edge within reach
    EXPECT_EQ(edgeMiddle, 1);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(points.GetSize(), 4);
}

// The required points of a body's listed faces taken from a group mesh at each thread budget.
void CollectAtBudgets(const CComPtr<IForgeBody>& body, const FcxGroupMesh& group,
                      GHashTable* listed, std::initializer_list<unsigned int> budgets,
                      std::map<unsigned int, CArray<FacetorRestrictPt>>& points) {
    for (unsigned int threads : budgets) {
        const ThreadBudgetScope budget(threads);
        COCCGeometry().CollectRequiredPointsOnBody(body, group, listed, points[threads]);
    }
}

// The same points in the same order, to the bit.
void ExpectSamePoints(const CArray<FacetorRestrictPt>& got, const CArray<FacetorRestrictPt>& one) {
    ASSERT_EQ(got.GetSize(), one.GetSize());
    for (int i = 0; i < one.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const FacetorRestrictPt &a = one[i], &b = got[i];
        EXPECT_EQ(std::make_tuple(a.x, a.y, a.z, a.t, a.u, a.v),
                  std::make_tuple(b.x, b.y, b.z, b.t, b.u, b.v));
        EXPECT_EQ(std::make_tuple(a.Kind, a.FaceNumber, a.EdgeNumber, a.ObjectIndex),
                  std::make_tuple(b.Kind, b.FaceNumber, b.EdgeNumber, b.ObjectIndex));
    }
}

// A cylinder (axis at x = 1, y = 2, radius 10, top at z = 23) with every face listed. The
// curved face's box holds the top disk, so its search meets the disk's nodes too: each node
// still gives its points to the face it lies on, a node on the rim (on both faces) to the
// first of them in the body's order only, and the points are the same, in the same order,
// whatever the thread budget.
TEST(RequiredPoints, EveryNodeGoesToTheFirstFaceItLiesOnAtAnyThreadCount) {
    surfacemesh_test::HostScope scope;
    auto doc = surfacemesh_test::OpenDocument(forge_test::MakeCylinder());
    auto bodies = surfacemesh_test::Bodies(doc);
    ASSERT_EQ(bodies.size(), 1u);
    bodies[0]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 1);
    const CComPtr<IForgeFace> top = surfacemesh_test::FaceOnPlane(bodies[0], 23.0, true);
    ASSERT_TRUE(top);
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    LONG number = 0, topNumber = 0, firstCurved = 0;
    for (const auto& face : surfacemesh_test::Faces(bodies[0])) {
        face->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++number);
        g_hash_table_insert(listed, GINT_TO_POINTER(number), face.p());
        if (face.p() == top.p()) topNumber = number;
        double box[6];
        face->GetBox(box);
        if (firstCurved == 0 && box[5] - box[2] > 1e-9) firstCurved = number;
    }
    // The case that matters: a face whose box holds the disk is searched first.
    ASSERT_LT(firstCurved, topNumber);
    LONG e = 0;
    for (const auto& edge : surfacemesh_test::Edges(bodies[0]))
        edge->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++e);
    // Five nodes inside the disk, one on its rim, four on the curved face half way up; each
    // triangle lies on one face (the curved face is split in two along y = 2), so the rim
    // node has a triangle on the disk and one on the curved face.
    auto mesh = Soup({{Vec3f(1, 2, 23), Vec3f(3, 2, 23), Vec3f(1, 4, 23)},
                      {Vec3f(1, 12, 23), Vec3f(2, 3, 23), Vec3f(0, 3, 23)},
                      {Vec3f(1, 12, 23), Vec3f(1, 12, 13), Vec3f(-9, 2, 13)},
                      {Vec3f(-9, 2, 13), Vec3f(1, -8, 13), Vec3f(11, 2, 13)}});
    FcxGroupMesh group;
    BuildFcxGroupMesh(mesh.get(), group);

    std::map<unsigned int, CArray<FacetorRestrictPt>> points;  // by thread budget
    CollectAtBudgets(bodies[0], group, listed, {1u, 4u}, points);
    g_hash_table_destroy(listed);

    // Per node (rounded millimetres): the faces its points name, and their kinds.
    std::map<std::tuple<long, long, long>, std::set<int>> faces, kinds;
    const CArray<FacetorRestrictPt>& one = points[1];
    for (int i = 0; i < one.GetSize(); ++i) {
        const FacetorRestrictPt& p = one[i];
        const auto at = std::make_tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
        faces[at].insert(p.FaceNumber);
        kinds[at].insert(p.Kind);
    }
    EXPECT_EQ(faces.size(), 10u);  // no node lost
    for (const auto& at :
         {std::make_tuple(1L, 2L, 23L), std::make_tuple(3L, 2L, 23L), std::make_tuple(1L, 4L, 23L),
          std::make_tuple(2L, 3L, 23L), std::make_tuple(0L, 3L, 23L)}) {
        EXPECT_EQ(faces[at], std::set<int>{static_cast<int>(topNumber)});
        EXPECT_EQ(kinds[at], std::set<int>{2});
    }
    const auto rim = std::make_tuple(1L, 12L, 23L);
    EXPECT_EQ(faces[rim].size(), 1u);
    EXPECT_NE(faces[rim].count(static_cast<int>(topNumber)), 1u);
    EXPECT_EQ(kinds[rim], std::set<int>{1});
    for (const auto& at : {std::make_tuple(1L, 12L, 13L), std::make_tuple(-9L, 2L, 13L),
                           std::make_tuple(1L, -8L, 13L), std::make_tuple(11L, 2L, 13L)}) {
        EXPECT_EQ(faces[at].size(), 1u);
        EXPECT_EQ(faces[at].count(static_cast<int>(topNumber)), 0u);
    }

    ExpectSamePoints(points[4], one);
}

// A cylinder (axis at x = 1, y = 2, radius 10, from z = 3 to 23) under a group mesh of its
// whole surface: rings of 1,024 nodes around the curved face at its foot, middle and top, and
// on each disk a ring 0.0001 mm inside its rim, fanned to the centre. The inner rings lie
// within the disks' boundary polygons' sag, where a face's classifier takes its slow, stateful
// way. Each disk meets over 2,000 nodes in its box, each half of the curved face over 3,000:
// over 120 chunks of the loop's 16, many for each of eight threads, which classify against
// the same face at once. The points are those of one thread.
TEST(RequiredPoints, EightThreadsSharingFacesGiveTheOneThreadPoints) {
    surfacemesh_test::HostScope scope;
    auto doc = surfacemesh_test::OpenDocument(forge_test::MakeCylinder());
    auto bodies = surfacemesh_test::Bodies(doc);
    ASSERT_EQ(bodies.size(), 1u);
    bodies[0]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 1);
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    LONG number = 0;
    for (const auto& face : surfacemesh_test::Faces(bodies[0])) {
        face->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++number);
        g_hash_table_insert(listed, GINT_TO_POINTER(number), face.p());
    }
    LONG e = 0;
    for (const auto& edge : surfacemesh_test::Edges(bodies[0]))
        edge->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++e);
    constexpr int kAround = 1024;
    const auto at = [](int i, double r, double z) {
        const double a = 2.0 * M_PI * i / kAround;
        return Vec3f(1 + r * std::cos(a), 2 + r * std::sin(a), z);
    };
    const double inner = 10 - 1e-4;
    std::vector<std::array<Vec3f, 3>> triangles;
    for (int i = 0; i < kAround; ++i) {
        for (const auto& [z0, z1] : {std::make_pair(3.0, 13.0), std::make_pair(13.0, 23.0)}) {
            triangles.push_back({at(i, 10, z0), at(i + 1, 10, z0), at(i + 1, 10, z1)});
            triangles.push_back({at(i, 10, z0), at(i + 1, 10, z1), at(i, 10, z1)});
        }
        for (const auto& [z, up] : {std::make_pair(3.0, false), std::make_pair(23.0, true)}) {
            const Vec3f centre(1, 2, z);
            const int a = up ? i : i + 1, b = up ? i + 1 : i;
            triangles.push_back({centre, at(a, inner, z), at(b, inner, z)});
            triangles.push_back({at(a, inner, z), at(a, 10, z), at(b, 10, z)});
            triangles.push_back({at(a, inner, z), at(b, 10, z), at(b, inner, z)});
        }
    }
    auto mesh = Soup(triangles);
    FcxGroupMesh group;
    BuildFcxGroupMesh(mesh.get(), group);
    const int nodes = 5 * kAround + 2;
    ASSERT_EQ(group.VertexCount(), nodes);

    std::map<unsigned int, CArray<FacetorRestrictPt>> points;  // by thread budget
    CollectAtBudgets(bodies[0], group, listed, {1u, 8u}, points);
    g_hash_table_destroy(listed);
    // Each node gives one point or more (the inner rings' on the rims, within reach).
    EXPECT_GE(points[1].GetSize(), nodes);
    ExpectSamePoints(points[8], points[1]);
}

// The top rim of a cylinder (axis at x = 1, y = 2, radius 10, top at z = 23) as a group mesh
// holds it when the body touching the top disk discretised its copy of the rim apart: the
// kept copy's fan on the disk, and a second row of rim nodes 0.004 mm along from the first,
// whose triangles run down the curved face. The disk takes the first row only; the second,
// taken too, would make each body mesh the tiny gaps between the rows.
TEST(RequiredPoints, ARimTakesTheNodesOfTheFacesOwnMeshNotAnotherRowBesideThem) {
    surfacemesh_test::HostScope scope;
    auto doc = surfacemesh_test::OpenDocument(forge_test::MakeCylinder());
    auto bodies = surfacemesh_test::Bodies(doc);
    ASSERT_EQ(bodies.size(), 1u);
    bodies[0]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 1);
    LONG number = 0;
    for (const auto& face : surfacemesh_test::Faces(bodies[0]))
        face->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++number);
    LONG e = 0;
    for (const auto& edge : surfacemesh_test::Edges(bodies[0]))
        edge->SetEntityId(static_cast<LONG>(ForgeEntityKey), ++e);
    const CComPtr<IForgeFace> top = surfacemesh_test::FaceOnPlane(bodies[0], 23.0, true);
    ASSERT_TRUE(top);
    const LONG topNumber = surfacemesh_test::IdOf(top.p());

    const auto rim = [](double degrees, double z) {
        const double a = degrees * M_PI / 180.0;
        return Vec3f(1 + 10 * std::cos(a), 2 + 10 * std::sin(a), z);
    };
    const double apart = 0.004 / 10 * 180.0 / M_PI;  // 0.004 mm along the rim, in degrees
    std::vector<std::array<Vec3f, 3>> triangles;
    std::set<std::tuple<long, long, long>> kept, other;
    const auto key = [](const Vec3f& p) {
        return std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4),
                               std::lround(p.z * 1e4));
    };
    for (int k = 0; k < 9; ++k) {
        const double a = 10.0 + 40.0 * k, b = a + 40.0;
        triangles.push_back({Vec3f(1, 2, 23), rim(a, 23), rim(b, 23)});
        triangles.push_back({rim(a + apart, 23), rim(b + apart, 23), rim(a + apart, 20)});
        kept.insert(key(rim(a, 23)));
        other.insert(key(rim(a + apart, 23)));
    }
    auto mesh = Soup(triangles);
    FcxGroupMesh group;
    BuildFcxGroupMesh(mesh.get(), group);
    GHashTable* listed = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(listed, GINT_TO_POINTER(topNumber), top.p());
    CArray<FacetorRestrictPt> points;
    COCCGeometry().CollectRequiredPointsOnBody(bodies[0], group, listed, points);
    g_hash_table_destroy(listed);

    std::set<std::tuple<long, long, long>> onRim;
    int inside = 0;
    for (int i = 0; i < points.GetSize(); ++i) {
        const FacetorRestrictPt& p = points[i];
        EXPECT_EQ(p.FaceNumber, topNumber);
        if (p.Kind == 1) onRim.insert(key(Vec3f(p.x, p.y, p.z)));
        if (p.Kind == 2) ++inside;
    }
    EXPECT_EQ(onRim, kept);
    EXPECT_EQ(inside, 1);  // the centre
}

}  // namespace
