/*
 * Writes a map's integers to a binary file as a 32-bit count followed by the distinct values, and
 * supplies a deleter for maps held as void pointers.
 */
#include "trellis/MapInformation.h"

#include <cstdint>
#include <cstdlib>

#include "trellis/SolidDataNewImplement.h"

bool CMapInformation::FileWrite(std::FILE* file) {
    if (file == nullptr) return false;
    int* values = GetData();
    const int size = GetSize();
    int distinct = 0;
    if (size > 0) {
        std::qsort(values, size_t(size), sizeof(int), CSolidDataNewImplement::compare);
        distinct = 1;
        // Sorting put equal values side by side: 5 5 8 becomes 5 8 with distinct 2. The map's own
        // array is overwritten.
        for (int i = 1; i < size; ++i)
            if (values[i] != values[distinct - 1]) values[distinct++] = values[i];
    }
    const int32_t count = distinct;
    bool ok = std::fwrite(&count, sizeof count, 1, file) == 1;
    for (int i = 0; i < distinct && ok; ++i) {
        const int32_t value = values[i];
        ok = std::fwrite(&value, sizeof value, 1, file) == 1;
    }
    return ok;
}

void CMapInformation::DestroyMapFunction(void* map) { delete static_cast<CMapInformation*>(map); }
