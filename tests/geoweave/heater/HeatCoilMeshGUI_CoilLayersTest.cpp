// The coil's helical node layers, built through the node phase's own entry, and the builder's
// refusal of a winding too long for its line.
#include "HeaterFixture.h"
#include "heater/internal/CoilLayers.h"

namespace {

using heater_internal::CoilLayers;
using heater_internal::CoilLayout;
using heaterfix::CoilArgs;
using heaterfix::Parts;

// The node phase of a laid-out coil on fresh kind-2 solids.
struct NodePhase {
    Parts parts{2};
    CoilLayout layout;
    heater_internal::CoilSchedule schedule;
    CoilLayers layers;

    // Each step works on the result of the one before: layout, then slab schedule, then node
    // layers. The layout is checked with EXPECT because a fatal assertion cannot return from a
    // constructor, so a refused layout is reported here but does not stop the constructor.
    explicit NodePhase(const heater_internal::CoilArguments& a) {
        std::string why;
        EXPECT_EQ(heater_internal::LayOutCoil(a, layout, why),
                  heater_internal::CoilLayoutResult::kLaidOut)
            << why;
        // The final false keeps the filler slabs out of parts 1 and 2, so only the core part gets
        // them.
        schedule = heater_internal::BuildCoilSchedule(layout.turns, layout.closed, layout.kBefore,
                                                      layout.kAfter, false);
        // The node phase takes one solid per part, three in all; the fourth kind-2 solid is not
        // passed.
        CSolidDataNew* solids[3] = {parts[0], parts[1], parts[2]};
        HeatCoilMeshGUI tool;
        heater_internal::BuildCoilNodeLayers(tool, solids, layout, schedule, layers);
    }
    Vec3f Node(int part, int node) {
        return (*parts[part]->m_VertexDataVector)[static_cast<size_t>(node)];
    }
    // Heights of ring 0 at angles 0..N, then (core part) the axis node.
    std::vector<double> Heights(int part, const std::vector<int>& layer) {
        // A ring holds one entry more than there are sectors. Entry N has the angle of entry 0 but
        // is one turn further on, so on a helical layer it lies a whole lead lower.
        const int n1 = layout.sectors + 1;
        std::vector<double> z;
        for (int j = 0; j < n1; ++j) z.push_back(Node(part, layer[static_cast<size_t>(j)]).z);
        // The core's last ring has radius 0, so the last entry of the layer is an axis node.
        if (part == 0) z.push_back(Node(part, layer.back()).z);
        return z;
    }
};

// With four sectors a lead of 3 drops 0.75 per sector. The start slab's bottom runs from 0 to -3,
// the wire slab's lies the wire width 1 lower, and the gap's begins at -3, where the turn above
// ended. The axis starts at -0.5, half the wire width, and each turn lowers it by its own lead, so
// a gap slab has no height there: -3.5 above and below. In the second case the transition to lead
// 2 drops 0.5 per sector.
TEST(HeatCoilNodeLayers, LayerHeightsFollowTheHelixThroughGapsAndTransitions) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        std::vector<std::vector<double>> heights;  // F, then each slab's bottom layer
    } cases[] = {
        {"one open zone of two turns",
         {3},
         {2},
         7,
         {{0, 0, 0, 0, 0, 0},
          {0, -0.75, -1.5, -2.25, -3, -0.5},
          {-1, -1.75, -2.5, -3.25, -4, -3.5},
          {-3, -3.75, -4.5, -5.25, -6, -3.5},
          {-4, -4.75, -5.5, -6.25, -7, -6.5},
          {-7, -7, -7, -7, -7, -7}}},
        {"two zones of one turn",
         {3, 2},
         {1, 1},
         6,
         {{0, 0, 0, 0, 0, 0},
          {0, -0.75, -1.5, -2.25, -3, -0.5},
          {-1, -1.75, -2.5, -3.25, -4, -3.5},
          {-3, -3.5, -4, -4.5, -5, -3.5},
          {-4, -4.5, -5, -5.5, -6, -5.5},
          {-6, -6, -6, -6, -6, -6}}},
    };
    for (const auto& c : cases) {
        NodePhase phase(CoilArgs(c.leads, c.turns, c.lineLength));
        for (int p = 0; p < 3; ++p) {
            // Both windings fill their line exactly, so no filler adds to start, wire, gap or
            // transition, wire and end.
            ASSERT_EQ(phase.layers.tops[p].size(), 5u) << c.name;
            ASSERT_EQ(phase.layers.bottoms[p].size(), 5u) << c.name;
            for (size_t k = 0; k < c.heights.size(); ++k) {
                // Row 0 is the top of the first slab and row k the bottom of slab k - 1, so six
                // rows cover five slabs.
                const std::vector<int>& layer =
                    k == 0 ? phase.layers.tops[p][0] : phase.layers.bottoms[p][k - 1];
                std::vector<double> want = c.heights[k];
                if (p > 0) want.pop_back();  // only the core part has the axis
                const std::vector<double> got = phase.Heights(p, layer);
                ASSERT_EQ(got.size(), want.size());
                for (size_t j = 0; j < want.size(); ++j)
                    EXPECT_DOUBLE_EQ(got[j], want[j])
                        << c.name << ", part " << p << ", layer " << k << ", entry " << j;
            }
        }
    }
}

TEST(HeatCoilNodeLayers, AfterTheFusionEveryEntryIsAUsedNodeAndTheSeamsAreShared) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        int remainderMode;
    } cases[] = {
        {"open zone", {3}, {3}, 10, 2},
        {"open then closed then open", {3, 1, 2.5}, {2, 2, 1}, 12, 2},
        {"closed zones", {1, 1.5}, {3, 1}, 8, 0},
        {"a long remainder before", {2}, {2}, 9, 1},
    };
    for (const auto& c : cases) {
        heater_internal::CoilArguments a =
            CoilArgs(c.leads, c.turns, c.lineLength, c.remainderMode);
        // Only the mode 0 case is wound in reverse, which checks the seams for both directions of
        // winding.
        a.reverseWinding = c.remainderMode == 0;
        NodePhase phase(a);
        for (int p = 0; p < 3; ++p) {
            CSolidDataNew* s = phase.parts[p];
            const int n1 = phase.layout.sectors + 1;
            const int rings = static_cast<int>(phase.layout.radii[p].size());
            EXPECT_EQ(static_cast<int>(phase.layers.tops[p].size()), phase.schedule.SlabCount(p));
            std::vector<const std::vector<int>*> all;
            for (const auto& l : phase.layers.tops[p]) all.push_back(&l);
            for (const auto& l : phase.layers.bottoms[p]) all.push_back(&l);
            for (const auto* l : all) {
                // The axis ring also keeps N + 1 entries, so ring * n1 + j finds an entry in any
                // ring.
                ASSERT_EQ(static_cast<int>(l->size()), n1 * rings);
                for (int node : *l)
                    ASSERT_TRUE(node >= 0 && node < s->m_VertexDataVectorCount) << c.name;
            }
            // Entry N of one layer and entry 0 of another on one spot are one node.
            for (const auto* x : all)
                for (const auto* y : all)
                    for (int ring = 0; ring < rings; ++ring) {
                        // In the two-turn winding of the test above, entry 4 of the start slab's
                        // bottom and entry 0 of the gap's bottom both lie at -3. Two ids there
                        // would split the mesh along the seam, so the indices must agree, not only
                        // the positions. A layer is also compared with itself, because a flat
                        // layer closes on itself.
                        const int end = (*x)[static_cast<size_t>(ring * n1 + n1 - 1)];
                        const int start = (*y)[static_cast<size_t>(ring * n1)];
                        if (phase.Node(p, end).distance(phase.Node(p, start)) < 1e-9) {
                            EXPECT_EQ(end, start) << c.name << ", part " << p;
                        }
                    }
            // Only the first m_VertexDataVectorCount entries are nodes in use, so the repetition
            // check gets a copy cut to that length.
            std::vector<Vec3f> used(s->m_VertexDataVector->begin(),
                                    s->m_VertexDataVector->begin() + s->m_VertexDataVectorCount);
            EXPECT_FALSE(HeatCoilMeshGUI().CheckVertexRepetition(&used))
                << c.name << ", part " << p;
        }
    }
}

TEST(HeatCoilNodeLayers, TheCorePartsFillerSlabsEndOnTheCoilsFirstLayer) {
    for (int kBefore : {1, 2}) {
        heater_internal::CoilArguments a = CoilArgs();
        a.remainderMode = 1;
        a.lineLength = kBefore == 1 ? 7.5 : 8.5;  // half an r1, or one and a half, before
        NodePhase phase(a);
        ASSERT_EQ(phase.layout.kBefore, kBefore);
        // The five coil slabs come first in the list, so the fillers take the indices from 5 on.
        EXPECT_EQ(phase.layers.tops[0].size(), 5u + kBefore);
        EXPECT_EQ(phase.layers.tops[1].size(), 5u);
        // Fillers before the coil are scheduled last, so the last bottom layer must be the first
        // slab's top. Comparing the lists demands the same node ids, not just equal heights.
        EXPECT_EQ(phase.layers.bottoms[0].back(), phase.layers.tops[0].front()) << kBefore;
        // The filler starts at the line's start.
        const std::vector<int>& first = phase.layers.tops[0][5];
        for (int node : first) EXPECT_DOUBLE_EQ(phase.Node(0, node).z, 0.0);
    }
}

// The winding of 7 exceeds this line by 0.002, more than the small excess that is still accepted
// as fitting. The refusal has to come before anything is written to the solids.
TEST(HeatCoilBuilder, ALongerWindingThanTheLineLeavesTheSolidsFresh) {
    HostViewScope host;
    Parts parts(2);
    heater_internal::CoilArguments a = CoilArgs();
    a.lineLength = 6.998;
    EXPECT_FALSE(heaterfix::BuildCoil(parts.solids, a));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(heaterfix::IsFresh(parts[i]));
    const std::vector<std::string> lines = heaterfix::LogLines(host.view);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("longer than the line"), std::string::npos) << lines[0];
}

}  // namespace
