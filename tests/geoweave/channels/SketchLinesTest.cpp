// Volume lines from the host's selected sketches: neutral reading, lines with the caller's
// attributes, references and draft, the arc axis and spline degree rules, and heating lines.
#include <cmath>
#include <utility>

#include "SketchFixture.h"
#include "forge/ForgeBlockDefinition.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchSegment.h"

namespace {

using geoweave_test::P3;
using geoweave_test::SketchTest;

bool Near(const Vec3f& a, const Vec3f& b, double tolerance = 1e-6) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance;
}

class SketchLines : public SketchTest {
protected:
    // A sketch in the model's frame with two lines, an arc, a segment of kind 4, an ellipse
    // arc and a parabola arc.
    IForgeSketch* DrawMixedSketch() {
        IForgeSketch* sketch = Model().AddSketch();
        line1 = Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
        line2 = Model().AddLine(sketch, P3{{0.1, 0, 0}}, P3{{0.1, 0.1, 0}});
        arc = Model().AddArc(sketch, P3{{0.1, 0.11, 0}}, P3{{0.1, 0.1, 0}}, P3{{0.11, 0.11, 0}},
                             P3{{0, 0, 1}}, 1);
        Model().AddOtherSegment(sketch, 4);
        return sketch;
    }
    // Every SetVolumeLines argument but the host and the draft: sections 5 and 6, runner lines
    // of profile 2, degree 1.5, kind 3, baffle values, inlet, design number 9.
    bool SetLines(ChannelDraftPara draft, double s = 5.0, double e = 6.0) {
        return gui.SetVolumeLines(app, s, s, s, e, e, e, 2.0, false, 2, 1.5, false, 3, 0.25, 0.5,
                                  Vec3f(0, 0, 1), 9, draft);
    }

    IForgeSketchSegment* line1 = nullptr;
    IForgeSketchSegment* line2 = nullptr;
    IForgeSketchSegment* arc = nullptr;
};

TEST_F(SketchLines, NeutralReadingMakesOneLinePerSegmentInMillimetres) {
    IForgeSketch* sketch = DrawMixedSketch();
    Model().AddEllipse(sketch, P3{{0, 0, 0.5}}, P3{{0.02, 0, 0.5}}, P3{{0, 0.01, 0.5}},
                       P3{{0.02, 0, 0.5}}, P3{{0, 0.01, 0.5}}, 0);
    Model().AddParabola(sketch, P3{{0, 0, 1}}, P3{{0.01, 0, 1}}, P3{{0.01, 0.02, 1}},
                        P3{{0.01, -0.02, 1}});
    Select(sketch);
    const int updates = doc->GraphicsUpdateCount();
    gui.PreReadVolumeLines(app);
    ASSERT_EQ(VolumeLineTable.GetSize(), 5);  // the kind-4 segment is skipped
    for (int i = 0; i < 5; ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        EXPECT_TRUE(line.Cooler);
        EXPECT_EQ(line.ProfileType, 0);
        EXPECT_EQ(line.SectionSize[0], 0.0);
        EXPECT_TRUE(line.HostReference.IsEmpty());
    }
    EXPECT_TRUE(Near(VolumeLineTable[0].EndPoint, Vec3f(100, 0, 0)));
    EXPECT_EQ(VolumeLineTable[2].LineType, 2);
    // The arc of radius 0.01 m: its middle lies 10 mm from its centre.
    const Vec3f m = VolumeLineTable[2].MiddlePoint;
    EXPECT_NEAR(std::hypot(m.x - 100, m.y - 110), 10.0, 1e-6);
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_EQ(doc->GraphicsUpdateCount(), updates + 1);

    // Reading again updates the same lines; a selected segment of a read sketch is no new line.
    Select(sketch);
    Select(line1);
    gui.PreReadVolumeLines(app);
    EXPECT_EQ(VolumeLineTable.GetSize(), 5);
}

TEST_F(SketchLines, NothingSelectedStillEndsTheWalk) {
    const int updates = doc->GraphicsUpdateCount();
    gui.PreReadVolumeLines(app);
    EXPECT_TRUE(VolumeLineTable.IsEmpty());
    EXPECT_EQ(doc->GraphicsUpdateCount(), updates + 1);
    // Without an active document nothing is asked and nothing changes.
    app->SetActiveDocument(nullptr);
    gui.PreReadVolumeLines(app);
    EXPECT_EQ(doc->GraphicsUpdateCount(), updates + 1);
}

TEST_F(SketchLines, BlockSegmentsComeOutAtTheirInstancesPlacement) {
    IForgeBlockDefinition* block = Model().AddBlockDefinition();
    CComPtr<IForgeSketch> blockSketch;
    block->GetSketch(&blockSketch);
    Model().AddLine(blockSketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0};
    IForgeBlockInstance* instance = Model().AddBlockInstance(Model().AddSketch(), block, place);
    Select(Model().InstanceSegment(instance, 0));
    gui.PreReadVolumeLines(app);
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_TRUE(Near(VolumeLineTable[0].StartPoint, Vec3f(0, 500, 0)));
    EXPECT_TRUE(Near(VolumeLineTable[0].EndPoint, Vec3f(100, 500, 0)));
}

TEST_F(SketchLines, SplinesAreMatchedByTheirEndPolesInEitherOrder) {
    IForgeSketch* sketch = Model().AddSketch();
    CForgeSketchModel::Spline s;
    s.poles = {0, 0, 0, 0.01, 0.01, 0, 0.02, 0.01, 0, 0.03, 0, 0};
    s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    s.points = {0.03, 0, 0, 0.015, 0.008, 0, 0, 0, 0};  // drawn from the last pole to the first
    Model().AddSpline(sketch, s);
    // A spline whose segment starts 2e-10 m (2e-7 mm) away from its first pole.
    CForgeSketchModel::Spline off = s;
    off.poles[0] = 0.5;
    off.points = {0.5 + 2e-10, 0, 0, 0.03, 0, 0};
    Model().AddSpline(sketch, off);
    Select(sketch);
    gui.PreReadVolumeLines(app);
    // The first segment matches the first spline only; the second matches nothing.
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);
    EXPECT_TRUE(Near(VolumeLineTable[0].StartPoint, Vec3f(0, 0, 0)));  // the stored pole order
    EXPECT_TRUE(Near(VolumeLineTable[0].EndPoint, Vec3f(30, 0, 0)));
}

TEST_F(SketchLines, SelectedLinesTakeTheCallersAttributesAndTheirOwnReferences) {
    IForgeSketch* sketch = DrawMixedSketch();
    Select(sketch);
    EXPECT_TRUE(SetLines(ChannelDraftPara()));
    ASSERT_EQ(VolumeLineTable.GetSize(), 3);
    const IForgeSketchSegment* segments[3] = {line1, line2, arc};
    for (int i = 0; i < 3; ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        EXPECT_FALSE(line.Cooler);
        EXPECT_EQ(line.ProfileType, 2);
        EXPECT_EQ(line.Degree, 1.5);
        EXPECT_EQ(line.LineKind, 3);
        // The arc may run from its end: its sections are then exchanged.
        EXPECT_EQ(line.SectionSize[0] + line.SectionSize[1], 11.0);
        if (i < 2) {
            EXPECT_EQ(line.SectionSize[1], 6.0);
        }
        EXPECT_EQ(line.BaffleBubblerValue2, 0.5);
        EXPECT_EQ(line.DesignNumber, 9);
        EXPECT_EQ(line.HostReference, Reference(const_cast<IForgeSketchSegment*>(segments[i])));
        EXPECT_FALSE(line.HostReference.IsEmpty());
    }
    EXPECT_EQ(SelectionCount(), 0);
    EXPECT_EQ(gui.m_WarnMsgInfo.GetStatus(), 0);
}

TEST_F(SketchLines, VirtualLinesKeepTheSelectionAndTheResultTellsOfTheMainTable) {
    IForgeSketch* sketch = DrawMixedSketch();
    Select(sketch);
    IGES_GUI::SetUpdateForVirtualVolumeLines(1);
    EXPECT_FALSE(SetLines(ChannelDraftPara()));
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 3);
    EXPECT_EQ(SelectionCount(), 1);
    // The heating walk empties the selection all the same.
    std::vector<double> heat;
    EXPECT_FALSE(gui.SetVolumeLines_HeatCoil(app, 1, 1, 1, 1, 1, 1, 4.0, true, 0, 0.0, false, 0,
                                             heat, true));
    EXPECT_EQ(SelectionCount(), 0);
    IGES_GUI::SetUpdateForVirtualVolumeLines(0);
    Straight(Vec3f(0, 0, 0), Vec3f(0, 0, 10));
    EXPECT_TRUE(SetLines(ChannelDraftPara()));  // nothing selected, but a line is there
}

TEST_F(SketchLines, DraftsTaperStraightLinesOrRefuseThem) {
    // A 100 mm straight segment; the given dimensions per end, the draft, and what the line
    // gets (or that it is refused).
    struct Case {
        double given;  // the given end's dimensions
        ChannelDraftPara draft;
        bool built;
        double start, end;
    };
    const double tapered = 5 + std::tan(0.1) * 100;  // 15.033467
    const Case cases[] = {
        {5, ChannelDraftPara(true, false, 0.1), true, 5, tapered},
        {5, ChannelDraftPara(true, true, 0.1), true, tapered, 5},
        {5, ChannelDraftPara(false, true, 0.1), true, 5, 5},  // stored, not applied
        {-20, ChannelDraftPara(true, false, 0.1), false, 0, 0},
        {5, ChannelDraftPara(true, false, -0.1), false, 0, 0},  // would invert the section
        {12, ChannelDraftPara(true, false, -0.1), true, 12, 12 - std::tan(0.1) * 100},
    };
    for (const Case& c : cases) {
        geoweave_test::ResetVolumeLines();
        gui.m_WarnMsgInfo.ResetStatus();
        IForgeSketch* sketch = Model().AddSketch();
        Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
        Model().AddArc(sketch, P3{{0.1, 0.01, 0}}, P3{{0.1, 0, 0}}, P3{{0.11, 0.01, 0}},
                       P3{{0, 0, 1}}, 1);
        Select(sketch);
        SetLines(c.draft, c.given, c.given);
        ASSERT_EQ(VolumeLineTable.GetSize(), c.built ? 2 : 1) << c.given;  // the arc always
        EXPECT_EQ(gui.m_WarnMsgInfo.GetStatus(), c.built ? 0 : 1);
        if (!c.built) continue;
        const VolumeLines& line = VolumeLineTable[0];
        EXPECT_NEAR(line.SectionSize[0], c.start, 1e-6);
        EXPECT_NEAR(line.SectionSize3[1], c.end, 1e-6);
        EXPECT_EQ(line.DraftFlag1, c.draft.m_FirstFlag ? 1 : 0);
        EXPECT_EQ(line.DraftAngle, c.draft.m_DraftAngle);
        EXPECT_EQ(VolumeLineTable[1].SectionSize[0], c.given);  // arcs take no draft
    }
}

TEST(DraftRule, RefusesWithoutDimensionsAndStopsAtTheFirstFailure) {
    IGES_GUI gui;
    double dims[3] = {1, 1, 1};
    EXPECT_FALSE(gui.CalNewDimByDraftAngle(10, 0.1, 0, dims));
    EXPECT_FALSE(gui.CalNewDimByDraftAngle(10, 0.1, 3, nullptr));
    EXPECT_EQ(dims[0], 1.0);
    double mixed[3] = {1, -5, 1};
    EXPECT_FALSE(gui.CalNewDimByDraftAngle(10, std::atan(0.1), 3, mixed));
    EXPECT_NEAR(mixed[1], -4, 1e-12);
    EXPECT_EQ(mixed[2], 1.0);  // after the failing one: untouched
    // Unused (zero) dimensions of a narrowing draft are no reason to refuse.
    double circle[3] = {5, 0, 0};
    EXPECT_TRUE(gui.CalNewDimByDraftAngle(10, -std::atan(0.1), 3, circle));
    EXPECT_NEAR(circle[0], 4, 1e-12);
    // A narrowing draft may leave a section down to just above 1e-4 mm, not less.
    for (const auto& [left, kept] : {std::pair{2e-4, true}, std::pair{0.5e-4, false}}) {
        double narrowed[3] = {1, 0, 0};
        EXPECT_EQ(gui.CalNewDimByDraftAngle(1, std::atan(left - 1), 3, narrowed), kept) << left;
        EXPECT_NEAR(narrowed[0], left, 1e-12);
    }
    double s[3] = {2, 2, 2}, e[3] = {7, 7, 7};
    EXPECT_FALSE(gui.CalNewDimByDraftAngle(ChannelDraftPara(false, false, 0.1), Vec3f(),
                                           Vec3f(1, 0, 0), 3, s, e));
    EXPECT_EQ(e[0], 7.0);
}

TEST_F(SketchLines, ArcsTakeTheAxisOfTheSketchsReferencePlane) {
    // The arc's own normal points down; the plane's normal is up, used reversed, and the arc
    // runs clockwise: turned over twice, the axis is the plane's normal.
    const double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const P3 c{{0, 0, 0}}, a{{0.01, 0, 0}}, b{{0, 0.01, 0}}, down{{0, 0, -1}};
    struct Case {
        LONG kind;
        bool reversed;
        LONG direction;
        double axis;  // the z of the axis the line must have been built with
    };
    for (const Case& k :
         {Case{FORGE_REF_PLANE_NORMAL, true, -1, 1}, Case{FORGE_REF_PLANE_NORMAL, false, -1, -1},
          Case{FORGE_REF_PLANE_FRAME, false, 1, 1}, Case{3, false, 1, -1}}) {
        geoweave_test::ResetVolumeLines();
        IForgeSketch* sketch = Model().AddSketch();
        Model().SetReference(sketch, k.kind, frame, k.reversed);
        Model().AddArc(sketch, c, a, b, down, k.direction);
        Select(sketch);
        SetLines(ChannelDraftPara());
        ASSERT_EQ(VolumeLineTable.GetSize(), 1);
        const Vec3f built = VolumeLineTable[0].MiddlePoint;
        geoweave_test::ResetVolumeLines();
        gui.BuildArcToTrimmedCurve(0, 0, 0, 0, 0, k.axis, 10, 10, 0, 0, 0, 10, 0, 1, 1, 1, 1, 1, 1,
                                   1, true, 0, 0, nullptr, false, 0, 0, 0, Vec3f(), 0, L"");
        ASSERT_EQ(VolumeLineTable.GetSize(), 1);
        EXPECT_TRUE(Near(built, VolumeLineTable[0].MiddlePoint)) << k.kind << " " << k.direction;
    }
}

TEST_F(SketchLines, SelectedSegmentsFollowTheSuppressionAndSplineDegreeRules) {
    IForgeSketch* sketch = Model().AddSketch();
    IForgeSketchSegment* line = Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
    // Header value 2 does not fit four poles and eight knots; selected alone, the spline takes
    // knots - poles - 1 = 3.
    CForgeSketchModel::Spline s;
    s.headerValue = 2;
    s.poles = {0, 0, 0, 0.01, 0.01, 0, 0.02, 0.01, 0, 0.03, 0, 0};
    s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    s.points = {0, 0, 0, 0.03, 0, 0};
    IForgeSketchSegment* spline = Model().AddSpline(sketch, s);
    Select(sketch);
    SetLines(ChannelDraftPara());
    ASSERT_EQ(VolumeLineTable.GetSize(), 1);  // the line only
    Select(spline);
    SetLines(ChannelDraftPara());
    EXPECT_EQ(VolumeLineTable.GetSize(), 2);

    // A segment of a suppressed sketch makes no line here, but a heating line all the same.
    geoweave_test::ResetVolumeLines();
    Model().SetSuppressed(sketch, true);
    Select(line);
    SetLines(ChannelDraftPara());
    EXPECT_TRUE(VolumeLineTable.IsEmpty());
    EXPECT_EQ(SelectionCount(), 0);
    Select(line);
    std::vector<double> heat = {1, 2, 3};
    EXPECT_TRUE(
        gui.SetVolumeLines_HeatCoil(app, 1, 1, 1, 1, 1, 1, 4.0, true, 0, 0.0, true, 2, heat, true));
    EXPECT_EQ(VolumeLineTable.GetSize(), 1);
}

TEST_F(SketchLines, HeatingLinesCarryNoReferenceAndTheFixedDivideNumber) {
    IForgeSketch* sketch = Model().AddSketch();
    Model().AddLine(sketch, P3{{0, 0, 0}}, P3{{0.1, 0, 0}});
    Model().AddArc(sketch, P3{{0.1, 0.01, 0}}, P3{{0.1, 0, 0}}, P3{{0.11, 0.01, 0}}, P3{{0, 0, 1}},
                   1);
    Select(sketch);
    std::vector<double> heat = {1, 2, 3};
    EXPECT_TRUE(gui.SetVolumeLines_HeatCoil(app, 3, 3, 3, 3, 3, 3, 4.0, false, 1, 0.5, true, 2,
                                            heat, true));
    ASSERT_EQ(VolumeLineTable.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        EXPECT_EQ(line.DivideNum, 4);
        EXPECT_TRUE(line.HostReference.IsEmpty());
        EXPECT_EQ(line.LineKind, 0);
        EXPECT_EQ(line.DesignNumber, 0);
        EXPECT_FALSE(line.Cooler);
    }
    EXPECT_EQ(heat.size(), 3u);
    EXPECT_EQ(SelectionCount(), 0);
}

}  // namespace
