#include "lumivex/BEALineData.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void BEASUBDATA::CopyValues(const BEASUBDATA& other) {
    m_StartIndex = other.m_StartIndex;
    m_EndIndex = other.m_EndIndex;
    m_SectionParameter = other.m_SectionParameter;
    m_ChannelFlag = other.m_ChannelFlag;
    m_ElementKind = other.m_ElementKind;
    m_Temperature = other.m_Temperature;
    m_VolumeLineIndex = other.m_VolumeLineIndex;
    m_LineKind = other.m_LineKind;
    m_BaffleBubblerValue1 = other.m_BaffleBubblerValue1;
    m_BaffleBubblerValue2 = other.m_BaffleBubblerValue2;
    std::copy(other.m_BubblerInletDirection, other.m_BubblerInletDirection + 3,
              m_BubblerInletDirection);
    m_BaffleBubblerNumber = other.m_BaffleBubblerNumber;
    m_DesignNumber = other.m_DesignNumber;
    m_DraftFlag1 = other.m_DraftFlag1;
    m_DraftFlag2 = other.m_DraftFlag2;
    m_DraftAngle = other.m_DraftAngle;
    m_HeatFit = other.m_HeatFit;
    m_HeatingKind = other.m_HeatingKind;
    m_HeatDims = other.m_HeatDims;
    m_HeatCoilDrawPoints = other.m_HeatCoilDrawPoints;
    m_PolylinePoints = other.m_PolylinePoints;
}

BEASUBDATA& BEASUBDATA::operator=(const BEASUBDATA& other) {
    if (this == &other) return *this;
    SetSizes(other.m_SizeCount, other.m_StartSize, other.m_EndSize);
    CopyValues(other);
    return *this;
}

BEASUBDATA& BEASUBDATA::operator=(BEASUBDATA&& other) noexcept {
    if (this == &other) return *this;
    FreeSizes();
    m_StartSize = std::exchange(other.m_StartSize, nullptr);
    m_EndSize = std::exchange(other.m_EndSize, nullptr);
    m_SizeCount = std::exchange(other.m_SizeCount, 0);
    CopyValues(other);
    m_HeatDims = std::move(other.m_HeatDims);
    m_HeatCoilDrawPoints = std::move(other.m_HeatCoilDrawPoints);
    m_PolylinePoints = std::move(other.m_PolylinePoints);
    return *this;
}

void BEASUBDATA::AllocateSizes(int count) {
    FreeSizes();
    if (count <= 0) return;
    m_StartSize = new double[static_cast<size_t>(count)]();
    m_EndSize = new double[static_cast<size_t>(count)]();
    m_SizeCount = count;
}

void BEASUBDATA::SetSizes(int count, const double* start, const double* end) {
    if (count <= 0) {
        FreeSizes();
        return;
    }
    auto* newStart = new double[static_cast<size_t>(count)]();
    auto* newEnd = new double[static_cast<size_t>(count)]();
    if (start) std::copy(start, start + count, newStart);
    if (end) std::copy(end, end + count, newEnd);
    FreeSizes();
    m_StartSize = newStart;
    m_EndSize = newEnd;
    m_SizeCount = count;
}

void BEASUBDATA::FreeSizes() {
    delete[] m_StartSize;
    delete[] m_EndSize;
    m_StartSize = nullptr;
    m_EndSize = nullptr;
    m_SizeCount = 0;
}

int BEASUBDATA::RunnerSizeCount(int kind) {
    switch (kind) {
        case 3:
        case 5:
            return 2;
        case 4:
            return 3;
        default:
            return 1;
    }
}

void BEASUBDATA::CreateHeatCoilDrawRectangularhelix(Vec3f first, Vec3f second) {
    m_HeatCoilDrawPoints.clear();
    const double axis[3] = {second.x - first.x, second.y - first.y, second.z - first.z};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length <= 0.0) return;
    const double side = m_SizeCount > 0 && m_StartSize[0] > 0.0 ? m_StartSize[0] : 1.0;
    const double d[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
    // u: the axis crossed with the coordinate axis it leans on least; v = d x u.
    const int least = std::fabs(d[0]) <= std::fabs(d[1])
                          ? (std::fabs(d[0]) <= std::fabs(d[2]) ? 0 : 2)
                          : (std::fabs(d[1]) <= std::fabs(d[2]) ? 1 : 2);
    double e[3] = {0.0, 0.0, 0.0};
    e[least] = 1.0;
    double u[3] = {d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2], d[0] * e[1] - d[1] * e[0]};
    const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u) c /= un;
    const double v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2],
                         d[0] * u[1] - d[1] * u[0]};
    const int turns = std::max(1, static_cast<int>(std::ceil(length / side)));
    const int corners = 4 * turns;
    const double h = side / 2.0;
    const double signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k <= corners; ++k) {
        const double along = length * k / corners;
        const double a = signs[k % 4][0] * h, b = signs[k % 4][1] * h;
        m_HeatCoilDrawPoints.emplace_back(first.x + d[0] * along + u[0] * a + v[0] * b,
                                          first.y + d[1] * along + u[1] * a + v[1] * b,
                                          first.z + d[2] * along + u[2] * a + v[2] * b);
    }
}

void CBEALineData::Addelement(Vec3f first, Vec3f second, BEASUBDATA element) {
    // Neighbouring elements of one line share their points: search from the newest.
    const auto pointIndex = [this](const Vec3f& p) {
        for (int i = m_PointArray.GetSize() - 1; i >= 0; --i) {
            const Vec3f& q = m_PointArray[i];
            if (std::fabs(p.x - q.x) < 1e-7 && std::fabs(p.y - q.y) < 1e-7 &&
                std::fabs(p.z - q.z) < 1e-7)
                return i;
        }
        // The surface flags follow the points when they are kept at all.
        if (m_SurfaceFlagArray.GetSize() == m_PointArray.GetSize()) m_SurfaceFlagArray.Add(0);
        m_PointArray.Add(p);
        return m_PointArray.GetSize() - 1;
    };
    element.m_StartIndex = pointIndex(first);
    element.m_EndIndex = pointIndex(second);
    m_ElementArray.Add(element);
}

void CBEALineData::clearall() {
    m_ElementArray.RemoveAll();
    m_PointArray.RemoveAll();
    m_SurfaceFlagArray.RemoveAll();
    std::vector<CTriangleData*>().swap(m_NodeFaceArray);
}

std::vector<std::vector<int>> CBEALineData::BuildEveryNodeNeiElemData() const {
    const int points = m_PointArray.GetSize();
    std::vector<std::vector<int>> lists(static_cast<size_t>(points));
    for (int j = 0; j < m_ElementArray.GetSize(); ++j) {
        const BEASUBDATA& e = m_ElementArray[j];
        for (int end : {e.m_StartIndex, e.m_EndIndex})
            if (end >= 0 && end < points) lists[static_cast<size_t>(end)].push_back(j);
    }
    return lists;
}

std::vector<int> CBEALineData::GroupEveryNode() const {
    const int points = m_PointArray.GetSize();
    std::vector<int> root(static_cast<size_t>(points));
    std::iota(root.begin(), root.end(), 0);
    auto find = [&root](int i) {
        while (root[static_cast<size_t>(i)] != i)
            i = root[static_cast<size_t>(i)] =
                root[static_cast<size_t>(root[static_cast<size_t>(i)])];
        return i;
    };
    std::vector<bool> used(static_cast<size_t>(points), false);
    for (int j = 0; j < m_ElementArray.GetSize(); ++j) {
        const BEASUBDATA& e = m_ElementArray[j];
        const int a = e.m_StartIndex, b = e.m_EndIndex;
        if (a < 0 || a >= points || b < 0 || b >= points) continue;
        used[static_cast<size_t>(a)] = used[static_cast<size_t>(b)] = true;
        const int ra = find(a), rb = find(b);
        // The lower root wins, so a group's root is its lowest point.
        root[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
    std::vector<int> group(static_cast<size_t>(points), 0);
    int count = 0;
    for (int i = 0; i < points; ++i) {
        if (!used[static_cast<size_t>(i)]) continue;
        const int r = find(i);
        group[static_cast<size_t>(i)] = r == i ? ++count : group[static_cast<size_t>(r)];
    }
    return group;
}
