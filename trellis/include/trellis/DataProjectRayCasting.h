// CDataProjectRayCasting: wall-thickness and ray queries over surface meshes. A tool class
// without state: every method works on its arguments only.
#pragma once

#include <glib.h>

#include <unordered_map>

#include "corvane/Vec3f.h"
#include "lumivex/BBox3f.h"
#include "mfc/Array.h"

class CSurfaceData;
class CTriangleData;

// The CGAL ray of the per-ray measure; CGAL itself stays inside the sources.
namespace CGAL {
template <typename FT>
struct Cartesian;
template <class R>
class Ray_3;
}  // namespace CGAL

class CDataProjectRayCasting {
public:
    /// The answer of a ray query that found no crossing.
    static constexpr double kNoCrossing = -1000.0;
    /// The answer of the wall-thickness measure for a surface it cannot measure.
    static constexpr double kNoThickness = -1.0;
    /// Per-face boxes for the boxed line query, prepared by the caller; a face without an
    /// entry is never examined.
    using FaceBoxTable = std::unordered_map<const CTriangleData*, BBox3f>;

    /// \name Eigen decomposition (DataProjectRayCasting_Eigen.cpp)
    /// Eigenvalues and unit eigenvectors of the symmetric 3 x 3 matrix `matrix` (read only) by
    /// cyclic Jacobi rotations: `values[i]` is eigenvalue i, row i of `vectors` its
    /// eigenvector. The eigenvalues are not sorted. Returns the index (0 to 2) of the
    /// eigenvalue of largest absolute value, the lowest index on ties. No failure result: a
    /// matrix holding NaN is left unrotated.
    int FindEigenSymmetryMatrix(const double matrix[3][3], double values[3], double vectors[3][3]);

    /// \name Ray crossing queries (DataProjectRayCasting_RayQueries.cpp)
    /// One ray, from `start` through `through`, is crossed with faces taken as the triangles of
    /// their nodes 0, 1, 2. Each answers the squared distance from `start` to the chosen
    /// crossing, or kNoCrossing; `crossing` is written only when there is one. A crossing
    /// within squared distance `tolerance` of `start` is not recorded; faces with collinear
    /// corners and faces whose plane holds the ray give none. A crossing through a node or an
    /// edge shared by several faces counts once, so relations must be built. Surfaces in state
    /// kCadNotMeshed are skipped. The meshes are only read.
    /// The nearest crossing with the faces of the surfaces whose box in `boxes` the segment
    /// start-through meets (BBox3f::CheckLineBox).
    double SurfaceLineIntersection_TriangleAttachWithBboxData(CArray<CSurfaceData*>& surfaces,
                                                              const FaceBoxTable& boxes,
                                                              Vec3f start, Vec3f through,
                                                              double tolerance, Vec3f& crossing);
    /// The nearest crossing with the faces of the surfaces; `count` receives the number of
    /// crossings.
    double SurfaceRayIntersection_TriangleAttachWithoutBboxData(CArray<CSurfaceData*>& surfaces,
                                                                Vec3f start, Vec3f through,
                                                                double tolerance, Vec3f& crossing,
                                                                int& count);
    /// Each surface's nearest crossing is a candidate; the answer is the candidate nearest to
    /// `reference`, or without one (null) the candidate farthest from `start`; the first of
    /// equals wins.
    double SurfaceRayIntersection_TriangleAttachWithoutBboxData(CArray<CSurfaceData*>& surfaces,
                                                                Vec3f start, Vec3f through,
                                                                double tolerance, Vec3f& crossing,
                                                                Vec3f* reference);
    /// The nearest crossing with the faces of the list (data CTriangleData*), in list order;
    /// `count` receives the number of crossings. The list is not freed.
    double SurfaceRayIntersection_TriangleAttachWithoutBboxData(GSList* faces, Vec3f start,
                                                                Vec3f through, double tolerance,
                                                                Vec3f& crossing, int& count);

    /// \name Wall thickness (DataProjectRayCasting_Thickness.cpp)
    /// The typical wall thickness of the closed surface (relations built): the part is turned
    /// so that its direction of least spread lies along z, an 8 x 8 grid of rays along +z
    /// (10 x 10 when fewer than two rays cross) measures the longest inside stretch of each,
    /// and a histogram reduces the samples (ReduceThicknessSamples). The result lies between
    /// the floor 0.34641016151383064 and the cap, one twentieth of the turned part's box
    /// diagonal (the cap wins where the two conflict, and stands in when too few rays cross).
    /// Every node gets back its exact coordinates and every face's mark is 0 afterwards.
    /// kNoThickness, the surface untouched, for null or a surface without nodes or faces.
    double RayCastingThickness(CSurfaceData* surface);
    /// The longest stretch of the ray inside the solid, from the z coordinates of its crossings
    /// with the faces bound by the GTS leaf boxes `leaves` (corners from `points`, node to
    /// CGAL point), the ray starting outside; kNoCrossing without crossings or with an odd
    /// number of distinct ones. A crossing within squared distance `tolerance` of the ray's
    /// source is not recorded, and one through a shared node or edge counts once. Faces whose
    /// mark is set on entry are skipped; every face of the list, and every face marked on the
    /// way, has mark 0 afterwards. Meaningful for rays parallel to z.
    double CulRayTriangleIntersection(GSList* leaves, CGAL::Ray_3<CGAL::Cartesian<double>> ray,
                                      double tolerance, GHashTable* points);

    // Capability sections are added above this line, one per source file.
};
