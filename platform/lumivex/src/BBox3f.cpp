#include "lumivex/BBox3f.h"

#include <algorithm>
#include <limits>

void BBox3f::Init() {
    const double big = std::numeric_limits<double>::max();
    m_Min.setValue(big, big, big);
    m_Max.setValue(-big, -big, -big);
}

void BBox3f::Update(const Vec3f& p) {
    m_Min.setValue(std::min(m_Min.x, p.x), std::min(m_Min.y, p.y), std::min(m_Min.z, p.z));
    m_Max.setValue(std::max(m_Max.x, p.x), std::max(m_Max.y, p.y), std::max(m_Max.z, p.z));
}

void BBox3f::Update(const BBox3f& other) {
    if (other.IsEmpty()) return;
    Update(other.m_Min);
    Update(other.m_Max);
}

double BBox3f::Diagonal_Length_Square() const {
    return IsEmpty() ? 0.0 : (m_Max - m_Min).lengthSquared();
}

double BBox3f::Diagonal_Length() const { return IsEmpty() ? 0.0 : (m_Max - m_Min).length(); }

bool BBox3f::Contains(const Vec3f& p) const {
    return p.x >= m_Min.x && p.x <= m_Max.x && p.y >= m_Min.y && p.y <= m_Max.y && p.z >= m_Min.z &&
           p.z <= m_Max.z;
}

int BBox3f::box_is_inside_box(const BBox3f& other) const {
    if (IsEmpty() || other.IsEmpty()) return -1;
    return Contains(other.m_Min) && Contains(other.m_Max) ? 1 : 0;
}

bool BBox3f::boxareoverlappingthis(const BBox3f& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    return other.m_Min.x <= m_Max.x && m_Min.x <= other.m_Max.x && other.m_Min.y <= m_Max.y &&
           m_Min.y <= other.m_Max.y && other.m_Min.z <= m_Max.z && m_Min.z <= other.m_Max.z;
}
