// CDataProjectRayCasting: wall-thickness and ray queries over surface meshes. A tool class
// without state: every method works on its arguments only.
#pragma once

class CDataProjectRayCasting {
public:
    /// \name Eigen decomposition (DataProjectRayCasting_Eigen.cpp)
    /// Eigenvalues and unit eigenvectors of the symmetric 3 x 3 matrix `matrix` (read only) by
    /// cyclic Jacobi rotations: `values[i]` is eigenvalue i, row i of `vectors` its
    /// eigenvector. The eigenvalues are not sorted. Returns the index (0 to 2) of the
    /// eigenvalue of largest absolute value, the lowest index on ties. No failure result: a
    /// matrix holding NaN is left unrotated.
    int FindEigenSymmetryMatrix(const double matrix[3][3], double values[3], double vectors[3][3]);

    // Capability sections are added above this line, one per source file.
};
