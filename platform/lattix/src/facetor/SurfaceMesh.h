// The CAD-surface mesher's working and result data: the shared mesh vertices with where
// they lie on the CAD, the discretised edges, and the triangles of each face.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "facetor/CadData.h"

namespace lattix::facetor {

using Vec3 = std::array<double, 3>;
using Vec2 = std::array<double, 2>;

/// Where a mesh vertex lies on a CAD edge or face (uid, parameters).
struct EdgeLocation {
    int uid = 0;
    double t = 0.0;
};
struct FaceLocation {
    int uid = 0;
    double u = 0.0;
    double v = 0.0;
};

/// One vertex of the result.
struct MeshNode {
    Vec3 xyz{0.0, 0.0, 0.0};
    int tag = 0;
    std::vector<EdgeLocation> onEdges;
    std::vector<FaceLocation> onFaces;
};

/// The vertices of one CAD edge, shared by every use of its id: parameters on the reference
/// use (the first use met) and mesh vertex numbers (0-based).
struct EdgeDiscretization {
    const lattix_cad_edge_t* reference = nullptr;
    std::vector<double> t;
    std::vector<int> nodes;
    bool degenerate = false;  // all vertices are one point in space (a pole)
};

/// An edge use as its face sees it: points in the face's parameter space with their mesh
/// vertices, in the order of increasing parameter of the use.
struct BoundaryChain {
    const lattix_cad_edge_t* use = nullptr;
    std::vector<Vec2> uv;
    std::vector<int> nodes;
};

/// The mesh of one face: new interior vertices and triangles. Triangle corners index the
/// shared vertices when >= 0 and the face's own new vertices (-1 - k) otherwise.
struct FaceMesh {
    std::vector<Vec3> newXyz;
    std::vector<Vec2> newUv;
    std::vector<int> newTags;
    std::vector<std::array<int, 3>> triangles;  // oriented as the face wants
    std::vector<int> lostRequired;              // ids of required points that got no vertex
    bool failed = false;
    std::string why;  // when failed: what is wrong with the face
    bool interrupted = false;
    // The improvement stopped at its work bound: the triangles are valid, only less improved.
    bool improvementBounded = false;
};

/// The complete result of a compute.
struct SurfaceResult {
    std::vector<MeshNode> nodes;
    std::vector<std::array<int, 3>> triangles;  // 0-based vertex numbers
    std::vector<int> triangleTags;
    std::vector<std::array<int, 2>> edges;
    std::vector<int> edgeTags;
    std::vector<std::array<int, 4>> quadrangles;  // quadrangle-dominant output only
    std::vector<int> quadrangleTags;
};

/// Keeps, in order and with their tags, the items for which keep(index, item) answers true;
/// keep may renumber the item's corners.
template <class Item, class Keep>
void keepTagged(std::vector<Item>* items, std::vector<int>* tags, Keep keep) {
    size_t kept = 0;
    for (size_t i = 0; i < items->size(); ++i) {
        Item item = (*items)[i];
        if (!keep(i, item)) continue;
        (*items)[kept] = item;
        (*tags)[kept] = (*tags)[i];
        ++kept;
    }
    items->resize(kept);
    tags->resize(kept);
}

/// keepTagged for the triangles.
template <class Keep>
void keepTriangles(SurfaceResult* r, Keep keep) {
    keepTagged(&r->triangles, &r->triangleTags, keep);
}

/// keepTagged for the edge segments.
template <class Keep>
void keepEdges(SurfaceResult* r, Keep keep) {
    keepTagged(&r->edges, &r->edgeTags, keep);
}

/// Drops both triangles of each pair over the same three vertices in opposite orders: a fin of
/// no volume, made where a face beside a closed-up strip folds onto its neighbour (a fillet
/// ending tangent to a plane, its side taken onto the plane's edge); either copy alone would
/// leave the surface open along two of its sides. Edge segments that were a fin's sides and lie
/// on no remaining triangle go too. Triangles repeated in one order, or more than twice, stay.
void dropFins(SurfaceResult* result);

/// Makes the merged vertices one (vertex -> the vertex it becomes): a triangle or an edge
/// segment left with one vertex twice (on a closed-up edge) is dropped.
void mergeNodes(const std::map<int, int>& merged, SurfaceResult* result);

/// Collapses every side shorter than `shortest` (nothing when it is not positive), the
/// shortest first, where the collapse keeps the surface manifold and turns no triangle over:
/// its less firmly placed end (inside a face rather than on an edge, on an edge rather than at
/// a CAD vertex) becomes the other, and the two triangles on it go. Left, two vertices that
/// near make the triangles around one pass within a closeness check's reach of the other.
/// Vertices no triangle uses any more stay in the list.
void collapseShortSides(double shortest, SurfaceResult* result);

/// Flips the base of each triangle whose corner lies within `reach` of the line through the
/// other two, its foot between them, where the base is a side inside one face (no edge
/// segment, the same tag on both sides) and the two triangles through the flipped side face
/// the neighbour's way: the sliver and its neighbour become two triangles through the
/// sliver's corner. A sliver's corner lies within a closeness check's reach of the neighbour
/// across its base. One pass; nothing when reach is not positive.
void flipSlivers(double reach, SurfaceResult* result);

/// Quadrangle-dominant output: merges pairs of triangles with the same tag across an edge that
/// lies on no CAD edge (so both belong to one face) into quadrangles where the quadrangle is
/// convex and keeps the triangles' orientation; the longest shared edge is taken first.
void mergeTrianglePairs(SurfaceResult* result);

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Inline: the improver measures sides and angles in its innermost loops.
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

/// A callback of one size-map type as the type it was registered under (size maps keep
/// every callback under the generic type of lattix_sizemap_new).
template <class To, class From>
To callbackAs(From function) {
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}
inline double distance(const Vec3& a, const Vec3& b) { return norm(sub(a, b)); }
/// Distance from p to the segment ab.
double segmentDistance(const Vec3& p, const Vec3& a, const Vec3& b);

/// Point of face's surface at uv; false when the callback fails or gives a non-finite value.
bool evalPoint(const lattix_cad_face_t* face, const Vec2& uv, Vec3* xyz);
/// Point and first derivatives.
bool evalFirst(const lattix_cad_face_t* face, const Vec2& uv, Vec3* xyz, Vec3* du, Vec3* dv);
/// Largest normal curvature of the surface at uv (0 for a plane, and at a singular place,
/// where the derivatives are parallel or nearly so); false on failure.
bool evalCurvature(const lattix_cad_face_t* face, const Vec2& uv, double* curvature);
/// As evalCurvature, with the (u, v) direction along which the surface bends the most, scaled to
/// a unit step in space ((0, 0) where there is no curvature; along u where all bend alike).
bool evalBend(const lattix_cad_face_t* face, const Vec2& uv, double* curvature, Vec2* direction);
/// Settles, once per change of the faces, the whole periods by which each edge use's p-curve
/// is moved so that it lies in its periodic face's range (the uses of one edge id on a face,
/// the two sides of a seam, move together). Safe to call from concurrent computes.
void settlePeriodShifts(const lattix_cad_t& cad);
/// uv moved by whole periods into its face's range where it lies outside.
Vec2 intoPeriodRange(const lattix_cad_face_t* face, const Vec2& uv);
/// (u, v) of an edge use at t from its p-curve, moved by the use's settled shift.
bool evalPCurve(const lattix_cad_edge_t* use, double t, Vec2* uv);
/// Point in space of an edge use at t: its 3D curve, else its surface at the p-curve.
bool evalEdgePoint(const lattix_cad_edge_t* use, double t, Vec3* xyz);

}  // namespace lattix::facetor
