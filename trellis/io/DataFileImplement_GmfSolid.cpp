// GMF volume meshes (right-handed cells) read into new solids.
#include "io/internal/GmfBlocks.h"
#include "trellis/DataFileImplement.h"
#include "trellis/RightHandedCells.h"

using trellis_internal::GmfReadResult;
using trellis_internal::GmfSolidBlocks;

namespace {

// A new cell vector of the kind, one cell per file line, node indices 0-based and renumbered
// from the file's right-handed order into the tables' order.
template <class Cell, size_t N>
std::vector<Cell>* NewCells(const std::vector<std::array<int32_t, N>>& lines) {
    auto* cells = new std::vector<Cell>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        int32_t* nodes = (*cells)[i].GetNodeIndices();
        trellis::RenumberRightHanded(lines[i].data(), nodes, static_cast<int>(N));
        for (size_t k = 0; k < N; ++k) --nodes[k];
    }
    return cells;
}

// A new solid holding the blocks' nodes and cells; counters and the rest as constructed.
CSolidDataNew* SolidOfBlocks(const GmfSolidBlocks& b) {
    auto* solid = new CSolidDataNew;
    solid->m_VertexDataVector = new std::vector<Vec3f>(b.points);
    solid->m_TetrahedralDataVector = NewCells<CTetrahedralDataNew>(b.tetrahedra);
    solid->m_PyramidDataVector = NewCells<CPyramidDataNew>(b.pyramids);
    solid->m_PrismDataVector = NewCells<CPrismDataNew>(b.prisms);
    solid->m_HexahedralDataVector = NewCells<CHexahedralDataNew>(b.hexahedra);
    return solid;
}

}  // namespace

CSolidDataNew* CDataFileImplement::ReadMeshFile_Solid(CString file) {
    GmfSolidBlocks blocks;
    if (trellis_internal::ReadGmfTextSolid(file, blocks) != GmfReadResult::kRead) return nullptr;
    return SolidOfBlocks(blocks);
}

CSolidDataNew* CDataFileImplement::ReadMeshFile_b_Solid(CString file) {
    GmfSolidBlocks blocks;
    if (trellis_internal::ReadGmfLibrarySolid(file, blocks) != GmfReadResult::kRead) return nullptr;
    return SolidOfBlocks(blocks);
}
