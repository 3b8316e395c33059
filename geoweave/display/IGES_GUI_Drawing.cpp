// The facade's drawing calls: the required points, then the edges and faces through the
// drawing worker; the colour bars, host text and the GTS drawing callbacks.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gts.h>

#include <vector>

#include "corvane/DataModelGlobals.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "hostview/TextFont.h"
#include "lumivex/GLConfig.h"

namespace {

// The mesher's required points of side 0 as 10-pixel points, coloured by kind; lighting off
// while they are drawn.
void DrawRequiredPoints() {
    // Returning here leaves the lighting state alone. With a non-empty table, lighting is on after
    // the call whatever it was before, even when no point belongs to side 0.
    if (FacetorRestrictPtTable.IsEmpty()) return;
    glDisable(GL_LIGHTING);
    glPointSize(10.0f);
    glBegin(GL_POINTS);
    for (const FacetorRestrictPt& point : FacetorRestrictPtTable) {
        if (point.ObjectIndex != 0) continue;
        // These three tests cover kinds 0 to 2. A point of another kind sets no colour and is
        // drawn in the one current at that moment.
        if (point.Kind == 2) glColor3ub(0, 0, 255);
        if (point.Kind == 1) glColor3ub(0, 255, 0);
        if (point.Kind == 0) glColor3ub(255, 0, 255);
        // Table coordinates are in model units, so each is multiplied by the display scale. With a
        // scale of 0.5, a point at x = 10 is drawn at x = 5.
        glVertex3d(point.x * m_AddInDisplayScale, point.y * m_AddInDisplayScale,
                   point.z * m_AddInDisplayScale);
    }
    glEnd();
    glEnable(GL_LIGHTING);
}

// Line smoothing and width as the host had them, put back on every way out.
class LineStateScope {
public:
    // The constructor only reads state. width_ starts at 1.0, so the destructor still has a valid
    // width to set if the query writes nothing.
    LineStateScope() : smooth_(glIsEnabled(GL_LINE_SMOOTH)) { glGetFloatv(GL_LINE_WIDTH, &width_); }
    ~LineStateScope() {
        if (smooth_)
            glEnable(GL_LINE_SMOOTH);
        else
            glDisable(GL_LINE_SMOOTH);
        glLineWidth(width_);
    }
    // A copy would put the state back a second time, at the end of its own life, so copying is
    // ruled out.
    LineStateScope(const LineStateScope&) = delete;
    LineStateScope& operator=(const LineStateScope&) = delete;

private:
    GLboolean smooth_;
    GLfloat width_ = 1.0f;
};

// Steps 2 to 5 shared by Draw and Draw_Besides_Mold: blending off, both drawing flags on,
// the required points, the projection point's marker and the edges. False when an edge list
// could not be made: the entry then draws nothing more.
bool DrawPointsAndEdges(IGES_GUI& gui, CArray<CSurfaceData*>& objects, GLConfig& view,
                        bool skipRoutes, uint32_t edgeColour, uint32_t selectedEdgeColour) {
    glDisable(GL_BLEND);
    // Flag 1 stands for faces and flag 2 for edges. The flags outlive the drawing: OnLButtonUp
    // tests flag 1 before it picks faces, so a draw also opens face picking.
    gui.m_ViewFlags[1] = gui.m_ViewFlags[2] = true;
    DrawRequiredPoints();
    gui.DrawProjectPoint(view);
    if (!gui.m_ViewFlags[2]) return true;
    COCCGeometry worker;
    // The worker's result goes straight to the entry, which must stop on false and leave the faces
    // undrawn.
    return worker.DrawObjectEdges(objects, skipRoutes, edgeColour, selectedEdgeColour);
}

// A window point of the view unprojected at `depth`; false when the matrices do not invert.
bool WindowToModel(const GLConfig& view, double x, double y, double depth, double out[3]) {
    // This uses the matrices and viewport stored in the view, not those current in OpenGL. Window
    // y counts upwards from the bottom edge, as gluUnProject expects, so mouse coordinates would
    // have to be flipped first.
    return gluUnProject(x, y, depth, view.m_ModelView, view.m_Projection, view.m_Viewport, &out[0],
                        &out[1], &out[2]) == GL_TRUE;
}

// GTS leaves the object flag bits from GTS_USER_FLAG upwards to the application. The marks must be
// set on the vertices before the drawing callbacks below run.
bool IsMarked(GtsVertex* vertex) { return (GTS_OBJECT(vertex)->flags & GTS_USER_FLAG) != 0; }

// Emits one vertex and nothing else, so it has to run between glBegin and glEnd. The coordinates
// go out without m_AddInDisplayScale, unlike those of the required points.
void EmitVertex(GtsVertex* vertex) {
    const GtsPoint* p = GTS_POINT(vertex);
    glVertex3f(static_cast<GLfloat>(p->x), static_cast<GLfloat>(p->y), static_cast<GLfloat>(p->z));
}

}  // namespace

// Draws points, marker and edges first, then the faces with mould blocks blended. The edges come
// first because a failed edge list ends the whole drawing.
void IGES_GUI::Draw(CArray<CSurfaceData*>& objects, GLConfig& view, uint32_t edgeColour,
                    uint32_t selectedEdgeColour, uint32_t selectedFaceColour,
                    const uint32_t* cavityPalette, uint32_t cavityHighlight,
                    const uint32_t* insertPalette, uint32_t insertHighlight,
                    const uint32_t* coolingPalette, uint32_t coolingHighlight,
                    const uint32_t* mouldPalette, uint32_t mouldHighlight,
                    const uint32_t* heaterPalette, uint32_t heaterHighlight, bool skipRoutes,
                    bool translucentParts) {
    // While the mesher is busy the call ends before any OpenGL state, view flag or table is
    // touched.
    if (FacetorBusy) return;
    // Declared before the first drawing step so that its destructor also runs on the early return
    // below. The edge drawing changes both line width and smoothing.
    LineStateScope lines;
    if (!DrawPointsAndEdges(*this, objects, view, skipRoutes, edgeColour, selectedEdgeColour))
        return;
    if (m_ViewFlags[1]) {
        COCCGeometry worker;
        worker.Draw(objects, skipRoutes, selectedFaceColour, cavityPalette, cavityHighlight,
                    insertPalette, insertHighlight, coolingPalette, coolingHighlight, mouldPalette,
                    mouldHighlight, heaterPalette, heaterHighlight, translucentParts);
    }
}

// Same sequence as Draw, but the faces are opaque and mould blocks are left out of them. The edge
// step is shared with Draw and does not filter mould blocks.
void IGES_GUI::Draw_Besides_Mold(CArray<CSurfaceData*>& objects, GLConfig& view,
                                 uint32_t edgeColour, uint32_t selectedEdgeColour,
                                 uint32_t selectedFaceColour, const uint32_t* cavityPalette,
                                 uint32_t cavityHighlight, const uint32_t* insertPalette,
                                 uint32_t insertHighlight, const uint32_t* coolingPalette,
                                 uint32_t coolingHighlight, const uint32_t* mouldPalette,
                                 uint32_t mouldHighlight, const uint32_t* heaterPalette,
                                 uint32_t heaterHighlight, bool skipRoutes) {
    if (FacetorBusy) return;
    if (!DrawPointsAndEdges(*this, objects, view, skipRoutes, edgeColour, selectedEdgeColour))
        return;
    if (!m_ViewFlags[1]) return;
    // An empty box has no usable corner, so the marker needs both view flag 4 and a box that holds
    // something.
    if (m_ViewFlags[4] && !facade_internal::IsEmptyBox(MoldBox)) {
        // The mould box's maximum corner, where the mould box itself is drawn.
        glColor3ub(255, 0, 0);
        glPointSize(10.0f);
        glBegin(GL_POINTS);
        // MoldBox stores the maximum before the minimum on each axis, so 0, 2 and 4 are the maxima
        // of x, y and z.
        glVertex3d(MoldBox[0] * m_AddInDisplayScale, MoldBox[2] * m_AddInDisplayScale,
                   MoldBox[4] * m_AddInDisplayScale);
        glEnd();
    }
    COCCGeometry worker;
    worker.Draw_Besides_Mold(objects, skipRoutes, selectedFaceColour, cavityPalette,
                             cavityHighlight, insertPalette, insertHighlight, coolingPalette,
                             coolingHighlight, mouldPalette, mouldHighlight, heaterPalette,
                             heaterHighlight);
}

// Draws only the blended mould blocks, with no points, marker or edges, which is why the view and
// both edge colours go unused. The selected-face colour is passed on, but the worker ignores it.
void IGES_GUI::Draw_Mold(CArray<CSurfaceData*>& objects, GLConfig& view, uint32_t edgeColour,
                         uint32_t selectedEdgeColour, uint32_t selectedFaceColour,
                         const uint32_t* cavityPalette, uint32_t cavityHighlight,
                         const uint32_t* insertPalette, uint32_t insertHighlight,
                         const uint32_t* coolingPalette, uint32_t coolingHighlight,
                         const uint32_t* mouldPalette, uint32_t mouldHighlight,
                         const uint32_t* heaterPalette, uint32_t heaterHighlight, bool skipRoutes) {
    (void)view, (void)edgeColour, (void)selectedEdgeColour;
    if (FacetorBusy) return;
    glDisable(GL_BLEND);
    // Set as in the other two entries, so the flags that picking reads are the same whichever
    // entry drew last.
    m_ViewFlags[1] = m_ViewFlags[2] = true;
    COCCGeometry worker;
    worker.Draw_Mold(objects, skipRoutes, selectedFaceColour, cavityPalette, cavityHighlight,
                     insertPalette, insertHighlight, coolingPalette, coolingHighlight, mouldPalette,
                     mouldHighlight, heaterPalette, heaterHighlight);
}

void IGES_GUI::DrawColorBar(GLConfig& view, double& top, double& max, double& min) {
    (void)max, (void)min;  // no legacy slot holds values: the range stays the caller's
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHT2);
    // The bar is placed in the view's own coordinates, in a plane 2 units below the stored depth
    // value.
    const double depth = view.m_DepthValue - 2.0;
    // The bar hugs the right border. With m_Right = 100 it runs from x = 94 to x = 98.9.
    const double xOuter = 0.989 * view.m_Right, xInner = 0.94 * view.m_Right;
    const GLubyte colours[5][3] = {
        {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}};
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 5; ++i) {
        // Rows go from top to bottom, red first. With m_Top = 100 they lie at 80, 40, 0, -40 and
        // -80; the five vertex pairs make four quads.
        const double y = (0.8 - 0.4 * i) * view.m_Top;
        glColor3ubv(colours[i]);
        glVertex3d(xOuter, y, depth);
        glVertex3d(xInner, y, depth);
    }
    glEnd();
    // Hands back the height of the red end, the same value as row 0, so that the caller can line
    // up its own text with the bar.
    top = 0.8 * view.m_Top;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT2);
}

// Draws the bar at a fixed place in window pixels by unprojecting each corner through the view's
// matrices, so it keeps its place when the model is turned or zoomed.
void IGES_GUI::DrawColorBar_ForHalyard(int unused, GLConfig& view) {
    (void)unused;
    const double w = view.Width(), h = view.Height();
    // Spacing of the colour rows in pixels. A view 750 high gives 100, so the rows lie at 120,
    // 220, 320, 420 and 520, from blue at the bottom to red at the top.
    const double step = (h - 250.0) / 5.0;
    const GLubyte colours[5][3] = {
        {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    // Smooth shading is what turns the five row colours into a continuous gradient.
    glShadeModel(GL_SMOOTH);
    // Lets the bar cover the model whatever depth is already stored. GL_LEQUAL is set again after
    // the strip, since later drawing needs a real depth test.
    glDepthFunc(GL_ALWAYS);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 5; ++i) {
        double left[3], right[3];
        const double y = 120.0 + step * i;
        // Both ends are computed before anything is emitted. A row that fails is left out as a
        // pair, which keeps the strip's left and right vertices in step.
        if (!WindowToModel(view, w - 40.0, y, 0.5, left) ||
            !WindowToModel(view, w - 20.0, y, 0.5, right))
            continue;
        glColor3ubv(colours[i]);
        glVertex3dv(left);
        glVertex3dv(right);
    }
    glEnd();
    // The labels would give the last used legacy slot's range; no slot is ever used.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LIGHTING);
}

void IGES_GUI::DrawText2D_ForHalyard(CString text) {
    std::vector<GLushort> codes;
    // Characters beyond 16 bits have no list; cut short they would name another's.
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned long>(text[i]) <= 0xFFFF)
            codes.push_back(static_cast<GLushort>(text[i]));
    // With no usable character there is nothing to call, and the list base is left alone.
    if (codes.empty()) return;
    // Saves the list base, which glListBase changes and the host may be using for its own lists;
    // glPopAttrib puts it back.
    glPushAttrib(GL_LIST_BIT);
    glListBase(hostview::kTextFontListBase);
    // Each code is added to the list base, so the letter A, code 65, calls list kTextFontListBase
    // + 65. The type argument must match the GLushort elements. Codes without a list are skipped
    // by OpenGL.
    glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_SHORT, codes.data());
    glPopAttrib();
}

// Per-vertex callback that emits marked vertices in blue. Like the two callbacks below it opens no
// primitive, so the caller must wrap the traversal in a matching glBegin and glEnd.
void IGES_GUI::DrawSTLPoints(GtsVertex* vertex, gpointer data) {
    (void)data;
    if (!IsMarked(vertex)) return;
    glColor3ub(0, 0, 255);
    EmitVertex(vertex);
}

// Emits two vertices per edge, as GL_LINES needs. An edge is red only when both ends are marked;
// one marked end still gives black.
void IGES_GUI::DrawSTLLines(GtsEdge* edge, gpointer data) {
    (void)data;
    GtsVertex* a = GTS_SEGMENT(edge)->v1;
    GtsVertex* b = GTS_SEGMENT(edge)->v2;
    if (IsMarked(a) && IsMarked(b))
        glColor3ub(255, 0, 0);
    else
        glColor3ub(0, 0, 0);
    EmitVertex(a);
    EmitVertex(b);
}

void IGES_GUI::DrawSTLTriangles(GtsTriangle* triangle, gpointer data) {
    (void)data;
    bool border = false;
    // Looks for an edge with one marked and one unmarked end. Marks of (1, 0, 0) qualify through
    // two edges, while (1, 1, 1) and (0, 0, 0) do not, so only the rim of the marked region is
    // drawn.
    for (GtsEdge* edge : {triangle->e1, triangle->e2, triangle->e3})
        border = border || IsMarked(GTS_SEGMENT(edge)->v1) != IsMarked(GTS_SEGMENT(edge)->v2);
    if (!border) return;
    gdouble nx = 0, ny = 0, nz = 0;
    // The normal is a cross product of two edges and not of unit length, so correct lighting
    // depends on GL_NORMALIZE being on.
    gts_triangle_normal(triangle, &nx, &ny, &nz);
    glNormal3f(static_cast<GLfloat>(nx), static_cast<GLfloat>(ny), static_cast<GLfloat>(nz));
    GtsVertex *v1 = nullptr, *v2 = nullptr, *v3 = nullptr;
    // GTS returns the corners in the triangle's orientation, so the winding agrees with the normal
    // sent before them.
    gts_triangle_vertices(triangle, &v1, &v2, &v3);
    EmitVertex(v1);
    EmitVertex(v2);
    EmitVertex(v3);
}
