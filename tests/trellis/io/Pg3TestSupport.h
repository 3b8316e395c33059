// Hand-written PG3 family files shared by the volume-mesh file reader tests, a guard that
// frees the solids a reader hands out, and the keys of a position table.
#pragma once

#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

namespace pg3test {

/// The lines joined with `end` after each.
inline std::string Join(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

/// Seven cell lines over eleven nodes (node 11 used by no cell), counts 5 0 2 0 11:
/// 1 runner tetrahedron of domain -1; 2 tetrahedron and 3 pyramid of domain -1; 4 second-order
/// hexahedron written with domain 1003 and extra node 10 in its first slot; 5 prism of
/// domain 3; 6 hot runner tetrahedron of domain -1 (230.5); 7 a line of type 99. The
/// hot-runner section also names cell 2, which is no runner cell. The index block gives cell
/// position i the group 10 + i.
inline std::vector<std::string> MixedLines() {
    std::vector<std::string> lines = {
        "//* Molvex_Vantor 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//",
        "5 0 2 0 11   1.000000   1.000000   1.000000   1.000000",
        "1 5 1 2 3 4 -1 0   f",
        "2 5 2 5 3 6 -1 0   f",
        "3 6 1 2 5 3 4 -1 0  1f",
        "4 26 1 2 5 3 4 7 6 8 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1003 0  3f",
        "5 7 1 2 3 4 7 8 3 0  1f",
        "6 5 2 9 5 7 -1 0   f",
        "7 99 1 2 3",
        "1\t0.00000000e+00\t0.00000000e+00\t0.00000000e+00\t-1",
        "2\t1.00000000e+00\t0.00000000e+00\t0.00000000e+00\t-1",
        "3\t0.00000000e+00\t1.00000000e+00\t0.00000000e+00\t-1",
        "4\t0.00000000e+00\t0.00000000e+00\t1.00000000e+00\t-1",
        "5\t1.00000000e+00\t1.00000000e+00\t0.00000000e+00\t-1",
        "6\t1.00000000e+00\t1.00000000e+00\t1.00000000e+00\t-1",
        "7\t1.00000000e+00\t0.00000000e+00\t1.00000000e+00\t-1",
        "8\t0.00000000e+00\t1.00000000e+00\t1.00000000e+00\t-1",
        "9\t2.00000000e+00\t0.00000000e+00\t0.00000000e+00\t-1",
        "10\t5.00000000e-01\t0.00000000e+00\t0.00000000e+00\t-1",
        "11\t5.00000000e+00\t5.00000000e+00\t5.00000000e+00\t-1",
        "[Surface_Data_3]",
        "0\t0 0 0",
        "[Line_Data]",
        "[Neighboring_Elem_Data_2]",
        "[PG3H_Index]"};
    for (int i = 1; i <= 7; ++i) lines.push_back(std::to_string(i) + " " + std::to_string(10 + i));
    for (const char* line : {"[Solid_Runner_Data]", "2", "1", "6", "[Solid_Hot_Runner_Data]", "2",
                             "6 230.500000", "2 180.000000", "[Gate_Info]", "[EOF]"})
        lines.push_back(line);
    return lines;
}

/// The keys of a table of direct int keys, ascending.
inline std::vector<int> Keys(GHashTable* table) {
    std::vector<int> keys;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value)) keys.push_back(GPOINTER_TO_INT(key));
    std::sort(keys.begin(), keys.end());
    return keys;
}

/// Deletes the solids of an array on every exit path.
struct SolidsGuard {
    CArray<CSolidDataNew*> solids;
    ~SolidsGuard() {
        for (CSolidDataNew* s : solids) delete s;
    }
};

}  // namespace pg3test
