// Putting one solid into another that exists: appended as it is, or merged on the nodes the
// two share.
#include <vector>

#include "lumivex/ANNTtool.h"
#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

// Nodes closer than this (millimetres) are one node of the merged solid.
constexpr double kMergeSquaredRadius = 0.01 * 0.01;

// Creates the vector when absent.
template <class T>
void Ensure(std::vector<T>*& v) {
    if (!v) v = new std::vector<T>;
}

// Used counts equal to the vector lengths: whatever the vectors hold counts as used.
void CountEverything(CSolidDataNew& s) {
    auto length = [](const auto* v) { return v ? static_cast<int32_t>(v->size()) : 0; };
    s.m_VertexDataVectorCount = length(s.m_VertexDataVector);
    s.m_HexahedralCount = length(s.m_HexahedralDataVector);
    s.m_PrismCount = length(s.m_PrismDataVector);
    s.m_PyramidCount = length(s.m_PyramidDataVector);
    s.m_TetrahedralCount = length(s.m_TetrahedralDataVector);
}

// Appends default cells carrying the source cells' corners mapped through `node`.
template <class Cell>
void AppendMapped(std::vector<Cell>& target, const std::vector<Cell>* source,
                  const std::vector<int32_t>& node) {
    if (!source) return;
    for (const Cell& from : *source) {
        Cell to;
        const int32_t* corners = from.GetNodeIndices();
        int32_t* copy = to.GetNodeIndices();
        for (int k = 0; k < solid_internal::kCorners<Cell>; ++k)
            copy[k] = node[static_cast<size_t>(corners[k])];
        target.push_back(std::move(to));
    }
}

}  // namespace

void CSolidDataNewImplement::AttachSolidDataNew(CSolidDataNew* target, CSolidDataNew* source) {
    ::AttachSolidDataNew(target, source);
}

void CSolidDataNewImplement::CombineTwoSolid(CSolidDataNew*& target, CSolidDataNew*& source) {
    if (!source || source == target ||
        !solid_internal::NodeIndicesInRange(*source, solid_internal::NodeCount(*source), false))
        return;
    if (!target) target = new CSolidDataNew;
    CSolidDataNew& t = *target;
    if (!t.m_VertexDataVector) {
        if (::AttachSolidDataNew(target, source)) CountEverything(t);
        return;
    }
    if (!solid_internal::NodeIndicesInRange(t, solid_internal::NodeCount(t), false)) return;

    // 1. Map each source node onto the nearest target node within the radius, or append it.
    //    Appended nodes are not searched, so coincident source nodes stay separate.
    std::vector<Vec3f>& points = *t.m_VertexDataVector;
    const std::vector<Vec3f> none;
    const std::vector<Vec3f>& from =
        source->m_VertexDataVector ? *source->m_VertexDataVector : none;
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    std::vector<int32_t> node(from.size());
    points.reserve(points.size() + from.size());
    for (size_t j = 0; j < from.size(); ++j) {
        int nearest = -1;
        if (ANNTtool::AnnSearchClosePt(tree, from[j], kMergeSquaredRadius, 1, &nearest, nullptr) >
                0 &&
            nearest >= 0) {
            node[j] = nearest;
        } else {
            node[j] = static_cast<int32_t>(points.size());
            points.push_back(from[j]);
        }
    }
    ANNTtool::DestroyANNkdtree(tree);

    // 2. The cells; cells that move keep their relations and marks, the edge relation goes.
    RemoveAllRelation(target);
    Ensure(t.m_HexahedralDataVector);
    Ensure(t.m_PrismDataVector);
    Ensure(t.m_PyramidDataVector);
    Ensure(t.m_TetrahedralDataVector);
    solid_internal::CellAddressRepair repair(t);
    AppendMapped(*t.m_HexahedralDataVector, source->m_HexahedralDataVector, node);
    AppendMapped(*t.m_PrismDataVector, source->m_PrismDataVector, node);
    AppendMapped(*t.m_TetrahedralDataVector, source->m_TetrahedralDataVector, node);
    AppendMapped(*t.m_PyramidDataVector, source->m_PyramidDataVector, node);
    repair.Repair();
    CountEverything(t);
}
