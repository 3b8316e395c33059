// Putting a point into a triangle mesh as a node: reuse a node already close to it, split the
// edge it lies on, or split the face it lies in. A series of insertions into one target keeps,
// per face of the starting mesh, the list of faces that replaced it, so that a later point whose
// best starting face has been split lands in the nearest live descendant.
//
// Bookkeeping of a series (InsertionSeries makes and frees it):
// - face numbers: every face of the target carries its number (1 .. face count, face-vector
//   order) in its attach word; a face made by a split inherits the number of the face it
//   replaced;
// - descendant lists: entry k (k >= 1) lists every face that descends from face k, newest
//   first; entry 0 is unused;
// - split-face table: face -> GINT_TO_POINTER(face number) of every face that was split (or
//   that surrounds a reused node);
// - live-face table: face -> face of the faces made by splits that were not split again;
// - tracked-edge table (optional): edge -> surface of edges whose halves stay tracked.
//
// Faces are removed after the faces replacing them are made. With an undo record they are
// detached and the record owns them (kind-1 steps; new faces kind 2, moved nodes kind 0);
// without one they are freed, so a split-face key may then be a freed address that a later
// face reuses: a series that looks faces up by identity passes an undo record (InsertionSeries
// keeps a private one when the caller has none).
#pragma once

#include <glib.h>

#include <memory>
#include <vector>

#include "corvane/DataModel.h"
#include "trellis/Undo_CSurfaceData.h"

namespace overlap_internal {

using DescendantLists = std::vector<GSList*>;

/// \name The tracked forms
/// The node that now stands for p: an existing node of the chosen face within 0.1 h of p
/// (moved onto p), or a new node on the edge or inside the face. The face is the start face,
/// or its nearest live descendant when the start face was split, or (without a start face or
/// either table) the face nearest p. h is the size hint, or the target's shortest edge when
/// the hint is above half the largest double. Null when the target has no faces, or when the
/// face could not be split (a quadrangle).
CVertexData* InsertPointIntoSurface(const Vec3f& p, CSurfaceData* target, DescendantLists* lists,
                                    GHashTable* trackedEdges, GHashTable* splitFaces,
                                    GHashTable* liveFaces, CTriangleData* startFace,
                                    double sizeHint, CUndo_CSurfaceData* undo);
/// A new node at p on the face: on the side p projects onto (within a hundredth of the
/// shortest side), that side's edge is split; otherwise the face is split in three. Null
/// (nothing changed) for a quadrangle or a side without an edge.
CVertexData* InsertPointIntoFaceTracked(CTriangleData* face, const Vec3f& p, CSurfaceData* surface,
                                        DescendantLists* lists, GHashTable* trackedEdges,
                                        GHashTable* splitFaces, GHashTable* liveFaces,
                                        CUndo_CSurfaceData* undo);
/// Every face g of the edge becomes the triangles (a, b, v) of its two other sides; v is a
/// node not yet in the surface. The surface.
CSurfaceData* SplitEdgeAtNodeTracked(CTriangleData* face, CVertexData* v, CEdgeData* edge,
                                     CSurfaceData* surface, DescendantLists* lists,
                                     GHashTable* trackedEdges, GHashTable* splitFaces,
                                     GHashTable* liveFaces, CUndo_CSurfaceData* undo);

/// \name The forms without descendant lists
/// As the tracked forms, the split-face table mapping a face to itself; each ends by
/// rebuilding the surface's vectors from its face set.
CVertexData* InsertPointIntoFace(CTriangleData* face, const Vec3f& p, CSurfaceData* surface,
                                 GHashTable* trackedEdges, GHashTable* splitFaces,
                                 GHashTable* liveFaces, CUndo_CSurfaceData* undo);
CSurfaceData* SplitEdgeAtNode(CTriangleData* face, CVertexData* v, CEdgeData* edge,
                              CSurfaceData* surface, GHashTable* trackedEdges,
                              GHashTable* splitFaces, GHashTable* liveFaces,
                              CUndo_CSurfaceData* undo);

/// The bookkeeping of one series of insertions into a target: numbers the target's faces and
/// makes the lists and the two tables; on destruction frees them and rebuilds the target's
/// face and node vectors from its face set. Faces it removes stay alive until then (in the
/// caller's undo record, or in a private one that is released at the end).
class InsertionSeries {
public:
    InsertionSeries(CSurfaceData* target, CUndo_CSurfaceData* undo);
    ~InsertionSeries();
    InsertionSeries(const InsertionSeries&) = delete;
    InsertionSeries& operator=(const InsertionSeries&) = delete;

    /// InsertPointIntoSurface with this series' lists and tables.
    CVertexData* Insert(const Vec3f& p, CTriangleData* startFace, double sizeHint,
                        GHashTable* trackedEdges = nullptr);

private:
    CSurfaceData* m_Target;
    CUndo_CSurfaceData* m_Undo;
    std::unique_ptr<CUndo_CSurfaceData> m_Private;
    DescendantLists m_Lists;
    GHashTable* m_Split;
    GHashTable* m_Live;
};

}  // namespace overlap_internal
