// The coil's layout along its line, its zones, its slab schedule, and the refusals of bad
// arguments by both builders.
#include "HeaterFixture.h"

namespace {

using heater_internal::CoilLayout;
using heater_internal::CoilLayoutResult;
using heater_internal::LayOutCoil;
using heaterfix::CoilArgs;
using heaterfix::Parts;

// The remainder, line length less winding, decides the case. A tiny excess such as 6.9995 - 7 =
// -0.0005 still fits with z0 at 0, while -0.002 is refused. A positive remainder below w / 10 is
// centred: 8.1 - 8 = 0.1 is under 0.2, so z0 is -0.05. From w / 10 on, fillers take it up: 10 - 7
// = 3 is split into 1.5 a side in mode 2, goes wholly after the coil in mode 0 and wholly before
// it in mode 1.
TEST(HeatCoilLayout, TheWindingFitsIsCentredOrLeavesRoomForFillers) {
    const struct {
        const char* name;
        double wireWidth, lineLength;  // the winding is 2 x 3 + w
        int remainderMode;
        CoilLayoutResult result;
        // A centred winding also counts as fitting, while one with fillers is neither fitting nor
        // centred.
        bool fits, centred, filler;
        // Heights fall from 0 at the line's start to -lineLength at its end, so z0 is zero or
        // negative.
        double z0;
        // Filler layer heights from top to bottom, both ends included; a side without fillers has
        // an empty list.
        std::vector<double> zBefore, zAfter;
    } cases[] = {
        {"exactly as long", 1, 7, 2, CoilLayoutResult::kLaidOut, true, false, false, 0, {}, {}},
        {"0.0005 too long",
         1,
         6.9995,
         2,
         CoilLayoutResult::kLaidOut,
         true,
         false,
         false,
         0,
         {},
         {}},
        {"0.002 too long", 1, 6.998, 2, CoilLayoutResult::kTooLong, false, false, false, 0, {}, {}},
        {"0.0005 short",
         1,
         7.0005,
         2,
         CoilLayoutResult::kLaidOut,
         true,
         true,
         false,
         -0.00025,
         {},
         {}},
        {"0.1 short of a wide wire",
         2,
         8.1,
         2,
         CoilLayoutResult::kLaidOut,
         true,
         true,
         false,
         -0.05,
         {},
         {}},
        // w / 10 = 0.25 and the remainder both exact: a remainder of w / 10 is not centred.
        {"w/10 short of a 2.5 wire",
         2.5,
         8.75,
         2,
         CoilLayoutResult::kLaidOut,
         false,
         false,
         true,
         -0.125,
         {0, -0.125},
         {-8.625, -8.75}},
        {"3 r1 short, mode 2",
         1,
         10,
         2,
         CoilLayoutResult::kLaidOut,
         false,
         false,
         true,
         -1.5,
         {0, -0.75, -1.5},
         {-8.5, -9.25, -10}},
        {"3 r1 short, mode 0",
         1,
         10,
         0,
         CoilLayoutResult::kLaidOut,
         false,
         false,
         true,
         0,
         {},
         {-7, -7.75, -8.5, -9.25, -10}},
        {"3 r1 short, mode 1",
         1,
         10,
         1,
         CoilLayoutResult::kLaidOut,
         false,
         false,
         true,
         -3,
         {0, -0.75, -1.5, -2.25, -3},
         {}},
    };
    for (const auto& c : cases) {
        heater_internal::CoilArguments a = CoilArgs();
        // The wire width changes both the winding's length and the centring limit: at 2.5 they are
        // 8.5 and 0.25.
        a.wireWidth = c.wireWidth;
        a.lineLength = c.lineLength;
        a.remainderMode = c.remainderMode;
        CoilLayout layout;
        std::string why;
        ASSERT_EQ(LayOutCoil(a, layout, why), c.result) << c.name << ": " << why;
        if (c.result != CoilLayoutResult::kLaidOut) continue;
        EXPECT_EQ(layout.fits, c.fits) << c.name;
        EXPECT_EQ(layout.centred, c.centred) << c.name;
        EXPECT_EQ(layout.filler, c.filler) << c.name;
        EXPECT_NEAR(layout.z0, c.z0, 1e-12) << c.name;
        // kBefore counts intervals, one fewer than the heights: 0, -0.75, -1.5 give 2. An empty
        // list is raised to one height so that it expects 0. In these cases a side gets one
        // interval more than the whole r1 it holds: 3 r1 give 4, 1.5 give 2 and 0.125 gives 1.
        EXPECT_EQ(layout.kBefore + 1, static_cast<int>(std::max<size_t>(c.zBefore.size(), 1)))
            << c.name;
        EXPECT_EQ(layout.kAfter + 1, static_cast<int>(std::max<size_t>(c.zAfter.size(), 1)))
            << c.name;
        // The loop stops at the shorter list so that it cannot read past either; the number of
        // intervals is judged above.
        for (size_t j = 0; j < c.zBefore.size() && j < layout.zBefore.size(); ++j)
            EXPECT_NEAR(layout.zBefore[j], c.zBefore[j], 1e-12) << c.name << ", before " << j;
        for (size_t j = 0; j < c.zAfter.size() && j < layout.zAfter.size(); ++j)
            EXPECT_NEAR(layout.zAfter[j], c.zAfter[j], 1e-12) << c.name << ", after " << j;
        // The last filler heights are the ends exactly.
        if (!layout.zBefore.empty()) {
            // This comparison is exact on purpose: a last height reached by adding up steps could
            // miss z0 by a rounding error.
            EXPECT_EQ(layout.zBefore.back(), layout.z0) << c.name;
        }
        if (!layout.zAfter.empty()) {
            EXPECT_EQ(layout.zAfter.back(), -c.lineLength) << c.name;
        }
    }
}

TEST(HeatCoilLayout, ZonesOfOneLeadMergeEmptyZonesGoAndALeadAtTheWireWidthCloses) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        std::vector<double> wantLeads;
        std::vector<int> wantTurns;
        std::vector<bool> wantClosed;
    } cases[] = {
        {"near leads", {2.0, 2.0005, 3.0}, {2, 3, 1}, {2.0, 3.0}, {5, 1}, {false, false}},
        {"leads 0.002 apart",
         {2.0, 2.002, 3.0},
         {2, 3, 1},
         {2.0, 2.002, 3.0},
         {2, 3, 1},
         {false, false, false}},
        {"an empty zone between", {2.0, 5.0, 2.0005}, {1, 0, 1}, {2.0}, {2}, {false}},
        {"a lead at w",
         {1.0008, 3.0, 0.9995},
         {2, 1, 1},
         {1.0, 3.0, 1.0},
         {2, 1, 1},
         {true, false, true}},
    };
    for (const auto& c : cases) {
        // A line of 30 is longer than the winding of every case, so none is refused as too long.
        const heater_internal::CoilArguments a = CoilArgs(c.leads, c.turns, 30);
        CoilLayout layout;
        std::string why;
        ASSERT_EQ(LayOutCoil(a, layout, why), CoilLayoutResult::kLaidOut) << c.name << ": " << why;
        // The leads are compared exactly, so an average of the merged leads would fail here.
        EXPECT_EQ(layout.leads, c.wantLeads) << c.name;
        EXPECT_EQ(layout.turns, c.wantTurns) << c.name;
        EXPECT_EQ(layout.closed, c.wantClosed) << c.name;
    }
}

// The slab count of one part by the rule of the helical node layers.
int SlabsByRule(const std::vector<int>& turns, const std::vector<bool>& closed, int fillers) {
    // The 2 stands for the start and end slabs, which a winding has whatever its zones are.
    int n = 2 + fillers;
    for (size_t i = 0; i < turns.size(); ++i) {
        const bool last = i + 1 == turns.size();
        // A closed zone has one slab per turn; an open one has a wire slab per turn and a gap
        // between turns, 2 * turns - 1. Each zone but the last adds a transition. Turns 2, 1, 3 as
        // open, closed, open give 2 + 4 + 2 + 5 = 13.
        n += closed[i] ? turns[i] + (last ? 0 : 1) : 2 * turns[i] - (last ? 1 : 0);
    }
    return n;
}

TEST(HeatCoilSchedule, SlabCountsFollowTheRuleForOpenClosedAndLastZonesAndFillers) {
    const struct {
        std::vector<int> turns;
        std::vector<bool> closed;
        int kBefore, kAfter;
        bool everywhere;
    } cases[] = {
        {{1}, {false}, 0, 0, false},         {{4}, {false}, 0, 0, false},
        {{3}, {true}, 0, 0, false},          {{2, 1, 3}, {false, true, false}, 0, 0, false},
        {{2, 2}, {true, true}, 2, 3, false}, {{1, 5}, {true, false}, 1, 0, false},
        {{3, 1}, {false, true}, 2, 2, true},
    };
    for (const auto& c : cases) {
        const heater_internal::CoilSchedule plan = heater_internal::BuildCoilSchedule(
            c.turns, c.closed, c.kBefore, c.kAfter, c.everywhere);
        const int fillers = c.kBefore + c.kAfter;
        EXPECT_EQ(plan.SlabCount(0), SlabsByRule(c.turns, c.closed, fillers));
        // Parts 1 and 2 count the fillers only when everywhere is set. Turns 3 and 1, open then
        // closed, with two fillers a side give 9 + 4 = 13 slabs in all three parts.
        EXPECT_EQ(plan.SlabCount(1), SlabsByRule(c.turns, c.closed, c.everywhere ? fillers : 0));
        EXPECT_EQ(plan.SlabCount(2), plan.SlabCount(1));
    }
    // The order: an open zone of two turns, a closed one, an open one, then the fillers.
    using K = heater_internal::SlabKind;
    const heater_internal::CoilSchedule plan =
        heater_internal::BuildCoilSchedule({2, 1, 1}, {false, true, false}, 2, 1, false);
    std::vector<K> kinds;
    for (const auto& s : plan.slabs) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::kStart, K::kWire, K::kGap, K::kWire, K::kTransition,
                                     K::kClosed, K::kTransition, K::kWire, K::kEnd, K::kAfterFiller,
                                     K::kBeforeFiller, K::kBeforeFiller}));
    // The fillers before the coil stand at the end of the list, so the very last slab must close
    // on the coil's first layer.
    EXPECT_EQ(plan.slabs.back().bottom.rule, heater_internal::LayerRule::kCoilStart);
}

// Each case starts from default arguments and spoils them in one respect, so the text in the log
// line shows which check refused them.
TEST(HeatElementArguments, BadValuesAreRefusedWithALogLineAndTheSolidsLeftFresh) {
    HostViewScope host;
    using Tube = heaterfix::TubeArgs;
    using Coil = heater_internal::CoilArguments;
    const struct {
        const char* says;
        void (*tube)(Tube&);  // null: a coil case
        void (*coil)(Coil&);  // null: a tube case
    } cases[] = {
        {"axial division 0", [](Tube& t) { t.axialDivision = 0; }, nullptr},
        {"ring division 2", [](Tube& t) { t.ringDivision = 2; },
         [](Coil& c) { c.ringDivision = 2; }},
        {"core fractions has 1 entries", [](Tube& t) { t.coreFractions = {1}; },
         [](Coil& c) { c.coreFractions = {1}; }},
        {"inner radius 0", [](Tube& t) { t.innerDiameter = 0; },
         [](Coil& c) { c.innerDiameter = 0; }},
        {"outer radius 1 is not above", [](Tube& t) { t.outerDiameter = 2; },
         [](Coil& c) { c.outerDiameter = 2; }},
        {"heater radius 2 is not above", [](Tube& t) { t.heaterDiameter = 4; }, nullptr},
        {"tube fractions entry 2",
         [](Tube& t) {
             // Fractions have to fall from 1 to 0; entry 2, counted from zero, rises from 0.3 to
             // 0.6.
             t.tubeFractions = {1, 0.3, 0.6, 0};
         },
         [](Coil& c) {
             c.tubeFractions = {1, 0.3, 0.6, 0};
         }},
        {"line length 0", [](Tube& t) { t.lineLength = 0; }, nullptr},
        {"axis (0, 0, 0)", [](Tube& t) { t.axis = Vec3f(); }, [](Coil& c) { c.axis = Vec3f(); }},
        {"angle reference (0, 0, 4) lies on the axis",
         [](Tube& t) { t.angleReference = Vec3f(0, 0, 4); },
         [](Coil& c) { c.angleReference = Vec3f(0, 0, 4); }},
        {"remainder mode 3", nullptr, [](Coil& c) { c.remainderMode = 3; }},
        {"2 leads and 1 turn counts", nullptr,
         [](Coil& c) {
             // The default has a single turn count, so a second lead leaves the two lists unequal
             // in length.
             c.leads = {3, 4};
         }},
        {"0 leads and 0 turn counts", nullptr, [](Coil& c) { c.leads = {}, c.turnCounts = {}; }},
        {"lead 0 (0.5) is below the wire width 1", nullptr, [](Coil& c) { c.leads = {0.5}; }},
        {"turn count 1 (-1) is negative", nullptr,
         [](Coil& c) {
             // Both leads are equal, so merging first would give 2 - 1 = 1 turn and hide the
             // negative count. Zero is allowed for a zone as long as another has turns.
             c.leads = {3, 3}, c.turnCounts = {2, -1};
         }},
        {"no zone has a turn", nullptr, [](Coil& c) { c.turnCounts = {0}; }},
        {"wire width 0", nullptr, [](Coil& c) { c.wireWidth = 0; }},
        {"coil thickness -1", nullptr, [](Coil& c) { c.coilThickness = -1; }},
    };
    for (const auto& c : cases) {
        for (int kind : {1, 2}) {
            // Kind 1 is the tube and kind 2 the coil; a null function means the case does not
            // apply to that builder.
            if ((kind == 1 && !c.tube) || (kind == 2 && !c.coil)) continue;
            // The log is emptied before each build, so the single line expected below belongs to
            // this case alone.
            host.view.Clear();
            Parts parts(kind);
            bool built;
            if (kind == 1) {
                Tube t;
                c.tube(t);
                built = t.Build(parts.solids);
            } else {
                Coil a = CoilArgs();
                c.coil(a);
                built = heaterfix::BuildCoil(parts.solids, a);
            }
            EXPECT_FALSE(built) << c.says;
            for (int i = 0; i < parts.solids.GetSize(); ++i)
                EXPECT_TRUE(heaterfix::IsFresh(parts[i])) << c.says << ", kind " << kind;
            const std::vector<std::string> lines = heaterfix::LogLines(host.view);
            // The count is asserted before lines[0] is read, because an empty log has no first
            // line.
            ASSERT_EQ(lines.size(), 1u) << c.says << ", kind " << kind;
            EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        }
    }
}

}  // namespace
