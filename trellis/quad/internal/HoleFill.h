// Small helpers shared by the hole-filling sources.
#pragma once

#include <glib.h>

#include <cmath>

#include "hostview/HostMessages.h"
#include "lumivex/UsedForHalyard.h"
#include "trellis/QUSurface.h"

namespace trellis_internal {

/// The surface's face table, made from the face vector when there is none yet.
inline GHashTable* FaceTableOf(CQUSurface* s) {
    if (!s->m_FaceTable) s->UpdataHastable(s);
    return s->m_FaceTable;
}

/// The end of e that is not v.
inline CQVertex* OtherEnd(const CQEDGE* e, const CQVertex* v) {
    return e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0];
}

inline bool IsEndOf(const CQEDGE* e, const CQVertex* v) {
    return e->m_Vertex[0] == v || e->m_Vertex[1] == v;
}

/// The vector of an edge, second vertex minus first.
inline Vec3f EdgeVector(const CQEDGE* e) {
    return e->m_Vertex[1]->m_Position - e->m_Vertex[0]->m_Position;
}

/// The unit vector of v (zero stays zero).
inline Vec3f Unit(Vec3f v) {
    v.normalize();
    return v;
}

/// The angle between two vectors in radians, from the dot product of their unit vectors.
inline double AngleBetween(const Vec3f& a, const Vec3f& b) {
    double c = Unit(a).dot(Unit(b));
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos(c);
}

/// The entry after `entry`, the first after the last.
inline GSList* NextClosed(GSList* loop, GSList* entry) { return entry->next ? entry->next : loop; }

/// One MSG_PROGRESS_STEP to the host's main view; nothing without one.
inline void SendProgressStep() {
    if (CView* view = CUsedForHalyard::GetMainwondows_View())
        SendMessageW(view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

}  // namespace trellis_internal
