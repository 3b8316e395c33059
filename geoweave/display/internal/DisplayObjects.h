// What the drawing and the pickers share: which objects take part, the order of the mould
// blocks, and how a triangulation node reaches OpenGL.
#pragma once

#include <GL/gl.h>

#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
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
