#include "lumivex/CheckIntersection.h"

#include <gts.h>

void CCheckIntersection::add_intersecting_list(GtsBBox* first, GtsBBox* second, gpointer data) {
    auto* faces = static_cast<GPtrArray*>(data);
    if (!faces || !first || !second) return;
    g_ptr_array_add(faces, first->bounded);
    g_ptr_array_add(faces, second->bounded);
}
