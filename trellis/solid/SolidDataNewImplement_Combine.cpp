// Combining solids into one: the nodes of all inputs pooled and fused within a fiftieth of the
// smallest cell extent, the cells copied kind by kind with what they carry; a pair merged in
// place; the solids of each domain combined.
#include <glib.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "lumivex/ANNTtool.h"
#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"

namespace {

constexpr int kCoolingKind = 2;

// Fuses the pooled points: each point not yet taken takes, with a new node number, every
// untaken point within the radius (itself included). Returns the node count; a point already
// taken keeps its node, so no node is left without a point.
int FusePool(const std::vector<Vec3f>& pool, double squaredRadius, std::vector<int>& node) {
    node.assign(pool.size(), -1);
    ANNTree* tree = ANNTtool::MakeAnnTool(pool);
    std::vector<int> found(1);
    int counter = 0;
    for (size_t p = 0; p < pool.size(); ++p) {
        if (node[p] != -1) continue;
        int k = static_cast<int>(found.size());
        int hits =
            ANNTtool::AnnSearchClosePt(tree, pool[p], squaredRadius, k, found.data(), nullptr);
        if (hits > k) {
            found.resize(static_cast<size_t>(hits));
            k = hits;
            hits =
                ANNTtool::AnnSearchClosePt(tree, pool[p], squaredRadius, k, found.data(), nullptr);
        }
        node[p] = counter;
        for (int h = 0; h < std::min(hits, k); ++h)
            if (found[h] >= 0 && node[found[h]] == -1) node[found[h]] = counter;
        ++counter;
    }
    ANNTtool::DestroyANNkdtree(tree);
    return counter;
}

// Creates the result's vector of one kind when the inputs hold cells of it.
template <class Cell>
std::vector<Cell>* KindVector(size_t total) {
    return total > 0 ? new std::vector<Cell>(total) : nullptr;
}

// What the copy of one input's cells needs.
struct CellCopy {
    const std::vector<int>& node;  // pool position -> result node
    size_t base;                   // pool position of the input's node 0
    CSolidDataNew& from;
    CSolidDataNew& to;
    size_t next[4] = {0, 0, 0, 0};  // next free cell per kind (hexahedra first)
    size_t maskBase[4] = {0, 0, 0, 0};
    size_t readMask = 0;  // running position in the input's mirror masks
};

// Copies the cells of one kind of the input into the next free cells of the result.
template <class Cell>
void CopyKind(CellCopy& c, const std::vector<Cell>* cells, std::vector<Cell>* target, int slot) {
    if (!cells) return;
    for (const Cell& cell : *cells) {
        Cell& out = (*target)[c.next[slot]];
        const int32_t* in = cell.GetNodeIndices();
        int32_t* corners = out.GetNodeIndices();
        for (int k = 0; k < solid_internal::kCorners<Cell>; ++k)
            corners[k] = c.node[c.base + static_cast<size_t>(in[k])];
        if constexpr (std::is_same_v<Cell, CHexahedralDataNew>) {
            if (cell.m_pExtraNode) {
                int32_t* extra = out.AllocateExtraNodes();
                for (int k = 0; k < CHexahedralDataNew::kExtraNodeCount; ++k)
                    extra[k] = cell.m_pExtraNode[k] == -1
                                   ? -1
                                   : c.node[c.base + static_cast<size_t>(cell.m_pExtraNode[k])];
            }
        }
        out.m_DomainCode = c.from.m_DomainCode;
        out.m_Attribute = cell.m_Attribute;
        out.m_Temperature = cell.m_Temperature;
        if (!c.from.m_MirrorFaceMask.empty())
            c.to.m_MirrorFaceMask[c.maskBase[slot] + c.next[slot]] =
                c.from.m_MirrorFaceMask[c.readMask++];
        if (c.to.m_pMarkedCellTable && c.from.m_pMarkedCellTable &&
            g_hash_table_contains(c.from.m_pMarkedCellTable, &cell))
            g_hash_table_add(c.to.m_pMarkedCellTable, &out);
        ++c.next[slot];
    }
}

// True when the solid's cells name its own nodes and its mirror masks are none or one per cell.
bool Mergeable(CSolidDataNew& s) {
    return solid_internal::NodeIndicesInRange(s, solid_internal::NodeCount(s), true) &&
           (s.m_MirrorFaceMask.empty() ||
            static_cast<int64_t>(s.m_MirrorFaceMask.size()) == solid_internal::CellCount(s));
}

// The mirror masks of one kind (0 hexahedra ... 3 tetrahedra) of a solid, zeros without masks.
std::vector<uint32_t> KindMasks(const CSolidDataNew& s, int kind) {
    size_t first = 0;
    for (int k = 0; k < kind; ++k)
        first += static_cast<size_t>(solid_internal::CountOfKind(s, 3 - k));
    const size_t count = static_cast<size_t>(solid_internal::CountOfKind(s, 3 - kind));
    if (s.m_MirrorFaceMask.empty()) return std::vector<uint32_t>(count, 0);
    return std::vector<uint32_t>(
        s.m_MirrorFaceMask.begin() + static_cast<std::ptrdiff_t>(first),
        s.m_MirrorFaceMask.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// Appends the smaller solid's cells of one kind to the larger's, corners mapped through
// `node`; the places of the copies of marked source cells go to `markedAt`. The larger's
// vector is created when absent.
template <class Cell>
void AppendKind(std::vector<Cell>*& target, const std::vector<Cell>* source,
                const std::vector<int>& node, GHashTable* sourceMarks,
                std::vector<size_t>& markedAt) {
    if (!source || source->empty()) return;
    if (!target) target = new std::vector<Cell>;
    for (const Cell& from : *source) {
        Cell to;
        const int32_t* corners = from.GetNodeIndices();
        for (int k = 0; k < solid_internal::kCorners<Cell>; ++k)
            to.GetNodeIndices()[k] = node[static_cast<size_t>(corners[k])];
        const bool marked = sourceMarks && g_hash_table_contains(sourceMarks, &from);
        if (marked) markedAt.push_back(target->size());
        target->push_back(std::move(to));
    }
}

}  // namespace

CSolidDataNew* CSolidDataNewImplement::Combine_Solid(CSolidDataNew* a, CSolidDataNew* b) {
    if (!a) return b;
    if (!b || a == b) return a;
    if (!Mergeable(*a) || !Mergeable(*b)) return nullptr;
    // 1. The larger solid takes the smaller one in.
    CSolidDataNew* large = solid_internal::NodeCount(*a) > solid_internal::NodeCount(*b) ? a : b;
    CSolidDataNew* small = large == a ? b : a;
    large->m_MirrorNumber = std::max(large->m_MirrorNumber, small->m_MirrorNumber);
    const bool masks = !large->m_MirrorFaceMask.empty() || !small->m_MirrorFaceMask.empty();
    std::vector<uint32_t> mergedMasks;
    if (masks)
        for (int kind = 0; kind < 4; ++kind)
            for (const CSolidDataNew* s : {large, small}) {
                const std::vector<uint32_t> m = KindMasks(*s, kind);
                mergedMasks.insert(mergedMasks.end(), m.begin(), m.end());
            }

    // 2. Each node of the smaller solid within e / 50 of a node of the larger becomes that
    //    node (a later node of the larger wins); the radius is handed over squared.
    const double e = std::min(MinDialogLength(large), MinDialogLength(small));
    const double radius = e < DBL_MAX ? e / 50.0 : 0.0;
    std::vector<Vec3f> none;
    std::vector<Vec3f>& bigPoints = large->m_VertexDataVector ? *large->m_VertexDataVector : none;
    const std::vector<Vec3f>& smallPoints =
        small->m_VertexDataVector ? *small->m_VertexDataVector : none;
    std::vector<int> node(smallPoints.size(), -1);
    ANNTree* tree = ANNTtool::MakeAnnTool(smallPoints);
    std::vector<int> found(1);
    for (size_t j = 0; j < bigPoints.size() && tree; ++j) {
        int k = static_cast<int>(found.size());
        int hits = ANNTtool::AnnSearchClosePt(tree, bigPoints[j], radius * radius, 1, found.data(),
                                              nullptr);
        if (hits > 1) {
            if (static_cast<int>(found.size()) < hits) found.resize(static_cast<size_t>(hits));
            k = hits;
            hits = ANNTtool::AnnSearchClosePt(tree, bigPoints[j], radius * radius, k, found.data(),
                                              nullptr);
        }
        for (int h = 0; h < std::min(hits, k); ++h)
            if (found[h] >= 0) node[static_cast<size_t>(found[h])] = static_cast<int>(j);
    }
    ANNTtool::DestroyANNkdtree(tree);
    if (!large->m_VertexDataVector) large->m_VertexDataVector = new std::vector<Vec3f>;
    for (size_t j = 0; j < smallPoints.size(); ++j)
        if (node[j] == -1) {
            node[j] = static_cast<int>(large->m_VertexDataVector->size());
            large->m_VertexDataVector->push_back(smallPoints[j]);
        }

    // 3. The cells, kind by kind; the larger's marked cells follow their moves.
    RemoveAllRelation(large);
    RemoveBuildRelation(large);
    solid_internal::CellAddressRepair repair(*large);
    std::vector<size_t> marked[4];
    GHashTable* sm = small->m_pMarkedCellTable;
    AppendKind(large->m_TetrahedralDataVector, small->m_TetrahedralDataVector, node, sm, marked[0]);
    AppendKind(large->m_PyramidDataVector, small->m_PyramidDataVector, node, sm, marked[1]);
    AppendKind(large->m_PrismDataVector, small->m_PrismDataVector, node, sm, marked[2]);
    AppendKind(large->m_HexahedralDataVector, small->m_HexahedralDataVector, node, sm, marked[3]);
    repair.Repair();
    if (!large->m_pMarkedCellTable && sm)
        large->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int kind = 0; kind < 4; ++kind)
        for (size_t at : marked[kind])
            g_hash_table_add(large->m_pMarkedCellTable,
                             solid_internal::CellOfKind(*large, kind, at));
    if (masks) large->m_MirrorFaceMask = std::move(mergedMasks);

    // 4. The smaller solid is gone; the relation covers the merged cells.
    DeleteSolidDataNew(small, true);
    BuildRelation(large);
    return large;
}

void CSolidDataNewImplement::Combine_SameDomainSolid(CArray<CSolidDataNew*>& solids,
                                                     CArray<CSolidDataNew*>& out) {
    out.RemoveAll();
    const int n = solids.GetSize();
    std::vector<char> leader(static_cast<size_t>(n), 1);
    for (int i = 0; i < n; ++i) {
        if (!solids[i] || !leader[static_cast<size_t>(i)]) continue;
        CArray<CSolidDataNew*> group;
        group.Add(solids[i]);
        for (int j = i + 1; j < n; ++j)
            if (solids[j] && solids[j]->m_DomainCode == solids[i]->m_DomainCode) {
                leader[static_cast<size_t>(j)] = 0;
                group.Add(solids[j]);
            }
        CSolidDataNew* combined = Combine_Solid(group, true);
        if (!combined) continue;
        FindMaxMin(combined, combined->m_MaxPoint, combined->m_MinPoint);
        out.Add(combined);
    }
}

CSolidDataNew* CSolidDataNewImplement::Combine_Solid(CArray<CSolidDataNew*>& solids,
                                                     bool adaptivePoints) {
    if (solids.IsEmpty()) return nullptr;
    // 1. Pool the nodes; count cells per kind (hexahedra, prisms, pyramids, tetrahedra).
    double least = DBL_MAX;
    bool cooling = false, mirrors = false;
    std::vector<Vec3f> pool;
    size_t totals[4] = {0, 0, 0, 0};
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        if (!s || !solid_internal::NodeIndicesInRange(*s, solid_internal::NodeCount(*s), true))
            return nullptr;
        cooling = cooling || GetDomainCorrespondIndex(s->m_DomainCode) == kCoolingKind;
        mirrors = mirrors || !s->m_MirrorFaceMask.empty();
        if (!s->m_MirrorFaceMask.empty() &&
            static_cast<int64_t>(s->m_MirrorFaceMask.size()) != solid_internal::CellCount(*s))
            return nullptr;
        least = std::min(least, MinDialogLength(s));
        if (s->m_VertexDataVector)
            pool.insert(pool.end(), s->m_VertexDataVector->begin(), s->m_VertexDataVector->end());
        for (int kind = 0; kind < 4; ++kind)
            totals[kind] += static_cast<size_t>(solid_internal::CountOfKind(*s, 3 - kind));
    }
    // 2. Fuse (a single solid keeps its nodes as they are).
    std::vector<int> node;
    const double radius = solids.GetSize() > 1 && least < DBL_MAX ? least / 50.0 : 0.0;
    const int nodeCount = solids.GetSize() > 1 ? FusePool(pool, radius * radius, node)
                                               : static_cast<int>(pool.size());
    if (solids.GetSize() == 1)
        for (size_t p = 0; p < pool.size(); ++p) node.push_back(static_cast<int>(p));
    // 3. The result and its vectors.
    auto* result = new CSolidDataNew;
    result->m_DomainCode = solids[0]->m_DomainCode;
    result->m_VertexDataVector = new std::vector<Vec3f>(static_cast<size_t>(nodeCount));
    for (size_t p = 0; p < pool.size(); ++p) (*result->m_VertexDataVector)[node[p]] = pool[p];
    result->m_HexahedralDataVector = KindVector<CHexahedralDataNew>(totals[0]);
    result->m_PrismDataVector = KindVector<CPrismDataNew>(totals[1]);
    result->m_PyramidDataVector = KindVector<CPyramidDataNew>(totals[2]);
    result->m_TetrahedralDataVector = KindVector<CTetrahedralDataNew>(totals[3]);
    if (cooling) result->m_pMarkedCellTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    if (mirrors) result->m_MirrorFaceMask.assign(totals[0] + totals[1] + totals[2] + totals[3], 0);
    // 4. The cells, input by input, and the skins.
    CArray<CSurfaceData*, CSurfaceData*> skins;
    CSurfaceImplement surfaces;
    size_t base = 0;
    size_t next[4] = {0, 0, 0, 0};
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew& s = *solids[i];
        result->m_MirrorNumber = std::max(result->m_MirrorNumber, s.m_MirrorNumber);
        if (s.m_pSkinSurface) skins.Add(surfaces.Copy_Without_Relationship(s.m_pSkinSurface));
        CellCopy copy{node, base, s, *result};
        std::copy(next, next + 4, copy.next);
        copy.maskBase[1] = totals[0];
        copy.maskBase[2] = totals[0] + totals[1];
        copy.maskBase[3] = totals[0] + totals[1] + totals[2];
        CopyKind(copy, s.m_HexahedralDataVector, result->m_HexahedralDataVector, 0);
        CopyKind(copy, s.m_PrismDataVector, result->m_PrismDataVector, 1);
        CopyKind(copy, s.m_PyramidDataVector, result->m_PyramidDataVector, 2);
        CopyKind(copy, s.m_TetrahedralDataVector, result->m_TetrahedralDataVector, 3);
        std::copy(copy.next, copy.next + 4, next);
        base += static_cast<size_t>(solid_internal::NodeCount(s));
    }
    // 5. Relations, and one skin of all.
    BuildRelation_New(result, true);
    if (adaptivePoints) {
        // Hanging nodes between the inputs only exist once their nodes are fused.
        if (solids.GetSize() > 1) AddAdaptiveNeighborPoint(result, nullptr);
        BuildSecondOrderRelation(nullptr, result, 0);
    }
    if (!skins.IsEmpty()) result->m_pSkinSurface = surfaces.CombineAllTo_One(skins, true);
    return result;
}
