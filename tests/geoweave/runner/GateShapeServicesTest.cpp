// Faces sewn in a fixed order, shapes meshed at their longest edge with one checked retry, and
// points moved onto a shape along an axis.
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <gp_Pln.hxx>
#include <tuple>
#include <vector>

#include "../../common/SurfaceFixtures.h"
#include "channelmesh/internal/CadMesherDrivers.h"
#include "corvane/SurfaceData.h"
#include "gtest/gtest.h"
#include "runner/internal/GateServices.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

using namespace runner_internal;

namespace {

// The rectangle [0, w] x [0, h] at height z, normal to z.
TopoDS_Face Rectangle(double w, double h, double z = 0.0) {
    // The four bounds are parameters along the plane's own axes, measured from its origin, so with
    // this normal they run along x and y.
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp::DZ()), 0.0, w, 0.0, h).Face();
}

// Shapes go in by vector order, so reversing the list changes only the order of the parts. An
// empty list still gives a real compound with no faces, not a null shape, which the empty-target
// cases rely on.
TopoDS_Compound CompoundOf(const std::vector<TopoDS_Shape>& shapes) {
    BRep_Builder builder;
    TopoDS_Compound c;
    builder.MakeCompound(c);
    for (const TopoDS_Shape& s : shapes) builder.Add(c, s);
    return c;
}

// The explorer reports occurrences and does not merge them, so a face present twice is listed
// twice and the size checks below can notice it.
std::vector<TopoDS_Shape> FacesOf(const TopoDS_Shape& s) {
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next()) faces.push_back(f.Current());
    return faces;
}

// The centre is weighted by area, so for a rectangle it is the midpoint. It identifies a face by
// geometry, which still works when sewing has replaced the face object.
gp_Pnt CentreOf(const TopoDS_Shape& face) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face, props);
    return props.CentreOfMass();
}

// A new surface with relations built, as the mesher's reader returns them.
CSurfaceData* Related(fixtures::SurfacePtr s) {
    // Relations are built while the smart pointer still owns the surface; release then passes
    // ownership to the caller, who has to delete it or wrap it again.
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    return s.release();
}

// Two triangles of a unit square: passes every validity test.
CSurfaceData* GoodMesh() {
    return Related(fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                         {{0, 1, 2}, {0, 2, 3}}));
}

// Three triangles on one edge: fails the validity test.
CSurfaceData* BadMesh() { return Related(fixtures::Fin()); }

// Whole, but a strip 0.01 high and 1 long: its faces' quality is beyond 50.
CSurfaceData* SliverMesh() {
    return Related(fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 0.01, 0}, {0, 0.01, 0}},
                                         {{0, 1, 2}, {0, 2, 3}}));
}

// True when the nodes are in space-point order: x, then y, then z.
bool IsSpaceOrdered(CSurfaceData* mesh) {
    const auto key = [](const CVertexData* v) {
        return std::make_tuple(v->m_Position.x, v->m_Position.y, v->m_Position.z);
    };
    // Neighbours with equal keys count as ordered, since is_sorted only rejects a node that is
    // smaller than the one before it.
    return std::is_sorted(
        mesh->m_VertexArray.begin(), mesh->m_VertexArray.end(),
        [&](const CVertexData* a, const CVertexData* b) { return key(a) < key(b); });
}

// What the mesher was given on one run.
struct MesherCall {
    double size;
    int respectTags, tagMode, removeNano;
    double nanoLength;
    // The number of entries in EndPointEdges, not the edges themselves.
    int fixedEdges;
};

// A mesher that records its inputs and hands out the planned results in turn.
struct RecordingMesher {
    // Entry k is called on run k. Holding functions instead of finished meshes means that an entry
    // which is not reached allocates nothing that would need deleting.
    std::vector<CSurfaceData* (*)()> plan;
    std::vector<MesherCall> calls;
    CadMesherRun Run() {
        // The returned function captures this object by address, so the recorder must outlive it
        // and stay in place.
        return [this](const TopoDS_Shape&, const CadMesherInput& in) -> CSurfaceData* {
            calls.push_back({in.PhysicalSize, in.RespectTags, in.TagMode, in.RemoveNanoEdges,
                             in.NanoEdgeLength, in.EndPointEdges.Extent()});
            // The call is recorded first, so a run past the end of the plan is still counted,
            // although it yields null just like a null entry.
            const size_t k = calls.size() - 1;
            return k < plan.size() && plan[k] ? plan[k]() : nullptr;
        };
    }
};

// IsSame compares the underlying shape and its location, so a rebuilt face with equal geometry
// would not pass.
TEST(SortAndSewFaces, LoneFaceComesBackAsItself) {
    const TopoDS_Face face = Rectangle(10.0, 4.0);
    const TopoDS_Shape sewn = SortAndSewFaces(face);
    ASSERT_EQ(sewn.ShapeType(), TopAbs_FACE);
    EXPECT_TRUE(sewn.IsSame(face));
}

// Equal centres are a tie for an ordering by centre. Neither face may be lost or repeated because
// of it.
TEST(SortAndSewFaces, FacesWithOneCentreEachAppearOnce) {
    // Two squares crossing at the origin: both centres are (0, 0, 0).
    const TopoDS_Face flat =
        BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), -1, 1, -1, 1).Face();
    const TopoDS_Face upright =
        BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DY()), -1, 1, -1, 1).Face();
    const std::vector<TopoDS_Shape> faces = FacesOf(SortAndSewFaces(CompoundOf({flat, upright})));
    ASSERT_EQ(faces.size(), 2u);
    int flatFaces = 0;
    for (const TopoDS_Shape& f : faces) {
        EXPECT_LT(CentreOf(f).Distance(gp::Origin()), 1e-9);
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f, props);
        // Each square is 2 by 2, so an area of 4 shows that it was neither split nor merged with
        // the other.
        EXPECT_NEAR(props.Mass(), 4.0, 1e-9);
        flatFaces += FacesOf(flat)[0].IsSame(f) ? 1 : 0;
    }
    // Two matches would mean the flat face came back twice in place of the upright one. Zero is
    // accepted because sewing may return a new face object.
    EXPECT_LE(flatFaces, 1);
}

TEST(SortAndSewFaces, AnyInputOrderSewsToOneFaceOrder) {
    // The six face centres are all different, for example (0, 10, 15) and (10, 10, 15), so
    // comparing centres position by position detects a change of order.
    const std::vector<TopoDS_Shape> box = FacesOf(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape());
    std::vector<TopoDS_Shape> reversed(box.rbegin(), box.rend());
    const std::vector<TopoDS_Shape> a = FacesOf(SortAndSewFaces(CompoundOf(box)));
    const std::vector<TopoDS_Shape> b = FacesOf(SortAndSewFaces(CompoundOf(reversed)));
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 6u);
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_LT(CentreOf(a[k]).Distance(CentreOf(b[k])), 1e-9) << "face " << k;
    // The sewn box shares its edges: twelve, not twenty-four.
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(SortAndSewFaces(CompoundOf(box)), TopAbs_EDGE, edges);
    // The map keeps one entry for an edge used by two faces: 6 faces with 4 edges each make 24
    // uses, hence 12 entries when every edge is shared.
    EXPECT_EQ(edges.Extent(), 12);
}

TEST(SortAndSewFaces, ToleranceIsAHundredthOfTheShortestEdgeAtMostATenth) {
    // A shortest edge of 20 would give 0.2 and is capped at 0.1, while 2 gives 0.02 and 5 gives
    // 0.05, both below the cap. With no edge to measure, the cap itself is the result.
    const struct {
        const char* name;
        TopoDS_Shape shape;
        double tolerance;
    } cases[] = {
        {"shortest 20", BRepPrimAPI_MakeBox(20.0, 30.0, 40.0).Shape(), 0.1},
        {"shortest 2", BRepPrimAPI_MakeBox(2.0, 30.0, 40.0).Shape(), 0.02},
        {"shortest 5", Rectangle(5.0, 50.0), 0.05},
        {"no face", CompoundOf({}), 0.1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FaceSewingTolerance(c.shape), c.tolerance, 1e-12) << c.name;
}

TEST(MeshShapeByEdgeLength, FirstRunAtTheLongestEdgeWithTagsRespected) {
    RecordingMesher mesher;
    mesher.plan = {GoodMesh};
    // The planned mesh is a unit square although the shape is 3 by 7, so the size checked below
    // can only come from the shape.
    CSurfaceData* mesh = MeshShapeByEdgeLength(Rectangle(3.0, 7.0), false, mesher.Run());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesher.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(mesher.calls[0].size, 7.0);
    EXPECT_EQ(mesher.calls[0].respectTags, 1);
    EXPECT_EQ(mesher.calls[0].tagMode, 2);
    EXPECT_EQ(mesher.calls[0].removeNano, 0);
    EXPECT_EQ(mesher.calls[0].fixedEdges, 0);
    // The planned mesh lists (0, 1, 0) after (1, 1, 0), which is out of order, so this holds only
    // if the nodes were sorted before the mesh was returned.
    EXPECT_TRUE(IsSpaceOrdered(mesh));
    DeleteCsurfaceData(mesh, true, true);
}

TEST(MeshShapeByEdgeLength, RetryRemovesNanoEdgesAndIsCheckedToo) {
    {
        // The sliver rows of the table depend on this quality lying between the two limits: too
        // poor for 50, acceptable for 100000.
        CSurfaceData* sliver = SliverMesh();
        EXPECT_EQ(IsSurfaceMeshValid(sliver, 50.0), 0);
        EXPECT_EQ(IsSurfaceMeshValid(sliver, 100000.0), 1);
        DeleteCsurfaceData(sliver, true, true);
    }
    const struct {
        const char* name;
        double shortSide;
        std::vector<CSurfaceData* (*)()> plan;
        size_t calls;
        bool result;
        // Expected nano edge length, consistent with a thousandth of the shortest edge capped at
        // 1e-5: 0.004 gives 4e-6, while 0.5 would give 5e-4 and is capped. It is compared only
        // when a second run happens, so the 0.0 of the last row is not checked.
        double nano;
    } cases[] = {
        {"shortest 0.5, retry good", 0.5, {BadMesh, GoodMesh}, 2, true, 1e-5},
        {"shortest 0.004, retry good", 0.004, {BadMesh, GoodMesh}, 2, true, 4e-6},
        {"retry bad too", 0.5, {BadMesh, BadMesh}, 2, false, 1e-5},
        // The retry only has to be whole: a sliver fails the first run, not the second.
        {"sliver, retry a sliver too", 0.5, {SliverMesh, SliverMesh}, 2, true, 1e-5},
        {"retry gives nothing", 0.5, {BadMesh, nullptr}, 2, false, 1e-5},
        {"first gives nothing", 0.5, {nullptr, GoodMesh}, 1, false, 0.0},
    };
    for (const auto& c : cases) {
        RecordingMesher mesher;
        mesher.plan = c.plan;
        CSurfaceData* mesh =
            MeshShapeByEdgeLength(Rectangle(c.shortSide, 9.0), false, mesher.Run());
        EXPECT_EQ(mesh != nullptr, c.result) << c.name;
        // This has to be an ASSERT, because calls[1] is read below. A null first result must end
        // after one run even though a good mesh is planned next; only a mesh that was returned and
        // rejected leads to a retry.
        ASSERT_EQ(mesher.calls.size(), c.calls) << c.name;
        if (c.calls == 2) {
            EXPECT_EQ(mesher.calls[1].removeNano, 1) << c.name;
            EXPECT_NEAR(mesher.calls[1].nanoLength, c.nano, 1e-15) << c.name;
            EXPECT_EQ(mesher.calls[1].respectTags, 1) << c.name;
            // The retry keeps the size of the first run, the long side of 9, whatever the short
            // side is.
            EXPECT_DOUBLE_EQ(mesher.calls[1].size, 9.0) << c.name;
        }
        if (mesh) DeleteCsurfaceData(mesh, true, true);
    }
}

TEST(MeshShapeByEdgeLength, FixedBoundaryPinsEachFreeEdgeAtItsEndPoints) {
    const TopoDS_Face square = Rectangle(10.0, 10.0);
    for (bool fixed : {true, false}) {
        RecordingMesher recorder;
        // With an empty plan the recorder returns null, so the meshing stops after one run and
        // only the recorded input matters. All four sides of a lone face are free edges.
        EXPECT_EQ(MeshShapeByEdgeLength(square, fixed, recorder.Run()), nullptr);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].fixedEdges, fixed ? 4 : 0) << fixed;
    }
    // The real mesher: a valid mesh, sorted, through the square's corners, each side one edge.
    CSurfaceData* mesh = MeshShapeByEdgeLength(square, true);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(IsSurfaceMeshValid(mesh, 50.0), 1);
    EXPECT_TRUE(IsSpaceOrdered(mesh));
    int corners = 0;
    for (const CVertexData* v : mesh->m_VertexArray)
        corners += (v->m_Position.x == 0.0 || v->m_Position.x == 10.0) &&
                   (v->m_Position.y == 0.0 || v->m_Position.y == 10.0);
    // Coordinates are compared exactly, so a corner that is slightly displaced, missing or
    // duplicated changes the count.
    EXPECT_EQ(corners, 4);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(mesh, edges);
    // An edge with a single face lies on the boundary. A side split by an extra node would add to
    // the four.
    EXPECT_EQ(std::count_if(edges.begin(), edges.end(),
                            [](const CEdgeData* e) { return e->m_FaceArray.size() == 1; }),
              4);  // each side one mesh edge
    DeleteCsurfaceData(mesh, true, true);
}

TEST(ProjectPointsAlongGateAxis, MovesToTheNearerCrossingAndKeepsPointsOnTheShape) {
    // Two parallel plates, z = 0 and z = 10, crossed by the z axis.
    const TopoDS_Compound plates =
        CompoundOf({Rectangle(20.0, 20.0, 0.0), Rectangle(20.0, 20.0, 10.0)});
    // The second point is 3 from the lower plate and 7 from the upper, so it drops to 0; the third
    // is 7.5 and 2.5 away, so it rises to 10. The last starts below both plates and moves up by 2,
    // so crossings count on either side of a point.
    std::vector<GatePoint> points = {{5, 5, 0}, {5, 6, 3}, {6, 5, 7.5}, {4, 4, -2}};
    GateNode gate;
    gate.Axis = {0, 0, 1};
    // The second point has to travel 3 with this radius of 1, so the reach along the axis must
    // exceed the radius itself.
    gate.Radius = 1.0;
    ProjectPointsAlongGateAxis(plates, points, &gate);
    const std::vector<GatePoint> expected = {{5, 5, 0}, {5, 6, 0}, {6, 5, 10}, {4, 4, 0}};
    for (size_t k = 0; k < points.size(); ++k)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(points[k][i], expected[k][i], 1e-7) << k;
}

TEST(ProjectPointsAlongGateAxis, PointStaysWhenNothingCanBeMeasured) {
    // The point is 3 above the rectangle used in the last two cases, so there only the zero radius
    // or the zero axis can hold it back.
    const std::vector<GatePoint> start = {{5, 5, 3}};
    const struct {
        const char* name;
        TopoDS_Shape target;
        GatePoint axis;
        double radius;
    } cases[] = {
        {"empty target", CompoundOf({}), {0, 0, 1}, 1.0},
        {"zero radius", Rectangle(20.0, 20.0), {0, 0, 1}, 0.0},
        {"zero axis", Rectangle(20.0, 20.0), {0, 0, 0}, 1.0},
    };
    for (const auto& c : cases) {
        std::vector<GatePoint> points = start;
        GateNode gate;
        gate.Axis = c.axis;
        gate.Radius = c.radius;
        ProjectPointsAlongGateAxis(c.target, points, &gate);
        // The comparison is exact: the point must be left alone, not recomputed to nearly the same
        // place.
        EXPECT_EQ(points, start) << c.name;
    }
}

}  // namespace
