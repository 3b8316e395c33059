// Cells between two section node blocks, in the cell tables' order.
#include "channelmesh/internal/RingCells.h"

#include "corvane/SolidDataNew.h"
#include "trellis/RightHandedCells.h"

namespace channelmesh_internal {
namespace {

// Appends a hexahedron given right-handed (after its face swap), stored in the tables' order.
void AppendHexahedron(CSolidDataNew& solid, const int (&nodes)[8]) {
    CHexahedralDataNew cell;
    trellis::RenumberRightHanded(nodes, cell.m_NodeIndex, 8);
    solid.m_HexahedralDataVector->push_back(std::move(cell));
}

// Appends a right-handed prism, stored in the tables' order.
void AppendPrism(CSolidDataNew& solid, const int (&nodes)[6]) {
    CPrismDataNew cell;
    trellis::RenumberRightHanded(nodes, cell.m_NodeIndex, 6);
    solid.m_PrismDataVector->push_back(std::move(cell));
}

// The core prisms of positions k < sectors.
void AppendCorePrisms(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y, int sectors) {
    // The innermost layer has no ring inside it, so its cells close on the two centre nodes as
    // prisms.
    const int inner = x.layers - 1, K = x.positions;
    for (int k = 0; k < sectors; ++k) {
        // Wraps the last position to 0 when sectors equals K; an open sector passes K - 1 and
        // never gets that far.
        const int k1 = (k + 1) % K;
        AppendPrism(solid, {x.At(inner, k), x.At(inner, k1), x.Centre(), y.At(inner, k),
                            y.At(inner, k1), y.Centre()});
    }
}

// Used counts equal to the vector lengths.
void SyncCellCounts(CSolidDataNew& solid) {
    // The counts are separate fields that push_back does not touch, so both pair functions finish
    // by calling this.
    solid.m_HexahedralCount = static_cast<int32_t>(solid.m_HexahedralDataVector->size());
    solid.m_PrismCount = static_cast<int32_t>(solid.m_PrismDataVector->size());
}

}  // namespace

bool HasRingVectors(const CSolidDataNew* solid) {
    // The drivers call this before anything dereferences the solid or these vectors.
    return solid && solid->m_VertexDataVector && solid->m_HexahedralDataVector &&
           solid->m_PrismDataVector;
}

void AppendRingPairCells(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y,
                         int sectors) {
    const int K = x.positions;
    // With 3 layers and 8 sectors, this makes 16 hexahedra and the core adds 8 prisms. A single
    // layer skips the loop and gets core prisms only.
    for (int j = 0; j + 1 < x.layers; ++j) {
        for (int k = 0; k < sectors; ++k) {
            const int k1 = (k + 1) % K;
            // The y quad leads, so exchanging x and y reverses the orientation;
            // AppendLineSectorCells uses this for rings laid backwards.
            AppendHexahedron(solid, {y.At(j, k), y.At(j, k1), y.At(j + 1, k1), y.At(j + 1, k),
                                     x.At(j, k), x.At(j, k1), x.At(j + 1, k1), x.At(j + 1, k)});
        }
    }
    AppendCorePrisms(solid, x, y, sectors);
    SyncCellCounts(solid);
}

void AppendSplitPrismPairCells(CSolidDataNew& solid, const RingBlock& x, const RingBlock& y) {
    const int K = x.positions;
    for (int j = 0; j + 1 < x.layers; ++j) {
        for (int k = 0; k < K; ++k) {
            const int k1 = (k + 1) % K;
            // Each quad between two layers is cut from (j, k1) to (j + 1, k), and the two prisms
            // share the face along that cut. Both blocks must be cut alike or the prisms would not
            // meet.
            AppendPrism(solid, {x.At(j, k), x.At(j, k1), x.At(j + 1, k), y.At(j, k), y.At(j, k1),
                                y.At(j + 1, k)});
            AppendPrism(solid, {x.At(j, k1), x.At(j + 1, k1), x.At(j + 1, k), y.At(j, k1),
                                y.At(j + 1, k1), y.At(j + 1, k)});
        }
    }
    AppendCorePrisms(solid, x, y, K);
    SyncCellCounts(solid);
}

int AppendNodes(CSolidDataNew& solid, const std::vector<Vec3f>& points) {
    std::vector<Vec3f>& nodes = *solid.m_VertexDataVector;
    const int first = static_cast<int>(nodes.size());
    // The points must not be the solid's own vertex list, since growing it can move the storage
    // being read. An empty list adds nothing and returns the current size.
    nodes.insert(nodes.end(), points.begin(), points.end());
    solid.m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    return first;
}

}  // namespace channelmesh_internal
