// Per-cell quality maps and the whole-mesh measures of volume meshes.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "internal/SolidCells.h"
#include "lumivex/BBox3f.h"
#include "lumivex/CheckTriQuality.h"
#include "lumivex/PG3Data.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/TriangleDataImplement.h"

using solid_internal::CellCount;
using solid_internal::NodeCount;
using solid_internal::NodeIndicesInRange;

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// A cell value as a map entry: clamped to the float range so the conversion is defined, and
// the worst ratio for a value that is not a number.
float ToEntry(double value) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (std::isnan(value)) return static_cast<float>(CCheckTriQuality::kWorstRatio);
    return static_cast<float>(std::clamp(value, -kFloatMax, kFloatMax));
}

// The solid's node vector, or an empty one when it has none.
const std::vector<Vec3f>& NodesOf(const CSolidDataNew& solid) {
    static const std::vector<Vec3f> kNone;
    return solid.m_VertexDataVector ? *solid.m_VertexDataVector : kNone;
}

// True when every cell of the solid names nodes of its node vector.
bool CellsReadable(CSolidDataNew* solid) {
    return solid && NodeIndicesInRange(*solid, NodeCount(*solid), false);
}

// Writes value(cell) of every cell of one kind to out[offset + i] in a parallel loop, then
// moves the offset past the kind.
template <class Cell, class Fn>
void FillKind(const std::vector<Cell>* cells, float* out, int64_t& offset, Fn&& value) {
    if (!cells) return;
    const int64_t n = static_cast<int64_t>(cells->size());
    float* kindOut = out + offset;
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) kindOut[i] = ToEntry(value((*cells)[i]));
    offset += n;
}

// The map scheme: a zeroed array of one entry per cell, the kinds filled in the order
// tetrahedra, pyramids, prisms, hexahedra. Null for an unreadable solid.
template <class TetFn, class PyrFn, class PriFn, class HexFn>
float* QualityMap(CSolidDataNew* solid, TetFn tet, PyrFn pyr, PriFn pri, HexFn hex) {
    if (!CellsReadable(solid)) return nullptr;
    float* out = new float[static_cast<size_t>(CellCount(*solid))]();
    int64_t offset = 0;
    FillKind(solid->m_TetrahedralDataVector, out, offset, tet);
    FillKind(solid->m_PyramidDataVector, out, offset, pyr);
    FillKind(solid->m_PrismDataVector, out, offset, pri);
    FillKind(solid->m_HexahedralDataVector, out, offset, hex);
    return out;
}

// The cell's corner points, copied into p[0..k-1].
void CornerPoints(const CSolidBasicCell& cell, int k, const std::vector<Vec3f>& nodes, Vec3f* p) {
    const int32_t* index = cell.GetNodeIndices();
    for (int i = 0; i < k; ++i) p[i] = nodes[static_cast<size_t>(index[i])];
}

// Least squared edge length of a cell over the kind's edge table.
template <int Edges>
double LeastEdge2(const CSolidBasicCell& cell, const int (&table)[Edges][2],
                  const std::vector<Vec3f>& nodes) {
    const int32_t* index = cell.GetNodeIndices();
    double least = kLargest;
    for (const auto& e : table)
        least = std::min(least, nodes[static_cast<size_t>(index[e[0]])].distanceSquared(
                                    nodes[static_cast<size_t>(index[e[1]])]));
    return least;
}

// Lowers `result` to the shortest edge of one kind's cells: one minimum per thread, merged in
// the critical section the kinds share.
template <class Cell, int Edges>
void MinEdgeOfKind(const std::vector<Cell>* cells, const int (&table)[Edges][2],
                   const std::vector<Vec3f>& nodes, double& result) {
    if (!cells) return;
    const int64_t n = static_cast<int64_t>(cells->size());
#pragma omp parallel
    {
        double local = kLargest;
#pragma omp for schedule(static)
        for (int64_t i = 0; i < n; ++i)
            local = std::min(local, std::sqrt(LeastEdge2((*cells)[i], table, nodes)));
#pragma omp critical(solid_min_edge)
        result = std::min(result, local);
    }
}

// Lowers the executing thread's slot to the shortest box side of each cell of one kind. The
// team is capped at the slot count, so every thread number names a slot.
template <class Cell>
void MinBoxSideOfKind(const std::vector<Cell>* cells, int corners, const std::vector<Vec3f>& nodes,
                      std::vector<double>& slots) {
    if (!cells) return;
    const int64_t n = static_cast<int64_t>(cells->size());
    const int team = static_cast<int>(slots.size());
#pragma omp parallel for schedule(static) num_threads(team)
    for (int64_t i = 0; i < n; ++i) {
        Vec3f p[8];
        CornerPoints((*cells)[i], corners, nodes, p);
        BBox3f box;
        for (int k = 0; k < corners; ++k) box.Update(p[k]);
        double& slot = slots[static_cast<size_t>(omp_get_thread_num())];
        slot = std::min(slot, box.Min_Length_Axis());
    }
}

// Area of a triangle from its squared side lengths (Heron's formula in the stable product
// form 16 A^2 = 4 a b - (a + b - c)^2 with a, b, c the squares).
double HeronArea(double a2, double b2, double c2) {
    const double s = a2 + b2 - c2;
    return 0.25 * std::sqrt(std::max(4.0 * a2 * b2 - s * s, 0.0));
}

}  // namespace

double CSolidDataNewImplement::CheckTETquality(Vec3f p1, Vec3f p2, Vec3f p3, Vec3f p4) {
    const Vec3f p[4] = {p1, p2, p3, p4};
    const double edges[6] = {p1.distance(p2), p1.distance(p3), p1.distance(p4),
                             p2.distance(p3), p2.distance(p4), p3.distance(p4)};
    Vec3f normals[4] = {(p1 - p2).cross(p3 - p1), (p4 - p2).cross(p1 - p4),
                        (p4 - p3).cross(p2 - p4), (p1 - p3).cross(p4 - p1)};
    double areas[4];
    double areaSum = 0.0;
    for (int f = 0; f < 4; ++f) {
        areas[f] = 0.5 * normals[f].normalize();
        areaSum += areas[f];
    }
    const PG3Data cells;
    const double volume = cells.CalculateVolume(p, normals, areas);
    // Flat and inside-out cells are the worst there are; the plain ratio would rate a flat one
    // 0 and an inverted one below a regular one.
    if (!(volume > 0.0)) return CCheckTriQuality::kWorstRatio;
    const double diameter = cells.OutSphereDimeter(edges, volume);
    const double ratio = diameter / (volume / (areaSum / 3.0));
    return std::isfinite(ratio) ? std::min(ratio, CCheckTriQuality::kWorstRatio)
                                : CCheckTriQuality::kWorstRatio;
}

double CSolidDataNewImplement::CheckPyramid(Vec3f* p) {
    return std::max(
        {CheckTETquality(p[0], p[1], p[2], p[4]), CheckTETquality(p[1], p[2], p[3], p[4]),
         CheckTETquality(p[2], p[3], p[0], p[4]), CheckTETquality(p[3], p[0], p[1], p[4])});
}

double CSolidDataNewImplement::CheckPrisrn(Vec3f* p) {
    double worst = -kLargest;
    for (const auto& row : PG3Data::m_PrisamFaceIndex)
        if (row[3] == -1)
            worst = std::max(worst,
                             CCheckTriQuality::CheckTriangleRatio(p[row[0]], p[row[1]], p[row[2]]));
    return worst;
}

double CSolidDataNewImplement::ChechHEXquality(Vec3f* p) {
    double worst = -kLargest;
    for (const auto& row : PG3Data::m_HexFaceIndex)
        worst = std::max(
            worst, CCheckTriQuality::CheckQuardRatio(p[row[0]], p[row[1]], p[row[2]], p[row[3]]));
    return worst;
}

float* CSolidDataNewImplement::CheckAspectRatio(CSolidDataNew* solid) {
    if (!CellsReadable(solid)) return nullptr;
    const std::vector<Vec3f>& nodes = NodesOf(*solid);
    // Each rating gathers its own corner points: the loops run in parallel.
    const auto rate = [this, &nodes](int corners, auto measure) {
        return [this, &nodes, corners, measure](const CSolidBasicCell& cell) {
            Vec3f p[8];
            CornerPoints(cell, corners, nodes, p);
            return (this->*measure)(p);
        };
    };
    const auto tet = [this, &nodes](const CSolidBasicCell& cell) {
        Vec3f p[4];
        CornerPoints(cell, 4, nodes, p);
        return CheckTETquality(p[0], p[1], p[2], p[3]);
    };
    return QualityMap(solid, tet, rate(5, &CSolidDataNewImplement::CheckPyramid),
                      rate(6, &CSolidDataNewImplement::CheckPrisrn),
                      rate(8, &CSolidDataNewImplement::ChechHEXquality));
}

float* CSolidDataNewImplement::Check_EquiAngle_Skew(CSolidDataNew* solid) {
    if (!CellsReadable(solid)) return nullptr;
    const std::vector<Vec3f>& nodes = NodesOf(*solid);
    const PG3Data cells;
    return QualityMap(
        solid,
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            bool flag = false;
            return cells.ChechTETSkew(c.GetNodeIndices(), scratch, nodes, flag);
        },
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            return cells.CheckPyramidSkew(c.GetNodeIndices(), scratch, nodes);
        },
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            return cells.CheckPrisrnSkew(c.GetNodeIndices(), scratch, nodes);
        },
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            bool flag = false;
            return cells.ChechHEXSkew(c.GetNodeIndices(), scratch, nodes, flag);
        });
}

float* CSolidDataNewImplement::Check_Twist(CSolidDataNew* solid) {
    if (!CellsReadable(solid)) return nullptr;
    const std::vector<Vec3f>& nodes = NodesOf(*solid);
    const PG3Data cells;
    return QualityMap(
        solid, [](const CSolidBasicCell&) { return 0.0; },
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            return cells.CheckPyramidFaceTwist(c.GetNodeIndices(), scratch, nodes);
        },
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            return cells.CheckPrisrnFaceTwist(c.GetNodeIndices(), scratch, nodes);
        },
        [&](const CSolidBasicCell& c) {
            Vec3f scratch[8];
            bool flag = false;
            return cells.ChechHEXFaceTwist(c.GetNodeIndices(), scratch, nodes, flag);
        });
}

void CSolidDataNewImplement::InscribedSphere4Pt(Vec3f* p, Vec3f& centre, double& radius) {
    // 1. Squared edge lengths and the face areas.
    const double d01 = p[0].distanceSquared(p[1]), d02 = p[0].distanceSquared(p[2]);
    const double d03 = p[0].distanceSquared(p[3]), d12 = p[1].distanceSquared(p[2]);
    const double d13 = p[1].distanceSquared(p[3]), d23 = p[2].distanceSquared(p[3]);
    const double s = HeronArea(d01, d12, d02) + HeronArea(d01, d13, d03) +
                     HeronArea(d12, d23, d13) + HeronArea(d02, d23, d03);
    // 2. Volume from the Cayley-Menger determinant: 144 V^2 over the opposite edge pairs.
    const double e = d02 * d13 * (d01 + d03 + d12 + d23 - d02 - d13) +
                     d12 * d03 * (d01 + d02 + d13 + d23 - d12 - d03) +
                     d01 * d23 * (d02 + d03 + d12 + d13 - d01 - d23) - d01 * d02 * d12 -
                     d01 * d03 * d13 - d12 * d13 * d23 - d02 * d03 * d23;
    const double volume = std::sqrt(std::max(e, 0.0)) / 12.0;
    // 3. r = 3V / S.
    radius = s > 0.0 ? volume * 3.0 / s : 0.0;
    // 4. Above the centroid of face 0 1 2, on p3's side.
    const Vec3f centroid = (p[0] + p[1] + p[2]) / 3.0;
    Vec3f n = (p[1] - p[0]).cross(p[2] - p[0]);
    n.normalize();
    Vec3f foot;
    CTriangleDataImplement::PtProjectOnPlane(p[3], p[0], n, foot);
    Vec3f up = p[3] - foot;
    up.normalize();
    if (n.dot(up) < 0.0) n.negate();
    centre = centroid + n * radius;
}

double CSolidDataNewImplement::FindMinEdge(CSolidDataNew* solid) {
    if (!CellsReadable(solid)) return kLargest;
    const std::vector<Vec3f>& nodes = NodesOf(*solid);
    double result = kLargest;
    MinEdgeOfKind(solid->m_TetrahedralDataVector, PG3Data::m_TETEdgeIndex, nodes, result);
    MinEdgeOfKind(solid->m_PyramidDataVector, PG3Data::m_PyramidEdgeIndex, nodes, result);
    MinEdgeOfKind(solid->m_PrismDataVector, PG3Data::m_PrisamEdgeIndex, nodes, result);
    MinEdgeOfKind(solid->m_HexahedralDataVector, PG3Data::m_HexEdgeIndex, nodes, result);
    return result;
}

double CSolidDataNewImplement::MinDialogLength(CSolidDataNew* solid) {
    if (!CellsReadable(solid)) return kLargest;
    const std::vector<Vec3f>& nodes = NodesOf(*solid);
    // One slot per thread a team may have, not per processor: the thread count can be set
    // above the processor count.
    std::vector<double> slots(static_cast<size_t>(std::max(omp_get_max_threads(), 1)), kLargest);
    MinBoxSideOfKind(solid->m_TetrahedralDataVector, 4, nodes, slots);
    MinBoxSideOfKind(solid->m_PyramidDataVector, 5, nodes, slots);
    MinBoxSideOfKind(solid->m_PrismDataVector, 6, nodes, slots);
    MinBoxSideOfKind(solid->m_HexahedralDataVector, 8, nodes, slots);
    return *std::min_element(slots.begin(), slots.end());
}

void CSolidDataNewImplement::FindMaxMin(CSolidDataNew* solid, Vec3f& upper, Vec3f& lower) {
    BBox3f box;
    if (solid && solid->m_VertexDataVector)
        for (const Vec3f& p : *solid->m_VertexDataVector) box.Update(p);
    upper = box.m_Max;
    lower = box.m_Min;
}

void CSolidDataNewImplement::FindMaxMin(CArray<CSolidDataNew*>& solids, Vec3f& upper,
                                        Vec3f& lower) {
    BBox3f box;
    for (int i = 0; i < solids.GetSize(); ++i) {
        Vec3f hi, lo;
        FindMaxMin(solids[i], hi, lo);
        box.Update(BBox3f(lo, hi));
    }
    upper = box.m_Max;
    lower = box.m_Min;
}

Vec3f CSolidDataNewImplement::CalculateCellCenterid(std::vector<Vec3f>* nodes,
                                                    CSolidBasicCell* cell) {
    if (!nodes || !cell) return Vec3f();
    const int k = cell->GetNodeCount();
    const int32_t* index = cell->GetNodeIndices();
    Vec3f sum;
    for (int i = 0; i < k; ++i) {
        if (index[i] < 0 || static_cast<size_t>(index[i]) >= nodes->size()) return Vec3f();
        sum += (*nodes)[static_cast<size_t>(index[i])];
    }
    return k > 0 ? sum / k : Vec3f();
}

int CSolidDataNewImplement::CheckSolidKind(CSolidDataNew* solid) {
    if (!solid) return 2;
    const int tets = solid_internal::CountOfKind(*solid, 0);
    const int others =
        solid_internal::CountOfKind(*solid, 1) + solid_internal::CountOfKind(*solid, 2);
    const int hexes = solid_internal::CountOfKind(*solid, 3);
    if (tets > 0 && others == 0 && hexes == 0) return 0;
    if (tets > 0 || others > 0) return 2;
    return hexes > 0 ? 1 : 2;
}

signed char CSolidDataNewImplement::IsAllPureSolidMesh(CArray<CSolidDataNew*>& solids) {
    int64_t counts[4] = {0, 0, 0, 0};  // by kind code: tetrahedra, pyramids, prisms, hexahedra
    for (int i = 0; i < solids.GetSize(); ++i)
        if (CSolidDataNew* s = solids[i])
            for (int kind = 0; kind < 4; ++kind)
                counts[kind] += solid_internal::CountOfKind(*s, kind);
    int present = -1;
    for (int kind = 0; kind < 4; ++kind) {
        if (counts[kind] == 0) continue;
        if (present != -1) return -1;
        present = kind;
    }
    return present == -1 ? -1 : static_cast<signed char>(CSolidBasicCell::kTetrahedron + present);
}
