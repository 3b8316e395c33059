// Eigen decomposition of symmetric 3 x 3 matrices by Jacobi rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "trellis/DataProjectRayCasting.h"

namespace {

TEST(Eigen, DiagonalAndZeroMatricesStayAsTheyAre) {
    CDataProjectRayCasting tool;
    const double diagonal[3][3] = {{2, 0, 0}, {0, -7, 0}, {0, 0, 5}};
    const double zero[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double values[3], vectors[3][3];
    EXPECT_EQ(tool.FindEigenSymmetryMatrix(diagonal, values, vectors), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i], diagonal[i][i]);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(vectors[i][j], i == j ? 1.0 : 0.0);
    }
    EXPECT_EQ(tool.FindEigenSymmetryMatrix(zero, values, vectors), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i], 0.0);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(vectors[i][j], i == j ? 1.0 : 0.0);
    }
}

// Row i of the vectors is a unit eigenvector of value i, the rows are orthogonal, and the
// answer names the value of largest magnitude.
TEST(Eigen, FullMatrixGivesOrthonormalEigenvectors) {
    const double m[3][3] = {{4, 1, -2}, {1, 2, 0.5}, {-2, 0.5, -9}};
    double values[3], vectors[3][3];
    const int largest = CDataProjectRayCasting().FindEigenSymmetryMatrix(m, values, vectors);
    for (int i = 0; i < 3; ++i) {
        for (int r = 0; r < 3; ++r) {
            double mv = 0.0;
            for (int c = 0; c < 3; ++c) mv += m[r][c] * vectors[i][c];
            // Rotations stop once the off-diagonal falls below 1e-7 of the diagonal scale.
            EXPECT_NEAR(mv, values[i] * vectors[i][r], 1e-5);
        }
        for (int k = 0; k < 3; ++k) {
            double dot = 0.0;
            for (int c = 0; c < 3; ++c) dot += vectors[i][c] * vectors[k][c];
            EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-12);
        }
        EXPECT_LE(std::fabs(values[i]), std::fabs(values[largest]));
    }
    EXPECT_NEAR(values[0] + values[1] + values[2], 4 + 2 - 9, 1e-12);
}

}  // namespace
