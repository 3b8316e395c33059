// The sections of a PG3 family file, written from a plan that the writer builds first
// (writing order, domain numbers, boundary-face masks, node numbers).
#pragma once

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "corvane/SolidDataNew.h"
#include "mfc/Array.h"

class CBEALineData;
class CSolidDataNewImplement;

namespace solid_internal {

/// One solid as the file sees it.
struct Pg3Entry {
    CSolidDataNew* solid = nullptr;
    int kind = -1;                ///< domain kind (GetDomainCorrespondIndex), -1 none
    int domain = 0;               ///< the domain number written on its element lines
    std::vector<uint32_t> masks;  ///< boundary faces per cell, tetrahedra first
    std::vector<int> numbers;     ///< file node number (1-based) of each node
};

/// Everything known before the file is opened.
struct Pg3Plan {
    std::vector<Pg3Entry> entries;  ///< writing order
    std::vector<int> faceCounts;    ///< boundary triangles and quadrangles, two per entry
    int nodeCount = 0;
    double squaredRadius = 0.0;  ///< node merge radius, squared
    int partCells = 0, mouldCells = 0, coolingCells = 0;
    bool recordIndices = false;  ///< collect element -> source index pairs
    bool skin = false;           ///< the first solid has a display skin
};

/// What a write hands back.
struct Pg3Output {
    GHashTable* nodeMap = nullptr;     ///< node point address -> file number
    GHashTable* elementMap = nullptr;  ///< cell address -> element number
    GHashTable* cellFlags = nullptr;   ///< cell address -> mirror face bits; null when none
    std::vector<std::pair<int, uint32_t>> sourceIndices;  ///< element, source index
    /// Destroys the tables still held.
    void Release();
};

/// Writes the whole file body, banner to "[EOF]", to `f`. With `beam` (elements and points),
/// its free end nodes within the merge radius of a written node are moved onto it.
void WritePg3Sections(CSolidDataNewImplement& tool, std::FILE* f, const Pg3Plan& plan,
                      CArray<int>& elementIndex, CBEALineData* beam, Pg3Output& out);

/// Calls fn(entryIndex) for the entries of each kind in the file's kind order: part cavity,
/// insert, mould, cooling, heater; entries of no kind are skipped.
template <class Fn>
void ForEachEntryInKindOrder(const Pg3Plan& plan, Fn&& fn) {
    static const int kOrder[5] = {0, 1, 3, 2, 4};
    for (int kind : kOrder)
        for (size_t i = 0; i < plan.entries.size(); ++i)
            if (plan.entries[i].kind == kind) fn(i);
}

}  // namespace solid_internal
