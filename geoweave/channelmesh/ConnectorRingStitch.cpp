// Ring stitching at connectors: the collar between a pipe's end ring and the connector
// opening is filled with prisms, layer gap by layer gap, from the ring through the transition
// loops to the opening; the triangles bounding it on the layers are recorded for the core.
#include "channelmesh/internal/ConnectorRingStitch.h"

#include <algorithm>
#include <string>
#include <utility>

#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "trellis/Progress.h"
#include "trellis/RightHandedCells.h"

namespace channelmesh_internal {

std::vector<int> RingChangePositions(const std::vector<int>& ringToOpening) {
    std::vector<int> changes;
    const int P = static_cast<int>(ringToOpening.size());
    for (int p = 0; p < P; ++p)
        if (ringToOpening[p] != ringToOpening[(p + P - 1) % P]) changes.push_back(p);
    return changes;
}

}  // namespace channelmesh_internal

namespace {

// One line in the host's log.
void LogStitch(const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Ring stitching: " + text));
}

// The three forms: full ring to a junction, full and half ring at a mirror node.
enum class StitchForm { Full, MirrorFull, MirrorHalf };

// A node with one copy per layer: a ring position (read from the ring list) or base + k * step.
struct LayerNode {
    const std::vector<int>* ring = nullptr;
    int index = 0;  ///< ring position, or the layer-0 node
    int step = 0;   ///< ring positions per layer, or the node step between layers
    int At(int k) const {
        return ring ? (*ring)[static_cast<size_t>(k * step + index)] : index + k * step;
    }
};

// The arguments of one stitching call, as the three forms share them.
struct StitchInput {
    StitchForm form = StitchForm::Full;
    const std::vector<Vec3f>* loops = nullptr;
    const std::vector<int>* ring = nullptr;
    const std::vector<ConnectorOpeningRecord>* openings = nullptr;
    const std::vector<int>* map = nullptr;
    int base = 0, stride = 0, apex = -1;
    int positions = 0;  ///< P
    bool openingFan = false;
    bool swapLayers = false;  ///< half ring: layer k + 1 triangle first
    std::vector<int>* runPoints = nullptr;
    std::vector<std::vector<int>>* layers = nullptr;  ///< full ring: L + 1 lists
    std::vector<int>* innermost = nullptr;            ///< mirror forms
};

// Whether `node` names a node of the solid.
bool IsNode(long long node, long long nodes) { return node >= 0 && node < nodes; }

// Whether the input fits the layouts and names existing nodes; logs why not.
bool StitchInputUsable(const StitchInput& in, int L, int m) {
    const CSolidDataNew* solid = SolidMeshUnderConstruction;
    if (!solid || !solid->m_VertexDataVector || !solid->m_PrismDataVector) return false;
    const long long nodes = static_cast<long long>(solid->m_VertexDataVector->size());
    const int P = in.positions;
    if (static_cast<int>(in.map->size()) != P || P < 1)
        return LogStitch("refused, a ring-to-opening map of " + std::to_string(in.map->size()) +
                         " entries for " + std::to_string(P) + " ring positions"),
               false;
    if (in.ring->size() < static_cast<size_t>(L) * P + 1)
        return LogStitch("refused, a ring list of " + std::to_string(in.ring->size()) +
                         " nodes for " + std::to_string(L) + " layers of " + std::to_string(P)),
               false;
    for (size_t i = 0; i < static_cast<size_t>(L) * P + 1; ++i)
        if (!IsNode((*in.ring)[i], nodes))
            return LogStitch("refused, ring node " + std::to_string((*in.ring)[i]) +
                             " outside the solid"),
                   false;
    if (in.form == StitchForm::Full && in.layers->size() < static_cast<size_t>(L) + 1)
        return LogStitch("refused, " + std::to_string(in.layers->size()) + " layer lists for " +
                         std::to_string(L) + " layers"),
               false;
    const int n = static_cast<int>(in.openings->size());
    for (const ConnectorOpeningRecord& record : *in.openings) {
        const long long first = static_cast<long long>(record.PointIndex) + in.base;
        if (!IsNode(first, nodes) ||
            !IsNode(first + static_cast<long long>(L - 1) * in.stride, nodes))
            return LogStitch("refused, the nodes of opening point " +
                             std::to_string(record.PointIndex) + " lie outside the solid"),
                   false;
    }
    if (m > 0)
        for (const int r : *in.map)
            if (r < 0 || r >= n)
                return LogStitch("refused, map entry " + std::to_string(r) + " outside the " +
                                 std::to_string(n) + " opening records"),
                       false;
    const bool apexUsed = (in.openingFan && n > 0) || (in.form == StitchForm::MirrorHalf && m > 0);
    if (apexUsed && !IsNode(in.apex, nodes))
        return LogStitch("refused, apex " + std::to_string(in.apex) + " outside the solid"), false;
    return true;
}

// The cells and recorded triangles of one call.
class Stitcher {
public:
    Stitcher(const StitchInput& in, int L) : in_(in), L_(L), solid_(*SolidMeshUnderConstruction) {}

    // The whole stitch: disc, ring to first loop, loop to loop, loop to opening, fan.
    void Run(PipeMeshBuilder& builder) {
        const std::vector<int> changes = channelmesh_internal::RingChangePositions(*in_.map);
        m_ = static_cast<int>(changes.size());
        S_ = L_ * m_ + 1;
        G_ = static_cast<int>(in_.loops->size()) / S_;
        N_ = channelmesh_internal::AppendNodes(solid_, *in_.loops);
        RecordDisc();
        if (m_ == 0) {
            if (in_.form == StitchForm::MirrorHalf)
                return LogStitch("a half ring whose map never changes: only the disc recorded");
            if (in_.form == StitchForm::MirrorFull) OpeningFan();
            return;
        }
        if (G_ == 0)
            return LogStitch("no whole transition loop among " + std::to_string(in_.loops->size()) +
                             " points: only the disc recorded");
        const bool half = in_.form == StitchForm::MirrorHalf;
        direction_ = in_.map->size() > 1 && (*in_.map)[0] > (*in_.map)[1] ? -1 : 1;
        const int direction = direction_;
        // The last whole group; points past it are not used.
        const int aBase = N_ + (G_ - 1) * S_;
        std::vector<int> a, b;
        if (half)
            builder.ZipHalfLoopToOpening(direction, *in_.map, changes, aBase, in_.base,
                                         *in_.openings, a, b);
        else
            builder.ZipLoopToOpening(direction, *in_.map, changes, aBase, in_.base, *in_.openings,
                                     a, b);
        RingToFirstLoop(changes);
        LoopToLoop();
        LoopToOpening(a, b);
        OpeningFan();
    }

private:
    LayerNode R(int p) const { return {in_.ring, p % in_.positions, in_.positions}; }
    LayerNode Q(int g, int t) const { return {nullptr, N_ + g * S_ + t, m_}; }
    int X(int g) const { return N_ + g * S_ + L_ * m_; }
    int Centre() const { return (*in_.ring)[static_cast<size_t>(L_ * in_.positions)]; }
    LayerNode Loop(int a) const { return {nullptr, a, m_}; }
    LayerNode Opening(int b) const { return {nullptr, b, in_.stride}; }
    int Inner(const LayerNode& node) const { return node.At(L_ - 1); }
    std::vector<int>& Innermost() {
        return in_.form == StitchForm::Full ? (*in_.layers)[static_cast<size_t>(L_ - 1)]
                                            : *in_.innermost;
    }
    // A half ring whose positions run clockwise about the axis into the connector (the
    // orientation flag's lowest bit 0) bounds the core from the other side: its triangles are
    // turned so that they agree with those of the other end and of the opening's surface.
    void Record(std::vector<int>& list, int u, int v, int w) {
        if (in_.swapLayers) std::swap(u, v);
        list.insert(list.end(), {u, v, w});
    }
    // The cut along the mirror plane has two sides, at the first and at the last change
    // position, which face opposite ways: the first side's triangles run the other way round.
    void RecordCut(bool firstSide, int u, int v, int w) {
        if (firstSide) std::swap(v, w);
        Record(Innermost(), u, v, w);
    }

    // The layer gaps to fill. One layer has no gap, but its walk still runs once: its
    // triangles are the collar's skin, and they bound the core directly.
    int Gaps() const { return std::max(L_ - 1, 1); }

    // The prism over (u, v, w) in gap k, with its triangles recorded; with one layer, only the
    // layer's triangle.
    void Prism(int k, const LayerNode& u, const LayerNode& v, const LayerNode& w) {
        if (L_ == 1) return Record(Innermost(), u.At(0), v.At(0), w.At(0));
        int nodes[6] = {u.At(k), v.At(k), w.At(k), u.At(k + 1), v.At(k + 1), w.At(k + 1)};
        if (k == L_ - 2) Record(Innermost(), nodes[3], nodes[4], nodes[5]);
        if (in_.form == StitchForm::Full)
            Record((*in_.layers)[static_cast<size_t>(k)], nodes[0], nodes[1], nodes[2]);
        if (in_.swapLayers)
            for (int c = 0; c < 3; ++c) std::swap(nodes[c], nodes[c + 3]);
        // Over a triangle running counter-clockwise about the pipe axis the prism is
        // right-handed (swapped: its mirror image); stored in the tables' order.
        CPrismDataNew cell;
        trellis::RenumberRightHanded(nodes, cell.m_NodeIndex, 6);
        solid_.m_PrismDataVector->push_back(std::move(cell));
    }
    // The quad's two prisms in gap k, cut along its shorter layer-0 diagonal (q0-q2 on a tie).
    void Quad(int k, const LayerNode& q0, const LayerNode& q1, const LayerNode& q2,
              const LayerNode& q3) {
        const std::vector<Vec3f>& p = *solid_.m_VertexDataVector;
        const auto at = [&](const LayerNode& q) { return p[static_cast<size_t>(q.At(0))]; };
        if (at(q0).distance(at(q2)) > at(q3).distance(at(q1))) {
            Prism(k, q1, q2, q3);
            Prism(k, q3, q0, q1);
        } else {
            Prism(k, q0, q1, q2);
            Prism(k, q2, q3, q0);
        }
    }

    // The pipe-end disc inside the innermost ring (the open half of a half ring).
    void RecordDisc() {
        std::vector<int>& list =
            in_.form == StitchForm::Full ? (*in_.layers)[static_cast<size_t>(L_)] : *in_.innermost;
        const int P = in_.positions;
        const int count = in_.form == StitchForm::MirrorHalf ? P - 1 : P;
        for (int j = 0; j < count; ++j) Record(list, Centre(), Inner(R(j)), Inner(R(j + 1)));
    }

    // The stitched change positions: a half ring stops one short.
    int Spans() const { return in_.form == StitchForm::MirrorHalf ? m_ - 1 : m_; }

    // Ring to the first loop: a quad at each change position, then the ring fan up to the
    // next change position.
    void RingToFirstLoop(const std::vector<int>& changes) {
        const int P = in_.positions;
        for (int t = 0; t < Spans(); ++t) {
            const int h = changes[static_cast<size_t>(t)], u = (t + 1) % m_;
            for (int k = 0; k < Gaps(); ++k) {
                Quad(k, R(h), Q(0, t), Q(0, u), R((h + 1) % P));
                for (int j = (h + 1) % P; j != changes[static_cast<size_t>(u)]; j = (j + 1) % P)
                    Prism(k, R((j + 1) % P), R(j), Q(0, u));
            }
        }
        if (in_.form != StitchForm::MirrorHalf) return;
        // The cut along the mirror plane at the ring, on the innermost layer.
        for (const int t : {0, m_ - 1}) {
            RecordCut(t == 0, Inner(R(changes[static_cast<size_t>(t)])), Inner(Q(0, t)), Centre());
            RecordCut(t == 0, Inner(Q(0, t)), X(0), Centre());
        }
    }

    // Loop to loop, group by group.
    void LoopToLoop() {
        for (int g = 0; g + 1 < G_; ++g) {
            for (int t = 0; t < Spans(); ++t) {
                const int u = (t + 1) % m_;
                for (int k = 0; k < Gaps(); ++k)
                    Quad(k, Q(g, t), Q(g + 1, t), Q(g + 1, u), Q(g, u));
            }
            if (in_.form != StitchForm::MirrorHalf) continue;
            for (const int t : {0, m_ - 1}) {
                RecordCut(t == 0, Inner(Q(g, t)), Inner(Q(g + 1, t)), X(g));
                RecordCut(t == 0, Inner(Q(g + 1, t)), X(g + 1), X(g));
            }
        }
    }

    // The last loop to the opening along the pairs: a run of pairs on one loop point is a
    // quad to the run's end and a fan over the opening nodes inside it.
    void LoopToOpening(const std::vector<int>& a, const std::vector<int>& b) {
        const int np = static_cast<int>(a.size());
        const int limit = in_.form == StitchForm::MirrorHalf ? np - 1 : np;
        for (int i = 0; i < limit;) {
            const int next = (i + 1) % np;
            if (a[i] == a[next]) {
                int e = next;
                while (e != i && a[e] == a[i]) e = (e + 1) % np;
                if (e == i) break;  // one loop point for every pair: nothing to stitch to
                for (int k = 0; k < Gaps(); ++k) {
                    Quad(k, Loop(a[i]), Opening(b[i]), Opening(b[e]), Loop(a[e]));
                    for (int j = next; j != e; j = (j + 1) % np) {
                        in_.runPoints->push_back(b[j]);
                        Prism(k, Opening(b[i]), Opening(b[j]), Opening(b[(j + 1) % np]));
                    }
                }
                if (e == 0) break;
                i = e;
                continue;
            }
            for (int k = 0; k < Gaps(); ++k) {
                if (b[i] != b[next])
                    Quad(k, Loop(a[i]), Opening(b[i]), Opening(b[next]), Loop(a[next]));
                else
                    Prism(k, Loop(a[i]), Opening(b[next]), Loop(a[next]));
            }
            ++i;
        }
        if (in_.form != StitchForm::MirrorHalf || np == 0) return;
        // The cut along the mirror plane at the opening, on the innermost layer.
        const int centre = X(G_ - 1);
        for (const int i : {0, np - 1}) {
            RecordCut(i == 0, Inner(Loop(a[i])), Inner(Opening(b[i])), centre);
            RecordCut(i == 0, Inner(Opening(b[i])), in_.apex, centre);
        }
    }

    // The opening closed on the innermost layer by a fan about the apex. The collar runs
    // along the opening in the pairing's direction; the fan runs against it, so that the two
    // bound the core from the same side.
    void OpeningFan() {
        const std::vector<ConnectorOpeningRecord>& records = *in_.openings;
        const size_t n = records.size();
        if (!in_.openingFan || n == 0) return;
        for (size_t i = 0; i < n; ++i) {
            const int here = Inner(Opening(records[i].PointIndex + in_.base));
            const int next = Inner(Opening(records[(i + 1) % n].PointIndex + in_.base));
            if (direction_ > 0)
                Record(Innermost(), next, here, in_.apex);
            else
                Record(Innermost(), here, next, in_.apex);
        }
    }

    StitchInput in_;
    const int L_;
    CSolidDataNew& solid_;
    int m_ = 0, S_ = 1, G_ = 0, N_ = 0;
    int direction_ = 1;  ///< +1 when the pairing walks the records forwards
};

// Checks, stitches and brings the used counts to the vector lengths.
void RunStitch(PipeMeshBuilder& builder, const StitchInput& in) {
    const int L = builder.LayerCount;
    const int m = static_cast<int>(channelmesh_internal::RingChangePositions(*in.map).size());
    if (!StitchInputUsable(in, L, m)) return;
    Stitcher(in, L).Run(builder);
    CSolidDataNew& solid = *SolidMeshUnderConstruction;
    solid.m_VertexDataVectorCount = static_cast<int32_t>(solid.m_VertexDataVector->size());
    solid.m_PrismCount = static_cast<int32_t>(solid.m_PrismDataVector->size());
}

// Whether the pairing can walk the records: a direction of +1 or -1, change positions on the
// map and their entries among the records (otherwise the walk would not end or would read
// past the lists); logs why not.
bool PairingUsable(int direction, const std::vector<int>& map, const std::vector<int>& changes,
                   int records) {
    if (direction != 1 && direction != -1)
        return LogStitch("pairing refused, direction " + std::to_string(direction)), false;
    for (const int position : changes) {
        if (position < 0 || static_cast<size_t>(position) >= map.size())
            return LogStitch("pairing refused, change position " + std::to_string(position) +
                             " outside the map"),
                   false;
        const int r = map[static_cast<size_t>(position)];
        if (r < 0 || r >= records)
            return LogStitch("pairing refused, map entry " + std::to_string(r) + " outside the " +
                             std::to_string(records) + " opening records"),
                   false;
    }
    return true;
}

// The pairing of both forms; `half` stops the change position at the last ring position
// after its first pair. Refused input leaves both lists empty.
void ZipPairs(int direction, const std::vector<int>& map, const std::vector<int>& changes,
              int aBase, int base, const std::vector<ConnectorOpeningRecord>& openings,
              std::vector<int>& a, std::vector<int>& b, bool half) {
    std::vector<int> pairsA, pairsB;
    int m = static_cast<int>(changes.size());
    const int n = static_cast<int>(openings.size());
    if (!PairingUsable(direction, map, changes, n)) m = 0;
    const auto emit = [&](int i, int r) {
        pairsA.push_back(aBase + i);
        pairsB.push_back(openings[static_cast<size_t>(r)].PointIndex + base);
    };
    for (int i = 0; i < m; ++i) {
        const int position = changes[static_cast<size_t>(i)];
        const int r = map[static_cast<size_t>(position)];
        const int r2 = map[static_cast<size_t>(changes[static_cast<size_t>((i + 1) % m)])];
        emit(i, r);
        if (half && position + 1 == static_cast<int>(map.size())) continue;
        if (r == r2) continue;
        for (int j = (direction + n + r) % n; j != r2; j = (direction + n + j) % n) emit(i, j);
    }
    a.swap(pairsA);
    b.swap(pairsB);
}

}  // namespace

void PipeMeshBuilder::ZipLoopToOpening(const int& direction, const std::vector<int>& ringToOpening,
                                       const std::vector<int>& changes, const int& aBase,
                                       const int& base,
                                       const std::vector<ConnectorOpeningRecord>& openings,
                                       std::vector<int>& a, std::vector<int>& b) {
    ZipPairs(direction, ringToOpening, changes, aBase, base, openings, a, b, false);
}

void PipeMeshBuilder::ZipHalfLoopToOpening(const int& direction,
                                           const std::vector<int>& ringToOpening,
                                           const std::vector<int>& changes, const int& aBase,
                                           const int& base,
                                           const std::vector<ConnectorOpeningRecord>& openings,
                                           std::vector<int>& a, std::vector<int>& b) {
    ZipPairs(direction, ringToOpening, changes, aBase, base, openings, a, b, true);
}

void PipeMeshBuilder::StitchRingToConnectorMesh(
    const ChannelNode& /*node*/, const std::vector<Vec3f>& loops, const std::vector<int>& ring,
    const std::vector<ConnectorOpeningRecord>& openings, const std::vector<int>& ringToOpening,
    const int& base, const int& stride, std::vector<int>& runPoints,
    std::vector<std::vector<int>>& layers) {
    StitchInput in;
    in.form = StitchForm::Full;
    in.loops = &loops, in.ring = &ring, in.openings = &openings, in.map = &ringToOpening;
    in.base = base, in.stride = stride, in.positions = RingCutNumber;
    in.runPoints = &runPoints, in.layers = &layers;
    RunStitch(*this, in);
}

void PipeMeshBuilder::StitchRingToMirrorConnectorB(
    const ChannelNode& /*node*/, const int& apex, const std::vector<Vec3f>& loops,
    const std::vector<int>& ring, const std::vector<ConnectorOpeningRecord>& openings,
    const std::vector<int>& ringToOpening, const int& base, const int& stride,
    std::vector<int>& innermost, std::vector<int>& runPoints, const bool& skipOpeningFan) {
    StitchInput in;
    in.form = StitchForm::MirrorFull;
    in.loops = &loops, in.ring = &ring, in.openings = &openings, in.map = &ringToOpening;
    in.base = base, in.stride = stride, in.apex = apex, in.positions = RingCutNumber;
    in.openingFan = !skipOpeningFan;
    in.runPoints = &runPoints, in.innermost = &innermost;
    RunStitch(*this, in);
}

void PipeMeshBuilder::StitchRingToMirrorConnectorA(
    const ChannelNode& /*node*/, const uint8_t& orientation, const int& apex,
    const std::vector<Vec3f>& loops, const std::vector<int>& ring,
    const std::vector<ConnectorOpeningRecord>& openings, const std::vector<int>& ringToOpening,
    const int& base, const int& stride, std::vector<int>& innermost, std::vector<int>& runPoints,
    const bool& closeOpeningFan) {
    StitchInput in;
    in.form = StitchForm::MirrorHalf;
    in.loops = &loops, in.ring = &ring, in.openings = &openings, in.map = &ringToOpening;
    in.base = base, in.stride = stride, in.apex = apex;
    in.positions = static_cast<int>(ringToOpening.size());
    in.openingFan = closeOpeningFan;
    in.swapLayers = (orientation & 1) == 0;
    in.runPoints = &runPoints, in.innermost = &innermost;
    RunStitch(*this, in);
}
