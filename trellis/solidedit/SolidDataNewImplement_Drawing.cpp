// Drawing of volume meshes from their display arrays or buffer objects: filled, wireframe or
// see-through, two draw calls per solid (triangles, quadrangles).
#include <GL/gl.h>

#include "corvane/DataModelGlobals.h"
#include "corvane/VboArray.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

namespace {

constexpr GLfloat kWireframeWidth = 1.5f;

// Sets lighting by the host's lighting mode: wireframe -1 and 0 off, 1 on; filled -1 off, 0
// and 1 on (the host shows no other wish for 1); any other value leaves it alone.
void ApplyLighting(bool wireframe, char mode) {
    if (mode != -1 && mode != 0 && mode != 1) return;
    const bool on = wireframe ? mode == 1 : mode != -1;
    if (on)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

// Puts a capability back as it was.
void Restore(GLenum capability, bool wasOn) {
    if (wasOn)
        glEnable(capability);
    else
        glDisable(capability);
}

// Binds a buffer to GL_ARRAY_BUFFER through the data model's entry point.
void Bind(unsigned int id) {
    // The entry point is a function pointer that may be null; the call then leaves the current
    // binding as it is.
    if (lpfnGLBindBufferARB) lpfnGLBindBufferARB(GL_ARRAY_BUFFER, id);
}

// The client-array draw of DrawEachSolid and DrawTransparent: triangles, then quadrangles;
// filled with normals and, when `colours`, the per-vertex colours.
void DrawClientArrays(const CSolidDataNew& s, bool wireframe, bool colours) {
    // The triangle colours decide for both parts whether the colour array is switched on.
    const bool withColours = !wireframe && colours && s.m_TriColor;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (!wireframe) glEnableClientState(GL_NORMAL_ARRAY);
    if (withColours) glEnableClientState(GL_COLOR_ARRAY);
    struct Part {
        const float* normals;
        const uint8_t* colours;
        const float* vertices;
        GLenum mode;
        GLsizei vertexCount;
    };
    // The arrays are drawn without indices, so each corner has its own entry: 10 triangles and 4
    // quadrangles give 30 and 16 vertices.
    const Part parts[2] = {
        {s.m_TriNormal, s.m_TriColor, s.m_TriVertex, GL_TRIANGLES, 3 * s.m_TriangleCount},
        {s.m_QuadNormal, s.m_QuadColor, s.m_QuadVertex, GL_QUADS, 4 * s.m_QuadCount}};
    for (const Part& p : parts) {
        if (!p.vertices || p.vertexCount <= 0) continue;
        if (!wireframe) glNormalPointer(GL_FLOAT, 0, p.normals);
        if (withColours && p.colours) glColorPointer(3, GL_UNSIGNED_BYTE, 0, p.colours);
        glVertexPointer(3, GL_FLOAT, 0, p.vertices);
        glDrawArrays(p.mode, 0, p.vertexCount);
    }
    // Client states outlive the call, so each one enabled above is switched off under the same
    // condition.
    glDisableClientState(GL_VERTEX_ARRAY);
    if (!wireframe) glDisableClientState(GL_NORMAL_ARRAY);
    if (withColours) glDisableClientState(GL_COLOR_ARRAY);
}

}  // namespace

// Draws one solid from client arrays, or hands over to DrawEachSolid_VBO, which saves and restores
// the lighting itself. A null solid draws nothing.
void CSolidDataNewImplement::DrawEachSolid(CSolidDataNew* solid, bool wireframe,
                                           char lightingMode) {
    if (!solid) return;
    // Set before the branch because DrawEachSolid_VBO sets no line width of its own.
    if (wireframe) glLineWidth(kWireframeWidth);
    if (m_is_vbo_use) {
        DrawEachSolid_VBO(solid, wireframe, lightingMode);
        return;
    }
    const bool lighting = glIsEnabled(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    if (!wireframe) glShadeModel(GL_FLAT);
    ApplyLighting(wireframe, lightingMode);
    // Missing triangle normals mean the display arrays are still to be built; this must come
    // before DrawClientArrays, which only reads them.
    if (!solid->m_TriNormal) ExtractDisplayMesh(solid, 100, 0, 100, 0, 100, 0);
    DrawClientArrays(*solid, wireframe, true);
    Restore(GL_LIGHTING, lighting);
}

// Draws from the solid's six buffer objects, called by DrawEachSolid and DrawTransparent. Lighting
// and line smoothing are read first, so that the end can put them back.
void CSolidDataNewImplement::DrawEachSolid_VBO(CSolidDataNew* solid, bool wireframe,
                                               char lightingMode) {
    if (!solid) return;
    const bool lighting = glIsEnabled(GL_LIGHTING);
    const bool smooth = glIsEnabled(GL_LINE_SMOOTH);
    if (wireframe) {
        glDisable(GL_LINE_SMOOTH);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        glEnable(GL_AUTO_NORMAL);
        glEnable(GL_NORMALIZE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_FLAT);
        // With lighting on, OpenGL ignores vertex colours unless they are routed into the
        // material.
        glEnable(GL_COLOR_MATERIAL);
    }
    ApplyLighting(wireframe, lightingMode);
    // One normal buffer is enough to skip the extraction, since a mesh may have only triangles or
    // only quadrangles.
    if (!m_DataSurfaceTool.IsVBO(solid->m_VboId[2]) && !m_DataSurfaceTool.IsVBO(solid->m_VboId[3]))
        ExtractDisplayMesh(solid, 100, 0, 100, 0, 100, 0);
    const bool triColours = !wireframe && m_DataSurfaceTool.IsVBO(solid->m_VboId[0]);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (!wireframe) glEnableClientState(GL_NORMAL_ARRAY);
    // Buffers: colours 0 and 1, normals 2 and 3, vertices 4 and 5 (triangles first).
    const GLenum modes[2] = {GL_TRIANGLES, GL_QUADS};
    // Read after the extraction, which may have just produced the display mesh.
    const GLsizei counts[2] = {3 * solid->m_TriangleCount, 4 * solid->m_QuadCount};
    for (int part = 0; part < 2; ++part) {
        if (!wireframe) {
            // A gl*Pointer call takes the buffer bound at that moment and reads its null pointer
            // as offset 0, so each Bind must come directly before its pointer call. The quadrangle
            // part (1) uses buffers 3, 1 and 5.
            Bind(solid->m_VboId[2 + part]);
            glNormalPointer(GL_FLOAT, 0, nullptr);
            if (m_DataSurfaceTool.IsVBO(solid->m_VboId[part])) {
                glEnableClientState(GL_COLOR_ARRAY);
                Bind(solid->m_VboId[part]);
                glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
            }
        }
        Bind(solid->m_VboId[4 + part]);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        if (counts[part] > 0 && m_DataSurfaceTool.IsVBO(solid->m_VboId[4 + part]))
            glDrawArrays(modes[part], 0, counts[part]);
    }
    // With a buffer still bound, a later client-array draw would have its memory addresses read as
    // buffer offsets.
    Bind(0);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (!wireframe) glDisableClientState(GL_NORMAL_ARRAY);
    if (triColours || (!wireframe && m_DataSurfaceTool.IsVBO(solid->m_VboId[1])))
        glDisableClientState(GL_COLOR_ARRAY);
    Restore(GL_LIGHTING, lighting);
    Restore(GL_LINE_SMOOTH, smooth);
}

// Draws the solid blended with the given factors, through either drawing path.
void CSolidDataNewImplement::DrawTransparent(CSolidDataNew* solid, bool wireframe,
                                             unsigned int sourceFactor,
                                             unsigned int destinationFactor) {
    if (!solid) return;
    glEnable(GL_BLEND);
    // Without depth writes the faces are still tested against what is drawn, but do not hide what
    // lies behind them from later draws.
    glDepthMask(GL_FALSE);
    glBlendFunc(sourceFactor, destinationFactor);
    if (m_is_vbo_use) {
        // Mode 0 gives the same lighting as the other branch: off for wireframe, on for filled.
        DrawEachSolid_VBO(solid, wireframe, 0);
    } else {
        const bool lighting = glIsEnabled(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
        if (wireframe) {
            glDisable(GL_LIGHTING);
        } else {
            glShadeModel(GL_FLAT);
            glEnable(GL_LIGHTING);
        }
        if (!solid->m_TriNormal) ExtractDisplayMesh(solid, 100, 0, 100, 0, 100, 0);
        // No colour arrays: the whole solid takes the host's colour and alpha.
        DrawClientArrays(*solid, wireframe, false);
        Restore(GL_LIGHTING, lighting);
    }
    // These states get fixed values, not their earlier ones: a caller that had blending or polygon
    // offset on must enable it again.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}
