// The nodes of one face of a volume cell, as PG3Data's face tables give them, and the face
// matching the visibility rules share.
#pragma once

#include <glib.h>

#include <cstdint>

#include "corvane/SolidBasicCell.h"
#include "solid/internal/SolidCells.h"

namespace solid_internal {

/// The node numbers of one cell face in table order: 3 or 4 of them, none for a face out of
/// range or a cell of no known kind.
struct CellFace {
    int count = 0;
    int32_t node[4] = {-1, -1, -1, -1};

    bool Has(int32_t v) const {
        for (int k = 0; k < count; ++k)
            if (node[k] == v) return true;
        return false;
    }
    /// True when every node of `other` is one of ours.
    bool HasAll(const CellFace& other) const {
        if (other.count == 0) return false;
        for (int k = 0; k < other.count; ++k)
            if (!Has(other.node[k])) return false;
        return true;
    }
};

/// Face `face` of the cell.
inline CellFace FaceOf(const CSolidBasicCell& cell, int face) {
    CellFace f;
    int row[4];
    f.count = LocalFace(cell.m_Type, face, row);
    const int32_t* corners = cell.GetNodeIndices();
    for (int k = 0; k < f.count; ++k) f.node[k] = corners[row[k]];
    return f;
}

/// True when the cell has a triangle face all of whose nodes pass `inSet` (tetrahedra: any
/// face; pyramids faces 1-4; prisms faces 0-1; hexahedra none).
template <class InSet>
bool HasTriangleOn(const CSolidBasicCell& cell, InSet&& inSet) {
    if (cell.m_Type == CSolidBasicCell::kHexahedron) return false;
    for (int f = 0; f < FaceCountOf(cell.m_Type); ++f) {
        const CellFace t = FaceOf(cell, f);
        if (t.count == 3 && inSet(t.node[0]) && inSet(t.node[1]) && inSet(t.node[2])) return true;
    }
    return false;
}

/// Counts the distinct cells among `front` and the list's (null entries skipped) with a
/// triangle face on the node set; `first` gets the earliest of them, `second` the latest after
/// it, both null without a match.
template <class InSet>
int CountTriangleCovers(const CSolidBasicCell* front, const GSList* list, InSet&& inSet,
                        const CSolidBasicCell*& first, const CSolidBasicCell*& second) {
    first = second = nullptr;
    int count = 0;
    const CSolidBasicCell* seen[8];
    int seenCount = 0;
    auto visit = [&](const CSolidBasicCell* c) {
        if (!c) return;
        for (int k = 0; k < seenCount; ++k)
            if (seen[k] == c) return;
        if (!HasTriangleOn(*c, inSet)) return;
        if (seenCount < 8) seen[seenCount++] = c;
        ++count;
        (first ? second : first) = c;
    };
    visit(front);
    for (const GSList* l = list; l; l = l->next)
        visit(static_cast<const CSolidBasicCell*>(l->data));
    return count;
}

/// The mark of a cell in a cell-index table (address -> index + 1) over `marks`; a cell
/// absent from the table, or past the marks, counts as unmarked.
inline bool IsMarkedCell(GHashTable* cellIndex, const CSolidBasicCell* cell, const uint8_t* marks,
                         int64_t markCount) {
    if (!cell || !cellIndex) return false;
    const int64_t v = GPOINTER_TO_SIZE(g_hash_table_lookup(cellIndex, cell));
    return v >= 1 && v <= markCount && marks[v - 1] != 0;
}

}  // namespace solid_internal
