// CPipeData: the pipe form of a beam-line network in the view library: segments
// (CPiecePipeData) between points with their dimensions. Lengths in millimetres.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/Vec3f.h"
#include "mfc/Array.h"

/// One pipe segment. The record owns its size array: set it with SetSizes, never by assigning
/// the pointer; copies are deep.
struct CPiecePipeData {
    int32_t m_StartIndex = 0;  ///< 0-based index into the point array
    int32_t m_EndIndex = 0;    ///< 0-based index into the point array
    uint8_t m_Flag = 0;
    double* m_Sizes = nullptr;  ///< m_SizeCount sizes (mm); the first is the dimension
    int32_t m_SizeCount = 0;
    float m_SectionParameter = 0.f;  ///< passed through as stored

    CPiecePipeData() = default;
    ~CPiecePipeData() { SetSizes(0, nullptr); }
    CPiecePipeData(const CPiecePipeData& other) { *this = other; }
    CPiecePipeData& operator=(const CPiecePipeData& other);
    CPiecePipeData(CPiecePipeData&& other) noexcept { *this = std::move(other); }
    CPiecePipeData& operator=(CPiecePipeData&& other) noexcept;

    /// Replaces the size array by a copy of `count` values (zeros when `values` is null; no
    /// array for count <= 0).
    void SetSizes(int count, const double* values);
};

class CPipeData {
public:
    CArray<CPiecePipeData> m_PipeArray;
    CArray<Vec3f> m_PointArray;

    /// For each point, the number of segments that name it as start or end (a segment naming
    /// one point at both ends counts twice; indices outside the point array are not counted).
    /// An open end of a line has the count 1.
    std::vector<int> CalCulEveryNodeBeUsedTimes() const;
    /// The dimension of segment `segment` in millimetres: its first size; 0 for a segment
    /// without sizes or an index outside the segment array.
    double CalCulateCorrespondingDim(int segment) const;
    /// True when every segment names two points of the point array.
    bool SegmentsInRange() const;
    /// Empties both arrays.
    void clearall();
};
