// CDataProjectDFS_Algorithm: holes of surface meshes. Finds them as loops of boundary edges
// (a depth-first walk), closes them by ear cutting, refines the fill patches to the density
// around them, and lets the outside adaptive remesher rebuild the patches. The class holds no
// data; its scratch state lives in the mesh objects' marks and attach words, which every
// operation clears before use.
//
// Hole loop: a GLib list of CEdgeData*, the closing edge first and the start edge last; the
// list goes backwards along the edges, each starting where the next one in the list ends.
// The caller owns it; the ear filler consumes it.
//
// Every operation needs the surface's relations built.
#pragma once

#include <glib.h>

#include <list>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

/// Where the host draws a lead line to a hole: the hole's centre and a unit direction (the
/// mean normal of the faces along it).
struct HoleLeadLine {
    Vec3f centre;
    Vec3f direction;
    HoleLeadLine() = default;
    HoleLeadLine(const Vec3f& c, const Vec3f& d) : centre(c), direction(d) {}
};

class CDataProjectDFS_Algorithm {
public:
    /// Host text of the question asked when no ear can be cut (OK: cut without the ear test,
    /// Cancel: leave the rest of the hole open).
    static constexpr unsigned kNoEarQuestionText = 743;

    /// \name Hole search (DataProjectDFS_Algorithm_HoleSearch.cpp)
    /// The loop through the boundary edge `edge`; null when the edge is not a boundary edge, is
    /// already used, has no face to orient it by, or the walk finds no way back. Resets the
    /// surface's marks and attach words first; the edges of a returned loop stay marked.
    GSList* SearchHoleWithDFS_Algorithm_Main(CEdgeData* edge, CSurfaceData* surface);
    /// The same without the reset and without setting sub-loops aside (the all-holes search
    /// manages the marks itself).
    GSList* SearchHoleWithDFS_Algorithm_ForALLMain(CEdgeData* edge, CSurfaceData* surface);
    /// Every hole: a new set (key = value = loop) that the caller destroys after freeing the
    /// loops; `leads` gets one lead line per loop, in the order found. Holes of three edges
    /// are closed with a triangle at once and not reported. Null for null.
    GHashTable* SearchHoleWithDFS_Algorithm_ALLHoleMain(CSurfaceData* surface,
                                                        CArray<HoleLeadLine>& leads);
    /// The loop through the first boundary edge of the node's edge list; null when none.
    GSList* FindOneHoleLoopWithInputNode(CSurfaceData* surface, CVertexData* node);
    /// The boundary edges by which the walk can leave `node` after arriving along `current`:
    /// a new list (the caller frees it), empty (null) when there is none.
    GSList* FindBoundWithFanAndDirection(CVertexData* node, CSurfaceData* surface,
                                         CEdgeData* current);
    /// True when `second` is reached from `first` by walking the faces around `node` (both
    /// bound the same sector of faces).
    bool CheckFanIsBoundEdge(CVertexData* node, CEdgeData* first, CEdgeData* second,
                             CSurfaceData* surface);
    /// Splits the sub-loop that ends at the newest path edge off the path (newest edge first)
    /// and returns it as a new list; `nextEdge`/`nextNode` receive the alternative left at the
    /// node where it closed (null when none).
    GSList* DivideLoop(std::list<CEdgeData*>& path, CVertexData*& nextNode, CEdgeData*& nextEdge);
    /// Orients the edge as the first of its faces that runs through both its ends in
    /// succession; false when none does.
    bool Adjust_Edge_direction(CEdgeData* edge);
    /// The end of the edge that is not `node`; null when that end is marked.
    CVertexData* FindTravelNextVertex(CVertexData* node, CEdgeData* edge);

    /// \name Hole triangulation (DataProjectDFS_Algorithm_HoleFill.cpp)
    /// Closes the hole by cutting off its sharpest admissible corner until three edges remain.
    /// New triangles enter the face set (vectors rebuilt at the end) and are prepended to
    /// `newFaces`; the loop list is freed. A triangle the surface refuses leaves its three
    /// edges marked. When no ear is admissible from the fifth pass on, the host is asked
    /// (text 743): OK cuts on without the ear test, Cancel leaves the rest open. A caller that
    /// opened the hole itself and must close it passes `askWhenStuck` false: it cuts on
    /// without asking. Loops of fewer than three edges are freed and change nothing.
    void Fill_Triangle_With_Input_Main(GSList* loop, CSurfaceData* surface, GSList*& newFaces,
                                       bool askWhenStuck = true);

    /// \name Fill-patch refinement (DataProjectDFS_Algorithm_Refine.cpp)
    /// Refines the patch (a list of faces, freed here) towards the edge lengths around it:
    /// centroid insertion and Delaunay edge swaps in passes. `limit` is a length in
    /// millimetres: the passes stop once 1.1 times the total length of the edges still to
    /// relax falls below it (0 runs until nothing changes). Returns the surface with its
    /// relations rebuilt; null for null.
    CSurfaceData* AutoFillHolePostProcess(CSurfaceData* surface, GSList* patch, double limit);
    /// Marks the patch edges and gives each patch node its local size (attach word -> a new
    /// double, the node prepended to `sizes`).
    void AutoPostStep1(CSurfaceData* surface, GSList* patch, GSList*& sizes);
    /// One pass of centroid insertion over the patch; frees the list and clears the pointer.
    /// True when a node was inserted or an edge swapped.
    bool Step2PatchingMesh(CSurfaceData* surface, GSList*& patch, GSList*& sizes);
    /// One relaxation pass over the edges; swapped entries are replaced by their new edges
    /// and removed afterwards. True when an edge was swapped.
    bool Step4RelaxAllInteriorEdge(CSurfaceData* surface, std::vector<CEdgeData*>& edges);
    /// Swaps the edge when each opposite node lies strictly inside the other face's
    /// circumcircle; `swapped` and `newEdge` report it. Returns the surface.
    CSurfaceData* AfterAddTriangleReleaxEdge(CSurfaceData* surface, CEdgeData* edge, bool& swapped,
                                             CEdgeData*& newEdge);
    /// A new node (the caller deletes it) at the face's circumcentre, or at the centre of its
    /// box when its corners are collinear.
    CVertexData* CalgtsTriangle_CircumCenter(CTriangleData* face);
    /// True when `test` lies strictly closer to `centre` than `onCircle`.
    bool PointIsInSideCircle(const Vec3f& centre, const Vec3f& onCircle, const Vec3f& test);

    /// \name Filling all holes (DataProjectDFS_Algorithm_FillAllHole.cpp)
    /// Fills every hole by ear cutting and has the adaptive remesher rebuild all fill
    /// triangles together; rebuilds the vectors and drops the display arrays. False when the
    /// remesher run failed (the holes stay filled by the ear triangles) or for null.
    bool FillAllHole(CSurfaceData* surface);
    /// Fills the hole through each edge of `edges` in turn, as SearchHoleWithDFS_Algorithm_Main
    /// and then Fill_Triangle_With_Input_Main would: an edge that has two faces by its turn, or
    /// whose walk finds no loop of three edges or more, is passed over. The surface's marks
    /// are cleared once, then only around the hole just walked, and the vectors are not
    /// rebuilt: the work is the surface once plus the holes' neighbourhoods, not the surface
    /// per hole. New faces are prepended to `newFaces`; the caller rebuilds the vectors
    /// (HastableUpdataVector) before reading them. Returns the number of loops filled.
    int FillHolesThrough(const std::vector<CEdgeData*>& edges, CSurfaceData* surface,
                         GSList*& newFaces, bool askWhenStuck = true);
    /// Replaces the patch faces by the remesher's triangles (target size h in millimetres
    /// inside the patch; every other face is kept, the same object). The list stays the
    /// caller's. False, with the surface unchanged, when the work files cannot be written,
    /// the program is missing, fails or crashes, or its result is missing or unreadable.
    bool RefineFillHoleWithAdaptiveMeshTool(CSurfaceData* surface, GSList* patch, double h);
};
