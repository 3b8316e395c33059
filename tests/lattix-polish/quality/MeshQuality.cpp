/*
 * Measures how good a triangle surface is and how closely it follows a reference surface, and
 * builds spheres and boxes to measure. measure_quality walks the triangles for angles and radius
 * ratios, then the distinct edges for their lengths, and last compares the two surfaces in both
 * directions. Each direction goes through one_way, which sorts the target's triangles into a
 * TriangleGrid and asks it for the nearest distance of each sample point. The grid in turn relies
 * on point_triangle_distance for the exact value. Vertex indices count from 0 throughout.
 */
#include "lattix-polish/quality/MeshQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace polish_test {
namespace {

QPoint sub(const QPoint& a, const QPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const QPoint& a, const QPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The length of the result is twice the area of the triangle spanned by a and b, which
// measure_quality uses.
QPoint cross(const QPoint& a, const QPoint& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const QPoint& a) { return std::sqrt(dot(a, a)); }

// Largest distance from the vertices and centroids of `from` to the triangles of `to`, by
// brute force over a uniform grid of triangle boxes.
class TriangleGrid {
public:
    explicit TriangleGrid(const QualitySurface& s) : s_(s) {
        // Starts out inverted, so the first point sets both ends of the box.
        lo_ = {1e300, 1e300, 1e300};
        QPoint hi{-1e300, -1e300, -1e300};
        for (const QPoint& p : s.points)
            for (int k = 0; k < 3; ++k) {
                lo_[k] = std::min(lo_[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        double extent = 0;
        for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - lo_[k]);
        // About the cube root of the triangle count along the longest side: 8 triangles give 2
        // cells.
        const double cells = std::max(1.0, std::cbrt(double(s.triangles.size())));
        // The lower limit keeps the divisions by cell_ valid when all points coincide.
        cell_ = std::max(extent / cells, 1e-12);
        // One layer extra, because the largest coordinate falls on a cell boundary. With extent 2
        // and cell 1 there are 3 layers, and x = 2 lands in the last. A flat direction still gets
        // one layer.
        for (int k = 0; k < 3; ++k) n_[k] = int((hi[k] - lo_[k]) / cell_) + 1;
        bins_.resize(size_t(n_[0]) * n_[1] * n_[2]);
        for (size_t t = 0; t < s.triangles.size(); ++t) {
            // First and last cell touched by the triangle's box, both inclusive. A triangle may be
            // listed in several cells; testing it again only repeats a minimum.
            std::array<int, 3> a{}, b{};
            for (int k = 0; k < 3; ++k) {
                double mn = 1e300, mx = -1e300;
                for (int c = 0; c < 3; ++c) {
                    mn = std::min(mn, s.points[s.triangles[t][c]][k]);
                    mx = std::max(mx, s.points[s.triangles[t][c]][k]);
                }
                a[k] = clamp_cell(mn, k);
                b[k] = clamp_cell(mx, k);
            }
            for (int i = a[0]; i <= b[0]; ++i)
                for (int j = a[1]; j <= b[1]; ++j)
                    for (int l = a[2]; l <= b[2]; ++l) bins_[index(i, j, l)].push_back(int(t));
        }
    }

    // Exact nearest distance: grow the shell of cells until the best distance found is
    // no larger than the distance to the shell's outside.
    double distance(const QPoint& p) const {
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) c[k] = clamp_cell(p[k], k);
        double best = std::numeric_limits<double>::infinity();
        // The start cell is always inside the grid, so this many rings cover all cells and the
        // loop ends even if the early stop never applies.
        const int max_ring = std::max({n_[0], n_[1], n_[2]});
        for (int ring = 0; ring <= max_ring; ++ring) {
            for (int i = c[0] - ring; i <= c[0] + ring; ++i)
                for (int j = c[1] - ring; j <= c[1] + ring; ++j)
                    for (int l = c[2] - ring; l <= c[2] + ring; ++l) {
                        // Visits only the surface of the cube of cells, as its inside was done by
                        // smaller rings.
                        if (std::max({std::abs(i - c[0]), std::abs(j - c[1]),
                                      std::abs(l - c[2])}) != ring)
                            continue;
                        // Must come before index(), which would map a cell outside the grid to a
                        // wrong bin or past the end.
                        if (i < 0 || j < 0 || l < 0 || i >= n_[0] || j >= n_[1] || l >= n_[2])
                            continue;
                        for (int t : bins_[index(i, j, l)]) {
                            const QTriangle& tr = s_.triangles[t];
                            best = std::min(
                                best, point_triangle_distance(p, s_.points[tr[0]], s_.points[tr[1]],
                                                              s_.points[tr[2]]));
                        }
                    }
            // Points outside the box are clamped; their offset from the box adds to the bound.
            double outside = 0;
            for (int k = 0; k < 3; ++k) {
                const double lo = lo_[k], hi = lo_[k] + n_[k] * cell_;
                outside = std::max({outside, lo - p[k], p[k] - hi});
            }
            // Cells not yet visited are at least ring * cell_ away from the start cell's points,
            // less the offset of a clamped point. With cell 0.5, ring 2 and offset 0.3, a best of
            // 0.7 or less is final. While nothing has been found, best is infinite and the search
            // goes on.
            if (best <= ring * cell_ - outside) break;
        }
        return best;
    }

private:
    int clamp_cell(double x, int k) const {
        return std::clamp(int((x - lo_[k]) / cell_), 0, n_[k] - 1);
    }
    size_t index(int i, int j, int l) const { return (size_t(i) * n_[1] + j) * n_[2] + l; }

    // A reference, not a copy: the surface must outlive the grid and keep its points and triangles
    // unchanged.
    const QualitySurface& s_;
    QPoint lo_{};
    double cell_ = 1;
    std::array<int, 3> n_{};
    std::vector<std::vector<int>> bins_;
};

double one_way(const QualitySurface& from, const QualitySurface& to, bool centroids) {
    // Nothing to measure against counts as infinitely far, and the grid is never built from an
    // empty surface.
    if (to.triangles.empty()) return std::numeric_limits<double>::infinity();
    TriangleGrid grid(to);
    double worst = 0;
    // Points that no triangle uses are not part of the surface and must not add to the distance.
    std::vector<char> used(from.points.size(), 0);
    for (const QTriangle& t : from.triangles)
        for (int v : t) used[size_t(v)] = 1;
    for (size_t v = 0; v < from.points.size(); ++v)
        if (used[v]) worst = std::max(worst, grid.distance(from.points[v]));
    if (centroids)
        for (const QTriangle& t : from.triangles) {
            // Centroids catch triangles whose corners all lie on the other surface while their
            // middle cuts across a curve.
            QPoint g{};
            for (int k = 0; k < 3; ++k)
                g[k] = (from.points[t[0]][k] + from.points[t[1]][k] + from.points[t[2]][k]) / 3;
            worst = std::max(worst, grid.distance(g));
        }
    return worst;
}

}  // namespace

double point_triangle_distance(const QPoint& p, const QPoint& a, const QPoint& b, const QPoint& c) {
    // Closest point by Voronoi regions of the triangle (vertices, edges, face).
    const QPoint ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    // Projections of p - a on the two sides from a. If neither is positive, a itself is nearest.
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return norm(ap);
    const QPoint bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return norm(bp);
    // vc, vb and va are the unscaled barycentric weights of c, b and a. One that is not positive
    // puts p on the far side of the opposite edge.
    const double vc = d1 * d4 - d3 * d2;
    auto at = [&](const QPoint& o, const QPoint& dir, double s) {
        return norm(sub(p, QPoint{o[0] + s * dir[0], o[1] + s * dir[1], o[2] + s * dir[2]}));
    };
    // For a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4 and d3 = -12, so s = 4 /
    // 16 = 0.25. The nearest point is (1,0,0), at distance 2.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(a, ab, d1 / (d1 - d3));
    const QPoint cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return norm(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return at(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = va + vb + vc;
    if (denom == 0) return norm(ap);  // collinear corners: the edge cases above cover it
    // Only points above the face get here; the weights now sum to 1 and locate the foot point from
    // a.
    const double v = vb / denom, w = vc / denom;
    return norm(
        sub(ap, QPoint{ab[0] * v + ac[0] * w, ab[1] * v + ac[1] * w, ab[2] * v + ac[2] * w}));
}

// h is the wanted edge length and divides the distance and, without metrics, the edge lengths, so
// it must not be 0.
QualityReport measure_quality(const QualitySurface& out, const QualitySurface& in, double h) {
    QualityReport r;
    const double pi = std::acos(-1.0);
    // The largest possible values, so any triangle can lower them; an empty surface keeps them.
    r.min_angle_deg = 180;
    r.min_rho = 1;
    int rho_07 = 0;
    double angle_sum = 0, rho_sum = 0;
    for (const QTriangle& t : out.triangles) {
        const QPoint& a = out.points[t[0]];
        const QPoint& b = out.points[t[1]];
        const QPoint& c = out.points[t[2]];
        const double la = norm(sub(b, c)), lb = norm(sub(c, a)), lc = norm(sub(a, b));
        const double area = 0.5 * norm(cross(sub(b, a), sub(c, a)));
        // A triangle without area keeps 0 for both, which pulls down the minima and means instead
        // of dropping out.
        double smallest = 0, rho = 0;
        if (area > 0) {
            // Angles by atan2 of |cross| and dot: accurate for needles too.
            auto angle = [&](const QPoint& o, const QPoint& p, const QPoint& q) {
                const QPoint u = sub(p, o), v = sub(q, o);
                return std::atan2(norm(cross(u, v)), dot(u, v)) * 180 / pi;
            };
            smallest = std::min({angle(a, b, c), angle(b, c, a), angle(c, a, b)});
            const double s = 0.5 * (la + lb + lc);
            const double r_in = area / s;
            const double r_circ = la * lb * lc / (4 * area);
            // Twice the inradius over the circumradius, 1 for an equilateral triangle. Sides 3, 4,
            // 5 have area 6 and s = 6, so r_in = 1, r_circ = 60 / 24 = 2.5 and rho = 0.8. The cap
            // removes rounding above 1.
            rho = std::min(1.0, 2 * r_in / r_circ);
        }
        r.min_angle_deg = std::min(r.min_angle_deg, smallest);
        angle_sum += smallest;
        r.min_rho = std::min(r.min_rho, rho);
        rho_sum += rho;
        // A rho of exactly 1 would give tenth 10, so it is put into the last one, 9.
        r.rho_tenths[size_t(std::min(9, int(rho * 10)))]++;
        if (rho >= 0.7) ++rho_07;
    }
    const double nt = double(std::max<size_t>(1, out.triangles.size()));
    r.mean_min_angle_deg = angle_sum / nt;
    r.mean_rho = rho_sum / nt;
    r.share_rho_07 = rho_07 / nt;

    // Ordering each pair makes the two triangles at an edge store the same entry, so a box of 12
    // triangles has 18 edges and not 36.
    std::set<std::pair<int, int>> edges;
    for (const QTriangle& t : out.triangles)
        for (int k = 0; k < 3; ++k) edges.insert(std::minmax(t[size_t(k)], t[size_t((k + 1) % 3)]));
    int conforming = 0;
    r.min_length = std::numeric_limits<double>::infinity();
    r.max_length = 0;
    for (const auto& [p, q] : edges) {
        const QPoint e = sub(out.points[size_t(q)], out.points[size_t(p)]);
        double len;
        if (out.metrics.empty()) {
            len = norm(e) / h;
        } else {
            std::array<double, 6> m{};
            for (size_t k = 0; k < 6; ++k)
                m[k] = 0.5 * (out.metrics[size_t(p)][k] + out.metrics[size_t(q)][k]);
            const double q2 = m[0] * e[0] * e[0] + m[3] * e[1] * e[1] + m[5] * e[2] * e[2] +
                              2 * (m[1] * e[0] * e[1] + m[2] * e[0] * e[2] + m[4] * e[1] * e[2]);
            // Rounding or an indefinite metric could make q2 negative, and the square root would
            // then be NaN.
            len = std::sqrt(std::max(0.0, q2));
        }
        r.min_length = std::min(r.min_length, len);
        r.max_length = std::max(r.max_length, len);
        // The band is symmetric under halving: an edge of sqrt(2) splits into two of 1 / sqrt(2).
        if (len >= 1 / std::sqrt(2.0) && len <= std::sqrt(2.0)) ++conforming;
    }
    r.edge_count = int(edges.size());
    r.share_conforming = conforming / double(std::max<size_t>(1, edges.size()));

    // Both directions are needed: the first finds where the result strays from the input, the
    // second finds parts of the input that the result does not cover.
    const double d = std::max(one_way(out, in, true), one_way(in, out, false));
    r.distance_over_h = d / h;
    return r;
}

// Gives 2 + (rings - 1) * sectors points: 4 rings and 8 sectors make 26 points and 48 triangles.
// It needs at least 2 rings and 3 sectors to close up.
QualitySurface uv_sphere(double r, int rings, int sectors) {
    QualitySurface s;
    const double pi = std::acos(-1.0);
    s.points.push_back({0, 0, r});  // north pole: index 0
    for (int i = 1; i < rings; ++i) {
        const double theta = pi * i / rings;
        for (int j = 0; j < sectors; ++j) {
            const double phi = 2 * pi * j / sectors;
            s.points.push_back({r * std::sin(theta) * std::cos(phi),
                                r * std::sin(theta) * std::sin(phi), r * std::cos(theta)});
        }
    }
    const int south = int(s.points.size());
    s.points.push_back({0, 0, -r});
    // The modulo closes the ring: with 8 sectors, j = 8 is vertex j = 0 again.
    auto ring_vertex = [&](int i, int j) { return 1 + (i - 1) * sectors + (j % sectors); };
    for (int j = 0; j < sectors; ++j)
        s.triangles.push_back({0, ring_vertex(1, j), ring_vertex(1, j + 1)});
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < sectors; ++j) {
            const int a = ring_vertex(i, j), b = ring_vertex(i, j + 1);
            const int c = ring_vertex(i + 1, j), d = ring_vertex(i + 1, j + 1);
            // Ring i + 1 lies south of ring i, so a, c, d and a, d, b both run counter-clockwise
            // seen from outside.
            s.triangles.push_back({a, c, d});
            s.triangles.push_back({a, d, b});
        }
    // Ring vertices are taken in the opposite order to the north cap, so that these triangles face
    // outward too.
    for (int j = 0; j < sectors; ++j)
        s.triangles.push_back({south, ring_vertex(rings - 1, j + 1), ring_vertex(rings - 1, j)});
    return s;
}

QualitySurface box12(double lx, double ly, double lz) {
    QualitySurface s;
    // The bits of k choose the corner: 5 is binary 101, so it sits at (lx, 0, lz).
    for (int k = 0; k < 8; ++k)
        s.points.push_back({(k & 1) ? lx : 0, (k & 2) ? ly : 0, (k & 4) ? lz : 0});
    // Two triangles per face, each face listed counter-clockwise seen from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        // Both halves share the diagonal f[0]-f[2] and keep the order of the face, and so its
        // outward side.
        s.triangles.push_back({f[0], f[1], f[2]});
        s.triangles.push_back({f[0], f[2], f[3]});
    }
    return s;
}

}  // namespace polish_test
