#include "lumivex/PG3Cell_new.h"

#include <algorithm>

PG3Cell_new::PG3Cell_new() : m_pNodeIndex(new int32_t[kNodeSlots]) {
    std::fill(m_pNodeIndex, m_pNodeIndex + kNodeSlots, -1);
}

PG3Cell_new::PG3Cell_new(uint8_t type, int32_t domain) : PG3Cell_new() {
    m_Type = type;
    m_DomainValue = domain;
}

PG3Cell_new::PG3Cell_new(const PG3Cell_new& other)
    : m_Type(other.m_Type),
      m_pNodeIndex(new int32_t[kNodeSlots]),
      m_DomainValue(other.m_DomainValue) {
    std::copy(other.m_pNodeIndex, other.m_pNodeIndex + kNodeSlots, m_pNodeIndex);
}

PG3Cell_new& PG3Cell_new::operator=(const PG3Cell_new& other) {
    m_Type = other.m_Type;
    m_DomainValue = other.m_DomainValue;
    std::copy(other.m_pNodeIndex, other.m_pNodeIndex + kNodeSlots, m_pNodeIndex);
    return *this;
}

PG3Cell_new::~PG3Cell_new() { delete[] m_pNodeIndex; }

int PG3Cell_new::NodeCountOf(uint8_t type) {
    switch (type) {
        case 5:
            return 4;
        case 6:
            return 5;
        case 7:
            return 6;
        case 8:
            return 8;
        default:
            return 0;
    }
}
