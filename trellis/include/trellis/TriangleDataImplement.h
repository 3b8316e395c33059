// CTriangleDataImplement: per-face geometry, quality and editing of surface meshes, reached
// through the tool object m_DataTriangleTool. Face node count: 3 for a triangle, 4 for a
// quadrangle; edge slot i joins node i and node (i + 1) mod n.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"

class CTriangleDataImplement {
public:
    /// 3 when the face's triangle flag is set, else 4.
    static int GetFaceNodeNum(const CTriangleData* face) { return face->m_bTriangle ? 3 : 4; }

    /// \name Geometry (TriangleDataImplement_Geometry.cpp)
    /// Angles in radians unless said otherwise; lengths in the mesh's unit. Measures that name
    /// nodes 0, 1, 2 use only those, also on a quadrangle. Null faces give the fixed answers
    /// said below, 0 where nothing is said.
    /// The worst quality value: the largest single-precision number, kept as a double. A
    /// degenerate face gets it from every quality measure (never NaN or infinity).
    static constexpr double kWorstQuality = 3.4028234663852886e38;
    /// Centroid: mean of the face's 3 or 4 nodes; (0, 0, 0) for null.
    Vec3f MissCenter(CTriangleData* face);
    /// Stores the unit normal: (n1 - n0) x (n2 - n1) for a triangle, the cross product of the
    /// diagonals (n2 - n0) x (n3 - n1) for a quadrangle; a degenerate face gets (0, 0, 0).
    void CalCulate_Face_Normal(CTriangleData* face);
    /// Area of the triangle of nodes 0, 1, 2.
    double Face_Area(CTriangleData* face);
    /// Angle in degrees between the normals of a and b, both recomputed and stored first;
    /// 0.0 when either is null.
    double Face_And_Face_Angle(CTriangleData* a, CTriangleData* b);
    /// New array (delete[]) of n corner angles, index = corner node, measured against the
    /// stored normal: theta, the angle between the corner's two sides, when (to previous) x
    /// (to next) agrees with the normal, else 2 pi - theta. For a face whose normal follows
    /// its node order this is 2 pi minus the interior angle: above pi at a convex corner,
    /// below pi at a reflex one (the quadrangle split relies on this). Null for null.
    double* CalculateEveryCornerAngle(CTriangleData* face);
    /// New array (delete[]) of n values, one per edge i (node i to i + 1): how far the line
    /// from the centroid to the edge's midpoint departs from square to the edge,
    /// |pi/2 - angle|. A zero-length edge gives 0. Null for null.
    double* CalculateEveryCenterid_To_MidNode_Angle(CTriangleData* face);
    /// Quality, lower is better. Triangle: circumradius over inradius (2 when equilateral);
    /// quadrangle: the largest centre-to-mid-edge deviation (0 for a rectangle). kWorstQuality
    /// for a degenerate face (a triangle with 4(s-a)(s-b)(s-c) below 1e-11, a quadrangle with
    /// a zero-length edge); 1.0e7 for null.
    double CheckElementQuality(CTriangleData* face);
    /// Triangle: abc·s / (4s(s-a)(s-b)(s-c)) with a, b, c the lengths of the edges in slots 0,
    /// 1, 2 (relations must be built) and s rounded to single precision (2 when equilateral);
    /// kWorstQuality when a slot is empty or the denominator is not positive. Quadrangle: 3.0.
    double AspectRatio(CTriangleData* face);
    /// Circumradius of the triangle of nodes 0, 1, 2 divided by its half perimeter s:
    /// abc / (4·sqrt(s^3 (s-a)(s-b)(s-c))); kWorstQuality for a degenerate triangle.
    double Circumradius(CTriangleData* face);
    /// Normalises both vectors in place and returns the angle between them; the cosine is
    /// snapped to +-1 beyond +-0.999999.
    static double CountVectorAngle(Vec3f& a, Vec3f& b);
    /// Squared distance from the node to the face: to the triangle of nodes 0, 1, 2, or for a
    /// quadrangle the smaller of those to its triangles (0, 1, 2) and (2, 3, 0). 0 for null.
    double PointtriangleDistance2(CTriangleData* face, CVertexData* node);
    double PointtriangleDistance2(CVertexData* node, CTriangleData* face);
    /// out = p projected on the plane through q with normal n (any length). A zero normal
    /// leaves out = p. Always true.
    static bool PtProjectOnPlane(const Vec3f& p, const Vec3f& q, const Vec3f& n, Vec3f& out);
    /// d2 = squared distance from p to its projection on that plane. Always true.
    static bool PtProjectOnPlaneDistance(const Vec3f& p, const Vec3f& q, const Vec3f& n,
                                         double& d2);
    /// Distance from p to the line through a with direction d (not a second point); a zero
    /// direction measures to a.
    static double Distance_PointToLine(const Vec3f& p, const Vec3f& a, const Vec3f& d);
    /// As Distance_PointToLine; foot receives the foot of the perpendicular.
    static double Distance_PointToLine2(const Vec3f& p, const Vec3f& a, const Vec3f& d,
                                        Vec3f& foot);
    /// Point against the triangle (a, b, c), tolerance 0.001: 3 on corner `index` (0 a, 1 b,
    /// 2 c; also a point within the tolerance of a corner but on no edge's open span), 2 on
    /// edge `index` (from that corner to the next), 1 inside (the angles it sees the corners
    /// under sum to 360 degrees), 0 outside; `index` is untouched for 0 and 1.
    static int CheckPtOnMesh(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& c,
                             int& index);
    /// Quadrangle shape from its corner normals: 0 convex, 1 concave, 2 crossed (bow-tie);
    /// 0 for a triangle or null.
    int CheckQuadSituation_Concave_Cross(CTriangleData* face);
    /// Concave corner pair of a quadrangle: 0 for node 0 or 2, 1 for node 1 or 3; -1 for a
    /// convex or crossed quadrangle, a triangle or null.
    int CheckQuadSituation_Concave_Node_Index(CTriangleData* face);
    /// True when moving `node` to `trial` turns none of the listed faces (GSList of
    /// CTriangleData*, nodes 0 to 2) more than 135 degrees from its stored normal. A null
    /// list answers true.
    bool AfterAdjustMeshPoint(Vec3f trial, GSList* faces, CVertexData* node);

    /// \name Primitives (TriangleDataImplement_Primitives.cpp)
    /// Crossing codes: -1 degenerate triangle, 0 none (also parallel and apart), 1 one point,
    /// 2 the segment lies in the triangle's plane.
    /// The segment p0-p1 against the triangle (t0, t1, t2); x = the crossing with the plane,
    /// written whenever the segment reaches the plane, also when the point lies outside (0).
    /// The triangle's boundary counts as inside.
    int Intersect_SegmentTriangle(Vec3f p0, Vec3f p1, Vec3f t0, Vec3f t1, Vec3f t2, Vec3f& x);
    /// result = the crossing of the line through p0 and p1 with the plane through q with
    /// normal n; false (result untouched) when the line is parallel to the plane.
    static bool Intersect_Line_Plane2(Vec3f& p0, Vec3f& p1, Vec3f& q, Vec3f& n, Vec3f& result);
    /// As Intersect_Line_Plane2, but true only when the crossing lies between p0 and p1
    /// (parameter 0 to 1.00000001); result is written whenever the line is not parallel.
    static bool Intersect_Line_Plane(Vec3f& p0, Vec3f& p1, Vec3f& q, Vec3f& n, Vec3f& result);
    /// The shortest connection pa-pb between the lines p1-p2 and p3-p4, with pa = p1 + mua
    /// (p2 - p1) and pb = p3 + mub (p4 - p3). 1: both points inside their segments; 2: each
    /// clamped to its own segment (mua, mub keep the unclamped values); 0: parallel lines,
    /// nothing written unless they coincide (then pa = p1, pb = p3, mua = mub = 0).
    static int FindShortestLineBetweenSkewLines(Vec3f p1, Vec3f p2, Vec3f p3, Vec3f p4,
                                                Vec3f& pa, Vec3f& pb, double& mua,
                                                double& mub);
    /// Separating-axis test of a triangle and the axis-aligned box of the given centre and
    /// half sizes. Touching is no overlap: a triangle lying on a box face, or meeting the box
    /// only on its boundary, answers false. The view is not used.
    bool TriangleBoxOverlap(Vec3f boxCentre, Vec3f boxHalfSize, Vec3f corners[3],
                            class CView* view);

    /// \name Exact-predicate crossings (TriangleDataImplement_PrimitivesCgal.cpp)
    /// True when the edge's segment meets the triangle of the face's nodes 0, 1, 2 (CGAL's
    /// do-intersect; a degenerate triangle acts as its longest side, a zero-length segment as
    /// a point).
    bool Triangle_Edge_do_Intersection(CTriangleData* face, CEdgeData* edge);
    bool Triangle_Edge_do_Intersection(CEdgeData* edge, CTriangleData* face);
    /// The same for the segment a-b (a segment test despite the name).
    bool Triangle_Line_do_Intersection(CTriangleData* face, Vec3f a, Vec3f b);

    /// \name Drawing (TriangleDataImplement_Drawing.cpp)
    /// Immediate-mode OpenGL drawing of one face into the current context, every node at its
    /// coordinates times m_AddInDisplayScale. A face whose hidden bit is set draws nothing.
    /// Filled, front side: GL_TRIANGLES (GL_POLYGON for a quadrangle) with the face normal;
    /// enables GL_NORMALIZE, GL_AUTO_NORMAL and, while drawing, GL_CULL_FACE.
    void DisplayFace(CTriangleData* face);
    /// As DisplayFace with the nodes in reverse order, for the back side.
    void DisplayFace_Back(CTriangleData* face);
    /// Filled on both sides, no culling.
    void DisplayFace_Back_Front(CTriangleData* face);
    /// Outline (polygon mode line on both sides), no normal.
    void DisplayFaceWire(CTriangleData* face);
    /// The primitive with its normal and no state change, for display lists.
    void DisplayListFace(CTriangleData* face);
    /// One GL_POLYGON with the normal and no state change.
    void DisplayOnlayTriangleFace(CTriangleData* face);
    void DisplayOnlyTiranglerFace_Back_Front(CTriangleData* face);
    /// As DisplayOnlayTriangleFace with the nodes in reverse order.
    void DisplayOnlyTriangleFace_Back(CTriangleData* face);
    /// One GL_POLYGON without a normal and no state change.
    void DisplayOnlyTriangleFaceWire(CTriangleData* face);
    /// A line of width 2 from the face's centroid along its normal, `length` long, drawn
    /// without lighting. A normal of squared length below 1e-11 is first set to (0, 0, 1) in
    /// the face. Null draws nothing.
    void DisplayElementLeaderLine(double length, CTriangleData* face);

    /// \name Trees (TriangleDataImplement_Trees.cpp)
    /// Queries of a face tree (leaves bound mesh faces, CGtsDataTool::GetDataSurfaceBBTree).
    /// A face's squared distance is the smaller of those to its triangles (0, 1, 2) and, for a
    /// quadrangle, (2, 3, 0); of equal distances the first candidate of the tree's min-max
    /// descent wins.
    /// The face nearest the point; null for a null tree.
    CTriangleData* BboxTree_FineClosetTriangle(GNode* tree, Vec3f point);
    /// The same; `distance` = its distance (not squared), or sqrt of the largest double when
    /// there is no face.
    CTriangleData* BboxTree_FineClosetTriangle(GNode* tree, Vec3f point, double& distance);
    /// The point of the tree's faces nearest the point; (0, 0, 0) for a null tree.
    Vec3f BboxTree_FineClosetCoordinate(GNode* tree, Vec3f point);
    /// True when the segment a-b meets the face: its triangle of nodes 0, 1, 2 or, for a
    /// quadrangle, also (2, 3, 0) (boundary included; ties decided by simulation of
    /// simplicity, the same way for every face that shares a node, so a ray through a common
    /// edge or corner meets one face only). False for null.
    bool ray_intersects_triangle(Vec3f a, Vec3f b, CTriangleData* face);

    /// \name Neighbours and pairs (TriangleDataImplement_Neighbours.cpp)
    /// Lookups read the relations (edge slots, node edge lists, edge face lists); without them
    /// faces have no neighbours. Lists are GLib lists the caller frees with g_slist_free; the
    /// faces in them stay the surface's.
    /// The edge a and b both hold in their slots when they share exactly one; null when they
    /// share none or more than one, or for a null face.
    CEdgeData* FindConnectEdge(CTriangleData* a, CTriangleData* b);
    /// The faces across each edge of the face (slots in order, each edge's faces in order),
    /// prepended as found: reverse order of discovery, a face sharing two edges listed twice.
    /// Null for null or a face without neighbours.
    GSList* FindFaceNeighborFace(CTriangleData* face);
    /// As FindFaceNeighborFace, skipping non-manifold edges (three or more faces), so an
    /// orientation flood never crosses them.
    GSList* FindFaceNeighborFace_UseForAutoReverseNormal(CTriangleData* face);
    /// The face's node off the edge (the first in slot order that the edge does not join);
    /// null when none or for a null argument.
    CVertexData* Find_Edge_Opposite_Vertex(CEdgeData* edge, CTriangleData* face);
    /// The face's edge across from the node (the first in slot order not touching it); null
    /// when none or for a null argument.
    CEdgeData* Find_Vertex_Opposite_Edge(CVertexData* node, CTriangleData* face);
    /// The face on the edge a-b whose first node off that edge (slot order) is c; null when
    /// none or for a null node.
    CTriangleData* FindTriangleForm3Node(CVertexData* a, CVertexData* b, CVertexData* c);
    /// Re-derives the edge slots from the node slots: slot i = the edge joining nodes i and
    /// i + 1, null where the pair has no edge. Null is ignored.
    void SortEdgeWithVertexData(CTriangleData* face);
    /// 1 when the triangle flags match and each of b's nodes 0..2 is among a's nodes 0..2,
    /// else 0 (also for null).
    int IS_Equal(CTriangleData* a, CTriangleData* b);
    /// True when as many of b's nodes occur among a's nodes as a has nodes (counting b's
    /// nodes that a holds); false for null.
    bool IsTheSame(CTriangleData* a, CTriangleData* b);
    /// True when the face repeats a node or an edge (empty slots are not compared); false for
    /// null.
    bool Is_duplicate(CTriangleData* face);
    /// As Is_duplicate; a collapsed face also loses edge slots: with one distinct node all
    /// become null, with two only the first slot holding their edge keeps it. Node slots are
    /// never changed.
    bool Is_Duplicate_And_Adjust_T(CTriangleData* face);
    /// A new quadrangle (the caller owns it) on the nodes of triangles a and b, which share
    /// exactly one edge: (tip of b, the node after it in b, tip of a, the node after that in
    /// b), so it keeps b's orientation; its edge slots are empty and its normal zero. Null when
    /// b is null, either face is not a triangle, or they do not share exactly one edge.
    CTriangleData* Merge_Input_Two_Triangle_To_Quad(CTriangleData* a, CTriangleData* b);
    /// Turns b into that quadrangle in place, linked into the relations: the shared edge
    /// leaves its nodes' lists, a's outer edges list b instead of a, b's normal is recomputed,
    /// and the shared edge and a are destroyed. The caller takes a out of the surface's face
    /// vector and face set. Null (nothing changed) when b is null, either face is
    /// not a triangle, they do not share exactly one edge, or that edge has other faces.
    CTriangleData* Merge_Input_Two_Triangle_To_Quad_Really(CTriangleData* a, CTriangleData* b);
    /// Copies the triangle flag, node slots, normal, attach word, mark, bit byte, body index,
    /// CAD face tag, both shared-face bytes and the situation value; not the edge slots.
    void CopyTriangleOtherData(CTriangleData* src, CTriangleData* dst);
    /// Callbacks for g_hash_table_foreach over a face set (face as key): clear the face's
    /// mark; its hidden bit; its overlap-region bit. The two bit resets also clear bit 7.
    static void ResetFlags(gpointer face, gpointer value, gpointer data);
    static void ResetHiddenFlags(gpointer face, gpointer value, gpointer data);
    static void ResetOverlapregionFlags(gpointer face, gpointer value, gpointer data);

    /// \name Orientation (TriangleDataImplement_Orientation.cpp)
    /// Reverses the face by swapping its first two nodes when it is a triangle, (B, A, C), and
    /// by reading its four nodes backwards when it is a quadrangle, (D, C, B, A). Linked edge slots
    /// are re-derived for the new order and their edges set to run as the reversed face does. The
    /// normal is recomputed. Null is ignored.
    void Reversed_Element(CTriangleData* face);
    /// Turns a to agree with its neighbour b: when a runs an edge it shares with b the same
    /// way as b, a is reversed and the answer is true; otherwise false and a keeps its order.
    /// a's edge slots are re-derived from its nodes first. Uses the marks and attach words of
    /// both faces' edges as scratch: the attach words are 0 afterwards and the marks are
    /// written back slot by slot. False for null.
    bool Adjust_Ori_InputFaceData(CTriangleData* a, CTriangleData* b);
    /// A pure test of moving the marked nodes (attach word non-zero; -1 counts as marked) of
    /// every shown, meshed surface by `offset`: false as soon as a face around a moved node
    /// would turn more than 135 degrees from its stored normal (AfterAdjustMeshPoint), else
    /// true. Every node is back at its position afterwards, whatever the answer.
    bool AfterAdjustMeshPoints(CArray<CSurfaceData*, CSurfaceData*>& surfaces, Vec3f offset);

    /// \name Z-fold (TriangleDataImplement_OrientationCgal.cpp)
    /// True when the triangles a and b, which share one edge, fold onto each other: an edge of
    /// a other than the shared one comes closer than a hundredth of the shortest of their six
    /// edges to an edge of b with which it shares no node (CGAL's squared segment distance).
    /// False when they share no single edge or for null.
    bool IsTwo_Triangle_Z_Siutation(CTriangleData* a, CTriangleData* b);

    // Capability sections are added above this line, one per source file.
};
