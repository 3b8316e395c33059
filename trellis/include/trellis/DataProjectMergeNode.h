// CDataProjectMergeNode: welding surface nodes. The host (or node picking) marks nodes by
// their mark byte; a merge collapses every marked node of a surface into one new node,
// re-points the faces that keep one of them, removes the faces that would collapse and, in the
// plain forms, the pairs of faces that become copies of each other. The automatic merge welds
// the ends of every edge shorter than a tolerance.
//
// The class holds no data. The surfaces' relations must be built; every operation keeps them
// consistent (the automatic merge rebuilds them at its end). Nodes that cannot be merged (not
// reached through the relations, or corners of a quadrangle whose four corners are all marked)
// stay marked in the surface and are reported in one host log line per call.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"
#include "corvane/SurfaceDataUndo.h"
#include "mfc/Array.h"
#include "mfc/Geometry.h"

class GLConfig;

class CDataProjectMergeNode {
public:
    using Surfaces = CArray<CSurfaceData*, CSurfaceData*>;

    /// Host log texts: marked nodes left after a merge, and duplicate faces freed by the
    /// four-argument merge; each is sent once per call, followed by the count.
    static constexpr const wchar_t* kUnmergedText = L"some vertex error";
    static constexpr const wchar_t* kDuplicateText = L"Delete Repat Triangles";

    /// Merges the marked nodes of `surface` into one node at their centroid. Faces with two
    /// or three merged corners are removed, faces that become copies of each other are removed
    /// in pairs. The array is not used. Returns false.
    bool ExecuteMergeNode(Surfaces& unused, CSurfaceData* surface);
    /// As above, rebuilding stale relations first; `freedNodes` receives the nodes freed by
    /// face removal, `freedEdges` is emptied (both created by the caller, direct hashing).
    bool ExecuteMergeNode(Surfaces& unused, CSurfaceData* surface, GHashTable* freedEdges,
                          GHashTable* freedNodes);
    /// Merges the marked nodes of every surface (CAD objects not yet meshed are skipped) at one
    /// common point, the centroid of them all. A face keeping one merged corner whose opposite
    /// edge borders a face with a marked corner is removed with that face; no duplicate test.
    /// The display data of the touched surfaces is left deleted. Returns false.
    bool ExecuteMergeNode_New_NoConsiderDifferent(Surfaces& surfaces, CSurfaceData* unused);
    /// Replays a recorded merge: the nodes of the record's node tables are marked and replaced,
    /// in the faces of each face table, by one node per surface at their common centroid.
    /// The replaced nodes stay allocated (the record refers to them). Returns true.
    bool ExecuteMergeNode_New_NoConsiderDifferent_WithUndoData(Surfaces& unused,
                                                               CSurfaceData* unusedSurface,
                                                               CSurfaceDataUndo* record);
    /// As the replay above, with the merged node at `position`, re-pointing the corners whose
    /// node has a non-zero attach word, and rebuilding the draw arrays. Returns true.
    bool ExecuteMergeNode_New_NoConsiderDifferent_WithUndoData_WithInputCoordinate(
        CSurfaceDataUndo* record, Vec3f position);
    /// Welds the ends of each edge strictly shorter than `tolerance`, one edge at a time,
    /// rescanning from the first face after every merge; clears all marks and attach words
    /// first and rebuilds the relations and draw arrays at the end. Returns the surface.
    CSurfaceData* ExecuteAutoMergeNode_Sub(CSurfaceData* surface, double tolerance);
    /// ExecuteAutoMergeNode_Sub on every visible surface of the array. Returns true.
    bool ExecuteAutoMergeNode(Surfaces& surfaces, double tolerance);

    /// \name Edge-collapse passes (DataProjectMergeNode_Passes.cpp)
    /// Each pass walks the face vector and collapses every edge strictly shorter than the
    /// tolerance whose nodes no earlier collapse of the pass has marked: the survivor takes
    /// the place of the other node in every face around it, the faces on the edge and the
    /// pairs of faces around its opposite corners that become copies of each other are freed.
    /// The relations are rebuilt after each pass that collapsed something; passes repeat until
    /// one collapses nothing. Mark bytes and attach words are cleared at the start of every
    /// pass; afterwards the nodes' marks are those of the last pass. The relations must be
    /// built. Each returns the surface it was given.
    /// The plain passes: the first node of an edge survives at the edge's midpoint. The second
    /// tolerance is not used.
    CSurfaceData* ExecuteAutoMergeNodeWithRebuildAlgorithm(CSurfaceData* surface, double tolerance,
                                                           double unused);
    /// Guarded passes: an edge collapses only when a face on it has an aspect ratio above
    /// `aspectLimit` (CheckEdgeTriangleMaxAspectRatio) and not both its nodes belong to an
    /// overlap region; an overlap-region node survives and keeps its position, otherwise the
    /// first node survives at the midpoint. A progress bar (host text 588) estimates the work
    /// from the candidate edges of all faces, or only of marked faces with `markedOnly`.
    CSurfaceData* ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNode(
        CSurfaceData* surface, bool markedOnly, double tolerance, double aspectLimit);
    /// The guarded passes over the faces marked on entry only (their marks are set again on
    /// the faces that remain); with no marked face, the form above over all faces.
    CSurfaceData* ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNodeWithTriangleFlags(
        CSurfaceData* surface, double tolerance, double aspectLimit);
    /// The largest aspect ratio among the faces on the edge; 1000000.0 for an edge without
    /// faces.
    double CheckEdgeTriangleMaxAspectRatio(CEdgeData* edge);

    /// \name Picking nodes to merge (DataProjectMergeNode_Picking.cpp)
    /// Marks (mark byte 1) the nodes of the shown surfaces inside the window rectangle with
    /// corners `a` and `b` (pixels, y downward) and judges them. Mode 0 projects every shown
    /// node as stored (GLConfig::Trans3DTo2D) against the rectangle widened by 5 pixels on each
    /// side; any other mode draws the shown surfaces' faces in naming colours
    /// (DrawForSelctFace_Visible), reads the rectangle back, clamped to the viewport, and
    /// projects the corners (times m_AddInDisplayScale) of the faces seen there against the
    /// rectangle itself, so nodes behind other faces are not picked. Marks of the shown
    /// surfaces' nodes are cleared first. The relations must be built; the host's context
    /// must be current and match `view`.
    /// Answer, over all surfaces of the array (shown or not): 0 nothing marked (or, in the
    /// visible mode, one node only); 1 one marked node in mode 0, or marked nodes of one
    /// surface that form one cluster (each ring of the breadth-first walk from the last marked
    /// node holds a marked node until all are met); 2 marked nodes on two surfaces (`surface`
    /// is the second met) or apart. `surface` receives the surface of the marked nodes. The
    /// marks stay set whatever the answer.
    char GetNodeData_ForMergeNode(Surfaces& surfaces, CPoint a, CPoint b, GLConfig& view,
                                  CSurfaceData*& surface, int mode);
    /// Does nothing; 0.
    int LButtonUp(Surfaces& surfaces, CPoint a, CPoint b);
};
