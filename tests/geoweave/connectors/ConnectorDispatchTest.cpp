// Connector dispatch: which builder each kind of channel node is sent to by end count and by
// node flags, the junction variants, and what the walk counts and logs when a builder does not
// exist, makes no cells or stops on a geometry error. The builders are spies.
#include <Standard_Failure.hxx>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../network/NetworkFixture.h"
#include "connectors/internal/ConnectorDispatch.h"

namespace geoweave_test {
namespace {

using connectors_internal::ConnectorKind;
using Calls = std::vector<std::pair<ConnectorKind, int>>;

// Records every call; a builder may be missing, refuse chosen nodes or throw at one.
class SpyBuilders : public connectors_internal::ConnectorBuilders {
public:
    bool Exists(ConnectorKind kind) const override { return missing.count(kind) == 0; }
    bool Build(ConnectorKind kind, int node) override {
        calls.emplace_back(kind, node);
        if (node == throwAt) throw Standard_Failure("no direction");
        return refused.count(node) == 0;
    }
    std::map<ConnectorKind, bool> missing;
    std::map<int, bool> refused;
    int throwAt = -1;
    Calls calls;
};

struct NodeKind {
    int ends;
    bool straight, mirror;
    double sizeA, sizeB;
};

ChannelNode MakeNode(const NodeKind& kind) {
    ChannelNode node;
    for (int e = 0; e < kind.ends; ++e) node.JoinedEnds.push_back(e);
    node.StraightJoint = kind.straight;
    node.MirrorNode = kind.mirror;
    node.MaxSectionSize = kind.sizeA;
    node.MinSectionSize = kind.sizeB;
    return node;
}

class ConnectorDispatchTest : public NetworkTest {
protected:
    static void SetNodes(const std::vector<NodeKind>& kinds) {
        ChannelNodeTable.RemoveAll();
        for (const NodeKind& kind : kinds) ChannelNodeTable.Add(MakeNode(kind));
    }
    /// The builder each node reached under one dispatch, None where no call was made.
    static std::vector<ConnectorKind> Reached(const Calls& calls) {
        std::vector<ConnectorKind> kinds(size_t(ChannelNodeTable.GetSize()), ConnectorKind::None);
        for (const auto& [kind, node] : calls) {
            EXPECT_EQ(kinds[size_t(node)], ConnectorKind::None) << "node " << node << " twice";
            kinds[size_t(node)] = kind;
        }
        return kinds;
    }
};

constexpr ConnectorKind kNone = ConnectorKind::None, kBend = ConnectorKind::Bend,
                        kMirror = ConnectorKind::Mirror, kJunction = ConnectorKind::Junction,
                        kJunction2 = ConnectorKind::Junction2;

// Every kind of node under both dispatches (first junction variant), all in one table walked
// once: the flag dispatch sends a junction with the mirror flag to the junction connector,
// where the mirror-node builder would have built nothing.
TEST_F(ConnectorDispatchTest, SendsEachKindOfNodeToItsBuilder) {
    const struct {
        const char* name;
        NodeKind node;
        ConnectorKind byCount, byFlags;
    } cases[] = {
        {"no end", {0, false, false, 5, 5}, kNone, kNone},
        {"free end", {1, false, false, 5, 5}, kNone, kNone},
        {"plain bend", {2, true, false, 5, 5}, kNone, kNone},
        {"plain bend with the mirror flag", {2, true, true, 5, 5}, kNone, kNone},
        {"two ends, mirror flag", {2, false, true, 5, 5}, kMirror, kMirror},
        {"two ends, mirror and straight-through flags, sizes differ",
         {2, true, true, 5, 4},
         kMirror,
         kMirror},
        {"two ends, straight-through, sizes differ", {2, true, false, 5, 4}, kBend, kBend},
        {"two ends, no flag", {2, false, false, 5, 5}, kBend, kJunction},
        {"three ends, mirror flag", {3, false, true, 5, 5}, kJunction, kJunction},
        {"three ends", {3, false, false, 5, 5}, kJunction, kJunction},
    };
    std::vector<NodeKind> kinds;
    for (const auto& c : cases) kinds.push_back(c.node);
    SetNodes(kinds);
    for (const bool byFlags : {false, true}) {
        SpyBuilders spy;
        const PipeMeshBuilder::ConnectorTally tally =
            connectors_internal::DispatchConnectors(spy, byFlags, 1);
        const std::vector<ConnectorKind> reached = Reached(spy.calls);
        for (size_t k = 0; k < std::size(cases); ++k) {
            const ConnectorKind want = byFlags ? cases[k].byFlags : cases[k].byCount;
            const ChannelNode& node = ChannelNodeTable[int(k)];
            EXPECT_EQ(reached[k], want) << cases[k].name << (byFlags ? ", by flags" : "");
            EXPECT_EQ(byFlags ? connectors_internal::RouteByNodeFlags(node, 1).kind
                              : connectors_internal::RouteByEndCount(node, 1).kind,
                      want)
                << cases[k].name << (byFlags ? ", by flags" : "");
        }
        EXPECT_EQ(tally.plainBends, (std::vector<int>{2, 3}));
        // Only the junction with the mirror flag, and only under the flags, is rerouted.
        EXPECT_EQ(tally.rerouted, byFlags ? std::vector<int>{8} : std::vector<int>{});
        EXPECT_EQ(tally.bends, byFlags ? 1 : 2);
        EXPECT_EQ(tally.junctions, byFlags ? 3 : 2);
        EXPECT_EQ(tally.mirrors, 2);
        EXPECT_EQ(tally.bendsBuilt + tally.junctionsBuilt + tally.mirrorsBuilt,
                  int(spy.calls.size()));
    }
}

// Variant 0 selects the second junction variant, any other value the first; bends do not
// depend on it.
TEST_F(ConnectorDispatchTest, JunctionVariantChoosesTheJunctionBuilder) {
    SetNodes({{3, false, false, 5, 5}, {2, false, false, 5, 5}, {5, false, true, 5, 5}});
    const struct {
        unsigned variant;
        bool byFlags;
        std::vector<ConnectorKind> reached;
    } cases[] = {
        {0, false, {kJunction2, kBend, kJunction2}},
        {1, false, {kJunction, kBend, kJunction}},
        {2, false, {kJunction, kBend, kJunction}},
        {0, true, {kJunction2, kJunction2, kJunction2}},
        {1, true, {kJunction, kJunction, kJunction}},
        {7, true, {kJunction, kJunction, kJunction}},
    };
    for (const auto& c : cases) {
        SpyBuilders spy;
        connectors_internal::DispatchConnectors(spy, c.byFlags, c.variant);
        EXPECT_EQ(Reached(spy.calls), c.reached)
            << "variant " << c.variant << (c.byFlags ? " by flags" : " by end count");
    }
}

TEST_F(ConnectorDispatchTest, EmptyNodeTableCallsNothing) {
    ChannelNodeTable.RemoveAll();
    for (const bool byFlags : {false, true}) {
        SpyBuilders spy;
        const PipeMeshBuilder::ConnectorTally tally =
            connectors_internal::DispatchConnectors(spy, byFlags, 1);
        EXPECT_TRUE(spy.calls.empty());
        EXPECT_EQ(tally.bends + tally.junctions + tally.mirrors, 0);
        EXPECT_TRUE(tally.plainBends.empty() && tally.unbuilt.empty() && tally.noBuilder.empty());
    }
    EXPECT_TRUE(host.view.Messages().empty());
}

// A missing builder is never called; a refusal and a geometry error end their node alone; each
// node without cells is counted, listed and named in one log line, and the walk reaches the
// last node.
TEST_F(ConnectorDispatchTest, NodesWithoutCellsAreCountedAndLogged) {
    SetNodes({{2, false, false, 5, 5},    // 0 bend, refused
              {3, false, false, 5, 5},    // 1 junction, geometry error
              {2, false, true, 5, 5},     // 2 mirror: no builder
              {4, false, false, 5, 5},    // 3 junction, built
              {2, true, false, 5, 5},     // 4 plain bend
              {2, false, false, 5, 5}});  // 5 bend, built
    SpyBuilders spy;
    spy.missing[kMirror] = true;
    spy.refused[0] = true;
    spy.throwAt = 1;
    host.view.Clear();
    const PipeMeshBuilder::ConnectorTally tally =
        connectors_internal::DispatchConnectors(spy, false, 1);
    EXPECT_EQ(spy.calls, (Calls{{kBend, 0}, {kJunction, 1}, {kJunction, 3}, {kBend, 5}}));
    EXPECT_EQ(tally.bends, 2);
    EXPECT_EQ(tally.bendsBuilt, 1);
    EXPECT_EQ(tally.junctions, 2);
    EXPECT_EQ(tally.junctionsBuilt, 1);
    EXPECT_EQ(tally.mirrors, 1);
    EXPECT_EQ(tally.mirrorsBuilt, 0);
    EXPECT_EQ(tally.unbuilt, (std::vector<int>{0, 1}));
    EXPECT_EQ(tally.noBuilder, (std::vector<int>{2}));
    EXPECT_EQ(tally.plainBends, (std::vector<int>{4}));
    std::vector<std::string> lines;
    for (const auto& message : host.view.Messages()) lines.push_back(message.text.ToUtf8());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Connector of node 0: the bend connector made no cells",
                         "Connector of node 1: the junction connector (first variant) stopped: "
                         "no direction",
                         "Connector of node 1: the junction connector (first variant) made no "
                         "cells",
                         "Connector of node 2: the mirror-node connector is not available; the "
                         "node gets no cells"}));
}

// The rerouted junction is said in the log, with the builder it goes to.
TEST_F(ConnectorDispatchTest, ReroutedMirrorJunctionIsLogged) {
    SetNodes({{3, false, true, 5, 5}});
    SpyBuilders spy;
    host.view.Clear();
    connectors_internal::DispatchConnectors(spy, true, 0);
    ASSERT_EQ(host.view.Messages().size(), 1u);
    EXPECT_EQ(host.view.Messages()[0].text.ToUtf8(),
              "Connector of node 0: three or more ends with the mirror flag go to the junction "
              "connector (second variant)");
}

// The request's own builders: a two-end node with the mirror flag reaches the mirror-node
// builder under both dispatches (which, without lines or a solid, makes no cells and says
// so), and no node is left for want of a builder.
TEST_F(ConnectorDispatchTest, MirrorNodeReachesTheMirrorNodeBuilder) {
    SetNodes({{2, false, true, 5, 5}});
    for (const bool byFlags : {false, true}) {
        host.view.Clear();
        PipeMeshBuilder builder;
        const PipeMeshBuilder::ConnectorTally tally =
            byFlags ? builder.BuildConnectorsByNodeFlags(1) : builder.BuildConnectors(1);
        EXPECT_EQ(tally.mirrors, 1);
        EXPECT_EQ(tally.mirrorsBuilt, 0);
        EXPECT_TRUE(tally.noBuilder.empty());
        EXPECT_EQ(tally.unbuilt, (std::vector<int>{0}));
        std::vector<std::string> lines;
        for (const auto& message : host.view.Messages()) lines.push_back(message.text.ToUtf8());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("Mirror-node connector of node 0: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "Connector of node 0: the mirror-node connector made no cells");
    }
}

}  // namespace
}  // namespace geoweave_test
