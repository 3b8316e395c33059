/*
 * Lets the user pick faces of a quad surface on screen, delete the picked ones and see them
 * highlighted. The face flag m_Flag is the shared state: both selection methods set or clear it,
 * the shaded displays show it as the complement colour, and deletion removes the flagged faces.
 * Both selections identify a face by its position in m_FaceArray, so that vector must not change
 * between drawing the faces for picking and reading the result.
 */
#include "trellis/DelQuadMeshTool.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "lumivex/GLConfig.h"
#include "quad/internal/PictureCodes.h"
#include "trellis/DisplayQMesh.h"
#include "trellis/QUSurface.h"

namespace {

// The selected faces of the face vector.
int CountSelected(const CQUSurface* s) {
    int n = 0;
    for (const CQFACE* f : s->m_FaceArray) n += f->m_Flag;
    return n;
}

// A Windows colour value, or its complement (each byte inverted).
void SetColour(unsigned long colour, bool complement) {
    // The low byte is red: 0x0000FF gives (255, 0, 0) and its complement (0, 255, 255). Bits above
    // the third byte are flipped too, but the masks drop them.
    if (complement) colour = ~colour;
    glColor3ub(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void BeginShaded(bool offset) {
    if (offset) {
        // Pushes filled polygons slightly back in depth, so that lines drawn at the same place are
        // not hidden by them.
        glPolygonOffset(1.0, 1.0);
        glEnable(GL_POLYGON_OFFSET_FILL);
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    }
}

}  // namespace

int CDelQuadMeshTool::SelectObjects(CQUSurface* surface, CPoint centre, CPoint size, int,
                                    GLConfig& view, bool clear) {
    if (!surface || surface->m_FaceArray.empty()) return surface ? CountSelected(surface) : 0;
    // 1. A record of one name per face fits the buffer whatever is hit.
    const GLsizei capacity = static_cast<GLsizei>(4 * surface->m_FaceArray.size());
    // A record holds the name count, two depths and the names: 4 words with one name, so 10 faces
    // need at most 40.
    std::vector<GLuint> buffer(capacity, 1);
    glSelectBuffer(capacity, buffer.data());
    glViewport(0, 0, view.m_ViewWidth, view.m_ViewHeight);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // 2. The pick region.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window y grows downwards and GL y upwards, hence the subtraction. A zero extent becomes 1
    // because gluPickMatrix needs positive sizes.
    gluPickMatrix(centre.x, viewport[3] - centre.y, size.x ? size.x : 1, size.y ? size.y : 1,
                  viewport);
    glOrtho(view.m_Left, view.m_Right, view.m_Bottom, view.m_Top, view.m_Near, view.m_Far);
    // 3. Every face under its index.
    glRenderMode(GL_SELECT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0.0, 1.0);
    // Culled polygons give no hits, so culling must be off to reach faces of either orientation.
    glDisable(GL_CULL_FACE);
    view.RotateAndTranslate();
    glInitNames();
    // glLoadName replaces the top of the name stack and fails on an empty one, so a placeholder is
    // pushed first.
    glPushName(0xFFFFFFFFu);
    GLConfig unused;
    CDisplayQMesh().DrawForSelctFace_Through(surface, unused);
    // 4. The hits; the host's drawing goes on in model-view mode.
    const GLint hits = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // On buffer overflow glRenderMode returns a negative count; the loop is then skipped and the
    // flags stay unchanged.
    size_t at = 0;
    for (GLint h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
        const GLuint names = buffer[at];
        if (names == 0 || at + 3 + names > buffer.size()) break;
        const GLuint index = buffer[at + 2 + names];
        if (index < surface->m_FaceArray.size()) surface->m_FaceArray[index]->m_Flag = !clear;
        at += 3 + names;
    }
    return CountSelected(surface);
}

int CDelQuadMeshTool::ReadSelect_Visible(CQUSurface* surface, HBITMAP& picture, int x0, int y0,
                                         int x1, int y1, bool clear) {
    if (!surface) return 0;
    // Code 1 means face 0. Code 0 wraps to the largest 32-bit value when 1 is subtracted and fails
    // the range test.
    for (uint32_t code : trellis_internal::SelectionCodesInRectangle(picture, x0, y0, x1, y1))
        if (code - 1 < surface->m_FaceArray.size()) surface->m_FaceArray[code - 1]->m_Flag = !clear;
    return CountSelected(surface);
}

void CDelQuadMeshTool::ExecuteDeleteFunction(CQUSurface* surface) {
    if (!surface) return;
    std::vector<CQFACE*> selected, kept;
    for (CQFACE* f : surface->m_FaceArray) (f->m_Flag ? selected : kept).push_back(f);
    if (selected.empty()) return;
    // The vector is cut down before the table is compared with it: with 3 of 10 faces selected, a
    // table of 10 differs from the 7 kept and is rebuilt.
    surface->m_FaceArray = kept;
    // The table holds the faces that stay; RemoveFace then only unhooks the selected ones.
    if (!surface->m_FaceTable || g_hash_table_size(surface->m_FaceTable) != kept.size())
        surface->UpdataHastable();
    for (CQFACE* f : selected) surface->RemoveFace(f);
    surface->HastableUpdataVector();
}

void CDelQuadMeshTool::DisplayFace(CQUSurface* surface, GLConfig&, unsigned long front,
                                   unsigned long back, bool offset) {
    if (!surface) return;
    BeginShaded(offset);
    for (CQFACE* f : surface->m_FaceArray) {
        SetColour(front, f->m_Flag);
        f->DisplayFace();
    }
    for (CQFACE* f : surface->m_FaceArray) {
        // A selected face shows the complement of the front colour on its back too.
        if (f->m_Flag)
            SetColour(front, true);
        else
            SetColour(back, false);
        f->DisplayFace_Back();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void CDelQuadMeshTool::DisplayFace(CQUSurface* surface, GLConfig&, unsigned long colour,
                                   bool offset) {
    if (!surface) return;
    BeginShaded(offset);
    for (CQFACE* f : surface->m_FaceArray) {
        SetColour(colour, f->m_Flag);
        f->DisplayFace_Back_Front();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void CDelQuadMeshTool::DisplayWire(CQUSurface* surface, GLConfig&, unsigned long colour) {
    if (!surface || surface->m_FaceArray.empty()) return;
    SetColour(colour, false);
    for (CQFACE* f : surface->m_FaceArray) f->DisplayFaceWire();
}
