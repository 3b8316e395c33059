// CVertexData: a node of a surface mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"

class CEdgeData;

class CVertexData final {
public:
    Vec3f m_Position;
    /// Scratch word of one algorithm at a time: a number (read as 32-bit) or a pointer.
    int64_t m_AttachData = -1;
    /// Incident edges, each once, in creation order; filled only while relations exist.
    std::vector<CEdgeData*> m_EdgeArray;
    uint8_t m_Flag = 0;          ///< general mark
    uint8_t m_OverlapFlag = 0;   ///< node of an overlap region
    uint8_t m_OnFacetorEdge = 0; ///< node on an edge of the CAD-surface mesher

    /// \name Allocation: from the model's pools (corvane/ObjectPool.h)
    static void* operator new(size_t size);
    static void operator delete(void* object);

    CVertexData() = default;
    explicit CVertexData(const Vec3f& p) : m_Position(p) {}
    CVertexData(double x, double y, double z) : m_Position(x, y, z) {}
    CVertexData(const CVertexData&) = delete;
    CVertexData& operator=(const CVertexData&) = delete;
};
