// End transition points: the step count as a table; at a Y node the end discs against the
// pipes' own end rings, the transition rows against an independent oracle (step count, first
// row on or one step off the disc, runs counted cyclically, the centre path's target on the
// axis segment of ten radii), the mirrored rows, and the inputs refused.
#include <cmath>
#include <string>
#include <vector>

#include "JunctionRestrictFixture.h"

namespace geoweave_test {
namespace {

using namespace connectors_internal;

TEST(TransitionSteps, CountIsTheGapOverTwelveSizesPerRingCutAndNeverBelowThree) {
    const struct {
        double dmax, size;
        int ringCut, n;
    } cases[] = {
        {31.0, 5.0, 6, 3},  // step 10: 3.1 steps
        {65.0, 5.0, 6, 6},
        {20.0, 5.0, 6, 2},  // exactly two steps
        {19.9, 5.0, 6, 3},  // below two steps: three, not one
        {4.0, 5.0, 6, 3},
        {0.0, 5.0, 6, 3},
        {12.0, 2.0, 12, 6},  // step 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransitionStepCount(c.dmax, c.size, c.ringCut), c.n) << c.dmax << " " << c.size;
}

class EndTransitionPointsTest : public JunctionRestrictTest {
protected:
    static gp_Pnt P(const Vec3f& v) { return gp_Pnt(v.x, v.y, v.z); }
    /// The end of the node on line `line`.
    int EndOnLine(int line) const {
        for (int e : ends)
            if (e / 2 == line) return e;
        return -1;
    }
    /// Expects `rows` to hold `count` rows of width W, position `slot` of row s at
    /// from + (to - from) (s + offset) / n.
    static void ExpectColumn(const std::vector<Vec3f>& rows, int width, int slot, const gp_Pnt& from,
                             const gp_Pnt& to, int n, int count, int offset, const std::string& what) {
        for (int s = 0; s < count; ++s) {
            const gp_Pnt expected = from.Translated(gp_Vec(from, to) * (double(s + offset) / n));
            EXPECT_LT(P(rows[size_t(s) * width + slot]).Distance(expected), 1e-9)
                << what << " row " << s;
        }
    }
};

// Each end's disc lies where the pipe's own end ring is: same points, the start end's ring run
// the other way round (its disc is seen from outside the line). At the Y and at a tee whose
// branch is an arc, whose disc stands on the curve where its rings stop.
TEST_F(EndTransitionPointsTest, DiscsMatchThePipesEndRings) {
    for (const bool tee : {false, true}) {
        SCOPED_TRACE(tee ? "tee with an arc" : "Y");
        TearDown();
        SetUp();
        builder = PipeMeshBuilder();
        if (tee) {
            Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), kRadius, kRadius);
            Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), kRadius, kRadius);
            Arc(Vec3f(40, 0, 0), 40, 135, 180, kRadius);  // leaves the origin along +Y
            PrepareNetwork();
            ends.clear();
            for (int n = 0; n < ChannelNodeTable.GetSize(); ++n)
                if (ChannelNodeTable[n].JoinedEnds.size() == 3) ends = ChannelNodeTable[n].JoinedEnds;
            ASSERT_EQ(ends.size(), 3u);
        } else {
            BuildY();
        }
        for (int line = 0; line < 3; ++line)
            ASSERT_EQ(builder.BuildPipePrismsByLine(line), 1) << line;
        const int layers = builder.LayerCount, ringCut = builder.RingCutNumber;
        for (int code : ends) {
            SCOPED_TRACE("end " + std::to_string(code));
            const std::vector<gp_Pnt> disc = builder.ComputeNodeEndDisc(code);
            ASSERT_EQ(disc.size(), size_t(layers * ringCut + 1));
            std::vector<int> ring = *WorkingVolumeLineTable[code / 2].EndRingNodeIds[code % 2];
            ASSERT_EQ(ring.size(), disc.size());
            if (code % 2 == 0) PipeMeshBuilder::ReverseDiscRings(ring, layers, ringCut);
            for (size_t k = 0; k < disc.size(); ++k)
                EXPECT_LT(disc[k].Distance(P((*Solid().m_VertexDataVector)[ring[k]])), 1e-6) << k;
        }
    }
}

// Rows from the disc of an end to restrict points 12 mm beyond disc positions 0 and 3 (one per
// half of the map), layer by layer, checked against the rule computed here.
TEST_F(EndTransitionPointsTest, RowsRunFromTheDiscTowardsTheRestrictPoints) {
    const struct {
        const char* name;
        double thirdRadius;
        int line;
        std::vector<int> map;
        std::vector<int> runs;
        bool mirror;
    } cases[] = {
        {"equal sizes: first row one step off the disc", 5.0, 0, {0, 0, 0, 1, 1, 1}, {0, 3}, false},
        {"thinner pipe: first row on the disc", 4.0, 2, {0, 0, 0, 1, 1, 1}, {0, 3}, false},
        {"runs counted cyclically", 5.0, 1, {1, 0, 0, 0, 0, 1}, {1, 5}, false},
        {"one point everywhere: centre path only", 5.0, 0, {1, 1, 1, 1, 1, 1}, {}, false},
        {"mirrored disc at four angles", 5.0, 0, {0, 0, 1, 1}, {0, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        builder = PipeMeshBuilder();
        BuildY(kRadius, c.thirdRadius);
        const int code = EndOnLine(c.line);
        const int layers = builder.LayerCount, perLayer = 2;
        if (c.mirror) WorkingVolumeLineTable[c.line].SectionPointAngles = {0, 90, 180, 270};
        const std::vector<gp_Pnt> disc =
            c.mirror ? builder.ComputeNodeEndDisc_Mirror(code) : builder.ComputeNodeEndDisc(code);
        const int positions = int(c.map.size());
        ASSERT_EQ(disc.size(), size_t(layers * positions + 1));
        LineEndFrame frame;
        std::string why;
        ASSERT_TRUE(ReadLineEndFrame(code, frame, why)) << why;
        std::vector<gp_Pnt> points(size_t(perLayer) * layers);
        for (int l = 0; l < layers; ++l)
            for (int i = 0; i < perLayer; ++i)
                points[i + l * perLayer] =
                    disc[l * positions + i * positions / 2].Translated(12.0 * frame.outward);
        const std::vector<ConnectorOpeningRecord> order{{0, 0.0}, {1, 0.0}};

        std::vector<Vec3f> rows{Vec3f(1, 1, 1)};
        const bool ok = c.mirror ? builder.BuildEndTransitionPoints_Mirror(
                                       node, code, perLayer, points, order, c.map, rows)
                                 : builder.BuildEndTransitionPoints(node, code, perLayer, points,
                                                                    order, c.map, rows);
        ASSERT_TRUE(ok);

        // The oracle: steps of 12 A / R over the widest gap, three when fewer than two.
        double dmax = 0.0;
        for (int j = 0; j < positions; ++j)
            dmax = std::max(dmax, disc[j].Distance(points[order[c.map[j]].PointIndex]));
        int n = int(std::floor(dmax / (12.0 * kRadius / builder.RingCutNumber)));
        if (n < 2) n = 3;
        const bool wider = c.thirdRadius < kRadius && c.line == 2;
        const int count = wider ? n : n - 1, offset = wider ? 0 : 1;
        const int k = int(c.runs.size()), width = k * layers + 1;
        ASSERT_EQ(rows.size(), size_t(count * width));
        for (int l = 0; l < layers; ++l)
            for (int j = 0; j < k; ++j) {
                const int p = c.runs[j];
                ExpectColumn(rows, width, l * k + j, disc[l * positions + p],
                             points[order[c.map[p]].PointIndex + l * perLayer], n, count, offset,
                             "layer " + std::to_string(l) + " run " + std::to_string(j));
            }
        // Centre path: to the node (mirror), else to the farthest restrict point's place on the
        // line's axis segment.
        gp_Pnt target = frame.axisPoint;
        if (!c.mirror) {
            const gp_Pnt far = points[0].Distance(frame.axisPoint) >=
                                       points[1].Distance(frame.axisPoint)
                                   ? points[0]
                                   : points[1];
            const double t = std::clamp(gp_Vec(frame.axisPoint, far).Dot(frame.axisInward), 0.0,
                                        10.0 * kRadius);
            target = frame.axisPoint.Translated(frame.axisInward * t);
        }
        ExpectColumn(rows, width, width - 1, disc.back(), target, n, count, offset, "centre");
    }
}

// Where the centre path heads: the farthest restrict point itself when it lies on the axis
// segment, the segment's end (ten radii from the node) when it lies beyond, its foot when it
// lies beside the axis.
TEST_F(EndTransitionPointsTest, CentrePathTargetsTheAxisSegmentOfTenRadii) {
    const struct {
        const char* name;
        double size, along, aside, expectedAlong;
    } cases[] = {
        {"on the segment", 5.0, 7.0, 0.0, 7.0},
        {"beyond its end", 5.0, 80.0, 0.0, 50.0},
        {"beyond ten radii of a thinner node", 3.0, 40.0, 0.0, 30.0},
        {"beside the axis", 5.0, 7.0, 2.0, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        builder = PipeMeshBuilder();
        BuildY(c.size);
        const int code = EndOnLine(0);
        LineEndFrame frame;
        std::string why;
        ASSERT_TRUE(ReadLineEndFrame(code, frame, why)) << why;
        const gp_Vec aside = frame.axisInward.Crossed(gp_Vec(0, 0, 1));
        std::vector<gp_Pnt> points(builder.LayerCount * 2, frame.axisPoint);
        points[1] = frame.axisPoint.Translated(frame.axisInward * c.along + aside * c.aside);
        const std::vector<ConnectorOpeningRecord> order{{0, 0.0}, {1, 0.0}};
        const std::vector<int> map(builder.RingCutNumber, 0);
        std::vector<Vec3f> rows;
        ASSERT_TRUE(builder.BuildEndTransitionPoints(node, code, 2, points, order, map, rows));
        const std::vector<gp_Pnt> disc = builder.ComputeNodeEndDisc(code);
        const gp_Pnt target = frame.axisPoint.Translated(frame.axisInward * c.expectedAlong);
        double dmax = 0.0;
        for (int j = 0; j < builder.RingCutNumber; ++j)
            dmax = std::max(dmax, disc[j].Distance(points[0]));
        int n = int(std::floor(dmax / (12.0 * c.size / builder.RingCutNumber)));
        if (n < 2) n = 3;
        ASSERT_EQ(rows.size(), size_t(n - 1));
        ExpectColumn(rows, 1, 0, disc.back(), target, n, n - 1, 1, "centre");
    }
}

// Of restrict points equally far from the axis start, the first in the order sets the target:
// one on the axis 7 in, one 7 beside the axis start (whose foot is the start itself).
TEST_F(EndTransitionPointsTest, CentrePathTargetsTheFirstOfEquallyFarPoints) {
    BuildY(5.0);
    const int code = EndOnLine(0);
    LineEndFrame frame;
    std::string why;
    ASSERT_TRUE(ReadLineEndFrame(code, frame, why)) << why;
    gp_Vec aside = frame.axisInward.Crossed(gp_Vec(0, 0, 1));
    aside.Normalize();
    for (const bool onAxisFirst : {true, false}) {
        SCOPED_TRACE(onAxisFirst);
        std::vector<gp_Pnt> points(builder.LayerCount * 2, frame.axisPoint);
        const gp_Pnt onAxis = frame.axisPoint.Translated(frame.axisInward * 7.0);
        const gp_Pnt beside = frame.axisPoint.Translated(aside * 7.0);
        points[0] = onAxisFirst ? onAxis : beside;
        points[1] = onAxisFirst ? beside : onAxis;
        ASSERT_EQ(points[0].Distance(frame.axisPoint), points[1].Distance(frame.axisPoint));
        const std::vector<ConnectorOpeningRecord> order{{0, 0.0}, {1, 0.0}};
        const std::vector<int> map(builder.RingCutNumber, 0);
        std::vector<Vec3f> rows;
        ASSERT_TRUE(builder.BuildEndTransitionPoints(node, code, 2, points, order, map, rows));
        const std::vector<gp_Pnt> disc = builder.ComputeNodeEndDisc(code);
        const gp_Pnt target = onAxisFirst ? onAxis : frame.axisPoint;
        double dmax = 0.0;
        for (int j = 0; j < builder.RingCutNumber; ++j)
            dmax = std::max(dmax, disc[j].Distance(points[0]));
        int n = int(std::floor(dmax / (12.0 * 5.0 / builder.RingCutNumber)));
        if (n < 2) n = 3;
        ASSERT_EQ(rows.size(), size_t(n - 1));
        ExpectColumn(rows, 1, 0, disc.back(), target, n, n - 1, 1, "centre");
    }
}

// Inputs that do not fit each other: false, no rows, no exception.
TEST_F(EndTransitionPointsTest, RefusedInputsGiveNoRows) {
    BuildY();
    const int code = EndOnLine(0), layers = builder.LayerCount;
    const std::vector<gp_Pnt> points(size_t(2) * layers, gp_Pnt(1, 2, 3));
    const std::vector<ConnectorOpeningRecord> order{{0, 0.0}, {1, 0.0}};
    const std::vector<int> map{0, 0, 0, 1, 1, 1};
    const struct {
        const char* name;
        int node, code, perLayer;
        std::vector<gp_Pnt> points;
        std::vector<ConnectorOpeningRecord> order;
        std::vector<int> map;
    } cases[] = {
        {"map shorter than the ring", 0, code, 2, points, order, {0, 0, 1, 1}},
        {"map entry past the order", 0, code, 2, points, order, {0, 0, 0, 2, 2, 2}},
        {"negative map entry", 0, code, 2, points, order, {0, 0, 0, -1, 1, 1}},
        {"order names a point of a deeper layer", 0, code, 2, points, {{0, 0.0}, {2, 0.0}}, map},
        {"list too short for its layers", 0, code, 2,
         std::vector<gp_Pnt>(points.begin(), points.end() - 1), order, map},
        {"empty order", 0, code, 2, points, {}, map},
        {"node outside the table", 99, code, 2, points, order, map},
        {"end outside the table", 0, 99, 2, points, order, map},
    };
    for (const auto& c : cases) {
        std::vector<Vec3f> rows{Vec3f(1, 1, 1)};
        bool ok = true;
        EXPECT_NO_THROW(ok = builder.BuildEndTransitionPoints(c.node == 0 ? node : c.node, c.code,
                                                              c.perLayer, c.points, c.order,
                                                              c.map, rows))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(rows.empty()) << c.name;
    }
    EXPECT_TRUE(builder.ComputeNodeEndDisc(99).empty());
    EXPECT_TRUE(builder.ComputeNodeEndDisc_Mirror(code).empty());  // the line has no angles
}

}  // namespace
}  // namespace geoweave_test
