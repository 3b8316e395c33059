// Which cells of a volume mesh are shown and which faces of the shown cells are visible,
// clipped to a box in percent or in coordinates, within a quality band, or cut by a section.
// Drawing, the surface extraction and the volume-mesh files start from these marks.
#include <glib.h>

#include <cmath>
#include <cstdint>

#include "corvane/SurfaceData.h"
#include "solid/internal/CellFaces.h"
#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

namespace {

// Loops shorter than this run on the calling thread: waking the team costs more.
constexpr int64_t kParallelFrom = 1024;

// How a cell is chosen.
enum class CellRule {
    kAllNodesIn,    // every node in the box
    kQualityBand,   // every node in the box and its quality within the band
    kCutByBoundary  // some nodes in the box and some out
};

// One call's selection: the box, the cell rule and the face rule.
struct Selection {
    double upper[3] = {0, 0, 0};
    double lower[3] = {0, 0, 0};
    CellRule rule = CellRule::kAllNodesIn;
    const float* quality = nullptr;
    float qualityUpper = 0.0f, qualityLower = 0.0f;
    // Faces follow only their neighbour slot (no quadrangle matched against triangles).
    bool slotOnly = false;
};

// The outputs of one call, as plain arrays for the parallel passes.
struct Marks {
    GHashTable* cellIndex = nullptr;
    uint8_t* node = nullptr;
    uint8_t* cell = nullptr;
    uint32_t* mask = nullptr;
    int64_t nodeCount = 0, cellCount = 0;
};

// The coordinate of percentage p between the box's lower and upper value.
double FromPercent(int p, double lower, double upper) {
    if (p == 100) return upper;
    if (p == 0) return lower;
    return (upper - lower) / 100.0 * p + lower;
}

// Whether the cell is shown: its nodes against the node marks, and the rule.
bool CellShown(const int32_t* corners, int cornerCount, int64_t globalIndex, const Selection& sel,
               const Marks& marks) {
    int in = 0;
    for (int k = 0; k < cornerCount; ++k) {
        if (corners[k] < 0 || corners[k] >= marks.nodeCount) return false;
        in += marks.node[corners[k]] ? 1 : 0;
    }
    switch (sel.rule) {
        case CellRule::kAllNodesIn:
            return in == cornerCount;
        case CellRule::kQualityBand: {
            if (in != cornerCount || !sel.quality) return false;
            const float q = sel.quality[globalIndex];
            return q >= sel.qualityLower && q <= sel.qualityUpper;  // NaN never
        }
        case CellRule::kCutByBoundary:
            return in > 0 && in < cornerCount;
    }
    return false;
}

// Cell pass of one kind: its cells enter the table (in order, on this thread), then their
// marks are set in parallel. Returns the next global index.
template <class Cell>
int64_t CellPass(std::vector<Cell>* cells, int64_t first, const Selection& sel, Marks& marks) {
    if (!cells) return first;
    const int64_t count = static_cast<int64_t>(cells->size());
    for (int64_t i = 0; i < count; ++i)
        g_hash_table_insert(marks.cellIndex, static_cast<CSolidBasicCell*>(&(*cells)[i]),
                            GSIZE_TO_POINTER(first + i + 1));
    constexpr int corners = solid_internal::kCorners<Cell>;
#pragma omp parallel for schedule(static) if (count >= kParallelFrom)
    for (int64_t i = 0; i < count; ++i) {
        const Cell& c = (*cells)[i];
        marks.cell[first + i] = CellShown(c.GetNodeIndices(), corners, first + i, sel, marks);
    }
    return first + count;
}

// Face pass of one kind: the masks of its cells, counting the set bits by corner count.
// Returns the next global index.
template <class Cell>
int64_t FacePass(CSolidDataNewImplement& tool, std::vector<Cell>* cells, int64_t first,
                 const Selection& sel, Marks& marks, CArray<uint8_t>& cellMarks, int& triangles,
                 int& quads) {
    if (!cells) return first;
    const int64_t count = static_cast<int64_t>(cells->size());
    int tri = 0, quad = 0;
#pragma omp parallel for schedule(static) reduction(+ : tri, quad) if (count >= kParallelFrom)
    for (int64_t i = 0; i < count; ++i) {
        Cell& c = (*cells)[i];
        uint32_t mask = 0;
        if (marks.cell[first + i]) {
            for (int f = 0; f < c.GetFaceCount(); ++f) {
                CSolidBasicCell* neighbour = c.m_Neighbor[f];
                bool visible = true;
                if (neighbour && sel.slotOnly)
                    visible = !solid_internal::IsMarkedCell(marks.cellIndex, neighbour, marks.cell,
                                                            marks.cellCount);
                else if (neighbour)
                    visible = tool.CheckNeighborFace(&c, f, marks.cellIndex, cellMarks);
                if (!visible) continue;
                mask |= 1u << f;
                int row[4];
                ++(solid_internal::LocalFace(c.m_Type, f, row) == 4 ? quad : tri);
            }
        }
        marks.mask[first + i] = mask;
    }
    triangles += tri;
    quads += quad;
    return first + count;
}

// The marking common to the four variants.
void MarkVisible(CSolidDataNewImplement& tool, CSolidDataNew* solid, const Selection& sel,
                 GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks, CArray<uint8_t>& cellMarks,
                 CArray<uint32_t>& faceMasks, int& triangles, int& quads) {
    triangles = quads = 0;
    cellIndex = nullptr;
    nodeMarks.RemoveAll();
    cellMarks.RemoveAll();
    faceMasks.RemoveAll();
    if (!solid) return;
    // 1. Outputs at their sizes.
    Marks marks;
    marks.nodeCount = solid_internal::NodeCount(*solid);
    marks.cellCount = solid_internal::CellCount(*solid);
    cellIndex = marks.cellIndex = g_hash_table_new(nullptr, nullptr);
    nodeMarks.SetSize(static_cast<int>(marks.nodeCount));
    cellMarks.SetSize(static_cast<int>(marks.cellCount));
    faceMasks.SetSize(static_cast<int>(marks.cellCount));
    marks.node = nodeMarks.GetData();
    marks.cell = cellMarks.GetData();
    marks.mask = faceMasks.GetData();
    // 2. Nodes.
    const Vec3f* points = marks.nodeCount ? solid->m_VertexDataVector->data() : nullptr;
#pragma omp parallel for schedule(static) if (marks.nodeCount >= kParallelFrom)
    for (int64_t i = 0; i < marks.nodeCount; ++i) {
        const double p[3] = {points[i].x, points[i].y, points[i].z};
        bool in = true;
        for (int axis = 0; axis < 3; ++axis)
            in = in && p[axis] <= sel.upper[axis] && sel.lower[axis] <= p[axis];
        marks.node[i] = in;
    }
    // 3. Cells of every kind, all before the first face pass: faces read neighbours' marks.
    int64_t g = CellPass(solid->m_TetrahedralDataVector, 0, sel, marks);
    g = CellPass(solid->m_PyramidDataVector, g, sel, marks);
    g = CellPass(solid->m_PrismDataVector, g, sel, marks);
    CellPass(solid->m_HexahedralDataVector, g, sel, marks);
    // 4. Faces.
    g = FacePass(tool, solid->m_TetrahedralDataVector, 0, sel, marks, cellMarks, triangles, quads);
    g = FacePass(tool, solid->m_PyramidDataVector, g, sel, marks, cellMarks, triangles, quads);
    g = FacePass(tool, solid->m_PrismDataVector, g, sel, marks, cellMarks, triangles, quads);
    FacePass(tool, solid->m_HexahedralDataVector, g, sel, marks, cellMarks, triangles, quads);
}

// A selection of the six range values (per axis upper first).
Selection Box(double xUpper, double xLower, double yUpper, double yLower, double zUpper,
              double zLower) {
    Selection sel;
    sel.upper[0] = xUpper, sel.lower[0] = xLower;
    sel.upper[1] = yUpper, sel.lower[1] = yLower;
    sel.upper[2] = zUpper, sel.lower[2] = zLower;
    return sel;
}

}  // namespace

void CSolidDataNewImplement::Pre_ExtractDisplayMesh(
    CSolidDataNew* solid, int xUpper, int xLower, int yUpper, int yLower, int zUpper, int zLower,
    GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks, CArray<uint8_t>& cellMarks,
    CArray<uint32_t>& faceMasks, int& triangles, int& quads) {
    Vec3f upper, lower;
    FindMaxMin(solid, upper, lower);
    const Selection sel =
        Box(FromPercent(xUpper, lower.x, upper.x), FromPercent(xLower, lower.x, upper.x),
            FromPercent(yUpper, lower.y, upper.y), FromPercent(yLower, lower.y, upper.y),
            FromPercent(zUpper, lower.z, upper.z), FromPercent(zLower, lower.z, upper.z));
    MarkVisible(*this, solid, sel, cellIndex, nodeMarks, cellMarks, faceMasks, triangles, quads);
}

void CSolidDataNewImplement::Pre_ExtractWithInputRangeDisplayMesh(
    CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower, double zUpper,
    double zLower, GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks, CArray<uint8_t>& cellMarks,
    CArray<uint32_t>& faceMasks, int& triangles, int& quads) {
    const Selection sel = Box(xUpper, xLower, yUpper, yLower, zUpper, zLower);
    MarkVisible(*this, solid, sel, cellIndex, nodeMarks, cellMarks, faceMasks, triangles, quads);
    if (solid && solid->m_pSkinSurface)
        m_DataSurfaceTool.ExtractWithInputRangeDisplayMesh(solid->m_pSkinSurface, xUpper, xLower,
                                                           yUpper, yLower, zUpper, zLower);
}

void CSolidDataNewImplement::Pre_ExtractWithInputRangeDisplayMesh_For_Quality(
    CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower, double zUpper,
    double zLower, GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks, CArray<uint8_t>& cellMarks,
    CArray<uint32_t>& faceMasks, float* quality, float qualityUpper, float qualityLower,
    int& triangles, int& quads) {
    if (solid) {
        // The quality map is laid out over all four kinds: give the solid all four.
        if (!solid->m_TetrahedralDataVector)
            solid->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>;
        if (!solid->m_PyramidDataVector)
            solid->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
        if (!solid->m_PrismDataVector) solid->m_PrismDataVector = new std::vector<CPrismDataNew>;
        if (!solid->m_HexahedralDataVector)
            solid->m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    }
    Selection sel = Box(xUpper, xLower, yUpper, yLower, zUpper, zLower);
    sel.rule = CellRule::kQualityBand;
    sel.quality = quality;
    sel.qualityUpper = qualityUpper;
    sel.qualityLower = qualityLower;
    sel.slotOnly = true;
    MarkVisible(*this, solid, sel, cellIndex, nodeMarks, cellMarks, faceMasks, triangles, quads);
}

void CSolidDataNewImplement::Pre_ExtractWithInputRangeDisplayMesh_Section(
    CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower, double zUpper,
    double zLower, GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks, CArray<uint8_t>& cellMarks,
    CArray<uint32_t>& faceMasks, int& triangles, int& quads) {
    Selection sel = Box(xUpper, xLower, yUpper, yLower, zUpper, zLower);
    sel.rule = CellRule::kCutByBoundary;
    MarkVisible(*this, solid, sel, cellIndex, nodeMarks, cellMarks, faceMasks, triangles, quads);
    if (!solid || !solid->m_pSkinSurface) return;
    // The section box: each bound moved outward by 1/200 of the range on its axis.
    const Vec3f upper(xUpper, yUpper, zUpper), lower(xLower, yLower, zLower);
    const Vec3f e(std::fabs(xUpper - xLower) / 200.0, std::fabs(yUpper - yLower) / 200.0,
                  std::fabs(zUpper - zLower) / 200.0);
    solid->m_pSkinSurface->m_SectionMax = upper + e;
    solid->m_pSkinSurface->m_SectionMin = lower - e;
}
