// Restrict points around a line-end section: ring-position parameters, the order around the
// circle and the mirrored map correction as tables; then at a Y node the selection by
// tolerance and by layer, the order and ring map against a brute-force oracle, the counts per
// point, the mirrored sort, and the stops that leave empty outputs.
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <cmath>
#include <string>
#include <vector>

#include "JunctionRestrictFixture.h"
#include "channelmesh/internal/RingCells.h"

namespace geoweave_test {
namespace {

using namespace connectors_internal;

TEST(SectionRingParameters, PositionsStepFromTheStartAndWrapPastTheLastParameter) {
    const double period = 2 * M_PI, step = period / 6;
    const std::vector<double> fromFirst = RingPositionParameters(0.0, 0.0, period, 6);
    ASSERT_EQ(fromFirst.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(fromFirst[i], i * step, 1e-12) << i;
    // Started at 5, positions past 2 pi wrap to the circle's start.
    const std::vector<double> late = RingPositionParameters(5.0, 0.0, period, 6);
    for (int i = 0; i < 6; ++i) {
        const double raw = 5.0 + i * step;
        EXPECT_NEAR(late[i], raw > period ? raw - period : raw, 1e-12) << i;
        EXPECT_LE(late[i], period);
    }
    const std::vector<double> byAngle = AngleRingParameters(5.0, 0.0, period, {0, 90, 300});
    EXPECT_NEAR(byAngle[0], 5.0, 1e-12);
    EXPECT_NEAR(byAngle[1], 5.0 + M_PI / 2 - period, 1e-12);
    EXPECT_NEAR(byAngle[2], 5.0 + period * 300 / 360 - period, 1e-12);
}

TEST(SectionRingParameters, OrderStartsAtTheAnchorAndWrapsOnceAround) {
    std::vector<ConnectorOpeningRecord> entries{{0, 1.0}, {1, 5.0}, {2, 3.0}, {3, 0.5}, {4, 3.0}};
    OrderAroundCircleFrom(entries, 4, 0.0, 2 * M_PI);
    std::vector<int> order;
    for (const auto& e : entries) order.push_back(e.PointIndex);
    // The anchor first even against an entry of its own parameter; each keeps its parameter.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3, 0}));
    EXPECT_EQ(entries[2].Parameter, 5.0);
    EXPECT_EQ(entries[3].Parameter, 0.5);
}

TEST(SectionRingParameters, MirroredMapCorrection) {
    const struct {
        std::vector<int> in, out;
    } cases[] = {
        {{0, 1, 1, 2, 2, 2}, {0, 1, 1, 1, 1, 2}},
        {{0, 1, 2, 0}, {0, 1, 2, 1}},
        {{0, 1, 2, 3}, {0, 1, 2, 3}},
        {{2, 2, 2}, {1, 1, 2}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> map = c.in;
        CorrectMirrorRingMap(map);
        EXPECT_EQ(map, c.out) << ::testing::PrintToString(c.in);
    }
}

// A mirror angle list runs backwards when its steps, each taken the short way round, add up
// below zero; a wrap through 360 degrees is a short step either way.
TEST(SectionRingParameters, MirrorAnglesRunBackwards) {
    const struct {
        std::vector<double> degrees;
        bool backwards;
    } cases[] = {
        {{270, 315, 360, 45, 90}, false},
        {{90, 45, 0, 315, 270}, true},
        {{30, 10, 350}, true},
        {{350, 10, 30}, false},
        {{0, 90, 180, 95}, false},
        {{180}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirrorAnglesRunBackwards(c.degrees), c.backwards)
            << ::testing::PrintToString(c.degrees);
}

class SectionRestrictOrderTest : public JunctionRestrictTest {
protected:
    /// The section circle of end `e` (node order) about its line's end point, normal to the
    /// outward direction (or the mirror axis), with its start parameter.
    struct Circle {
        Handle(Geom_Curve) curve;
        double first = 0, last = 0, t0 = 0;
        gp_Pnt At(double degrees) const {
            return curve->Value(
                WrapCircleParameter(t0 + degrees * (last - first) / 360.0, first, last));
        }
    };
    Circle SectionCircle(int e, bool mirror = false) const {
        LineEndFrame frame;
        std::string why;
        EXPECT_TRUE(ReadLineEndFrame(ends[e], frame, why)) << why;
        const TopoDS_Edge edge =
            SectionCircleEdge(frame.point, mirror ? frame.mirrorAxis : frame.outward, frame.size);
        Circle c;
        c.curve = BRep_Tool::Curve(edge, c.first, c.last);
        c.t0 = channelmesh_internal::RingStartParameter(
            WorkingVolumeLineTable[frame.line].SectionStartReference.get(), edge, c.first);
        return c;
    }
};

// The real chain: restrict points of the Y's lines sorted at every end. The order holds exactly
// the layer-0 points on the end's lines, starts at the one nearest ring position 0 and runs
// once around in increasing parameter; each ring position maps to its nearest ordered point.
TEST_F(SectionRestrictOrderTest, OrderAndRingMapAgreeWithBruteForceAtEveryEnd) {
    int ringCut = 12;
    builder.SetRingCutNumber(ringCut);
    BuildY();
    std::vector<gp_Pnt> points;
    ASSERT_TRUE(builder.FindRestrictPointsOnSectionLines(groups, node, points, tolerance));
    const int n = int(points.size()) / builder.LayerCount;
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE("end " + std::to_string(ends[e]));
        std::vector<ConnectorOpeningRecord> order{{7, 7.0}};
        std::vector<int> map{7};
        ASSERT_TRUE(builder.SortRestrictPointsOnSection(ends[e], FlatLines(e), points, order, map,
                                                        tolerance));
        std::vector<int> expected;
        for (int i = 0; i < n; ++i)
            if (DistanceTo(FlatLines(e), points[i]) <= tolerance) expected.push_back(i);
        std::vector<int> got;
        for (const auto& entry : order) got.push_back(entry.PointIndex);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);

        const Circle c = SectionCircle(e);
        const gp_Pnt start = c.At(0);
        for (const auto& entry : order)
            EXPECT_LE(c.curve->Value(order[0].Parameter).Distance(start),
                      c.curve->Value(entry.Parameter).Distance(start) + 1e-9);
        int wraps = 0;
        for (size_t k = 1; k < order.size(); ++k)
            if (order[k].Parameter < order[k - 1].Parameter) ++wraps;
        EXPECT_LE(wraps, 1);
        if (wraps == 1) {
            EXPECT_LT(order.back().Parameter, order[0].Parameter);
        }

        ASSERT_EQ(map.size(), size_t(ringCut));
        for (int j = 0; j < ringCut; ++j) {
            const gp_Pnt ring = c.At(j * 360.0 / ringCut);
            ASSERT_GE(map[j], 0);
            ASSERT_LT(map[j], int(order.size()));
            for (const auto& entry : order)
                EXPECT_LE(c.curve->Value(order[map[j]].Parameter).Distance(ring),
                          c.curve->Value(entry.Parameter).Distance(ring) + 1e-9)
                    << "ring position " << j;
        }
    }
}

// Only points within the tolerance of the lines, and only the first N / L of the list, take
// part: a point at exactly the tolerance is in.
TEST_F(SectionRestrictOrderTest, SelectionByToleranceAndByTheFirstLayer) {
    BuildY();
    // A straight section line for end 0 across its circle, above the line's axis.
    LineEndFrame frame;
    std::string why;
    ASSERT_TRUE(ReadLineEndFrame(ends[0], frame, why)) << why;
    const gp_Vec side = frame.outward.Crossed(gp_Vec(0, 0, 1));
    const gp_Pnt a = frame.point.Translated(gp_Vec(0, 0, 4) - 6 * side);
    const gp_Pnt b = frame.point.Translated(gp_Vec(0, 0, 4) + 6 * side);
    const std::vector<TopoDS_Shape> line{BRepBuilderAPI_MakeEdge(a, b).Edge()};
    const gp_Pnt mid = frame.point.Translated(gp_Vec(0, 0, 4));
    const struct {
        const char* name;
        double offset, tolerance;
        bool selected;
    } cases[] = {
        {"on the line", 0.0, 1e-4, true},
        {"exactly at the tolerance", 0.25, 0.25, true},
        {"just beyond", 0.25, 0.2499, false},
    };
    for (const auto& c : cases) {
        std::vector<gp_Pnt> points{mid.Translated(gp_Vec(0, 0, c.offset)), a, b};
        points.resize(points.size() * builder.LayerCount, gp_Pnt(100, 100, 100));
        std::vector<ConnectorOpeningRecord> order;
        std::vector<int> map;
        double tol = c.tolerance;
        ASSERT_TRUE(builder.SortRestrictPointsOnSection(ends[0], line, points, order, map, tol))
            << c.name;
        bool found = false;
        for (const auto& entry : order) found = found || entry.PointIndex == 0;
        EXPECT_EQ(found, c.selected) << c.name;
    }

    // 25 points all on the line with four layers: points 0 to 5 are examined.
    std::vector<gp_Pnt> points;
    for (int i = 0; i < 25; ++i) points.push_back(a.Translated(gp_Vec(a, b) * (i / 24.0)));
    std::vector<ConnectorOpeningRecord> order;
    std::vector<int> map;
    ASSERT_EQ(builder.LayerCount, 4);
    ASSERT_TRUE(builder.SortRestrictPointsOnSection(ends[0], line, points, order, map, tolerance));
    std::vector<int> got;
    for (const auto& entry : order) got.push_back(entry.PointIndex);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// With the section circle itself as the section line, points at 0, 60 and 75 degrees from the
// ring start are nearest to 3, 1 and 2 of six ring positions; a point off the section counts 0.
// Counts add up over calls.
TEST_F(SectionRestrictOrderTest, CountsPerPointIncludingNoneAndSeveral) {
    BuildY();
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE("end " + std::to_string(ends[e]));
        LineEndFrame frame;
        std::string why;
        ASSERT_TRUE(ReadLineEndFrame(ends[e], frame, why)) << why;
        const std::vector<std::vector<TopoDS_Shape>> lines{
            {SectionCircleEdge(frame.point, frame.outward, frame.size)}};
        const Circle c = SectionCircle(e);
        const std::vector<gp_Pnt> points{c.At(0), c.At(60), c.At(75), gp_Pnt(0, 0, 40)};
        std::vector<int> counts(points.size(), 0);
        ASSERT_TRUE(builder.CountRingPointsPerRestrictPoint(ends[e], counts, lines, points, 1e-4));
        EXPECT_EQ(counts, (std::vector<int>{3, 1, 2, 0}));
        ASSERT_TRUE(builder.CountRingPointsPerRestrictPoint(ends[e], counts, lines, points, 1e-4));
        EXPECT_EQ(counts, (std::vector<int>{6, 2, 4, 0}));
    }
}

// The mirrored sort: the circle about the line's start-to-end axis, the order from the point
// nearest the first node of the end's disc, one ring position per mirror angle, and the map
// corrected ([3, 0, 1, 0] becomes [3, 0, 1, 1]). A list laid backwards round the circle is
// followed backwards, so that its map rises from the anchor as the stitching expects.
TEST_F(SectionRestrictOrderTest, MirroredSortStartsAtTheDiscAndCorrectsTheMap) {
    BuildY();
    const int e = 0, line = ends[e] / 2, side = ends[e] % 2;
    const Circle c = SectionCircle(e, true);
    const std::vector<gp_Pnt> circlePoints{c.At(10), c.At(100), c.At(200), c.At(300)};
    LineEndFrame frame;
    std::string why;
    ASSERT_TRUE(ReadLineEndFrame(ends[e], frame, why)) << why;
    const std::vector<TopoDS_Shape> lines{
        SectionCircleEdge(frame.point, frame.mirrorAxis, frame.size)};
    std::vector<gp_Pnt> points = circlePoints;
    points.resize(4 * builder.LayerCount, gp_Pnt(100, 100, 100));
    VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    Solid().m_VertexDataVector->push_back(Vec3f(0, 0, 0));
    rec.EndRingNodeIds[side] = std::make_shared<std::vector<int>>(1, Nodes() - 1);

    const struct {
        const char* name;
        std::vector<double> angles;
        int discPoint;
        std::vector<int> order, map;
    } cases[] = {
        {"forwards", {0, 90, 180, 95}, 1, {1, 2, 3, 0}, {3, 0, 1, 1}},
        {"backwards", {180, 90, 0}, 2, {2, 1, 0, 3}, {0, 1, 2}},
    };
    std::vector<ConnectorOpeningRecord> order;
    std::vector<int> map;
    for (const auto& sort : cases) {
        rec.SectionPointAngles = sort.angles;
        const gp_Pnt first = circlePoints[static_cast<size_t>(sort.discPoint)];
        (*Solid().m_VertexDataVector)[static_cast<size_t>(Nodes() - 1)] =
            Vec3f(first.X(), first.Y(), first.Z());
        ASSERT_TRUE(builder.SortRestrictPointsOnSection_Mirror(ends[e], lines, points, order, map,
                                                               tolerance))
            << sort.name;
        std::vector<int> got;
        for (const auto& entry : order) got.push_back(entry.PointIndex);
        EXPECT_EQ(got, sort.order) << sort.name;
        EXPECT_EQ(map, sort.map) << sort.name;
    }

    // Without a disc the mirrored sort cannot start.
    rec.EndRingNodeIds[side]->clear();
    EXPECT_FALSE(
        builder.SortRestrictPointsOnSection_Mirror(ends[e], lines, points, order, map, tolerance));
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(map.empty());
}

// Stops: false, outputs emptied, counts unchanged, no exception.
TEST_F(SectionRestrictOrderTest, StopsLeaveEmptyOutputs) {
    BuildY();
    std::vector<gp_Pnt> points{gp_Pnt(0, 0, 40), gp_Pnt(0, 40, 40), gp_Pnt(1, 1, 1),
                               gp_Pnt(2, 2, 2)};
    std::vector<gp_Pnt> onLine{gp_Pnt(0, 0, radius), gp_Pnt(0, 0, -radius), gp_Pnt(1, 1, 1),
                               gp_Pnt(2, 2, 2)};
    const struct {
        const char* name;
        int end;
        const std::vector<gp_Pnt>* points;
        bool clearReference;
    } cases[] = {
        {"no point on the section", 0, &points, false},
        {"end code outside the table", 99, &onLine, false},
        {"negative end code", -1, &onLine, false},
        {"no start reference", 0, &onLine, true},
    };
    for (const auto& c : cases) {
        const int code = c.end == 0 ? ends[0] : c.end;
        std::shared_ptr<TopoDS_Shape> saved =
            WorkingVolumeLineTable[ends[0] / 2].SectionStartReference;
        if (c.clearReference) WorkingVolumeLineTable[ends[0] / 2].SectionStartReference.reset();
        std::vector<ConnectorOpeningRecord> order{{1, 1.0}};
        std::vector<int> map{1};
        bool ok = true;
        EXPECT_NO_THROW(ok = builder.SortRestrictPointsOnSection(code, FlatLines(0), *c.points,
                                                                 order, map, tolerance))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(order.empty()) << c.name;
        EXPECT_TRUE(map.empty()) << c.name;
        std::vector<int> counts(c.points->size(), 5);
        EXPECT_NO_THROW(ok = builder.CountRingPointsPerRestrictPoint(code, counts, groups[0],
                                                                     *c.points, tolerance))
            << c.name;
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(counts, std::vector<int>(c.points->size(), 5)) << c.name;
        WorkingVolumeLineTable[ends[0] / 2].SectionStartReference = saved;
    }
}

}  // namespace
}  // namespace geoweave_test
