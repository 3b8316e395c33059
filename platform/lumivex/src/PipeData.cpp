#include "lumivex/PipeData.h"

#include <algorithm>

CPiecePipeData& CPiecePipeData::operator=(const CPiecePipeData& other) {
    if (this == &other) return *this;
    SetSizes(other.m_SizeCount, other.m_Sizes);
    m_StartIndex = other.m_StartIndex;
    m_EndIndex = other.m_EndIndex;
    m_Flag = other.m_Flag;
    m_SectionParameter = other.m_SectionParameter;
    return *this;
}

CPiecePipeData& CPiecePipeData::operator=(CPiecePipeData&& other) noexcept {
    if (this == &other) return *this;
    SetSizes(0, nullptr);
    m_StartIndex = other.m_StartIndex;
    m_EndIndex = other.m_EndIndex;
    m_Flag = other.m_Flag;
    m_Sizes = std::exchange(other.m_Sizes, nullptr);
    m_SizeCount = std::exchange(other.m_SizeCount, 0);
    m_SectionParameter = other.m_SectionParameter;
    return *this;
}

void CPiecePipeData::SetSizes(int count, const double* values) {
    double* sizes = nullptr;
    if (count > 0) {
        sizes = new double[static_cast<size_t>(count)]();
        if (values) std::copy(values, values + count, sizes);
    }
    delete[] m_Sizes;
    m_Sizes = sizes;
    m_SizeCount = count > 0 ? count : 0;
}

std::vector<int> CPipeData::CalCulEveryNodeBeUsedTimes() const {
    const int points = m_PointArray.GetSize();
    std::vector<int> used(static_cast<size_t>(points), 0);
    for (int i = 0; i < m_PipeArray.GetSize(); ++i) {
        const CPiecePipeData& segment = m_PipeArray[i];
        for (int32_t p : {segment.m_StartIndex, segment.m_EndIndex})
            if (p >= 0 && p < points) ++used[static_cast<size_t>(p)];
    }
    return used;
}

double CPipeData::CalCulateCorrespondingDim(int segment) const {
    if (segment < 0 || segment >= m_PipeArray.GetSize()) return 0.0;
    const CPiecePipeData& piece = m_PipeArray[segment];
    return piece.m_SizeCount > 0 ? piece.m_Sizes[0] : 0.0;
}

bool CPipeData::SegmentsInRange() const {
    const int points = m_PointArray.GetSize();
    for (int i = 0; i < m_PipeArray.GetSize(); ++i) {
        const CPiecePipeData& s = m_PipeArray[i];
        if (s.m_StartIndex < 0 || s.m_StartIndex >= points || s.m_EndIndex < 0 ||
            s.m_EndIndex >= points)
            return false;
    }
    return true;
}

void CPipeData::clearall() {
    m_PipeArray.RemoveAll();
    m_PointArray.RemoveAll();
}
