#include "corvane/SolidBasicCell.h"

#include <algorithm>
#include <utility>

#include "corvane/HexahedralDataNew.h"

CSolidBasicCell* CSolidBasicCell::GetNeighbor(int face) const {
    return face >= 0 && face < GetFaceCount() ? m_Neighbor[face] : nullptr;
}

CSolidBasicCell::CSolidBasicCell(const CSolidBasicCell& other)
    : m_Type(other.m_Type),
      m_pExtraNeighbor(g_slist_copy(other.m_pExtraNeighbor)),
      m_EdgeArray(other.m_EdgeArray),
      m_DomainCode(other.m_DomainCode),
      m_Attribute(other.m_Attribute),
      m_Temperature(other.m_Temperature),
      m_OutsideMouldCount(other.m_OutsideMouldCount) {
    std::copy(other.m_NodeIndex, other.m_NodeIndex + 8, m_NodeIndex);
    std::copy(other.m_Neighbor, other.m_Neighbor + 6, m_Neighbor);
}

CSolidBasicCell::CSolidBasicCell(CSolidBasicCell&& other) noexcept
    : m_Type(other.m_Type),
      m_pExtraNeighbor(std::exchange(other.m_pExtraNeighbor, nullptr)),
      m_EdgeArray(std::move(other.m_EdgeArray)),
      m_DomainCode(other.m_DomainCode),
      m_Attribute(other.m_Attribute),
      m_Temperature(other.m_Temperature),
      m_OutsideMouldCount(other.m_OutsideMouldCount) {
    std::copy(other.m_NodeIndex, other.m_NodeIndex + 8, m_NodeIndex);
    std::copy(other.m_Neighbor, other.m_Neighbor + 6, m_Neighbor);
}

CSolidBasicCell& CSolidBasicCell::operator=(const CSolidBasicCell& other) {
    if (this != &other) {
        CSolidBasicCell copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CSolidBasicCell& CSolidBasicCell::operator=(CSolidBasicCell&& other) noexcept {
    if (this != &other) {
        g_slist_free(m_pExtraNeighbor);
        m_Type = other.m_Type;
        std::copy(other.m_NodeIndex, other.m_NodeIndex + 8, m_NodeIndex);
        std::copy(other.m_Neighbor, other.m_Neighbor + 6, m_Neighbor);
        m_pExtraNeighbor = std::exchange(other.m_pExtraNeighbor, nullptr);
        m_EdgeArray = std::move(other.m_EdgeArray);
        m_DomainCode = other.m_DomainCode;
        m_Attribute = other.m_Attribute;
        m_Temperature = other.m_Temperature;
        m_OutsideMouldCount = other.m_OutsideMouldCount;
    }
    return *this;
}

CSolidBasicCell::~CSolidBasicCell() { g_slist_free(m_pExtraNeighbor); }

int CSolidBasicCell::GetFaceCount() const {
    switch (m_Type) {
        case kTetrahedron: return 4;
        case kPyramid:
        case kPrism: return 5;
        case kHexahedron: return 6;
        default: return 0;
    }
}

int CSolidBasicCell::GetNodeCount() const {
    switch (m_Type) {
        case kTetrahedron: return 4;
        case kPyramid: return 5;
        case kPrism: return 6;
        case kHexahedron: return 8;
        default: return 0;
    }
}

CHexahedralDataNew::CHexahedralDataNew(const CHexahedralDataNew& other) : CSolidBasicCell(other) {
    if (other.m_pExtraNode) {
        m_pExtraNode = new int32_t[kExtraNodeCount];
        std::copy(other.m_pExtraNode, other.m_pExtraNode + kExtraNodeCount, m_pExtraNode);
    }
}

CHexahedralDataNew::CHexahedralDataNew(CHexahedralDataNew&& other) noexcept
    : CSolidBasicCell(std::move(other)), m_pExtraNode(std::exchange(other.m_pExtraNode, nullptr)) {}

CHexahedralDataNew& CHexahedralDataNew::operator=(const CHexahedralDataNew& other) {
    if (this != &other) {
        CHexahedralDataNew copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CHexahedralDataNew& CHexahedralDataNew::operator=(CHexahedralDataNew&& other) noexcept {
    if (this != &other) {
        CSolidBasicCell::operator=(std::move(other));
        delete[] m_pExtraNode;
        m_pExtraNode = std::exchange(other.m_pExtraNode, nullptr);
    }
    return *this;
}

CHexahedralDataNew::~CHexahedralDataNew() { delete[] m_pExtraNode; }

int32_t* CHexahedralDataNew::AllocateExtraNodes() {
    if (!m_pExtraNode) {
        m_pExtraNode = new int32_t[kExtraNodeCount];
        std::fill(m_pExtraNode, m_pExtraNode + kExtraNodeCount, -1);
    }
    return m_pExtraNode;
}
