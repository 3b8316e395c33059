// Clearing the lines of selected sketch elements, with the beam elements made from them.
#include "SketchFixture.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchSegment.h"
#include "lumivex/BEALineData.h"

namespace {

using geoweave_test::P3;
using geoweave_test::SketchTest;

// Every test starts from the same linked state: three table lines, and four beam elements whose
// line indices are 0, 1, 2 and -1. A test selects sketch entities, calls the clearing method, then
// checks table and indices together, because removing a line renumbers those after it.
class SketchClearing : public SketchTest {
protected:
    // A sketch of three parallel lines (y = 0, 0.01, 0.02 m) and a segment of kind 4, read
    // into lines 0 to 2, with one beam element each and a free element.
    void SetUp() override {
        // The base set-up must run first: it creates the document that Model() and Select() go
        // through, and binds the facade to the host.
        SketchTest::SetUp();
        sketch = Model().AddSketch();
        for (int i = 0; i < 3; ++i)
            lines[i] = Model().AddLine(sketch, P3{{0, 0.01 * i, 0}}, P3{{0.1, 0.01 * i, 0}});
        // This segment yields no line, so the count below stays at three.
        Model().AddOtherSegment(sketch, 4);
        Select(sketch);
        // The reading walk also empties the selection, so a test begins with nothing selected.
        gui.PreReadVolumeLines(app);
        ASSERT_EQ(VolumeLineTable.GetSize(), 3);
        // Neutral reading leaves profile type 0, so the type and the division are set here, before
        // the elements are made from the lines.
        for (int i = 0; i < 3; ++i) VolumeLineTable[i].ProfileType = 6;
        for (int i = 0; i < 3; ++i) VolumeLineTable[i].DivideNum = 1;
        gui.GetBeanBack(beams);
        // Added directly rather than from a line, so its line index is -1 throughout.
        beams.Addelement(Vec3f(0, 0, 9), Vec3f(1, 0, 9), BEASUBDATA());
        ASSERT_EQ(beams.m_ElementArray.GetSize(), 4);
    }
    // Gives the line index of each element in element order, with -1 for an element tied to no
    // line.
    std::vector<int> LineIndices() {
        std::vector<int> indices;
        for (int e = 0; e < beams.m_ElementArray.GetSize(); ++e)
            indices.push_back(beams.m_ElementArray[e].m_VolumeLineIndex);
        return indices;
    }

    IForgeSketch* sketch = nullptr;
    // Entry i is the segment behind table line i, since the sketch is read in drawing order.
    IForgeSketchSegment* lines[3] = {};
    CBEALineData beams;
};

TEST_F(SketchClearing, ASelectedSegmentsLineGoesAndItsElementsAreFreed) {
    const TopoDS_Shape third = VolumeLineEdgeMap.FindKey(3);
    Select(lines[1]);
    gui.ClearVolumeLinesData_SelectElement(app, beams, false);
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    // The line drawn at y = 0.02 m, which is 20 mm in the table, has moved from index 2 to index
    // 1.
    EXPECT_NEAR(VolumeLineTable[1].StartPoint.y, 20.0, 1e-9);
    EXPECT_TRUE(VolumeLineEdgeMap.FindKey(2).IsSame(third));
    // Element 1 loses its line and becomes -1, while element 2 follows its line from index 2 to 1.
    // No element is deleted.
    EXPECT_EQ(LineIndices(), (std::vector<int>{0, -1, 1, -1}));
    EXPECT_EQ(SelectionCount(), 0);
    // Its line is gone: selecting it again removes nothing.
    Select(lines[1]);
    gui.ClearVolumeLinesData_SelectElement(app, beams, false);
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);
}

TEST_F(SketchClearing, NothingSelectedChangesNoLine) {
    gui.ClearVolumeLinesData_SelectElement(app, beams, false);
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
    EXPECT_EQ(LineIndices(), (std::vector<int>{0, 1, 2, -1}));
    // Keeping nothing frees every element, but removes no line.
    gui.ClearVolumeLinesData_SelectElement(app, beams, true);
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
    EXPECT_EQ(LineIndices(), (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(SketchClearing, WithoutADocumentNothingChangesEvenInKeepMode) {
    app->SetActiveDocument(nullptr);
    // With an empty selection, keep mode would free every element, as the previous test shows.
    // Unchanged indices therefore prove that the call stops before that step.
    gui.ClearVolumeLinesData_SelectElement(app, beams, true);
    EXPECT_EQ(LineIndices(), (std::vector<int>{0, 1, 2, -1}));
}

TEST_F(SketchClearing, KeepModeGivesTheSketchsLinesItsReference) {
    Straight(Vec3f(0, 0, 50), Vec3f(10, 0, 50));  // a line of no sketch
    gui.GetBeanBack(beams);
    // Four elements become five: only the new line adds one, and the earlier lines get no second
    // element.
    ASSERT_EQ(beams.m_ElementArray.GetSize(), 5);
    Select(sketch);
    gui.ClearVolumeLinesData_SelectElement(app, beams, true);
    ASSERT_EQ(VolumeLineTable.GetSize(), 4);
    const CString sketchReference = Reference(sketch);
    // Without this check, two empty strings would compare equal below even if no reference had
    // been written.
    ASSERT_FALSE(sketchReference.IsEmpty());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(VolumeLineTable[i].HostReference, sketchReference);
    // The line outside the selected sketch stays in the table without a reference, but its element
    // is freed: index 3 becomes -1.
    EXPECT_TRUE(VolumeLineTable[3].HostReference.IsEmpty());
    EXPECT_EQ(LineIndices(), (std::vector<int>{0, 1, 2, -1, -1}));
    EXPECT_EQ(SelectionCount(), 0);
}

TEST_F(SketchClearing, SplinesAreFoundFromEitherEndAndKernelErrorsSkipOnlyTheirSegment) {
    IForgeSketch* other = Model().AddSketch();
    CForgeSketchModel::Spline s;
    s.poles = {0, 0, 0.2, 0.01, 0.01, 0.2, 0.02, 0.01, 0.2, 0.03, 0, 0.2};
    // Four poles and eight knots make a cubic: 8 - 4 - 1 = 3.
    s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    s.points = {0.03, 0, 0.2, 0, 0, 0.2};  // drawn from the last pole to the first
    IForgeSketchSegment* spline = Model().AddSpline(other, s);
    // An arc whose normal is zero: its curve cannot be made.
    IForgeSketchSegment* broken = Model().AddArc(other, P3{{0, 0, 0.3}}, P3{{0.01, 0, 0.3}},
                                                 P3{{0, 0.01, 0.3}}, P3{{0, 0, 0}}, 1);
    Select(spline);
    gui.PreReadVolumeLines(app);
    ASSERT_EQ(VolumeLineTable.GetSize(), 4);
    // The broken arc is selected first, so an error that ended the whole walk would leave the
    // spline's and the first line's entries in the table.
    Select(broken);
    Select(spline);
    Select(lines[0]);
    EXPECT_NO_THROW(gui.ClearVolumeLinesData_SelectElement(app, beams, false));
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);  // the spline's and the first line's went
    // The line drawn at y = 0.01 m is now the first one.
    EXPECT_NEAR(VolumeLineTable[0].StartPoint.y, 10.0, 1e-9);
    EXPECT_EQ(SelectionCount(), 0);
}

TEST_F(SketchClearing, VirtualLinesAreSearchedAndRemovedWhileOn) {
    // While this switch is on, reading and clearing work on the virtual table, so the three lines
    // read in SetUp must stay untouched in the main one.
    IGES_GUI::SetUpdateForVirtualVolumeLines(1);
    Select(sketch);
    gui.PreReadVolumeLines(app);
    ASSERT_EQ(VirtualVolumeLineTable.GetSize(), 3);
    CBEALineData none;
    Select(lines[2]);
    gui.ClearVolumeLinesData_SelectElement(app, none, false);
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 2);
    EXPECT_EQ(VolumeLineTable.GetSize(), 3);
}

}  // namespace
