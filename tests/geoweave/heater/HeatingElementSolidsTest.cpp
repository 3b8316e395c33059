// Heating-element solids of the runner request: which lines are elements, the frame each is
// built in, what goes to the builders, and where the parts end up.
#include <cmath>
#include <random>

#include "../channels/ChannelFixture.h"
#include "HeaterFixture.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "common/VolumeMeshCheck.h"
#include "heater/internal/HeaterParts.h"
#include "heater/internal/HeatingElementSolids.h"
#include "trellis/GeometryPrimitives.h"

namespace {

using heaterfix::LogLines;
using heaterfix::TableCodes;

// Builders that record their arguments and leave the parts empty (cut to their counts).
struct Recorder : heater_internal::ElementBuilders {
    struct Call {
        int kind;
        int segments = 0;
        bool winding = false;
        Vec3f axis, start, seam;
        double length = 0.0;
        std::vector<double> leads;
        std::vector<int> counts;
    };
    std::vector<Call> calls;
    double refusedD0 = -1.0;  // a call with this first diameter answers false

    bool Record(CArray<CSolidDataNew*>& parts, Call call, double d0) {
        calls.push_back(call);
        for (int p = 0; p < parts.GetSize(); ++p) heater_internal::CutToCounts(*parts[p]);
        return d0 != refusedD0;
    }
    bool Tube(CArray<CSolidDataNew*>& parts, int segments, int, Vec3f axis, Vec3f start, Vec3f seam,
              double d0, double, double, double length, std::vector<double>, std::vector<double>,
              std::vector<double>) override {
        return Record(parts, {1, segments, false, axis, start, seam, length, {}, {}}, d0);
    }
    bool Coil(CArray<CSolidDataNew*>& parts, bool winding, int, Vec3f axis, Vec3f start, Vec3f seam,
              int, double d0, double, double, double, double length, std::vector<double>,
              std::vector<double>, std::vector<double>, std::vector<double> leads,
              std::vector<int> counts) override {
        return Record(parts, {2, 0, winding, axis, start, seam, length, leads, counts}, d0);
    }
    bool BrassCoil(CArray<CSolidDataNew*>& parts, bool winding, int, Vec3f axis, Vec3f start,
                   Vec3f seam, int, double d0, double, double, double, double, double length,
                   std::vector<double>, std::vector<double>, std::vector<double>,
                   std::vector<double>, std::vector<double> leads,
                   std::vector<int> counts) override {
        return Record(parts, {3, 0, winding, axis, start, seam, length, leads, counts}, d0);
    }
};

// Frees a heating-part table with its placeholders and parts.
void FreeTable(GHashTable*& table) { heater_internal::FreeHeatingPartTable(table); }

class HeatingElementSolidsTest : public ::testing::Test {
protected:
    void SetUp() override {
        geoweave_test::ResetVolumeLines();
        PipeMeshBuilder defaults;  // fills GlobalSectionRadiusSteps
        SolidMeshUnderConstruction = InitialSolidDataNew(0);
        RequestRingCutNumber = 6;
    }
    void TearDown() override {
        FreeTable(table);
        DeleteSolidDataNew(SolidMeshUnderConstruction, true);
        SolidMeshUnderConstruction = nullptr;
        geoweave_test::ResetVolumeLines();
        RequestRingCutNumber = 0;
    }

    // An element line from a to b with its seam points; the list as given.
    static VolumeLines_Vexel& Element(Vec3f a, Vec3f b, int kind, std::vector<double> dims,
                                      Vec3f seamA, Vec3f seamB) {
        VolumeLines_Vexel line;
        line.StartPoint = a;
        line.EndPoint = b;
        line.LineKind = 2;
        line.HeatingKind = kind;
        line.HeatFit = true;
        line.HeatDims = std::move(dims);
        line.SectionStartPoints[0] = seamA;
        line.SectionStartPoints[1] = seamB;
        WorkingVolumeLineTable.Add(line);
        return WorkingVolumeLineTable[WorkingVolumeLineTable.GetSize() - 1];
    }

    // A tube along +z from the origin, 20 long, its seams on +x.
    static VolumeLines_Vexel& ZTube(std::vector<double> dims = {2, 4, 6, 0, 0, 1}) {
        return Element(Vec3f(0, 0, 0), Vec3f(0, 0, 20), 1, std::move(dims), Vec3f(3, 0, 0),
                       Vec3f(3, 0, 20));
    }

    void Build() { heater_internal::BuildHeatingElementSolids(table, recorder); }

    GHashTable* table = nullptr;
    Recorder recorder;
    HostViewScope host;
};

TEST_F(HeatingElementSolidsTest, TubeCoreJoinsTheSolidAndItsOtherPartsGoToTheTable) {
    ZTube();
    // A table that holds an entry already keeps it.
    table = g_hash_table_new(nullptr, nullptr);
    auto* earlier = new CSurfaceData;
    earlier->m_State = CSurfaceData::kHeatingPart;
    earlier->m_DomainCode = 7;
    CSolidDataNew* earlierPart = InitialSolidDataNew(7);
    g_hash_table_insert(table, earlier, earlierPart);

    COCCGeometry().BuildHeatingElementSolids(table);

    EXPECT_EQ(TableCodes(table), (std::vector<int>{0, 7, 201}));
    // The core part (radius d0 / 2 = 1 round the axis) is all the solid now holds.
    CSolidDataNew* solid = SolidMeshUnderConstruction;
    ASSERT_GT(solid->m_VertexDataVectorCount, 0);
    EXPECT_GT(solid->m_HexahedralCount + solid->m_PrismCount, 0);
    for (int k = 0; k < solid->m_VertexDataVectorCount; ++k) {
        const Vec3f& p = (*solid->m_VertexDataVector)[static_cast<size_t>(k)];
        EXPECT_LE(std::hypot(p.x, p.y), 1.0 + 1e-9);
        EXPECT_GE(p.z, -1e-9);
        EXPECT_LE(p.z, 20.0 + 1e-9);
    }
}

TEST_F(HeatingElementSolidsTest, CoilPartsCarryTheirKindsCodes) {
    struct Case {
        int kind;
        std::vector<double> dims;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {2, {2, 4, 1, 0, 1, 3, 2, 0, 0, 1}, {0, 2, 201}},
        {3, {2, 4, 6, 1, 0, 1, 3, 2, 0, 0, 1}, {0, 4, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FreeTable(table);
        WorkingVolumeLineTable.RemoveAll();
        Element(Vec3f(0, 0, 0), Vec3f(0, 0, 20), c.kind, c.dims, Vec3f(3, 0, 0), Vec3f(3, 0, 20));
        Build();
        EXPECT_EQ(TableCodes(table), c.codes);
    }
}

// The coils through their own builders: a coil without and one with a brass sleeve, each
// list in the layout the request reads, give their parts with every cell positive.
TEST_F(HeatingElementSolidsTest, RealCoilsAreMeshedIntoTheirParts) {
    struct Case {
        int kind;
        std::vector<double> dims;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {2, {2, 4, 1, 0.5, 1, 2, 3, 0, 0, 1}, {0, 2, 201}},
        {3, {2, 4, 6, 0.5, 0.5, 1, 2, 3, 0, 0, 1}, {0, 4, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        FreeTable(table);
        WorkingVolumeLineTable.RemoveAll();
        Element(Vec3f(0, 0, 0), Vec3f(0, 0, 20), c.kind, c.dims, Vec3f(3, 0, 0), Vec3f(3, 0, 20));
        COCCGeometry().BuildHeatingElementSolids(table);
        ASSERT_EQ(TableCodes(table), c.codes);
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, &value)) {
            const auto* part = static_cast<const CSolidDataNew*>(value);
            EXPECT_GT(part->m_HexahedralCount + part->m_PrismCount, 0);
            // The coil part alone need not be closed (its wire starts between two of its own
            // cells), so only node numbers and orientation are asked of every part here.
            const std::string fault = volumecheck::Check(part).fault;
            EXPECT_EQ(fault.find("not positive"), std::string::npos) << fault;
            EXPECT_EQ(fault.find("names node"), std::string::npos) << fault;
        }
    }
}

TEST_F(HeatingElementSolidsTest, ElementIsBuiltFromTheEndItsDirectionLeaves) {
    // Stored direction -z: built from (0, 0, 10) down, the seam searched round the end's
    // seam point, whose turned positions include the reference direction +x.
    const double c60 = std::cos(M_PI / 3), s60 = std::sin(M_PI / 3);
    Element(Vec3f(0, 0, 0), Vec3f(0, 0, 10), 1, {2, 4, 6, 0, 0, -1}, Vec3f(0, 3, 0),
            Vec3f(3 * c60, 3 * s60, 10));
    Build();
    ASSERT_EQ(recorder.calls.size(), 1u);
    const Recorder::Call& call = recorder.calls[0];
    EXPECT_EQ(call.start, Vec3f(0, 0, 10));
    EXPECT_EQ(call.axis, Vec3f(0, 0, -1));
    EXPECT_NEAR(call.seam.distance(Vec3f(3, 0, 10)), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(call.length, 10.0);
}

TEST_F(HeatingElementSolidsTest, SeamTurnsTowardsTheReferenceDirection) {
    // Along y or z the reference is x, along x it is y, otherwise the axis crossed with the
    // nearest coordinate axis (x first of equals). Each seam point given is a sixth of a turn
    // off the expected seam.
    const double r = 2.0;
    const Vec3f diagonal = Vec3f(1, 1, 1) / std::sqrt(3.0);
    Vec3f across = diagonal.cross(Vec3f(1, 0, 0));
    across.normalize();
    const struct {
        const char* name;
        Vec3f axis, expected;
    } cases[] = {{"x", Vec3f(1, 0, 0), Vec3f(0, r, 0)},
                 {"y", Vec3f(0, 1, 0), Vec3f(r, 0, 0)},
                 {"z", Vec3f(0, 0, 1), Vec3f(r, 0, 0)},
                 {"diagonal", diagonal, across * r}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkingVolumeLineTable.RemoveAll();
        recorder.calls.clear();
        double m[4][4];
        GetRotateMatricesByArbitraryAxis(Vec3f(), c.axis, M_PI / 3, m);
        const Vec3f seam = RotateVertexByArbitraryAxis(c.expected, m);
        Element(Vec3f(), c.axis * 10.0, 1, {2, 4, 6, c.axis.x, c.axis.y, c.axis.z}, seam,
                seam + c.axis * 10.0);
        Build();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_NEAR(recorder.calls[0].seam.distance(c.expected), 0.0, 1e-9);
        FreeTable(table);
    }
}

TEST_F(HeatingElementSolidsTest, BuilderArgumentsFromTheList) {
    // Tube slabs: the integer part of length / d0, at least one.
    for (const auto& c : {std::pair<double, int>{1.5, 1}, {7.0, 3}}) {
        SCOPED_TRACE(c.first);
        WorkingVolumeLineTable.RemoveAll();
        recorder.calls.clear();
        Element(Vec3f(), Vec3f(0, 0, c.first), 1, {2, 4, 6, 0, 0, 1}, Vec3f(3, 0, 0),
                Vec3f(3, 0, c.first));
        Build();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].segments, c.second);
        FreeTable(table);
    }
    // Winding flags, and counts read as (count * 10 + 1) / 10.
    for (const auto& c :
         {std::pair<double, bool>{1.0, true}, {0.9995, true}, {0.998, false}, {0.0, false}}) {
        SCOPED_TRACE(c.first);
        WorkingVolumeLineTable.RemoveAll();
        recorder.calls.clear();
        Element(Vec3f(), Vec3f(0, 0, 20), 2, {2, 4, 1, 0, c.first, 3, 2, 2.9999, 1, 0, 0, 1},
                Vec3f(3, 0, 0), Vec3f(3, 0, 20));
        Build();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].winding, c.second);
        EXPECT_EQ(recorder.calls[0].leads, (std::vector<double>{3, 2}));
        EXPECT_EQ(recorder.calls[0].counts, (std::vector<int>{3, 1}));
        FreeTable(table);
    }
}

TEST_F(HeatingElementSolidsTest, LinesThatAreNotBuiltLeaveNothingBehind) {
    // Line 0 is refused by its builder, line 1 has a coil list of the wrong length, lines 2
    // and 3 miss one of the marks; line 4 is built.
    ZTube({99, 4, 6, 0, 0, 1});
    Element(Vec3f(), Vec3f(0, 0, 20), 2, {2, 4, 1, 0, 1, 3, 2, 0, 0, 1, 5}, Vec3f(3, 0, 0),
            Vec3f(3, 0, 20));
    ZTube().HeatFit = false;
    ZTube().LineKind = 0;
    ZTube();
    recorder.refusedD0 = 99;
    Build();
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(TableCodes(table), (std::vector<int>{0, 201}));
    const std::vector<std::string> log = LogLines(host.view);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("line 0: the element builder refused it"), std::string::npos);
    EXPECT_NE(log[1].find("line 1: 11 heating entries"), std::string::npos);
}

TEST_F(HeatingElementSolidsTest, RingCutNumberBelowThreeBuildsNothing) {
    ZTube();
    RequestRingCutNumber = 2;
    Build();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(table, nullptr);
    ASSERT_EQ(LogLines(host.view).size(), 1u);
}

TEST_F(HeatingElementSolidsTest, RunnerRingAtTheElementIsAlignedBeforeTheMerge) {
    // A runner leaves the element's start along +x; its end ring (the request's ring cut
    // number and section steps) turns from its seam on +y in the plane x = 0.
    Element(Vec3f(0, 0, 0), Vec3f(0, 0, 20), 1, {2, 4, 6, 0, 0, 1}, Vec3f(0, 3, 0),
            Vec3f(0, 3, 20));
    VolumeLines_Vexel runner;
    runner.EndPoint = Vec3f(10, 0, 0);
    runner.SectionStartPoints[0] = Vec3f(0, 3, 0);
    WorkingVolumeLineTable.Add(runner);
    std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    const double delta = 2.0 * M_PI / RequestRingCutNumber;
    for (size_t s = 0; s + 1 < GlobalSectionRadiusSteps.size(); ++s)
        for (int k = 0; k < RequestRingCutNumber; ++k) {
            const double r = 3.0 * GlobalSectionRadiusSteps[s];
            nodes.emplace_back(0.004, r * std::cos(k * delta) + 0.01, -r * std::sin(k * delta));
        }
    nodes.emplace_back(0.004, 0.01, 0.0);
    SolidMeshUnderConstruction->m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    Build();
    // Every ring node now lies on the element's ring in its end plane z = 0.
    for (const Vec3f& p : nodes) EXPECT_NEAR(p.z, 0.0, 1e-9);
    EXPECT_NEAR(nodes.back().distance(Vec3f()), 0.0, 1e-12);
}

TEST_F(HeatingElementSolidsTest, RotationMatrixIsTheAxisAngleFormula) {
    std::mt19937 random(63);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    COCCGeometry worker;
    for (int trial = 0; trial < 20; ++trial) {
        const Vec3f p(value(random), value(random), value(random));
        Vec3f axis(value(random), value(random), value(random));
        const double angle = value(random);
        double m[4][4];
        worker.GetRotateMatrixByArbitraryAxis(p, axis, angle, m);
        axis.normalize();
        const double u = axis.x, v = axis.y, w = axis.z, a = p.x, b = p.y, c = p.z;
        const double ct = std::cos(angle), st = std::sin(angle), t = 1 - ct;
        const double expected[4][4] = {
            {u * u + (v * v + w * w) * ct, u * v * t - w * st, u * w * t + v * st,
             (a * (v * v + w * w) - u * (b * v + c * w)) * t + (b * w - c * v) * st},
            {u * v * t + w * st, v * v + (u * u + w * w) * ct, v * w * t - u * st,
             (b * (u * u + w * w) - v * (a * u + c * w)) * t + (c * u - a * w) * st},
            {u * w * t - v * st, v * w * t + u * st, w * w + (u * u + v * v) * ct,
             (c * (u * u + v * v) - w * (a * u + b * v)) * t + (a * v - b * u) * st},
            {0, 0, 0, 1}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 1e-12);
    }
}

}  // namespace
