// Moving volume meshes between the cell-array form (PG3Cell_new cells over a point array) and
// solids: appending one cell set to another with coincident points merged, filling surfaces
// through the older tetrahedral program, and splitting a mixed mesh by cell tag.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "lumivex/ANNTtool.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/SolidMesh.h"

namespace {

// Added points closer than this to an existing one are the same point.
constexpr double kMergeDistance = 1e-8;

// The node count of a cell type when a node list is rebuilt: 5 for a pyramid, 6 for a prism,
// 8 for a hexahedron, 4 for anything else.
int RebuiltNodeCount(uint8_t type) {
    const int count = PG3Cell_new::NodeCountOf(type);
    return count == 0 ? 4 : count;
}

}  // namespace

int CDataProjectSolidTool::CombineSolidDataForMix(CArray<PG3Cell_new>& cells, CArray<Vec3f>& points,
                                                  CArray<PG3Cell_new>& addedCells,
                                                  CArray<Vec3f>& addedPoints, int checkCount) {
    // 1. Into an empty set the added one is copied.
    if (cells.IsEmpty() && points.IsEmpty()) {
        cells.Copy(addedCells);
        points.Copy(addedPoints);
        return 0;
    }
    // 2.-3. Each added point maps to the existing point it coincides with, or to a new one.
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    const int existing = points.GetSize();
    const int compared = checkCount < 0 ? addedPoints.GetSize() : checkCount;
    std::vector<int32_t> mapped(size_t(addedPoints.GetSize()));
    std::vector<int> fresh;
    int merged = 0;
    for (int j = 0; j < addedPoints.GetSize(); ++j) {
        if (j < compared) {
            int nearest = -1;
            const double distance = ANNTtool::AnnSearchClosedis(tree, addedPoints[j], nearest);
            if (distance < kMergeDistance && nearest >= 0) {
                mapped[size_t(j)] = nearest;
                ++merged;
                continue;
            }
        }
        mapped[size_t(j)] = existing + int(fresh.size());
        fresh.push_back(j);
    }
    // 4. The added cells, node lists rebuilt through the map.
    const int oldCells = cells.GetSize();
    cells.SetSize(oldCells + addedCells.GetSize());
    for (int i = 0; i < addedCells.GetSize(); ++i) {
        const PG3Cell_new& from = addedCells[i];
        PG3Cell_new& to = cells[oldCells + i];
        to = PG3Cell_new(from.m_Type, from.m_DomainValue);
        for (int k = 0; k < RebuiltNodeCount(from.m_Type); ++k) {
            const int32_t node = from.m_pNodeIndex[k];
            to.m_pNodeIndex[k] =
                node >= 0 && node < int32_t(mapped.size()) ? mapped[size_t(node)] : -1;
        }
    }
    // 5.-7. The new points; the added set is used up.
    for (int j : fresh) points.Add(addedPoints[j]);
    addedCells.RemoveAll();
    addedPoints.RemoveAll();
    ANNTtool::DestroyANNkdtree(tree);
    return merged;
}

bool CDataProjectSolidTool::ConvertOnlyCavityToSolid(CArray<CSurfaceData*>& surfaces,
                                                     PG3Data& result, double cpropa) {
    result.clear();
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* surface = surfaces[s];
        const CString base = GetExecuteName();
        if (base.IsEmpty()) {
            result.clear();
            return false;
        }
        if (surface == nullptr || surface->m_State == CSurfaceData::kCadNotMeshed ||
            !surface->m_bVisible) {
            // A skipped surface keeps no claim.
            DeleteusedFile(base);
            continue;
        }
        CArray<PG3Cell_new> cells;
        CArray<Vec3f> points;
        if (SavePointbAndFaceBFile(surface, base) < 0) {
            DeleteusedFile(base);
            result.clear();
            return false;
        }
        // The run deletes the base's files, its claim included, on every path.
        if (!ExecuteVolumex(cells, points, base, cpropa, VolumexVersion::V42)) {
            // A half-gathered result is no result.
            result.clear();
            return false;
        }
        for (int c = 0; c < cells.GetSize(); ++c) cells[c].m_DomainValue = surface->m_DomainCode;
        CombineSolidDataForMix(result.m_CellArray, result.m_PointArray, cells, points,
                               int(surface->m_VertexArray.size()));
    }
    return true;
}

std::vector<CSolidDataNew*> CDataProjectSolidTool::SubdvisionSolidWithInputSolidData(
    std::vector<Vec3f>& points, std::vector<int>& tetrahedra, std::vector<int>& pyramids,
    std::vector<int>& prisms, std::vector<int>& hexahedra, std::vector<int>& tetrahedronTags,
    std::vector<int>& pyramidTags, std::vector<int>& prismTags, std::vector<int>& hexahedronTags) {
    struct Kind {
        const std::vector<int>& nodes;
        const std::vector<int>& tags;
        int corners;
    };
    const Kind kinds[4] = {{tetrahedra, tetrahedronTags, 4},
                           {pyramids, pyramidTags, 5},
                           {prisms, prismTags, 6},
                           {hexahedra, hexahedronTags, 8}};
    // 1.-2. The distinct tags, ascending.
    std::set<int> distinct;
    for (const Kind& kind : kinds) distinct.insert(kind.tags.begin(), kind.tags.end());
    std::vector<CSolidDataNew*> solids;
    for (int tag : distinct) {
        CSolidDataNew* solid = InitialSolidDataNew(1);
        // 3. Points numbered in first use over the cells of the tag, kind after kind.
        std::map<int, int> number;
        std::vector<std::vector<int32_t>> cells(4);
        for (int k = 0; k < 4; ++k) {
            const Kind& kind = kinds[k];
            const size_t count =
                std::min(kind.tags.size(), kind.nodes.size() / size_t(kind.corners));
            for (size_t c = 0; c < count; ++c) {
                if (kind.tags[c] != tag) continue;
                for (int j = 0; j < kind.corners; ++j) {
                    const int point = kind.nodes[c * size_t(kind.corners) + size_t(j)];
                    const auto [it, added] = number.emplace(point, int(number.size()));
                    (void)added;
                    cells[size_t(k)].push_back(it->second);
                }
            }
        }
        solid->m_VertexDataVector->resize(number.size());
        for (const auto& [point, index] : number)
            if (point >= 0 && size_t(point) < points.size())
                (*solid->m_VertexDataVector)[size_t(index)] = points[size_t(point)];
        const auto fill = [&](auto& vector, int k) {
            const int corners = kinds[k].corners;
            vector.resize(cells[size_t(k)].size() / size_t(corners));
            for (size_t c = 0; c < vector.size(); ++c)
                for (int j = 0; j < corners; ++j)
                    vector[c].GetNodeIndices()[j] =
                        cells[size_t(k)][c * size_t(corners) + size_t(j)];
        };
        fill(*solid->m_TetrahedralDataVector, 0);
        fill(*solid->m_PyramidDataVector, 1);
        fill(*solid->m_PrismDataVector, 2);
        fill(*solid->m_HexahedralDataVector, 3);
        solids.push_back(solid);
    }
    return solids;
}
