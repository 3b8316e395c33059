// CQFillHole: closes holes of a quad surface (CQUSurface) with triangles. A hole's loop comes
// from CQDFS_Algorithm (or from the caller). Long loops are split at concave corners first;
// each piece is then closed by cutting off ears, sharpest corner first. Optionally the patch
// is refined afterwards until its sizes match those along the hole's rim.
//
// A loop is a GLib list of CQEDGE*, read as closed: consecutive entries share a vertex, the
// corner of the pair. A new-face list is a GLib list of the CQFACE* a fill made, newest first;
// the caller owns the list (g_slist_free), the surface owns the faces. Angles are in radians.
//
// Every new triangle sends one MSG_PROGRESS_STEP to the host's main view (none without one).
// The operations claim the marks and attach words of the surface's elements: one operation per
// surface at a time, on the host's thread. The class holds no state.
#pragma once

#include <glib.h>

#include "corvane/Vec3f.h"
#include "mfc/Array.h"

class CQEDGE;
class CQFACE;
class CQUSurface;
class CQVertex;

class CQFillHole {
public:
    /// \name Entry points (QFillHole_Fill.cpp)
    /// Fills every hole whose border the faces of the surface show as the call starts; no
    /// refinement. The face vector follows the face table afterwards.
    void AutoQFillHole(CQUSurface* surface);
    /// Fills the hole of a boundary edge and refines the patch; returns the surface, unchanged
    /// for an edge with two or more faces or a hole whose loop is not found.
    CQUSurface* FillInputEdge(CQUSurface* surface, CQEDGE* edge);
    /// Closes an open chain of edges (given in chain order) with an edge between its two ends
    /// and fills the loop. False, with nothing changed, unless the edges form one chain in
    /// array order with exactly two ends.
    bool FillPartialLoop(CQUSurface*& surface, CArray<CQEDGE*>& edges);
    /// The triangle over three vertices, making the missing sides. False with a message box
    /// (host text 167) when none of the three sides exists, and false, nothing changed, when
    /// the triangle cannot be made.
    bool FillOneTriangle(CQUSurface* surface, CQVertex* u, CQVertex* v, CQVertex* w);

    /// \name Filling a loop (QFillHole_Fill.cpp, QFillHole_Divide.cpp)
    /// Divides the loop at its concave corners and ear-fills the parts; the new triangles are
    /// prepended to `newFaces`. Takes the loop: the list is freed by the call. When a dividing
    /// edge can be neither found nor made, the triangles made stay and a line goes to the
    /// host's log.
    void Fill_Triangle_With_Input_Main(GSList* loop, CQUSurface* surface, GSList*& newFaces);
    /// Ear-fills the loop (the smallest admissible corner angle first); the new triangles are
    /// prepended to `newFaces`. Takes the loop: the list is freed by the call. A pass in which
    /// no ear qualifies leaves the rest of the hole open and logs a line.
    void Fill_Triangle_With_Input_Data(GSList* loop, CQUSurface* surface, GSList*& newFaces);
    /// A loop of exactly three edges gets its triangle; any other loop only gets its concave
    /// corners marked. The loop stays the caller's.
    void Fill_Triangle_With_Input_Main_with_Smallest_Angle(CQUSurface* surface, GSList* loop);

    /// \name Concave corners and division (QFillHole_Divide.cpp)
    /// Whether the corner of two consecutive loop edges is concave (its turn agrees with the
    /// vertex normal and its angle is at most 150 degrees). Marks the corner and turns both
    /// edges along their faces; the overload also returns the corner.
    bool Fill_Triangle_With_Input_Main_Sub_CheckAdjustEdge_Node_Is_Concave_OR_Convex(
        CQEDGE* e1, CQEDGE* e2, CQUSurface* surface);
    bool Fill_Triangle_With_Input_Main_Sub_CheckAdjustEdge_Node_Is_Concave_OR_Convex(
        CQEDGE* e1, CQEDGE* e2, CQUSurface* surface, CQVertex** corner);
    /// Marks exactly the concave corners of the loop.
    void MarkHoleConcaveVertex(CQUSurface* surface, GSList* loop);
    /// The shortest-found division of the loop from the marked corners at and after `start`,
    /// walking in list order: the sub-loop (a new list, the caller frees it), its perimeter
    /// with the dividing edge, and the dividing edge's ends (a = the far end, b = the corner).
    /// Null, with the outputs null, when none is found. `corner` and `surface` are unused.
    GSList* FindDevideHoleLoop(GSList*& loop, GSList* start, CQVertex* corner, CQUSurface* surface,
                               double& perimeter, CQVertex** a, CQVertex** b);
    /// The same against the list order, from the corner before `start`'s edge (a = the corner,
    /// b = the far end); the sub-loop comes in walking order (the caller reverses it). The loop
    /// is reversed for the search and restored before the call returns.
    GSList* FindDevideHoleLoop_Reverse(GSList*& loop, GSList* start, CQVertex* corner,
                                       CQUSurface* surface, double& perimeter, CQVertex** a,
                                       CQVertex** b);
    /// The end test on the side of the edge after the corner: passes when the way from the
    /// corner r to d turns against r's normal or leaves the edge at 150 degrees or more.
    bool ForDevideSub_CheckNodeConcave_DevideLOOP(CQVertex* r, CQEDGE* edge, CQVertex* d,
                                                  bool forward);
    /// The end test on the side of the edge before the corner.
    bool ForDevideSub_CheckNodeConcave_TotalLOOP(CQVertex* r, CQEDGE* edge, CQVertex* d,
                                                 bool unused);
    /// After a division: the entry of the sub-loop's first edge takes the dividing edge (the
    /// sub-loop's last entry, which the sub-loop loses), and the sub-loop's other edges leave
    /// the loop. Returns the loop; null when it becomes empty.
    GSList* AfterDivdeLoopProcessHoleList(GSList*& loop, GSList*& subLoop, CQUSurface* surface);

    /// \name Ear tests (QFillHole_Fill.cpp)
    /// The clearance test of an ear at corner p: fails when the far ends are already joined or
    /// when a neighbour of p, projected onto the plane through their midpoint with normal
    /// unit(a x b), gives a segment to p at exactly zero squared distance from the new side.
    bool Method2Check(CQUSurface* surface, CQVertex* p, CQEDGE* e1, CQEDGE* e2, Vec3f a, Vec3f b);
    /// True when an edge of the hole other than e1, e2 and those ending at a or b crosses the
    /// would-be side a-b.
    bool Check_FillTriangle_Intersection_withHoleEdge(CQEDGE* e1, CQEDGE* e2, CQVertex* a,
                                                      CQVertex* b, GSList* hole);
    /// Turns a boundary edge (one face) along the first of its faces' first three corner pairs
    /// that it joins; other edges are left alone.
    void Check_Edge_direction(CQEDGE* edge);

    /// \name Queries (QFillHole_Fill.cpp)
    /// Every boundary edge of the surface's faces (key = value = edge) and their vertices; the
    /// tables are made when null and emptied otherwise (g_hash_table_destroy by the caller).
    /// True when there is at least one.
    bool FindHoleEdgeAndVertex(CQUSurface* surface, GHashTable*& edges, GHashTable*& vertices);
    /// The vertex two edges share, with their far ends in `a` (of e1) and `b` (of e2); null,
    /// with both outputs null, when they share none.
    CQVertex* FindJointVertexAndOnterVertex(CQEDGE* e1, CQEDGE* e2, CQVertex** a, CQVertex** b);
    /// The mean edge length of the loop; 0 for an empty loop.
    double CalculateHoleEdgeAverageLength(GSList* loop);
    /// Kept for the host's sake: answers nothing and changes nothing.
    void FindSmallAngleData(GSList* loop, CQEDGE** e1, CQEDGE** e2);

    /// \name Patch refinement (QFillHole_Refine.cpp)
    /// Refines the patch (triangles of one filled hole) by centroid insertion and edge swaps
    /// to the local sizes of its border; every local size is freed and every attach word of
    /// the patch's vertices cleared on return. `size` is not used. Returns the surface.
    CQUSurface* AutoFillHolePostProcess(CQUSurface* surface, GSList* patch, double size);
    /// Marks the patch (faces and their edges, all other marks cleared) and gives each corner
    /// without one a local size (a heap double in its attach word), prepended to `sized`.
    void RefinePostStep1(CQUSurface* surface, GSList* patch, GSList*& sized);
    /// One pass of centroid insertion with local swaps over `patch`, which is replaced by the
    /// list of all marked faces. True when a vertex was inserted or an edge swapped.
    bool Step2PatchingMesh(CQUSurface* surface, GSList*& patch, GSList*& sized);
    /// One pass of swaps over a set of patch edges (key = old edge, value = current edge).
    /// True when an edge was swapped.
    bool RefinePostStep4(CQUSurface* surface, GHashTable* edges);
    /// Swaps an edge between two marked triangles when each triangle's circumcircle holds the
    /// other's opposite corner (both must); `swapped` and `newEdge` report it.
    CQUSurface* AfterAddTriangleReleaxEdge(CQUSurface* surface, CQEDGE* edge, bool& swapped,
                                           CQEDGE*& newEdge);
    /// The centre of the circle through the face's first three corners; NaN coordinates for
    /// collinear corners.
    static Vec3f CalgtsTriangle_CircumCenter(CQFACE* face);
    /// True when |z - p|^2 > |z - q|^2.
    static bool PointIsInSideCircle(Vec3f& z, Vec3f& p, Vec3f& q);
};
