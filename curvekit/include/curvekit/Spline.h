// A B-spline of any degree on a clamped uniform knot vector, evaluated by de Boor's algorithm. A
// second drawing mode refines the quadratic spline of the same control points into Bezier form by
// knot insertion and shows the refined polygon and its pieces beside the de Boor curve.
//
// Knot vectors are "shortened" clamped uniform vectors: the full clamped vector without its
// outermost knot at each end (p zeros, the interior values j / (n - p), p ones).
#pragma once

#include "curvekit/Curve.h"
#include "mfc/Array.h"

class Spline : public Curve {
public:
    /// \name Life
    /// degree, spancount, quadspancount, drawmode and knotcount start at 0, both knot vectors
    /// absent (null). The object owns its knot vectors: copies deep-copy them, the destructor
    /// and every rebuild release them.
    Spline();
    Spline(const Spline& other);
    Spline& operator=(const Spline& other);
    ~Spline() override;

    /// \name Curve operations
    void CalBoundary() override;
    void DrawControlPt() override;
    /// drawmode 0: the white de Boor curve (1000 samples stepping t by 0.001 from 0, then
    /// C[n - 1]). drawmode 1: green markers at the refined points, a green stippled strip
    /// through them (factor 1, pattern 0x0AAA; stippling disabled again), a white piece per
    /// refined Bezier segment, then the de Boor curve in red. Other modes draw nothing.
    /// Each part is drawn only when it exists: the de Boor curve needs 1 <= degree <= n - 1,
    /// the refinement n >= 3; a part that cannot be drawn is skipped without OpenGL calls.
    /// The knot vectors it builds are released and refinedpts emptied before it returns.
    void Draw() override;

    /// \name Pieces
    /// Draws the Bezier piece of pts[0 .. count - 1] as one white line strip of 1001 samples at
    /// t = 0, 0.001, .., 1. Null pts or count < 1 draws nothing.
    void drawpiececurve(Point_3D* pts, int count);

    /// \name Evaluation (de Boor's algorithm)
    /// The point at t of the B-spline of degree `degree` over ctrlpts with the vector `knots`.
    /// t = 0 gives C[0] and t = 1 gives C[n - 1]; t below 0 or above 1 is clamped to the end
    /// points. Throws CInvalidArgException for a NaN t, without control points, without knots
    /// (call knot first), or when degree, ctrlpts and knots no longer agree.
    Point_3D deboor(double t);

    /// \name Knot vectors
    /// Builds `knots` (n + p - 1 values) for degree p = `degree`; sets spancount = n - p and
    /// knotcount. Releases the previous vector. Throws CInvalidArgException, changing
    /// nothing, unless 1 <= degree <= n - 1.
    void knot();
    /// Builds `quadknots` (n + 1 values) for degree 2; sets quadspancount = n - 2 and
    /// knotcount. Releases the previous vector. Throws CInvalidArgException, changing nothing,
    /// when n < 3.
    void knot1();
    /// Inserts each interior knot of `quadknots` once more (Boehm's insertion for degree 2),
    /// which leaves the quadratic spline's control points in Bezier form in refinedpts:
    /// 2n - 3 points when every insertion lands on a knot, consecutive triples
    /// (R[2i], R[2i + 1], R[2i + 2]) being the pieces. refinedpts is emptied first;
    /// quadknots is released and quadspancount grows by one per inserted knot. Throws
    /// CInvalidArgException, changing nothing, unless quadknots was built by knot1 for the
    /// present control points.
    void knotdegree();

    /// \name Data (the host fills ctrlpts, degree and drawmode)
    CArray<Point_3D, Point_3D&> ctrlpts;
    /// The refined quadratic control points; filled by knotdegree, emptied by Draw.
    CArray<Point_3D, Point_3D&> refinedpts;
    /// The degree p of the de Boor curve; valid values 1 <= p <= n - 1.
    int degree;
    /// n - p, set by knot.
    int spancount;
    /// Spans of the quadratic vector: n - 2 after knot1, one more per inserted knot.
    int quadspancount;
    /// 0 de Boor curve only, 1 refinement mode.
    int drawmode;
    /// Built by knot, released by Draw after its de Boor pass; owned by this object.
    double* knots;
    /// Built by knot1, released by knotdegree; owned by this object.
    double* quadknots;
    /// Length of the knot vector that knot or knot1 built most recently.
    int knotcount;

private:
    /// \name Drawing and release steps
    void DrawDeBoorCurve(float red, float green, float blue);
    void DrawRefinement();
    void ReleaseKnots();
    void ReleaseQuadKnots();

    // Lengths of the two owned vectors (knotcount tells only the one built last).
    int m_knotsSize;
    int m_quadknotsSize;
};
