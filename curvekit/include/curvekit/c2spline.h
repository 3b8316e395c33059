// The clamped uniform quadratic B-spline of a control polygon, drawn as quadratic Bezier
// pieces joined at the midpoints of the inner legs (the curve is C1 at the joints).
#pragma once

#include "curvekit/Curve.h"
#include "mfc/Array.h"

class c2spline : public Curve {
public:
    /// \name Life (copies deep-copy the control points)
    c2spline();
    ~c2spline() override;

    /// \name Curve operations
    void CalBoundary() override;
    void DrawControlPt() override;
    /// Draws n - 2 white pieces with a green marker at each of the n - 3 joints (marker
    /// first, then the piece it ends). Without control points nothing is drawn; one or two
    /// have no quadratic spline and throw CInvalidArgException before any OpenGL call.
    void Draw() override;

    /// \name Pieces
    /// Draws the Bezier piece of pts[0 .. count - 1] as one white line strip of 1000 samples at
    /// t = 0, 0.001, .., 0.999 (the piece's end point is the next piece's start). Null pts or
    /// count < 1 draws nothing.
    void drawpiececurve(Point_3D* pts, int count);

    /// \name Control points C[0 .. n - 1], filled by the host
    CArray<Point_3D, Point_3D&> ctrlpts;
};
