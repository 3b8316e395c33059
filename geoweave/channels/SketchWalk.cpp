// The walk over the host's selected sketches and sketch segments, and the reading of each
// segment kind in model millimetres.
#include "channels/internal/SketchWalk.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "channels/internal/SketchAccess.h"
#include "facade/internal/VolumeLines.h"
#include "forge/ForgeApp.h"
#include "forge/ForgeDoc.h"
#include "forge/ForgeEnum.h"
#include "forge/ForgeFeature.h"
#include "forge/ForgeRefPlane.h"
#include "forge/ForgeSelectionManager.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchArc.h"
#include "forge/ForgeSketchEllipse.h"
#include "forge/ForgeSketchParabola.h"
#include "forge/ForgeSketchPoint.h"
#include "forge/ForgeSketchSegment.h"
#include "forge/ForgeSketchSpline.h"
#include "mfc/ComPtr.h"

namespace channels_internal {

namespace {

// A sketch point handed out by `get`, in model millimetres.
template <class Getter>
bool MappedPoint(const SketchFrame& frame, Getter get, double out[3]) {
    // Succeeds only when the getter, the coordinate read and the frame all succeed; `out` counts
    // only then. The smart pointer releases the point on every path.
    CComPtr<IForgeSketchPoint> point;
    double xyz[3];
    return SUCCEEDED(get(&point)) && SketchPointCoordinates(point, xyz) &&
           frame.Point(xyz, nullptr, out);
}

// The two 32-bit halves of a packed spline slot (low first).
void SlotHalves(double slot, int32_t halves[2]) { std::memcpy(halves, &slot, sizeof(slot)); }

// Compares component by component, so the tolerance bounds a box around the point, not a distance.
// A difference of exactly kSplineEndTolerance still matches.
bool SameEnd(const double* a, const double* b) {
    for (int c = 0; c < 3; ++c)
        if (std::fabs(a[c] - b[c]) > kSplineEndTolerance) return false;
    return true;
}

// Where one spline lies in the packed data.
struct SplineSlot {
    // Counted in doubles from the start of the packed array; 64 bits keep sums of 32-bit pole and
    // knot counts from overflowing.
    int64_t at = 0;  // its first slot
    int32_t header = 0, order = 0, poles = 0, periodic = 0;
    // Not stored in the data: SplineLayout works it out from the order, poles and periodic values.
    int64_t knots = 0;
};

// The splines of the packed data, told apart by their headers; false when the headers
// announce more than the data holds (or a knot count that cannot be known).
bool SplineLayout(const double* data, int64_t length, int count, std::vector<SplineSlot>& out) {
    // The -1 makes a first spline whose periodic value is neither 0 nor 1 fail the negative-knots
    // test below, since no earlier spline can lend it a count.
    int64_t at = 0, previousKnots = -1;
    for (int s = 0; s < count; ++s) {
        // Both header slots must lie inside the data before either is unpacked.
        if (at + 2 > length) return false;
        SplineSlot slot;
        slot.at = at;
        int32_t halves[2];
        SlotHalves(data[at], halves);
        slot.header = halves[0];
        slot.order = halves[1];
        SlotHalves(data[at + 1], halves);
        slot.poles = halves[0];
        slot.periodic = halves[1];
        if (slot.poles < 1) return false;
        // Order 4 with 5 poles gives 9 knots when periodic is 0; 5 poles give 6 knots when it is
        // 1, whatever the order.
        if (slot.periodic == 0)
            slot.knots = int64_t(slot.order) + slot.poles;
        else if (slot.periodic == 1)
            slot.knots = int64_t(slot.poles) + 1;
        else
            slot.knots = previousKnots;  // the knot count of the spline before
        if (slot.knots < 0) return false;
        // Two header slots, three slots per pole, the knots, and three trailing slots that are
        // stepped over unread. With 5 poles and 9 knots the size is 29: poles start at offset 2,
        // knots at 17 and the next spline at 29.
        const int64_t size = 5 + 3 * int64_t(slot.poles) + slot.knots;
        if (at + size > length) return false;
        out.push_back(slot);
        previousKnots = slot.knots;
        at += size;
    }
    return true;
}

// The splines of the segment's sketch whose end poles are the segment's ends.
void ReadSplines(const SketchFrame& frame, IForgeSketch* sketch, bool degreeRule,
                 SketchSegment& s) {
    // Needs s.start and s.end already filled, which SplineEnds does for ReadSpline. Any failure
    // just adds nothing to s.splines.
    LONG length = 0, count = 0;
    if (FAILED(sketch->GetSplineDataSize(&length, &count)) || length <= 0) return;
    VARIANT data;
    VariantInit(&data);
    // The variant type is tested before the data pointer is cast, because only an array of doubles
    // can be read as slots.
    if (SUCCEEDED(sketch->GetSplineData(&data)) && data.vt == (VT_ARRAY | VT_R8) && data.parray) {
        const auto* slots = static_cast<const double*>(data.parray->data);
        // The announced length and the array's own count may differ; the smaller one bounds every
        // read.
        const int64_t available = std::min<int64_t>(length, data.parray->count);
        std::vector<SplineSlot> layout;
        // One bad header discards the whole layout, including splines already listed, because the
        // position of each spline depends on the sizes before it.
        if (SplineLayout(slots, available, count, layout)) {
            for (const SplineSlot& slot : layout) {
                SketchSpline spline;
                spline.poleCount = slot.poles;
                spline.knotCount = int(slot.knots);
                spline.order = slot.order;
                spline.periodic = slot.periodic;
                spline.degree = slot.header;
                // Under the rule a header below 4 gives way to a computed degree: 6 poles of order
                // 4 have 10 knots, so 10 - 6 - 1 = 3. In every other case the header value itself
                // is the degree.
                if (degreeRule && slot.header < 4) spline.degree = int(slot.knots) - slot.poles - 1;
                spline.poles.resize(3 * size_t(slot.poles));
                bool mapped = true;
                for (int p = 0; p < slot.poles && mapped; ++p)
                    mapped =
                        frame.Point(&slots[slot.at + 2 + 3 * p], nullptr, &spline.poles[3 * p]);
                // A single pole that cannot be mapped drops this spline only; the others are still
                // tried.
                if (!mapped) continue;
                const double* knots = &slots[slot.at + 2 + 3 * int64_t(slot.poles)];
                // Knots are curve parameters, not positions, so they are copied without passing
                // through the frame.
                spline.knots.assign(knots, knots + slot.knots);
                const double* first = &spline.poles[0];
                const double* last = &spline.poles[3 * size_t(slot.poles - 1)];
                // The data covers the whole sketch, so the end poles decide which splines belong
                // to this segment. Either direction matches, and several splines sharing the same
                // ends are all kept.
                if ((SameEnd(first, s.start) && SameEnd(last, s.end)) ||
                    (SameEnd(first, s.end) && SameEnd(last, s.start)))
                    s.splines.push_back(std::move(spline));
            }
        }
    }
    // Stands outside the test so that the array is freed even when its type was not the expected
    // one.
    VariantClear(&data);
}

// The first and last of the spline segment's own points.
bool SplineEnds(const SketchFrame& frame, IForgeSketchSpline* spline, SketchSegment& s) {
    CComPtr<IForgeEnumSketchPoints> points;
    if (FAILED(spline->EnumPoints(&points)) || !points) return false;
    bool any = false;
    IForgeSketchPoint* point = nullptr;
    double first[3], last[3];
    points->Reset();
    while (points->Next(1, &point, nullptr) == S_OK && point) {
        double xyz[3];
        const bool read = SketchPointCoordinates(point, xyz);
        // Next hands over a reference, which is released before the read result is tested so that
        // the early return does not leak it.
        point->Release();
        point = nullptr;
        if (!read) return false;
        // `first` is set once while `last` is overwritten on each turn, so a lone point serves as
        // both ends.
        if (!any) std::memcpy(first, xyz, sizeof(xyz));
        std::memcpy(last, xyz, sizeof(xyz));
        any = true;
    }
    // Without any point the two arrays are unset; testing `any` first keeps them from being read.
    return any && frame.Point(first, nullptr, s.start) && frame.Point(last, nullptr, s.end);
}

void Negate(double v[3]) {
    for (int c = 0; c < 3; ++c) v[c] = -v[c];
}

// The axis of an arc by the sketch's reference plane: its normal (kind 2, turned over when the
// plane is used reversed) or the normal of its frame (kind 4), turned over for a clockwise
// arc. Without a plane, with the sketch's reference flag set, or for a plane of another kind,
// the arc's own normal.
bool ReferenceAxis(const SketchFrame& frame, IForgeSketch* sketch, IForgeSketchArc* arc,
                   const double normal[3], double axis[3]) {
    LONG kind = FORGE_REF_NONE;
    CComPtr<IDispatch> entity;
    // The result is not tested: if no entity arrives, `plane` stays null and the arc's own normal
    // is used.
    sketch->GetReferenceEntity(&kind, &entity);
    VARIANT_BOOL flag = VARIANT_FALSE;
    sketch->GetReferenceFlag(&flag);
    CComPtr<IForgeRefPlane> plane;
    if (entity) ForgeQuery(entity.p(), &plane);
    if (!plane || flag != VARIANT_FALSE ||
        (kind != FORGE_REF_PLANE_NORMAL && kind != FORGE_REF_PLANE_FRAME))
        return frame.Direction(normal, axis);
    // From here on the axis is taken as the plane delivers it, whereas the arc's own normal above
    // goes through the frame.
    if (kind == FORGE_REF_PLANE_NORMAL) {
        VARIANT_BOOL reversed = VARIANT_FALSE;
        if (FAILED(plane->GetNormal(axis, &reversed))) return false;
        if (reversed != VARIANT_FALSE) Negate(axis);
    } else {
        double values[12];
        if (FAILED(plane->GetOrientation(values))) return false;
        // The third triple of the twelve values, elements 6 to 8, is the frame's normal.
        std::memcpy(axis, &values[6], 3 * sizeof(double));
    }
    // Starts at 1 so that the axis keeps its sense unless -1 is reported. The two turns can
    // cancel: a reversed plane normal (0, 0, 1) becomes (0, 0, -1), and a clockwise arc turns it
    // back.
    LONG direction = 1;
    arc->GetDirection(&direction);
    if (direction == -1) Negate(axis);
    return true;
}

// All raw values are fetched before anything is stored in `s`; one failing call rejects the arc.
bool ReadArc(const SketchFrame& frame, const SketchWalkRules& rules, SketchSegment& s) {
    CComPtr<IForgeSketchArc> arc;
    double normal[3], centre[3], start[3], end[3], radius = 0.0;
    if (FAILED(ForgeQuery(s.segment, &arc)) || !arc || FAILED(arc->GetNormal(normal)) ||
        FAILED(arc->GetCenter(centre)) || FAILED(arc->GetStartPoint(start)) ||
        FAILED(arc->GetEndPoint(end)) || FAILED(arc->GetRadius(&radius)))
        return false;
    // A length does not pass through frame.Point, so it is scaled here to match the mapped points.
    s.radius = radius * kSketchToModelScale;
    const bool axis = rules.referenceAxis ? ReferenceAxis(frame, s.sketch, arc, normal, s.axis)
                                          : frame.Direction(normal, s.axis);
    return axis && frame.Point(centre, nullptr, s.centre) && frame.Point(start, nullptr, s.start) &&
           frame.Point(end, nullptr, s.end);
}

bool ReadEllipse(const SketchFrame& frame, SketchSegment& s) {
    CComPtr<IForgeSketchEllipse> e;
    if (FAILED(ForgeQuery(s.segment, &e)) || !e) return false;
    // The raw pointer is what the getters below capture; `e` holds the reference until they have
    // all run.
    IForgeSketchEllipse* p = e;
    LONG orientation = 0;
    if (FAILED(e->GetOrientation(&orientation))) return false;
    s.orientation = orientation;
    // The chain stops at the first point that fails. Points stored before it remain in `s`, but
    // HandleSegment does not hand on a segment whose read failed.
    return MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetCenterPoint(o); }, s.centre) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetMajorPoint(o); }, s.major) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetMinorPoint(o); }, s.minor) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetStartPoint(o); }, s.start) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetEndPoint(o); }, s.end);
}

bool ReadParabola(const SketchFrame& frame, SketchSegment& s) {
    CComPtr<IForgeSketchParabola> q;
    if (FAILED(ForgeQuery(s.segment, &q)) || !q) return false;
    IForgeSketchParabola* p = q;
    return MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetApexPoint(o); }, s.apex) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetFocalPoint(o); }, s.focus) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetStartPoint(o); }, s.start) &&
           MappedPoint(
               frame, [p](IForgeSketchPoint** o) { return p->GetEndPoint(o); }, s.end);
}

// SplineEnds must run first, because ReadSplines selects by the ends it stores. The degree rule
// applies only to segments selected on their own, and a segment without a matching spline counts
// as unread.
bool ReadSpline(const SketchFrame& frame, const SketchWalkRules& rules, SketchSegment& s) {
    CComPtr<IForgeSketchSpline> spline;
    if (FAILED(ForgeQuery(s.segment, &spline)) || !spline || !SplineEnds(frame, spline, s))
        return false;
    ReadSplines(frame, s.sketch, rules.singleSegmentDegree && !s.inSketch, s);
    return !s.splines.empty();
}

// Reads one segment and hands it on; unreadable segments and other kinds are skipped.
void HandleSegment(IForgeApp* app, const SketchWalkRules& rules, const SketchVisitor& visitor,
                   IForgeSketchSegment* segment, IForgeSketch* sketch, bool inSketch) {
    SketchSegment s;
    s.segment = segment;
    s.sketch = sketch;
    s.inSketch = inSketch;
    if (FAILED(segment->GetType(&s.kind))) return;
    bool read = false;
    // A line needs neither a sketch nor a frame here, so it can be read even when its sketch is
    // unknown; other kinds are then skipped.
    if (s.kind == FORGE_SEG_LINE) {
        read = SketchLineEnds(app, segment, s.start, s.end);
    } else if (sketch) {
        const SketchFrame frame(app, sketch);
        if (!frame.IsValid()) return;
        switch (s.kind) {
            case FORGE_SEG_ARC:
                read = ReadArc(frame, rules, s);
                break;
            case FORGE_SEG_ELLIPSE:
                read = ReadEllipse(frame, s);
                break;
            case FORGE_SEG_PARABOLA:
                read = ReadParabola(frame, s);
                break;
            case FORGE_SEG_SPLINE:
                read = ReadSpline(frame, rules, s);
                break;
            default:
                break;
        }
    }
    if (read && visitor.segment) visitor.segment(s);
}

// Every segment of a selected sketch feature, in the host's order.
void WalkSketch(IForgeApp* app, const SketchWalkRules& rules, const SketchVisitor& visitor,
                IDispatch* object) {
    CComPtr<IForgeFeature> feature;
    CComPtr<IDispatch> specific;
    CComPtr<IForgeSketch> sketch;
    // The selection yields a feature; the sketch itself is its specific object.
    if (FAILED(ForgeQuery(object, &feature)) || !feature ||
        FAILED(feature->GetSpecificObject(&specific)) || !specific ||
        FAILED(ForgeQuery(specific.p(), &sketch)) || !sketch)
        return;
    CComPtr<IForgeEnumSketchSegments> segments;
    if (FAILED(sketch->EnumSegments(&segments)) || !segments) return;
    segments->Reset();
    IForgeSketchSegment* segment = nullptr;
    while (segments->Next(1, &segment, nullptr) == S_OK && segment) {
        CComPtr<IForgeSketchSegment> held;
        // Attach takes over the reference that Next returned, so each segment is released at the
        // end of its turn.
        held.Attach(segment);
        segment = nullptr;
        HandleSegment(app, rules, visitor, held, sketch, true);
    }
}

// True when the segment's sketch answers that it is suppressed.
bool InSuppressedSketch(IForgeSketch* sketch) {
    // Without a sketch, a feature or an answer the result is false, so the caller goes on to read
    // the segment.
    CComPtr<IForgeFeature> feature;
    if (!sketch || FAILED(ForgeQuery(sketch, &feature)) || !feature) return false;
    VARIANT_BOOL answer = VARIANT_FALSE;
    return SUCCEEDED(feature->GetState(FORGE_STATE_SUPPRESSED, nullptr, nullptr, &answer)) &&
           answer != VARIANT_FALSE;
}

void WalkSegment(IForgeApp* app, const SketchWalkRules& rules, const SketchVisitor& visitor,
                 IDispatch* object) {
    CComPtr<IForgeSketchSegment> segment;
    if (FAILED(ForgeQuery(object, &segment)) || !segment) return;
    CComPtr<IForgeSketch> sketch;
    segment->GetSketch(&sketch);
    // The suppression rule is applied only to segments selected on their own; WalkSketch does not
    // consult it.
    if (rules.skipSuppressed && InSuppressedSketch(sketch)) return;
    HandleSegment(app, rules, visitor, segment, sketch, false);
}

// Deselects the selections 1 to count (any mark).
void DeselectAll(IForgeSelectionManager* selection, LONG count) {
    VARIANT indices;
    VariantInit(&indices);
    indices.vt = VT_ARRAY | VT_I4;
    // Array positions count from 0 but selection indices from 1, so a count of 3 stores 1, 2, 3.
    indices.parray = SafeArrayCreateVector(VT_I4, 0, ULONG(count > 0 ? count : 0));
    if (!indices.parray) return;
    for (LONG i = 0; i < count; ++i) {
        const LONG value = i + 1;
        SafeArrayPutElement(indices.parray, &i, &value);
    }
    selection->DeselectObjects(&indices, -1, nullptr);
    VariantClear(&indices);
}

}  // namespace

// Offers each selected object to visitor.selection, then passes its readable segments to
// visitor.segment. False means there was no application, document or selection manager; an empty
// selection still gives true.
bool WalkSelectedSketches(IForgeApp* app, const SketchWalkRules& rules,
                          const SketchVisitor& visitor) {
    CComPtr<IForgeDoc> doc;
    CComPtr<IForgeSelectionManager> selection;
    if (!app || FAILED(app->GetActiveDocument(&doc)) || !doc ||
        FAILED(doc->GetSelectionManager(&selection)) || !selection)
        return false;
    LONG count = 0;
    if (FAILED(selection->GetSelectedObjectCount(-1, &count))) count = 0;
    for (LONG i = 1; i <= count; ++i) {
        LONG type = 0;
        CComPtr<IDispatch> object;
        // An object that cannot be fetched is skipped without a callback, but its index is still
        // included when DeselectAll runs.
        if (FAILED(selection->GetSelectedObjectType(i, -1, &type)) ||
            FAILED(selection->GetSelectedObject(i, -1, &object)) || !object)
            continue;
        if (visitor.selection) visitor.selection(object);
        if (type == FORGE_SEL_SKETCH)
            WalkSketch(app, rules, visitor, object);
        else if (type == FORGE_SEL_SKETCHSEGMENT || type == FORGE_SEL_BLOCKSEGMENT)
            WalkSegment(app, rules, visitor, object);
    }
    // Deselecting waits until the loop is over, since the loop addresses the selection by index.
    // UnlessVirtual keeps the selection while VirtualVolumeLinesActive is nonzero.
    const bool deselect =
        rules.deselect == SketchWalkRules::Deselect::Always ||
        (rules.deselect == SketchWalkRules::Deselect::UnlessVirtual && !VirtualVolumeLinesActive);
    if (deselect) DeselectAll(selection, count);
    if (rules.updateGraphics) doc->UpdateGraphics();
    return true;
}

}  // namespace channels_internal
