// GMF volume meshes written through the GMF library, cells turned right-handed.
#include "trellis/GmfVolumeFile.h"

#include <cstdint>
#include <vector>

#include "gmf/BinaryMeshIO.h"
#include "trellis/RightHandedCells.h"

namespace {

// True when every corner of every cell names a node of the solid.
template <class Cell>
bool CellsInRange(const std::vector<Cell>* cells, int corners, size_t nodes) {
    if (!cells) return true;
    for (const Cell& c : *cells) {
        const int32_t* n = c.GetNodeIndices();
        for (int k = 0; k < corners; ++k)
            if (n[k] < 0 || static_cast<size_t>(n[k]) >= nodes) return false;
    }
    return true;
}

// One block of cells of `corners` corners, renumbered right-handed and made 1-based.
template <class Cell>
bool WriteCells(int file, int keyword, const std::vector<Cell>* cells, int corners) {
    if (!cells || cells->empty()) return true;
    if (BinaryMeshIO::GmfSetKwd(file, keyword, static_cast<int>(cells->size())) == 0) return false;
    for (const Cell& c : *cells) {
        int32_t n[8];
        trellis::RenumberRightHanded(c.GetNodeIndices(), n, corners);
        for (int k = 0; k < corners; ++k) ++n[k];
        const int ref = static_cast<int>(c.m_Attribute);
        int ok = 0;
        switch (corners) {
            case 4:
                ok = BinaryMeshIO::GmfSetLin(file, keyword, n[0], n[1], n[2], n[3], ref);
                break;
            case 5:
                ok = BinaryMeshIO::GmfSetLin(file, keyword, n[0], n[1], n[2], n[3], n[4], ref);
                break;
            case 6:
                ok =
                    BinaryMeshIO::GmfSetLin(file, keyword, n[0], n[1], n[2], n[3], n[4], n[5], ref);
                break;
            default:
                ok = BinaryMeshIO::GmfSetLin(file, keyword, n[0], n[1], n[2], n[3], n[4], n[5],
                                             n[6], n[7], ref);
        }
        if (ok != 1) return false;
    }
    return true;
}

}  // namespace

namespace trellis {

bool WriteGmfVolume(const CSolidDataNew& solid, const CString& path) {
    const std::vector<Vec3f>* nodes = solid.m_VertexDataVector;
    if (!nodes || nodes->size() > static_cast<size_t>(INT32_MAX)) return false;
    const size_t n = nodes->size();
    if (!CellsInRange(solid.m_TetrahedralDataVector, 4, n) ||
        !CellsInRange(solid.m_PyramidDataVector, 5, n) ||
        !CellsInRange(solid.m_PrismDataVector, 6, n) ||
        !CellsInRange(solid.m_HexahedralDataVector, 8, n))
        return false;
    const int file = BinaryMeshIO::GmfOpenMesh(path, GmfWrite, 2, 3);
    if (file == 0) return false;
    bool ok = BinaryMeshIO::GmfSetKwd(file, GmfVertices, static_cast<int>(n)) != 0;
    for (size_t i = 0; ok && i < n; ++i) {
        const Vec3f& p = (*nodes)[i];
        ok = BinaryMeshIO::GmfSetLin(file, GmfVertices, static_cast<double>(p.x),
                                     static_cast<double>(p.y), static_cast<double>(p.z), 0) == 1;
    }
    ok = ok && WriteCells(file, GmfTetrahedra, solid.m_TetrahedralDataVector, 4) &&
         WriteCells(file, GmfPyramids, solid.m_PyramidDataVector, 5) &&
         WriteCells(file, GmfPrisms, solid.m_PrismDataVector, 6) &&
         WriteCells(file, GmfHexahedra, solid.m_HexahedralDataVector, 8);
    // A failed block leaves the library's temporary file, which the close removes.
    return BinaryMeshIO::GmfCloseMesh(file) == 1 && ok;
}

}  // namespace trellis
