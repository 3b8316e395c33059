// Sketch points in model millimetres, straight segment ends through block instances, and the
// text form of persistent references.
#include "channels/internal/SketchAccess.h"

#include "forge/ForgeApp.h"
#include "forge/ForgeBlockDefinition.h"
#include "forge/ForgeBlockInstance.h"
#include "forge/ForgeMathPoint.h"
#include "forge/ForgeMathTransform.h"
#include "forge/ForgeMathUtility.h"
#include "forge/ForgeSketch.h"
#include "forge/ForgeSketchLine.h"
#include "forge/ForgeSketchPoint.h"
#include "forge/ForgeSketchSegment.h"
#include "forge/Variant.h"
#include "quiver/StringRx.h"

namespace channels_internal {

namespace {

// Element i of an array of host objects in a variant, taken as interface Q (null when it is
// none).
template <class Q>
CComPtr<Q> ArrayObject(const VARIANT& array, LONG i) {
    CComPtr<Q> result;
    // The type must match exactly. An array of other element types gives null for each i, which
    // the callers treat as an element to skip.
    if (array.vt != (VT_ARRAY | VT_DISPATCH) || !array.parray) return result;
    IDispatch* element = nullptr;
    // i counts from 0 whatever the array's lower bound is: with lower bound 1, i = 0 reads element
    // 1.
    const LONG at = array.parray->lowerBound + i;
    if (FAILED(SafeArrayGetElement(array.parray, &at, &element)) || !element) return result;
    ForgeQuery(element, &result);
    // SafeArrayGetElement hands out a counted reference to the element. It is released here once
    // the interface query is done, whether or not the query succeeded; without this each call
    // would leak a reference.
    element->Release();
    return result;
}

// A variant that holds no array counts as 0, so a host call that failed and left the variant empty
// makes the loops run zero times.
LONG ArrayCount(const VARIANT& array) {
    return (array.vt & VT_ARRAY) && array.parray ? LONG(array.parray->count) : 0;
}

// The block-to-sketch transform of the instance of `sketch` whose definition holds a segment
// of the given kind and identifier; null when none does.
CComPtr<IForgeMathTransform> BlockTransformOf(IForgeSketch* sketch, LONG kind, const LONG id[2]) {
    // Walks from the block instances of the sketch to each definition, on to the definition's own
    // sketch and then to its segments, comparing kind and both halves of the identifier. If
    // several instances share the definition, the first one that yields a transform decides.
    CComPtr<IForgeMathTransform> found;
    LONG count = 0;
    if (FAILED(sketch->GetBlockInstanceCount(&count)) || count <= 0) return found;
    VARIANT instances;
    VariantInit(&instances);
    sketch->GetBlockInstances(&instances);
    // Bounded by both the reported count and the real array size, in case the two differ. The test
    // on found ends the search after the first transform.
    for (LONG i = 0; i < count && i < ArrayCount(instances) && !found; ++i) {
        CComPtr<IForgeBlockInstance> instance = ArrayObject<IForgeBlockInstance>(instances, i);
        CComPtr<IForgeBlockDefinition> definition;
        if (!instance || FAILED(instance->GetDefinition(&definition)) || !definition) continue;
        CComPtr<IForgeSketch> blockSketch;
        if (FAILED(definition->GetSketch(&blockSketch)) || !blockSketch) continue;
        VARIANT segments;
        VariantInit(&segments);
        blockSketch->GetSegments(&segments);
        // The continue and break below concern only this loop, so VariantClear is still reached
        // for each segment array. The continues of the outer loop come before the array is fetched
        // and have nothing to clear.
        for (LONG j = 0; j < ArrayCount(segments); ++j) {
            CComPtr<IForgeSketchSegment> candidate = ArrayObject<IForgeSketchSegment>(segments, j);
            LONG candidateKind = -1, candidateId[2] = {0, 0};
            if (!candidate || FAILED(candidate->GetType(&candidateKind)) ||
                FAILED(candidate->GetId(candidateId)))
                continue;
            if (candidateKind == kind && candidateId[0] == id[0] && candidateId[1] == id[1]) {
                // If the host gives no transform, found stays null and the outer loop goes on to
                // the next instance.
                instance->GetBlockToSketchTransform(&found);
                break;
            }
        }
        VariantClear(&segments);
    }
    VariantClear(&instances);
    return found;
}

}  // namespace

// Maps a point from block to sketch, from sketch to model, and then to millimetres, in that order.
// block may be null for a point that lies directly in the sketch. On any failure out is left
// unwritten.
bool ConvertSketchPointToModel(const double xyz[3], IForgeMathUtility* utility,
                               IForgeMathTransform* sketchToModel, IForgeMathTransform* block,
                               double out[3]) {
    if (!utility || !sketchToModel) return false;
    CComPtr<IForgeMathPoint> point;
    if (FAILED(utility->CreatePoint(xyz, &point)) || !point) return false;
    if (block) {
        // The result goes into a separate pointer because the source point must stay alive while
        // it is being transformed.
        CComPtr<IForgeMathPoint> placed;
        if (FAILED(point->Transform(block, &placed)) || !placed) return false;
        point = placed;
    }
    CComPtr<IForgeMathPoint> model;
    double result[3];
    if (FAILED(point->Transform(sketchToModel, &model)) || !model ||
        FAILED(model->GetCoordinates(result)))
        return false;
    for (int c = 0; c < 3; ++c) out[c] = result[c] * kSketchToModelScale;
    return true;
}

// The host supplies the model-to-sketch transform, so its inverse is kept. The constructor reports
// no failure; a frame that could not be set up makes Point and Direction return false.
SketchFrame::SketchFrame(IForgeApp* app, IForgeSketch* sketch) {
    if (!app || !sketch) return;
    CComPtr<IForgeMathTransform> toSketch;
    if (FAILED(app->GetMathUtility(&utility_)) ||
        FAILED(sketch->GetModelToSketchTransform(&toSketch)) || !toSketch ||
        FAILED(toSketch->GetInverse(&toModel_))) {
        // Both members are dropped together, so a frame has either everything it needs or nothing.
        // ConvertSketchPointToModel recognises the empty state by its null test.
        utility_.Release();
        toModel_.Release();
    }
}

bool SketchFrame::Point(const double xyz[3], IForgeMathTransform* block, double out[3]) const {
    return ConvertSketchPointToModel(xyz, utility_, toModel_, block, out);
}

bool SketchFrame::Direction(const double xyz[3], double out[3]) const {
    // The difference of two mapped points drops the transform's translation, which would
    // otherwise tilt the direction of every sketch away from the model origin.
    const double origin[3] = {0.0, 0.0, 0.0};
    // For a sketch moved by (100, 0, 0), the direction (0, 0, 1) gives a tip of (100, 0, 1) and a
    // base of (100, 0, 0) before scaling; their difference is again (0, 0, 1).
    double tip[3], base[3];
    if (!ConvertSketchPointToModel(xyz, utility_, toModel_, nullptr, tip) ||
        !ConvertSketchPointToModel(origin, utility_, toModel_, nullptr, base))
        return false;
    // Both points carry the millimetre scale, so it is divided out and a unit vector stays a unit
    // vector under a rigid transform. The result is not normalised otherwise.
    for (int c = 0; c < 3; ++c) out[c] = (tip[c] - base[c]) / kSketchToModelScale;
    return true;
}

// The coordinates are those of the sketch that owns the point, unscaled and without any block
// transform; SketchFrame::Point does the conversion.
bool SketchPointCoordinates(IForgeSketchPoint* point, double out[3]) {
    return point && SUCCEEDED(point->GetCoordinates(out));
}

// Returns false for a segment that is not a straight line, because the query for the line
// interface then fails. start and end are written only when both ends could be mapped.
bool SketchLineEnds(IForgeApp* app, IForgeSketchSegment* segment, double start[3], double end[3]) {
    CComPtr<IForgeSketch> sketch;
    if (!segment || FAILED(segment->GetSketch(&sketch)) || !sketch) return false;
    LONG kind = -1, id[2] = {0, 0};
    if (FAILED(segment->GetType(&kind)) || FAILED(segment->GetId(id))) return false;
    // Null is the normal result for a segment drawn directly in the sketch and is not an error;
    // frame.Point then leaves out the block step.
    const CComPtr<IForgeMathTransform> block = BlockTransformOf(sketch, kind, id);
    CComPtr<IForgeSketchLine> line;
    if (FAILED(ForgeQuery(segment, &line)) || !line) return false;
    CComPtr<IForgeSketchPoint> first, last;
    double a[3], b[3];
    if (FAILED(line->GetStartPoint(&first)) || FAILED(line->GetEndPoint(&last)) ||
        !SketchPointCoordinates(first, a) || !SketchPointCoordinates(last, b))
        return false;
    const SketchFrame frame(app, sketch);
    // Local copies keep the caller's start intact when only the second end fails to map.
    double mappedStart[3], mappedEnd[3];
    if (!frame.Point(a, block, mappedStart) || !frame.Point(b, block, mappedEnd)) return false;
    for (int c = 0; c < 3; ++c) {
        start[c] = mappedStart[c];
        end[c] = mappedEnd[c];
    }
    return true;
}

// Each byte takes exactly three digits with leading zeros, so no separator is needed: 7, 65 and
// 255 become 007065255. PersistReferenceBytes relies on this width.
CString PersistReferenceText(const std::vector<unsigned char>& bytes) {
    CString text;
    for (unsigned char byte : bytes) text.AppendFormat(L"%03d", int(byte));
    return text;
}

// The inverse of PersistReferenceText. Malformed text gives an empty vector, and so does empty
// text, so the caller cannot tell the two apart from the result.
std::vector<unsigned char> PersistReferenceBytes(const CString& text) {
    std::vector<unsigned char> bytes;
    for (int at = 0; at < text.GetLength(); at += 3) {
        const CStringRx group(text.Mid(at, 3));
        // Digits are checked before the conversion so that signs, blanks or letters reject the
        // whole text instead of becoming some number.
        for (int c = 0; c < group.GetLength(); ++c)
            if (group[c] < L'0' || group[c] > L'9') return {};
        const int value = group.ToInt();
        // A byte's group never exceeds 255: such a text was not written by us.
        if (value > 255) return {};
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

}  // namespace channels_internal
