// Node insertion: a point becomes a node of the surface by moving the nearest corner onto it
// or by splitting the faces around it.
#include <cmath>
#include <limits>

#include "lumivex/BasicMeshTool.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

// Whether the split keeps the replaced faces for an undo record.
enum class Keep { Free, ForUndo };

// The face of the face vector nearest the point (first on ties); null without faces.
CTriangleData* NearestFace(CSurfaceData* surface, const Vec3f& point, double& distance2) {
    CVertexData probe(point);
    CTriangleData* nearest = nullptr;
    distance2 = std::numeric_limits<double>::max();
    for (CTriangleData* f : surface->m_FaceArray) {
        const double d2 = m_DataTriangleTool.PointtriangleDistance2(f, &probe);
        if (d2 < distance2) distance2 = d2, nearest = f;
    }
    return nearest;
}

// The corner of the face nearest the point (first on ties) and its squared distance.
CVertexData* NearestCorner(CTriangleData* face, const Vec3f& point, double& distance2) {
    CVertexData* nearest = nullptr;
    distance2 = std::numeric_limits<double>::max();
    for (int i = 0; i < face->GetNodeCount(); ++i) {
        const double d2 = (face->m_Vertex[i]->m_Position - point).lengthSquared();
        if (d2 < distance2) distance2 = d2, nearest = face->m_Vertex[i];
    }
    return nearest;
}

// The shortest length among the face's edge slots; 0 when it has none.
double ShortestFaceEdge(CTriangleData* face) {
    double shortest = 0.0;
    for (int i = 0; i < face->GetNodeCount(); ++i)
        if (face->m_Edge[i]) {
            const double l = m_DataEdgeTool.EdgeLength(face->m_Edge[i]);
            if (shortest == 0.0 || l < shortest) shortest = l;
        }
    return shortest;
}

void TakeOrigin(CTriangleData* made, const CTriangleData* from, Keep keep) {
    if (keep == Keep::ForUndo) return;
    made->m_BodyIndex = from->m_BodyIndex;
    made->m_CadFaceTag = from->m_CadFaceTag;
}

void Remove(CTriangleData* face, CSurfaceData* surface, Keep keep) {
    if (keep == Keep::Free) {
        m_DataSurfaceTool.RemoveFace(face, surface);
    } else {
        CVertexData* first = nullptr;
        CVertexData* second = nullptr;
        m_DataSurfaceTool.RemoveFace(face, surface, first, second);
    }
}

// The three-way split of a triangle around the node.
CSurfaceData* SplitInThree(CTriangleData* f, CVertexData* v, GSList*& newFaces,
                           CSurfaceData* surface, Keep keep) {
    if (!f || !v || !surface || !f->m_bTriangle) return nullptr;
    CVertexData* n[3] = {f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]};
    // Corner pairs (a, b) in f's order with the slot of their edge: (N0, N1), (N2, N0), (N1, N2).
    const int pairs[3][3] = {{0, 1, 0}, {2, 0, 2}, {1, 2, 1}};
    CEdgeData* corner[3];
    for (int k = 0; k < 3; ++k) {
        const int a = pairs[k][0], b = pairs[k][1];
        corner[k] = f->m_Edge[pairs[k][2]];
        if (!corner[k]) corner[k] = m_DataEdgeTool.AddEdge(n[a], n[b]);
    }
    for (int k = 0; k < 3; ++k) {
        const int a = pairs[k][0], b = pairs[k][1];
        CEdgeData* e = corner[k];
        CTriangleData* t = m_DataSurfaceTool.AddFace_T(e, m_DataEdgeTool.AddEdge(v, n[a]),
                                                       m_DataEdgeTool.AddEdge(v, n[b]), surface, f);
        if (!t) continue;
        // AddFace_T follows the edge's direction; turn the triangle when that runs against f.
        if (e->m_Vertex[0] != n[a]) m_DataTriangleTool.Reversed_Element(t);
        TakeOrigin(t, f, keep);
        newFaces = g_slist_prepend(newFaces, t);
    }
    Remove(f, surface, keep);
    return surface;
}

// Every face of the edge becomes the fan of triangles from the node over its other sides.
CSurfaceData* SplitAcrossEdge(CVertexData* v, CEdgeData* e, CSurfaceData* surface, Keep keep) {
    if (!v || !e || !surface) return nullptr;
    const std::vector<CTriangleData*> faces = e->m_FaceArray;
    for (CTriangleData* g : faces) {
        const int n = g->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            if (g->m_Edge[i] == e) continue;
            CTriangleData* t = m_DataSurfaceTool.AddFace_WithVertex(
                g->m_Vertex[i], g->m_Vertex[(i + 1) % n], v, surface);
            if (t) TakeOrigin(t, g, keep);
        }
    }
    for (CTriangleData* g : faces) Remove(g, surface, keep);
    surface->HastableUpdataVector(nullptr);
    return surface;
}

// The face form of the insertion.
CVertexData* InsertIntoFace(CTriangleData* f, const Vec3f& x, CSurfaceData* surface, Keep keep) {
    if (!f || !surface || !f->m_bTriangle) return nullptr;
    CVertexData* n0 = f->m_Vertex[0];
    CVertexData* n1 = f->m_Vertex[1];
    CVertexData* n2 = f->m_Vertex[2];
    Vec3f projected;
    const int side = CBasicMeshTool::ItWillProjectOnEdge(nullptr, n0->m_Position, n1->m_Position,
                                                         n2->m_Position, x, -1.0, projected);
    if (side >= 0 && side <= 2) {
        // Side 0: N1-N2, 1: N2-N0, 2: N0-N1, looked up in the lists of N1, N0 and N1.
        CEdgeData* e = side == 0   ? m_DataEdgeTool.FindConnectEdge(n1, n2)
                       : side == 1 ? m_DataEdgeTool.FindConnectEdge(n0, n2)
                                   : m_DataEdgeTool.FindConnectEdge(n1, n0);
        // Without the edge the node could not be linked: refuse rather than hand back an
        // orphan as if it were inserted.
        if (!e) return nullptr;
        auto* v = new CVertexData(projected);
        SplitAcrossEdge(v, e, surface, keep);
        return v;
    }
    auto* v = new CVertexData(x);
    GSList* made = nullptr;
    SplitInThree(f, v, made, surface, keep);
    g_slist_free(made);
    surface->HastableUpdataVector(nullptr);
    return v;
}

// The point forms: move the nearest corner when it lies closer than `threshold` (a function
// of the nearest face), else insert into that face.
template <class Threshold>
CVertexData* InsertNear(const Vec3f& x, CSurfaceData* surface, Threshold threshold, bool& moved) {
    moved = false;
    double faceDistance2 = 0.0;
    CTriangleData* f = NearestFace(surface, x, faceDistance2);
    if (!f) return nullptr;
    double cornerDistance2 = 0.0;
    CVertexData* corner = NearestCorner(f, x, cornerDistance2);
    if (std::sqrt(cornerDistance2) < threshold(f)) {
        corner->m_Position = x;
        moved = true;
        return corner;
    }
    return InsertIntoFace(f, x, surface, Keep::Free);
}

}  // namespace

CVertexData* CSurfaceImplement::InsertOneNode(Vec3f point, CSurfaceData* surface) {
    if (!surface) return nullptr;
    return InsertOneNode(FindMinEdge(surface), point, surface);
}

CVertexData* CSurfaceImplement::InsertOneNode(double length, Vec3f point, CSurfaceData* surface) {
    if (!surface) return nullptr;
    bool moved = false;
    return InsertNear(
        point, surface, [length](CTriangleData*) { return length / 5.0; }, moved);
}

CVertexData* CSurfaceImplement::InsertOneNode(CTriangleData* face, Vec3f point,
                                              CSurfaceData* surface) {
    return InsertIntoFace(face, point, surface, Keep::Free);
}

CVertexData* CSurfaceImplement::InsertOneNodeForNewUndoData(CTriangleData* face, Vec3f point,
                                                            CSurfaceData* surface) {
    return InsertIntoFace(face, point, surface, Keep::ForUndo);
}

CSurfaceData* CSurfaceImplement::InsertOneNodeAndAddThreeTriangle(CTriangleData* face,
                                                                  CVertexData* node,
                                                                  GSList*& newFaces,
                                                                  CSurfaceData* surface) {
    return SplitInThree(face, node, newFaces, surface, Keep::Free);
}

CSurfaceData* CSurfaceImplement::InsertOneNodeAndAddThreeTriangleForUndoData(
    CTriangleData* face, CVertexData* node, GSList*& newFaces, CSurfaceData* surface) {
    return SplitInThree(face, node, newFaces, surface, Keep::ForUndo);
}

CSurfaceData* CSurfaceImplement::InsertOneNodeToEdgeTriangle(CTriangleData*, CVertexData* node,
                                                             CEdgeData* edge,
                                                             CSurfaceData* surface) {
    return SplitAcrossEdge(node, edge, surface, Keep::Free);
}

CSurfaceData* CSurfaceImplement::InsertOneNodeToEdgeTriangleWithNewUndoData(CTriangleData*,
                                                                            CVertexData* node,
                                                                            CEdgeData* edge,
                                                                            CSurfaceData* surface) {
    return SplitAcrossEdge(node, edge, surface, Keep::ForUndo);
}

CVertexData* CSurfaceImplement::InsertOneNodeWithoutMoveNode(Vec3f point, CSurfaceData* surface,
                                                             bool& inserted) {
    inserted = true;
    if (!surface) return nullptr;
    const double surfaceShortest = FindMinEdge(surface);
    bool moved = false;
    CVertexData* v = InsertNear(
        point, surface,
        [surfaceShortest](CTriangleData* f) {
            const double shortest = ShortestFaceEdge(f);
            return (shortest > 0.0 ? shortest : surfaceShortest) / 100.0;
        },
        moved);
    if (moved) inserted = false;
    return v;
}

CVertexData* CSurfaceImplement::InsertOneNodeWithoutMoveNodeWithDistance(Vec3f point,
                                                                         CSurfaceData* surface,
                                                                         bool& inserted) {
    inserted = true;
    if (!surface) return nullptr;
    double faceDistance2 = 0.0;
    CTriangleData* f = NearestFace(surface, point, faceDistance2);
    if (!f) return nullptr;
    double cornerDistance2 = 0.0;
    CVertexData* corner = NearestCorner(f, point, cornerDistance2);
    const double shortest = ShortestFaceEdge(f);
    const double threshold = (shortest > 0.0 ? shortest : FindMinEdge(surface)) / 100.0;
    if (std::sqrt(cornerDistance2) < threshold) {
        corner->m_Position = point;
        inserted = false;
        return corner;
    }
    // Far from the surface compared with its size: refused.
    Vec3f maxCorner, minCorner;
    FindMinMax(maxCorner, minCorner, surface);
    const double diagonal = (maxCorner - minCorner).length();
    if (std::sqrt(faceDistance2) > 0.03 * diagonal) return nullptr;
    return InsertIntoFace(f, point, surface, Keep::Free);
}
