// Orientation tests of the cells and the face grid of the layer engine.
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace lattix::layers {

// Turns raw coordinates into points, judges whether a cell is right-handed and not turned over,
// and finds how far a ray runs before it meets a face. The cell tests take signed corner volumes,
// and those for prisms and hexahedra add an enclosed-volume test for twisted sides. FaceGrid sorts
// the faces into a uniform grid once, at construction; firstHit then looks only at the buckets
// around its ray. Both sides use the same index and cellOf, so a face and a ray that share a place
// also share a bucket.
Points toPoints(const std::vector<double>& xyz) {
    Points p(xyz.size() / 3);
    for (size_t i = 0; i < p.size(); ++i) p[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    return p;
}

Box boxOf(const Points& p) {
    Box b{{0, 0, 0}, {0, 0, 0}};
    // No points give a box of no size at the origin, since there is no first point to start from.
    if (p.empty()) return b;
    b.lo = b.hi = p.front();
    for (const V3& q : p)
        for (int k = 0; k < 3; ++k) {
            b.lo[size_t(k)] = std::min(b.lo[size_t(k)], q[size_t(k)]);
            b.hi[size_t(k)] = std::max(b.hi[size_t(k)], q[size_t(k)]);
        }
    return b;
}

namespace {

// Every corner tetrahedron (corner, its neighbours in right-handed order) positive.
template <size_t N, size_t M>
bool cornersPositive(const Points& p, const std::array<int, N>& c, const int (&corners)[M][4]) {
    // The negated comparison refuses a flat corner (volume 0) and a NaN coordinate as well as a
    // turned one.
    for (const auto& t : corners)
        if (!(orient(p[size_t(c[size_t(t[0])])], p[size_t(c[size_t(t[1])])],
                     p[size_t(c[size_t(t[2])])], p[size_t(c[size_t(t[3])])]) > 0))
            return false;
    return true;
}

// Six times the volume the cell's faces enclose, each quadrangle split along whichever diagonal
// gives less: a cell whose sides twist so far that one way of splitting them turns its volume
// over is refused even when every corner is positive.
template <size_t N>
double leastVolume6(const Points& p, const std::array<int, N>& c,
                    const std::vector<std::vector<int>>& faces) {
    // Measuring from corner 0 makes every determinant that contains it zero. For a unit cube the
    // three faces at corner 0 give 0 and the other three give 2 each, 6 in all.
    const V3& o = p[size_t(c[0])];
    const auto at = [&](int k) { return sub(p[size_t(c[size_t(k)])], o); };
    const auto det = [&](int a, int b, int d) { return dot(cross(at(a), at(b)), at(d)); };
    double v = 0;
    for (const auto& f : faces) {
        if (f.size() == 3) {
            v += det(f[0], f[1], f[2]);
            continue;
        }
        // The two sums are the two diagonals. They agree on a flat face and differ by the twist on
        // a warped one. Taking the lesser face by face yields the least total over all
        // combinations of diagonals.
        v += std::min(det(f[0], f[1], f[2]) + det(f[0], f[2], f[3]),
                      det(f[1], f[2], f[3]) + det(f[1], f[3], f[0]));
    }
    return v;
}

}  // namespace

bool tetrahedronPositive(const Points& p, const std::array<int, 4>& c) {
    static const int kCorners[1][4] = {{0, 1, 2, 3}};
    return cornersPositive(p, c, kCorners);
}

bool pyramidPositive(const Points& p, const std::array<int, 5>& c) {
    // These four tetrahedra are the base split along 0-2 and along 1-3, each joined to apex 4.
    // Both splits are thus covered and no separate volume test is needed.
    static const int kCorners[4][4] = {{0, 1, 2, 4}, {0, 2, 3, 4}, {0, 1, 3, 4}, {1, 2, 3, 4}};
    return cornersPositive(p, c, kCorners);
}

bool prismPositive(const Points& p, const std::array<int, 6>& c) {
    // Each corner is listed with its three edge neighbours. The upper corners (3, 4, 5) name their
    // two in-plane neighbours in swapped order, because their third edge points down instead of
    // up.
    static const int kCorners[6][4] = {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5},
                                       {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}};
    // Faces counter-clockwise seen from outside.
    static const std::vector<std::vector<int>> kFaces = {
        {0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
    return cornersPositive(p, c, kCorners) && leastVolume6(p, c, kFaces) > 0;
}

bool hexahedronPositive(const Points& p, const std::array<int, 8>& c) {
    static const int kCorners[8][4] = {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7},
                                       {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}};
    static const std::vector<std::vector<int>> kFaces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                         {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    return cornersPositive(p, c, kCorners) && leastVolume6(p, c, kFaces) > 0;
}

// Only the faces are owned. The points are held by reference, so they must outlive the grid and
// keep the positions it was built from.
FaceGrid::FaceGrid(const Points& points, std::vector<std::vector<int>> faces)
    : m_points(points), m_faces(std::move(faces)) {
    m_box = boxOf(points);
    const V3 extent = sub(m_box.hi, m_box.lo);
    // The tiny floor keeps the cell size above zero when all points coincide, so the divisions by
    // it stay defined.
    const double largest = std::max({extent[0], extent[1], extent[2], 1e-30});
    // About one face per cell, at most 128 cells along an axis.
    const double cells = std::min(std::cbrt(double(std::max<size_t>(m_faces.size(), 1))), 128.0);
    // The longest side sets the cell size for all axes. With 1000 faces and extents 10, 4 and 2.5
    // there are 10 cells along the longest side, the cell size is 1 and the grid is 10 x 4 x 3.
    m_cell = largest / std::max(cells, 1.0);
    for (int k = 0; k < 3; ++k)
        m_size[size_t(k)] = std::max(1, int(std::ceil(extent[size_t(k)] / m_cell)));
    m_buckets.resize(size_t(m_size[0]) * size_t(m_size[1]) * size_t(m_size[2]));
    // A face goes into every cell its bounding box touches, so one face may sit in many buckets.
    for (size_t f = 0; f < m_faces.size(); ++f) {
        Points corners;
        for (int v : m_faces[f]) corners.push_back(points[size_t(v)]);
        const Box b = boxOf(corners);
        const auto lo = index(b.lo), hi = index(b.hi);
        for (int i = lo[0]; i <= hi[0]; ++i)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int k = lo[2]; k <= hi[2]; ++k) m_buckets[cellOf(i, j, k)].push_back(int(f));
    }
    m_stamp.assign(m_faces.size(), 0);
}

size_t FaceGrid::cellOf(int i, int j, int k) const {
    // The first axis runs fastest: in a 10 x 4 x 3 grid, cell (2, 1, 1) is bucket (1 * 4 + 1) * 10
    // + 2 = 52. The indices must already be clamped.
    return (size_t(k) * size_t(m_size[1]) + size_t(j)) * size_t(m_size[0]) + size_t(i);
}

std::array<int, 3> FaceGrid::index(const V3& p) const {
    std::array<int, 3> at;
    for (int k = 0; k < 3; ++k) {
        const double x = std::floor((p[size_t(k)] - m_box.lo[size_t(k)]) / m_cell);
        // Places outside the box fall into the border cells. So does the upper border itself: with
        // 10 cells of size 1, an offset of 10 becomes cell 9.
        at[size_t(k)] = std::clamp(int(std::max(x, -1.0)), 0, m_size[size_t(k)] - 1);
    }
    return at;
}

double FaceGrid::firstHit(const V3& origin, const V3& direction, double reach, int vertex) const {
    const V3 end = add(origin, scale(direction, reach));
    // All cells in the box around the ray segment are visited, not just those the ray crosses.
    const Box b = boxOf({origin, end});
    const auto lo = index(b.lo), hi = index(b.hi);
    double best = reach;
    // Hits this close come from faces through the origin's own place (rounding), not from a
    // wall across the volume.
    const double nearest = 1e-6 * reach;
    // A fresh visit number makes all old stamps stale without clearing them, so each face is
    // tested at most once per call.
    ++m_visit;
    for (int i = lo[0]; i <= hi[0]; ++i)
        for (int j = lo[1]; j <= hi[1]; ++j)
            for (int k = lo[2]; k <= hi[2]; ++k)
                for (int f : m_buckets[cellOf(i, j, k)]) {
                    if (m_stamp[size_t(f)] == m_visit) continue;
                    m_stamp[size_t(f)] = m_visit;
                    const std::vector<int>& face = m_faces[size_t(f)];
                    // Faces at the ray's own vertex touch its origin and would otherwise count as
                    // walls.
                    if (std::find(face.begin(), face.end(), vertex) != face.end()) continue;
                    // Moeller and Trumbore's ray-triangle test over the face's fan.
                    for (size_t c = 1; c + 1 < face.size(); ++c) {
                        const V3& a = m_points[size_t(face[0])];
                        const V3 e1 = sub(m_points[size_t(face[c])], a);
                        const V3 e2 = sub(m_points[size_t(face[c + 1])], a);
                        const V3 q = cross(direction, e2);
                        const double det = dot(e1, q);
                        // The ray runs parallel to the triangle, or the triangle has no area.
                        if (std::fabs(det) < 1e-300) continue;
                        const V3 s = sub(origin, a);
                        const double u = dot(s, q) / det;
                        if (u < 0 || u > 1) continue;
                        const V3 r = cross(s, e1);
                        const double v = dot(direction, r) / det;
                        if (v < 0 || u + v > 1) continue;
                        const double t = dot(e2, r) / det;
                        // The sign of det is not looked at, so a face stops the ray from either
                        // side. Here t counts lengths of direction, which is a distance only for a
                        // unit vector.
                        if (t > nearest && t < best) best = t;
                    }
                }
    return best;
}

}  // namespace lattix::layers
