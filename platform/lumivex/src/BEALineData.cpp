#include "lumivex/BEALineData.h"

#include <algorithm>
#include <numeric>

BEASUBDATA& BEASUBDATA::operator=(const BEASUBDATA& other) {
    if (this == &other) return *this;
    SetSizes(other.m_SizeCount, other.m_StartSize, other.m_EndSize);
    m_StartIndex = other.m_StartIndex;
    m_EndIndex = other.m_EndIndex;
    m_SectionParameter = other.m_SectionParameter;
    m_ChannelFlag = other.m_ChannelFlag;
    m_ElementKind = other.m_ElementKind;
    m_Temperature = other.m_Temperature;
    return *this;
}

BEASUBDATA& BEASUBDATA::operator=(BEASUBDATA&& other) noexcept {
    if (this == &other) return *this;
    FreeSizes();
    m_StartIndex = other.m_StartIndex;
    m_EndIndex = other.m_EndIndex;
    m_StartSize = std::exchange(other.m_StartSize, nullptr);
    m_EndSize = std::exchange(other.m_EndSize, nullptr);
    m_SizeCount = std::exchange(other.m_SizeCount, 0);
    m_SectionParameter = other.m_SectionParameter;
    m_ChannelFlag = other.m_ChannelFlag;
    m_ElementKind = other.m_ElementKind;
    m_Temperature = other.m_Temperature;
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

void CBEALineData::clearall() {
    m_ElementArray.RemoveAll();
    m_PointArray.RemoveAll();
    m_SurfaceFlagArray.RemoveAll();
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
