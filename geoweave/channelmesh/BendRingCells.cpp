// Bend ring cells: the hexahedra and core prisms through the section node lists of two line
// ends meeting at a bend, and through the intermediate sections swept between them.
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "trellis/Progress.h"

using channelmesh_internal::RingBlock;

namespace {

// A section node list seen as a block.
RingBlock ListBlock(const std::vector<int>& ids, int layers, int positions) {
    RingBlock block;
    block.list = &ids;
    block.layers = layers;
    block.positions = positions;
    return block;
}

// One line in the host's log.
void LogBend(const std::string& text) { WriteLogToFCPFromView(CString::FromUtf8(text)); }

// Whether both lists hold one block of N indices and the solid can take cells; logs why not.
bool BendListsUsable(const std::vector<int>& a, const std::vector<int>& b, size_t N) {
    if (!channelmesh_internal::HasRingVectors(SolidMeshUnderConstruction)) return false;
    if (a.size() == N && b.size() == N) return true;
    LogBend("Bend cells refused: section node lists of " + std::to_string(a.size()) + " and " +
            std::to_string(b.size()) + " nodes, " + std::to_string(N) + " expected");
    return false;
}

}  // namespace

bool PipeMeshBuilder::AppendBendRingCells(const std::vector<int>& a, const std::vector<int>& b) {
    return AppendBendCoreCells(a, b, {});
}

bool PipeMeshBuilder::AppendBendCoreCells(const std::vector<int>& a, const std::vector<int>& b,
                                          const std::vector<Vec3f>& points) {
    const int L = LayerCount, K = RingCutNumber, N = L * K + 1;
    if (!BendListsUsable(a, b, N)) return false;
    if (points.size() % N != 0) {
        LogBend("Bend cells refused: " + std::to_string(points.size()) +
                " intermediate points are not a whole number of " + std::to_string(N) +
                "-node sections");
        return false;
    }
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    const int m = static_cast<int>(points.size()) / N;
    const int base = channelmesh_internal::AppendNodes(solid, points);
    const auto intermediate = [&](int i) {
        RingBlock block;
        block.base = base + i * N;
        block.layers = L;
        block.positions = K;
        return block;
    };
    const RingBlock first = ListBlock(a, L, K), last = ListBlock(b, L, K);
    if (m == 0) {
        channelmesh_internal::AppendRingPairCells(solid, first, last, K);
        return true;
    }
    channelmesh_internal::AppendRingPairCells(solid, first, intermediate(0), K);
    channelmesh_internal::AppendRingPairCells(solid, intermediate(m - 1), last, K);
    for (int i = 0; i + 1 < m; ++i)
        channelmesh_internal::AppendRingPairCells(solid, intermediate(i), intermediate(i + 1), K);
    return true;
}
