// Runner ring alignment at heating elements: the runner's end ring at a bent joint moves node
// for node onto the element's ring, or not at all.
#include <cmath>

#include "../channels/ChannelFixture.h"
#include "HeaterFixture.h"
#include "trellis/SolidMesh.h"

namespace {

using heaterfix::LogLines;

constexpr int kSectors = 6;
const std::vector<double> kSteps{1.0, 0.5, 0.0};  // two rings and the centre: 13 positions
constexpr double kRadius = 2.0;
const double kDelta = 2.0 * M_PI / kSectors;
// Within the snap radius of every ring position, and of the end plane.
const Vec3f kJitter(0.005, -0.007, 0.006);

class RunnerRingAlignmentTest : public ::testing::Test {
public:
    void SetUp() override {
        geoweave_test::ResetVolumeLines();
        solid = InitialSolidDataNew(0);
    }
    void TearDown() override {
        DeleteSolidDataNew(solid, true);
        geoweave_test::ResetVolumeLines();
    }

    static VolumeLines_Vexel& Line(Vec3f a, Vec3f b, Vec3f seamA, Vec3f seamB, int kind = 0) {
        VolumeLines_Vexel line;
        line.StartPoint = a;
        line.EndPoint = b;
        line.LineKind = static_cast<int16_t>(kind);
        line.SectionStartPoints[0] = seamA;
        line.SectionStartPoints[1] = seamB;
        WorkingVolumeLineTable.Add(line);
        return WorkingVolumeLineTable[WorkingVolumeLineTable.GetSize() - 1];
    }

    // The element: line 0 up z from the origin, its seams on +y.
    void ElementLine() {
        Line(Vec3f(0, 0, 0), Vec3f(0, 0, 20), Vec3f(0, kRadius, 0), Vec3f(0, kRadius, 20), 2);
    }

    int AddNode(const Vec3f& p) {
        solid->m_VertexDataVector->push_back(p);
        return solid->m_VertexDataVectorCount++;
    }

    // A runner ring of `sectors` nodes per ring in the plane x = `x` round (x, 0, `z`): node k
    // of a ring of radius r at (x, r cos k d, z - r sin k d), d = 2 pi / sectors, then the
    // centre; each moved by kJitter. Returns the node numbers in that order.
    std::vector<int> RunnerRing(double x, double z, int sectors = kSectors) {
        std::vector<int> ids;
        const double d = 2.0 * M_PI / sectors;
        for (size_t s = 0; s + 1 < kSteps.size(); ++s)
            for (int k = 0; k < sectors; ++k) {
                const double r = kRadius * kSteps[s];
                ids.push_back(
                    AddNode(Vec3f(x, r * std::cos(k * d), z - r * std::sin(k * d)) + kJitter));
            }
        ids.push_back(AddNode(Vec3f(x, 0, z) + kJitter));
        return ids;
    }

    // Where node k of a runner ring belongs on the element's ring at height z, seen turning
    // the same way: (sign * -r sin k d, r cos k d, z) (sign -1 when the element leaves the
    // contact downwards).
    static std::vector<Vec3f> ElementRing(double z, double sign) {
        std::vector<Vec3f> points;
        for (size_t s = 0; s + 1 < kSteps.size(); ++s)
            for (int k = 0; k < kSectors; ++k) {
                const double r = kRadius * kSteps[s];
                points.emplace_back(-sign * r * std::sin(k * kDelta), r * std::cos(k * kDelta), z);
            }
        points.emplace_back(0, 0, z);
        return points;
    }

    Vec3f Node(int k) const { return (*solid->m_VertexDataVector)[static_cast<size_t>(k)]; }

    std::vector<Vec3f> Nodes() const {
        return std::vector<Vec3f>(solid->m_VertexDataVector->begin(),
                                  solid->m_VertexDataVector->end());
    }

    void Align(CArray<int> elements = CArray<int>()) {
        if (elements.IsEmpty()) elements.Add(0);
        COCCGeometry().AlignRunnerRingsToHeatingElements(elements, WorkingVolumeLineTable, solid,
                                                         kSectors, kSteps);
    }

    CSolidDataNew* solid = nullptr;
    HostViewScope host;
};

TEST_F(RunnerRingAlignmentTest, RunnerRingAtABendLandsOnTheElementRing) {
    ElementLine();
    // The runner leaves the element's start along +x, its seam a sixth of a turn off +y.
    Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0),
         Vec3f(0, kRadius * std::cos(kDelta), kRadius * std::sin(kDelta)), Vec3f(10, kRadius, 0));
    const std::vector<int> ring = RunnerRing(0.0, 0.0);
    const std::vector<int> next = RunnerRing(3.0, 0.0);  // the runner's next ring stays
    const std::vector<Vec3f> before = Nodes();
    Align();
    const std::vector<Vec3f> expected = ElementRing(0.0, 1.0);
    ASSERT_EQ(ring.size(), 13u);
    for (size_t q = 0; q < ring.size(); ++q)
        EXPECT_NEAR(Node(ring[q]).distance(expected[q]), 0.0, 1e-12) << "node " << q;
    for (int k : next) EXPECT_EQ(Node(k), before[static_cast<size_t>(k)]);
    EXPECT_TRUE(LogLines(host.view).empty());
}

TEST_F(RunnerRingAlignmentTest, BothAttachedEndsAreAligned) {
    ElementLine();
    const Vec3f seam(0, kRadius, 0);
    Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), seam, seam + Vec3f(10, 0, 0));
    Line(Vec3f(0, 0, 20), Vec3f(10, 0, 20), seam + Vec3f(0, 0, 20), seam + Vec3f(10, 0, 20));
    const std::vector<int> start = RunnerRing(0.0, 0.0), end = RunnerRing(0.0, 20.0);
    Align();
    const std::vector<Vec3f> atStart = ElementRing(0.0, 1.0), atEnd = ElementRing(20.0, -1.0);
    for (size_t q = 0; q < start.size(); ++q) {
        EXPECT_NEAR(Node(start[q]).distance(atStart[q]), 0.0, 1e-12) << "start node " << q;
        EXPECT_NEAR(Node(end[q]).distance(atEnd[q]), 0.0, 1e-12) << "end node " << q;
    }
}

TEST_F(RunnerRingAlignmentTest, EndsThatDoNotMatchMoveNothing) {
    struct Case {
        const char* name;
        void (*setUp)(RunnerRingAlignmentTest&);
        bool logged;  // refused by the node-for-node match, with a log line
    };
    const Case cases[] = {
        {"collinear line",
         [](RunnerRingAlignmentTest& t) {
             Line(Vec3f(0, 0, 0), Vec3f(0, 0, -10), Vec3f(0, kRadius, 0), Vec3f(0, kRadius, -10));
             t.RunnerRing(0.0, 0.0);
         },
         false},
        {"only heating lines meet it",
         [](RunnerRingAlignmentTest& t) {
             Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(0, kRadius, 0), Vec3f(10, kRadius, 0), 2);
             t.RunnerRing(0.0, 0.0);
         },
         false},
        {"two nodes within reach of one position",
         [](RunnerRingAlignmentTest& t) {
             Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(0, kRadius, 0), Vec3f(10, kRadius, 0));
             const std::vector<int> ring = t.RunnerRing(0.0, 0.0);
             t.AddNode(t.Node(ring[3]) + Vec3f(0, 0.01, 0));
         },
         true},
        {"one ring node off its place",
         [](RunnerRingAlignmentTest& t) {
             Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(0, kRadius, 0), Vec3f(10, kRadius, 0));
             const std::vector<int> ring = t.RunnerRing(0.0, 0.0);
             (*t.solid->m_VertexDataVector)[static_cast<size_t>(ring[2])] += Vec3f(0, 0.1, 0);
         },
         true},
        {"another node on the end plane",
         [](RunnerRingAlignmentTest& t) {
             Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(0, kRadius, 0), Vec3f(10, kRadius, 0));
             t.RunnerRing(0.0, 0.0);
             t.AddNode(Vec3f(0, 1.4, 0.3));
         },
         true},
        {"runner ring of 8 sectors",
         [](RunnerRingAlignmentTest& t) {
             Line(Vec3f(0, 0, 0), Vec3f(10, 0, 0), Vec3f(0, kRadius, 0), Vec3f(10, kRadius, 0));
             t.RunnerRing(0.0, 0.0, 8);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geoweave_test::ResetVolumeLines();
        DeleteSolidDataNew(solid, true);
        solid = InitialSolidDataNew(0);
        host.view.Clear();
        ElementLine();
        c.setUp(*this);
        const std::vector<Vec3f> before = Nodes();
        Align();
        EXPECT_EQ(Nodes(), before);
        const std::vector<std::string> log = LogLines(host.view);
        EXPECT_EQ(log.size(), c.logged ? 1u : 0u);
        if (c.logged && !log.empty()) {
            EXPECT_NE(log[0].find("element line 0, line 1"), std::string::npos) << log[0];
        }
    }
}

}  // namespace
