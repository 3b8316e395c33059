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

class CDataProjectRayCasting {
public:
    /// The answer of a ray query that found no crossing.
    static constexpr double kNoCrossing = -1000.0;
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

    // Capability sections are added above this line, one per source file.
};
