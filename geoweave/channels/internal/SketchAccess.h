// Reading host sketches: sketch points in model millimetres, the two ends of a straight
// segment (also inside a block instance), and the text form of persistent references.
// Every host answer is checked: a call that fails or gives no object makes the reader answer
// false, never a null dereference.
#pragma once

#include <vector>

#include "forge/ForgeFwd.h"
#include "forge/ForgeMathTransform.h"
#include "forge/ForgeMathUtility.h"
#include "forge/Unknown.h"
#include "mfc/ComPtr.h"
#include "mfc/String.h"

namespace channels_internal {

/// Host metres to model millimetres.
constexpr double kSketchToModelScale = 1000.0;

/// Maps three sketch coordinates (metres) into model millimetres: a host point made by the
/// geometry utility, moved by the block transform when one is given, then by the
/// sketch-to-model transform, scaled by 1000. False when a host call gives nothing.
bool ConvertSketchPointToModel(const double xyz[3], IForgeMathUtility* utility,
                               IForgeMathTransform* sketchToModel, IForgeMathTransform* block,
                               double out[3]);

/// The geometry utility and the sketch-to-model transform of one sketch, asked once and used
/// for every point of it.
class SketchFrame {
public:
    SketchFrame(IForgeApp* app, IForgeSketch* sketch);
    /// False when the host gave no utility or no invertible transform.
    bool IsValid() const { return utility_ && toModel_; }
    /// A point in model millimetres (ConvertSketchPointToModel).
    bool Point(const double xyz[3], IForgeMathTransform* block, double out[3]) const;
    /// A direction (an arc's normal) into the model frame: only the transform's linear part
    /// acts on it, and it is not scaled.
    bool Direction(const double xyz[3], double out[3]) const;

private:
    CComPtr<IForgeMathUtility> utility_;
    CComPtr<IForgeMathTransform> toModel_;
};

/// The coordinates of a sketch point object; false for a null point.
bool SketchPointCoordinates(IForgeSketchPoint* point, double out[3]);

/// The two ends of a straight segment in model millimetres, placed by the block instance that
/// holds the segment when there is one. False when the segment is no straight line or the
/// host leaves out its sketch, points or transforms.
bool SketchLineEnds(IForgeApp* app, IForgeSketchSegment* segment, double start[3], double end[3]);

/// "%03d" per byte, concatenated.
CString PersistReferenceText(const std::vector<unsigned char>& bytes);
/// The bytes of a reference text, three digits per byte (a last group of one or two digits
/// makes one byte). A group that is not a number from 0 to 255 makes the text invalid: empty.
std::vector<unsigned char> PersistReferenceBytes(const CString& text);

}  // namespace channels_internal
