// The validity checker of one volume mesh for tests: it names the first broken invariant and
// measures the volume inside the mesh's skin. Shared by the trellis and geoweave tests.
//
// Invariants, in the order they are checked:
// - every node number of every counted cell lies below the used node count (and inside the node
//   vector);
// - every cell is positive in the table convention (lumivex/PG3Data.h): at every corner, for
//   every face through it, the tetrahedron (corner, next on the face, previous on the face,
//   an edge neighbour off the face) has ((p1 - p0) x (p2 - p0)) . (p3 - p0) < 0;
// - every face is shared by at most two cells, and two cells run it in opposite senses;
// - the free faces form a closed surface: each edge of a free face lies in exactly two free
//   faces, which run it in opposite directions.
//
// Only the first used-count cells of each kind are read, so a builder's presized vectors can
// be checked before they are cut.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corvane/DataModel.h"
#include "lumivex/PG3Data.h"

namespace volumecheck {

struct Result {
    std::string fault;                        ///< empty when every invariant holds
    double volume = 0.0;                      ///< inside the skin, millimetres cubed
    std::vector<std::vector<int>> freeFaces;  ///< node numbers, counter-clockwise from outside
    bool ok() const { return fault.empty(); }
};

namespace detail {

struct Kind {
    int faces;
    const int (*edges)[2];
    int edgeCount;
};

inline Kind KindOf(int nodes) {
    switch (nodes) {
        case 4:
            return {4, PG3Data::m_TETEdgeIndex, 6};
        case 5:
            return {5, PG3Data::m_PyramidEdgeIndex, 8};
        case 6:
            return {5, PG3Data::m_PrisamEdgeIndex, 9};
        default:
            return {6, PG3Data::m_HexEdgeIndex, 12};
    }
}

// Face f's local corners in row order, for a cell of `nodes` corners.
inline std::vector<int> Row(int nodes, int f) {
    const int* row = nodes == 4   ? PG3Data::m_TETFaceIndex[f]
                     : nodes == 5 ? PG3Data::m_PyramidFaceIndex[f]
                     : nodes == 6 ? PG3Data::m_PrisamFaceIndex[f]
                                  : PG3Data::m_HexFaceIndex[f];
    std::vector<int> corners;
    for (int j = 0; j < (nodes == 4 ? 3 : 4); ++j)
        if (row[j] >= 0) corners.push_back(row[j]);
    return corners;
}

// Right-handed triple product of the tetrahedron (a, b, c, d).
inline double Triple(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    return (b - a).cross(c - a).dot(d - a);
}

// The cyclic sequence rotated to start at its least entry.
inline std::vector<int> Canonical(std::vector<int> cycle) {
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    return cycle;
}

struct CellRef {
    const int32_t* nodes;
    int count;
    std::string where;
};

template <class Cell>
void Collect(const std::vector<Cell>* cells, int used, const char* name,
             std::vector<CellRef>& out) {
    if (!cells) return;
    const int n = std::min(used, static_cast<int>(cells->size()));
    for (int i = 0; i < n; ++i) {
        const Cell& c = (*cells)[static_cast<size_t>(i)];
        out.push_back(
            {c.GetNodeIndices(), c.GetNodeCount(), std::string(name) + " " + std::to_string(i)});
    }
}

}  // namespace detail

/// Checks the solid (see the file comment) and measures its volume: each cell as cones from
/// its centroid over its faces, each face split into triangles about the face's own centroid
/// (summed in node-number order, so a shared face has one centroid), which makes the total
/// the volume inside the skin even where faces are not planar.
inline Result Check(const CSolidDataNew* s) {
    using namespace detail;
    Result r;
    std::vector<CellRef> cells;
    Collect(s->m_HexahedralDataVector, s->m_HexahedralCount, "hexahedron", cells);
    Collect(s->m_PrismDataVector, s->m_PrismCount, "prism", cells);
    Collect(s->m_PyramidDataVector, s->m_PyramidCount, "pyramid", cells);
    Collect(s->m_TetrahedralDataVector, s->m_TetrahedralCount, "tetrahedron", cells);
    const int usedNodes = s->m_VertexDataVectorCount;
    const int stored = s->m_VertexDataVector ? static_cast<int>(s->m_VertexDataVector->size()) : 0;

    // 1. Node numbers.
    for (const CellRef& c : cells)
        for (int j = 0; j < c.count; ++j)
            if (c.nodes[j] < 0 || c.nodes[j] >= usedNodes || c.nodes[j] >= stored) {
                r.fault = c.where + " names node " + std::to_string(c.nodes[j]) +
                          " outside the used count " + std::to_string(usedNodes);
                return r;
            }
    const std::vector<Vec3f>& p = *s->m_VertexDataVector;
    auto at = [&](int node) { return p[static_cast<size_t>(node)]; };

    // 2. Orientation of every corner tetrahedron.
    for (const CellRef& c : cells) {
        const Kind k = KindOf(c.count);
        for (int f = 0; f < k.faces; ++f) {
            const std::vector<int> row = Row(c.count, f);
            const int m = static_cast<int>(row.size());
            for (int j = 0; j < m; ++j) {
                const int corner = row[j], next = row[(j + 1) % m], prev = row[(j + m - 1) % m];
                for (int e = 0; e < k.edgeCount; ++e) {
                    int other = -1;
                    if (k.edges[e][0] == corner) other = k.edges[e][1];
                    if (k.edges[e][1] == corner) other = k.edges[e][0];
                    if (other < 0 || std::count(row.begin(), row.end(), other)) continue;
                    const double t = Triple(at(c.nodes[corner]), at(c.nodes[next]),
                                            at(c.nodes[prev]), at(c.nodes[other]));
                    if (!(t < 0.0)) {
                        std::ostringstream why;
                        why << c.where << " is not positive at corner " << corner << " (face " << f
                            << ", triple product " << t << ")";
                        r.fault = why.str();
                        return r;
                    }
                }
            }
        }
    }

    // 3. Faces: at most two cells each, in opposite senses.
    struct FaceUse {
        std::vector<int> cycle;  // node numbers in row order
        int uses = 0;
        bool opposite = true;
    };
    std::map<std::vector<int>, FaceUse> faces;
    double volume = 0.0;
    for (const CellRef& c : cells) {
        const Kind k = KindOf(c.count);
        Vec3f centroid;
        for (int j = 0; j < c.count; ++j) centroid += at(c.nodes[j]);
        centroid /= c.count;
        for (int f = 0; f < k.faces; ++f) {
            std::vector<int> cycle;
            for (int j : Row(c.count, f)) cycle.push_back(c.nodes[j]);
            std::vector<int> key = cycle;
            std::sort(key.begin(), key.end());
            Vec3f faceCentre;
            for (int node : key) faceCentre += at(node);
            faceCentre /= static_cast<double>(key.size());
            for (size_t j = 0; j < cycle.size(); ++j) {
                const Vec3f a = at(cycle[j]), b = at(cycle[(j + 1) % cycle.size()]);
                volume += (b - a).cross(faceCentre - a).dot(a - centroid) / 6.0;
            }
            FaceUse& use = faces[key];
            if (use.uses == 0) {
                use.cycle = cycle;
            } else {
                std::vector<int> reversed(cycle.rbegin(), cycle.rend());
                if (Canonical(reversed) != Canonical(use.cycle)) use.opposite = false;
            }
            if (++use.uses > 2) {
                r.fault = "a face of " + c.where + " is shared by more than two cells";
                return r;
            }
            if (!use.opposite) {
                r.fault = "a face of " + c.where + " is run in the same sense by two cells";
                return r;
            }
        }
    }

    // 4. The free faces close: every edge in exactly two, in opposite directions.
    std::map<std::pair<int, int>, int> directed;
    for (const auto& [key, use] : faces) {
        if (use.uses != 1) continue;
        r.freeFaces.push_back(use.cycle);
        for (size_t j = 0; j < use.cycle.size(); ++j)
            ++directed[{use.cycle[j], use.cycle[(j + 1) % use.cycle.size()]}];
    }
    for (const auto& [edge, count] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) {
            r.fault = "the free faces are not closed at the edge " + std::to_string(edge.first) +
                      "-" + std::to_string(edge.second);
            return r;
        }
    }
    r.volume = volume;
    return r;
}

}  // namespace volumecheck
