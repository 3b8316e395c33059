// The points of a set within a fixed distance of a query: the neighbour search of node merging
// and snapping.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"

/// A grid of cubic cells over a point set, each cell at least 2.5 times the search radius wide,
/// so that a query's ball meets its own cell and at most the nearer neighbour along each axis.
/// A search only reads the grid: any number of threads may search one grid at once, which
/// node merging on many bodies side by side needs (a kd-tree of the ANN library is searched
/// under one process-wide lock).
class PointGrid {
public:
    /// The grid over `points` (kept by reference: they must outlive the grid) for searches of
    /// squared radius `squaredRadius` (0: the points at the query's very place).
    PointGrid(const std::vector<Vec3f>& points, double squaredRadius);

    /// Writes into `found` (emptied first) the numbers of the points p whose squared distance
    /// to `query`, summed over x, y and z in that order, is at most the squared radius; the
    /// query's own point, when it is one of the set, among them. Numbers ascend.
    void Within(const Vec3f& query, std::vector<int>& found) const;

private:
    struct Cell {
        int64_t i[3];
    };
    Cell CellOf(const Vec3f& p) const;
    static uint64_t Hash(const Cell& c);
    /// The range of `order` holding the points of cells whose hash is `hash`; empty when none.
    void Range(uint64_t hash, uint32_t* begin, uint32_t* end) const;

    const std::vector<Vec3f>& points_;
    double squaredRadius_ = 0.0;
    Vec3f origin_;
    double width_ = 1.0;
    std::vector<uint32_t> order_;      // point numbers by cell hash, then number
    std::vector<uint64_t> hashes_;     // the distinct cell hashes
    std::vector<uint32_t> starts_;     // where each distinct hash's points begin in order_
    std::vector<uint32_t> slots_;      // open addressing over hashes_; kEmpty where free
};
