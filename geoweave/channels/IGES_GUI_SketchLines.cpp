// IGES_GUI: volume lines from the host's selected sketches and sketch segments: read with
// neutral attributes, with the caller's attributes, references and draft, or as heating
// elements; and the draft rule that tapers straight lines.
#include <Standard_Failure.hxx>
#include <cmath>

#include "channels/internal/SketchWalk.h"
#include "facade/internal/VolumeLines.h"
#include "forge/ForgeSketchSegment.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/Progress.h"

using namespace channels_internal;

namespace {

// Two points of a selected sketch closer than this make no line.
constexpr double kZeroLengthSegment = 1e-14;
// A derived section dimension at or below this is no section.
constexpr double kSmallestDimension = 1e-4;

// The attributes every curved line of one walk gets.
struct CurveAttributes {
    // Three dimensions at the start, then three at the end; BuildCurve passes them to the builders
    // in this order as d[0] to d[5].
    double section[6] = {0, 0, 0, 0, 0, 0};
    double divide = 0.0;
    bool cooler = true;
    int profile = 0;
    double degree = 0.0;
    bool fixedDivide = false;
    short kind = 0;
    double baffle1 = 0.0, baffle2 = 0.0;
    Vec3f inlet;
    int designNumber = 0;

    // The defaults are the neutral attributes of PreReadVolumeLines: no section, no division,
    // cooler on. The straight-line call there spells out the same values, so the two must change
    // together.
    CurveAttributes() = default;
    // Kind, baffle values, inlet and design number are not taken here and keep their defaults;
    // SetVolumeLines assigns them afterwards, the heating variant leaves them.
    CurveAttributes(double s1, double s2, double s3, double e1, double e2, double e3,
                    double divide_, bool cooler_, int profile_, double degree_, bool fixedDivide_)
        : section{s1, s2, s3, e1, e2, e3},
          divide(divide_),
          cooler(cooler_),
          profile(profile_),
          degree(degree_),
          fixedDivide(fixedDivide_) {}
};

// Builds the line of an arc, ellipse, parabola or spline segment (every matching spline).
void BuildCurve(IGES_GUI& gui, const SketchSegment& s, const CurveAttributes& a,
                const CString& reference) {
    const double* d = a.section;
    switch (s.kind) {
        case FORGE_SEG_ARC:
            gui.BuildArcToTrimmedCurve(
                s.centre[0], s.centre[1], s.centre[2], s.axis[0], s.axis[1], s.axis[2], s.radius,
                s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2], d[0], d[1], d[2],
                d[3], d[4], d[5], a.divide, a.cooler, a.profile, a.degree, nullptr, a.fixedDivide,
                a.kind, a.baffle1, a.baffle2, a.inlet, a.designNumber, reference);
            break;
        case FORGE_SEG_ELLIPSE:
            gui.BuildEllipse(s.centre[0], s.centre[1], s.centre[2], s.major[0], s.major[1],
                             s.major[2], s.minor[0], s.minor[1], s.minor[2], s.start[0], s.start[1],
                             s.start[2], s.end[0], s.end[1], s.end[2], s.orientation, d[0], d[1],
                             d[2], d[3], d[4], d[5], a.divide, a.cooler, a.profile, a.degree,
                             a.fixedDivide, a.kind, a.baffle1, a.baffle2, a.inlet, a.designNumber,
                             reference);
            break;
        case FORGE_SEG_PARABOLA:
            gui.BuildParabola(s.apex[0], s.apex[1], s.apex[2], s.focus[0], s.focus[1], s.focus[2],
                              s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2],
                              d[0], d[1], d[2], d[3], d[4], d[5], a.divide, a.cooler, a.profile,
                              a.degree, a.fixedDivide, a.kind, a.baffle1, a.baffle2, a.inlet,
                              a.designNumber, reference);
            break;
        case FORGE_SEG_SPLINE:
            // Each spline of the segment becomes a line of its own with the same attributes and
            // reference. The copy is needed because the builder takes non-const pointers.
            for (SketchSpline spline : s.splines)
                gui.BuildBSpline(spline.poles.data(), spline.knots.data(), spline.poleCount,
                                 spline.knotCount, spline.degree, spline.order, spline.periodic,
                                 d[0], d[1], d[2], d[3], d[4], d[5], a.divide, a.cooler, a.profile,
                                 a.degree, a.fixedDivide, a.kind, a.baffle1, a.baffle2, a.inlet,
                                 a.designNumber, reference);
            break;
        // Straight lines also end here without effect, so callers must branch on FORGE_SEG_LINE
        // before calling.
        default:
            break;
    }
}

double Distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

namespace channels_internal {

// Runs the work at once and returns normally after a kernel failure, so the walk can go on with
// the next segment. Only Standard_Failure is caught; other exceptions pass through. What the work
// did before failing stays done, and the rest of it is dropped: if the second of three splines
// fails, the third is not tried.
void RunOnSegment(const wchar_t* caller, const std::function<void()>& work) {
    try {
        work();
    } catch (const Standard_Failure& failure) {
        // The message may be null or empty; the log then gets the name of the exception's type
        // instead, so that the entry still says what happened.
        const char* text = failure.GetMessageString();
        WriteLogToFCPFromView(
            CString(caller) + L": a segment was skipped (" +
            CString::FromUtf8(text && *text ? text : failure.DynamicType()->Name()) + L")");
    }
}

}  // namespace channels_internal

// Needs no attributes from the caller and attaches no reference or draft; the walk runs with its
// default rules and its result is not passed on.
void IGES_GUI::PreReadVolumeLines(IForgeApp* host) {
    const CurveAttributes neutral;
    SketchVisitor visitor;
    visitor.segment = [&](const SketchSegment& s) {
        if (s.kind != FORGE_SEG_LINE) {
            BuildCurve(*this, s, neutral, CString());
            return;
        }
        BuildStraightLine(s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2], 0, 0, 0,
                          0, 0, 0, 0.0, true, 0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0, CString(),
                          ChannelDraftPara());
    };
    WalkSelectedSketches(host, SketchWalkRules(), visitor);
}

// Straight lines and curves take different paths: a curve gets the section as given, while a
// straight line may have one end recomputed by the draft. The return value tells whether the line
// table holds anything at all, so lines from earlier calls also make it true.
bool IGES_GUI::SetVolumeLines(IForgeApp* host, double s1, double s2, double s3, double e1,
                              double e2, double e3, double divide, bool cooler, int profile,
                              double degree, bool fixedDivide, short kind, double baffle1,
                              double baffle2, Vec3f inlet, int designNumber,
                              ChannelDraftPara draft) {
    CurveAttributes given(s1, s2, s3, e1, e2, e3, divide, cooler, profile, degree, fixedDivide);
    // The constructor does not cover these five; without them curves would be built with default
    // values while straight lines, which take the parameters directly, would get the caller's.
    given.kind = kind;
    given.baffle1 = baffle1;
    given.baffle2 = baffle2;
    given.inlet = inlet;
    given.designNumber = designNumber;

    SketchWalkRules rules;
    rules.referenceAxis = true;
    rules.singleSegmentDegree = true;
    rules.skipSuppressed = true;
    rules.deselect = SketchWalkRules::Deselect::UnlessVirtual;
    SketchVisitor visitor;
    visitor.segment = [&](const SketchSegment& s) {
        // Taken from the segment itself and before the branch, since straight and curved lines
        // both carry it.
        const CString reference = GetFcxCADPersistReference(s.segment, nullptr, nullptr, true);
        if (s.kind != FORGE_SEG_LINE) {
            BuildCurve(*this, s, given, reference);
            return;
        }
        // Applies to segments reached through a sketch only; a segment selected by itself goes on
        // to the builder whatever its length.
        if (s.inSketch && Distance(s.start, s.end) <= kZeroLengthSegment) return;
        // Fresh copies for each segment, because the draft overwrites one of them. Sharing them
        // would let the taper of one line change the section of the next.
        double start[3] = {s1, s2, s3}, end[3] = {e1, e2, e3};
        // The flag is tested first because the draft rule also returns false when no draft is set,
        // which would skip every straight line with a warning.
        if (draft.m_FirstFlag &&
            !CalNewDimByDraftAngle(draft, Vec3f(s.start), Vec3f(s.end), 3, start, end)) {
            // The warning is raised and only this segment is dropped; lines built earlier in the
            // walk remain.
            m_WarnMsgInfo.SetWarnMsg(1);
            return;
        }
        BuildStraightLine(s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2],
                          start[0], start[1], start[2], end[0], end[1], end[2], divide, cooler,
                          profile, degree, fixedDivide, kind, baffle1, baffle2, inlet, designNumber,
                          reference, draft);
    };
    WalkSelectedSketches(host, rules, visitor);
    return !VolumeLineTable.IsEmpty();
}

// Passes flag, heatKind and heatList to straight lines only; curves in the same selection are
// built as ordinary lines with the common attributes. No persistent reference is read and no draft
// applied. As in SetVolumeLines, the result is true when the table is not empty.
bool IGES_GUI::SetVolumeLines_HeatCoil(IForgeApp* host, double s1, double s2, double s3, double e1,
                                       double e2, double e3, double divide, bool cooler,
                                       int profile, double degree, bool flag, int heatKind,
                                       std::vector<double>& heatList, bool fixedDivide) {
    CurveAttributes given(s1, s2, s3, e1, e2, e3, divide, cooler, profile, degree, fixedDivide);

    SketchWalkRules rules;
    rules.referenceAxis = true;
    rules.singleSegmentDegree = true;
    SketchVisitor visitor;
    visitor.segment = [&](const SketchSegment& s) {
        if (s.kind != FORGE_SEG_LINE) {
            BuildCurve(*this, s, given, CString());
            return;
        }
        BuildStraightLine_HeatCoil(s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2],
                                   s1, s2, s3, e1, e2, e3, divide, cooler, profile, degree, flag,
                                   heatKind, heatList, fixedDivide);
    };
    WalkSelectedSketches(host, rules, visitor);
    return !VolumeLineTable.IsEmpty();
}

// Shifts each dimension by tan(angle) * length, with the angle in radians. For length 100 and
// angle -0.02 the shift is about -2.0, so 5 becomes 3.0 and passes, but 1 becomes -1.0 and fails.
// The array is changed in place as the loop runs, so after a false return it is partly shifted and
// must not be used.
bool IGES_GUI::CalNewDimByDraftAngle(double length, double angle, int count, double* dims) {
    if (count < 1 || !dims) return false;
    const double t = std::tan(angle) * length;
    for (int k = 0; k < count; ++k) {
        const double before = dims[k];
        dims[k] += t;
        // The limit itself counts as too small. A dimension above it passes whatever the sign of
        // the angle.
        if (dims[k] > kSmallestDimension) continue;
        // A widening draft cannot rescue a dimension that was no section; a narrowing one must
        // not close or invert a section that was there. Dimensions that were none before (the
        // profile does not use them) are left as they come.
        if (angle > 0.0 || (angle < 0.0 && before > kSmallestDimension)) return false;
    }
    return true;
}

// Derives one end's section from the other over the straight distance between a and b. Both arrays
// must hold count values, and the false returned for a missing draft or array comes before
// anything is written.
bool IGES_GUI::CalNewDimByDraftAngle(ChannelDraftPara draft, Vec3f a, Vec3f b, int count,
                                     double* start, double* end) {
    if (!draft.m_FirstFlag || count < 1 || !start || !end) return false;
    const double length = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                    (a.z - b.z) * (a.z - b.z));
    // The second flag chooses the end that is kept: clear, the start is given and the end
    // computed; set, the reverse.
    double* from = draft.m_SecondFlag ? end : start;
    double* to = draft.m_SecondFlag ? start : end;
    // What the caller had in the derived end is lost here. With start 5, end 9, length 100, angle
    // -0.02 and the second flag clear, the end becomes 5 and then about 3.0; the 9 plays no part.
    std::copy(from, from + count, to);
    return CalNewDimByDraftAngle(length, draft.m_DraftAngle, count, to);
}

// Looks up the lines by geometry and gives them the new degree value; it builds nothing and
// reports nothing about segments without a matching line.
void IGES_GUI::SetVolumeLinesDegree(IForgeApp* host, double degree) {
    SketchWalkRules rules;
    // Set explicitly because the other walks here use the default rule or UnlessVirtual.
    rules.deselect = SketchWalkRules::Deselect::Never;
    SketchVisitor visitor;
    visitor.segment = [&](const SketchSegment& s) {
        // Guards one segment at a time, so a curve the kernel rejects is logged and the remaining
        // segments still get their degree.
        RunOnSegment(L"SetVolumeLinesDegree", [&] {
            switch (s.kind) {
                case FORGE_SEG_LINE:
                    SetStraightLineDegree(s.start[0], s.start[1], s.start[2], s.end[0], s.end[1],
                                          s.end[2], degree);
                    break;
                case FORGE_SEG_ARC:
                    SetArcToTrimmedCurveDegree(s.centre[0], s.centre[1], s.centre[2], s.axis[0],
                                               s.axis[1], s.axis[2], s.radius, s.start[0],
                                               s.start[1], s.start[2], s.end[0], s.end[1], s.end[2],
                                               degree);
                    break;
                case FORGE_SEG_ELLIPSE:
                    SetEllipseDegree(s.centre[0], s.centre[1], s.centre[2], s.major[0], s.major[1],
                                     s.major[2], s.minor[0], s.minor[1], s.minor[2], s.start[0],
                                     s.start[1], s.start[2], s.end[0], s.end[1], s.end[2],
                                     s.orientation, degree);
                    break;
                case FORGE_SEG_PARABOLA:
                    SetParabolaDegree(s.apex[0], s.apex[1], s.apex[2], s.focus[0], s.focus[1],
                                      s.focus[2], s.start[0], s.start[1], s.start[2], s.end[0],
                                      s.end[1], s.end[2], degree);
                    break;
                case FORGE_SEG_SPLINE:
                    // Applies the same value to each spline of the segment; the spline's own
                    // degree is passed only to describe the curve.
                    for (SketchSpline spline : s.splines)
                        SetBSplineDegree(spline.poles.data(), spline.knots.data(), spline.poleCount,
                                         spline.knotCount, spline.degree, spline.order,
                                         spline.periodic, degree);
                    break;
                default:
                    break;
            }
        });
    };
    WalkSelectedSketches(host, rules, visitor);
}
