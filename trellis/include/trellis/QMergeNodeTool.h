// CQMergeNodeTool: picks vertices of a quad surface (CQUSurface) in the host's view and merges
// them. The selection is the vertices' m_Flag, kept in the surface between the host's calls.
// No state of its own.
#pragma once

#include <list>

#include "win/Bitmap.h"

class CQUSurface;
class CQVertex;
class CQEDGE;

class CQMergeNodeTool {
public:
    /// \name Selection
    /// The vertices whose codes the picture drawn by CDisplayQMesh::DrawForSelctPoint_Visible
    /// shows under the window rectangle (x0, y0)-(x1, y1) are selected, or cleared with
    /// `clear`. Returns the number of selected vertices of the vertex vector (0 for null).
    int ReadSelect_Visible(CQUSurface* surface, HBITMAP& picture, int x0, int y0, int x1, int y1,
                           bool clear);
    /// Appends the selected vertices in breadth-first order from the first; true when every
    /// ring up to the last one found holds a selected vertex (false for one selected vertex or
    /// a null surface). Every flag is as before afterwards. Needs relations.
    bool SearchMergeMarkNodeList(std::list<CQVertex*>& list, CQUSurface* surface);

    /// \name Merging (need relations; false, with nothing changed, when no vertex is selected)
    /// The selected vertices become one new vertex at their centroid: a triangle with two or
    /// three merged corners and a quadrangle with three or four, or with two opposite ones, are
    /// deleted; a quadrangle with two adjacent ones becomes a triangle; one of two faces that
    /// become equal is deleted. Relations and the face table are rebuilt.
    bool MergeSelectNode(CQUSurface* surface);
    /// The same on the face table: every face with two or more selected corners is deleted, the
    /// others are re-pointed to the new vertex. Needs the face table; the vertex vector is
    /// rebuilt from the faces.
    bool TMergeMarkNode(CQUSurface* surface);
    /// Puts `kept` in place of `removed` (deleted), removing first the faces that would
    /// collapse. False when an edge merged into an existing one carried other than one face
    /// (the message box "some problem"; the merge still completes), and, with nothing changed,
    /// for null or equal vertices or when the collapse would leave `kept` without faces.
    bool ReplaceNode(CQVertex* kept, CQVertex* removed, CQUSurface* surface);
    /// Leaves the mesh as it is.
    void ReplaceNode_GTSMethod(CQVertex* kept, CQVertex* removed, CQUSurface* surface);
    /// True when `vertex` is a corner of one of the edge's faces.
    bool CheckEdgeFaceNodeIsTheSame(CQEDGE* edge, CQVertex* vertex, CQVertex* unused);
};
