// CCheckIntersection: the view library's callbacks for GTS's self-intersection search.
#pragma once

typedef struct _GtsBBox GtsBBox;
typedef void* gpointer;

class CCheckIntersection {
public:
    /// A GtsBBTreeTraverseFunc for gts_surface_foreach_intersecting_face: `data` is a GLib
    /// pointer array (GPtrArray*) that receives both faces of every crossing pair (a face may come
    /// more than once).
    /// Nothing happens for a null array.
    static void add_intersecting_list(GtsBBox* first, GtsBBox* second, gpointer data);
};
