// One triangle of an object surface into a GTS surface, sharing vertices through the caller's
// position buckets and edges between vertices that existed before.
#include <gts.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvane/SurfaceData.h"
#include "corvane/VertexData.h"
#include "facade/internal/OCCGeometry.h"

namespace {

// The bucket of a rounded position. Reduced in 64 bits with fmod so that the bucket is inside
// the array for any finite sum (a 32-bit quotient overflows near 4.6e18); small sums keep the
// buckets of the 32-bit reduction, and a non-finite position goes to bucket 0.
int BucketOf(double x, double y, double z, int bucketCount) {
    double h = (x + 3.0 * y + 5.0 * z) * bucketCount;
    if (!std::isfinite(h)) return 0;
    if (h > 2147483647.0) {
        h = std::fmod(h, 2147483647.0);
    } else if (h < -2147483648.0) {
        h = std::fmod(h, 2147483648.0);
    }
    return static_cast<int>(std::llabs(static_cast<long long>(std::trunc(h))) % bucketCount);
}

// The vertex at the rounded position in its bucket, made and prepended when missing.
GtsVertex* VertexAt(const Vec3f& position, GSList** buckets, int bucketCount, GtsSurface* surface,
                    bool& old) {
    const double x = static_cast<float>(position.x);
    const double y = static_cast<float>(position.y);
    const double z = static_cast<float>(position.z);
    GSList*& bucket = buckets[BucketOf(x, y, z, bucketCount)];
    for (GSList* i = bucket; i != nullptr; i = i->next) {
        GtsPoint* p = GTS_POINT(i->data);
        if (p->x == x && p->y == y && p->z == z) {
            old = true;
            return GTS_VERTEX(p);
        }
    }
    GtsVertex* v = gts_vertex_new(surface->vertex_class, x, y, z);
    bucket = g_slist_prepend(bucket, v);
    old = false;
    return v;
}

// The edge from `a` to `b`: an existing segment between them when both existed, else new.
GtsEdge* EdgeOf(GtsVertex* a, bool aOld, GtsVertex* b, bool bOld, GtsSurface* surface) {
    if (aOld && bOld) {
        for (GSList* i = a->segments; i != nullptr; i = i->next) {
            GtsSegment* s = GTS_SEGMENT(i->data);
            if (s->v1 == b || s->v2 == b) return GTS_EDGE(s);
        }
    }
    return gts_edge_new(surface->edge_class, a, b);
}

}  // namespace

void COCCGeometry::AddTriangleToGtsSurface(CArray<CSurfaceData*>& objects, int object, int tag,
                                           int n0, int n1, int n2, GSList** buckets,
                                           int bucketCount, GtsSurface* surface) {
    const std::vector<CVertexData*>& nodes = objects[object]->m_VertexArray;
    const int corners[3] = {n0, n1, n2};
    GtsVertex* g[3];
    bool old[3];
    for (int k = 0; k < 3; ++k) {
        if (corners[k] < 0 || corners[k] >= static_cast<int>(nodes.size()))
            throw CInvalidArgException();
        g[k] = VertexAt(nodes[static_cast<size_t>(corners[k])]->m_Position, buckets, bucketCount,
                        surface, old[k]);
    }
    if (g[0] == g[1] || g[1] == g[2] || g[0] == g[2]) return;

    GtsEdge* e1 = EdgeOf(g[2], old[2], g[1], old[1], surface);
    GtsEdge* e2 = EdgeOf(g[0], old[0], g[2], old[2], surface);
    GtsEdge* e3 = EdgeOf(g[1], old[1], g[0], old[0], surface);
    GtsFace* face = gts_face_new(surface->face_class, e1, e2, e3);
    auto*& reserved = GTS_OBJECT(face)->reserved;
    // Allocated as FreeGtsFaceReserved frees it.
    if (reserved == nullptr) reserved = new char[sizeof(int32_t)];
    std::memcpy(reserved, &tag, sizeof tag);
    gts_surface_add_face(surface, face);
}
