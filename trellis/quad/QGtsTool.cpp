#include "trellis/QGtsTool.h"

#include <gts.h>

#include "lumivex/CheckIntersection.h"
#include "lumivex/GtsBasicTools.h"
#include "trellis/QEDGE.h"
#include "trellis/QUSurface.h"

namespace {

// Marks of the check, kept in the faces' attach words while it runs.
constexpr intptr_t kCrossing = 1;
constexpr intptr_t kNonManifold = 2;

}  // namespace

bool CQGtsTool::CheckSituation(CQUSurface* surface, int& crossing, int& nonManifold,
                               std::vector<short>& results) {
    crossing = nonManifold = 0;
    results.clear();
    if (!surface) return false;
    // 1. GTS triangles that keep their quad face as reserved pointer.
    GtsSurface* gts = surface->ConverteQmeshToGts();
    results.assign(surface->m_FaceArray.size(), 0);
    for (CQFACE* f : surface->m_FaceArray) f->m_Flag = false, f->m_AttachData = 0;
    // 2. Faces crossing another face. The two triangles of one quadrangle share its diagonal
    // and never count as crossing each other.
    GPtrArray* hits = g_ptr_array_new();
    gts_surface_foreach_intersecting_face(gts, CCheckIntersection::add_intersecting_list, hits);
    for (guint i = 0; i < hits->len; ++i) {
        auto* quad = static_cast<CQFACE*>(GTS_OBJECT(g_ptr_array_index(hits, i))->reserved);
        if (!quad) continue;
        quad->m_Flag = true;
        quad->m_AttachData = kCrossing;
    }
    g_ptr_array_free(hits, TRUE);
    // 3. Faces on an edge of more than two faces.
    for (CQFACE* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (f->m_Edge[i] && f->m_Edge[i]->m_FaceArray.size() > 2) {
                f->m_AttachData = kNonManifold;
                ++nonManifold;
                break;
            }
    // 4. The results; the scratch fields are left clear.
    for (size_t k = 0; k < surface->m_FaceArray.size(); ++k) {
        CQFACE* f = surface->m_FaceArray[k];
        if (f->m_AttachData == kCrossing) results[k] = 1, ++crossing;
        if (f->m_AttachData == kNonManifold) results[k] = 2;
        f->m_AttachData = 0;
        f->m_Flag = false;
    }
    const bool closed = surface->Check_Surface_IsClose();
    GtsBasicTools().DestroyGTSobj(gts);
    return closed;
}
