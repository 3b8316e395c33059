// Reading ASCII noboite files, the tetrahedral meshes the lattix family's programs leave
// behind: a header of 17 integers, four 1-based node numbers per tetrahedron, three
// coordinates per node. Counts are checked against the file's size before anything is sized.
#include <cstdint>
#include <memory>

#include "io/internal/TextScanner.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

using trellis_internal::TextScanner;

constexpr int kHeaderNumbers = 17;

// The connectivity: four node numbers per tetrahedron, each 1 to `nodeCount`.
bool ReadTetrahedra(TextScanner& in, int32_t nodeCount, std::vector<CTetrahedralDataNew>& cells) {
    for (CTetrahedralDataNew& cell : cells)
        for (int k = 0; k < 4; ++k) {
            int32_t node = 0;
            if (!in.NextInt(node) || node < 1 || node > nodeCount) return false;
            cell.m_NodeIndex[k] = node - 1;
        }
    return true;
}

// The coordinates, as written.
bool ReadNodes(TextScanner& in, std::vector<Vec3f>& nodes) {
    for (Vec3f& p : nodes)
        if (!in.NextDouble(p.x) || !in.NextDouble(p.y) || !in.NextDouble(p.z)) return false;
    return true;
}

}  // namespace

CSolidDataNew* CSolidDataNewImplement::ReadNoBoFileASCII(CString path) {
    TextScanner in;
    if (!in.Open(path)) return nullptr;
    int32_t header[kHeaderNumbers];
    for (int32_t& value : header)
        if (!in.NextInt(value)) return nullptr;
    const int32_t tetCount = header[0], nodeCount = header[1];
    // Every number takes at least one character and a separator (the last one none).
    if (tetCount < 0 || nodeCount < 0 ||
        (int64_t(tetCount) * 4 + int64_t(nodeCount) * 3) * 2 > in.FileSize() + 1)
        return nullptr;
    in.SkipLine();
    auto solid = std::make_unique<CSolidDataNew>();
    solid->m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    solid->m_PrismDataVector = new std::vector<CPrismDataNew>;
    solid->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    solid->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>(size_t(tetCount));
    solid->m_VertexDataVector = new std::vector<Vec3f>(size_t(nodeCount));
    if (!ReadTetrahedra(in, nodeCount, *solid->m_TetrahedralDataVector)) return nullptr;
    // The rest of the last connectivity line; with no tetrahedra there is none, and the next
    // line already holds coordinates.
    if (tetCount > 0) in.SkipLine();
    if (!ReadNodes(in, *solid->m_VertexDataVector)) return nullptr;
    return solid.release();
}
