#include "trellis/PointGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;
// The cell width per search radius: above twice it, so that a point within the radius (give or
// take the last bits of its distance) lies in the query's cell or the nearer neighbour.
constexpr double kWidthPerRadius = 2.5;
// The narrowest cell per extent of the set, for searches of radius 0 or nearly so: cell
// numbers stay far inside 64 bits.
constexpr double kNarrowestShare = 1e-12;
// Cell numbers are kept within this, so that a point far out (or not a number) has a cell.
constexpr double kFarthestCell = 1e15;

}  // namespace

PointGrid::PointGrid(const std::vector<Vec3f>& points, double squaredRadius)
    : points_(points), squaredRadius_(squaredRadius) {
    if (points.empty()) return;
    Vec3f lo = points.front(), hi = points.front();
    for (const Vec3f& p : points) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    origin_ = lo;
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    const double radius = squaredRadius > 0.0 ? std::sqrt(squaredRadius) : 0.0;
    width_ = std::max(kWidthPerRadius * radius, kNarrowestShare * extent);
    if (!(width_ > 0.0)) width_ = 1.0;  // every point at one place
    if (!std::isfinite(width_)) width_ = std::numeric_limits<double>::max();  // one cell

    // The points sorted by their cell's hash, each distinct hash found through open addressing.
    std::vector<std::pair<uint64_t, uint32_t>> keyed(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        keyed[i] = {Hash(CellOf(points[i])), static_cast<uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end());
    order_.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i == 0 || keyed[i].first != keyed[i - 1].first) {
            hashes_.push_back(keyed[i].first);
            starts_.push_back(static_cast<uint32_t>(i));
        }
        order_.push_back(keyed[i].second);
    }
    starts_.push_back(static_cast<uint32_t>(keyed.size()));
    size_t room = 16;
    while (room < 2 * hashes_.size()) room *= 2;
    slots_.assign(room, kEmpty);
    for (size_t h = 0; h < hashes_.size(); ++h) {
        size_t s = hashes_[h] & (room - 1);
        while (slots_[s] != kEmpty) s = (s + 1) & (room - 1);
        slots_[s] = static_cast<uint32_t>(h);
    }
}

PointGrid::Cell PointGrid::CellOf(const Vec3f& p) const {
    Cell c{};
    for (int k = 0; k < 3; ++k) {
        const double t = std::floor((p[k] - origin_[k]) / width_);
        c.i[k] = t >= -kFarthestCell && t <= kFarthestCell ? static_cast<int64_t>(t) : 0;
    }
    return c;
}

uint64_t PointGrid::Hash(const Cell& c) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (int64_t i : c.i) {
        h ^= static_cast<uint64_t>(i);
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    return h;
}

void PointGrid::Range(uint64_t hash, uint32_t* begin, uint32_t* end) const {
    *begin = *end = 0;
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask; slots_[s] != kEmpty; s = (s + 1) & mask) {
        const uint32_t h = slots_[s];
        if (hashes_[h] != hash) continue;
        *begin = starts_[h];
        *end = starts_[h + 1];
        return;
    }
}

void PointGrid::Within(const Vec3f& query, std::vector<int>& found) const {
    found.clear();
    if (points_.empty()) return;
    // Along each axis the query's cell and the neighbour on the side nearer the query.
    const Cell own = CellOf(query);
    int64_t near[3];
    for (int k = 0; k < 3; ++k) {
        const double t = (query[k] - origin_[k]) / width_ - static_cast<double>(own.i[k]);
        near[k] = own.i[k] + (t < 0.5 ? -1 : 1);
    }
    uint64_t probes[8];
    for (int m = 0; m < 8; ++m) {
        Cell c = own;
        for (int k = 0; k < 3; ++k)
            if (m & (1 << k)) c.i[k] = near[k];
        probes[m] = Hash(c);
    }
    for (uint64_t h : probes) {
        uint32_t begin = 0, end = 0;
        Range(h, &begin, &end);
        for (uint32_t r = begin; r < end; ++r) {
            const Vec3f& p = points_[order_[r]];
            double distance = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = query[k] - p[k];
                distance += d * d;
            }
            if (distance <= squaredRadius_) found.push_back(static_cast<int>(order_[r]));
        }
    }
    std::sort(found.begin(), found.end());
    // Two probed cells whose hashes meet share a range, read twice.
    found.erase(std::unique(found.begin(), found.end()), found.end());
}
