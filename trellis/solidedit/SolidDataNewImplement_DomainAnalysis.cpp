// Questions about the domains of volume meshes (groups, domain kinds, cooling contact, regions
// one cell thick) and the orders in which arrays of meshes are written and tested.
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/PG3Data.h"
#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SortTools.h"

namespace {

constexpr int kPartKind = 0;
constexpr int kInsertKind = 1;
constexpr int kCoolingKind = 2;
constexpr int kMouldKind = 3;
constexpr int kHeaterKind = 4;

// Frees the combined solid at the end of the contact test.
struct CombinedSolid {
    CSolidDataNew* solid;
    ~CombinedSolid() { DeleteSolidDataNew(solid, true); }
};

// Depth-first walk from the seed through face and extra neighbours, whatever their kind.
void Reach(CSolidDataNewImplement& tool, CSolidBasicCell* seed,
           std::unordered_set<const CSolidBasicCell*>& visited) {
    std::vector<CSolidBasicCell*> stack{seed};
    std::vector<CSolidBasicCell*> neighbours;
    visited.insert(seed);
    while (!stack.empty()) {
        CSolidBasicCell* c = stack.back();
        stack.pop_back();
        tool.GetSolidCellAllNeighbors(c, neighbours);
        for (CSolidBasicCell* n : neighbours)
            if (visited.insert(n).second) stack.push_back(n);
    }
}

// The solids of the array whose kind passes `wanted`, in order of the absolute code (equal
// codes as the quicksort leaves them), appended to `result`.
template <class Wanted>
void AppendSortedPass(CArray<CSolidDataNew*>& solids, Wanted wanted,
                      std::vector<CSolidDataNew*>& result, std::vector<char>& placed) {
    std::vector<int> keys, positions;
    for (int i = 0; i < solids.GetSize(); ++i) {
        const CSolidDataNew* s = solids[i];
        if (!s || placed[static_cast<size_t>(i)] ||
            !wanted(GetDomainCorrespondIndex(s->m_DomainCode)))
            continue;
        keys.push_back(std::abs(s->m_DomainCode));
        positions.push_back(i);
    }
    QuickSortKeyWithIndex(keys.data(), positions.data(), static_cast<int>(keys.size()), 1);
    for (int i : positions) {
        result.push_back(solids[i]);
        placed[static_cast<size_t>(i)] = 1;
    }
}

}  // namespace

int CSolidDataNewImplement::How_Many_Group_Solid(CSolidDataNew* solid) {
    return CheckSolidGroup(solid);
}

bool CSolidDataNewImplement::CheckSolidConnect_ForFlowDomain(CArray<CSolidDataNew*>& solids) {
    // Every part cavity joins the one group; a cavity that falls apart fails at once.
    std::vector<CSolidDataNew*> group;
    double extent = 0;
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        if (!s || GetDomainCorrespondIndex(s->m_DomainCode) != kPartKind) continue;
        if (How_Many_Group_Solid(s) > 1) return false;
        const double e = MinDialogLength(s);
        extent = group.empty() ? e : std::min(extent, e);
        group.push_back(s);
    }
    if (group.size() < 2) return true;
    // One pool of all cavity nodes; owner[k] is the solid pooled node k came from.
    std::vector<Vec3f> pool;
    std::vector<size_t> owner;
    for (size_t g = 0; g < group.size(); ++g) {
        if (!group[g]->m_VertexDataVector) continue;
        for (const Vec3f& p : *group[g]->m_VertexDataVector) {
            pool.push_back(p);
            owner.push_back(g);
        }
    }
    ANNTree* tree = ANNTtool::MakeAnnTool(pool);
    const double radius2 = extent * extent;
    bool connected = true;
    std::vector<int> found;
    for (size_t g = 0; g < group.size() && connected; ++g) {
        // A solid's own nodes are no partners: a lone fine mesh would always pass otherwise.
        bool touches = false;
        const std::vector<Vec3f>* nodes = group[g]->m_VertexDataVector;
        for (size_t n = 0; nodes && n < nodes->size() && !touches; ++n) {
            const int count =
                ANNTtool::AnnSearchClosePt(tree, (*nodes)[n], radius2, 1, nullptr, nullptr);
            if (count < 2) continue;
            found.assign(static_cast<size_t>(count), -1);
            ANNTtool::AnnSearchClosePt(tree, (*nodes)[n], radius2, count, found.data(), nullptr);
            for (int k : found)
                if (k >= 0 && owner[static_cast<size_t>(k)] != g) touches = true;
        }
        connected = touches;
    }
    ANNTtool::DestroyANNkdtree(tree);
    return connected;
}

bool CSolidDataNewImplement::IsThisDomainExist(CArray<CSolidDataNew*>& solids, int kind) {
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        if (s && Solid_AllElement_Count(s) > 0 && GetDomainCorrespondIndex(s->m_DomainCode) == kind)
            return true;
    }
    return false;
}

bool CSolidDataNewImplement::IsHaveCoolDomain(CArray<CSolidDataNew*>& solids, bool undivided,
                                              bool divided) {
    for (int i = 0; i < solids.GetSize(); ++i) {
        const CSolidDataNew* s = solids[i];
        if (!s || GetDomainCorrespondIndex(s->m_DomainCode) != kCoolingKind) continue;
        if ((undivided && !s->m_bDivided) || (divided && s->m_bDivided)) return true;
    }
    return false;
}

bool CSolidDataNewImplement::IsCoolMoldAllContact(CArray<CSolidDataNew*>& solids) {
    if (!IsThisDomainExist(solids, kCoolingKind)) return true;
    if (!IsThisDomainExist(solids, kMouldKind)) return false;
    CombinedSolid combined{Combine_Solid(solids, false)};
    if (!combined.solid) return false;
    // Every cooling or heater cell must lie in the body the first one reaches.
    std::vector<CSolidBasicCell*> cells;
    GetAllSolidDataNewElements(combined.solid, cells);
    std::unordered_set<const CSolidBasicCell*> visited;
    bool started = false;
    for (CSolidBasicCell* c : cells) {
        const int kind = GetDomainCorrespondIndex(c->m_DomainCode);
        if ((kind != kCoolingKind && kind != kHeaterKind) || visited.count(c)) continue;
        if (started) return false;
        started = true;
        Reach(*this, c, visited);
    }
    return true;
}

int CSolidDataNewImplement::SearchOnlyOneLayerCell(CSolidDataNew* solid,
                                                   CArray<uint8_t>& oneLayer) {
    if (!solid || !solid->m_TetrahedralDataVector || solid->m_TetrahedralDataVector->empty() ||
        solid_internal::CellCount(*solid) !=
            static_cast<int64_t>(solid->m_TetrahedralDataVector->size()) ||
        !solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), false))
        return 0;
    std::vector<CTetrahedralDataNew>& tets = *solid->m_TetrahedralDataVector;
    const size_t count = tets.size();
    // 1. Boundary faces over the node box: every tetrahedron is shown, so a face is marked
    //    exactly when it has no neighbour. (The stored box may be stale; the node box is not.)
    Vec3f upper, lower;
    FindMaxMin(solid, upper, lower);
    GHashTable* cellIndex = nullptr;
    CArray<uint8_t> nodeMarks, cellMarks;
    CArray<uint32_t> masks;
    int triangles = 0, quads = 0;
    Pre_ExtractWithInputRangeDisplayMesh(solid, upper.x, lower.x, upper.y, lower.y, upper.z,
                                         lower.z, cellIndex, nodeMarks, cellMarks, masks, triangles,
                                         quads);
    if (cellIndex) g_hash_table_destroy(cellIndex);
    // The count of display triangles sizes the display arrays: release them with it.
    ClearArrayData(solid);
    solid->m_TriangleCount = triangles;

    // 2. Incident tetrahedra per node; boundary nodes; interior tetrahedra.
    const size_t nodes = solid->m_VertexDataVector->size();
    std::vector<std::vector<int>> incident(nodes);
    std::vector<char> boundaryNode(nodes, 0);
    for (size_t t = 0; t < count; ++t) {
        for (int k = 0; k < 4; ++k)
            incident[static_cast<size_t>(tets[t].m_NodeIndex[k])].push_back(static_cast<int>(t));
        for (int f = 0; f < 4; ++f)
            if (masks[static_cast<int>(t)] & (1u << f))
                for (int k : PG3Data::m_TETFaceIndex[f])
                    boundaryNode[static_cast<size_t>(tets[t].m_NodeIndex[k])] = 1;
    }
    std::vector<char> interior(count, 0);
    for (size_t t = 0; t < count; ++t) {
        bool inside = masks[static_cast<int>(t)] == 0;
        for (int k = 0; k < 4 && inside; ++k)
            inside = !boundaryNode[static_cast<size_t>(tets[t].m_NodeIndex[k])];
        interior[t] = inside;
    }
    auto isInterior = [&](const CSolidBasicCell* c) {
        const auto* t = static_cast<const CTetrahedralDataNew*>(c);
        return t >= tets.data() && t < tets.data() + count &&
               interior[static_cast<size_t>(t - tets.data())];
    };

    // 3. A candidate keeps its mark when no interior tetrahedron lies next to it or within two
    //    node rings.
    oneLayer.SetSize(static_cast<int>(count));
    for (int t = 0; t < static_cast<int>(count); ++t) oneLayer[t] = 0;
    std::vector<int> examinedBy(count, -1);
    int marked = 0;
    for (size_t t = 0; t < count; ++t) {
        if (interior[t]) continue;
        bool keep = true;
        for (int f = 0; f < 4 && keep; ++f)
            if (tets[t].m_Neighbor[f] && isInterior(tets[t].m_Neighbor[f])) keep = false;
        for (int k = 0; k < 4 && keep; ++k)
            for (int u : incident[static_cast<size_t>(tets[t].m_NodeIndex[k])]) {
                if (!keep) break;
                if (examinedBy[static_cast<size_t>(u)] == static_cast<int>(t)) continue;
                examinedBy[static_cast<size_t>(u)] = static_cast<int>(t);
                for (int j = 0; j < 4 && keep; ++j)
                    for (int w :
                         incident[static_cast<size_t>(tets[static_cast<size_t>(u)].m_NodeIndex[j])])
                        if (interior[static_cast<size_t>(w)]) {
                            keep = false;
                            break;
                        }
            }
        oneLayer[static_cast<int>(t)] = keep ? 1 : 0;
        marked += keep ? 1 : 0;
    }
    return marked;
}

void CSolidDataNewImplement::SortMoldArray(CArray<CSurfaceData*>& surfaces) {
    std::vector<CSurfaceData*> remaining(surfaces.GetData(),
                                         surfaces.GetData() + surfaces.GetSize());
    std::vector<CSurfaceData*> taken;
    std::unordered_set<const CSurfaceData*> previous{nullptr};
    // Level by level, each in front of the levels before it; a level that comes out empty
    // ends the walk (what is left hangs on a cycle or on a surface outside the array).
    while (!remaining.empty()) {
        std::vector<CSurfaceData*> level, rest;
        for (CSurfaceData* s : remaining)
            (s && previous.count(s->m_pParent) ? level : rest).push_back(s);
        if (level.empty()) break;
        taken.insert(taken.begin(), level.begin(), level.end());
        previous = std::unordered_set<const CSurfaceData*>(level.begin(), level.end());
        remaining.swap(rest);
    }
    taken.insert(taken.begin(), remaining.begin(), remaining.end());
    for (int i = 0; i < surfaces.GetSize(); ++i) surfaces[i] = taken[static_cast<size_t>(i)];
}

void CSolidDataNewImplement::Sort_PRMCN(CArray<CSolidDataNew*>& solids) {
    std::vector<CSolidDataNew*> result;
    std::vector<char> placed(static_cast<size_t>(solids.GetSize()), 0);
    AppendSortedPass(
        solids, [](int k) { return k == kPartKind || k == kInsertKind; }, result, placed);
    AppendSortedPass(
        solids, [](int k) { return k == kMouldKind; }, result, placed);
    AppendSortedPass(
        solids, [](int k) { return k == kCoolingKind; }, result, placed);
    AppendSortedPass(
        solids, [](int k) { return k == kHeaterKind; }, result, placed);
    // Solids of no kind (and null entries) keep their place in the array's order, last.
    for (int i = 0; i < solids.GetSize(); ++i)
        if (!placed[static_cast<size_t>(i)]) result.push_back(solids[i]);
    for (int i = 0; i < solids.GetSize(); ++i) solids[i] = result[static_cast<size_t>(i)];
}
