// CDataProjectMergeNode: picking the nodes to merge with a window rectangle, and judging
// whether they form one cluster on one surface.
#include <GL/gl.h>
#include <glib.h>

#include <algorithm>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "corvane/DsplayDataProject.h"
#include "lumivex/GLConfig.h"
#include "trellis/DataProjectMergeNode.h"
#include "trellis/ToolObjects.h"

namespace {

// Pixels added on every side of the rectangle in node projection mode.
constexpr int kProjectionMargin = 5;

// A rectangle of window pixels (y downward), bounds included.
struct PixelRect {
    LONG x0, y0, x1, y1;
    bool Holds(const CPoint& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

// Marks the node when its window point lies in the rectangle.
void MarkWhenInside(CVertexData* node, const Vec3f& at, const GLConfig& view,
                    const PixelRect& rect) {
    if (rect.Holds(view.Trans3DTo2D(at.x, at.y, at.z))) node->m_Flag = 1;
}

// Mode 0: every shown node of every shown surface, as stored, against the widened rectangle.
void PickByNodeProjection(CDataProjectMergeNode::Surfaces& surfaces, const GLConfig& view,
                          PixelRect rect) {
    rect.x0 -= kProjectionMargin, rect.y0 -= kProjectionMargin;
    rect.x1 += kProjectionMargin, rect.y1 += kProjectionMargin;
    glDisable(GL_POLYGON_OFFSET_FILL);
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] && m_DataSurfaceTool.IsThisSurfaceDisplay(surfaces[s]))
            for (CVertexData* node : surfaces[s]->m_VertexArray) node->m_Flag = 0;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POINT_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPointSize(5.0f);
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!surface || !m_DataSurfaceTool.IsThisSurfaceDisplay(surface)) continue;
        GHashTable* shown = m_DataSurfaceTool.GetVertexShowTable(surface);
        if (!shown) continue;
        for (CVertexData* node : surface->m_VertexArray)
            if (g_hash_table_contains(shown, node))
                MarkWhenInside(node, node->m_Position, view, rect);
        g_hash_table_destroy(shown);
    }
}

// The pixels of the rectangle, clamped to the current viewport, as face numbers + 1 (0 for
// black). Rows are read with a pack alignment of 1 so that each buffer is exactly
// width x height bytes whatever the width.
std::vector<size_t> ReadFaceNumbers(const GLConfig& view, const PixelRect& rect) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The read is width x height pixels from the smaller x, each extent at least 1; OpenGL
    // rows run upward, so the lower row is the view's height minus the larger y.
    const long width0 = std::max<long>(1, rect.x1 - rect.x0);
    const long height0 = std::max<long>(1, rect.y1 - rect.y0);
    const long left = std::max<long>(rect.x0, viewport[0]);
    const long right = std::min<long>(rect.x0 + width0 - 1, viewport[0] + viewport[2] - 1);
    const long lower = static_cast<long>(view.m_ViewHeight) - rect.y1;
    const long bottom = std::max<long>(lower, viewport[1]);
    const long top = std::min<long>(lower + height0 - 1, viewport[1] + viewport[3] - 1);
    if (right < left || top < bottom) return {};
    const GLsizei width = static_cast<GLsizei>(right - left + 1);
    const GLsizei height = static_cast<GLsizei>(top - bottom + 1);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<GLubyte> red(count), green(count), blue(count);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(left, bottom, width, height, GL_RED, GL_UNSIGNED_BYTE, red.data());
    glReadPixels(left, bottom, width, height, GL_GREEN, GL_UNSIGNED_BYTE, green.data());
    glReadPixels(left, bottom, width, height, GL_BLUE, GL_UNSIGNED_BYTE, blue.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    std::vector<size_t> ids(count);
    for (size_t i = 0; i < count; ++i)
        ids[i] = red[i] + 256u * green[i] + 65536u * static_cast<size_t>(blue[i]);
    return ids;
}

// Any other mode: the nodes of the faces seen in the rectangle.
void PickVisibleNodes(CDataProjectMergeNode::Surfaces& surfaces, const GLConfig& view,
                      const PixelRect& rect) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    std::vector<CTriangleData*> faces;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* surface = surfaces[s];
        if (!surface || !m_DataSurfaceTool.IsThisSurfaceDisplay(surface)) continue;
        for (CVertexData* node : surface->m_VertexArray) node->m_Flag = 0;
        faces.insert(faces.end(), surface->m_FaceArray.begin(), surface->m_FaceArray.end());
    }
    CDsplayDataProject::DrawForSelctFace_Visible(faces, view);
    for (size_t id : ReadFaceNumbers(view, rect))
        if (id != 0 && id - 1 < faces.size()) faces[id - 1]->m_Flag = 1;
    glDisable(GL_POLYGON_OFFSET_FILL);
    GHashTable* projected = g_hash_table_new(g_direct_hash, g_direct_equal);
    const double scale = m_AddInDisplayScale;
    for (CTriangleData* face : faces) {
        if (!face->m_Flag) continue;
        face->m_Flag = 0;
        for (int c = 0; c < face->GetNodeCount(); ++c) {
            CVertexData* node = face->m_Vertex[c];
            if (g_hash_table_contains(projected, node)) continue;
            g_hash_table_add(projected, node);
            MarkWhenInside(node, node->m_Position * scale, view, rect);
        }
    }
    g_hash_table_destroy(projected);
}

// 1 when the marked nodes all lie in one cluster around `start`: each ring of the
// breadth-first walk over the node's edges holds a marked node until all `total` are met;
// else 2.
char JudgeCluster(CVertexData* start, int total) {
    GHashTable* met = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CVertexData*> ring{start};
    g_hash_table_add(met, start);
    int found = 0;
    char answer = 2;
    while (!ring.empty()) {
        int marked = 0;
        for (CVertexData* node : ring) marked += node->m_Flag ? 1 : 0;
        if (marked == 0) break;
        found += marked;
        if (found >= total) {
            answer = 1;
            break;
        }
        std::vector<CVertexData*> next;
        for (CVertexData* node : ring) {
            GSList* neighbours = m_DataVertexTool.FindConnectVertex(node);
            for (GSList* n = neighbours; n; n = n->next) {
                auto* other = static_cast<CVertexData*>(n->data);
                if (g_hash_table_contains(met, other)) continue;
                g_hash_table_add(met, other);
                next.push_back(other);
            }
            g_slist_free(neighbours);
        }
        ring.swap(next);
    }
    g_hash_table_destroy(met);
    return answer;
}

}  // namespace

char CDataProjectMergeNode::GetNodeData_ForMergeNode(Surfaces& surfaces, CPoint a, CPoint b,
                                                     GLConfig& view, CSurfaceData*& surface,
                                                     int mode) {
    const PixelRect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                         std::max(a.y, b.y)};
    if (mode == 0)
        PickByNodeProjection(surfaces, view, rect);
    else
        PickVisibleNodes(surfaces, view, rect);

    // The answer: the marked nodes of all surfaces, shown or not.
    int total = 0;
    CVertexData* last = nullptr;
    CSurfaceData* owner = nullptr;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (!surfaces[s]) continue;
        bool any = false;
        for (CVertexData* node : surfaces[s]->m_VertexArray)
            if (node->m_Flag) ++total, last = node, any = true;
        if (!any) continue;
        surface = surfaces[s];
        if (owner) return 2;
        owner = surfaces[s];
    }
    if (total == 0) return 0;
    if (total == 1) return mode == 0 ? 1 : 0;
    return JudgeCluster(last, total);
}

int CDataProjectMergeNode::LButtonUp(Surfaces&, CPoint, CPoint) { return 0; }
