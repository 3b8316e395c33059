// The small geometric tests of the edge-swap passes: corner angles, the angle and fold tests
// of a swap, and the capped element quality.
#include <algorithm>

#include "trellis/GeometryPrimitives.h"
#include "trellis/OverlapErrorFunction.h"
#include "trellis/ToolObjects.h"

namespace {

// Qualities above this are all equally bad.
constexpr double kQualityCap = 1e6;

// The face's position of the node among its first three, or -1.
int CornerOf(const CTriangleData* face, const CVertexData* node) {
    for (int k = 0; k < 3; ++k)
        if (face->m_Vertex[k] == node) return k;
    return -1;
}

bool IsEnd(const CEdgeData* edge, const CVertexData* node) {
    return edge->m_Vertex[0] == node || edge->m_Vertex[1] == node;
}

// The face of the edge that is neither a nor b (its second when its first is one of them).
CTriangleData* OtherFace(const CEdgeData* edge, const CTriangleData* a, const CTriangleData* b) {
    CTriangleData* first = edge->m_FaceArray[0];
    return first == a || first == b ? edge->m_FaceArray[1] : first;
}

}  // namespace

double COverlapErrorFunction::CalculateTriangleCornerAngle(CTriangleData* face, CVertexData* node,
                                                           bool degrees) {
    if (face == nullptr) return 0.0;
    const int k = CornerOf(face, node);
    if (k < 0) return 0.0;
    Vec3f a = face->m_Vertex[(k + 1) % 3]->m_Position - node->m_Position;
    Vec3f b = face->m_Vertex[(k + 2) % 3]->m_Position - node->m_Position;
    return AngleOf2Vector(a, b, degrees);
}

double COverlapErrorFunction::CheckElementQuality(CTriangleData* face) {
    return std::min(m_DataTriangleTool.CheckElementQuality(face), kQualityCap);
}

bool COverlapErrorFunction::CheckSwapEdgeAngle(CEdgeData* edge, double faceAngleLimit,
                                               double cornerSumLimit) {
    if (edge == nullptr || edge->m_FaceArray.size() != 2) return false;
    CTriangleData* f0 = edge->m_FaceArray[0];
    CTriangleData* f1 = edge->m_FaceArray[1];
    if (m_DataTriangleTool.Face_And_Face_Angle(f0, f1) > faceAngleLimit) return false;
    // The quadrilateral's angle at each end of the edge.
    for (CVertexData* end : edge->m_Vertex) {
        const double sum = CalculateTriangleCornerAngle(f1, end, true) +
                           CalculateTriangleCornerAngle(f0, end, true);
        if (sum > cornerSumLimit) return false;
    }
    return true;
}

bool COverlapErrorFunction::CheckSwapEdgeIntersecNeiTri(CEdgeData* edge, double foldAngleLimit) {
    if (edge == nullptr || edge->m_FaceArray.size() != 2) return true;
    CTriangleData* f0 = edge->m_FaceArray[0];
    CTriangleData* f1 = edge->m_FaceArray[1];
    CVertexData* c1 = nullptr;
    for (int j = 0; j < 3 && c1 == nullptr; ++j)
        if (!IsEnd(edge, f1->m_Vertex[j])) c1 = f1->m_Vertex[j];
    int k = -1;
    for (int j = 0; j < 3 && k < 0; ++j)
        if (!IsEnd(edge, f0->m_Vertex[j])) k = j;
    if (k < 0 || c1 == nullptr) return false;
    // The quadrilateral P0 P1 P2 P3 and its two triangles after the swap.
    CVertexData* P[4] = {f0->m_Vertex[k], f0->m_Vertex[(k + 1) % 3], c1, f0->m_Vertex[(k + 2) % 3]};
    const Vec3f p0 = P[0]->m_Position, p1 = P[1]->m_Position;
    const Vec3f p2 = P[2]->m_Position, p3 = P[3]->m_Position;
    Vec3f n1 = (p1 - p0).cross(p2 - p1);
    Vec3f n2 = (p2 - p0).cross(p3 - p2);
    n1.normalize();
    n2.normalize();
    const struct {
        CVertexData* a;
        CVertexData* b;
        const Vec3f& normal;
    } outline[4] = {{P[0], P[1], n1}, {P[1], P[2], n1}, {P[2], P[3], n2}, {P[3], P[0], n2}};
    for (const auto& side : outline) {
        CEdgeData* e = m_DataEdgeTool.FindConnectEdge(side.a, side.b);
        if (e == nullptr || e->m_FaceArray.size() != 2) return true;
        const CTriangleData* neighbour = OtherFace(e, f0, f1);
        if (AngleOf2Vector(neighbour->m_Normal, side.normal, true) > foldAngleLimit) return true;
    }
    return false;
}
