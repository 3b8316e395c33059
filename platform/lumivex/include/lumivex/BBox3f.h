// BBox3f: an axis-aligned box. An initialised box is empty (minimum above maximum) until the
// first point is added.
#pragma once

#include "corvane/Vec3f.h"

class BBox3f {
public:
    Vec3f m_Min;
    Vec3f m_Max;

    BBox3f() { Init(); }
    BBox3f(const Vec3f& minimum, const Vec3f& maximum) : m_Min(minimum), m_Max(maximum) {}

    /// Makes the box empty.
    void Init();
    /// Grows the box to hold the point.
    void Update(const Vec3f& p);
    void Update(double x, double y, double z) { Update(Vec3f(x, y, z)); }
    void Update(const BBox3f& other);
    bool IsEmpty() const { return m_Min.x > m_Max.x || m_Min.y > m_Max.y || m_Min.z > m_Max.z; }
    /// Length of the diagonal; 0 for an empty box.
    double Diagonal_Length() const;
    double Diagonal_Length_Square() const;
    /// The shortest of the three side lengths; negative for an empty box.
    double Min_Length_Axis() const {
        const Vec3f side = m_Max - m_Min;
        const double xy = side.x < side.y ? side.x : side.y;
        return xy < side.z ? xy : side.z;
    }
    Vec3f Center() const { return (m_Min + m_Max) * 0.5; }
    bool Contains(const Vec3f& p) const;
    /// 1 when `other` lies inside this closed box (equal boxes included, touching sides
    /// too), 0 when it does not, -1 when either box is empty.
    int box_is_inside_box(const BBox3f& other) const;
    /// True when the two closed boxes share a point (touching counts); false when either is
    /// empty.
    bool boxareoverlappingthis(const BBox3f& other) const;
    /// Non-zero when the segment p-q meets the closed box (touching and lying inside count),
    /// with an allowance of 1e-9 times the larger of the box diagonal and the segment length
    /// for rounding; 0 for an empty box.
    int CheckLineBox(const Vec3f& p, const Vec3f& q) const;
};
