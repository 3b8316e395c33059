// What the drawing and the pickers share: which objects take part, the order of the mould
// blocks, and how a triangulation node reaches OpenGL.
#pragma once

#include <GL/gl.h>

#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <cstdint>

#include "corvane/DataModelGlobals.h"
#include "corvane/DsplayDataProject.h"
#include "corvane/SurfaceData.h"

namespace display_internal {

/// A CAD object not yet meshed that the data model shows and whose visible flag is set.
inline bool IsCandidate(const CSurfaceData* object) {
    return CDsplayDataProject::IsMeshDataDisplay(object) && object->m_bVisible &&
           object->m_State == CSurfaceData::kCadNotMeshed;
}

/// Mould blocks (even codes from 0, heaters with even codes included) come after the others.
inline bool IsMouldBlock(int domainCode) { return domainCode >= 0 && domainCode % 2 == 0; }

/// Whether byte k - 1 of a selection array of `count` bytes is set; keys past the array are
/// not selected.
inline bool IsKeySelected(const bool* flags, int count, int key) {
    return flags != nullptr && key >= 1 && key <= count && flags[key - 1];
}

/// The smallest smooth line width of the implementation.
inline GLfloat SmallestLineWidth() {
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_LINE_WIDTH_RANGE, range);
    return range[0];
}

/// Node i of a triangulation moved by its location and scaled for the view.
inline void VertexOfNode(const Poly_Triangulation& triangulation, int i,
                         const TopLoc_Location& location) {
    gp_Pnt p = triangulation.Node(i);
    if (!location.IsIdentity()) p.Transform(location.Transformation());
    glVertex3d(p.X() * m_AddInDisplayScale, p.Y() * m_AddInDisplayScale,
               p.Z() * m_AddInDisplayScale);
}

/// The triangulation of a face of a face map and its location; null without one.
inline Handle(Poly_Triangulation)
    FaceTriangulation(const TopoDS_Shape& face, TopLoc_Location& location) {
    return BRep_Tool::Triangulation(TopoDS::Face(face), location);
}

/// The triangles in stored order: each its own GL_POLYGON with `ownPolygons`, else three
/// vertices each inside the caller's GL_TRIANGLES block.
inline void EmitTriangles(const Poly_Triangulation& triangulation, const TopLoc_Location& location,
                          bool ownPolygons) {
    for (int t = 1; t <= triangulation.NbTriangles(); ++t) {
        int node[3];
        triangulation.Triangle(t).Get(node[0], node[1], node[2]);
        if (ownPolygons) glBegin(GL_POLYGON);
        for (int i : node) VertexOfNode(triangulation, i, location);
        if (ownPolygons) glEnd();
    }
}

/// One GL_LINE_STRIP along an edge: its polygon on a triangulation when it has one, else
/// `samples` + 1 points of its curve. Degenerated edges draw nothing.
inline void DrawEdgeStrip(const TopoDS_Edge& edge, int samples) {
    if (BRep_Tool::Degenerated(edge)) return;
    Handle(Poly_PolygonOnTriangulation) polygon;
    Handle(Poly_Triangulation) triangulation;
    TopLoc_Location location;
    BRep_Tool::PolygonOnTriangulation(edge, polygon, triangulation, location);
    glBegin(GL_LINE_STRIP);
    if (!polygon.IsNull() && !triangulation.IsNull()) {
        const TColStd_Array1OfInteger& nodes = polygon->Nodes();
        for (int i = nodes.Lower(); i <= nodes.Upper(); ++i)
            VertexOfNode(*triangulation, nodes(i), location);
    } else {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        for (int i = 0; !curve.IsNull() && i <= samples; ++i) {
            const gp_Pnt p = curve->Value(first + (last - first) * i / samples);
            glVertex3d(p.X() * m_AddInDisplayScale, p.Y() * m_AddInDisplayScale,
                       p.Z() * m_AddInDisplayScale);
        }
    }
    glEnd();
}

/// Sets a 0x00BBGGRR colour, opaque or with alpha 50 of 255.
inline void SetColour(uint32_t colour, bool translucent) {
    const auto r = static_cast<GLubyte>(colour & 0xFF);
    const auto g = static_cast<GLubyte>((colour >> 8) & 0xFF);
    const auto b = static_cast<GLubyte>((colour >> 16) & 0xFF);
    if (translucent)
        glColor4ub(r, g, b, 50);
    else
        glColor3ub(r, g, b);
}

}  // namespace display_internal
