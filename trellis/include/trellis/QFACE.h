// CQFACE: a triangle or quadrangle of a quad surface (CQUSurface). Plain record, owned by its
// surface. Vertex slots follow the orientation. The edge slot rule: edge slot i runs between
// vertex slots i and (i + 1) mod n, where n is 3 for a triangle and 4 for a quadrangle.
#pragma once

#include <glib.h>

#include <cstdint>

#include "corvane/Vec3f.h"

class CQEDGE;
class CQVertex;

class CQFACE {
public:
    /// \name Fields
    bool m_bTriangle = true;
    /// Edge slots; slot 3 null for a triangle.
    CQEDGE* m_Edge[4] = {nullptr, nullptr, nullptr, nullptr};
    /// Vertex slots in orientation order; slot 3 null for a triangle.
    CQVertex* m_Vertex[4] = {nullptr, nullptr, nullptr, nullptr};
    /// Unit normal, set by CalCulate_Face_Normal.
    Vec3f m_Normal{1.0, 0.0, 0.0};
    intptr_t m_AttachData = 0;
    bool m_Flag = false;

    CQFACE() = default;
    /// Nulls the slots; deletes nothing.
    ~CQFACE();
    // A face is registered by address in its edges; a copy would be a stranger to them.
    CQFACE(const CQFACE&) = delete;
    CQFACE& operator=(const CQFACE&) = delete;

    /// \name Geometry (a face argument in the last place that is null means this)
    /// 3 for a triangle, 4 for a quadrangle.
    int GetFaceNodeNum() const { return m_bTriangle ? 3 : 4; }
    /// Sets m_Normal: normalize((P1-P0)x(P2-P1)) for a triangle, normalize((P2-P0)x(P3-P1))
    /// for a quadrangle (zero for a degenerate face).
    void CalCulate_Face_Normal();
    /// Angle in radians between the two faces' normals, both recomputed first.
    double Face_And_Face_Angle(CQFACE* a, CQFACE* b);
    /// New array (delete[]) of n corner angles in radians, element k at vertex slot k; uses the
    /// stored normal to tell reflex corners (2*pi - angle).
    double* CalculateEveryCornerAngle(CQFACE* face = nullptr);
    /// New array (delete[]) of n values, one per edge slot: |pi/2 - angle| between the edge
    /// and the line from its midpoint to the centroid.
    double* CalculateEveryCenterid_To_MidNode_Angle(CQFACE* face = nullptr);
    /// Quadrangle: the largest centroid departure (0 for a rectangle). Triangle: circumradius
    /// over inradius (2 for equilateral); the largest double for a degenerate triangle.
    double CheckElementQuality(CQFACE* face = nullptr);
    /// 0 triangle or convex quadrangle, 1 concave, 2 crossed (bow tie).
    int CheckQuadSituation_Concave_Cross(CQFACE* face = nullptr);
    /// The slot where the diagonal through the concave corner starts (0 or 1); -1 for a
    /// triangle, a convex or a crossed quadrangle.
    int CheckQuadSituation_Concave_Node_Index(CQFACE* face = nullptr);

    /// \name Relations (edge slots must be filled)
    /// The one edge the two faces share; null for none or more than one.
    static CQEDGE* FindConnectEdge(CQFACE* a, CQFACE* b);
    /// The neighbour faces, at most one per edge slot, all distinct (g_slist_free).
    GSList* FindFaceNeighborFace(CQFACE* face = nullptr);
    /// The face's vertex off the edge (first such slot), or null.
    CQVertex* Find_Edge_Opposite_Vertex(CQEDGE* edge, CQFACE* face = nullptr);
    /// The first edge slot whose ends both differ from the vertex, or null.
    CQEDGE* Find_Vertex_Opposite_Edge(CQVertex* vertex, CQFACE* face = nullptr);
    /// 1 when both have the same kind and b's slots 0..2 are among a's slots 0..2, else 0.
    static int IS_Equal(CQFACE* a, CQFACE* b);
    /// True when a vertex or an edge repeats in the face's slots.
    bool Is_duplicate(CQFACE* face = nullptr);
    /// As Is_duplicate, and for a face of one or two distinct vertices nulls the edge slots that
    /// repeat (keeping the first slot of the edge between two distinct vertices).
    bool Is_Duplicate_And_Adjust_T(CQFACE* face = nullptr);
    /// Makes `face` run against `reference` (null: this) along their shared edges, reversing
    /// `face` when both run the same way. True when they share an edge.
    bool Adjust_Ori_InputFaceData(CQFACE* face, CQFACE* reference = nullptr);
    /// (A,B,C) -> (B,A,C), (A,B,C,D) -> (D,C,B,A); normal recomputed, edge slots refilled.
    void Reversed_Element(CQFACE* face = nullptr);
    /// Refills the edge slots from the vertex slots by the edge slot rule (edges must exist;
    /// a missing edge leaves its slot null).
    void SortEdgeWithVertexData(CQFACE* face = nullptr);
    /// A new detached quadrangle (o2, x, o1, y) of two triangles sharing one edge (o1, o2 off
    /// it; b null means this); null when they share no single edge.
    static CQFACE* Merge_Input_Two_Triangle_To_Quad(CQFACE* a, CQFACE* b = nullptr);
    /// Turns b (null: this) into that quadrangle in place, relations kept, and deletes a and
    /// the shared edge; returns b, or null (nothing changed).
    CQFACE* Merge_Input_Two_Triangle_To_Quad_Really(CQFACE* a, CQFACE* b = nullptr);
    /// The centroid of the face's vertices.
    Vec3f Centroid() const;

    /// \name Drawing (OpenGL, of this face; state set is not restored)
    void DisplayFace();
    void DisplayFaceWire();
    void DisplayFace_Back();
    void DisplayFace_Back_Front();
    /// A line from the face's centroid along its stored normal, `length` long.
    void DisplayElementLeaderLine(double length, CQFACE* face = nullptr);
};
