// The runner cut at a gate: march from the gate plane along the runner's ring layers to the cut
// depth and order the section there ring by ring and by angle.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "channelmesh/internal/GeometryHelpers.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/DataModel.h"
#include "runner/internal/GateAssembly.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/Progress.h"

namespace {

constexpr double kGatePlaneTolerance = 1e-6;
constexpr double kSameRingTolerance = 1e-5;
constexpr double kCentreAtGate = 1e-5;
constexpr double kHalfDegree = 0.008726646111111111;
constexpr double kPi = 3.141592653589793;
constexpr double kPiShort = 3.1415926;
constexpr double kFullTurn = 6.2831852;
constexpr double kRightAngle = 1.5707963;
constexpr int kMinRingNodes = 6;
constexpr int kSearchSlots = 10000;
// A refused section is only worth a log line on the caller's last, shallowest try.
constexpr double kLastDepthFactor = 0.5;

const char* const kTooFewNodes = "each ring cut number must bigger than 6~!";
const char* const kTooFewInRing = "each ring cut number must bigger than 6";
const char* const kUnequalRings = "each ring has different point in one section~!";

// The march's visit marks, saved before they are first set, so that a refusal can restore them.
class SavedMarks {
public:
    explicit SavedMarks(NodeCellIndex& index) : m_Index(index) {}
    void Visit(int node) {
        int64_t& word = m_Index[static_cast<size_t>(node)].Word;
        m_Saved.emplace(node, word);
        word = -1;
    }
    void Restore() {
        for (const auto& [node, word] : m_Saved) m_Index[static_cast<size_t>(node)].Word = word;
    }

private:
    NodeCellIndex& m_Index;
    std::unordered_map<int, int64_t> m_Saved;
};

void LogRefusal(const char* text, const GateNode& gate, double depthFactor) {
    if (depthFactor > kLastDepthFactor) return;
    std::ostringstream line;
    line << text << " at gate point (" << gate.GatePoint.x << ", " << gate.GatePoint.y << ", "
         << gate.GatePoint.z << ")";
    WriteLogToFCPFromView(CString::FromUtf8(line.str()));
}

// The nodes of the gate plane within 1.5 R of the gate point, nearest first, with their
// distances from it.
SectionNodeList GatePlaneNodes(ANNKdTree_Vexel_Base* tree, const std::vector<Vec3f>& nodes,
                               const Vec3f& p, const Vec3f& axis, double radius) {
    std::vector<int> found;
    std::vector<double> squared;
    SectionNodeList plane;
    if (!tree ||
        !tree->SearchANNNearPoint_basedOnDistance(p, found, squared, 1.5 * radius, kSearchSlots))
        return plane;
    for (int node : found) {
        if (node < 0 || node >= static_cast<int>(nodes.size())) continue;
        const Vec3f& x = nodes[static_cast<size_t>(node)];
        if (std::fabs((x - p).dot(axis)) <= kGatePlaneTolerance)
            plane.push_back({node, x.distance(p)});
    }
    return plane;
}

enum class March { kReached, kMeshEnded, kNotARingStack };

// Walks layer by layer from the gate plane until the section's first node lies `depth` or more
// behind the gate point; each layer's nodes are marked visited and the cells touching them are
// collected. The next layer is the unvisited nodes of those cells, taken in ascending node
// number, and must replace the section node for node.
March MarchToDepth(SectionNodeList& section, NodeCellIndex& index, GHashTable* removal,
                   const std::vector<Vec3f>& nodes, const Vec3f& p, const Vec3f& axis, double depth,
                   SavedMarks& marks, std::vector<CSolidBasicCell*>& collected) {
    std::vector<int> candidates;
    std::unordered_set<CSolidBasicCell*> seen;
    auto depthOf = [&](int node) {
        return std::fabs((nodes[static_cast<size_t>(node)] - p).dot(axis));
    };
    while (depthOf(section.front().first) < depth) {
        candidates.clear();
        for (const auto& entry : section) {
            marks.Visit(entry.first);
            GHashTable* cells = index[static_cast<size_t>(entry.first)].Cells;
            if (!cells) continue;
            GHashTableIter it;
            gpointer key;
            g_hash_table_iter_init(&it, cells);
            while (g_hash_table_iter_next(&it, &key, nullptr)) {
                auto* cell = static_cast<CSolidBasicCell*>(key);
                if (g_hash_table_contains(removal, cell) || !seen.insert(cell).second) continue;
                collected.push_back(cell);
                const int32_t* cellNodes = cell->GetNodeIndices();
                for (int j = 0; j < cell->GetNodeCount(); ++j) candidates.push_back(cellNodes[j]);
            }
        }
        if (candidates.empty()) return March::kMeshEnded;
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        std::vector<int> next;
        for (int node : candidates)
            if (node >= 0 && node < static_cast<int>(index.size()) &&
                index[static_cast<size_t>(node)].Word != -1)
                next.push_back(node);
        if (next.size() != section.size()) return March::kNotARingStack;
        for (size_t i = 0; i < next.size(); ++i) section[i].first = next[i];
    }
    return March::kReached;
}

// The signed angle from v0 to v about `axis`, in [0, 2 pi), snapped to 0 and pi within half a
// degree so that nodes of different rings on one ray sort alike.
double AngleAbout(const Vec3f& v0, const Vec3f& v, const Vec3f& axis) {
    const double unsigned_ = channelmesh_internal::AngleBetweenVectors(v0, v);
    if (unsigned_ <= kHalfDegree) return 0.0;
    if (kPi - unsigned_ <= kHalfDegree) return kPiShort;
    const double angle = v0.cross(v).dot(axis) >= 0.0 ? unsigned_ : -unsigned_;
    return angle < 0.0 ? angle + kFullTurn : angle;
}

}  // namespace

bool FindRunnerCutSection(GHashTable* removal, NodeCellIndex& index, GateNode* gate,
                          ANNKdTree_Vexel_Base* tree, SectionNodeList& section, int& K, int& n,
                          double depthFactor) {
    section.clear();
    if (!removal || !gate || !SolidMeshUnderConstruction) return false;
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    if (index.size() < nodes.size()) return false;
    // A zero axis or an unplaced face normal is a caller's construction error, not a section.
    Vec3f axis = gate->Axis;
    if (axis.normalize() == 0.0 || gate->FaceNormal.length() == 0.0) return false;
    const Vec3f p = gate->GatePoint;
    const double radius = gate->Radius;

    // 1. The gate plane's nodes, and the depth of the cut behind them.
    section = GatePlaneNodes(tree, nodes, p, axis, radius);
    if (section.empty()) return false;
    const double theta = channelmesh_internal::AngleBetweenVectors(axis, gate->FaceNormal);
    const double depth =
        std::fabs(radius / std::tan(std::fabs(kRightAngle - theta))) + depthFactor * radius;

    // 2. March to the section at that depth.
    SavedMarks marks(index);
    std::vector<CSolidBasicCell*> collected;
    auto refuse = [&](const char* text) {
        if (text) LogRefusal(text, *gate, depthFactor);
        marks.Restore();
        return false;
    };
    switch (MarchToDepth(section, index, removal, nodes, p, axis, depth, marks, collected)) {
        case March::kMeshEnded:
            section.clear();
            return refuse(kTooFewNodes);
        case March::kNotARingStack:
            return refuse(nullptr);
        case March::kReached:
            break;
    }

    // 3. Rings by distance from the centroid: the centre first, then outwards.
    Vec3f centroid;
    for (const auto& entry : section) centroid += nodes[static_cast<size_t>(entry.first)];
    centroid /= static_cast<double>(section.size());
    for (auto& entry : section)
        entry.second = nodes[static_cast<size_t>(entry.first)].distance(centroid);
    std::stable_sort(section.begin(), section.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    const int length = static_cast<int>(section.size());
    if (length < kMinRingNodes) return refuse(kTooFewNodes);
    K = 1;
    for (int k = 2;
         k < length && std::fabs(section[1].second - section[k].second) <= kSameRingTolerance; ++k)
        K = k;
    if (K < kMinRingNodes) return refuse(kTooFewInRing);
    if ((length - 1) % K != 0) return refuse(kUnequalRings);
    n = (length - 1) / K;

    // 4. Each ring by angle from an outermost node about the axis turned towards the gate (the
    // caller's axis may point into the runner), then the whole list turned round: outermost
    // ring first in descending angle, the centre last. The pyramids that close the section
    // rely on that sense.
    const Vec3f towardGate = (p - centroid).dot(axis) < 0.0 ? -axis : axis;
    Vec3f v0 = nodes[static_cast<size_t>(section.back().first)] - centroid;
    v0.normalize();
    for (int ring = 0; ring < n; ++ring) {
        const auto first = section.begin() + 1 + ring * K;
        for (auto entry = first; entry != first + K; ++entry) {
            Vec3f v = nodes[static_cast<size_t>(entry->first)] - centroid;
            v.normalize();
            entry->second = AngleAbout(v0, v, towardGate);
        }
        std::stable_sort(first, first + K,
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    }
    std::reverse(section.begin(), section.end());

    // 5. The new axis, from the centre node to the gate.
    Vec3f newAxis = p - nodes[static_cast<size_t>(section.back().first)];
    if (newAxis.length() < kCentreAtGate) return refuse(nullptr);
    newAxis.normalize();
    gate->Axis = newAxis;
    for (CSolidBasicCell* cell : collected) g_hash_table_insert(removal, cell, cell);
    return true;
}
