// CMapInformation: one entry of a correspondence map, a list of 32-bit numbers (cell or face
// numbers) that the map writer stores sorted and without repeats.
#pragma once

#include <cstdio>

#include "mfc/Array.h"

class CMapInformation : public CArray<int> {
public:
    CMapInformation() = default;

    /// Sorts the list ascending in place, removes repeats in place (the list keeps its
    /// length; its first entries are the distinct values), then writes the number of distinct
    /// values as a 32-bit integer followed by the values, 4 bytes each, little-endian. An
    /// empty list writes the count 0 alone. Returns false when a write fails or `file` is
    /// null.
    bool FileWrite(std::FILE* file);

    /// Value-destroy function for GLib hash tables whose values are these lists (a
    /// GDestroyNotify): deletes the list; nothing for null.
    static void DestroyMapFunction(void* map);
};
