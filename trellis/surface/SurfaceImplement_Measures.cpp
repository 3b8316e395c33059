/*
 * Measures a surface by walking its face vector: total area, mean and shortest edge length,
 * bounding corners, and face counts by kind. The edge measures share one helper that visits an
 * edge once however many faces hold it, so they depend on the faces' edge slots being filled. Node
 * insertion scales its snapping distances by the shortest edge.
 */
#include <cmath>
#include <limits>
#include <unordered_set>

#include "corvane/PointerSet.h"
#include "lumivex/BBox3f.h"
#include "trellis/EdgeDataImplement.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/TriangleDataImplement.h"

namespace {

// Calls `visit` once for each distinct non-null edge in the face slots, in face then slot
// order.
template <typename Visit>
void ForDistinctEdges(const CSurfaceData* surface, Visit visit) {
    // A closed triangle mesh has 3F/2 edges, so 12 faces ask for 19 places, one above the 18
    // edges.
    corvane::PointerSet seen(3 * surface->m_FaceArray.size() / 2 + 1);
    for (const CTriangleData* f : surface->m_FaceArray)
        for (int i = 0; i < CTriangleDataImplement::GetFaceNodeNum(f); ++i)
            if (CEdgeData* e = f->m_Edge[i]; e && seen.Insert(e)) visit(e);
}

}  // namespace

double CSurfaceImplement::CalSurfMeshArea(CSurfaceData* surface) {
    if (!surface) return 0.0;
    CTriangleDataImplement faces;
    double area = 0.0;
    for (CTriangleData* f : surface->m_FaceArray) area += faces.Face_Area(f);
    return area;
}

double CSurfaceImplement::CalculateEverageEdgeLength(CSurfaceData* surface) {
    if (!surface) return 0.0;
    CEdgeDataImplement edges;
    double sum = 0.0;
    int count = 0;
    ForDistinctEdges(surface, [&](CEdgeData* e) {
        sum += edges.EdgeLength(e);
        ++count;
    });
    // Empty edge slots leave the count at 0, which must not divide.
    return count ? sum / count : 0.0;
}

double CSurfaceImplement::FindMinEdge(CSurfaceData* surface) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    if (!surface || surface->m_FaceArray.empty()) return kLargest;
    CEdgeDataImplement edges;
    double shortest2 = kLargest;
    bool anyEdge = false;
    ForDistinctEdges(surface, [&](CEdgeData* e) {
        anyEdge = true;
        const double len2 = edges.EdgeLengthSquared(e);
        // Comparing squares leaves one root for the end; zero-length edges are skipped so that a
        // collapsed edge cannot become the minimum.
        if (len2 > 0.0 && len2 < shortest2) shortest2 = len2;
    });
    if (!anyEdge) {
        // Without relations the box gives the scale instead.
        Vec3f maxCorner, minCorner;
        FindMinMax(maxCorner, minCorner, surface);
        // Corners 5 apart give 0.15.
        return 0.03 * maxCorner.distance(minCorner);
    }
    return std::sqrt(shortest2);
}

void CSurfaceImplement::FindMinMax(Vec3f& maxCorner, Vec3f& minCorner, CSurfaceData* surface) {
    BBox3f box;
    // In this state the stored corners are used and the faces are not read.
    if (surface && surface->m_State == CSurfaceData::kCadNotMeshed) {
        box.Update(surface->m_MaxPoint);
        box.Update(surface->m_MinPoint);
    } else if (surface) {
        for (const CTriangleData* f : surface->m_FaceArray)
            for (int i = 0; i < CTriangleDataImplement::GetFaceNodeNum(f); ++i)
                box.Update(f->m_Vertex[i]->m_Position);
    }
    maxCorner = box.m_Max;
    minCorner = box.m_Min;
}

void CSurfaceImplement::FindTriangleQuadNum(int& triangles, int& quadrangles,
                                            CSurfaceData* surface) {
    triangles = quadrangles = 0;
    if (!surface) return;
    // Whatever is not flagged as a triangle counts as a quadrangle; entries must be non-null.
    for (const CTriangleData* f : surface->m_FaceArray)
        ++(f->m_bTriangle ? triangles : quadrangles);
}
