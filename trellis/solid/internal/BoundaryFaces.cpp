// Boundary faces of volume meshes for the volume-mesh files (see BoundaryFaces.h).
#include "solid/internal/BoundaryFaces.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "corvane/DataModelGlobals.h"
#include "solid/internal/SolidCells.h"

namespace solid_internal {

namespace {

constexpr int kMouldKind = 3;

// The node numbers of face `face` of a cell of `type` in `nodes`; the face's corner count.
int FaceNodes(int type, int face, const int32_t* corners, std::array<int, 4>& nodes) {
    int row[4];
    const int n = LocalFace(type, face, row);
    for (int k = 0; k < n; ++k) nodes[k] = corners[row[k]];
    return n;
}

// True when the cell has a face of `count` nodes that are all among `nodes` (`count` of
// them): the same quadrangle, or a triangle lying on a quadrangle.
bool HasFaceAmong(const CSolidBasicCell& cell, const std::array<int, 4>& nodes, int count,
                  int faceSize) {
    const int32_t* corners = cell.GetNodeIndices();
    for (int f = 0; f < FaceCountOf(cell.m_Type); ++f) {
        std::array<int, 4> face;
        if (FaceNodes(cell.m_Type, f, corners, face) != faceSize) continue;
        bool all = true;
        for (int k = 0; k < faceSize && all; ++k)
            all = std::find(nodes.begin(), nodes.begin() + count, face[k]) != nodes.begin() + count;
        if (all) return true;
    }
    return false;
}

// Whether a quadrangle with a neighbour in its slot is still a boundary face: the neighbour
// has no face of the same four nodes and exactly one cell among it and the extra neighbours
// has a triangle on the quadrangle (the other half is open).
bool QuadHalfOpen(const CSolidBasicCell& cell, const CSolidBasicCell& neighbour,
                  const std::array<int, 4>& quad) {
    if (HasFaceAmong(neighbour, quad, 4, 4)) return false;
    int covering = HasFaceAmong(neighbour, quad, 4, 3) ? 1 : 0;
    for (GSList* l = cell.m_pExtraNeighbor; l; l = l->next) {
        const auto* other = static_cast<const CSolidBasicCell*>(l->data);
        if (other && other != &neighbour && HasFaceAmong(*other, quad, 4, 3)) ++covering;
    }
    return covering == 1;
}

// The box of the solid's nodes: `lo` and `hi`; false without nodes.
bool NodeBox(const CSolidDataNew& solid, Vec3f& lo, Vec3f& hi) {
    if (!solid.m_VertexDataVector || solid.m_VertexDataVector->empty()) return false;
    lo = hi = solid.m_VertexDataVector->front();
    for (const Vec3f& p : *solid.m_VertexDataVector) {
        lo.setValue(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.setValue(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    return true;
}

// True when the box [lo2, hi2] lies inside the closed box [lo1, hi1].
bool BoxInside(const Vec3f& lo1, const Vec3f& hi1, const Vec3f& lo2, const Vec3f& hi2) {
    return lo2.x >= lo1.x && lo2.y >= lo1.y && lo2.z >= lo1.z && hi2.x <= hi1.x && hi2.y <= hi1.y &&
           hi2.z <= hi1.z;
}

// Calls fn(cornerNumbers, cornerCount, cellMask, bit) for every marked face of the solid.
template <class Fn>
void ForEachMarkedFace(CSolidDataNew& solid, const std::vector<int>& numbers,
                       std::vector<uint32_t>& masks, Fn&& fn) {
    ForEachCellInMaskOrder(solid,
                           [&](CSolidBasicCell&, const int32_t* corners, int type, size_t index) {
                               if (masks[index] == 0) return;
                               for (int f = 0; f < FaceCountOf(type); ++f) {
                                   if (!(masks[index] & (1u << f))) continue;
                                   std::array<int, 4> face;
                                   const int n = FaceNodes(type, f, corners, face);
                                   for (int k = 0; k < n; ++k) face[k] = numbers[face[k]];
                                   fn(face, n, masks[index], f);
                               }
                           });
}

}  // namespace

std::vector<uint32_t> BoundaryFaceMasks(CSolidDataNew& solid, int& triangles, int& quads) {
    triangles = quads = 0;
    std::vector<uint32_t> masks(static_cast<size_t>(CellCount(solid)), 0u);
    ForEachCellInMaskOrder(
        solid, [&](CSolidBasicCell& cell, const int32_t* corners, int type, size_t index) {
            for (int f = 0; f < FaceCountOf(type); ++f) {
                std::array<int, 4> face;
                const int n = FaceNodes(type, f, corners, face);
                const CSolidBasicCell* neighbour = cell.m_Neighbor[f];
                const bool open = !neighbour || (n == 4 && QuadHalfOpen(cell, *neighbour, face));
                if (!open) continue;
                masks[index] |= 1u << f;
                ++(n == 4 ? quads : triangles);
            }
        });
    return masks;
}

void ClearMouldFacesInsideOthers(const std::vector<CSolidDataNew*>& solids,
                                 const std::vector<std::vector<int>>& numbers, int nodeCount,
                                 std::vector<std::vector<uint32_t>>& masks,
                                 std::vector<int>& faceCounts) {
    std::vector<char> flagged(static_cast<size_t>(nodeCount) + 1);
    for (size_t i = 0; i < solids.size(); ++i) {
        Vec3f lo, hi;
        if (GetDomainCorrespondIndex(solids[i]->m_DomainCode) != kMouldKind ||
            !NodeBox(*solids[i], lo, hi))
            continue;
        std::fill(flagged.begin(), flagged.end(), 0);
        bool enclosesAny = false;
        for (size_t j = 0; j < solids.size(); ++j) {
            Vec3f lo2, hi2;
            if (solids[j] == solids[i] || !NodeBox(*solids[j], lo2, hi2) ||
                !BoxInside(lo, hi, lo2, hi2))
                continue;
            enclosesAny = true;
            ForEachMarkedFace(*solids[j], numbers[j], masks[j],
                              [&](const std::array<int, 4>& face, int n, uint32_t&, int) {
                                  for (int k = 0; k < n; ++k) flagged[face[k]] = 1;
                              });
        }
        if (!enclosesAny) continue;
        int kept[2] = {0, 0};
        ForEachMarkedFace(*solids[i], numbers[i], masks[i],
                          [&](const std::array<int, 4>& face, int n, uint32_t& mask, int f) {
                              bool inside = true;
                              for (int k = 0; k < n && inside; ++k) inside = flagged[face[k]];
                              if (inside)
                                  mask &= ~(1u << f);
                              else
                                  ++kept[n == 4 ? 1 : 0];
                          });
        faceCounts[2 * i] = kept[0];
        faceCounts[2 * i + 1] = kept[1];
    }
}

}  // namespace solid_internal
