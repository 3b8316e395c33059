// Helpers shared by the solid code (see SolidCells.h).
#include "solid/internal/SolidCells.h"

#include <glib.h>

#include <algorithm>

#include "lumivex/PG3Data.h"

namespace solid_internal {

namespace {

// The extra-node array of a hexahedron, or null for the other kinds.
template <class Cell>
int32_t* ExtraNodes(Cell&) {
    return nullptr;
}
template <>
int32_t* ExtraNodes(CHexahedralDataNew& hex) {
    return hex.m_pExtraNode;
}

// Renumbers the corners and extra nodes of one kind's cells in parallel.
template <class Cell>
void RenumberKind(std::vector<Cell>& cells, const std::vector<int32_t>& newNumber) {
    const int64_t count = static_cast<int64_t>(cells.size());
#pragma omp parallel for schedule(static)
    for (int64_t c = 0; c < count; ++c) {
        int32_t* corners = cells[c].GetNodeIndices();
        for (int i = 0; i < kCorners<Cell>; ++i) corners[i] = newNumber[corners[i]];
        if (int32_t* extra = ExtraNodes(cells[c]))
            for (int i = 0; i < CHexahedralDataNew::kExtraNodeCount; ++i)
                if (extra[i] != -1) extra[i] = newNumber[extra[i]];
    }
}

// The first address of a kind's cells as seen through the common head, and their stride.
template <class Cell>
void Describe(const std::vector<Cell>* cells, std::uintptr_t& begin, std::size_t& count,
              std::size_t& stride) {
    begin = 0;
    count = cells ? cells->size() : 0;
    stride = sizeof(Cell);
    if (count)
        begin =
            reinterpret_cast<std::uintptr_t>(static_cast<const CSolidBasicCell*>(cells->data()));
}

}  // namespace

int CountOfKind(const CSolidDataNew& s, int kind) {
    size_t n = 0;
    switch (kind) {
        case 0:
            n = s.m_TetrahedralDataVector ? s.m_TetrahedralDataVector->size() : 0;
            break;
        case 1:
            n = s.m_PyramidDataVector ? s.m_PyramidDataVector->size() : 0;
            break;
        case 2:
            n = s.m_PrismDataVector ? s.m_PrismDataVector->size() : 0;
            break;
        default:
            n = s.m_HexahedralDataVector ? s.m_HexahedralDataVector->size() : 0;
            break;
    }
    return static_cast<int>(n);
}

CSolidBasicCell* CellOfKind(CSolidDataNew& s, int kind, std::size_t index) {
    switch (kind) {
        case 0:
            return &(*s.m_TetrahedralDataVector)[index];
        case 1:
            return &(*s.m_PyramidDataVector)[index];
        case 2:
            return &(*s.m_PrismDataVector)[index];
        default:
            return &(*s.m_HexahedralDataVector)[index];
    }
}

int FaceCountOf(int type) {
    switch (type) {
        case CSolidBasicCell::kTetrahedron:
            return 4;
        case CSolidBasicCell::kPyramid:
        case CSolidBasicCell::kPrism:
            return 5;
        case CSolidBasicCell::kHexahedron:
            return 6;
        default:
            return 0;
    }
}

int LocalFace(int type, int face, int row[4]) {
    if (face < 0 || face >= FaceCountOf(type)) return 0;
    const int* from = nullptr;
    switch (type) {
        case CSolidBasicCell::kTetrahedron:
            row[3] = -1;
            std::copy(PG3Data::m_TETFaceIndex[face], PG3Data::m_TETFaceIndex[face] + 3, row);
            return 3;
        case CSolidBasicCell::kPyramid:
            from = PG3Data::m_PyramidFaceIndex[face];
            break;
        case CSolidBasicCell::kPrism:
            from = PG3Data::m_PrisamFaceIndex[face];
            break;
        default:
            from = PG3Data::m_HexFaceIndex[face];
            break;
    }
    std::copy(from, from + 4, row);
    return row[3] == -1 ? 3 : 4;
}

int64_t CellCount(const CSolidDataNew& solid) {
    int64_t n = 0;
    if (solid.m_TetrahedralDataVector)
        n += static_cast<int64_t>(solid.m_TetrahedralDataVector->size());
    if (solid.m_PyramidDataVector) n += static_cast<int64_t>(solid.m_PyramidDataVector->size());
    if (solid.m_PrismDataVector) n += static_cast<int64_t>(solid.m_PrismDataVector->size());
    if (solid.m_HexahedralDataVector)
        n += static_cast<int64_t>(solid.m_HexahedralDataVector->size());
    return n;
}

bool NodeIndicesInRange(CSolidDataNew& solid, int64_t nodeCount, bool withExtraNodes) {
    bool ok = true;
    const auto inRange = [nodeCount](int32_t i) { return i >= 0 && i < nodeCount; };
    ForEachCellVector(solid, KindOrder::kHexahedraFirst, [&](auto& cells) {
        using Cell = typename std::decay_t<decltype(cells)>::value_type;
        for (Cell& c : cells) {
            const int32_t* corners = c.GetNodeIndices();
            for (int i = 0; i < kCorners<Cell>; ++i) ok = ok && inRange(corners[i]);
            const int32_t* extra = withExtraNodes ? ExtraNodes(c) : nullptr;
            if (extra)
                for (int i = 0; i < CHexahedralDataNew::kExtraNodeCount; ++i)
                    ok = ok && (extra[i] == -1 || inRange(extra[i]));
            if (!ok) return;
        }
    });
    return ok;
}

void RenumberCellNodes(CSolidDataNew& solid, const std::vector<int32_t>& newNumber) {
    ForEachCellVector(solid, KindOrder::kHexahedraFirst,
                      [&](auto& cells) { RenumberKind(cells, newNumber); });
}

void CompactNodes(CSolidDataNew& solid, const std::vector<int32_t>& newNumber, int keptCount) {
    const std::vector<Vec3f>& oldNodes = *solid.m_VertexDataVector;
    const int64_t n = static_cast<int64_t>(oldNodes.size());
    const std::vector<uint8_t>* oldBytes = solid.m_pVertexFlag;
    const bool carryBytes = oldBytes && static_cast<int64_t>(oldBytes->size()) == n;
    auto* nodes = new std::vector<Vec3f>(static_cast<size_t>(keptCount));
    auto* bytes = carryBytes ? new std::vector<uint8_t>(static_cast<size_t>(keptCount)) : nullptr;
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) {
        const int32_t to = newNumber[i];
        if (to < 0) continue;
        (*nodes)[to] = oldNodes[i];
        if (bytes) (*bytes)[to] = (*oldBytes)[i];
    }
    delete solid.m_VertexDataVector;
    solid.m_VertexDataVector = nodes;
    // The used count follows the node vector, as every writer of the solid keeps it.
    solid.m_VertexDataVectorCount = keptCount;
    if (bytes) {
        delete solid.m_pVertexFlag;
        solid.m_pVertexFlag = bytes;
    }
}

CellAddressRepair::CellAddressRepair(CSolidDataNew& solid) : m_Solid(solid) {
    Describe(solid.m_TetrahedralDataVector, m_Old[0].begin, m_Old[0].count, m_Old[0].stride);
    Describe(solid.m_PyramidDataVector, m_Old[1].begin, m_Old[1].count, m_Old[1].stride);
    Describe(solid.m_PrismDataVector, m_Old[2].begin, m_Old[2].count, m_Old[2].stride);
    Describe(solid.m_HexahedralDataVector, m_Old[3].begin, m_Old[3].count, m_Old[3].stride);
}

CSolidBasicCell* CellAddressRepair::Moved(CSolidBasicCell* cell) const {
    const auto at = reinterpret_cast<std::uintptr_t>(cell);
    for (int k = 0; k < 4; ++k) {
        const Block& b = m_Old[k];
        if (!b.count || at < b.begin || at >= b.begin + b.count * b.stride) continue;
        if ((at - b.begin) % b.stride) continue;
        return CellOfKind(m_Solid, k, (at - b.begin) / b.stride);
    }
    return cell;
}

void CellAddressRepair::Repair() {
    // 1. Nothing to do unless some vector that held cells now lives elsewhere.
    bool moved = false;
    for (int k = 0; k < 4; ++k)
        if (m_Old[k].count)
            moved = moved ||
                    reinterpret_cast<std::uintptr_t>(CellOfKind(m_Solid, k, 0)) != m_Old[k].begin;
    if (!moved) return;

    // 2. Face-neighbour slots and extra-neighbour lists of every cell.
    ForEachCell(m_Solid, KindOrder::kHexahedraFirst, [&](CSolidBasicCell& c, int32_t*, int) {
        for (CSolidBasicCell*& slot : c.m_Neighbor)
            if (slot) slot = Moved(slot);
        for (GSList* l = c.m_pExtraNeighbor; l; l = l->next)
            l->data = Moved(static_cast<CSolidBasicCell*>(l->data));
    });

    // 3. The marked-cell set, keyed by address: its entries leave and come back re-keyed.
    if (GHashTable* marked = m_Solid.m_pMarkedCellTable) {
        std::vector<std::pair<gpointer, gpointer>> entries;
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, marked);
        while (g_hash_table_iter_next(&it, &key, &value)) entries.emplace_back(key, value);
        g_hash_table_steal_all(marked);
        for (auto& [k, v] : entries) {
            CSolidBasicCell* to = Moved(static_cast<CSolidBasicCell*>(k));
            g_hash_table_insert(marked, to, v == k ? static_cast<gpointer>(to) : v);
        }
    }
}

}  // namespace solid_internal
