// How far one element may turn on the curved faces and edges of the surface-meshing
// requests. The mesher's own bound, 8 degrees, is meant for sizes a user chose; a host that
// picks its own default sizes may allow more, as its user asked for no particular accuracy.
#pragma once

/// While it lives, the surface-meshing requests bound the turn of one element on curved faces
/// and edges by `degrees` (more than 0) instead of the mesher's own 8 degrees; 0 or less keeps
/// the mesher's own. The scope made before it comes back when it goes. Process-wide: made and
/// ended on the thread that makes the requests, never while one runs; the requests' worker
/// threads only read it.
class FcxCurvatureAngleScope {
public:
    explicit FcxCurvatureAngleScope(double degrees);
    ~FcxCurvatureAngleScope();
    FcxCurvatureAngleScope(const FcxCurvatureAngleScope&) = delete;
    FcxCurvatureAngleScope& operator=(const FcxCurvatureAngleScope&) = delete;

    /// The innermost scope's bound in degrees; 0 without one (the mesher's own).
    static double Degrees();

private:
    double m_degrees;
    const FcxCurvatureAngleScope* m_previous;
};
