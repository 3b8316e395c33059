#include "trellis/SolidMeshCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "lumivex/PG3Data.h"
#include "trellis/CellVolume.h"
#include "trellis/RightHandedCells.h"

namespace trellis {

namespace {

// One cell as the check reads it.
struct CellRef {
    std::array<int, 8> corner;
    const int* nodes;  // into corner
    int corners;
    bool appended;  // past the counts of a CheckAppendedCells
};

// A face's corners sorted, padded with -1: the key two cells sharing it agree on.
using FaceKey = std::array<int, 4>;

struct FaceKeyHash {
    size_t operator()(const FaceKey& k) const {
        size_t h = 1469598103934665603ull;
        for (int v : k) h = (h ^ static_cast<size_t>(static_cast<uint32_t>(v))) * 1099511628211ull;
        return h;
    }
};

// How the cells use one face.
struct FaceUse {
    std::array<int, 4> cycle;  // corners in the first cell's row order
    int size = 0;
    int uses = 0;
    int firstCell = 0, secondCell = -1;
    bool opposite = true;
};

// The face rows of a cell of `corners` corners: row f and its length.
int FaceCount(int corners) { return corners == 4 ? 4 : corners == 8 ? 6 : 5; }
int Row(int corners, int f, int row[4]) {
    const int* r = corners == 4   ? PG3Data::m_TETFaceIndex[f]
                   : corners == 5 ? PG3Data::m_PyramidFaceIndex[f]
                   : corners == 6 ? PG3Data::m_PrisamFaceIndex[f]
                                  : PG3Data::m_HexFaceIndex[f];
    const int length = corners == 4   ? 3
                       : corners == 5 ? PG3Data::m_PyramidFaceNum[f]
                       : corners == 6 ? PG3Data::m_PrismFaceNum[f]
                                      : 4;
    for (int j = 0; j < length; ++j) row[j] = r[j];
    return length;
}

// The same cycle up to rotation, read backwards.
bool Reversed(const std::array<int, 4>& a, const std::array<int, 4>& b, int size) {
    for (int shift = 0; shift < size; ++shift) {
        bool same = true;
        for (int j = 0; j < size && same; ++j) same = a[j] == b[(shift - j + 2 * size) % size];
        if (same) return true;
    }
    return false;
}

// The corners of the cells other than tetrahedra, each with three corners along its edges in
// the order that makes their triple product positive in a valid cell; a pyramid's apex, with
// four, is left to its base corners. Taken from a unit cell laid out in the tables' order.
struct CornerTriples {
    int count = 0;
    std::array<std::array<int, 4>, 8> at{};  // corner, then its three neighbours
};

double Triple(const Vec3f& o, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const double u[3] = {double(a.x) - o.x, double(a.y) - o.y, double(a.z) - o.z};
    const double v[3] = {double(b.x) - o.x, double(b.y) - o.y, double(b.z) - o.z};
    const double w[3] = {double(c.x) - o.x, double(c.y) - o.y, double(c.z) - o.z};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

CornerTriples MakeCornerTriples(int corners) {
    // A unit cell: the bottom ring at z = 0, the top ring (or apex) at z = 1; each corner's
    // neighbours are the two beside it in its ring and the one above or below it.
    static const Vec3f kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    static const Vec3f kTriangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int ring = corners == 6 ? 3 : 4;
    Vec3f unit[8];
    for (int k = 0; k < ring; ++k) {
        unit[k] = corners == 6 ? kTriangle[k] : kSquare[k];
        if (corners != 5) unit[k + ring] = unit[k] + Vec3f(0, 0, 1);
    }
    if (corners == 5) unit[4] = Vec3f(0.5, 0.5, 1);
    // The tables number a cell in their own order: unit corner k is table corner order[k].
    Vec3f table[8];
    RenumberRightHanded(unit, table, corners);
    const int* order = RightHandedOrder(corners);
    // Whichever hand the unit cell has in the tables, a valid cell's corners have its sign.
    const double hand = TableCellVolume(table, corners);
    CornerTriples t;
    for (int k = 0; k < (corners == 5 ? 4 : corners); ++k) {
        const int base = k % ring, level = k / ring;
        const int prev = level * ring + (base + ring - 1) % ring;
        const int next = level * ring + (base + 1) % ring;
        const int across = corners == 5 ? 4 : (1 - level) * ring + base;
        std::array<int, 4> row = {order[k], order[next], order[prev], order[across]};
        if (Triple(table[row[0]], table[row[1]], table[row[2]], table[row[3]]) * hand < 0)
            std::swap(row[1], row[2]);
        t.at[size_t(t.count++)] = row;
    }
    return t;
}

// True when a cell of 5, 6 or 8 corners at p[0..] in table order has a corner whose three
// edges no longer make a right-handed frame.
bool TurnedAtACorner(const Vec3f* p, int corners) {
    static const CornerTriples kPyramid = MakeCornerTriples(5), kPrism = MakeCornerTriples(6),
                               kHexahedron = MakeCornerTriples(8);
    const CornerTriples& t = corners == 5 ? kPyramid : corners == 6 ? kPrism : kHexahedron;
    for (int k = 0; k < t.count; ++k) {
        const auto& r = t.at[size_t(k)];
        if (!(Triple(p[r[0]], p[r[1]], p[r[2]], p[r[3]]) > 0)) return true;
    }
    return false;
}

// Union-find root with path halving.
int Root(std::vector<int>& parent, int k) {
    while (parent[size_t(k)] != k) k = parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
    return k;
}

// Records the first instance of `kind` at `where`, and counts it.
struct Findings {
    std::array<size_t, SolidMeshDefect::kCoincidentNodes + 1> count{};
    std::array<Vec3f, SolidMeshDefect::kCoincidentNodes + 1> first;
    void Add(SolidMeshDefect::Kind kind, const Vec3f& where) {
        if (count[kind]++ == 0) first[kind] = where;
    }
    SolidMeshDefect Report() const {
        SolidMeshDefect d;
        for (int k = 1; k < int(count.size()); ++k)
            if (count[size_t(k)] > 0) {
                d.kind = static_cast<SolidMeshDefect::Kind>(k);
                d.position = first[size_t(k)];
                d.count = count[size_t(k)];
                break;
            }
        return d;
    }
};

// Pairs of used nodes within `tolerance` in every coordinate, by a sweep along x.
void FindCoincidentNodes(const std::vector<Vec3f>& p, const std::vector<char>& used,
                         double tolerance, Findings& found) {
    std::vector<int> order;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) order.push_back(int(i));
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return p[size_t(a)].x < p[size_t(b)].x; });
    for (size_t i = 0; i < order.size(); ++i) {
        const Vec3f& a = p[size_t(order[i])];
        for (size_t j = i + 1; j < order.size() && p[size_t(order[j])].x - a.x <= tolerance; ++j) {
            const Vec3f& b = p[size_t(order[j])];
            if (std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance) {
                found.Add(SolidMeshDefect::kCoincidentNodes, a);
                break;
            }
        }
    }
}

// Each node's representative: the first in x order of the nodes within `tolerance` of it in
// every coordinate (itself when none is).
std::vector<int> Representatives(const std::vector<Vec3f>& p, double tolerance) {
    std::vector<int> order(p.size()), canon(p.size(), -1);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return p[size_t(a)].x < p[size_t(b)].x; });
    for (size_t i = 0; i < order.size(); ++i) {
        const int a = order[i];
        if (canon[size_t(a)] >= 0) continue;
        canon[size_t(a)] = a;
        for (size_t j = i + 1;
             j < order.size() && p[size_t(order[j])].x - p[size_t(a)].x <= tolerance; ++j) {
            const int b = order[j];
            if (canon[size_t(b)] < 0 && std::fabs(p[size_t(a)].y - p[size_t(b)].y) <= tolerance &&
                std::fabs(p[size_t(a)].z - p[size_t(b)].z) <= tolerance)
                canon[size_t(b)] = a;
        }
    }
    return canon;
}

// The check shared by both entries: `whole` for every cell, else the appended ones and their
// surroundings, their nodes taken as one where they lie within `samePosition` (the stages that
// append cells leave the final node merge to their request).
SolidMeshDefect Check(const CSolidDataNew& solid, const SolidCellCounts& before, bool whole,
                      double samePosition, bool hexahedraTurned) {
    SolidMeshDefect empty;
    empty.kind = SolidMeshDefect::kNoCells;
    if (!solid.m_VertexDataVector) return empty;
    const std::vector<Vec3f>& p = *solid.m_VertexDataVector;
    const int nodeCount = int(p.size());

    // 1. The cells, the appended ones marked.
    std::vector<CellRef> cells;
    const auto collect = [&](const auto* vector, size_t from, int corners) {
        if (!vector) return;
        for (size_t i = 0; i < vector->size(); ++i) {
            CellRef c{{}, nullptr, corners, whole || i >= from};
            std::copy_n((*vector)[i].GetNodeIndices(), corners, c.corner.begin());
            if (corners == 8 && hexahedraTurned)
                std::swap_ranges(c.corner.begin(), c.corner.begin() + 4, c.corner.begin() + 4);
            cells.push_back(c);
        }
    };
    collect(solid.m_HexahedralDataVector, before.hexahedra, 8);
    collect(solid.m_PrismDataVector, before.prisms, 6);
    collect(solid.m_PyramidDataVector, before.pyramids, 5);
    collect(solid.m_TetrahedralDataVector, before.tetrahedra, 4);
    if (std::none_of(cells.begin(), cells.end(), [](const CellRef& c) { return c.appended; }))
        return empty;
    for (CellRef& c : cells) c.nodes = c.corner.data();

    Findings found;
    const auto centroid = [&](const int* n, int count) {
        Vec3f c;
        for (int j = 0; j < count; ++j) c += p[size_t(n[j])];
        return c / double(count);
    };
    // 2. Node numbers, and the nodes in scope: those of the checked cells.
    std::vector<char> inScope(size_t(nodeCount), 0);
    for (const CellRef& c : cells)
        for (int j = 0; j < c.corners; ++j)
            if (c.nodes[j] < 0 || c.nodes[j] >= nodeCount) {
                found.Add(SolidMeshDefect::kBadNode, Vec3f());
            } else if (c.appended) {
                inScope[size_t(c.nodes[j])] = 1;
            }
    if (found.count[SolidMeshDefect::kBadNode] > 0) return found.Report();
    std::vector<int> canon;
    if (!whole) {
        canon = Representatives(p, samePosition);
        std::vector<char> merged(inScope.size(), 0);
        for (size_t i = 0; i < inScope.size(); ++i)
            if (inScope[i]) merged[size_t(canon[i])] = 1;
        inScope.swap(merged);
    }
    const auto id = [&](int node) { return whole ? node : canon[size_t(node)]; };
    const auto touches = [&](const int* n, int count, bool mapped) {
        for (int j = 0; j < count; ++j)
            if (inScope[size_t(mapped ? n[j] : id(n[j]))]) return true;
        return false;
    };

    // 3. Signed volumes of the checked cells.
    double volume = 0;
    for (const CellRef& c : cells) {
        if (!c.appended) continue;
        Vec3f corner[8];
        for (int j = 0; j < c.corners; ++j) corner[j] = p[size_t(c.nodes[j])];
        const double v = TableCellVolume(corner, c.corners);
        volume += v;
        if (!(v > 0))
            found.Add(SolidMeshDefect::kNonPositive, centroid(c.nodes, c.corners));
        else if (c.corners > 4 && TurnedAtACorner(corner, c.corners))
            found.Add(SolidMeshDefect::kInvertedCorner, centroid(c.nodes, c.corners));
    }

    // 4. Faces in scope: how many cells use each and in which sense.
    std::unordered_map<FaceKey, FaceUse, FaceKeyHash> faces;
    for (size_t ci = 0; ci < cells.size(); ++ci) {
        const CellRef& c = cells[ci];
        if (!c.appended && !touches(c.nodes, c.corners, false)) continue;
        for (int f = 0; f < FaceCount(c.corners); ++f) {
            int row[4];
            const int size = Row(c.corners, f, row);
            FaceUse here;
            here.size = size;
            here.cycle.fill(-1);
            for (int j = 0; j < size; ++j) here.cycle[size_t(j)] = id(c.nodes[row[j]]);
            if (!touches(here.cycle.data(), size, true)) continue;
            FaceKey key = here.cycle;
            std::sort(key.begin(), key.begin() + size);
            FaceUse& use = faces.emplace(key, here).first->second;
            if (++use.uses == 1) {
                use.firstCell = int(ci);
            } else {
                if (use.uses == 2) use.secondCell = int(ci);
                if (!Reversed(use.cycle, here.cycle, size)) use.opposite = false;
            }
        }
    }
    std::vector<int> parent(cells.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::unordered_map<uint64_t, int> directed;  // skin edges a -> b, counted
    const auto edgeKey = [](int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
    for (const auto& [key, use] : faces) {
        const Vec3f at = centroid(use.cycle.data(), use.size);
        if (use.uses > 2) found.Add(SolidMeshDefect::kFaceOverused, at);
        if (!use.opposite) found.Add(SolidMeshDefect::kFaceSameSense, at);
        if (use.uses == 2)
            parent[size_t(Root(parent, use.firstCell))] = Root(parent, use.secondCell);
        if (use.uses != 1) continue;
        for (int j = 0; j < use.size; ++j)
            ++directed[edgeKey(use.cycle[size_t(j)], use.cycle[size_t((j + 1) % use.size)])];
    }

    // 5. The skin: every edge in scope run once each way.
    for (const auto& [edge, count] : directed) {
        const int a = int(edge >> 32), b = int(edge & 0xffffffffu);
        if (!inScope[size_t(a)] && !inScope[size_t(b)]) continue;
        const auto back = directed.find(edgeKey(b, a));
        const int reverse = back == directed.end() ? 0 : back->second;
        const Vec3f middle = (p[size_t(a)] + p[size_t(b)]) / 2.0;
        if (count == 1 && reverse == 0)
            found.Add(SolidMeshDefect::kOpenSkin, middle);
        else if (count != 1 || reverse != 1)
            found.Add(SolidMeshDefect::kNonManifold, middle);
    }

    // 6. Whole checks: coincident nodes and pieces.
    int pieces = 0;
    if (whole) {
        FindCoincidentNodes(p, inScope, samePosition, found);
        for (size_t ci = 0; ci < cells.size(); ++ci) pieces += Root(parent, int(ci)) == int(ci);
    }
    SolidMeshDefect report = found.Report();
    report.volume = volume;
    report.pieces = pieces;
    return report;
}

}  // namespace

SolidCellCounts CellCountsOf(const CSolidDataNew& solid) {
    SolidCellCounts counts;
    if (solid.m_HexahedralDataVector) counts.hexahedra = solid.m_HexahedralDataVector->size();
    if (solid.m_PrismDataVector) counts.prisms = solid.m_PrismDataVector->size();
    if (solid.m_PyramidDataVector) counts.pyramids = solid.m_PyramidDataVector->size();
    if (solid.m_TetrahedralDataVector) counts.tetrahedra = solid.m_TetrahedralDataVector->size();
    return counts;
}

SolidMeshDefect CheckSolidMesh(const CSolidDataNew& solid, double samePosition) {
    return Check(solid, SolidCellCounts(), true, samePosition, false);
}

SolidMeshDefect CheckAppendedCells(const CSolidDataNew& solid, const SolidCellCounts& before,
                                   bool hexahedraTurned) {
    return Check(solid, before, false, 1e-6, hexahedraTurned);
}

std::string DescribeSolidMeshDefect(const SolidMeshDefect& d) {
    static const char* const kWhat[][2] = {
        {"", ""},
        {"no cell", "no cells"},
        {"cell naming a node that does not exist", "cells naming nodes that do not exist"},
        {"cell of non-positive volume", "cells of non-positive volume"},
        {"cell turned inside out at a corner", "cells turned inside out at a corner"},
        {"face shared by three or more cells", "faces shared by three or more cells"},
        {"face run in the same sense by two cells", "faces run in the same sense by two cells"},
        {"open edge of the skin", "open edges of the skin"},
        {"non-manifold edge of the skin", "non-manifold edges of the skin"},
        {"node at the place of another", "nodes at the place of others"},
    };
    if (d.kind == SolidMeshDefect::kNone) return "sound";
    if (d.kind == SolidMeshDefect::kNoCells) return "no cells";
    char at[96];
    std::snprintf(at, sizeof at, "(%g, %g, %g)", d.position.x, d.position.y, d.position.z);
    return std::to_string(d.count) + " " + kWhat[d.kind][d.count == 1 ? 0 : 1] +
           (d.kind == SolidMeshDefect::kBadNode ? "" : std::string(", the first at ") + at);
}

}  // namespace trellis
