// Small vector geometry of the layer engine: points, orientation tests of the cells and a
// grid over the surface's faces for the first hit along a ray.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace lattix::layers {

using V3 = std::array<double, 3>;
using Points = std::vector<V3>;

inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const V3& a) { return std::sqrt(dot(a, a)); }
/// a / |a|, or (0, 0, 0) for a null vector.
inline V3 unit(const V3& a) {
    const double n = norm(a);
    return n > 0 ? scale(a, 1 / n) : V3{0, 0, 0};
}

/// Three reals per point.
Points toPoints(const std::vector<double>& xyz);

struct Box {
    V3 lo, hi;
};
Box boxOf(const Points& p);

/// Six times the volume of (a, b, c, d): positive when d lies on the side of (b-a) x (c-a).
inline double orient(const V3& a, const V3& b, const V3& c, const V3& d) {
    return dot(cross(sub(b, a), sub(c, a)), sub(d, a));
}

/// Right-handed cells (lattix/mesh.h) positive at every corner.
bool tetrahedronPositive(const Points& p, const std::array<int, 4>& c);
bool pyramidPositive(const Points& p, const std::array<int, 5>& c);
bool prismPositive(const Points& p, const std::array<int, 6>& c);
bool hexahedronPositive(const Points& p, const std::array<int, 8>& c);

/// The faces (corner lists, fanned into triangles) bucketed in a uniform grid.
class FaceGrid {
public:
    FaceGrid(const Points& points, std::vector<std::vector<int>> faces);
    /// The distance along the unit direction from origin to the nearest face that does not
    /// have `vertex` as a corner, when below `reach`; else `reach`.
    double firstHit(const V3& origin, const V3& direction, double reach, int vertex) const;

private:
    size_t cellOf(int i, int j, int k) const;
    std::array<int, 3> index(const V3& p) const;

    const Points& m_points;
    std::vector<std::vector<int>> m_faces;
    Box m_box;
    double m_cell = 1;
    std::array<int, 3> m_size{1, 1, 1};
    std::vector<std::vector<int>> m_buckets;
    mutable std::vector<unsigned> m_stamp;
    mutable unsigned m_visit = 0;
};

}  // namespace lattix::layers
