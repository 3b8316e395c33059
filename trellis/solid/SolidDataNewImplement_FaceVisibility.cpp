// Face visibility over the face relation (whether a face with a neighbour is still to be
// drawn), the mirror-plane faces of a solid and the reversal of a mirrored solid's cells.
#include <glib.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "corvane/SurfaceData.h"
#include "solid/internal/CellFaces.h"
#include "solid/internal/SolidCells.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

using solid_internal::CellFace;
using solid_internal::FaceOf;

namespace {

using Plane = std::pair<Vec3f, Vec3f>;

constexpr uint8_t kOnPlaneA = 1;
constexpr uint8_t kOnPlaneB = 2;
// Faces within this many degrees of the plane (or of its reverse) are mirror faces.
constexpr double kParallelDegrees = 5.0;

// Whether the cell is a quadrangle face's whole cover; `quad` holds the face's four nodes.
bool CoversWhole(const CSolidBasicCell& neighbour, const CellFace& quad) {
    switch (neighbour.m_Type) {
        case CSolidBasicCell::kHexahedron:
            return true;
        case CSolidBasicCell::kPyramid:
            return quad.HasAll(FaceOf(neighbour, 0));
        case CSolidBasicCell::kPrism:
            for (int f = 2; f < 5; ++f)
                if (quad.HasAll(FaceOf(neighbour, f))) return true;
            return false;
        default:
            return false;
    }
}

// Squared distance from p to the plane.
double PlaneDistance2(const Vec3f& p, const Plane& plane) {
    double d2 = 0.0;
    CTriangleDataImplement::PtProjectOnPlaneDistance(p, plane.first, plane.second, d2);
    return d2;
}

// The shortest boundary edge of the solid, or its smallest cell extent when it has no
// boundary surface: the length the on-plane tolerance is taken from.
double MirrorLength(CSolidDataNewImplement& tool, CSolidDataNew* solid) {
    double length = tool.MinDialogLength(solid);
    CArray<CSolidDataNew*> one;
    one.Add(solid);
    CArray<CSurfaceData*> surfaces;
    tool.ExtractSurface(one, surfaces, true);
    if (surfaces.GetSize() > 0 && surfaces[0]) length = m_DataSurfaceTool.FindMinEdge(surfaces[0]);
    for (int i = 0; i < surfaces.GetSize(); ++i) DeleteCsurfaceData(surfaces[i], true, true);
    return length;
}

// Calls fn(cell, maskIndex) for every cell in the mirror numbering: hexahedra, prisms,
// pyramids, tetrahedra.
template <class Fn>
void ForEachCellInMirrorOrder(CSolidDataNew& solid, Fn&& fn) {
    size_t index = 0;
    solid_internal::ForEachCell(solid, solid_internal::KindOrder::kHexahedraFirst,
                                [&](CSolidBasicCell& c, int32_t*, int) { fn(c, index++); });
}

}  // namespace

bool CSolidDataNewImplement::CheckNeighborFace(CSolidBasicCell* cell, int face,
                                               GHashTable* cellIndex, CArray<uint8_t>& shown) {
    if (!cell || face < 0 || face >= solid_internal::FaceCountOf(cell->m_Type)) return false;
    const CSolidBasicCell* neighbour = cell->m_Neighbor[face];
    if (!neighbour) return false;
    const uint8_t* marks = shown.GetData();
    const int64_t markCount = shown.GetSize();
    const auto isShown = [&](const CSolidBasicCell* c) {
        return solid_internal::IsMarkedCell(cellIndex, c, marks, markCount);
    };
    if (cell->m_Type == CSolidBasicCell::kTetrahedron)
        return solid_internal::FaceCountOf(neighbour->m_Type) > 0 && !isShown(neighbour);
    const CellFace f = FaceOf(*cell, face);
    if (f.count == 3 || CoversWhole(*neighbour, f)) return !isShown(neighbour);
    // A quadrangle meeting triangles: count the cells that put a triangle on it.
    const CSolidBasicCell *first = nullptr, *second = nullptr;
    const int covers = solid_internal::CountTriangleCovers(
        neighbour, cell->m_pExtraNeighbor, [&f](int32_t v) { return f.Has(v); }, first, second);
    if (covers == 1) return true;
    if (covers == 2) return !(isShown(first) && isShown(second));
    return false;
}

bool CSolidDataNewImplement::CheckNeighborFace_Sub(CSolidBasicCell* cell, int face,
                                                   CSolidBasicCell* neighbour) {
    if (!cell || !neighbour) return false;
    const CellFace f = FaceOf(*cell, face);
    return f.count == 4 && CoversWhole(*neighbour, f);
}

GHashTable* CSolidDataNewImplement::CheckNeighborFace_Sub_InputCellFaceindex_Return_GHASTABLE(
    CSolidBasicCell* cell, int face) {
    if (!cell) return nullptr;
    const CellFace f = FaceOf(*cell, face);
    if (f.count == 0) return nullptr;
    GHashTable* set = g_hash_table_new(nullptr, nullptr);
    for (int k = 0; k < f.count; ++k)
        g_hash_table_insert(set, GINT_TO_POINTER(f.node[k] + 1), GINT_TO_POINTER(f.node[k] + 1));
    return set;
}

int CSolidDataNewImplement::CheckNeighborFace_Sub1(CSolidBasicCell*, GHashTable* nodes,
                                                   GSList* cells, CSolidBasicCell*& first,
                                                   CSolidBasicCell*& second) {
    first = second = nullptr;
    if (!nodes) return 0;
    const CSolidBasicCell *a = nullptr, *b = nullptr;
    const int count = solid_internal::CountTriangleCovers(
        nullptr, cells,
        [nodes](int32_t v) { return g_hash_table_contains(nodes, GINT_TO_POINTER(v + 1)) != 0; }, a,
        b);
    first = const_cast<CSolidBasicCell*>(a);
    second = const_cast<CSolidBasicCell*>(b);
    return count;
}

bool CSolidDataNewImplement::CheckInputCellHaveTheSameFaceWithNeighborData(
    CSolidBasicCell* cell, int face, CSolidBasicCell* neighbour) {
    if (!cell || !neighbour) return false;
    const CellFace f = FaceOf(*cell, face);
    if (f.count == 0) return false;
    for (int g = 0; g < solid_internal::FaceCountOf(neighbour->m_Type); ++g)
        if (f.HasAll(FaceOf(*neighbour, g))) return true;
    return false;
}

void CSolidDataNewImplement::GetCellMirrorFace(CSolidDataNew* solid,
                                               std::vector<std::pair<Vec3f, Vec3f>> planes,
                                               CView* view) {
    if (!solid || planes.empty() || !solid->m_VertexDataVector ||
        !solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), false))
        return;
    const Plane a = planes[0];
    const Plane b = planes.size() > 1 ? planes[1] : planes[0];
    // 1. Node bytes: which plane each node lies on.
    const double length = 0.01 * MirrorLength(*this, solid);
    const double tolerance = length * length;
    const std::vector<Vec3f>& points = *solid->m_VertexDataVector;
    if (!solid->m_pVertexFlag) solid->m_pVertexFlag = new std::vector<uint8_t>;
    std::vector<uint8_t>& flags = *solid->m_pVertexFlag;
    flags.assign(points.size(), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const bool onA = PlaneDistance2(points[i], a) < tolerance;
        const bool onB = PlaneDistance2(points[i], b) < tolerance;
        flags[i] = static_cast<uint8_t>((onA ? kOnPlaneA : 0) | (onB ? kOnPlaneB : 0));
    }
    // 2. Seeds: faces whose nodes all lie on a plane, not some on A only and some on B only.
    solid->m_MirrorFaceMask.assign(static_cast<size_t>(solid_internal::CellCount(*solid)), 0u);
    GHashTable* cellIndex = g_hash_table_new(nullptr, nullptr);
    GHashTable* current = g_hash_table_new(nullptr, nullptr);
    ForEachCellInMirrorOrder(*solid, [&](CSolidBasicCell& c, size_t index) {
        g_hash_table_insert(cellIndex, &c, GSIZE_TO_POINTER(index + 1));
        for (int f = 0; f < c.GetFaceCount(); ++f) {
            const CellFace face = FaceOf(c, f);
            uint8_t seen = 0;
            bool off = false;
            for (int k = 0; k < face.count; ++k) {
                const uint8_t flag = flags[face.node[k]];
                off = off || flag == 0;
                if (flag != (kOnPlaneA | kOnPlaneB)) seen |= flag;
            }
            if (off || seen == (kOnPlaneA | kOnPlaneB)) continue;
            solid->m_MirrorFaceMask[index] |= 1u << f;
            g_hash_table_add(current, &c);
        }
    });
    // 3. Spreading through the face slots until a pass marks nothing new.
    Vec3f normalA = a.second, normalB = b.second;
    while (g_hash_table_size(current) > 0) {
        GHashTable* next = g_hash_table_new(nullptr, nullptr);
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, current);
        while (g_hash_table_iter_next(&it, &key, nullptr)) {
            const auto* c = static_cast<CSolidBasicCell*>(key);
            for (int f = 0; f < c->GetFaceCount(); ++f)
                if (c->m_Neighbor[f])
                    CheckNeiCellFaceIsMirrorFace(solid, a, b, c->m_Neighbor[f], normalA, normalB,
                                                 cellIndex, next, view);
        }
        g_hash_table_destroy(current);
        current = next;
    }
    g_hash_table_destroy(current);
    g_hash_table_destroy(cellIndex);
}

void CSolidDataNewImplement::CheckNeiCellFaceIsMirrorFace(CSolidDataNew* solid,
                                                          std::pair<Vec3f, Vec3f> planeA,
                                                          std::pair<Vec3f, Vec3f> planeB,
                                                          CSolidBasicCell* cell, Vec3f& normalA,
                                                          Vec3f& normalB, GHashTable* cellIndex,
                                                          GHashTable* next, CView*) {
    if (!solid || !cell || !cellIndex || !solid->m_VertexDataVector) return;
    const size_t number = GPOINTER_TO_SIZE(g_hash_table_lookup(cellIndex, cell));
    if (number == 0 || number > solid->m_MirrorFaceMask.size()) return;
    uint32_t& mask = solid->m_MirrorFaceMask[number - 1];
    const std::vector<Vec3f>& points = *solid->m_VertexDataVector;
    for (int f = 0; f < cell->GetFaceCount(); ++f) {
        if (cell->m_Neighbor[f] || (mask & (1u << f))) continue;
        const CellFace face = FaceOf(*cell, f);
        bool inRange = true;
        for (int k = 0; k < 3; ++k)
            inRange =
                inRange && face.node[k] >= 0 && static_cast<size_t>(face.node[k]) < points.size();
        if (!inRange) continue;
        const Vec3f& p0 = points[face.node[0]];
        const Vec3f& p1 = points[face.node[1]];
        const Vec3f& p2 = points[face.node[2]];
        const Vec3f normal = (p1 - p0).cross(p2 - p0);
        const Vec3f centroid = (p0 + p1 + p2) * (1.0 / 3.0);
        const bool nearerB = PlaneDistance2(centroid, planeA) > PlaneDistance2(centroid, planeB);
        const double angle = AngleOf2Vector(normal, nearerB ? normalB : normalA, true);
        if (angle > kParallelDegrees && angle < 180.0 - kParallelDegrees) continue;
        mask |= 1u << f;
        if (next) g_hash_table_add(next, cell);
    }
}

void CSolidDataNewImplement::AdjustOri_Mirror(CSolidDataNew* solid) {
    if (!solid) return;
    // Swapping two corners of the first face turns every face of the cell round.
    solid_internal::ForEachCell(*solid, solid_internal::KindOrder::kHexahedraFirst,
                                [](CSolidBasicCell&, int32_t* n, int corners) {
                                    std::swap(n[0], n[2]);
                                    if (corners == 8) std::swap(n[4], n[6]);
                                    if (corners == 6) std::swap(n[3], n[5]);
                                });
}
