// Fusing coincident nodes of one solid, merging one solid into another, and the two length
// checks of a coil's winding.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/HeaterParts.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"

namespace {

// Nodes of one solid closer than this (squared 0.001) are one node.
const double kFuseRadius = std::sqrt(0.001);
// A winding longer than its line by no more than this still fits.
constexpr double kLengthTolerance = 0.001;

// The fusion of the first n nodes: map[i] = the new number of node i; `kept` receives the
// positions of the new nodes in order. Each node not yet mapped takes every node within the
// radius, also nodes an earlier taker had, so a node within reach of two goes to the later one.
std::vector<int32_t> FuseMap(const std::vector<Vec3f>& nodes, int n, std::vector<Vec3f>& kept) {
    const std::vector<Vec3f> used(nodes.begin(), nodes.begin() + n);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(used, 10);
    std::vector<int32_t> map(static_cast<size_t>(n), -1);
    std::vector<int> found;
    std::vector<double> distances;
    for (int i = 0; i < n; ++i) {
        if (map[static_cast<size_t>(i)] != -1) continue;
        const int number = static_cast<int>(kept.size());
        tree.SearchANNNearPoint_basedOnDistance(used[static_cast<size_t>(i)], found, distances,
                                                kFuseRadius, 10);
        for (int m : found) map[static_cast<size_t>(m)] = number;
        map[static_cast<size_t>(i)] = number;
        kept.push_back(used[static_cast<size_t>(i)]);
    }
    return map;
}

// Renumbers the corners of the first `used` cells through the map.
template <class Cell>
void RenumberCells(std::vector<Cell>* cells, const std::vector<int32_t>& map) {
    if (!cells) return;
    const long n = static_cast<long>(cells->size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) {
        Cell& cell = (*cells)[static_cast<size_t>(i)];
        int32_t* corners = cell.GetNodeIndices();
        for (int j = 0; j < cell.GetNodeCount(); ++j)
            corners[j] = map[static_cast<size_t>(corners[j])];
    }
}

// What keeps CleanRepetitionVertexForSolidData from rewriting the solid; empty when nothing.
std::string WholeSolidFault(const CSolidDataNew* s) {
    std::ostringstream why;
    if (!s || !s->m_VertexDataVector) return "the solid or its node vector is missing";
    const auto length = [](const auto* v) { return v ? static_cast<long>(v->size()) : 0L; };
    const struct {
        const char* name;
        long length;
        int32_t count;
    } vectors[] = {{"node", length(s->m_VertexDataVector), s->m_VertexDataVectorCount},
                   {"hexahedron", length(s->m_HexahedralDataVector), s->m_HexahedralCount},
                   {"prism", length(s->m_PrismDataVector), s->m_PrismCount},
                   {"pyramid", length(s->m_PyramidDataVector), s->m_PyramidCount},
                   {"tetrahedron", length(s->m_TetrahedralDataVector), s->m_TetrahedralCount}};
    for (const auto& v : vectors)
        if (v.length != v.count) {
            why << "the " << v.name << " vector holds " << v.length
                << " entries, not its used count " << v.count;
            return why.str();
        }
    const int32_t n = s->m_VertexDataVectorCount;
    const auto outside = [n](const CSolidBasicCell& c) {
        const int32_t* corners = c.GetNodeIndices();
        for (int j = 0; j < c.GetNodeCount(); ++j)
            if (corners[j] < 0 || corners[j] >= n) return true;
        if (c.m_Type == CSolidBasicCell::kHexahedron)
            if (const int32_t* x = static_cast<const CHexahedralDataNew&>(c).m_pExtraNode)
                for (int j = 0; j < CHexahedralDataNew::kExtraNodeCount; ++j)
                    if (x[j] < -1 || x[j] >= n) return true;
        return false;
    };
    const auto scan = [&](const auto* cells) {
        if (cells)
            for (const auto& c : *cells)
                if (outside(c)) return true;
        return false;
    };
    if (scan(s->m_HexahedralDataVector) || scan(s->m_PrismDataVector) ||
        scan(s->m_PyramidDataVector) || scan(s->m_TetrahedralDataVector))
        why << "a cell names a node outside the " << n << " used nodes";
    return why.str();
}

}  // namespace

void HeatCoilMeshGUI::CombineTwoSolid(CSolidDataNew*& target, CSolidDataNew*& source) {
    CSolidDataNewImplement tool;
    if (!source || !target || !target->m_VertexDataVector || !target->m_VertexDataVector->empty()) {
        tool.CombineTwoSolid(target, source);
        return;
    }
    // A target without nodes takes the source as it is: the attach path of the merge, which
    // the merge takes for a target without a node vector.
    std::vector<Vec3f>* empty = target->m_VertexDataVector;
    target->m_VertexDataVector = nullptr;
    tool.CombineTwoSolid(target, source);
    if (target->m_VertexDataVector)
        delete empty;
    else
        target->m_VertexDataVector = empty;  // refused: as it was
}

void HeatCoilMeshGUI::CleanRepetitionVertex(CSolidDataNew* solid, int count,
                                            std::vector<int*> listA, std::vector<int*> listB) {
    // 1. Every array entry must name a used node, and each array is renumbered once.
    std::set<int*> arrays(listA.begin(), listA.end());
    arrays.insert(listB.begin(), listB.end());
    std::ostringstream why;
    if (!solid || !solid->m_VertexDataVector ||
        solid->m_VertexDataVector->size() <
            static_cast<size_t>(std::max(solid->m_VertexDataVectorCount, 0)))
        why << "the solid or its node vector is missing or shorter than its used count";
    else if (count < 0 || arrays.count(nullptr))
        why << "count " << count << " or a null array";
    const int32_t n = solid ? solid->m_VertexDataVectorCount : 0;
    for (int* a : arrays)
        for (int t = 0; t < count && why.str().empty() && a; ++t)
            if (a[t] < 0 || a[t] >= n)
                why << "entry " << t << " names node " << a[t] << " of " << n;
    if (!why.str().empty()) {
        heater_internal::LogRefusal("CleanRepetitionVertex", why.str());
        return;
    }

    // 2. Fuse, keeping the node vector's length so that appending at the count goes on.
    std::vector<Vec3f> kept;
    const std::vector<int32_t> map = FuseMap(*solid->m_VertexDataVector, n, kept);
    auto* nodes = new std::vector<Vec3f>(solid->m_VertexDataVector->size());
    std::copy(kept.begin(), kept.end(), nodes->begin());
    delete solid->m_VertexDataVector;
    solid->m_VertexDataVector = nodes;
    solid->m_VertexDataVectorCount = static_cast<int32_t>(kept.size());
    for (int* a : arrays)
        for (int t = 0; t < count; ++t) a[t] = map[static_cast<size_t>(a[t])];
}

void HeatCoilMeshGUI::CleanRepetitionVertexForSolidData(CSolidDataNew* solid) {
    const std::string fault = WholeSolidFault(solid);
    if (!fault.empty()) {
        heater_internal::LogRefusal("CleanRepetitionVertexForSolidData", fault);
        return;
    }
    const int32_t before = solid->m_VertexDataVectorCount;
    std::vector<Vec3f> kept;
    const std::vector<int32_t> map = FuseMap(*solid->m_VertexDataVector, before, kept);
    CString line;
    line.Format(L"SolidData->m_VertexDataVectorCount=%d,RealAllVertexCount= %d", before,
                static_cast<int>(kept.size()));
    WriteLogToFCPFromView(line);

    // An edge relation names nodes that are about to move.
    if (solid->m_pSVertexData) CSolidDataNewImplement().RemoveAllRelation(solid);
    *solid->m_VertexDataVector = std::move(kept);
    solid->m_VertexDataVectorCount = static_cast<int32_t>(solid->m_VertexDataVector->size());
    RenumberCells(solid->m_HexahedralDataVector, map);
    RenumberCells(solid->m_PrismDataVector, map);
    RenumberCells(solid->m_PyramidDataVector, map);
    RenumberCells(solid->m_TetrahedralDataVector, map);
    if (solid->m_HexahedralDataVector)
        for (CHexahedralDataNew& h : *solid->m_HexahedralDataVector)
            if (h.m_pExtraNode)
                for (int j = 0; j < CHexahedralDataNew::kExtraNodeCount; ++j)
                    if (h.m_pExtraNode[j] != -1)
                        h.m_pExtraNode[j] = map[static_cast<size_t>(h.m_pExtraNode[j])];
}

bool HeatCoilMeshGUI::CheckVertexRepetition(std::vector<Vec3f>* points) {
    if (!points || points->empty()) return false;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(*points, 10);
    std::vector<int> found;
    std::vector<double> distances;
    for (const Vec3f& p : *points) {
        tree.SearchANNNearPoint_basedOnDistance(p, found, distances, kFuseRadius, 10);
        if (found.size() > 1) return true;
    }
    return false;
}

bool HeatCoilMeshGUI::CheckTotalLeadLengthIsOK(double available, double extra,
                                               std::vector<double> leads,
                                               std::vector<int> turnCounts) {
    if (turnCounts.size() < leads.size()) {
        std::ostringstream why;
        why << leads.size() << " leads but only " << turnCounts.size() << " turn counts";
        heater_internal::LogRefusal("CheckTotalLeadLengthIsOK", why.str());
        return false;
    }
    double total = extra;
    for (size_t i = 0; i < leads.size(); ++i)
        total += static_cast<double>(turnCounts[i]) * leads[i];
    return !(total > available && std::fabs(available - total) > kLengthTolerance);
}
