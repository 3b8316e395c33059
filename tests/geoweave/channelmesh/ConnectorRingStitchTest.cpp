// Ring stitching at connectors: collars between a pipe's end ring and a connector opening
// (full rings with and without ring fans and runs, an opening walked backwards, half rings
// of both senses), the pairing of loop points with opening records, the recorded layer
// triangles, and the inputs that stitch nothing or are refused.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "ChannelSolidFixture.h"
#include "channelmesh/internal/ConnectorOpeningRecord.h"
#include "channelmesh/internal/ConnectorRingStitch.h"
#include "facade/internal/VolumeLines.h"

namespace geoweave_test {
namespace {

constexpr double kPipeRadius = 5.0;
constexpr int kUnrelatedNodes = 2;
constexpr int kIndexOffset = 3;  // opening records name boundary point r + 3

// One pipe end and opening. The pipe comes along +z towards the channel node at the origin;
// its end ring lies at z = -20, the opening at z = -10, each layer of the opening scaled
// towards the node as the connector's layers are. Angles in degrees, counter-clockwise about
// +z (clockwise when mirrored).
struct Collar {
    const char* name;
    std::vector<double> ringAngles;     ///< P positions
    std::vector<double> openingAngles;  ///< n records
    std::vector<int> map;
    int groups;
    int prismsPerGap;
    int runPointsPerGap;
    int strayPoints = 0;  ///< transition points past the last whole group
};

// Every ring position changes its record (m = P): runs of two pairs, one of three.
const Collar kRuns = {
    "runs",
    {0, 45, 90, 135, 180, 225, 270, 315},
    {0, 22.5, 45, 67.5, 90, 112.5, 135, 157.5, 180, 202.5, 225, 247.5, 270, 292.5, 315, 337.5},
    {0, 2, 4, 7, 8, 10, 12, 14},
    2,
    56,
    8};
// Two ring positions per record (m = 4): a ring fan triangle after every quad.
const Collar kRingFans = {"ring fans",
                          {0, 45, 90, 135, 180, 225, 270, 315},
                          {0, 90, 180, 270},
                          {0, 0, 1, 1, 2, 2, 3, 3},
                          2,
                          28,
                          0};
// The same with transition points past the last whole group, which nothing may use.
const Collar kStray = {"stray points",
                       {0, 45, 90, 135, 180, 225, 270, 315},
                       {0, 90, 180, 270},
                       {0, 0, 1, 1, 2, 2, 3, 3},
                       2,
                       28,
                       0,
                       3};
// Records listed clockwise, the map's first entry above its second: walked backwards.
const Collar kBackwards = {"backwards",
                           {0, 45, 90, 135, 180, 225, 270, 315},
                           {270, 180, 90, 0},
                           {3, 2, 2, 1, 1, 0, 0, 3},
                           1,
                           20,
                           0};
// Half rings from 0 to 180 degrees with a run of two pairs at two loop points.
const Collar kHalf = {
    "half ring", {0, 45, 90, 135, 180}, {0, 30, 60, 90, 120, 150, 180}, {0, 1, 3, 4, 6}, 2, 26, 2};

class ConnectorRingStitchTest : public ChannelSolidTest {
public:
    /// Lays the collar's nodes into the solid: unrelated nodes, the ring (stored in reverse, so
    /// that only the ring list finds it), the opening's layers (stride n) and the apex; and
    /// the transition loops at even steps between ring and opening.
    void Build(const Collar& c, bool mirrored = false) {
        collar = c;
        sign = mirrored ? -1.0 : 1.0;
        const int L = builder.LayerCount, P = static_cast<int>(c.ringAngles.size());
        int positions = P;
        if (P >= 6) builder.SetRingCutNumber(positions);  // the full forms' P
        const int n = static_cast<int>(c.openingAngles.size());
        auto& nodes = *Solid().m_VertexDataVector;
        nodes.assign(kUnrelatedNodes, Vec3f(40, 40, 40));
        const int ringBase = Nodes();
        ring.assign(static_cast<size_t>(L * P + 1), 0);
        nodes.resize(nodes.size() + ring.size());
        for (int slot = 0; slot <= L * P; ++slot) {
            const int node = ringBase + L * P - slot;
            ring[slot] = node;
            nodes[node] =
                slot == L * P ? Vec3f(0, 0, -20) : RingPoint(slot / P, c.ringAngles[slot % P]);
        }
        base = Nodes() - kIndexOffset;
        stride = n;
        openings.clear();
        for (int k = 0; k < L; ++k)
            for (int r = 0; r < n; ++r) nodes.push_back(OpeningPoint(k, c.openingAngles[r]));
        for (int r = 0; r < n; ++r) openings.push_back({r + kIndexOffset, 0.1 * r});
        apex = Nodes();
        nodes.push_back(Vec3f(0, 0, -5));
        Solid().m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());

        loops.clear();
        const std::vector<int> changes = channelmesh_internal::RingChangePositions(c.map);
        for (int g = 0; g < c.groups; ++g) {
            const double f = (g + 1.0) / (c.groups + 1.0);
            for (int k = 0; k < L; ++k)
                for (const int h : changes) loops.push_back(LoopPoint(k, c.ringAngles[h], f));
            loops.push_back(Vec3f(0, 0, -20 + f * 10));
        }
        loops.insert(loops.end(), static_cast<size_t>(c.strayPoints), Vec3f(0, 0, -100));
        runPoints.clear();
        innermost.clear();
        layers.assign(static_cast<size_t>(L + 1), {});
    }

    Vec3f Around(double radius, double degrees, double z) const {
        const double a = degrees * kDegree;
        return Vec3f(radius * std::cos(a), sign * radius * std::sin(a), z);
    }
    double Step(int k) const { return builder.SectionRadiusSteps[k]; }
    Vec3f RingPoint(int k, double degrees) const {
        return Around(Step(k) * kPipeRadius, degrees, -20);
    }
    Vec3f OpeningPoint(int k, double degrees) const {
        return Around(kPipeRadius, degrees, -10) * Step(k);
    }
    Vec3f LoopPoint(int k, double degrees, double f) const {
        return Around(Step(k) * kPipeRadius, degrees, -20 + f * (20 - 10 * Step(k)));
    }

    void StitchFull() {
        builder.StitchRingToConnectorMesh(node, loops, ring, openings, collar.map, base, stride,
                                          runPoints, layers);
    }
    void StitchMirrorFull(bool skipFan) {
        builder.StitchRingToMirrorConnectorB(node, apex, loops, ring, openings, collar.map, base,
                                             stride, innermost, runPoints, skipFan);
    }
    void StitchHalf(uint8_t orientation, bool closeFan) {
        builder.StitchRingToMirrorConnectorA(node, orientation, apex, loops, ring, openings,
                                             collar.map, base, stride, innermost, runPoints,
                                             closeFan);
    }
    int Gaps() const { return builder.LayerCount - 1; }
    int P() const { return static_cast<int>(collar.ringAngles.size()); }
    int OpeningCount() const { return static_cast<int>(collar.openingAngles.size()); }

    /// The triangles of `list` from triangle `from` on all run about the apex, each against
    /// the pairing's direction along the opening (forwards unless the map starts downwards).
    void ExpectOpeningFan(const std::vector<int>& list, size_t from, bool swapped = false) {
        ASSERT_EQ(list.size(), 3 * (from + OpeningCount()));
        const int L = builder.LayerCount;
        const bool forwards = collar.map.size() < 2 || collar.map[0] <= collar.map[1];
        for (int r = 0; r < OpeningCount(); ++r) {
            const size_t at = 3 * (from + r);
            int here = openings[r].PointIndex + base + (L - 1) * stride;
            int next = openings[(r + 1) % OpeningCount()].PointIndex + base + (L - 1) * stride;
            if (forwards) std::swap(here, next);
            if (swapped) std::swap(here, next);
            EXPECT_EQ(list[at], here) << r;
            EXPECT_EQ(list[at + 1], next) << r;
            EXPECT_EQ(list[at + 2], apex) << r;
        }
    }

    /// The recorded triangles close a consistently wound surface: every edge lies in exactly
    /// two of them, once in each direction.
    static void ExpectClosedTriangles(const std::vector<int>& list, const char* what) {
        std::map<std::pair<int, int>, int> directed;
        for (size_t t = 0; t + 2 < list.size(); t += 3)
            for (int c = 0; c < 3; ++c) ++directed[{list[t + c], list[t + (c + 1) % 3]}];
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1) << what << ": edge " << edge.first << "->" << edge.second;
            const auto back = directed.find({edge.second, edge.first});
            EXPECT_TRUE(back != directed.end() && back->second == 1)
                << what << ": edge " << edge.first << "->" << edge.second << " has no reverse";
        }
    }

    Collar collar;
    double sign = 1.0;
    ChannelNode node;
    std::vector<int> ring;
    std::vector<ConnectorOpeningRecord> openings;
    std::vector<Vec3f> loops;
    int base = 0, stride = 0, apex = -1;
    std::vector<int> runPoints, innermost;
    std::vector<std::vector<int>> layers;
};

// A full collar is a closed solid of positive prisms; the lists get the disc, each gap's bottom
// triangles and the last gap's top triangles; the run points come once per gap.
TEST_F(ConnectorRingStitchTest, FullRingCollarsAreClosedAndPositive) {
    for (const Collar& c : {kRuns, kRingFans, kStray, kBackwards}) {
        TearDown();
        SetUp();
        Build(c);
        const int L = builder.LayerCount, nodesBefore = Nodes();
        StitchFull();
        EXPECT_EQ(Nodes(), nodesBefore + static_cast<int>(loops.size())) << c.name;
        EXPECT_EQ(Prisms(), Gaps() * c.prismsPerGap) << c.name;
        ExpectCountsInStep();
        ExpectValidSolid(c.name);
        EXPECT_EQ(runPoints.size(), static_cast<size_t>(Gaps() * c.runPointsPerGap)) << c.name;
        for (int k = 0; k < L; ++k)
            EXPECT_EQ(layers[k].size(), 3u * c.prismsPerGap) << c.name << " list " << k;
        ASSERT_EQ(layers[L].size(), 3u * P()) << c.name;
        for (int j = 0; j < P(); ++j) {
            EXPECT_EQ(layers[L][3 * j], ring[L * P()]) << c.name;
            EXPECT_EQ(layers[L][3 * j + 1], ring[(L - 1) * P() + j]) << c.name;
            EXPECT_EQ(layers[L][3 * j + 2], ring[(L - 1) * P() + (j + 1) % P()]) << c.name;
        }
        EXPECT_TRUE(host.view.Messages().empty()) << c.name;
    }
}

// With one layer there is no gap to fill: no prism, and the layer's list gets the collar's
// skin, the very triangles (by position and winding) that two layers record as their outer
// layer, so that with the disc they bound the core.
TEST_F(ConnectorRingStitchTest, OneLayerRecordsTheOuterLayerOfTwo) {
    for (const Collar& c : {kRuns, kRingFans, kStray, kBackwards}) {
        std::vector<std::vector<Vec3f>> skins;
        for (int layerCount : {2, 1}) {
            TearDown();
            SetUp();
            builder.SetLayerCount(layerCount);
            Build(c);
            StitchFull();
            const std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
            skins.emplace_back();
            for (const int node : layers[0]) skins.back().push_back(nodes[size_t(node)]);
        }
        EXPECT_EQ(Prisms(), 0) << c.name;
        EXPECT_EQ(runPoints.size(), static_cast<size_t>(c.runPointsPerGap)) << c.name;
        EXPECT_EQ(layers[1].size(), 3u * P()) << c.name;
        EXPECT_EQ(skins[1].size(), 3u * c.prismsPerGap) << c.name;
        EXPECT_EQ(skins[1], skins[0]) << c.name;
        EXPECT_TRUE(host.view.Messages().empty()) << c.name;
    }
}

// The first change position of the ring fans: its quad is cut along the shorter layer-0
// diagonal R1-Q0 (R0-Q1 is longer), then the ring fan takes ring positions 1 and 2.
TEST_F(ConnectorRingStitchTest, QuadsAreCutAlongTheShorterDiagonal) {
    Build(kRingFans);
    const int first = Nodes();  // Q0,0(0): the first loop point
    StitchFull();
    const int P = this->P(), m = 4;
    const auto R = [&](int p) { return ring[p]; };
    const auto Q = [&](int t) { return first + t; };
    const std::vector<int> firstItem(layers[0].begin(), layers[0].begin() + 9);
    EXPECT_EQ(firstItem, (std::vector<int>{Q(0), Q(1), R(1), R(1), R(0), Q(0), R(2), R(1), Q(1)}));
    // Layer 1 repeats the cut on that layer's nodes.
    const std::vector<int> second(layers[1].begin(), layers[1].begin() + 3);
    EXPECT_EQ(second, (std::vector<int>{Q(m), Q(m + 1), R(P + 1)}));
}

// The run points: the opening nodes strictly inside each run, in walk order, once per gap.
TEST_F(ConnectorRingStitchTest, RunPointsAreTheOpeningNodesInsideRuns) {
    Build(kRuns);
    StitchFull();
    // Runs start at records 0, 2, 4 (three pairs), 8, 10, 12, 14; the walk meets each once
    // and fills it gap by gap.
    std::vector<int> expected;
    const std::vector<std::vector<int>> runs = {{1}, {3}, {5, 6}, {9}, {11}, {13}, {15}};
    for (const auto& run : runs)
        for (int k = 0; k < Gaps(); ++k)
            for (const int r : run) expected.push_back(r + kIndexOffset + base);
    EXPECT_EQ(runPoints, expected);
}

// The mirror node's full ring records into one list: the disc, the top triangles of the last
// gap, then the opening fan about the apex unless skipped; with the fan they close a surface.
TEST_F(ConnectorRingStitchTest, MirrorFullRingRecordsIntoTheInnermostList) {
    for (const bool skipFan : {false, true}) {
        TearDown();
        SetUp();
        Build(kRuns);
        StitchMirrorFull(skipFan);
        EXPECT_EQ(Prisms(), Gaps() * kRuns.prismsPerGap);
        ExpectValidSolid("mirror full ring");
        const size_t made = static_cast<size_t>(P() + kRuns.prismsPerGap);
        if (skipFan) {
            EXPECT_EQ(innermost.size(), 3 * made);
        } else {
            ExpectOpeningFan(innermost, made);
            // Disc, inner sheet and opening fan bound the core's share of this pipe end.
            ExpectClosedTriangles(innermost, "mirror full ring");
        }
        const int L = builder.LayerCount;
        ASSERT_GE(innermost.size(), 3u * P());
        for (int j = 0; j < P(); ++j) EXPECT_EQ(innermost[3 * j], ring[L * P()]);
    }
}

// A half ring closes its cut along the mirror plane with the loops' centre points; its prisms
// follow the orientation flag, which the caller sets by the side of the mirror plane.
TEST_F(ConnectorRingStitchTest, HalfRingFollowsTheOrientationFlag) {
    const struct {
        const char* name;
        bool mirrored;
        uint8_t orientation;
    } cases[] = {{"counter-clockwise half, flag 1", false, 1},
                 {"clockwise half, flag 0", true, 0},
                 {"clockwise half, flag 2 (lowest bit 0)", true, 2}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Build(kHalf, c.mirrored);
        const int nodesBefore = Nodes();
        StitchHalf(c.orientation, true);
        // Per gap: ring to loop and loop to loop 4 quads each, loop to opening 4 quads and
        // 2 run triangles.
        EXPECT_EQ(Prisms(), Gaps() * 26) << c.name;
        EXPECT_EQ(Nodes(), nodesBefore + static_cast<int>(loops.size())) << c.name;
        ExpectValidSolid(c.name);
        EXPECT_EQ(runPoints.size(), static_cast<size_t>(Gaps() * kHalf.runPointsPerGap));
        const std::vector<Vec3f>& p = *Solid().m_VertexDataVector;
        for (const CPrismDataNew& prism : *Solid().m_PrismDataVector) {
            const auto radial = [&](int j) {
                const Vec3f& q = p[prism.m_NodeIndex[j]];
                return std::hypot(q.x, q.y);
            };
            EXPECT_EQ(radial(0) < radial(3), (c.orientation & 1) == 0) << c.name;
        }
        // Disc P - 1, the last gap's tops, the cut at the ring, between the two groups and at
        // the opening (4 each), then the opening fan.
        const bool turned = (c.orientation & 1) == 0;
        ExpectOpeningFan(innermost, static_cast<size_t>(P() - 1 + 26 + 4 + 4 + 4), turned);
        // A clockwise half is recorded turned round: its disc faces the connector (+z) as the
        // counter-clockwise half's does, so both ends of a node bound the core alike.
        for (int j = 0; j + 1 < P(); ++j) {
            const Vec3f &a = p[innermost[3 * j]], &b = p[innermost[3 * j + 1]],
                        &d = p[innermost[3 * j + 2]];
            const double nz = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            EXPECT_GT(nz, 0.0) << c.name << " disc triangle " << j;
        }
        // With the cut along the mirror plane they close the half's share of the core, once the
        // fan's last triangle, from the last record back to the first across the plane, is
        // left out.
        ASSERT_GE(innermost.size(), 3u);
        ExpectClosedTriangles(std::vector<int>(innermost.begin(), innermost.end() - 3), c.name);
    }
}

// Inputs that stitch nothing beyond the disc: no change of record along the ring, transition
// points short of one group. The transition points still become nodes.
TEST_F(ConnectorRingStitchTest, DegenerateCollarsRecordOnlyTheDisc) {
    enum Form { kFull, kMirrorFull, kHalfRing };
    const struct {
        const char* name;
        Form form;
        Collar collar;
        int layers;
        bool dropLoopPoints;
        const char* log;
    } cases[] = {
        {"full ring, one record throughout",
         kFull,
         {"", {0, 60, 120, 180, 240, 300}, {0, 180}, {1, 1, 1, 1, 1, 1}, 2, 0, 0},
         4,
         false,
         nullptr},
        {"mirror full ring, one record throughout",
         kMirrorFull,
         {"", {0, 60, 120, 180, 240, 300}, {0, 180}, {1, 1, 1, 1, 1, 1}, 2, 0, 0},
         4,
         false,
         nullptr},
        {"half ring, one record throughout",
         kHalfRing,
         {"", {0, 90, 180}, {0, 180}, {1, 1, 1}, 2, 0, 0},
         4,
         false,
         "map never changes"},
        {"no whole loop", kFull, kRingFans, 4, true, "no whole transition loop"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        host.view.Clear();
        int layerCount = c.layers;
        builder.SetLayerCount(layerCount);
        Build(c.collar);
        if (c.dropLoopPoints) loops.resize(loops.size() / 2 - 1);
        const int L = builder.LayerCount, nodesBefore = Nodes();
        if (c.form == kFull) StitchFull();
        if (c.form == kMirrorFull) StitchMirrorFull(false);
        if (c.form == kHalfRing) StitchHalf(1, true);
        EXPECT_EQ(Prisms(), 0) << c.name;
        EXPECT_EQ(Nodes(), nodesBefore + static_cast<int>(loops.size())) << c.name;
        EXPECT_TRUE(runPoints.empty()) << c.name;
        const int disc = c.form == kHalfRing ? P() - 1 : P();
        if (c.form == kFull) {
            EXPECT_EQ(layers[L].size(), 3u * disc) << c.name;
            for (int k = 0; k < L; ++k) EXPECT_TRUE(layers[k].empty()) << c.name;
        } else if (c.form == kMirrorFull) {
            ExpectOpeningFan(innermost, static_cast<size_t>(disc));
        } else {
            EXPECT_EQ(innermost.size(), 3u * disc) << c.name;
        }
        if (!c.log) {
            EXPECT_TRUE(host.view.Messages().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(host.view.Messages().size(), 1u) << c.name;
        EXPECT_NE(host.view.Messages().front().text.ToUtf8().find(c.log), std::string::npos)
            << c.name;
    }
}

// Lists that do not fit the layouts, or name nodes the solid lacks, are refused whole.
TEST_F(ConnectorRingStitchTest, RefusedInputsAppendNothing) {
    const struct {
        const char* name;
        const char* log;
        void (*spoil)(ConnectorRingStitchTest&);
    } cases[] = {
        {"ring list one short", "a ring list of 32 nodes",
         [](ConnectorRingStitchTest& t) { t.ring.pop_back(); }},
        {"map shorter than the ring", "a ring-to-opening map of 7 entries for 8",
         [](ConnectorRingStitchTest& t) { t.collar.map.pop_back(); }},
        {"map entry past the records", "map entry 4 outside the 4 opening records",
         [](ConnectorRingStitchTest& t) { t.collar.map[7] = 4; }},
        {"opening past the solid", "the nodes of opening point",
         [](ConnectorRingStitchTest& t) { t.stride = 100; }},
        {"ring node past the solid", "ring node 1000",
         [](ConnectorRingStitchTest& t) { t.ring[5] = 1000; }},
        {"too few layer lists", "4 layer lists for 4 layers",
         [](ConnectorRingStitchTest& t) { t.layers.pop_back(); }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        host.view.Clear();
        Build(kRingFans);
        c.spoil(*this);
        const int nodesBefore = Nodes();
        StitchFull();
        EXPECT_EQ(Nodes(), nodesBefore) << c.name;
        EXPECT_EQ(Prisms(), 0) << c.name;
        for (const auto& list : layers) EXPECT_TRUE(list.empty()) << c.name;
        ASSERT_EQ(host.view.Messages().size(), 1u) << c.name;
        EXPECT_NE(host.view.Messages().front().text.ToUtf8().find(c.log), std::string::npos)
            << c.name << ": " << host.view.Messages().front().text.ToUtf8();
    }
}

TEST_F(ConnectorRingStitchTest, LoopPointsPairWithTheirOpeningRecords) {
    const struct {
        const char* name;
        bool half;
        std::vector<int> map;
        int records, direction;
        std::vector<int> a, b;  ///< loop points, records
    } cases[] = {
        {"runs",
         false,
         kRuns.map,
         16,
         1,
         {0, 0, 1, 1, 2, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"backwards", false, kBackwards.map, 4, -1, {0, 1, 2, 3}, {2, 1, 0, 3}},
        {"last change wraps", false, {0, 1, 3}, 6, 1, {0, 1, 1, 2, 2, 2}, {0, 1, 2, 3, 4, 5}},
        {"half: last position pairs once", true, {0, 1, 3}, 6, 1, {0, 1, 1, 2}, {0, 1, 2, 3}},
        {"half: runs", true, kHalf.map, 7, 1, {0, 1, 1, 2, 3, 3, 4}, {0, 1, 2, 3, 4, 5, 6}},
        {"refused: direction 0", false, {0, 1, 3}, 6, 0, {}, {}},
        {"refused: map entry past the records", false, {0, 1, 6}, 6, 1, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<ConnectorOpeningRecord> records;
        for (int r = 0; r < c.records; ++r) records.push_back({r + kIndexOffset, 0.0});
        const std::vector<int> changes = channelmesh_internal::RingChangePositions(c.map);
        std::vector<int> a = {99}, b = {99};
        if (c.half)
            builder.ZipHalfLoopToOpening(c.direction, c.map, changes, 100, 10, records, a, b);
        else
            builder.ZipLoopToOpening(c.direction, c.map, changes, 100, 10, records, a, b);
        std::vector<int> expectedA, expectedB;
        for (const int i : c.a) expectedA.push_back(100 + i);
        for (const int r : c.b) expectedB.push_back(10 + kIndexOffset + r);
        EXPECT_EQ(a, expectedA) << c.name;
        EXPECT_EQ(b, expectedB) << c.name;
    }
}

TEST(ConnectorRingChanges, ChangePositionsCompareCyclically) {
    const struct {
        std::vector<int> map, changes;
    } cases[] = {
        {{}, {}},
        {{4}, {}},
        {{2, 2, 2}, {}},
        {{0, 1, 1, 2}, {0, 1, 3}},
        {{3, 2, 2, 1, 1, 0, 0, 3}, {1, 3, 5, 7}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelmesh_internal::RingChangePositions(c.map), c.changes);
}

}  // namespace
}  // namespace geoweave_test
