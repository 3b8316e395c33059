// CPipeData: a pipe (beam) network of cooling channels or runners: pieces between numbered
// points, each piece with its section dimensions and a kind code. Points are in millimetres.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"
#include "mfc/Array.h"

/// One piece of the network, between two points of the owning CPipeData.
class CPiecePipeData {
public:
    int32_t m_StartIndex = -1;  ///< 0-based into the point array
    int32_t m_EndIndex = -1;    ///< 0-based into the point array
    int8_t m_Kind = 0;          ///< section kind code
    float m_SectionParameter = 0.0f;
    /// Section dimensions in millimetres; the first is the section size.
    std::vector<double> m_Dimension;
};

class CPipeData {
public:
    CArray<CPiecePipeData> m_PieceArray;
    CArray<Vec3f> m_PointArray;

    /// Empties the pieces and the points.
    void clearall() {
        m_PieceArray.RemoveAll();
        m_PointArray.RemoveAll();
    }
};
