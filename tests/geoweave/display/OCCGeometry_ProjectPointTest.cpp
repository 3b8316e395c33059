/*
 * Follows a click on a face through to the point records it leads to. The click yields a surface
 * point, a normal, an object index and a face number; rings of points are laid in a disk around
 * that point, and those that land inside the face or on an edge become records in
 * AssignTriangleSizeTable, edge points also on earlier objects. The disk layout and the direction
 * angles are checked on plain numbers, the rest on boxes built through the fixture. The table is
 * shared and the calculation adds to it, so the loops that count records empty it before each run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <gp.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>
#include <map>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "common/HostViewScope.h"
#include "display/internal/ProjectionDisk.h"

namespace geoweave_test {
namespace {

using display_internal::ProjectionDiskPoints;

TEST(ProjectionDiskTest, RingsAreSpacedBySizeAndStretchedToTheRadius) {
    struct Case {
        double size, radius;
        std::vector<double> rings;  // radius of each ring, from the inside
    };
    // The rings are nominally half the size apart, and the whole steps that fit are stretched to
    // end at the radius. Size 4 and radius 5 give 5 / 2 = 2.5 steps, so two rings at 2.5 and 5.
    const std::vector<Case> cases = {
        {4, 8, {2, 4, 6, 8}},
        {4, 5, {2.5, 5}},
        {4, 1.5, {1.5}},  // below half the size: one ring at the radius
        {0, 8, {}},       // the centre only
    };
    const double centre[3] = {1, 2, 3};
    const double n = 1 / std::sqrt(3.0);
    const double normal[3] = {n, n, n};
    for (const Case& c : cases) {
        const std::vector<gp_Pnt> points = ProjectionDiskPoints(centre, normal, c.radius, c.size);
        // Ring k holds 6k points and the centre adds one: four rings make 1 + 6 + 12 + 18 + 24 =
        // 61.
        size_t expected = 1;
        for (size_t i = 0; i < c.rings.size(); ++i) expected += 6 * (i + 1);
        // An ASSERT, because the loops below index points up to this count and would read past the
        // end of a shorter result.
        ASSERT_EQ(points.size(), expected) << "size " << c.size << " radius " << c.radius;
        size_t at = 0;
        for (size_t i = 0; i < c.rings.size(); ++i)
            for (size_t j = 0; j < 6 * (i + 1); ++j, ++at) {
                const gp_Vec offset(gp_Pnt(1, 2, 3), points[at]);
                EXPECT_NEAR(offset.Magnitude(), c.rings[i], 1e-9);
                EXPECT_NEAR(offset.Dot(gp_Vec(n, n, n)), 0, 1e-9);  // in the disk's plane
            }
        // The centre comes after all the rings, not before them.
        EXPECT_LT(points.back().Distance(gp_Pnt(1, 2, 3)), 1e-12);
    }
    // A zero normal defines no plane, so not even the centre is returned.
    const double none[3] = {0, 0, 0};
    EXPECT_TRUE(ProjectionDiskPoints(centre, none, 8, 4).empty());
}

TEST(DirectionAnglesTest, TheAnglesCarryZOntoTheDirection) {
    const double s = 1 / std::sqrt(3.0);
    // Both signs of each axis cover the quadrants. For (0, 0, 1) and (0, 0, -1) the x and y parts
    // are zero, so the angle about Z is undetermined and any value passes.
    const std::vector<std::array<double, 3>> directions = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                           {0, -1, 0}, {0, 0, 1},  {0, 0, -1},
                                                           {s, s, s},  {-s, -s, s}};
    for (const auto& d : directions) {
        double aboutX = 0, aboutZ = 0;
        COCCGeometry().CalculateDirectionAngles(d.data(), aboutX, aboutZ);
        // The angles count opposite to the rotation sense of gp_Trsf, hence the minus signs. For
        // (1, 0, 0) the pair 90 and 90 degrees fits: -90 about X takes Z to (0, 1, 0), and -90
        // about Z takes that to (1, 0, 0).
        const gp_Trsf rx = [&] {
            gp_Trsf t;
            t.SetRotation(gp::OX(), -aboutX);
            return t;
        }();
        gp_Trsf rz;
        rz.SetRotation(gp::OZ(), -aboutZ);
        // The turn about X must come first. Turning Z about itself would change nothing, and the
        // result could never leave the YZ plane.
        const gp_Dir turned = gp::DZ().Transformed(rx).Transformed(rz);
        EXPECT_LT(turned.Angle(gp_Dir(d[0], d[1], d[2])), 1e-8)
            << d[0] << " " << d[1] << " " << d[2];
    }
}

// A box under the view with the picture drawn as the host draws it.
class ProjectPointTest : public DisplayTest {
protected:
    void DrawScene() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The matrices are read back after they are set, so the view stores exactly those the
        // picture is drawn with.
        glGetDoublev(GL_MODELVIEW_MATRIX, view.m_ModelView);
        glGetDoublev(GL_PROJECTION_MATRIX, view.m_Projection);
        Clear({0, 0, 0});
        glEnable(GL_DEPTH_TEST);
        COCCGeometry().DrawFacesForSelection(objects);
    }

    // The starting values are ones no pick on these boxes produces, so a field still holding 1e7
    // or -1 shows that the pick did not write it.
    struct Projection {
        double centre[3] = {1e7, 1e7, 1e7};
        double normal[3] = {0, 0, 1};
        int object = -1, face = -1;
    };

    Projection Pick(CPoint press, CPoint current, bool pickThrough, bool hostEdition = false) {
        Projection p;
        view.m_RubberStart = press;
        view.m_RubberEnd = current;
        if (hostEdition)
            COCCGeometry().PickProjectPoint_Halyard(objects, view, 0, pickThrough, p.centre,
                                                    p.normal, p.object, p.face);
        else
            COCCGeometry().PickProjectPoint(objects, view, 0, pickThrough, p.centre, p.normal,
                                            p.object, p.face);
        return p;
    }
};

TEST_F(ProjectPointTest, AClickOnAFaceTakesItsPointAndSurfaceNormal) {
    // Part and mould objects alike: the normal is the surface's.
    for (int code : {-1, 0}) {
        for (bool hostEdition : {false, true}) {
            SCOPED_TRACE("code " + std::to_string(code) + (hostEdition ? ", host" : ", own"));
            // Each round starts from a fresh model; boxes left from the round before would shift
            // the picked box away from index 1.
            TearDown();
            SetUp();
            AddBox(40, 40, -5, 60, 60, 5, -1);  // beside, so that the picked one is object 1
            CSurfaceData* box = AddBox(16, 16, 0, 48, 48, 10, code);
            DrawScene();
            // The own edition unprojects with the matrices current after its pass, not with
            // stored ones that an earlier picture left behind.
            if (!hostEdition) view.m_Projection[0] = 2;
            // Window (24, 40) is model (24, 64 - 40) = (24, 24). One pixel spans one model unit,
            // so x and y are only good to about half a unit.
            const Projection p = Pick({24, 40}, {24, 40}, false, hostEdition);
            EXPECT_NEAR(p.centre[0], 24, 0.5);
            EXPECT_NEAR(p.centre[1], 24, 0.5);
            EXPECT_NEAR(p.centre[2], 10, 1e-6);
            EXPECT_NEAR(p.normal[2], 1, 1e-12);
            EXPECT_EQ(p.object, 1);
            EXPECT_EQ(p.face, FaceKeyAtZ(box, 10));
        }
    }
}

TEST_F(ProjectPointTest, ARectanglePickThroughOrAMissLeavesTheDataAsItWas) {
    AddBox(16, 16, 0, 48, 48, 10, -1);
    DrawScene();
    struct Case {
        const char* name;
        CPoint press, current;
        bool pickThrough;
    };
    // The first two cases do hit the box and are refused for their kind alone; only the last, at
    // model (4, 60), lies beside it.
    for (const Case& c : std::vector<Case>{{"rectangle", {20, 20}, {40, 40}, false},
                                           {"pick-through", {32, 32}, {32, 32}, true},
                                           {"miss", {4, 4}, {4, 4}, false}}) {
        const Projection p = Pick(c.press, c.current, c.pickThrough);
        EXPECT_EQ(p.centre[0], 1e7) << c.name;
        EXPECT_EQ(p.object, -1) << c.name;
        EXPECT_EQ(p.face, -1) << c.name;
    }
}

TEST_F(ProjectPointTest, TheHostEditionPutsTheHostsPictureBack) {
    AddBox(16, 16, 0, 48, 48, 10, -1);
    DrawScene();
    Clear({10, 200, 30});  // the host's own picture, unlike the faces drawn for the depth
    const Projection p = Pick({32, 32}, {32, 32}, false, true);
    // Shows that the pick found the box, so the pixels below are checked after a pick that really
    // took place.
    EXPECT_EQ(p.object, 0);
    // One pixel over the box and one over the background, since the faces drawn for the pick would
    // change only the first.
    for (const auto& at : {std::array<int, 2>{32, 32}, {2, 2}})
        EXPECT_EQ(PixelAt(at[0], at[1]), (Rgb{10, 200, 30}));
}

// Point assignments of the table by object and location kind.
std::map<std::pair<int, int>, int> AssignmentsByObjectAndKind() {
    // The key is the object index with HostRefs[3], which is 2 for a point inside a face and 1 for
    // a point on an edge.
    std::map<std::pair<int, int>, int> count;
    for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
        EXPECT_TRUE(a.IsPointRecord());
        ++count[{a.ObjectIndex, a.HostRefs[3]}];
    }
    return count;
}

TEST_F(ProjectPointTest, ADiskInsideTheFaceAssignsEveryPointInside) {
    CSurfaceData* box = AddBox(0, 0, 0, 100, 100, 10, -1);
    const int top = FaceKeyAtZ(box, 10);
    // The exploration position of the top face equals its map key for a box.
    struct Case {
        double size, radius;
        int points;
    };
    // Around (50, 50) a radius of 8 stays far from the edges, so no point is lost or moved. Either
    // a zero radius or a zero size leaves the centre alone.
    for (const Case& c : std::vector<Case>{{4, 8, 61}, {4, 0, 1}, {0, 8, 1}}) {
        AssignTriangleSizeTable.RemoveAll();
        double centre[3] = {50, 50, 10}, normal[3] = {0, 0, 1};
        COCCGeometry().CalculateProjectCirclePoints(objects, centre, normal, c.radius, 0, top,
                                                    c.size, 0.5);
        EXPECT_EQ(AssignTriangleSizeTable.GetSize(), c.points) << c.size << " " << c.radius;
        for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
            EXPECT_NEAR(a.Point[2], 10, 1e-9);
            EXPECT_EQ(a.HostRefs[1], top);
            EXPECT_EQ(a.HostRefs[3], 2);
            EXPECT_EQ(a.Size, c.size);
        }
    }
}

TEST_F(ProjectPointTest, ADiskSpillingOverAnEdgeAssignsItOnTheTouchingEdgesOfEarlierObjects) {
    // An object without CAD shape first: it is passed over, not the end of the search.
    objects.Add(new CSurfaceData);
    AddBox(20, 0, 0, 40, 20, 10, -1);  // the neighbour, sharing the edge x = 20, z = 10
    CSurfaceData* picked = AddBox(0, 0, 0, 20, 20, 10, -1);
    // The disk spans x 10 to 26 and y 2 to 18, so x = 20 is the only edge of the picked face that
    // it crosses.
    double centre[3] = {18, 10, 10}, normal[3] = {0, 0, 1};
    COCCGeometry().CalculateProjectCirclePoints(objects, centre, normal, 8, 2,
                                                FaceKeyAtZ(picked, 10), 4, 0.5);
    const auto count = AssignmentsByObjectAndKind();
    EXPECT_GT((count.count({2, 2}) ? count.at({2, 2}) : 0), 0);
    ASSERT_TRUE(count.count({2, 1}));
    ASSERT_TRUE(count.count({1, 1}));
    EXPECT_FALSE(count.count({0, 1}) || count.count({0, 2}));
    for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
        if (a.HostRefs[3] != 1) continue;
        EXPECT_NEAR(a.Point[0], 20, 1e-6);
        EXPECT_NEAR(a.Point[2], 10, 1e-6);
        EXPECT_GE(a.HostRefs[0], 1);  // an edge number of the face
        EXPECT_EQ(a.HostRefs[2], a.ObjectIndex);
    }
}

TEST_F(ProjectPointTest, ADiskPointNearestToACornerOfTheFaceIsSkipped) {
    CSurfaceData* box = AddBox(0, 0, 0, 100, 100, 10, -1);
    // With radius 0 the disk is its centre: x = 100 puts it on the corner, x = 50 in the middle of
    // the edge y = 100.
    for (const double x : {100.0, 50.0}) {
        AssignTriangleSizeTable.RemoveAll();
        double centre[3] = {x, 100, 10}, normal[3] = {0, 0, 1};
        COCCGeometry().CalculateProjectCirclePoints(objects, centre, normal, 0, 0,
                                                    FaceKeyAtZ(box, 10), 4, 0.5);
        EXPECT_EQ(AssignTriangleSizeTable.GetSize(), x == 100.0 ? 0 : 1) << x;
    }
}

TEST_F(ProjectPointTest, ADiskPointAsNearToACornerAsToAnEdgeIsSkipped) {
    CSurfaceData* box = AddBox(0, 0, 0, 100, 100, 10, -1);
    // Radius 5, size 4: the ring point (99.8, 100.3) is 0.3 from the edge y = 100 and 0.36
    // from the corner (100, 100), so the distance search (deflection 0.4) answers with both.
    double centre[3] = {97.3, 100.3, 10}, normal[3] = {0, 0, 1};
    // The rings lie at 2.5 and 5. The outer point 60 degrees off the x axis is (97.3 + 2.5, 100.3
    // - 4.33) = (99.8, 95.97), which goes to the edge x = 100.
    COCCGeometry().CalculateProjectCirclePoints(objects, centre, normal, 5, 0, FaceKeyAtZ(box, 10),
                                                4, 0.5);
    const gp_Pnt corner(100, 100, 10);
    int onEdge = 0;
    for (const AssignTriangleSize& a : AssignTriangleSizeTable) {
        if (a.HostRefs[3] != 1) continue;
        ++onEdge;
        const gp_Pnt q(a.Point[0], a.Point[1], a.Point[2]);
        // The nearest valid edge point is the centre's, (97.3, 100), 2.7 from the corner. The
        // point to be skipped would land at most 0.2 from it.
        EXPECT_GT(q.Distance(corner), 1.0) << q.X() << " " << q.Y();
    }
    // The centre, the two points at 180 degrees and the one 0.2 inside the edge x = 100.
    EXPECT_EQ(onEdge, 4);
}

TEST_F(ProjectPointTest, AnEdgePointReachesAnEarlierObjectOnlyWithinATenthOfTheSize) {
    struct Case {
        double gap;
        bool assigned;
    };
    // A tenth of size 4 is 0.4, which the two gaps enclose.
    for (const Case& c : {Case{0.3, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.gap);
        ResetModel();
        // The array holds plain pointers, so the boxes are deleted before it is emptied.
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        AssignTriangleSizeTable.RemoveAll();
        // Added first to get index 0, since the search from object 1 looks at earlier objects.
        AddBox(20 + c.gap, 0, 0, 40, 20, 10, -1);  // apart from the point by the gap
        AddBox(0, 0, 0, 20, 20, 10, -1);
        const double at[3] = {20, 10, 10};
        COCCGeometry().ProjectCircleEdgePointToOtherObjects(objects, 1, at, 4, 4, 0.5);
        EXPECT_EQ(AssignTriangleSizeTable.GetSize() > 0, c.assigned);
        for (const AssignTriangleSize& a : AssignTriangleSizeTable) EXPECT_EQ(a.ObjectIndex, 0);
    }
}

TEST_F(ProjectPointTest, TheFacadeClearsTheProjectionAfterTheDiskAndDrawsItsMarker) {
    CSurfaceData* box = AddBox(0, 0, 0, 100, 100, 10, -1);
    IGES_GUI gui;
    gui.m_ProjectRadius = 3;
    gui.CalculateProjectCirclePoints(objects, 4, 0.5);  // no point: nothing added
    EXPECT_EQ(AssignTriangleSizeTable.GetSize(), 0);
    // The normal is not set here; the test relies on the one the object starts with.
    gui.m_ProjectPoint[0] = gui.m_ProjectPoint[1] = 32, gui.m_ProjectPoint[2] = 10;
    gui.m_ProjectObject = 0, gui.m_ProjectFace = FaceKeyAtZ(box, 10);
    // The marker: a cyan disk of the radius around the point.
    Clear({0, 0, 0});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Lighting would alter the exact cyan, and a depth test could hide the disk behind earlier
    // depth values.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    gui.DrawProjectPoint(view);
    // Pixel (33, 33) is well within 3 of the point (32, 32); pixel (40, 40) is about 11 away.
    EXPECT_EQ(PixelAt(33, 33), (Rgb{0, 255, 255}));
    EXPECT_EQ(PixelAt(40, 40), (Rgb{0, 0, 0}));
    gui.CalculateProjectCirclePoints(objects, 4, 0.5);
    EXPECT_EQ(AssignTriangleSizeTable.GetSize(), 7);  // one ring of six, then the centre
    // The point, normal, object and face return to their unset values, while the radius is kept
    // for the next projection.
    EXPECT_EQ(gui.m_ProjectPoint[0], 1e7);
    EXPECT_EQ(gui.m_ProjectNormal[2], 1);
    EXPECT_EQ(gui.m_ProjectObject, -1);
    EXPECT_EQ(gui.m_ProjectFace, -1);
    EXPECT_EQ(gui.m_ProjectRadius, 3);
    // Cleared: no marker any more.
    Clear({0, 0, 0});
    gui.DrawProjectPoint(view);
    EXPECT_EQ(PixelAt(33, 33), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace geoweave_test
