// CEdgeData: an edge of a surface mesh; exists only while relations are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CVertexData;
class CTriangleData;

class CEdgeData final {
public:
    /// The ends, in the orientation of the face that created the edge.
    CVertexData* m_Vertex[2] = {nullptr, nullptr};
    /// The faces sharing the edge in visit order: fewer than two is a boundary edge, more than
    /// two a non-manifold edge.
    std::vector<CTriangleData*> m_FaceArray;
    int64_t m_AttachData = -1;
    uint8_t m_Flag = 0;

    /// \name Allocation: from the model's pools (corvane/ObjectPool.h)
    static void* operator new(size_t size);
    static void operator delete(void* object);

    CEdgeData() = default;
    CEdgeData(CVertexData* a, CVertexData* b) : m_Vertex{a, b} {}
    CEdgeData(const CEdgeData&) = delete;
    CEdgeData& operator=(const CEdgeData&) = delete;
};
