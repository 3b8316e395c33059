// Saving one volume mesh as a PG3 file, with its cell groups as the file's index.
#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

bool SavePg3File_Vexel(CSolidDataNew* solid, const CString& path) {
    if (!solid) return false;
    int64_t groups = 0;
    for (const std::vector<int32_t>* g : solid->m_pCellGroup) groups += g ? g->size() : 0;
    CArray<int> index;
    if (groups != 0 && groups == solid_internal::CellCount(*solid))
        for (const std::vector<int32_t>* g : solid->m_pCellGroup)
            for (size_t k = 0; g && k < g->size(); ++k) index.Add((*g)[k] + 1);
    CArray<CSolidDataNew*> solids;
    solids.Add(solid);
    return CSolidDataNewImplement().WritePG3File(path, solids, index, true);
}
