/*
 * Measures the surfaces' box, enclosed volume and area once, then predicts from that extent how
 * many cells a given size would make and whether single precision can hold that size. The size
 * functions run the count estimates backwards, from a cell count to an edge length. The two checks
 * return silently when the size passes and otherwise throw a CommandError whose text carries a
 * size rounded up, so that the size it names passes too.
 */
#include "CellEstimate.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "VolumeShared.h"
#include "corvane/SurfaceData.h"

namespace molvex_volume {

namespace {

// The volume of a regular tetrahedron of unit edge, 1 / (6 sqrt 2).
constexpr double kUnitTetrahedron = 0.11785113019775793;

std::string Number(double value, const char* format = "%.4g") {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A size rounded up to three significant digits, so that the size named surely fits.
double RoundUp(double size) {
    if (!(size > 0) || !std::isfinite(size)) return size;
    // The unit is the third significant digit's place: 0.012341 gives 1e-4, so 123.41 units become
    // 124 and the result is 0.0124.
    const double unit = std::pow(10.0, std::floor(std::log10(size)) - 2);
    // The bisections end a hair above their size: that hair is no reason to round up.
    return std::ceil(size / unit - 1e-6) * unit;
}

}  // namespace

double MeshExtent::Farthest(int* axis) const {
    // The result keeps its sign, and a tie keeps the earlier axis. When every bound is 0 the axis
    // is not written, so the caller must initialise it.
    double farthest = 0;
    for (int k = 0; k < 3; ++k)
        for (double c : {low[k], high[k]})
            if (std::fabs(c) > std::fabs(farthest)) farthest = c, *axis = k;
    return farthest;
}

MeshExtent ExtentOf(const std::vector<const CSurfaceData*>& surfaces) {
    MeshExtent e;
    // Shared by all the surfaces, so the first vertex of all replaces the zero box; otherwise the
    // origin would always count as inside it.
    bool first = true;
    for (const CSurfaceData* s : surfaces) {
        for (const CVertexData* v : s->m_VertexArray) {
            const double p[3] = {v->m_Position.x, v->m_Position.y, v->m_Position.z};
            for (int k = 0; k < 3; ++k) {
                e.low[k] = first ? p[k] : std::min(e.low[k], p[k]);
                e.high[k] = first ? p[k] : std::max(e.high[k], p[k]);
            }
            first = false;
        }
        // The divergence theorem over the closed surface, and its area.
        double volume = 0;
        for (const CTriangleData* f : s->m_FaceArray) {
            const Vec3f& a = f->m_Vertex[0]->m_Position;
            const Vec3f& b = f->m_Vertex[1]->m_Position;
            const Vec3f& c = f->m_Vertex[2]->m_Position;
            const Vec3f n = (b - a).cross(c - a);
            volume += a.dot(n) / 6.0;
            e.area += 0.5 * std::sqrt(n.dot(n));
        }
        // The absolute value is taken per surface, so one wound inwards does not cancel another's
        // volume.
        e.volume += std::fabs(volume);
    }
    return e;
}

double SmallestResolvedSize(double farthest) {
    const float f = static_cast<float>(std::fabs(farthest));
    // Float steps grow with magnitude: at 100 mm the step is about 7.63e-6, making the smallest
    // size about 7.63e-4 mm. A coordinate beyond float range gives an infinite step, which refuses
    // any finite size.
    const double step = std::isfinite(f) ? std::nextafter(f, FLT_MAX) - f : HUGE_VAL;
    return 100.0 * step;
}

void CheckSizeResolved(const MeshExtent& extent, double size, const std::string& option) {
    int axis = 0;
    const double farthest = extent.Farthest(&axis);
    const double smallest = SmallestResolvedSize(farthest);
    if (size >= smallest) return;
    throw CommandError{"a size of " + Number(size, "%.3g") + " mm (" + option +
                       ") is below what single precision (the mesh's coordinates) resolves at " +
                       std::string(1, "xyz"[axis]) + " = " + Number(farthest, "%.6g") +
                       " mm: give at least " + Number(RoundUp(smallest), "%.3g") + " mm"};
}

double EstimateHexahedra(const MeshExtent& extent, double size) {
    // Each axis counts at least one layer, so a flat 10 x 10 x 0 box at size 3 gives 4 x 4 x 1 =
    // 16.
    double cells = 1;
    for (int k = 0; k < 3; ++k)
        cells *= std::max(1.0, std::ceil((extent.high[k] - extent.low[k]) / size));
    return cells;
}

double HexaSizeFor(const MeshExtent& extent, double cells) {
    // The grid's count falls as the size grows: halve the interval until it fits.
    double low = 0, high = 0;
    // The longest side as edge gives a single cell, so `high` fits any limit of at least 1 from
    // the start, and the loop moves it only to sizes that fit.
    for (int k = 0; k < 3; ++k) high = std::max(high, extent.high[k] - extent.low[k]);
    if (!(high > 0)) return 0;
    for (int i = 0; i < 200; ++i) {
        const double middle = 0.5 * (low + high);
        if (middle <= 0) break;
        (EstimateHexahedra(extent, middle) <= cells ? high : low) = middle;
    }
    return high;
}

double EstimateTetrahedra(const MeshExtent& extent, double size) {
    return extent.volume / (kUnitTetrahedron * size * size * size);
}

double TetraSizeFor(const MeshExtent& extent, double cells) {
    return std::cbrt(extent.volume / (kUnitTetrahedron * cells));
}

void CheckCellLimit(double estimate, double limit, const char* kind, double size,
                    const std::string& option, double fitting) {
    // Written so that a NaN estimate is refused as well.
    if (estimate <= limit) return;
    throw CommandError{"about " + Number(estimate, "%.3g") + " " + kind + " at " +
                       Number(size, "%.3g") + " mm (" + option + "), past the limit of " +
                       Number(limit, "%.0f") + " (--max-cells): a " + option + " of at least " +
                       Number(RoundUp(fitting), "%.3g") + " mm fits"};
}

bool ParseMaxCells(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text, &end);
    // The negated comparison also rejects NaN, and the upper bound rejects infinity. "5e6" passes,
    // "1.5" and "10x" do not, and `value` stays untouched on refusal.
    if (end == text || *end != '\0' || errno != 0 || !(parsed >= 1) || parsed > 1e12 ||
        parsed != std::floor(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseVolumeMaxCells(const char* text, double& value) {
    if (ParseMaxCells(text, value)) return true;
    std::fprintf(stderr, "molvex volume: the cell limit must be a whole number from 1 to 1e12\n");
    return false;
}

}  // namespace molvex_volume
