// Finding lines again from their entities' parameters: removal lookups, degree setters, and
// the degree of the lines of selected sketches.
#include <Standard_Failure.hxx>

#include "SketchFixture.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchSegment.h"

namespace {

using geoweave_test::P3;
using geoweave_test::SketchTest;
using geoweave_test::VolumeLineTest;

// BuildOneOfEach stores five lines whose table index equals the kind number that Find takes. Find
// rebuilds an entity from the same parameters and returns the index reported by the lookup, so a
// correct lookup gives back its own kind.
class LineLookup : public VolumeLineTest {
protected:
    // One line of each entity kind, in this order: straight, arc, ellipse arc, parabola arc,
    // B-spline.
    void BuildOneOfEach() {
        Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
        gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 0, 10, 0, 1, 1, 1, 1, 1, 1, 1,
                                   true, 0, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, L"");
        gui.BuildEllipse(0, 0, 5, 20, 0, 5, 0, 10, 5, 20, 0, 5, 0, 10, 5, 0, 1, 1, 1, 1, 1, 1, 1,
                         true, 0, 0, false, 0, 0, 0, Vec3f(), 0, L"");
        gui.BuildParabola(0, 0, 9, 1, 0, 9, 4, 4, 9, 4, -4, 9, 1, 1, 1, 1, 1, 1, 1, true, 0, 0,
                          false, 0, 0, 0, Vec3f(), 0, L"");
        gui.BuildBSpline(poles, knots, 4, 8, 3, 4, 0, 1, 1, 1, 1, 1, 1, 1, true, 0, 0, false, 0, 0,
                         0, Vec3f(), 0, L"");
        // A fatal assertion needs a function returning void and leaves just this helper; the
        // calling test goes on.
        ASSERT_EQ(VolumeLineTable.GetSize(), 5);
    }
    // Each kind's lookup with the parameters above; `shift` moves the first point in y.
    int Find(int kind, double shift = 0.0) {
        // 77 is neither a valid index nor the -1 for no match, so an index the lookup did not
        // write would stand out.
        int index = 77;
        switch (kind) {
            case 0:  // reversed
                // The end points are passed in reverse order to show that a line is found
                // whichever way round it is described.
                gui.Remove_BuildStraightLine(10, shift, 0, 0, 0, 0, index, false);
                break;
            case 1:
                gui.Remove_BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, 10, 10, shift, 0, 0, 10, 0,
                                                  index, false);
                break;
            case 2:
                gui.Remove_BuildEllipse(0, 0, 5, 20, 0, 5, 0, 10, 5, 20, shift, 5, 0, 10, 5, 0,
                                        index, false);
                break;
            case 3:
                gui.Remove_BuildParabola(0, 0, 9, 1, 0, 9, 4, 4 + shift, 9, 4, -4, 9, index, false);
                break;
            case 4: {
                double moved[12];
                // The poles are copied because the shift must not alter the fixture's own array,
                // which later calls use again. Element 1 is the y of the first pole.
                std::copy(poles, poles + 12, moved);
                moved[1] += shift;
                gui.Remove_BuildBSpline(moved, knots, 4, 8, 3, 0, 0, index, false);
                break;
            }
        }
        return index;
    }

    double poles[12] = {0, 0, 20, 10, 10, 20, 20, 10, 20, 30, 0, 20};
    // Four poles of degree 3 need 4 + 3 + 1 = 8 knots.
    double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
};

TEST_F(LineLookup, EachKindFindsItsLineAndAPointOffByTheToleranceFindsNone) {
    BuildOneOfEach();
    for (int kind = 0; kind < 5; ++kind) {
        EXPECT_EQ(Find(kind), kind);
        EXPECT_EQ(Find(kind, 2e-7), -1) << kind;
    }
    // The complementary ellipse arc is another line.
    int index = 77;
    // Both arcs share their end points and their ellipse, so a comparison of ends alone would
    // wrongly match; the lookup has to tell the course of the curves apart.
    gui.Remove_BuildEllipse(0, 0, 5, 20, 0, 5, 0, 10, 5, 20, 0, 5, 0, 10, 5, -1, index, false);
    EXPECT_EQ(index, -1);
}

// There are two ways of finding nothing. If a curve could be made but matches no line, the index
// becomes -1; if the entity is turned down earlier, the index keeps the caller's value. Callers
// must therefore set it before the call.
TEST_F(LineLookup, EntitiesRefusedBeforeTheirCurveLeaveTheIndexAlone) {
    BuildOneOfEach();
    int index = 7;
    gui.Remove_BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 10, 0, 0, index, false);
    EXPECT_EQ(index, 7);
    gui.Remove_BuildEllipse(0, 0, 5, 20, 0, 5, 0, 10, 5, 1, 1, 1, 1, 1, 1, 0, index, false);
    EXPECT_EQ(index, 7);
    gui.Remove_BuildParabola(0, 0, 9, 0, 0, 9, 4, 4, 9, 4, -4, 9, index, false);
    EXPECT_EQ(index, 7);
    double badKnots[8] = {0, 0, 1, 0, 1, 1, 1, 1};  // decreasing: the kernel refuses it
    EXPECT_NO_THROW(gui.Remove_BuildBSpline(poles, badKnots, 4, 8, 3, 0, 0, index, false));
    EXPECT_EQ(index, 7);
    // The other kinds' kernel errors reach the caller.
    EXPECT_THROW(
        gui.Remove_BuildArcToTrimmedCurve(0, 0, 0, 0, 0, 0, 10, 10, 0, 0, 0, 10, 0, index, false),
        Standard_Failure);
}

// The mode chooses the table for searching as well as for building. The straight line at index 0
// of the main table is not seen, and the result 1 is a position in the virtual table, behind a
// line that shares just one end point.
TEST_F(LineLookup, LookupsSearchTheVirtualLinesWhileTheyAreOn) {
    BuildOneOfEach();
    IGES_GUI::SetUpdateForVirtualVolumeLines(1);
    EXPECT_EQ(Find(0), -1);
    Straight(Vec3f(5, 5, 5), Vec3f(10, 0, 0));
    Straight(Vec3f(0, 0, 0), Vec3f(10, 0, 0));
    EXPECT_EQ(Find(0), 1);
    gui.SetStraightLineDegree(0, 0, 0, 10, 0, 0, 4.5);
    EXPECT_EQ(VirtualVolumeLineTable[1].Degree, 4.5);
    EXPECT_EQ(VolumeLineTable[0].Degree, 0.0);
}

TEST_F(LineLookup, DegreeSettersChangeOnlyTheDegreeOfTheLineFound) {
    BuildOneOfEach();
    // This is a copy, not a reference, so the later comparison sets the old values against the
    // edited entry.
    const VolumeLines before = VolumeLineTable[0];
    const TopoDS_Shape edge = VolumeLineEdgeMap.FindKey(1);
    gui.SetStraightLineDegree(10, 0, 0, 0, 0, 0, 2.5);
    gui.SetArcToTrimmedCurveDegree(0, 0, 0, 0, 0, 1, 10, 10, 0, 0, 0, 10, 0, 3.5);
    gui.SetEllipseDegree(0, 0, 5, 20, 0, 5, 0, 10, 5, 20, 0, 5, 0, 10, 5, 0, 4.5);
    gui.SetParabolaDegree(0, 0, 9, 1, 0, 9, 4, 4, 9, 4, -4, 9, 5.5);
    // The setter's knots: positions 3 and 4 of the flat vector, end multiplicity 4.
    gui.SetBSplineDegree(poles, knots, 4, 8, 3, 4, 0, 6.5);
    const double expected[5] = {2.5, 3.5, 4.5, 5.5, 6.5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(VolumeLineTable[i].Degree, expected[i]) << i;
    const VolumeLines& after = VolumeLineTable[0];
    EXPECT_EQ(after.StartPoint.x, before.StartPoint.x);
    EXPECT_EQ(after.SectionSize[1], before.SectionSize[1]);
    EXPECT_EQ(after.DivideNum, before.DivideNum);
    // IsSame shows that the edge itself was kept and not replaced by an equal new one.
    EXPECT_TRUE(VolumeLineEdgeMap.FindKey(1).IsSame(edge));
    // No coincident line: nothing changes.
    gui.SetStraightLineDegree(0, 0, 0, 10, 0, 1e-6, 9.0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(VolumeLineTable[i].Degree, expected[i]);
    EXPECT_EQ(VolumeLineTable.GetSize(), 5);
}

using SketchDegree = SketchTest;

// The setter reads the selected sketch entities again and looks up the line of each. The sketch
// holds one entity of each kind, so that all five lookups take part.
TEST_F(SketchDegree, SelectedSketchLinesTakeTheDegreeAndKeepTheSelection) {
    IForgeSketch* sketch = Model().AddSketch();
    Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
    Model().AddArc(sketch, P3{{0.1, 0.01, 0}}, P3{{0.1, 0, 0}}, P3{{0.11, 0.01, 0}}, P3{{0, 0, 1}},
                   1);
    Model().AddEllipse(sketch, P3{{0, 0, 0.5}}, P3{{0.02, 0, 0.5}}, P3{{0, 0.01, 0.5}},
                       P3{{0.02, 0, 0.5}}, P3{{0, 0.01, 0.5}}, 0);
    Model().AddParabola(sketch, P3{{0, 0, 1}}, P3{{0.01, 0, 1}}, P3{{0.01, 0.02, 1}},
                        P3{{0.01, -0.02, 1}});
    CForgeSketchModel::Spline s;
    s.poles = {0, 0, 2, 0.01, 0.01, 2, 0.02, 0.01, 2, 0.03, 0, 2};
    s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    s.points = {0, 0, 2, 0.03, 0, 2};
    Model().AddSpline(sketch, s);
    Select(sketch);
    gui.PreReadVolumeLines(app);
    ASSERT_EQ(VolumeLineTable.GetSize(), 5);
    // This segment is added after the reading, so no volume line belongs to it. Selecting it as
    // well checks that the setter passes over it without building a sixth line.
    IForgeSketchSegment* unread = Model().AddLine(sketch, P3{{0, 0, 3}}, P3{{0.1, 0, 3}});
    for (double degree : {2.0, 3.0}) {
        Select(sketch);
        Select(unread);
        gui.SetVolumeLinesDegree(app, degree);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(VolumeLineTable[i].Degree, degree) << i;
        EXPECT_EQ(VolumeLineTable.GetSize(), 5);
        EXPECT_EQ(SelectionCount(), 2);
        // The setter leaves the selection as it found it, so it has to be cleared here before the
        // next round selects the same two objects again.
        doc->ClearSelection();
    }
}

}  // namespace
