// Small services of the legacy arrays: the spatial order of required points, the duplicate
// test of a new required point, searches over GTS vertex lists and the area of a node triangle.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "trellis/ToolObjects.h"

// Coordinates are compared exactly, so a vertex that differs only by rounding is not found; an
// empty list gives null.
GtsVertex* SearchSamePositionVertex(GSList* vertices, double x, double y, double z) {
    for (GSList* i = vertices; i != nullptr; i = i->next) {
        GtsPoint* p = GTS_POINT(i->data);
        if (p->x == x && p->y == y && p->z == z) return GTS_VERTEX(p);
    }
    return nullptr;
}

// Returns the first vertex in list order within the distance, which need not be the nearest one.
// The bound is inclusive, so a distance of 0 still finds an equal position.
GtsVertex* SearchNearPositionVertex(GSList* vertices, double x, double y, double z,
                                    double distance) {
    for (GSList* i = vertices; i != nullptr; i = i->next) {
        GtsPoint* p = GTS_POINT(i->data);
        if (std::sqrt((p->x - x) * (p->x - x) + (p->y - y) * (p->y - y) +
                      (p->z - z) * (p->z - z)) <= distance)
            return GTS_VERTEX(p);
    }
    return nullptr;
}

void COCCGeometry::SortRestrictPointArray(CArray<FacetorRestrictPt>& records) {
    if (records.GetSize() == 0) return;
    auto* surface = new CSurfaceData();
    std::unordered_map<const CVertexData*, int> position;
    for (int i = 0; i < records.GetSize(); ++i) {
        auto* node = new CVertexData(records[i].x, records[i].y, records[i].z);
        // The node's address is the key back to its record, so records at equal positions stay
        // distinct.
        position[node] = i;
        surface->m_VertexArray.push_back(node);
    }
    surface = m_DataSurfaceTool.SortData(surface);
    CArray<FacetorRestrictPt> sorted;
    sorted.SetSize(records.GetSize());
    for (int i = 0; i < records.GetSize(); ++i) {
        const auto found = position.find(surface->m_VertexArray[static_cast<size_t>(i)]);
        // If the node now in place 0 was made from record 2, sorted[0] takes records[2]. The copy
        // goes to a second array because writing in place would overwrite records still to be
        // read.
        sorted[i] = records[found != position.end() ? found->second : i];
    }
    for (int i = 0; i < records.GetSize(); ++i) records[i] = sorted[i];
    delete surface;
}

// Only reorders the table in place; MeshTouchingPartObjects calls it once the neighbours' points
// are collected, before FindRestrictPointNeighbours.
void COCCGeometry::BuildSurfaceFromRestrictPoints() {
    SortRestrictPointArray(FacetorRestrictPtTable);
}

bool COCCGeometry::IsNewRestrictPointRecord(const FacetorRestrictPt& record, double tolerance) {
    for (int i = 0; i < FacetorRestrictPtTable.GetSize(); ++i) {
        const FacetorRestrictPt& r = FacetorRestrictPtTable[i];
        // Only records on the same object, face and edge can be duplicates, so one position may be
        // recorded on two edges.
        if (r.FaceNumber != record.FaceNumber || r.ObjectIndex != record.ObjectIndex ||
            r.EdgeNumber != record.EdgeNumber)
            continue;
        const double dx = r.x - record.x, dy = r.y - record.y, dz = r.z - record.z;
        // The test is strict: a point exactly at the tolerance counts as new, and a tolerance of 0
        // rejects nothing.
        if (dx * dx + dy * dy + dz * dz < tolerance * tolerance) return false;
    }
    return true;
}

double COCCGeometry::CalculateNodeTriangleArea(CArray<CSurfaceData*>& objects, int object, int n1,
                                               int n2, int n3) {
    const std::vector<CVertexData*>& nodes = objects[object]->m_VertexArray;
    const Vec3f& p1 = nodes[static_cast<size_t>(n1)]->m_Position;
    const Vec3f& p2 = nodes[static_cast<size_t>(n2)]->m_Position;
    const Vec3f& p3 = nodes[static_cast<size_t>(n3)]->m_Position;
    const double a[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const double b[3] = {p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
    const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    const double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    const double ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // The root is the length of the cross product: legs 3 and 4 at a right angle give 9 * 16 - 0 =
    // 144, hence area 6. Rounding can push the difference below zero for collinear nodes, and the
    // clamp then prevents a NaN.
    return 0.5 * std::sqrt(std::max(0.0, aa * bb - ab * ab));
}
