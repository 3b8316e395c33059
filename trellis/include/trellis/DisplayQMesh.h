// CDisplayQMesh: draws a quad surface (CQUSurface) into the host's OpenGL view, and the coded
// passes whose read-back picture the selection tools use (CDelQuadMeshTool,
// CQMergeNodeTool). No state of its own; a current context is needed for every call.
//
// Colours are Windows colour values: red in the low byte, then green, then blue; the
// complement inverts each byte. Selection code: the face or vertex at index i (face vector or
// vertex vector) is drawn in the colour whose red + 256 green + 65536 blue is i + 1; black is
// nothing.
#pragma once

#include <glib.h>

#include "corvane/Vec3f.h"

class CQUSurface;
class GLConfig;
struct GLUquadric;

class CDisplayQMesh {
public:
    /// \name Shaded faces and outlines (nothing for a null surface)
    /// Front sides in `front`, then back sides in `back`; with `offset` the fill is pushed
    /// back by glPolygonOffset(1, 1), without it the polygon mode is set to points.
    void DisplayQMeshFace(CQUSurface* surface, unsigned long front, unsigned long back,
                          bool offset);
    /// Both sides in one colour.
    void DisplayQMeshFace(CQUSurface* surface, unsigned long colour, bool offset);
    /// Face outlines one pixel wider than the thinnest line; the polygon mode stays GL_LINE.
    void DisplayQMeshWire(CQUSurface* surface, unsigned long colour);
    /// The vertices as large smooth points, selected ones (m_Flag) in the complement.
    void DrawForMergeNode_Node(unsigned long colour, CQUSurface* surface);

    /// \name Selection passes
    /// Every face under its index as OpenGL selection name.
    void DrawForSelctFace_Through(CQUSurface* surface, GLConfig& view);
    /// Every face in its selection code. Shows "Too Large" and stops past code 16,711,679.
    void DrawForSelctFace_Visible(CQUSurface* surface, GLConfig& view);
    /// Rebuilds the vertex vector in order of first use over the faces, draws every vertex as
    /// a point in its selection code and the faces black behind them (so hidden vertices stay
    /// hidden). Leaves no attach word set. "Too Large" as above.
    void DrawForSelctPoint_Visible(CQUSurface* surface, GLConfig& view);

    /// \name Markers
    /// One ball of `radius` at the position.
    void DrawNodeWithBall(GLUquadric* quadric, Vec3f* position, unsigned long colour, int slices,
                          int stacks, double radius);
    /// The edges without exactly two faces, red and wide, once per face slot holding them.
    void DrawSurfaceHole_WithEdge(CQUSurface* surface);
    /// The edges of the table (values CQEDGE*), red and wide; the line width is left wide.
    void DrawSurfaceHole_WithEdge(GHashTable* edges);
};
