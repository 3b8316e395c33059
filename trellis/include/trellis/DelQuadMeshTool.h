// CDelQuadMeshTool: picks faces of a quad surface (CQUSurface) in the host's OpenGL view,
// draws them with the selection shown, and deletes the selected ones. The selection is the
// faces' m_Flag, kept in the surface between the host's calls. No state of its own.
//
// Colours are Windows colour values (red in the low byte); a selected face is drawn in the
// complement of the colour.
#pragma once

#include "mfc/Geometry.h"
#include "win/Bitmap.h"

class CQUSurface;
class GLConfig;

class CDelQuadMeshTool {
public:
    /// \name Selection (each returns the number of selected faces of the face vector)
    /// Through the model: every face drawn under the pick region (`centre` in window pixels,
    /// y downward; a `size` of 0 counts as 1 pixel) is selected, or cleared with `clear`,
    /// visible or hidden. Uses the view's size, extents and RotateAndTranslate; leaves the
    /// model-view matrix mode current. 0 for a null surface.
    int SelectObjects(CQUSurface* surface, CPoint centre, CPoint size, int unused, GLConfig& view,
                      bool clear);
    /// Only visible faces: the codes of the picture drawn by
    /// CDisplayQMesh::DrawForSelctFace_Visible under the window rectangle (x0, y0)-(x1, y1).
    int ReadSelect_Visible(CQUSurface* surface, HBITMAP& picture, int x0, int y0, int x1, int y1,
                           bool clear);

    /// \name Editing
    /// Removes the selected faces, with the edges and vertices left without faces. Nothing for
    /// a null surface or an empty selection.
    void ExecuteDeleteFunction(CQUSurface* surface);

    /// \name Drawing (nothing for a null surface)
    void DisplayFace(CQUSurface* surface, GLConfig& view, unsigned long front, unsigned long back,
                     bool offset);
    void DisplayFace(CQUSurface* surface, GLConfig& view, unsigned long colour, bool offset);
    void DisplayWire(CQUSurface* surface, GLConfig& view, unsigned long colour);
};
