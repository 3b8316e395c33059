#include <algorithm>
#include <cmath>
#include <limits>

#include "lumivex/PG3Data.h"

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Angle in degrees between two vectors, robust near 0 and 180 (atan2 of sine and cosine).
double AngleDeg(const Vec3f& a, const Vec3f& b) {
    return std::atan2(a.cross(b).length(), a.dot(b)) * kRadToDeg;
}

// Copies the cell's k corners from the node vector into the scratch array.
const Vec3f* Gather(const int32_t* nodes, int k, Vec3f* scratch, const std::vector<Vec3f>& pts) {
    for (int i = 0; i < k; ++i) scratch[i] = pts[static_cast<size_t>(nodes[i])];
    return scratch;
}

// Equi-angle skew of one face polygon p[row[0..n-1]]; 1, with `degenerate` set, when a side
// has zero length.
double FaceSkew(const Vec3f* p, const int* row, int n, bool& degenerate) {
    const double ideal = n == 3 ? 60.0 : 90.0;
    double lo = 180.0, hi = 0.0;
    for (int i = 0; i < n; ++i) {
        const Vec3f& c = p[row[i]];
        const Vec3f toNext = p[row[(i + 1) % n]] - c;
        const Vec3f toPrev = p[row[(i + n - 1) % n]] - c;
        if (toNext.lengthSquared() == 0.0 || toPrev.lengthSquared() == 0.0) {
            degenerate = true;
            return 1.0;
        }
        const double t = AngleDeg(toNext, toPrev);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return std::max((hi - ideal) / (180.0 - ideal), (ideal - lo) / ideal);
}

// Largest face skew over the rows of a face table (rows of 3 or 4, -1 ending a triangle).
template <int Rows, int Cols>
double CellSkew(const Vec3f* p, const int (&table)[Rows][Cols], bool& degenerate) {
    double worst = 0.0;
    for (const auto& row : table) {
        const int n = (Cols == 4 && row[3] != -1) ? 4 : 3;
        worst = std::max(worst, FaceSkew(p, row, n, degenerate));
    }
    return worst;
}

// Angle between the unit normals of the triangles (a b c) and (a c d) that the diagonal a-c
// makes; 180, with `degenerate` set, when either has zero area.
double CutAngle(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d, bool& degenerate) {
    const Vec3f n1 = (b - a).cross(c - a);
    const Vec3f n2 = (c - a).cross(d - a);
    if (n1.lengthSquared() == 0.0 || n2.lengthSquared() == 0.0) {
        degenerate = true;
        return 180.0;
    }
    return AngleDeg(n1, n2);
}

// Warp angle of the quadrangles among the rows of a face table (triangles skipped).
template <int Rows>
double CellTwist(const Vec3f* p, const int (&table)[Rows][4], bool& degenerate) {
    double worst = 0.0;
    for (const auto& row : table) {
        if (row[3] == -1) continue;
        const Vec3f& q0 = p[row[0]];
        const Vec3f& q1 = p[row[1]];
        const Vec3f& q2 = p[row[2]];
        const Vec3f& q3 = p[row[3]];
        worst = std::max(
            {worst, CutAngle(q0, q1, q2, q3, degenerate), CutAngle(q1, q2, q3, q0, degenerate)});
    }
    return worst;
}

// The corner that face i of the volume's face order does not contain.
constexpr int kOppositeCorner[4] = {3, 2, 0, 1};
// A corner that face i contains.
constexpr int kCornerOnFace[4] = {0, 1, 2, 0};

}  // namespace

double PG3Data::CalculateVolume(const Vec3f p[4], const Vec3f normals[4],
                                const double areas[4]) const {
    const int base = static_cast<int>(std::max_element(areas, areas + 4) - areas);
    if (!(areas[base] > 0.0)) return 0.0;
    // The normals point into a positively oriented cell, so the opposite corner's height along
    // the normal is positive exactly when the cell is.
    const double height = normals[base].dot(p[kOppositeCorner[base]] - p[kCornerOnFace[base]]);
    return areas[base] * height / 3.0;
}

double PG3Data::OutSphereDimeter(const double edges[6], double volume) const {
    if (volume == 0.0) return std::numeric_limits<double>::infinity();
    const double a = edges[0] * edges[5];
    const double b = edges[1] * edges[4];
    const double c = edges[2] * edges[3];
    const double radicand = (a + b + c) * (a + b - c) * (a - b + c) * (-a + b + c);
    return std::sqrt(std::max(radicand, 0.0)) / (12.0 * std::fabs(volume));
}

double PG3Data::ChechTETSkew(const int32_t* nodes, Vec3f* scratch, const std::vector<Vec3f>& points,
                             bool& degenerate) const {
    return CellSkew(Gather(nodes, 4, scratch, points), m_TETFaceIndex, degenerate);
}

double PG3Data::CheckPyramidSkew(const int32_t* nodes, Vec3f* scratch,
                                 const std::vector<Vec3f>& points) const {
    bool degenerate = false;
    return CellSkew(Gather(nodes, 5, scratch, points), m_PyramidFaceIndex, degenerate);
}

double PG3Data::CheckPrisrnSkew(const int32_t* nodes, Vec3f* scratch,
                                const std::vector<Vec3f>& points) const {
    bool degenerate = false;
    return CellSkew(Gather(nodes, 6, scratch, points), m_PrisamFaceIndex, degenerate);
}

double PG3Data::ChechHEXSkew(const int32_t* nodes, Vec3f* scratch, const std::vector<Vec3f>& points,
                             bool& degenerate) const {
    return CellSkew(Gather(nodes, 8, scratch, points), m_HexFaceIndex, degenerate);
}

double PG3Data::CheckPyramidFaceTwist(const int32_t* nodes, Vec3f* scratch,
                                      const std::vector<Vec3f>& points) const {
    bool degenerate = false;
    return CellTwist(Gather(nodes, 5, scratch, points), m_PyramidFaceIndex, degenerate);
}

double PG3Data::CheckPrisrnFaceTwist(const int32_t* nodes, Vec3f* scratch,
                                     const std::vector<Vec3f>& points) const {
    bool degenerate = false;
    return CellTwist(Gather(nodes, 6, scratch, points), m_PrisamFaceIndex, degenerate);
}

double PG3Data::ChechHEXFaceTwist(const int32_t* nodes, Vec3f* scratch,
                                  const std::vector<Vec3f>& points, bool& degenerate) const {
    return CellTwist(Gather(nodes, 8, scratch, points), m_HexFaceIndex, degenerate);
}
