// CSolidBasicCell: the common head of the volume cells. Node indices are 0-based into the
// solid's node vector. Face-neighbour slot i holds the cell across face i of the kind's face
// table (lumivex/PG3Data.h); further cells across an occupied face go to the extra-neighbour
// list, which does not record the face.
//
// Cells are stored by value in their solid's vectors: copies deep-copy the extra-neighbour list
// (and a hexahedron's extra-node array), so every cell frees what it owns exactly once.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

class CSEdgeData;

class CSolidBasicCell {
public:
    /// \name Kinds (m_Type)
    static constexpr uint8_t kTetrahedron = 5;
    static constexpr uint8_t kPyramid = 6;
    static constexpr uint8_t kPrism = 7;
    static constexpr uint8_t kHexahedron = 8;
    static constexpr uint8_t kMarkedForRemoval = 255;
    /// Temperatures count as set above this value.
    static constexpr double kUnsetTemperature = -274.0;

    /// The cell across face `face`, or null (a free face or a face index out of range).
    virtual CSolidBasicCell* GetNeighbor(int face) const;

    uint8_t m_Type;
    int32_t m_NodeIndex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  ///< not used by pyramids
    CSolidBasicCell* m_Neighbor[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GSList* m_pExtraNeighbor = nullptr;  ///< owned list of further neighbour cells
    /// Edges of the solid's edge relation, one per local edge of the kind's edge table; empty
    /// without an edge relation. The edges belong to the relation.
    std::vector<CSEdgeData*> m_EdgeArray;
    int32_t m_DomainCode = 0;
    /// Source index, cell attribute or mesher tag; all bits set when unset.
    uint32_t m_Attribute = 0xFFFFFFFFu;
    double m_Temperature = kUnsetTemperature;
    /// The number of mould blocks that do not hold all the cell's nodes (set by the mould join).
    int32_t m_OutsideMouldCount = 0;

    explicit CSolidBasicCell(uint8_t type) : m_Type(type) {}
    CSolidBasicCell(const CSolidBasicCell& other);
    CSolidBasicCell(CSolidBasicCell&& other) noexcept;
    CSolidBasicCell& operator=(const CSolidBasicCell& other);
    CSolidBasicCell& operator=(CSolidBasicCell&& other) noexcept;
    virtual ~CSolidBasicCell();

    /// 4, 5, 5 or 6 by kind (0 for an unknown kind).
    int GetFaceCount() const;
    /// 4, 5, 6 or 8 by kind (0 for an unknown kind).
    int GetNodeCount() const;
    bool IsHotRunner() const { return m_Temperature > kUnsetTemperature; }
    /// The node indices in the kind's order (the pyramid's own array for pyramids).
    virtual const int32_t* GetNodeIndices() const { return m_NodeIndex; }
    virtual int32_t* GetNodeIndices() { return m_NodeIndex; }
};
