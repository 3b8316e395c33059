// The runner-cavity boolean profile: required points where runner cones cross the cavity's
// faces (slot 0) and their feet on the runner's faces (slot 1).
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../channels/ChannelFixture.h"
#include "../facade/ModelFixture.h"

namespace geoweave_test {
namespace {

std::vector<TopoDS_Face> Faces(const TopoDS_Shape& s) {
    std::vector<TopoDS_Face> out;
    for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next())
        out.push_back(TopoDS::Face(f.Current()));
    return out;
}

double Distance(const TopoDS_Shape& s, const gp_Pnt& p) {
    BRepExtrema_DistShapeShape d(s, BRepBuilderAPI_MakeVertex(p).Vertex());
    return d.Value();
}

// The smallest distance from `p` to the boundary edges of `face`.
double DistanceToBoundary(const TopoDS_Face& face, const gp_Pnt& p) {
    double best = 1e300;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        best = std::min(best, Distance(e.Current(), p));
    return best;
}

// The distance of `p` from the line through `a` along unit `d`.
double AxisDistance(const gp_Pnt& p, const gp_Pnt& a, const gp_Dir& d) {
    const gp_Vec ap(a, p);
    return ap.Crossed(gp_Vec(d)).Magnitude();
}

gp_Pnt At(const FacetorRestrictPt& r) { return gp_Pnt(r.x, r.y, r.z); }

class RunnerProfileTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetModel();
        ResetVolumeLines();
        FacetorRestrictPtTable.RemoveAll();
    }

    /// A line record from a to b with first sizes ra (start) and rb (end).
    static void AddLine(Vec3f a, Vec3f b, double ra, double rb) {
        VolumeLines line;
        line.StartPoint = a;
        line.EndPoint = b;
        line.SectionSize[0] = ra;
        line.SectionSize[1] = rb;
        PropertyVolumeLineTable.Add(line);
    }

    /// The cavity (box of half side 10 about the origin), and a runner along +X through it
    /// from x = -20 to 20 with its axis at (y, z) = (y0, 0), radii ra and rb, as line and body.
    static void Seed(double y0, double ra, double rb) {
        LegacyObjectSlots[0].Shape =
            BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -10), gp_Pnt(10, 10, 10)).Shape();
        const gp_Ax2 axis(gp_Pnt(-20, y0, 0), gp_Dir(1, 0, 0));
        LegacyObjectSlots[1].Shape = ra == rb ? BRepPrimAPI_MakeCylinder(axis, ra, 40).Shape()
                                              : BRepPrimAPI_MakeCone(axis, ra, rb, 40).Shape();
        AddLine(Vec3f(-20, y0, 0), Vec3f(20, y0, 0), ra, rb);
    }

    static std::vector<FacetorRestrictPt> Slot(int slot) {
        std::vector<FacetorRestrictPt> out;
        for (const FacetorRestrictPt& r : FacetorRestrictPtTable)
            if (r.ObjectIndex == slot) out.push_back(r);
        return out;
    }

    HostViewScope host;
};

// Every record of `slot` lies inside the face its number names on `body` (not on the face's
// boundary), its (u, v) give its point, and any two on one face are at least `spacing` apart.
void ExpectInsideNamedFaces(int slot, const TopoDS_Shape& body, double spacing,
                            std::set<int>& facesHit) {
    const std::vector<TopoDS_Face> faces = Faces(body);
    std::vector<FacetorRestrictPt> seen;
    for (const FacetorRestrictPt& r : FacetorRestrictPtTable) {
        if (r.ObjectIndex != slot) continue;
        SCOPED_TRACE("slot " + std::to_string(slot) + " face " + std::to_string(r.FaceNumber));
        EXPECT_EQ(r.Kind, 2);
        EXPECT_EQ(r.EdgeNumber, 0);
        EXPECT_EQ(r.t, 0.0);
        EXPECT_EQ(r.Flag, 0);
        EXPECT_EQ(r.Size, 0.0);
        ASSERT_GE(r.FaceNumber, 1);
        ASSERT_LE(r.FaceNumber, static_cast<int>(faces.size()));
        const TopoDS_Face& face = faces[r.FaceNumber - 1];
        EXPECT_LT(Distance(face, At(r)), 1e-6);
        EXPECT_GT(DistanceToBoundary(face, At(r)), 1e-6) << "a point on the face's boundary";
        EXPECT_LT(BRep_Tool::Surface(face)->Value(r.u, r.v).Distance(At(r)), 1e-6);
        for (const FacetorRestrictPt& s : seen)
            EXPECT_TRUE(s.FaceNumber != r.FaceNumber || At(s).Distance(At(r)) >= spacing)
                << "two points of one face closer than " << spacing;
        seen.push_back(r);
        facesHit.insert(r.FaceNumber);
    }
}

TEST_F(RunnerProfileTest, ConeCrossingsLieInsideTheCrossedCavityFacesAndOnTheRunner) {
    // Box faces in explorer order: x = -10, x = 10, y = -10, y = 10, z = -10, z = 10.
    struct Case {
        const char* name;
        double y0, ra, rb;
    } cases[] = {
        {"cylinder through the middle", 0.0, 2.0, 2.0},
        {"cone through the middle", 0.0, 2.0, 3.0},
        {"cylinder over the top edge: part of each circle falls outside the faces", 9.5, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Seed(c.y0, c.ra, c.rb);
        COCCGeometry().CalcualteRunnerCavityBoolenProfile();

        const double t = (c.ra + c.rb) * 0.5 / 5.0;
        std::set<int> cavityFaces, runnerFaces;
        ExpectInsideNamedFaces(0, LegacyObjectSlots[0].Shape, t, cavityFaces);
        EXPECT_EQ(cavityFaces, (std::set<int>{1, 2})) << "only the two end faces are crossed";
        const gp_Pnt axisStart(-20, c.y0, 0);
        int cavityCount = 0;
        for (const FacetorRestrictPt& r : Slot(0)) {
            ++cavityCount;
            // On the cone: the radius grows linearly from ra at x = -20 to rb at x = 20.
            const double radius = c.ra + (r.x + 20.0) / 40.0 * (c.rb - c.ra);
            EXPECT_NEAR(AxisDistance(At(r), axisStart, gp_Dir(1, 0, 0)), radius, 1e-6);
            EXPECT_NEAR(std::fabs(r.x), 10.0, 1e-9);
        }
        // A full circle of circumference about 2 pi r, points at least t apart: well over ten
        // per face, and no more than 360.
        EXPECT_GT(cavityCount, 20);
        EXPECT_LE(cavityCount, 720);

        ExpectInsideNamedFaces(1, LegacyObjectSlots[1].Shape, t / 20.0, runnerFaces);
        // The profile points lie on the runner's lateral face, where their feet are the points
        // themselves; any other foot lies on an end cap (inside the larger cap of a cone).
        int onProfile = 0;
        for (const FacetorRestrictPt& r : Slot(1)) {
            bool atProfilePoint = false;
            for (const FacetorRestrictPt& p : Slot(0))
                atProfilePoint |= At(p).Distance(At(r)) < 1e-6;
            onProfile += atProfilePoint ? 1 : 0;
            EXPECT_TRUE(atProfilePoint || std::fabs(std::fabs(r.x) - 20.0) < 1e-6)
                << "a foot neither at a profile point nor on a cap";
        }
        EXPECT_GT(onProfile, 0);
        // Slot-0 records come first, then their projections.
        bool inRunner = false;
        for (const FacetorRestrictPt& r : FacetorRestrictPtTable) {
            if (r.ObjectIndex == 1) {
                inRunner = true;
            } else {
                EXPECT_FALSE(inRunner) << "a cavity record after the runner records";
            }
        }
    }
}

TEST_F(RunnerProfileTest, SecondCallGivesTheSameTable) {
    Seed(0.0, 2.0, 2.5);
    COCCGeometry().CalcualteRunnerCavityBoolenProfile();
    const CArray<FacetorRestrictPt> first = FacetorRestrictPtTable;
    ASSERT_GT(first.GetSize(), 0);
    IGES_GUI gui;
    gui.CalcualteRunnerCavityBoolenProfile();
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), first.GetSize());
    for (int i = 0; i < first.GetSize(); ++i) {
        const FacetorRestrictPt &a = first[i], &b = FacetorRestrictPtTable[i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v &&
                    a.FaceNumber == b.FaceNumber && a.ObjectIndex == b.ObjectIndex)
            << "record " << i;
    }
}

TEST_F(RunnerProfileTest, MissingInputsGiveAnEmptyTableOrCavityPointsOnly) {
    struct Case {
        const char* name;
        void (*change)();
        bool cavityPoints;
    } cases[] = {
        {"no lines", [] { PropertyVolumeLineTable.RemoveAll(); }, false},
        {"no cavity body", [] { LegacyObjectSlots[0].Shape.Nullify(); }, false},
        {"a line whose ends coincide",
         [] {
             PropertyVolumeLineTable.RemoveAll();
             AddLine(Vec3f(0, 0, 0), Vec3f(0, 0, 0), 2.0, 2.0);
         },
         false},
        {"no runner body", [] { LegacyObjectSlots[1].Shape.Nullify(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Seed(0.0, 2.0, 2.0);
        c.change();
        FacetorRestrictPt stale;
        stale.ObjectIndex = 7;
        FacetorRestrictPtTable.Add(stale);

        COCCGeometry().CalcualteRunnerCavityBoolenProfile();

        EXPECT_EQ(Slot(0).empty(), !c.cavityPoints);
        EXPECT_TRUE(Slot(1).empty());
        EXPECT_TRUE(Slot(7).empty()) << "the table was not emptied first";
    }
}

TEST_F(RunnerProfileTest, LinesAreTakenAsTheyComeAndTheSmallestRadiusSetsTheSpacing) {
    // A cooler line with a rectangular profile still counts, with its first sizes as radii;
    // a thin line elsewhere makes the spacing a fifth of its mean radius (0.1 here).
    Seed(0.0, 2.0, 2.0);
    PropertyVolumeLineTable[0].Cooler = true;
    PropertyVolumeLineTable[0].ProfileType = 3;
    COCCGeometry().CalcualteRunnerCavityBoolenProfile();
    const size_t coarse = Slot(0).size();
    ASSERT_GT(coarse, 0u);
    AddLine(Vec3f(50, 50, 50), Vec3f(60, 50, 50), 0.5, 0.5);  // crosses no cavity face
    COCCGeometry().CalcualteRunnerCavityBoolenProfile();
    std::set<int> hit;
    ExpectInsideNamedFaces(0, LegacyObjectSlots[0].Shape, 0.1, hit);
    EXPECT_GT(Slot(0).size(), coarse) << "the closer spacing keeps more of the 360 samples";
}

}  // namespace
}  // namespace geoweave_test
