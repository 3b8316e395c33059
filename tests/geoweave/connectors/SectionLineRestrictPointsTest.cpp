// Restrict points on section lines: the two thinning passes and the merge of line ends as
// tables, then the search over the section lines of a Y node (points on the lines, one point
// where three lines meet, the count filter, the layers) and the inputs it refuses.
#include <cmath>
#include <string>
#include <vector>

#include "JunctionRestrictFixture.h"

namespace geoweave_test {
namespace {

using namespace connectors_internal;

// Parameters standing for angles: the angle of two places is their difference.
const ParameterAngle kDifference = [](double a, double b) { return std::fabs(a - b); };

TEST(SectionLineThinning, GreedyPassKeepsPlacesAnAngleApartAndEndsOnTheLastEnd) {
    const struct {
        const char* name;
        std::vector<double> in, out;
    } cases[] = {
        {"x far from f, near l: l displaces x", {0, 1.2, 2.0}, {0, 2.0}},
        {"both gaps wide", {0, 1.2, 2.5}, {0, 1.2, 2.5}},
        {"x near f", {0, 0.5, 2.0}, {0, 2.0}},
        {"every place near f", {0, 0.2, 0.4}, {0, 0.4}},
        {"a gap of exactly alpha is wide", {0, 1.0, 2.0, 2.1}, {0, 1.0, 2.1}},
        {"ends only", {0, 3}, {0, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThinParametersByAngle(c.in, 1.0, kDifference), c.out) << c.name;
}

TEST(SectionLineThinning, PairPassMergesClosePairsButNeverTheEnds) {
    const struct {
        const char* name;
        std::vector<double> in, out;
    } cases[] = {
        {"wide pair kept", {0, 1, 3, 4}, {0, 1, 3, 4}},
        {"pair at exactly 1.6 alpha kept", {0, 1, 2.6, 4}, {0, 1, 2.6, 4}},
        {"close pair becomes its mean", {0, 1, 2, 4}, {0, 1.5, 4}},
        {"a pair below 1.6 alpha is close", {0, 1, 2.5, 4}, {0, 1.75, 4}},
        {"one interior place unchanged", {0, 1, 4}, {0, 1, 4}},
        {"two pairs, the last end alone", {0, 1, 2, 3, 5, 6}, {0, 1.5, 3, 5, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairParametersByAngle(c.in, 1.0, kDifference), c.out) << c.name;
}

TEST(SectionLineThinning, LineEndsMergeIntoTheFirstAndLoneEndsOnlyInTheMirrorRule) {
    const auto at = [](double x, bool end, int edge) {
        return SectionLinePlace{gp_Pnt(x, 0, 0), end, edge};
    };
    const struct {
        const char* name;
        std::vector<SectionLinePlace> places;
        bool lone;
        std::vector<int> kept;
    } cases[] = {
        {"coincident ends of two lines",
         {at(0, true, 0), at(1, false, 0), at(2, true, 0), at(2, true, 1), at(3, true, 1)},
         false,
         {0, 1, 2, 4}},
        {"an interior place is never merged",
         {at(0, true, 0), at(2, false, 0), at(4, true, 0), at(2.05, true, 1), at(5, true, 1)},
         false,
         {0, 1, 2, 3, 4}},
        {"lone end, plain rule: nothing", {at(0, true, 0), at(1, true, 0), at(1.5, true, 1), at(9, true, 1)},
         false,
         {0, 1, 2, 3}},
        {"lone end, mirror rule: the other line's end goes",
         {at(0, true, 0), at(1, true, 0), at(1.5, true, 1), at(9, true, 1)},
         true,
         {0, 1, 3}},
        {"lone end, mirror rule: a neighbour on the same line stays",
         {at(0, true, 0), at(1, true, 0), at(5, true, 1), at(9, true, 1)},
         true,
         {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergeSectionLineEnds(c.places, 0.1, c.lone), c.kept) << c.name;
}

class SectionLineRestrictPointsTest : public JunctionRestrictTest {};

// The search at a Y node for several ring and layer counts: every restrict point on a section
// line, the two points where the three lines meet once each, no two points together, every
// interior point the nearest of at least two ring positions, and the deeper layers in the outer
// band below their points.
TEST_F(SectionLineRestrictPointsTest, YNodePointsLieOnTheLinesMergedFilteredAndLayered) {
    const struct {
        int ringCut, layers;
    } cases[] = {{6, 4}, {12, 4}, {12, 1}, {24, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("R = " + std::to_string(c.ringCut) + ", L = " + std::to_string(c.layers));
        TearDown();
        SetUp();
        builder = PipeMeshBuilder();
        int ringCut = c.ringCut, layers = c.layers;
        builder.SetRingCutNumber(ringCut);
        builder.SetLayerCount(layers);
        BuildY();
        std::vector<gp_Pnt> points{gp_Pnt(1, 2, 3)};
        ASSERT_TRUE(builder.FindRestrictPointsOnSectionLines(groups, node, points, tolerance));
        ASSERT_FALSE(points.empty());
        ASSERT_EQ(points.size() % c.layers, 0u);
        const int n = int(points.size()) / c.layers;
        const std::vector<gp_Pnt> layer0(points.begin(), points.begin() + n);

        int top = 0, bottom = 0, interior = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_LT(DistanceTo(AllLines(), layer0[i]), 1e-6) << i;
            if (layer0[i].Distance(gp_Pnt(0, 0, radius)) < 1e-6) ++top;
            else if (layer0[i].Distance(gp_Pnt(0, 0, -radius)) < 1e-6) ++bottom;
            else ++interior;
            for (int j = 0; j < i; ++j) EXPECT_GT(layer0[i].Distance(layer0[j]), 1e-6) << i << " " << j;
        }
        EXPECT_EQ(top, 1);
        EXPECT_EQ(bottom, 1);
        EXPECT_GT(interior, 0);

        // Counting on the final list can only raise the counts of the points kept.
        std::vector<int> counts(n, 0);
        for (int e = 0; e < 3; ++e)
            ASSERT_TRUE(builder.CountRingPointsPerRestrictPoint(ends[e], counts, groups[e], layer0,
                                                                tolerance));
        for (int i = 0; i < n; ++i)
            if (std::fabs(std::fabs(layer0[i].Z()) - radius) > 1e-6) {
                EXPECT_GE(counts[i], 2) << "interior point " << i;
            }

        for (int l = 1; l < c.layers; ++l)
            for (int i = 0; i < n; ++i) {
                const gp_Vec out(gp::Origin(), layer0[i]);
                const double reach =
                    out.Magnitude() - 0.5 * radius * (1.0 - builder.SectionRadiusSteps[l]);
                const gp_Pnt expected = gp::Origin().Translated(out.Normalized() * reach);
                EXPECT_LT(points[l * n + i].Distance(expected), 1e-9) << "layer " << l << " " << i;
            }
    }
}

// The mirror rules at the same node: the layers span the whole radius from the centre.
TEST_F(SectionLineRestrictPointsTest, MirrorLayersSpanTheWholeRadius) {
    BuildY();
    std::vector<gp_Pnt> points;
    ASSERT_TRUE(builder.FindRestrictPointsOnSectionLines_Mirror(groups, node, points, tolerance));
    const int layers = builder.LayerCount, n = int(points.size()) / layers;
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i)
        EXPECT_LT(points[2 * n + i].Distance(gp::Origin().Translated(
                      gp_Vec(gp::Origin(), points[i]) * builder.SectionRadiusSteps[2])),
                  1e-9)
            << i;
}

// A line shorter than 0.02 of the ring spacing gives its two end points under the junction
// rules (its chord also shrinks the merge distance below their gap) and no point at all under
// the mirror rules.
TEST_F(SectionLineRestrictPointsTest, ShortLinesGiveNoPointOnlyUnderTheMirrorRules) {
    BuildY();
    const gp_Pnt tiny(0, 0, 20);
    const TopoDS_Shape shortLine =
        BRepBuilderAPI_MakeEdge(tiny, tiny.Translated(gp_Vec(0.01, 0, 0))).Edge();
    groups[0][1].push_back(shortLine);
    groups[1][0].push_back(shortLine);
    for (const bool mirror : {false, true}) {
        std::vector<gp_Pnt> points;
        ASSERT_TRUE(mirror ? builder.FindRestrictPointsOnSectionLines_Mirror(groups, node, points,
                                                                             tolerance)
                           : builder.FindRestrictPointsOnSectionLines(groups, node, points,
                                                                      tolerance));
        const int n = int(points.size()) / builder.LayerCount;
        int near = 0;
        for (int i = 0; i < n; ++i)
            if (points[i].Distance(tiny) < 0.02) ++near;
        EXPECT_EQ(near, mirror ? 0 : 2) << (mirror ? "mirror" : "junction");
    }
}

// Inputs the search refuses: false, an empty list, no exception.
TEST_F(SectionLineRestrictPointsTest, RefusedInputsLeaveAnEmptyList) {
    BuildY();
    const struct {
        const char* name;
        int node;
        std::function<void(SectionGroups&)> change;
    } cases[] = {
        {"node outside the table", 99, [](SectionGroups&) {}},
        {"negative node", -1, [](SectionGroups&) {}},
        {"groups for two ends", 0, [](SectionGroups& g) { g.pop_back(); }},
        {"an end without its arc group", 0, [](SectionGroups& g) { g[1].pop_back(); }},
        {"a line listed only under the higher end", 0, [](SectionGroups& g) { g[0][1].clear(); }},
        {"an end without section lines", 0,
         [](SectionGroups& g) {
             for (auto& group : g[2]) group.clear();
             g[0][2].clear();
             g[1][2].clear();
         }},
    };
    for (const auto& c : cases) {
        SectionGroups g = groups;
        c.change(g);
        std::vector<gp_Pnt> points{gp_Pnt(1, 2, 3)};
        bool ok = true;
        EXPECT_NO_THROW(ok = builder.FindRestrictPointsOnSectionLines(
                            g, c.node == 0 ? node : c.node, points, tolerance))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(points.empty()) << c.name;
    }
}

}  // namespace
}  // namespace geoweave_test
