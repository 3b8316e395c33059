// Final passes of the runner solid: the mirror check and its ring cut, the plain-bend weld,
// the mirror planes of the second-mirror line, degenerate prisms and interface faces.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelSolidFixture.h"
#include "lumivex/PG3Data.h"

namespace geoweave_test {
namespace {

class RunnerFinalPassesTest : public ChannelSolidTest {
protected:
    /// Appends a node to the solid; returns its index.
    static int AddNode(const Vec3f& p) {
        Solid().m_VertexDataVector->push_back(p);
        Solid().m_VertexDataVectorCount = Nodes();
        return Nodes() - 1;
    }
    /// Whether a log line holds `text`.
    bool Logged(const wchar_t* text) const {
        for (const auto& m : host.view.Messages())
            if (m.text.Find(text) != -1) return true;
        return false;
    }
    /// `count` straight lines in the working table, none joined.
    void WorkingLines(int count) {
        for (int i = 0; i < count; ++i) Line(Vec3f(0, 20.0 * i, 0), Vec3f(100, 20.0 * i, 0));
        Work();
    }
};

// --- The mirror check ---

TEST_F(RunnerFinalPassesTest, MirrorCheckRaisesTheRingCutForMirroredLines) {
    struct Mirror {
        int number;
        bool second;
    };
    const struct {
        const char* name;
        std::vector<Mirror> lines;
        int factor, ringCut;
        int result, secondLine, ringCutAfter;
        double sizeRatioAfter;  // the size ratio before is 1.0
    } cases[] = {
        {"no mirrored line", {{1, false}, {1, false}}, 5, 6, 0, -1, 6, 1.0},
        {"second-mirror line of 2", {{1, false}, {2, true}}, 5, 6, 0, 1, 10, 1.2},
        {"mirror 2 beside a second-mirror line of 3", {{2, false}, {3, true}}, 5, 6, 0, 1, 30, 0.4},
        {"a ring cut already as large", {{2, true}}, 5, 12, 0, 0, 12, 1.0},
        {"a size ratio below its range",
         {{2, false}, {2, false}, {2, true}},
         20,
         6,
         0,
         2,
         120,
         0.2},
        {"two flagged lines: the later", {{1, true}, {1, false}, {1, true}}, 5, 6, 0, 2, 6, 1.0},
        {"mirror 3 without the flag", {{1, true}, {3, false}, {1, true}}, 5, 6, 2, 0, 6, 1.0},
        {"mirror 3 after a mirror 2", {{2, false}, {3, false}}, 5, 6, 2, -1, 6, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        WorkingLines(static_cast<int>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            WorkingVolumeLineTable[i].MirrorNumber = c.lines[i].number;
            WorkingVolumeLineTable[i].SecondMirrorFlag = c.lines[i].second;
        }
        builder.RingCutNumber = c.ringCut;
        builder.SizeRatio = 1.0;
        int second = -1;
        EXPECT_EQ(builder.CheckMirrorNumbersAndRingCut(second, c.factor), c.result);
        EXPECT_EQ(second, c.secondLine);
        EXPECT_EQ(builder.RingCutNumber, c.ringCutAfter);
        EXPECT_DOUBLE_EQ(builder.SizeRatio, c.sizeRatioAfter);
    }
}

// --- The plain-bend weld ---

// Two lines meeting at the origin under 5 degrees, each with an end disc of two layers of
// K = 7 positions and a centre, the second disc running either way round.
class PlainBendWeld : public RunnerFinalPassesTest {
protected:
    static constexpr int K = 7, kLayers = 2;
    static constexpr double kRadius[kLayers] = {5.0, 2.5};

    void SetUp() override {
        RunnerFinalPassesTest::SetUp();
        builder.RingCutNumber = K;
        builder.LayerCount = kLayers;
    }
    /// A disc about the origin in the plane through the Z axis turned by `turn` degrees from
    /// the YZ plane; position k at k * 360 / K degrees, counted the other way with `reversed`.
    std::shared_ptr<std::vector<int>> Disc(double turn, bool reversed) {
        auto ids = std::make_shared<std::vector<int>>();
        const double t = turn * kDegree;
        for (int j = 0; j < kLayers; ++j)
            for (int k = 0; k < K; ++k) {
                const double a = (reversed ? -1 : 1) * 2 * M_PI * k / K;
                const double u = kRadius[j] * std::cos(a), v = kRadius[j] * std::sin(a);
                // In-plane axes: Z, and the Y axis turned about Z.
                ids->push_back(AddNode(Vec3f(-u * std::sin(t), u * std::cos(t), v)));
            }
        ids->push_back(AddNode(Vec3f(0, 0, 0)));
        return ids;
    }
    /// The two lines, their discs at the shared node and the node itself.
    void Bend(bool secondReversed) {
        ResetVolumeLines();
        Solid().m_VertexDataVector->clear();
        WorkingLines(2);
        WorkingVolumeLineTable[0].EndRingNodeIds[1] = first = Disc(0, false);
        WorkingVolumeLineTable[1].EndRingNodeIds[0] = second = Disc(5, secondReversed);
        ChannelNode node;
        node.JoinedEnds = {1, 2};
        node.StraightJoint = true;
        node.MaxSectionSize = node.MinSectionSize = 5.0;
        ChannelNodeTable.Add(node);
    }
    std::vector<Vec3f> Positions() const { return *Solid().m_VertexDataVector; }

    std::shared_ptr<std::vector<int>> first, second;
};

// The discs end node for node at one position: position k of the second with position k of
// the first, or with position K - k when they run opposite ways (0, 6, 5, 4, 3, 2, 1); each
// pair as far from the node as before, the centres on the node.
TEST_F(PlainBendWeld, PairsMeetAtOnePositionInTheSecondDiscsOrder) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "opposite ways" : "the same way");
        Bend(reversed);
        builder.AlignRingsAtPlainNodes();
        const std::vector<Vec3f> x = Positions();
        const std::vector<int>& P = *first;
        const std::vector<int>& Q = *second;
        for (int j = 0; j < kLayers; ++j)
            for (int k = 0; k < K; ++k) {
                const int mate = reversed && k > 0 ? K - k : k;
                const Vec3f& q = x[Q[j * K + k]];
                EXPECT_EQ(x[P[j * K + mate]].distance(q), 0.0) << j << " " << k;
                EXPECT_NEAR(q.length(), kRadius[j], 1e-12) << j << " " << k;
                // Between the two discs' planes, turned 2.5 degrees.
                EXPECT_NEAR(q.x, -q.y * std::tan(2.5 * kDegree), 1e-12) << j << " " << k;
            }
        EXPECT_EQ(x[P.back()].length(), 0.0);
        EXPECT_EQ(x[Q.back()].length(), 0.0);
        ExpectCountsInStep();
    }
}

// Nodes that are not plain bends, or whose discs cannot be paired, keep every position.
TEST_F(PlainBendWeld, LeavesNodesItCannotPairUntouched) {
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"not a straight joint", [] { ChannelNodeTable[0].StraightJoint = false; }},
        {"sizes differ", [] { ChannelNodeTable[0].MinSectionSize = 4.0; }},
        {"three ends", [] { ChannelNodeTable[0].JoinedEnds.push_back(3); }},
        {"a disc missing", [] { WorkingVolumeLineTable[1].EndRingNodeIds[0].reset(); }},
        {"discs of different lengths", [this] { second->pop_back(); }},
        {"a node the solid lacks", [this] { second->back() = 100000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bend(true);
        c.spoil();
        const std::vector<Vec3f> before = Positions();
        builder.AlignRingsAtPlainNodes();
        EXPECT_EQ(Positions(), before);
    }
    EXPECT_TRUE(Logged(L"Plain bend at node 0 not aligned"));
}

// --- The mirror planes ---

class MirrorPlanes : public RunnerFinalPassesTest {
protected:
    /// The second-mirror line (0,0,0)-(100,0,0), the sector ring of three positions at
    /// `ring` offsets from the end `end`, and end 0 joined to another line unless `end` is 0.
    void SecondMirrorLine(int end, const std::array<Vec3f, 3>& ring) {
        WorkingLines(1);
        VolumeLines_Vexel& line = WorkingVolumeLineTable[0];
        line.SecondMirrorFlag = true;
        line.SectionPointAngles = {0, 45, 90};
        line.NeighbourEnds[0][0] = end == 0 ? -1 : 3;
        const Vec3f p = end == 0 ? line.StartPoint : line.EndPoint;
        auto ids = std::make_shared<std::vector<int>>();
        for (const Vec3f& r : ring) ids->push_back(AddNode(p + r));
        ids->push_back(AddNode(p));
        line.EndRingNodeIds[end] = ids;
    }
    static double Distance(const gp_Pln& plane, const Vec3f& x) {
        return plane.Distance(gp_Pnt(x.x, x.y, x.z));
    }
};

// Each plane holds the line's axis and its sector boundary: the first ring position for the
// first plane, the last sector position for the second, at the free end of the line.
TEST_F(MirrorPlanes, PassThroughTheAxisAndTheSectorBoundaries) {
    const std::array<Vec3f, 3> ring = {Vec3f(0, 5, 0), Vec3f(0, 3.5, 3.5), Vec3f(0, 0, 5)};
    for (const int end : {0, 1}) {
        SCOPED_TRACE(end);
        ResetVolumeLines();
        Solid().m_VertexDataVector->clear();
        SecondMirrorLine(end, ring);
        builder.AdjustSecondMirrorEnd();
        ASSERT_TRUE(builder.MirrorPlanesSet);
        const VolumeLines_Vexel& line = WorkingVolumeLineTable[0];
        const Vec3f p = end == 0 ? line.StartPoint : line.EndPoint;
        for (const gp_Pln* plane : {&builder.MirrorPlane1, &builder.MirrorPlane2}) {
            EXPECT_LT(Distance(*plane, line.StartPoint), 1e-12);
            EXPECT_LT(Distance(*plane, line.EndPoint), 1e-12);
            EXPECT_LT(plane->Location().Distance(gp_Pnt(p.x, p.y, p.z)), 1e-12);
        }
        EXPECT_LT(Distance(builder.MirrorPlane1, p + ring[0]), 1e-12);
        EXPECT_NEAR(Distance(builder.MirrorPlane1, p + ring[2]), 5.0, 1e-12);
        EXPECT_LT(Distance(builder.MirrorPlane2, p + ring[2]), 1e-12);
        EXPECT_NEAR(Distance(builder.MirrorPlane2, p + ring[0]), 5.0, 1e-12);
    }
}

// Without a direction the planes keep what they were and the interface marking that would
// read them does nothing; each case says why in the log.
TEST_F(MirrorPlanes, ZeroDirectionsLeaveThePlanesUnset) {
    const std::array<Vec3f, 3> good = {Vec3f(0, 5, 0), Vec3f(0, 3.5, 3.5), Vec3f(0, 0, 5)};
    const struct {
        const char* name;
        std::array<Vec3f, 3> ring;
        std::function<void()> spoil;
        const wchar_t* why;
    } cases[] = {
        {"first ring position on the axis",
         {Vec3f(5, 0, 0), Vec3f(0, 3.5, 3.5), Vec3f(0, 0, 5)},
         [] {},
         L"gives no direction"},
        {"last sector position on the centre",
         {Vec3f(0, 5, 0), Vec3f(0, 3.5, 3.5), Vec3f(0, 0, 0)},
         [] {},
         L"gives no direction"},
        {"a line of no length", good,
         [] { WorkingVolumeLineTable[0].EndPoint = WorkingVolumeLineTable[0].StartPoint; },
         L"gives no direction"},
        {"more sector angles than ring nodes", good,
         [] { WorkingVolumeLineTable[0].SectionPointAngles.resize(5); }, L"end ring is missing"},
        {"no end ring", good, [] { WorkingVolumeLineTable[0].EndRingNodeIds[0].reset(); },
         L"end ring is missing"},
    };
    const gp_Pln unset(gp_Pnt(1, 2, 3), gp_Dir(0, 1, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetVolumeLines();
        host.view.Clear();
        Solid().m_VertexDataVector->clear();
        SecondMirrorLine(0, c.ring);
        c.spoil();
        builder.MirrorPlane1 = builder.MirrorPlane2 = unset;
        builder.MirrorPlanesSet = true;  // left from an earlier request
        builder.AdjustSecondMirrorEnd();
        EXPECT_FALSE(builder.MirrorPlanesSet);
        for (const gp_Pln* plane : {&builder.MirrorPlane1, &builder.MirrorPlane2}) {
            EXPECT_EQ(plane->Location().Distance(unset.Location()), 0.0);
            EXPECT_TRUE(plane->Axis().Direction().IsEqual(unset.Axis().Direction(), 0.0));
        }
        EXPECT_TRUE(Logged(c.why));
        builder.MarkInterfaceFaces();
        EXPECT_TRUE(Solid().m_MirrorFaceMask.empty());
        EXPECT_TRUE(Logged(L"Interface faces not marked"));
    }
    // No second-mirror line: nothing to set.
    ResetVolumeLines();
    WorkingLines(1);
    builder.MirrorPlanesSet = true;
    builder.AdjustSecondMirrorEnd();
    EXPECT_FALSE(builder.MirrorPlanesSet);
}

// --- Degenerate prisms ---

TEST_F(RunnerFinalPassesTest, DegeneratePrismsGoTheOthersKeepTheirOrder) {
    // 600 prisms tagged by number; every third repeats a node (at rotating slots).
    CSolidDataNew& s = Solid();
    for (int i = 0; i < 6; ++i) AddNode(Vec3f(i, 0, 0));
    s.m_HexahedralDataVector->resize(1);
    s.m_TetrahedralDataVector->resize(1);
    std::vector<uint32_t> expectedTags;
    for (int c = 0; c < 600; ++c) {
        CPrismDataNew prism;
        for (int k = 0; k < 6; ++k) prism.m_NodeIndex[k] = k;
        if (c % 3 == 1)
            prism.m_NodeIndex[c % 6] = prism.m_NodeIndex[(c + 1) % 6];
        else
            expectedTags.push_back(c);
        prism.m_Attribute = c;
        s.m_PrismDataVector->push_back(prism);
    }
    s.m_PrismCount = 7;  // stale
    // One face word per cell: the hexahedron's, the prisms' (their numbers), the tetrahedron's.
    s.m_MirrorFaceMask.push_back(0xAAAA);
    for (int c = 0; c < 600; ++c) s.m_MirrorFaceMask.push_back(c);
    s.m_MirrorFaceMask.push_back(0xBBBB);

    builder.RemoveDegeneratePrisms(&s);
    std::vector<uint32_t> tags;
    for (const CPrismDataNew& p : *s.m_PrismDataVector) tags.push_back(p.m_Attribute);
    EXPECT_EQ(tags, expectedTags);
    EXPECT_EQ(s.m_PrismCount, static_cast<int>(s.m_PrismDataVector->size()));
    std::vector<uint32_t> masks = {0xAAAA};
    masks.insert(masks.end(), expectedTags.begin(), expectedTags.end());
    masks.push_back(0xBBBB);
    EXPECT_EQ(s.m_MirrorFaceMask, masks);

    // A null solid, or one without a prism list, is left alone.
    builder.RemoveDegeneratePrisms(nullptr);
    std::unique_ptr<CSolidDataNew> bare(new CSolidDataNew);
    bare->m_PrismCount = 3;
    builder.RemoveDegeneratePrisms(bare.get());
    EXPECT_EQ(bare->m_PrismDataVector, nullptr);
    EXPECT_EQ(bare->m_PrismCount, 3);
}

// --- Interface faces ---

// Two hexahedra along X against the mirror planes x = 0 (plane 1) and y = 0 (plane 2): A the
// unit cube at the origin, B beside it with its far top edge raised (no face of B but its
// bottom runs parallel to a plane) and its far bottom edge lowered by `drop`.
class InterfaceFaces : public RunnerFinalPassesTest {
protected:
    void Build(double drop) {
        // The box numbering of the cell tables: 0 (bx, by, az), 1 (ax, by, az), 2 (ax, by, bz),
        // 3 (bx, by, bz), 4 (bx, ay, az), 5 (ax, ay, az), 6 (ax, ay, bz), 7 (bx, ay, bz).
        const int a[8] = {AddNode(Vec3f(1, 1, 0)), AddNode(Vec3f(0, 1, 0)), AddNode(Vec3f(0, 1, 1)),
                          AddNode(Vec3f(1, 1, 1)), AddNode(Vec3f(1, 0, 0)), AddNode(Vec3f(0, 0, 0)),
                          AddNode(Vec3f(0, 0, 1)), AddNode(Vec3f(1, 0, 1))};
        const int b[8] = {AddNode(Vec3f(2, 1.5, 0)),   a[0], a[3], AddNode(Vec3f(2, 1.5, 1)),
                          AddNode(Vec3f(2, -drop, 0)), a[4], a[7], AddNode(Vec3f(2, -drop, 1))};
        for (const int* nodes : {a, b}) {
            CHexahedralDataNew cell;
            std::copy(nodes, nodes + 8, cell.m_NodeIndex);
            Solid().m_HexahedralDataVector->push_back(cell);
        }
        Solid().m_HexahedralCount = 2;
        builder.MirrorPlane1 = gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
        builder.MirrorPlane2 = gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
        builder.MirrorPlanesSet = true;
    }
    /// The face bits of cell `c` whose nodes all pass `on`.
    static uint32_t FacesWhere(int c, const std::function<bool(const Vec3f&)>& on) {
        const CHexahedralDataNew& cell = (*Solid().m_HexahedralDataVector)[c];
        uint32_t bits = 0;
        for (int f = 0; f < 6; ++f) {
            bool all = true;
            for (int k = 0; k < 4; ++k)
                all =
                    all &&
                    on((*Solid()
                             .m_VertexDataVector)[cell.m_NodeIndex[PG3Data::m_HexFaceIndex[f][k]]]);
            if (all) bits |= 1u << f;
        }
        return bits;
    }
};

// A face whose nodes all lie on one plane is flagged, and its nodes carry their planes; a
// face of the neighbour with a node off the plane is flagged only when it turns from the
// plane by 5 degrees or less.
TEST_F(InterfaceFaces, FlagsFacesOnThePlanesAndGrowsWithinFiveDegrees) {
    const auto onX0 = [](const Vec3f& x) { return x.x == 0; };
    const auto onY0 = [](const Vec3f& x) { return x.y == 0; };
    const auto bottomOfB = [](const Vec3f& x) { return x.y <= 0; };
    const struct {
        const char* name;
        double drop;
        bool bottomOfBFlagged;
        uint8_t droppedByte;  // of the lowered nodes
    } cases[] = {
        {"flat", 0.0, true, 2},
        {"within the tolerance", 0.009, true, 2},
        {"3 degrees off", std::tan(3 * kDegree), true, 0},
        {"4.9 degrees off", std::tan(4.9 * kDegree), true, 0},
        {"5.1 degrees off", std::tan(5.1 * kDegree), false, 0},
        {"10 degrees off", std::tan(10 * kDegree), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Solid().m_VertexDataVector->clear();
        Solid().m_HexahedralDataVector->clear();
        Build(c.drop);
        builder.MarkInterfaceFaces();
        const std::vector<uint32_t>& masks = Solid().m_MirrorFaceMask;
        ASSERT_EQ(masks.size(), 2u);
        EXPECT_EQ(masks[0], FacesWhere(0, onX0) | FacesWhere(0, onY0));
        EXPECT_NE(FacesWhere(0, onX0), 0u);
        EXPECT_EQ(masks[1], c.bottomOfBFlagged ? FacesWhere(1, bottomOfB) : 0u);
        ASSERT_NE(Solid().m_pVertexFlag, nullptr);
        const std::vector<uint8_t>& bytes = *Solid().m_pVertexFlag;
        ASSERT_EQ(bytes.size(), static_cast<size_t>(Nodes()));
        const std::vector<Vec3f>& x = *Solid().m_VertexDataVector;
        for (int i = 0; i < Nodes(); ++i) {
            const uint8_t expected =
                x[i].y < 0 ? c.droppedByte
                           : static_cast<uint8_t>((x[i].x == 0 ? 1 : 0) | (x[i].y == 0 ? 2 : 0));
            EXPECT_EQ(bytes[i], expected) << i;
        }
        // The face relation was only the pass's.
        for (const CHexahedralDataNew& cell : *Solid().m_HexahedralDataVector)
            for (int f = 0; f < 6; ++f) EXPECT_EQ(cell.GetNeighbor(f), nullptr);
    }
}

}  // namespace
}  // namespace geoweave_test
