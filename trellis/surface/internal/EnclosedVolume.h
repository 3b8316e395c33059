// The enclosed volume of a set of faces, one template over the face type so that every
// surface model (triangle surfaces here, quad surfaces elsewhere) sums it the same way. A face
// type is made known by a specialisation of FaceCorners.
#pragma once

#include <glib.h>

#include "corvane/TriangleData.h"
#include "corvane/Vec3f.h"
#include "corvane/VertexData.h"

namespace trellis_internal {

/// Corner access of a face type: Count(face) is 3 or 4, Corner(face, i) the position of
/// corner i.
template <class Face>
struct FaceCorners;

template <>
struct FaceCorners<CTriangleData> {
    static int Count(const CTriangleData* f) { return f->GetNodeCount(); }
    static const Vec3f& Corner(const CTriangleData* f, int i) { return f->m_Vertex[i]->m_Position; }
};

/// Six times the signed volume the face adds: p0 . (p1 x p2), and for a quadrangle also
/// p0 . (p2 x p3) (split along the diagonal p0-p2).
template <class Face>
double SixFoldFaceVolume(const Face* f) {
    using C = FaceCorners<Face>;
    const Vec3f& p0 = C::Corner(f, 0);
    double sum = p0.dot(C::Corner(f, 1).cross(C::Corner(f, 2)));
    if (C::Count(f) == 4) sum += p0.dot(C::Corner(f, 2).cross(C::Corner(f, 3)));
    return sum;
}

/// The signed enclosed volume of the faces of a range: positive when a closed surface's
/// faces run counter-clockwise seen from outside.
template <class Face, class Range>
double SignedEnclosedVolume(const Range& faces) {
    double sum = 0.0;
    for (const Face* f : faces) sum += SixFoldFaceVolume(f);
    return sum / 6.0;
}

/// The same over the values of a face set (GLib hash table); 0.0 for null or empty.
template <class Face>
double SignedEnclosedVolumeOfSet(GHashTable* faces) {
    if (!faces) return 0.0;
    double sum = 0.0;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, faces);
    while (g_hash_table_iter_next(&it, nullptr, &value))
        sum += SixFoldFaceVolume(static_cast<const Face*>(value));
    return sum / 6.0;
}

}  // namespace trellis_internal
