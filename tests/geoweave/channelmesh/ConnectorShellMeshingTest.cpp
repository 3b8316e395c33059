// Connector shell meshing on small shells of known free boundary: the ring points of every
// joined end pinned, the mesher's element size and second run, the boundary cut down to the
// pinned vertices, and the refusals.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../connectors/ConnectorShapeFixtures.h"
#include "ChannelSolidFixture.h"
#include "channelmesh/internal/ConnectorShellMerge.h"
#include "common/SurfaceFixtures.h"
#include "corvane/DataModel.h"
#include "network/internal/NetworkGeometry.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/ToolObjects.h"

namespace geoweave_test {
namespace {

using connector_fixtures::Compound;
using connector_fixtures::FaceOfType;

// The node radius, and the section radius of every pipe at it.
constexpr double kRadius = 3.0;

// The open tube of the node's radius along `axis` from `from`, `length` long, its seam in the
// direction `seam` (normal to the axis).
TopoDS_Shape Tube(gp_Pnt from, gp_Dir axis, gp_Dir seam, double length) {
    return FaceOfType(BRepPrimAPI_MakeCylinder(gp_Ax2(from, axis, seam), kRadius, length).Shape(),
                      GeomAbs_Cylinder);
}

// The flat disc of the node's radius about `centre`, normal to `axis`.
TopoDS_Shape Disc(gp_Pnt centre, gp_Dir axis) {
    const TopoDS_Edge circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, axis), kRadius)).Edge();
    return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(circle).Wire()).Face();
}

// The six ring points about `centre` on the circle normal to x, from the top (+z) every 60
// degrees: a ring whose start reference runs along the top of the pipes.
std::vector<Vec3f> RingAbout(double x) {
    std::vector<Vec3f> ring;
    for (int k = 0; k < 6; ++k) {
        const double a = k * 3.141592653589793 / 3.0;
        ring.emplace_back(x, kRadius * std::sin(a), kRadius * std::cos(a));
    }
    return ring;
}

// Parameters the mesher runs were sent, "key=value", forwarded to the mesher unchanged.
std::vector<std::string> g_Sent;
int RecordParam(lattix_facetor_session_t* session, const char* key, const char* value) {
    g_Sent.push_back(std::string(key) + "=" + value);
    return lattix_facetor_set_param(session, key, value);
}
int Sent(const std::string& entry) {
    int n = 0;
    for (const std::string& s : g_Sent) n += s == entry ? 1 : 0;
    return n;
}
int SentKey(const std::string& key) {
    int n = 0;
    for (const std::string& s : g_Sent) n += s.rfind(key + "=", 0) == 0 ? 1 : 0;
    return n;
}

struct SurfaceDeleter {
    void operator()(CSurfaceData* s) const { DeleteCsurfaceData(s, true, true); }
};
using Mesh = std::unique_ptr<CSurfaceData, SurfaceDeleter>;

class ConnectorShellMeshing : public ChannelSolidTest {
protected:
    void SetUp() override {
        ChannelSolidTest::SetUp();
        g_Sent.clear();
    }

    /// Three pipes of the node's radius: line 0 ends at x = -5 coming from -x, line 1 starts at
    /// x = 5 going to +x, line 2 starts at y = 5 going to +y (ends 1, 2 and 4); their start
    /// references run along the top (z = +3). One node joins `ends`. With `curved`, line 1 is
    /// an arc through (5, 0, 0), where it runs along +x, trimmed there; its stored trim point
    /// lies far away, so only the curve can place its ring.
    void Network(const std::vector<int>& ends, bool curved = false) {
        Line(Vec3f(-50, 0, 0), Vec3f(0, 0, 0), kRadius, kRadius);
        if (curved)
            Arc(Vec3f(5, -100, 0), 100, 80, 100, kRadius);
        else
            Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0), kRadius, kRadius);
        Line(Vec3f(0, 0, 0), Vec3f(0, 50, 0), kRadius, kRadius);
        Work();
        WorkingVolumeLineTable[0].TrimPoints[1] = Vec3f(-5, 0, 0);
        WorkingVolumeLineTable[1].TrimPoints[0] = Vec3f(5, 0, 0);
        WorkingVolumeLineTable[2].TrimPoints[0] = Vec3f(0, 5, 0);
        const auto top = std::make_shared<TopoDS_Shape>(
            BRepBuilderAPI_MakeEdge(gp_Pnt(-50, 0, 3), gp_Pnt(50, 0, 3)).Edge());
        for (int i = 0; i < 3; ++i) WorkingVolumeLineTable[i].SectionStartReference = top;
        if (curved) {
            double first = 0, last = 0;
            const Handle(Geom_Curve) curve = network_internal::LineCurve(1, first, last);
            VolumeLines_Vexel& arc = WorkingVolumeLineTable[1];
            ASSERT_NE(arc.LineType, 0);
            arc.EndTrimmed[0] = true;
            arc.TrimParameters[0] =
                GeomAPI_ProjectPointOnCurve(gp_Pnt(5, 0, 0), curve).LowerDistanceParameter();
            arc.TrimPoints[0] = Vec3f(40, 40, 40);
        }
        ChannelNodeTable.RemoveAll();
        ChannelNode node;
        node.JoinedEnds = ends;
        node.MaxSectionSize = kRadius;
        ChannelNodeTable.Add(node);
    }

    Mesh MeshNode(const TopoDS_Shape& shell) {
        FcxSessionCallsScope recorder(
            FcxSessionCalls{RecordParam, lattix_facetor_data_set_sizemap});
        return Mesh(builder.MeshConnectorShell(shell, 0));
    }
};

// The boundary loops of a copy of the mesh (the result itself keeps no relations).
std::vector<std::vector<Vec3f>> Loops(CSurfaceData* mesh) {
    std::unique_ptr<CSurfaceData> copy(m_DataSurfaceTool.Copy_Without_Relationship(mesh));
    std::vector<Boundary_Loop_Verex> loops;
    FindAllBoundaryVertexLoop(loops, copy.get(), true);
    std::vector<std::vector<Vec3f>> out;
    for (Boundary_Loop_Verex& loop : loops) {
        out.emplace_back();
        for (int i = 1; i <= loop.Vertex_Num(); ++i)
            out.back().push_back(loop.GetVertex(i)->m_Position);
        loop.Destroy();
    }
    return out;
}

// The area the faces cover on the tube about the x axis unrolled (arc length, x), each face
// counted by its size: a mesh that covers the tube once, without folds, covers exactly
// 2 pi r times its length.
double UnrolledArea(const CSurfaceData* mesh) {
    double sum = 0.0;
    for (const CTriangleData* f : mesh->m_FaceArray) {
        double u[3], x[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3f& p = f->m_Vertex[k]->m_Position;
            u[k] = std::atan2(p.z, p.y);
            x[k] = p.x;
        }
        for (int k = 1; k < 3; ++k)
            u[k] = u[0] + std::remainder(u[k] - u[0], 2 * 3.141592653589793);
        for (double& a : u) a *= kRadius;
        sum += std::abs((u[1] - u[0]) * (x[2] - x[0]) - (u[2] - u[0]) * (x[1] - x[0])) / 2.0;
    }
    return sum;
}

bool Near(const Vec3f& p, const std::vector<Vec3f>& points, double tolerance) {
    for (const Vec3f& q : points)
        if (p.distance(q) < tolerance) return true;
    return false;
}

// A tube between two pipe ends, its seam between two ring points: both loops end with exactly
// the six ring points of their end, found from the start reference, the seam vertex merged
// into the nearer of them, so that the faces still cover the tube once; no relations, no
// degenerate face, every node used. A curved line is ringed about its curve point at the trim
// parameter, not about its stored trim point.
TEST_F(ConnectorShellMeshing, TwoEndShellKeepsExactlyTheRingPointsOnItsLoops) {
    const gp_Dir seam(0, std::sin(70 * kDegree), std::cos(70 * kDegree));
    for (const bool curved : {false, true}) {
        ResetVolumeLines();
        Network({1, 2}, curved);
        Mesh mesh = MeshNode(Tube(gp_Pnt(-5, 0, 0), gp_Dir(1, 0, 0), seam, 10));
        ASSERT_NE(mesh, nullptr) << curved;

        const std::vector<Vec3f> left = RingAbout(-5), right = RingAbout(5);
        const auto loops = Loops(mesh.get());
        ASSERT_EQ(loops.size(), 2u) << curved;
        for (const auto& loop : loops) {
            ASSERT_EQ(loop.size(), 6u) << curved;
            const std::vector<Vec3f>& ring = loop[0].x < 0 ? left : right;
            for (const Vec3f& p : loop) EXPECT_TRUE(Near(p, ring, 1e-6)) << curved;
        }
        int pinned = 0;
        for (CVertexData* v : mesh->m_VertexArray) {
            EXPECT_TRUE(v->m_EdgeArray.empty());
            EXPECT_FALSE(Near(v->m_Position,
                              {Vec3f(-5, 0, 0) + Vec3f(0, seam.Y(), seam.Z()) * kRadius,
                               Vec3f(5, 0, 0) + Vec3f(0, seam.Y(), seam.Z()) * kRadius},
                              1e-6));
            pinned += v->m_AttachData == -199 ? 1 : 0;
        }
        EXPECT_EQ(pinned, 12);
        std::set<CVertexData*> used;
        for (CTriangleData* f : mesh->m_FaceArray) {
            EXPECT_TRUE(f->m_Vertex[0] != f->m_Vertex[1] && f->m_Vertex[1] != f->m_Vertex[2] &&
                        f->m_Vertex[2] != f->m_Vertex[0]);
            used.insert(f->m_Vertex, f->m_Vertex + 3);
        }
        EXPECT_EQ(used,
                  std::set<CVertexData*>(mesh->m_VertexArray.begin(), mesh->m_VertexArray.end()));
        EXPECT_NEAR(UnrolledArea(mesh.get()), 2 * 3.141592653589793 * kRadius * 10, 1e-6) << curved;
    }
}

// The element size is three quarters of the ring's arc step (radius 3, six points:
// 2.35619445); a node whose first mesh has not one loop per end is meshed once more with nano
// edges removed below a tenth of that, and the second mesh is kept whatever its loops; a loop
// without a ring point (the branch tube's far end) is a hole and is closed.
TEST_F(ConnectorShellMeshing, MeshesAgainWithoutNanoEdgesWhenTheLoopsDoNotMatchTheEnds) {
    const gp_Dir seam(0, std::sin(80 * kDegree), std::cos(80 * kDegree));
    const TopoDS_Shape tube = Tube(gp_Pnt(-5, 0, 0), gp_Dir(1, 0, 0), seam, 10);
    const TopoDS_Shape branchDisc = Disc(gp_Pnt(0, 5, 0), gp_Dir(0, 1, 0));
    const TopoDS_Shape branchTube = Tube(gp_Pnt(0, 5, 0), gp_Dir(0, 1, 0), gp_Dir(1, 0, 0), 10);
    const struct {
        const char* name;
        std::vector<int> ends;
        TopoDS_Shape shell;
        int runs;
        size_t loops;
    } cases[] = {
        {"two ends, two loops", {1, 2}, tube, 1, 2},
        {"three ends, three loops", {1, 2, 4}, Compound({tube, branchDisc}), 1, 3},
        {"three ends, two loops", {1, 2, 4}, tube, 2, 2},
        {"three ends, four loops, one of them a hole",
         {1, 2, 4},
         Compound({tube, branchTube}),
         2,
         3},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        g_Sent.clear();
        Network(c.ends);
        Mesh mesh = MeshNode(c.shell);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(Sent("physic_global_size=2.356194"), c.runs) << c.name;
        EXPECT_EQ(SentKey("physic_global_size"), c.runs) << c.name;
        EXPECT_EQ(Sent("eps_nano=0.235619"), c.runs - 1) << c.name;
        EXPECT_EQ(SentKey("eps_nano"), c.runs - 1) << c.name;
        EXPECT_EQ(Loops(mesh.get()).size(), c.loops) << c.name;
    }
}

// No mesh, no result: a shell without faces.
TEST_F(ConnectorShellMeshing, ShellWithoutFacesGivesNull) {
    Network({1, 2});
    EXPECT_EQ(MeshNode(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge()), nullptr);
    EXPECT_EQ(MeshNode(TopoDS_Shape()), nullptr);
}

// The fan of eight triangles from a centre (node 0) to boundary nodes 1..8 on the unit circle
// at the given angles (degrees), with the loop of the boundary nodes in that order; the
// boundary nodes are marked boundary, those at the `pins` positions (1-based) pinned.
struct Fan {
    fixtures::SurfacePtr mesh;
    Boundary_Loop_Verex loop;

    Fan(const std::vector<double>& degrees, const std::vector<int>& pins) {
        std::vector<Vec3f> points{Vec3f(0, 0, 0)};
        std::vector<fixtures::FaceNodes> faces;
        for (size_t i = 0; i < degrees.size(); ++i) {
            points.push_back(OnCircle(Vec3f(0, 0, 0), 1.0, degrees[i]));
            faces.push_back({0, int(i) + 1, int((i + 1) % degrees.size()) + 1});
        }
        mesh = fixtures::MakeSurface(points, faces);
        loop.Init();
        mesh->m_VertexArray[0]->m_AttachData = channelmesh_internal::kShellInnerVertex;
        for (size_t i = 1; i < points.size(); ++i) {
            mesh->m_VertexArray[i]->m_AttachData = channelmesh_internal::kShellBoundaryVertex;
            loop.Append(mesh->m_VertexArray[i]);
        }
        for (int p : pins)
            mesh->m_VertexArray[size_t(p)]->m_AttachData = channelmesh_internal::kShellPinnedVertex;
    }
    ~Fan() { loop.Destroy(); }
    CVertexData* Node(int i) const { return mesh->m_VertexArray[size_t(i)]; }
};

// Boundary vertices merge into the nearer of the pinned vertices around them along the loop:
// with pins at 2 and 5 of 8, 3 and 4 choose between 2 and 5, and 6, 7, 8 and 1 between 5 and 2;
// faces left with a repeated corner go, and so do the merged vertices. A lone pin takes the
// whole loop, and every face along it collapses; a loop without pins stays as it is.
TEST(ConnectorShellMerge, BoundaryVerticesMergeIntoTheNearerPinAlongTheLoop) {
    const std::vector<double> degrees{0, 45, 60, 150, 180, 200, 300, 330};
    const struct {
        const char* name;
        std::vector<int> pins;
        std::vector<int> target;  // per loop position 1..8: the node it merges into, 0 none
        size_t faces;
        std::vector<int> kept;  // the nodes left
    } cases[] = {
        {"pins at 2 and 5", {2, 5}, {2, 0, 2, 5, 0, 5, 2, 2}, 2, {0, 2, 5}},
        {"one pin", {3}, {3, 3, 0, 3, 3, 3, 3, 3}, 0, {}},
        {"no pin", {}, {0, 0, 0, 0, 0, 0, 0, 0}, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        Fan fan(degrees, c.pins);
        ASSERT_TRUE(channelmesh_internal::AimLoopAtPins(fan.loop)) << c.name;
        for (int i = 1; i <= 8; ++i) {
            CVertexData* v = fan.Node(i);
            const int t = c.target[size_t(i - 1)];
            EXPECT_EQ(v->m_Flag, t == 0 ? 0 : 1) << c.name << " node " << i;
            if (t != 0) {
                EXPECT_EQ(reinterpret_cast<CVertexData*>(v->m_AttachData), fan.Node(t))
                    << c.name << " node " << i;
            }
        }
        std::set<CVertexData*> keep;
        for (int i : c.kept) keep.insert(fan.Node(i));
        channelmesh_internal::MergeAimedVertices(fan.mesh.get());
        EXPECT_EQ(fan.mesh->m_FaceArray.size(), c.faces) << c.name;
        EXPECT_EQ(
            std::set<CVertexData*>(fan.mesh->m_VertexArray.begin(), fan.mesh->m_VertexArray.end()),
            keep)
            << c.name;
        for (const CTriangleData* f : fan.mesh->m_FaceArray)
            EXPECT_TRUE(f->m_Vertex[0] != f->m_Vertex[1] && f->m_Vertex[1] != f->m_Vertex[2] &&
                        f->m_Vertex[2] != f->m_Vertex[0])
                << c.name;
    }
}

// Where a face narrows to a sliver the surface mesher can leave an inner vertex of three
// triangles whose fan folds across the face beside it (corner, fan centre, boundary vertex and
// the two far corners below, taken from a tee with a curved branch). Such a fan becomes the one
// triangle of its outer corners; a flat fan, a fan on the boundary and a fan away from the
// crossing faces are left as they are, and the answer says whether the mesh still crosses.
TEST(ConnectorShellMerge, FoldedFanOfThreeBecomesOneTriangle) {
    const std::vector<Vec3f> folded{{-5.0000000000000009, 5, -6.1232339957367663e-16},
                                    {-4.9914277727999172, 4.9914627720056401, 0.30485653182872785},
                                    {-4.9757743547325246, 5.0, 2.2528686396462252e-15},
                                    {-4.9635588149152587, 4.9635588149152925, 0.60802761083676438},
                                    {-4.7953561477418347, 5.4676810416749353, 0.90004152341239063}};
    std::vector<Vec3f> flat = folded;
    flat[1] = (folded[0] + folded[2] + folded[3]) / 3.0;
    // Two triangles piercing one another far from the fan.
    std::vector<Vec3f> flatAndCrossing = flat;
    for (const Vec3f& p : {Vec3f(100, 0, 0), Vec3f(101, 0, 0), Vec3f(100, 1, 0),
                           Vec3f(100.2, 0.2, -0.5), Vec3f(100.2, 0.2, 0.5), Vec3f(100.5, 0.2, 0)})
        flatAndCrossing.push_back(p);
    const std::vector<fixtures::FaceNodes> fan{{2, 1, 0}, {3, 0, 1}, {3, 1, 2}, {4, 0, 3}};
    std::vector<fixtures::FaceNodes> fanAndCrossing = fan;
    fanAndCrossing.push_back({5, 6, 7});
    fanAndCrossing.push_back({8, 9, 10});
    const std::vector<fixtures::FaceNodes> openFan{{2, 1, 0}, {3, 0, 1}, {4, 0, 3}};
    const struct {
        const char* name;
        std::vector<Vec3f> points;
        std::vector<fixtures::FaceNodes> faces;
        bool clean;
        std::set<std::set<int>> after;  // corners of the faces left, empty: as given
    } cases[] = {
        {"folded fan", folded, fan, true, {{0, 2, 3}, {0, 3, 4}}},
        {"flat fan", flat, fan, true, {}},
        {"folded fan on the boundary", folded, openFan, false, {}},
        {"flat fan beside a crossing", flatAndCrossing, fanAndCrossing, false, {}},
    };
    for (const auto& c : cases) {
        fixtures::SurfacePtr mesh = fixtures::MakeSurface(c.points, c.faces);
        const std::vector<CVertexData*> nodes = mesh->m_VertexArray;
        m_DataSurfaceTool.BuildRelationship(true, mesh.get(), false);
        EXPECT_EQ(channelmesh_internal::UnfoldCrossingFans(mesh.get()), c.clean) << c.name;
        std::set<std::set<int>> corners;
        for (const CTriangleData* f : mesh->m_FaceArray) {
            std::set<int> face;
            for (int k = 0; k < 3; ++k)
                face.insert(
                    int(std::find(nodes.begin(), nodes.end(), f->m_Vertex[k]) - nodes.begin()));
            corners.insert(face);
        }
        std::set<std::set<int>> expected = c.after;
        if (expected.empty())
            for (const fixtures::FaceNodes& f : c.faces) expected.insert({f.begin(), f.end()});
        EXPECT_EQ(corners, expected) << c.name;
        m_DataSurfaceTool.RemoveAllRelation(mesh.get());
    }
}

// A hole the mesher leaves in a shell (no pinned vertex on its loop) is closed, turned like its
// neighbours: the unit cube without a triangle, or without its bottom face, becomes a closed
// skin of outward faces enclosing the cube again. A loop with a pinned vertex is a pipe opening
// and stays open.
TEST(ConnectorShellMerge, HolesWithoutPinsCloseAndOpeningsStay) {
    using fixtures::FaceNodes;
    // The top face first: the holes lie off the origin, so a face turned the wrong way
    // changes the signed volume.
    const std::vector<FaceNodes> cube{{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1},
                                      {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                      {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    const struct {
        const char* name;
        size_t dropped;  // the first faces of the cube left out
        int pinned;      // a cube corner pinned, -1 for none
        int closed;
        size_t faces, vertices;
    } cases[] = {
        {"hole of one triangle", 1, -1, 1, 12, 8},
        {"hole of a square", 2, -1, 1, 14, 9},
        {"opening with a pinned corner", 2, 4, 0, 10, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3f> corners;
        for (int k = 0; k < 8; ++k) corners.emplace_back(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        fixtures::SurfacePtr mesh = fixtures::MakeSurface(
            corners, std::vector<FaceNodes>(cube.begin() + long(c.dropped), cube.end()));
        std::vector<CVertexData*> corner = mesh->m_VertexArray;
        std::vector<Boundary_Loop_Verex> loops;
        FindAllBoundaryVertexLoop(loops, mesh.get(), false);
        for (CVertexData* v : corner) v->m_AttachData = channelmesh_internal::kShellBoundaryVertex;
        if (c.pinned >= 0)
            corner[size_t(c.pinned)]->m_AttachData = channelmesh_internal::kShellPinnedVertex;
        EXPECT_EQ(channelmesh_internal::CloseUnpinnedLoops(mesh.get(), loops), c.closed);
        for (Boundary_Loop_Verex& loop : loops) loop.Destroy();
        m_DataSurfaceTool.RemoveAllRelation(mesh.get());
        EXPECT_EQ(mesh->m_FaceArray.size(), c.faces);
        EXPECT_EQ(g_hash_table_size(mesh->m_FaceTable), c.faces);
        EXPECT_EQ(mesh->m_VertexArray.size(), c.vertices);
        if (c.closed == 0) continue;
        // Outward: the faces' signed volume is the cube's (read before building relations
        // again, which would turn the faces alike); and closed: no border edge.
        double volume = 0.0;
        for (const CTriangleData* f : mesh->m_FaceArray)
            volume += f->m_Vertex[0]->m_Position.dot(
                          f->m_Vertex[1]->m_Position.cross(f->m_Vertex[2]->m_Position)) /
                      6.0;
        EXPECT_NEAR(volume, 1.0, 1e-12);
        EXPECT_EQ(FindBoundaryNumber(mesh.get(), true), 0);
    }
}

}  // namespace
}  // namespace geoweave_test
