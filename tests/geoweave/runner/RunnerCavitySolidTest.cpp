// The runner and cavity rebuild: which runner ends touch a cavity, where the runner end moves,
// and whole surface-meshing requests with a box cavity and straight runners.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <cfloat>
#include <cmath>
#include <gp_Circ.hxx>

#include "RunnerCavityFixture.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteSewing.h"

namespace geoweave_test {
namespace {

using namespace runner_internal;
constexpr double kPi = 3.141592653589793;

// The summed area of the faces of `shape` that lie in the plane z = `z`.
double AreaAtHeight(const TopoDS_Shape& shape, double z) {
    double area = 0.0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(f.Current(), box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (std::fabs(z0 - z) > 1e-3 || std::fabs(z1 - z) > 1e-3) continue;
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f.Current(), props);
        area += props.Mass();
    }
    return area;
}

TEST(RunnerEndRules, NewEndDistanceKeepsOneRadiusFromTheOpeningWhenThereIsRoom) {
    const struct {
        double g, r, L;
    } cases[] = {{9.0, 5.0, 9.0}, {10.0, 5.0, 5.0}, {50.0, 5.0, 45.0}, {0.0, 5.0, 0.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NewRunnerEndDistance(c.g, c.r), c.L) << c.g;
}

TEST_F(RunnerCavityTest, RunnerEndingOnTheCavityOpensItAndJoinsTheShells) {
    CSurfaceData* cavity = AddCavity();
    AddRunnerLine(Vec3f(50, 50, 150), Vec3f(50, 50, 100));
    MakeRunnerObjects();
    CSurfaceData* runner = objects[objects.GetUpperBound()];
    ASSERT_EQ(runner->m_DomainCode, -200);
    // Cavity objects without a B-Rep shape take no part.
    for (int shapeIndex : {-1, 99}) {
        objects.Add(new CSurfaceData());
        objects[objects.GetUpperBound()]->m_DomainCode = -1;
        objects[objects.GetUpperBound()]->m_ShapeIndex = shapeIndex;
    }
    // Routes are taken from the lines, whatever the shared route count says.
    VolumeLineRouteCount = 0;
    FacetorRestrictPtTable.Add(FacetorRestrictPt());
    HighlightEdgeTable.Add(ObjectShapeTable[cavity->m_ShapeIndex]);
    const TopoDS_Shape closed = ObjectShapeTable[cavity->m_ShapeIndex];
    const int before = objects.GetSize();

    ASSERT_TRUE(MeshPart(5.0));

    // The top face gives way to the same face with the runner's opening.
    const TopoDS_Shape opened = ObjectShapeTable[cavity->m_ShapeIndex];
    EXPECT_FALSE(opened.IsSame(closed));
    EXPECT_EQ(CountOf(opened, TopAbs_FACE), 6);
    EXPECT_NEAR(AreaAtHeight(opened, 100.0), 100.0 * 100.0 - kRunnerPi * 25.0, 0.5);
    // The runner end moved back by one radius: the pipe ends at z = 105, without its cap.
    const VolumeLines& rec = VolumeLineTable[0];
    EXPECT_NEAR(rec.TrimSectionCircles[1].Location().Z(), 105.0, 1e-6);
    EXPECT_FALSE(rec.EndPieceMeshed);
    EXPECT_TRUE(rec.StartPieceMeshed);
    // One new object of domain -1 holding a closed shell.
    ASSERT_EQ(objects.GetSize(), before + 1);
    const CSurfaceData* imported = objects[before];
    EXPECT_EQ(imported->m_DomainCode, -1);
    EXPECT_EQ(pipes_internal::CountFreeEdges(ObjectShapeTable[imported->m_ShapeIndex]), 0);
    EXPECT_EQ(runner->m_DomainCode, -1);
    EXPECT_EQ(cavity->m_DomainCode, -1);
    EXPECT_EQ(LogLines("free edges"), 0);
    // The tables of the views hold nothing of earlier models.
    EXPECT_TRUE(FacetorRestrictPtTable.IsEmpty());
    for (const TopoDS_Shape& edge : HighlightEdgeTable) EXPECT_EQ(edge.ShapeType(), TopAbs_EDGE);
}

TEST_F(RunnerCavityTest, RunnerEndTouchesWithinHAndNoFarther) {
    const double h = 1.0, eps = 1e-3;
    const struct {
        double gap;
        bool opens;
    } cases[] = {{0.0, true}, {h, true}, {h + eps, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        for (CSurfaceData* object : objects) delete object;
        objects.RemoveAll();
        Reset();
        CSurfaceData* cavity = AddCavity();
        AddRunnerLine(Vec3f(50, 50, 150), Vec3f(50, 50, 100 + c.gap));
        MakeRunnerObjects();
        const TopoDS_Shape closed = ObjectShapeTable[cavity->m_ShapeIndex];
        const int before = objects.GetSize();
        ASSERT_TRUE(MeshPart(5.0 * h));
        EXPECT_EQ(!ObjectShapeTable[cavity->m_ShapeIndex].IsSame(closed), c.opens);
        EXPECT_EQ(objects.GetSize(), before + (c.opens ? 1 : 0));
        EXPECT_EQ(VolumeLineTable[0].EndPieceMeshed, !c.opens);
        EXPECT_EQ(objects[before - 1]->m_DomainCode, -1);
    }
}

TEST_F(RunnerCavityTest, LinesThatCannotBeJoinedAreSkipped) {
    {
        SCOPED_TRACE("both ends touching: the cavity is not opened, the route is still sewn");
        CSurfaceData* cavity = AddCavity();
        AddRunnerLine(Vec3f(50, 50, 100), Vec3f(50, 50, 0));
        MakeRunnerObjects();
        const TopoDS_Shape closed = ObjectShapeTable[cavity->m_ShapeIndex];
        const TopoDS_Shape pipe = VolumeLineTable[0].LoftShape;
        const int before = objects.GetSize();
        ASSERT_TRUE(MeshPart(5.0));
        EXPECT_TRUE(ObjectShapeTable[cavity->m_ShapeIndex].IsSame(closed));
        EXPECT_TRUE(VolumeLineTable[0].LoftShape.IsSame(pipe));
        EXPECT_TRUE(VolumeLineTable[0].StartPieceMeshed && VolumeLineTable[0].EndPieceMeshed);
        EXPECT_GT(objects.GetSize(), before);
    }
    for (CSurfaceData* object : objects) delete object;
    objects.RemoveAll();
    Reset();
    {
        SCOPED_TRACE("a second cavity later in the route");
        CSurfaceData* first = AddCavity();
        CSurfaceData* second = AddCavity(gp_Pnt(0, 0, 200));
        AddRunnerLine(Vec3f(50, 50, 100), Vec3f(50, 50, 150));
        AddRunnerLine(Vec3f(50, 50, 150), Vec3f(50, 50, 200));
        MakeRunnerObjects();
        const TopoDS_Shape firstClosed = ObjectShapeTable[first->m_ShapeIndex];
        const TopoDS_Shape secondClosed = ObjectShapeTable[second->m_ShapeIndex];
        const int before = objects.GetSize();
        ASSERT_TRUE(MeshPart(5.0));
        EXPECT_FALSE(ObjectShapeTable[first->m_ShapeIndex].IsSame(firstClosed));
        EXPECT_TRUE(ObjectShapeTable[second->m_ShapeIndex].IsSame(secondClosed));
        EXPECT_TRUE(VolumeLineTable[1].EndPieceMeshed);
        EXPECT_GT(objects.GetSize(), before);
    }
}

TEST_F(RunnerCavityTest, EveryRebuildEmptiesTheViewTables) {
    // Points as the runner-cavity profile leaves them in the mesher's table: inside faces of
    // the cavity (slot 0) and of the runner (slot 1).
    for (int slot : {0, 1}) {
        FacetorRestrictPt point;
        point.x = 50.0, point.y = 50.0, point.z = 100.0;
        point.FaceNumber = 6;
        point.ObjectIndex = slot;
        point.Kind = 2;
        FacetorRestrictPtTable.Add(point);
    }
    HighlightEdgeTable.Add(TopoDS_Shape());
    COCCGeometry().BuildRunnerCavitySolid(objects, 1.0);
    EXPECT_TRUE(FacetorRestrictPtTable.IsEmpty());
    EXPECT_TRUE(HighlightEdgeTable.IsEmpty());
}

TEST_F(RunnerCavityTest, FailedRebuildLeavesTheModelAsItWas) {
    // Route 1 opens its cavity; route 2's pipe cannot be extended, after route 1 is done.
    CSurfaceData* first = AddCavity();
    CSurfaceData* second = AddCavity(gp_Pnt(200, 0, 0));
    AddRunnerLine(Vec3f(50, 50, 150), Vec3f(50, 50, 100));
    AddRunnerLine(Vec3f(250, 50, 150), Vec3f(250, 50, 100));
    MakeRunnerObjects();
    TopoDS_Wire empty;
    BRep_Builder().MakeWire(empty);
    VolumeLineTable[1].TrimSectionWires[0] = empty;
    const TopoDS_Shape firstClosed = ObjectShapeTable[first->m_ShapeIndex];
    const TopoDS_Shape secondClosed = ObjectShapeTable[second->m_ShapeIndex];
    const TopoDS_Shape pipe = VolumeLineTable[0].LoftShape;
    const int before = objects.GetSize(), shapes = ObjectShapeTable.GetSize();

    EXPECT_FALSE(MeshPart(5.0));

    EXPECT_EQ(objects.GetSize(), before);
    EXPECT_EQ(ObjectShapeTable.GetSize(), shapes);
    EXPECT_EQ(ObjectFaceMapTable.GetSize(), shapes);
    EXPECT_TRUE(ObjectShapeTable[first->m_ShapeIndex].IsSame(firstClosed));
    EXPECT_TRUE(ObjectShapeTable[second->m_ShapeIndex].IsSame(secondClosed));
    EXPECT_TRUE(VolumeLineTable[0].LoftShape.IsSame(pipe));
    EXPECT_TRUE(VolumeLineTable[0].EndPieceMeshed);
    EXPECT_EQ(objects[before - 1]->m_DomainCode, -200);
    EXPECT_EQ(LogLines("runner and cavity rebuild failed at route 2, line 1"), 1);
}

TEST_F(RunnerCavityTest, BridgeWithoutAnArcIsSkippedAndTheCavityStillReassembled) {
    // A rim arc of the section circle (z = 0, radius 5) whose matched points on a straight new
    // end are collinear: no arc can be made through them.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-50, -50, -100), 100, 100, 100).Shape();
    ObjectShapeTable.Add(box);
    const gp_Circ section(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5.0);
    OpeningWork work;
    work.h = 1.0;
    work.line = 0;
    work.cavity = 0;
    work.radius = 5.0;
    CPipeGeometryTool().MakeCirclePoints360(Vec3f(0, 0, 50), Vec3f(0, 0, -1), 5.0, work.ring);
    std::vector<Vec3f> ring;
    for (const VolumnLinesPt3d& q : work.ring) ring.emplace_back(q.x, q.y, q.z);
    work.ringTree.CreateANNKdTree(ring, 1);
    work.circumference = 10.0 * kRunnerPi;
    work.sectionWire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(section).Edge()).Wire();
    work.sectionFace = PlanarFaceOf(work.sectionWire);
    work.newEndWire =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(-9, -9, 5), gp_Pnt(9, 9, 5)).Edge())
            .Wire();
    work.rimEdges.Add(BRepBuilderAPI_MakeEdge(section, 0.0, kPi / 2).Edge());
    work.rimOwners = {6};  // the top face of the box
    work.rimFlags = {1};
    work.nearFaces = {6};
    TopExp_Explorer top(box, TopAbs_FACE);
    for (int k = 1; k < 6; ++k) top.Next();
    work.cutPieces = {top.Current()};
    work.cutOwners = {6};
    TopoDS_Compound bridges;
    TopoDS_Builder().MakeCompound(bridges);
    COCCGeometry occ;

    EXPECT_NO_THROW(BridgeRunnerEnd(occ, work, bridges));

    EXPECT_EQ(LogLines("Runner line 0: no arc of the new end for rim edge 0"), 1);
    EXPECT_EQ(CountOf(bridges, TopAbs_FACE), 0);
    // The rim edge was kept for bridging, so its face gives way to its cut piece.
    EXPECT_FALSE(ObjectShapeTable[0].IsSame(box));
    EXPECT_EQ(CountOf(ObjectShapeTable[0], TopAbs_FACE), 6);
}

}  // namespace
}  // namespace geoweave_test
