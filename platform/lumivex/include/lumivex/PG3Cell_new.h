// PG3Cell_new: one cell of the older cell-array representation of a volume mesh (an array of
// these plus an array of points), as the older tetrahedral mesher readers and the mixed-mesh
// combiner produce it.
#pragma once

#include <cstdint>

class PG3Cell_new {
public:
    /// Slots of the node array: enough for every kind, so no type byte can lead a reader past
    /// its end.
    static constexpr int kNodeSlots = 8;

    /// 5 tetrahedron, 6 pyramid, 7 prism, 8 hexahedron; other values name no known kind.
    uint8_t m_Type = 0;
    /// Owned array of kNodeSlots node indices, 0-based into the point array, in the kind's
    /// local order (lumivex/PG3Data.h; a pyramid's base first, apex last); unused slots -1.
    int32_t* m_pNodeIndex;
    int32_t m_DomainValue = 0;

    PG3Cell_new();
    /// A cell of the type and domain with every node slot -1.
    PG3Cell_new(uint8_t type, int32_t domain);
    PG3Cell_new(const PG3Cell_new& other);
    PG3Cell_new& operator=(const PG3Cell_new& other);
    ~PG3Cell_new();

    /// 4, 5, 6 or 8 for the known types, 0 for any other.
    static int NodeCountOf(uint8_t type);
};
