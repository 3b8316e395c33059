#include "lumivex/BEALineData.h"

#include <algorithm>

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
