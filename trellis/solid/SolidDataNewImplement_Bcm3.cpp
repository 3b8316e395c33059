// The BCM3 mould-wall symmetry file: the mirror faces of a PG3 write as (element, analysis
// face) pairs and as numbers of the PG3 file's boundary faces.
#include <glib.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "io/internal/ReplacingFile.h"
#include "solid/internal/FileText.h"
#include "solid/internal/SolidCells.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

// Turns a table of flagged cells, keyed by cell pointer with one bit per face, into a two-section
// text file. The write first checks that masks and solids agree, then takes the table as a list
// sorted by element number for the first section. The second section walks the solids themselves
// and looks each cell up in the same table, so cells must not have moved in memory since it was
// filled.
constexpr uint32_t kMirrorBits = 0x3F;

// True when every solid exists and has one mask per cell.
bool MasksMatch(CArray<CSolidDataNew*>& solids, CArray<CArray<uint32_t>>& masks) {
    // Equal lengths come first because the loop indexes both arrays with the same i. The later
    // steps dereference every solid unchecked and rely on this test.
    if (masks.GetSize() != solids.GetSize()) return false;
    for (int i = 0; i < solids.GetSize(); ++i)
        if (!solids[i] || masks[i].GetSize() != solid_internal::CellCount(*solids[i])) return false;
    return true;
}

// The flagged cells as (element number, cell, bits), by element number so that the file
// does not depend on the table's order.
std::vector<std::pair<int, std::pair<CSolidBasicCell*, uint32_t>>> FlaggedCells(
    GHashTable* cellFlags, GHashTable* elementMap) {
    std::vector<std::pair<int, std::pair<CSolidBasicCell*, uint32_t>>> cells;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, cellFlags);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        // A missing map, or a cell the map lacks, gives element number 0, which sorts ahead of
        // positive numbers.
        const int element = elementMap ? GPOINTER_TO_INT(g_hash_table_lookup(elementMap, key)) : 0;
        cells.push_back({element, {static_cast<CSolidBasicCell*>(key), GPOINTER_TO_UINT(value)}});
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return cells;
}

// Section 6: the PG3 boundary-face number of every flagged boundary face, counting faces as
// the "[Surface_Data_3]" section does.
void WriteFaceNumbers(std::FILE* f, CArray<CSolidDataNew*>& solids, CArray<CArray<uint32_t>>& masks,
                      GHashTable* cellFlags) {
    static const int kOrder[5] = {0, 1, 3, 2, 4};
    int counter = 0;
    for (int kind : kOrder)
        for (int i = 0; i < solids.GetSize(); ++i) {
            // One pass over the solids per kind, with kind 3 before kind 2. Reordering kOrder
            // would shift the numbers of all later faces.
            if (GetDomainCorrespondIndex(solids[i]->m_DomainCode) != kind) continue;
            solid_internal::ForEachCellInMaskOrder(
                *solids[i], [&](CSolidBasicCell& cell, const int32_t*, int, size_t index) {
                    Stepit(nullptr);
                    const uint32_t mask = masks[i][static_cast<int>(index)];
                    if (mask == 0) return;
                    const uint32_t flags = GPOINTER_TO_UINT(g_hash_table_lookup(cellFlags, &cell));
                    for (int b = 0; b < 32; ++b) {
                        if (!(mask & (1u << b))) continue;
                        // Unflagged faces advance the counter too, since the number is a position
                        // among all mask bits. With the counter at 10, mask 0b1011 and flags
                        // 0b1000, bits 0, 1 and 3 become 11, 12 and 13, and only 13 is written.
                        ++counter;
                        if (flags & (1u << b)) solid_internal::WriteFormatted(f, "%d\n", {counter});
                    }
                });
        }
}

}  // namespace

bool CSolidDataNewImplement::WriteBC3File(CString path, CArray<CSolidDataNew*>& solids,
                                          GHashTable* elementMap, CArray<CArray<uint32_t>>& masks,
                                          GHashTable* cellFlags) {
    if (!cellFlags || g_hash_table_size(cellFlags) == 0 || !MasksMatch(solids, masks)) return false;
    const auto cells = FlaggedCells(cellFlags, elementMap);
    int total = 0;
    // Counts just the six bits that the pair loop below tests, so the heading equals the number of
    // pair lines: bits 0b100101 add 3, for faces 0, 2 and 5.
    for (const auto& c : cells)
        total += static_cast<int>(std::bitset<32>(c.second.second & kMirrorBits).count());
    // Stays -1 when there are no solids or none has a higher number.
    int mirrorNumber = -1;
    for (int i = 0; i < solids.GetSize(); ++i)
        mirrorNumber = std::max(mirrorNumber, static_cast<int>(solids[i]->m_MirrorNumber));

    trellis_internal::ReplacingFile out;
    if (!out.Open(solid_internal::CompanionPath(path, L".BCM3"))) return false;
    std::FILE* f = out.Stream();
    solid_internal::WriteFormatted(f, "[Mold_Wall_Info_Sym]\n%d\n", {total});
    for (const auto& [element, cell] : cells)
        for (int face = 0; face < 6; ++face)
            if (cell.second & (1u << face))
                solid_internal::WriteFormatted(f, "%d %d\n",
                                               {element, FindFaceNum_Solver(cell.first, face)});
    solid_internal::WriteFormatted(f, "[EOF]\n\n[Mold_Wall_Info_Sym_2]\n%d %d\n",
                                   {total, mirrorNumber});
    WriteFaceNumbers(f, solids, masks, cellFlags);
    std::fputs("[EOF]\n", f);
    return out.Commit();
}
