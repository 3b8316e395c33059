// Quality and size-conformity measures of an output surface against its input, for tests and
// benchmarks. Written from first principles so that it shares no code with the library's own
// quality or distance measures: a fault there cannot hide itself here.
#pragma once

#include <array>
#include <vector>

namespace polish_test {

using QPoint = std::array<double, 3>;
using QTriangle = std::array<int, 3>;  ///< 0-based indices into the point list

struct QualitySurface {
    std::vector<QPoint> points;
    std::vector<QTriangle> triangles;
    /// Optional metric per point (xx, xy, xz, yy, yz, zz); empty for an isotropic size h.
    std::vector<std::array<double, 6>> metrics;
};

struct QualityReport {
    double min_angle_deg = 0;       ///< smallest angle of all triangles
    double mean_min_angle_deg = 0;  ///< mean of each triangle's smallest angle
    double min_rho = 0;             ///< rho = 2 r_in / r_circ
    double mean_rho = 0;
    std::array<int, 10> rho_tenths{};  ///< triangles with rho in [k/10, (k+1)/10), 1.0 in the last
    double share_rho_07 = 0;           ///< share of triangles with rho >= 0.7
    int edge_count = 0;
    double share_conforming = 0;  ///< share of edges with length in [1/sqrt 2, sqrt 2]
    double min_length = 0, max_length = 0;
    double distance_over_h = 0;  ///< Hausdorff-like distance both ways, in units of h
};

/// Measures `output` against `input` for the target size h (edge lengths in the metric when
/// output.metrics is given, the mean of the two end metrics per edge).
QualityReport measure_quality(const QualitySurface& output, const QualitySurface& input, double h);

/// Distance from p to triangle (a, b, c).
double point_triangle_distance(const QPoint& p, const QPoint& a, const QPoint& b, const QPoint& c);

/// \name Fixtures
/// UV sphere of radius r centred at the origin: `rings` latitude bands and `sectors` meridians,
/// fans of triangles at both poles, outward oriented.
QualitySurface uv_sphere(double r, int rings, int sectors);
/// Box [0, lx] x [0, ly] x [0, lz] as 12 outward-oriented triangles.
QualitySurface box12(double lx, double ly, double lz);

}  // namespace polish_test
