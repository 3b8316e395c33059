#include "curvekit/c2spline.h"

#include "internal/CurveDrawing.h"
#include "mfc/Exceptions.h"

using namespace curvekit::internal;

namespace {
// The last sample index of a piece: the end point is the next piece's first sample.
constexpr int kLastSample = 999;
}  // namespace

c2spline::c2spline() = default;

c2spline::~c2spline() = default;

void c2spline::CalBoundary() {
    CalBoundaryOf(ctrlpts.GetData(), ctrlpts.GetSize(), boxmax, boxmin);
}

void c2spline::DrawControlPt() { DrawControlPointsOf(ctrlpts.GetData(), ctrlpts.GetSize()); }

void c2spline::Draw() {
    const int n = ctrlpts.GetSize();
    if (n == 0) return;
    // One or two points span no quadratic piece: an invalid argument, raised before any
    // OpenGL call so that the caller's catch finds the drawing state as it was.
    if (n < 3) throw CInvalidArgException();
    const CArray<Point_3D, Point_3D&>& c = ctrlpts;
    if (n == 3) {
        Point_3D piece[3] = {c[0], c[1], c[2]};
        drawpiececurve(piece, 3);
        return;
    }
    // 1. The first piece ends at the midpoint of the second leg.
    Point_3D piece[3] = {c[0], c[1], Midpoint(c[1], c[2])};
    DrawMarkers(&piece[2], 1);
    drawpiececurve(piece, 3);
    // 2. Inner pieces run from midpoint to midpoint around each inner control point.
    for (int i = 0; i + 5 <= n; ++i) {
        piece[0] = Midpoint(c[i + 1], c[i + 2]);
        piece[1] = c[i + 2];
        piece[2] = Midpoint(c[i + 2], c[i + 3]);
        DrawMarkers(&piece[2], 1);
        drawpiececurve(piece, 3);
    }
    // 3. The last piece ends at the last control point.
    piece[0] = Midpoint(c[n - 3], c[n - 2]);
    piece[1] = c[n - 2];
    piece[2] = c[n - 1];
    drawpiececurve(piece, 3);
}

void c2spline::drawpiececurve(Point_3D* pts, int count) {
    DrawBezierPiece(pts, count, kLastSample);
}
