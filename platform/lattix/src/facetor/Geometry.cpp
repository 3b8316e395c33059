// Evaluation of the CAD's callbacks, with every answer checked: a callback that fails or
// answers a non-finite value counts as a failure of the place asked for.
#include <algorithm>
#include <cmath>

#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

namespace {

// True when every value is finite.
template <size_t N>
bool finite(const std::array<double, N>& values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Below this share of E G, E G - F^2 is rounding: the surface's derivatives run within a
// twentieth of a degree of one another (a spline patch folded into a point at a corner), and
// the normal and the curvature computed there are noise of any size (1e9 per mm and more).
constexpr double kSingularMetric = 1e-6;

}  // namespace

double segmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
    Vec3 ab = sub(b, a);
    double l2 = dot(ab, ab);
    double s = l2 > 0.0 ? std::clamp(dot(sub(p, a), ab) / l2, 0.0, 1.0) : 0.0;
    return distance(p, {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]});
}

bool evalPoint(const lattix_cad_face_t* face, const Vec2& uv, Vec3* xyz) {
    Vec3 p{0.0, 0.0, 0.0};
    if (face->surface(uv.data(), p.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                      face->surfaceData) != 0 ||
        !finite(p)) {
        return false;
    }
    *xyz = p;
    return true;
}

bool evalFirst(const lattix_cad_face_t* face, const Vec2& uv, Vec3* xyz, Vec3* du, Vec3* dv) {
    Vec3 p{}, a{}, b{};
    if (face->surface(uv.data(), p.data(), a.data(), b.data(), nullptr, nullptr, nullptr,
                      face->surfaceData) != 0 ||
        !finite(p) || !finite(a) || !finite(b)) {
        return false;
    }
    *xyz = p;
    *du = a;
    *dv = b;
    return true;
}

bool evalCurvature(const lattix_cad_face_t* face, const Vec2& uv, double* curvature) {
    return evalBend(face, uv, curvature, nullptr);
}

bool evalBend(const lattix_cad_face_t* face, const Vec2& uv, double* curvature, Vec2* direction) {
    Vec3 p{}, su{}, sv{}, suu{}, suv{}, svv{};
    if (face->surface(uv.data(), p.data(), su.data(), sv.data(), suu.data(), suv.data(), svv.data(),
                      face->surfaceData) != 0 ||
        !finite(su) || !finite(sv) || !finite(suu) || !finite(suv) || !finite(svv)) {
        return false;
    }
    if (direction != nullptr) *direction = {0.0, 0.0};
    Vec3 n = cross(su, sv);
    double len = norm(n);
    if (len <= 0.0) {  // singular place (a pole): no curvature from here
        *curvature = 0.0;
        return true;
    }
    for (double& c : n) c /= len;
    // First and second fundamental forms; the principal curvatures solve
    // det(II - k I) = 0.
    double E = dot(su, su), F = dot(su, sv), G = dot(sv, sv);
    double L = dot(suu, n), M = dot(suv, n), N = dot(svv, n);
    double det = E * G - F * F;
    if (det <= kSingularMetric * E * G) {  // (nearly) singular place: as at a pole
        *curvature = 0.0;
        return true;
    }
    double mean = (E * N - 2.0 * F * M + G * L) / (2.0 * det);
    double gauss = (L * N - M * M) / det;
    double disc = std::sqrt(std::max(0.0, mean * mean - gauss));
    const double k = std::fabs(mean + disc) >= std::fabs(mean - disc) ? mean + disc : mean - disc;
    *curvature = std::fabs(k);
    if (direction != nullptr) {
        // The rows of (II - k I) d = 0; the longer one's normal in (u, v) is the better
        // conditioned. Both vanish where every direction bends alike (a sphere): along u.
        const Vec2 a{M - k * F, -(L - k * E)};
        const Vec2 b{N - k * G, -(M - k * F)};
        const double la = std::hypot(a[0], a[1]), lb = std::hypot(b[0], b[1]);
        Vec2 d = la >= lb ? a : b;
        if (!(std::max(la, lb) > 1e-12 * std::fabs(k) * std::max(E, G))) d = {1.0, 0.0};
        // Scaled to a unit step in space.
        const double length = norm(Vec3{su[0] * d[0] + sv[0] * d[1], su[1] * d[0] + sv[1] * d[1],
                                        su[2] * d[0] + sv[2] * d[1]});
        *direction = length > 0.0 ? Vec2{d[0] / length, d[1] / length} : Vec2{0.0, 0.0};
    }
    return std::isfinite(*curvature);
}

bool evalPCurve(const lattix_cad_edge_t* use, double t, Vec2* uv) {
    Vec2 p{0.0, 0.0};
    if (use->pcurve(t, p.data(), nullptr, nullptr, use->pcurveData) != 0 || !finite(p)) {
        return false;
    }
    *uv = {p[0] + use->shift[0], p[1] + use->shift[1]};
    return true;
}

bool evalEdgePoint(const lattix_cad_edge_t* use, double t, Vec3* xyz) {
    if (use->curve3d != nullptr) {
        Vec3 p{0.0, 0.0, 0.0};
        if (use->curve3d(t, p.data(), use->curve3dData) != 0 || !finite(p)) return false;
        *xyz = p;
        return true;
    }
    Vec2 uv{};
    return evalPCurve(use, t, &uv) && evalPoint(use->face, uv, xyz);
}

}  // namespace lattix::facetor
