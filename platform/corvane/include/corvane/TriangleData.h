// CTriangleData: a face of a surface mesh, a triangle or a quadrangle. Edge slot i joins node i
// and node (i + 1) mod n, n = 3 for a triangle and 4 for a quadrangle; slot 3 is null for a
// triangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane/Vec3f.h"

class CEdgeData;
class CVertexData;

class CTriangleData final {
public:
    /// \name Bits of m_RegionFlag
    static constexpr uint8_t kHidden = 0x01;
    static constexpr uint8_t kOverlapRegion = 0x02;
    static constexpr uint8_t kOverlapRegionExtra = 0x80;  ///< cleared together with kOverlapRegion

    // Members from the widest down, so that a face takes 120 bytes and no padding.
    CEdgeData* m_Edge[4] = {nullptr, nullptr, nullptr, nullptr};
    CVertexData* m_Vertex[4] = {nullptr, nullptr, nullptr, nullptr};
    Vec3f m_Normal;  ///< unit normal
    int64_t m_AttachData = -1;
    /// Creation order of faces in this process: the rebuilt face vector lists new faces in this
    /// order, so output never depends on where faces lie in memory.
    const uint64_t m_Serial;
    int32_t m_BodyIndex = 0;    ///< host body number (the object's host body index + 1)
    int32_t m_CadFaceTag = -1;  ///< CAD face number, -1 for none
    /// The low byte is the situation code (1 to 4).
    uint16_t m_Situation = 0;
    bool m_bTriangle = true;   ///< false: a quadrangle
    uint8_t m_Flag = 0;        ///< mark
    uint8_t m_RegionFlag = 0;  ///< kHidden, kOverlapRegion, kOverlapRegionExtra
    /// First shared-face byte; also the overlap mark of faces in an overlap region between
    /// domains.
    uint8_t m_SharedFace1 = 0;
    /// Second shared-face byte; also the pairing flag of the overlap repair.
    uint8_t m_SharedFace2 = 0;

    /// \name Allocation: from the model's pools (corvane/ObjectPool.h)
    static void* operator new(size_t size);
    static void operator delete(void* object);

    CTriangleData();
    CTriangleData(const CTriangleData&) = delete;
    /// The serial the next face will get: every face made so far has a smaller one.
    static uint64_t NextSerial();
    CTriangleData& operator=(const CTriangleData&) = delete;

    int GetNodeCount() const { return m_bTriangle ? 3 : 4; }
};
