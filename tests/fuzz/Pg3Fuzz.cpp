// Fuzz target: PG3 volume-mesh files with their companions. The input is the PG3 file, then
// optionally its CG3 file and its skin file, each after a line "~~~".
#include <glib.h>

#include "FuzzInput.h"
#include "lumivex/PipeData.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SolidNewReadMapData.h"

namespace {

void DeleteSolids(CArray<CSolidDataNew*>& solids) {
    for (CSolidDataNew* solid : solids) DeleteSolidDataNew(solid, true);
    solids.RemoveAll();
}

// Writes the companion `name` from part `k`, or removes it when the input has no such part.
void Companion(const std::vector<std::string>& parts, size_t k, const std::string& name) {
    if (k < parts.size())
        fuzz::WriteInput(name, parts[k]);
    else
        fuzz::RemoveInput(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = fuzz::SplitInput(data, size);
    const CString path = fuzz::WriteInput("input.pg3", parts[0]);
    Companion(parts, 1, "input.CG3");
    Companion(parts, 2, "input.pg3S");

    CSolidDataNewImplement tool;
    CArray<CSolidDataNew*> solids;
    CArray<int> groups;
    CPipeData pipes;
    tool.ReadPG3File_WithCG3(path, solids, groups, pipes);
    DeleteSolids(solids);

    // The cell table, and the skin handed to the solids owning the cells.
    GHashTable* cells = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* numbers = g_hash_table_new(g_direct_hash, g_direct_equal);
    if (tool.ReadPG3File(path, solids, groups, cells)) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, cells);
        while (g_hash_table_iter_next(&it, &key, &value))
            g_hash_table_insert(numbers, static_cast<CSolidNewReadMapData*>(value)->m_pCell, key);
        tool.ReadPG3_Skin_File(path, solids, cells, numbers);
    }
    tool.ReleasePG3CellRecords(cells);
    g_hash_table_destroy(cells);
    g_hash_table_destroy(numbers);
    DeleteSolids(solids);
    return 0;
}
