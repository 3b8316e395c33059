/*
 * Computes a face's normal, centre, angles and shape measures from its vertices' current
 * positions. The stored normal does not follow a moved vertex, and the corner-angle method reads
 * it as it stands, so it must be recalculated first.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "trellis/QEDGE.h"
#include "trellis/QFACE.h"
#include "trellis/QVertex.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// acos of a cosine that rounding may have pushed past +-1.
double SafeAcos(double c) { return std::acos(std::max(-1.0, std::min(1.0, c))); }

// The position of vertex slot i (mod n) of f.
const Vec3f& P(const CQFACE* f, int i) {
    // The second modulo brings a negative index into range: for n = 4, slot -1 gives (-1 + 4) % 4
    // = 3.
    const int n = f->GetFaceNodeNum();
    return f->m_Vertex[((i % n) + n) % n]->m_Position;
}

Vec3f Unit(Vec3f v) {
    v.normalize();
    return v;
}

}  // namespace

// Only empties the slots; the edges and vertices are not deleted, and edges may still list this
// face.
CQFACE::~CQFACE() {
    std::fill(m_Edge, m_Edge + 4, nullptr);
    std::fill(m_Vertex, m_Vertex + 4, nullptr);
}

// A quad takes the cross product of its diagonals, so all four corners count even when they are
// not coplanar.
void CQFACE::CalCulate_Face_Normal() {
    m_Normal = m_bTriangle ? (P(this, 1) - P(this, 0)).cross(P(this, 2) - P(this, 1))
                           : (P(this, 2) - P(this, 0)).cross(P(this, 3) - P(this, 1));
    m_Normal.normalize();
}

double CQFACE::Face_And_Face_Angle(CQFACE* a, CQFACE* b) {
    a->CalCulate_Face_Normal();
    b->CalCulate_Face_Normal();
    return SafeAcos(a->m_Normal.dot(b->m_Normal));
}

Vec3f CQFACE::Centroid() const {
    Vec3f sum;
    for (int i = 0; i < GetFaceNodeNum(); ++i) sum += m_Vertex[i]->m_Position;
    return sum / GetFaceNodeNum();
}

double* CQFACE::CalculateEveryCornerAngle(CQFACE* face) {
    const CQFACE* f = face ? face : this;
    const int n = f->GetFaceNodeNum();
    auto* angles = new double[n];
    for (int k = 0; k < n; ++k) {
        const Vec3f a = Unit(P(f, k - 1) - P(f, k));
        const Vec3f b = Unit(P(f, k + 1) - P(f, k));
        const Vec3f h = Unit(a.cross(b));
        const double angle = SafeAcos(a.dot(b));
        angles[k] = h.dot(f->m_Normal) > 0.0 ? angle : kTwoPi - angle;
    }
    return angles;
}

// Entry i tells how far, in radians, the line from edge i's midpoint to the centroid is from
// perpendicular to that edge; a square gives 0 throughout. The caller frees the array with
// delete[].
double* CQFACE::CalculateEveryCenterid_To_MidNode_Angle(CQFACE* face) {
    const CQFACE* f = face ? face : this;
    const int n = f->GetFaceNodeNum();
    const Vec3f g = f->Centroid();
    auto* values = new double[n];
    for (int i = 0; i < n; ++i) {
        const Vec3f m = (P(f, i) + P(f, i + 1)) * 0.5;
        values[i] = std::fabs(kHalfPi - SafeAcos(Unit(g - m).dot(Unit(P(f, i) - m))));
    }
    return values;
}

// Lower is better, but the scales differ: a quad gives radians from 0, a triangle its circumradius
// over its inradius, 2 when equilateral.
double CQFACE::CheckElementQuality(CQFACE* face) {
    CQFACE* f = face ? face : this;
    if (!f->m_bTriangle) {
        double* values = CalculateEveryCenterid_To_MidNode_Angle(f);
        const double worst = *std::max_element(values, values + 4);
        delete[] values;
        return worst;
    }
    const double x = P(f, 0).distance(P(f, 1));
    const double y = P(f, 1).distance(P(f, 2));
    const double z = P(f, 2).distance(P(f, 0));
    const double s = (x + y + z) / 2.0;
    // Heron's formula without the root, so this is the squared area: sides of 1 give 1.5 * 0.5 *
    // 0.5 * 0.5 = 0.1875, and the ratio below becomes 3 / 1.5 = 2.
    const double area = s * (s - x) * (s - y) * (s - z);
    // A degenerate triangle has no inradius: the worst quality there is.
    if (!(area > 0.0)) return DBL_MAX;
    return 2.0 * x * y * z * s / (8.0 * area);
}

namespace {

// p = k1.k3 and q = k2.k0 of the unit corner vectors k(i) = e(i-1) x e(i).
void CornerProducts(const CQFACE* f, double& p, double& q) {
    Vec3f e[4], k[4];
    for (int i = 0; i < 4; ++i) e[i] = P(f, i + 1) - P(f, i);
    for (int i = 0; i < 4; ++i) k[i] = Unit(e[(i + 3) % 4].cross(e[i]));
    p = k[1].dot(k[3]);
    q = k[2].dot(k[0]);
}

}  // namespace

int CQFACE::CheckQuadSituation_Concave_Cross(CQFACE* face) {
    const CQFACE* f = face ? face : this;
    if (f->m_bTriangle) return 0;
    double p, q;
    CornerProducts(f, p, q);
    if (p > 0.0 && q > 0.0) return 0;
    // In a flat quad one reflex corner turns one product negative (1), while crossing sides turn
    // both negative (2).
    return (p > 0.0) != (q > 0.0) ? 1 : 2;
}

int CQFACE::CheckQuadSituation_Concave_Node_Index(CQFACE* face) {
    const CQFACE* f = face ? face : this;
    if (f->m_bTriangle) return -1;
    double p, q;
    CornerProducts(f, p, q);
    // Names the diagonal through the reflex corner, not the corner itself: 0 stands for corner 0
    // or 2, 1 for corner 1 or 3.
    if (p > 0.0 && q <= 0.0) return 0;
    if (p <= 0.0 && q > 0.0) return 1;
    return -1;
}
