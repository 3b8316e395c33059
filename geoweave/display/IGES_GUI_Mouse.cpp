// The facade's mouse handlers: the rubber band kept in the view configuration and drawn in
// the window, and the release handed to the picker of the pick mode.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"
#include "lumivex/GLConfig.h"
#include "mfc/ClientDC.h"

namespace {

// Pixel ranges are half open: in a view 800 wide, x = 799 is inside and x = 800 is not.
bool InsideView(const GLConfig& view, long x, long y) {
    return x >= 0 && x < view.Width() && y >= 0 && y < view.Height();
}

// The outline of the rectangle spanned by a and b.
void DrawBandRectangle(CClientDC& dc, const CPoint& a, const CPoint& b) {
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, a.y);
    dc.LineTo(b.x, b.y);
    dc.LineTo(a.x, b.y);
    dc.LineTo(a.x, a.y);
}

void PressAt(GLConfig& view, long x, long y) {
    if (!InsideView(view, x, y)) return;
    // All three corners start at the press point, so the band has no extent yet and no corner of
    // an earlier drag is left over.
    view.m_RubberStart = view.m_RubberEnd = view.m_RubberPrevious = CPoint(x, y);
    view.m_RubberBand = true;
}

}  // namespace

void IGES_GUI::OnLButtonDown(unsigned int flags, CPoint point, GLConfig& view) {
    (void)flags;
    PressAt(view, point.x, point.y);
}

void IGES_GUI::OnLButtonDown_Halyard(long x, long y, long flags, GLConfig& view) {
    (void)flags;
    PressAt(view, x, y);
}

// Redraws the band in the window with GDI. The corners are only read here, so the previous and the
// end corner must already be up to date when the call comes.
void IGES_GUI::OnMouseMove(unsigned int flags, CPoint point, GLConfig& view, CWnd* window) {
    // The flags are the Windows mouse key mask: 1 is the left button and 9 the left button with
    // Ctrl. Other combinations, such as 5 with Shift, draw nothing.
    if (window == nullptr || !InsideView(view, point.x, point.y) || (flags != 1 && flags != 9))
        return;
    CClientDC dc(window);
    dc.SetROP2(R2_NOTXORPEN);
    CPen pen(PS_DOT, 1, 0x00000000);
    CPen* old = dc.SelectObject(&pen);
    // Drawn twice with not-XOR the old band disappears; then the new one appears.
    DrawBandRectangle(dc, view.m_RubberStart, view.m_RubberPrevious);
    DrawBandRectangle(dc, view.m_RubberStart, view.m_RubberEnd);
    // The pen is destroyed before the device context, as it was declared later, so it must be
    // deselected while both still exist.
    dc.SelectObject(old);
}

void IGES_GUI::OnMouseMove_Halyard(long x, long y, long flags, GLConfig& view, IForgeApp* host) {
    (void)flags, (void)host;
    if (!InsideView(view, x, y)) return;
    // The old end has to be saved before it is overwritten. After moves to (5, 5) and then (8, 9),
    // previous is (5, 5) and end is (8, 9).
    view.m_RubberPrevious = view.m_RubberEnd;
    view.m_RubberEnd = CPoint(x, y);
}

// The release point is only tested against the view; the pickers find the rectangle in the view
// itself. Pick modes are 0 for faces, 1 for edges and 2 for the projection point; any other value
// picks nothing.
void IGES_GUI::OnLButtonUp(CArray<CSurfaceData*>& objects, unsigned int flags, CPoint point,
                           GLConfig& view) {
    if (!InsideView(view, point.x, point.y)) return;
    view.m_RubberBand = false;
    COCCGeometry worker;
    if (m_PickMode == 0) {
        // Faces can be picked only while they count as drawn, that is, while view flag 1 is set.
        if (m_ViewFlags[1]) worker.PickFaces(objects, view, flags, m_ViewFlags[3]);
    } else if (m_PickMode == 1) {
        worker.PickEdges(objects, view, flags, m_ViewFlags[3], m_ViewFlags[1]);
    } else if (m_PickMode == 2) {
        // The last four arguments are the members that DrawProjectPoint and
        // CalculateProjectCirclePoints work from.
        worker.PickProjectPoint(objects, view, flags, m_ViewFlags[3], m_ProjectPoint,
                                m_ProjectNormal, m_ProjectObject, m_ProjectFace);
    }
}

void IGES_GUI::OnLButtonUp_Halyard(CArray<CSurfaceData*>& objects, long x, long y, long flags,
                                   GLConfig& view, IForgeApp* host) {
    (void)host;
    if (!InsideView(view, x, y)) return;
    view.m_RubberBand = false;
    // The release point becomes the end corner before any picker runs, so the rectangle is
    // complete even when no move came before the release.
    view.m_RubberEnd = CPoint(x, y);
    COCCGeometry worker;
    if (m_PickMode == 0) {
        worker.PickFaces_Halyard(objects, view, flags, m_ViewFlags[3]);
    } else if (m_PickMode == 1) {
        worker.PickEdges_Halyard(objects, view, flags, m_ViewFlags[3]);
    } else if (m_PickMode == 2) {
        worker.PickProjectPoint_Halyard(objects, view, flags, m_ViewFlags[3], m_ProjectPoint,
                                        m_ProjectNormal, m_ProjectObject, m_ProjectFace);
    }
}

void IGES_GUI::OnRButtonDown(unsigned int flags, CPoint point, GLConfig& view) {
    (void)flags, (void)point, (void)view;
}

void IGES_GUI::PrintPaper() {}

// Reads the depth buffer and turns two pixels into model points a and b. The six outputs change
// together or not at all: an empty size or matrices that do not invert leave the caller's values.
void IGES_GUI::PrintPaper_GetZbufferInformation(int x1, int y1, int x2, int y2, int width,
                                                int height, GLConfig& view, double& ax, double& ay,
                                                double& az, double& bx, double& by, double& bz) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Pixels outside the window have undefined contents, so the area read is cut to the current
    // viewport.
    width = std::min(width, static_cast<int>(viewport[2]));
    height = std::min(height, static_cast<int>(viewport[3]));
    if (width <= 0 || height <= 0) return;
    // Prefilled with 1.0, the far end of the depth range, in case the read delivers nothing.
    std::vector<GLfloat> depth(static_cast<size_t>(width) * height, 1.0f);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows must be packed without padding for the index below to hold. With an alignment of 8, a
    // row of 3 floats, 12 bytes, would be padded to 16. The old setting is put back after the
    // read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_DEPTH_COMPONENT, GL_FLOAT,
                 depth.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // A point outside the buffer read is taken at the nearest pixel inside it.
    auto unproject = [&](int x, int y, double out[3]) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // Rows are stored from the bottom up, so y counts from the lower edge. With width 100,
        // pixel (5, 2) is element 205.
        const double z = depth[static_cast<size_t>(y) * width + x];
        // The buffer index is relative to the viewport, while gluUnProject wants window
        // coordinates, so the viewport's origin is added back.
        return gluUnProject(viewport[0] + x, viewport[1] + y, z, view.m_ModelView,
                            view.m_Projection, viewport, &out[0], &out[1], &out[2]) == GL_TRUE;
    };
    double a[3], b[3];
    if (!unproject(x1, y1, a) || !unproject(x2, y2, b)) return;
    ax = a[0], ay = a[1], az = a[2];
    bx = b[0], by = b[1], bz = b[2];
}
