// The walk over the host's selection that every sketch reader shares: selected sketches
// (type 9) give all their segments in the host's order, selected segments (types 10 and 24)
// themselves. Each straight line, arc, ellipse arc, parabola arc and spline segment is read
// in model millimetres and handed to the caller; other kinds and types are skipped. Host calls
// that fail or give nothing skip what they were to give, silently.
#pragma once

#include <functional>
#include <vector>

#include "forge/ForgeFwd.h"
#include "forge/Unknown.h"

namespace channels_internal {

/// One spline of a sketch's packed spline data, poles in model millimetres, knots unscaled.
struct SketchSpline {
    std::vector<double> poles;  ///< x, y, z per pole
    std::vector<double> knots;
    int poleCount = 0;
    int knotCount = 0;
    int degree = 0;  ///< the header value, or what the degree rule made of it
    int order = 0;
    int periodic = 0;
};

/// One segment as read (points in model millimetres).
struct SketchSegment {
    IForgeSketchSegment* segment = nullptr;
    IForgeSketch* sketch = nullptr;  ///< the sketch it was read in
    bool inSketch = false;           ///< reached through a selected sketch (type 9)
    LONG kind = -1;                  ///< FORGE_SEG_*
    double start[3] = {0, 0, 0};     ///< line, arc, ellipse, parabola and spline ends
    double end[3] = {0, 0, 0};
    double centre[3] = {0, 0, 0};  ///< arc and ellipse
    double axis[3] = {0, 0, 0};    ///< arc (unscaled direction)
    double radius = 0.0;           ///< arc
    double major[3] = {0, 0, 0};   ///< ellipse
    double minor[3] = {0, 0, 0};
    long orientation = 0;        ///< ellipse: which of the two arcs
    double apex[3] = {0, 0, 0};  ///< parabola
    double focus[3] = {0, 0, 0};
    std::vector<SketchSpline> splines;  ///< the sketch's splines whose ends are the segment's
};

/// What distinguishes one walker from another.
struct SketchWalkRules {
    /// Arcs take the axis of the sketch's reference plane (turned over for a clockwise arc)
    /// instead of their own normal.
    bool referenceAxis = false;
    /// A selected spline segment whose header value is below 4 takes knots - poles - 1 as its
    /// degree.
    bool singleSegmentDegree = false;
    /// A selected segment of a suppressed sketch is skipped.
    bool skipSuppressed = false;
    enum class Deselect { Always, UnlessVirtual, Never } deselect = Deselect::Always;
    /// The document's graphics update that ends the walk.
    bool updateGraphics = true;
};

struct SketchVisitor {
    /// Each selected object, before its segments (may be empty).
    std::function<void(IDispatch* object)> selection;
    std::function<void(const SketchSegment& segment)> segment;
};

/// Walks the selection of the application's active document (any mark). Without an active
/// document or a selection list nothing is read or changed and the answer is false.
bool WalkSelectedSketches(IForgeApp* app, const SketchWalkRules& rules,
                          const SketchVisitor& visitor);

/// Runs `work` for one segment; a geometry-kernel error skips that segment with one line to
/// the host's log (named by `caller`) instead of ending the walk.
void RunOnSegment(const wchar_t* caller, const std::function<void()>& work);

/// Tolerance (per coordinate, inclusive) under which a spline's end poles are the segment's
/// ends.
constexpr double kSplineEndTolerance = 1e-7;

}  // namespace channels_internal
