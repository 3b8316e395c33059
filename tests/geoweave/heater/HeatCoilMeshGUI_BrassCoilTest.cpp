// The heating coil with a brass sleeve: the coil part's radii, the refusals, what the heater
// and the sleeve receive, and the validity of whole coils.
#include "CoilMeshOracles.h"
#include "heater/internal/BrassCoil.h"
#include "heater/internal/CoilCells.h"

namespace {

using heaterfix::Parts;

// A sleeved coil: r1 = 1, r2 = 2, r3 = 3.5 with a shell of 1, four sectors, one open zone of
// lead 3 and two turns on a line of 7, from the origin down z.
struct BrassArgs {
    bool reverseWinding = false;
    int ringDivision = 4;
    Vec3f axis{0, 0, -1}, origin{0, 0, 0}, angleReference{5, 0, 0};
    int remainderMode = 2;
    double innerDiameter = 2.0, outerDiameter = 4.0, sleeveDiameter = 7.0;
    double shellThickness = 1.0, wireWidth = 1.0, lineLength = 7.0;
    std::vector<double> coreFractions{1, 0.5, 0}, tubeFractions{1, 2.0 / 3.0, 1.0 / 3.0, 0};
    std::vector<double> shellFractions{1, 0}, bandFractions{1, 0};
    std::vector<double> leads{3};
    std::vector<int> turnCounts{2};

    BrassArgs() = default;
    BrassArgs(std::vector<double> l, std::vector<int> n, double length)
        : lineLength(length), leads(std::move(l)), turnCounts(std::move(n)) {}
    bool Build(CArray<CSolidDataNew*>& solids) const {
        return HeatCoilMeshGUI().CreateSolidForHeatCoilWithBrass(
            solids, reverseWinding, ringDivision, axis, origin, angleReference, remainderMode,
            innerDiameter, outerDiameter, sleeveDiameter, shellThickness, wireWidth, lineLength,
            coreFractions, tubeFractions, shellFractions, bandFractions, leads, turnCounts);
    }
};

TEST(BrassCoilRadii, TheShellThenTheBandEvenlyDividedDownToTheTube) {
    const struct {
        const char* name;
        double r3, s;
        std::vector<double> shell, band, radii;
        int shellIndex;
    } cases[] = {
        {"the caller's lists", 3.5, 1, {1, 0}, {1, 0}, {3.5, 2.5, 2}, 1},
        {"a shell of two intervals", 3.5, 1, {1, 0.5, 0}, {1, 0}, {3.5, 3, 2.5, 2}, 2},
        // r3 - s = 3.5 lies above (r2 + r3) / 2 = 3.
        {"a band of two intervals", 4, 0.5, {1, 0}, {1, 0.5, 0}, {4, 3.5, 2.75, 2}, 1},
        {"a shell down to the tube", 3, 1, {1, 0}, {1, 0}, {3, 2}, 1},
    };
    for (const auto& c : cases) {
        int shellIndex = -1;
        const std::vector<double> radii =
            heater_internal::BrassCoilRadii(2.0, c.r3, c.s, c.shell, c.band, shellIndex);
        ASSERT_EQ(radii.size(), c.radii.size()) << c.name;
        for (size_t i = 0; i < radii.size(); ++i)
            EXPECT_DOUBLE_EQ(radii[i], c.radii[i]) << c.name << ", radius " << i;
        EXPECT_EQ(shellIndex, c.shellIndex) << c.name;
    }
}

TEST(BrassCoilBuilder, RefusesBadSleevesAndLongWindingsLeavingTheSolidsFresh) {
    HostViewScope host;
    const struct {
        const char* name;
        void (*change)(BrassArgs&);
        const char* logged;  // empty: no log line
    } cases[] = {
        {"no shell", [](BrassArgs& a) { a.shellThickness = 0; }, "shell thickness 0"},
        {"sleeve inside the tube", [](BrassArgs& a) { a.sleeveDiameter = 4; }, "sleeve radius 2"},
        {"shell reaching into the tube", [](BrassArgs& a) { a.shellThickness = 1.6; }, "reaches"},
        {"a shell list of one entry", [](BrassArgs& a) { a.shellFractions = {1}; }, "fewer than 2"},
        {"shell radii out of order",
         [](BrassArgs& a) {
             a.shellFractions = {1, 0.3, 0.6, 0};
         },
         "not below"},
        {"two sectors", [](BrassArgs& a) { a.ringDivision = 2; }, "ring division 2"},
        {"a lead below the wire", [](BrassArgs& a) { a.leads = {0.9}; }, "below the wire width"},
        {"remainder mode 3", [](BrassArgs& a) { a.remainderMode = 3; }, "remainder mode 3"},
        {"a winding 0.002 too long", [](BrassArgs& a) { a.lineLength = 6.998; }, "longer"},
    };
    for (const auto& c : cases) {
        host.view.Clear();
        BrassArgs a;
        c.change(a);
        Parts parts(3);
        EXPECT_FALSE(a.Build(parts.solids)) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(heaterfix::IsFresh(parts[i])) << c.name << i;
        const std::vector<std::string> lines = heaterfix::LogLines(host.view);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << c.name << ": " << lines[0];
    }
    // A shell that ends exactly on the tube is accepted: it leaves no band.
    BrassArgs a;
    a.sleeveDiameter = 6.0;
    Parts parts(3);
    EXPECT_TRUE(a.Build(parts.solids));
}

TEST(BrassCoilCells, TheShellOfEachTurnIsTheHeaterAndEverythingElseOfTheCoilPartTheSleeve) {
    const int N = 4;
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        int remainderMode;
        double sleeveDiameter;
        int heaterHexahedra, sleeveHexahedra, sleevePrisms, tubeHexahedra;
    } cases[] = {
        // n N from the wire slabs' band, 2N (n - 1) from the gaps, 2 (N - 1) and 4 prisms from
        // each wedge; each of the tube part's three intervals has every slab, its wedges N - 1
        // hexahedra each.
        {"one open turn", {3}, {1}, 4, 2, 7, 4, 4 + 12, 8, 3 * (4 + 6)},
        {"three open turns", {3}, {3}, 10, 2, 7, 12, 12 + 16 + 12, 8, 3 * (12 + 8 + 6)},
        // The wedges 6 hexahedra and 2 prisms each.
        {"one closed zone of two turns", {1}, {2}, 3, 2, 7, 8, 8 + 12, 4, 3 * (8 + 6)},
        // Three filler slabs after the winding, in every part but the heater.
        {"three fillers", {1}, {2}, 5.5, 0, 7, 8, 8 + 12 + 6 * N, 4, 3 * (8 + 6) + 3 * 3 * N},
        // A shell down to the tube: the wire slabs are wholly the heater's.
        {"no band", {3}, {1}, 4, 2, 6, 4, 6, 4, 3 * (4 + 6)},
    };
    for (const auto& c : cases) {
        BrassArgs a(c.leads, c.turns, c.lineLength);
        a.remainderMode = c.remainderMode;
        a.sleeveDiameter = c.sleeveDiameter;
        Parts parts(3);
        ASSERT_TRUE(a.Build(parts.solids)) << c.name;
        EXPECT_EQ(parts[2]->m_HexahedralCount, c.heaterHexahedra) << c.name;
        EXPECT_EQ(parts[2]->m_PrismCount + parts[2]->m_PyramidCount + parts[2]->m_TetrahedralCount,
                  0)
            << c.name;
        EXPECT_EQ(parts[3]->m_HexahedralCount, c.sleeveHexahedra) << c.name;
        EXPECT_EQ(parts[3]->m_PrismCount, c.sleevePrisms) << c.name;
        EXPECT_EQ(parts[1]->m_HexahedralCount, c.tubeHexahedra) << c.name;
        EXPECT_TRUE(heaterfix::EveryNodeUsed(parts[2])) << c.name;
        EXPECT_TRUE(heaterfix::EveryNodeUsed(parts[3])) << c.name;
    }
}

TEST(BrassCoilCells, AShellIndexOfZeroLeavesTheHeaterEmpty) {
    std::string why;
    heater_internal::CoilLayout layout;
    heater_internal::CoilArguments a = heaterfix::CoilArgs();
    ASSERT_EQ(heater_internal::LayOutCoil(a, layout, why),
              heater_internal::CoilLayoutResult::kLaidOut);
    Parts parts(3);
    heater_internal::CoilCellTargets targets;
    for (int i = 0; i < 4; ++i) targets.solids[i] = parts[i];
    targets.brass = true;
    targets.shellIndex = 0;
    HeatCoilMeshGUI tool;
    heater_internal::MeshCoil(tool, targets, false, layout);
    EXPECT_EQ(parts[2]->m_VertexDataVectorCount, 0);
    EXPECT_EQ(parts[2]->m_HexahedralCount, 0);
    // One open zone of two turns: 5 slabs of 4 sectors, 2 prisms in each wedge.
    EXPECT_EQ(parts[3]->m_HexahedralCount + parts[3]->m_PrismCount, 5 * 4 + 2);
    EXPECT_TRUE(heaterfix::EveryNodeUsed(parts[3]));
}

TEST(BrassCoilCells, EveryKindOfWindingGivesValidPartsThatCombineIntoTheElement) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        int remainderMode;
        std::vector<double> shellFractions, bandFractions;
    } cases[] = {
        {"open zone", {3}, {3}, 10, 2, {1, 0}, {1, 0}},
        {"closed zone", {1}, {3}, 4, 2, {1, 0}, {1, 0}},
        {"open then closed", {3, 1}, {2, 2}, 9, 2, {1, 0.5, 0}, {1, 0}},
        {"closed then open", {1, 3}, {2, 1}, 6, 2, {1, 0}, {1, 0.5, 0}},
        {"two open zones", {3, 2}, {1, 2}, 8, 2, {1, 0}, {1, 0}},
        {"fillers after", {3}, {2}, 9.5, 0, {1, 0}, {1, 0}},
        {"fillers before", {1, 3}, {2, 1}, 8.2, 1, {1, 0}, {1, 0}},
        {"fillers both sides", {3, 1}, {1, 2}, 9, 2, {1, 0}, {1, 0}},
        {"centred", {3}, {2}, 7.05, 2, {1, 0}, {1, 0}},
        {"fitted, 0.0005 long", {3}, {2}, 6.9995, 2, {1, 0}, {1, 0}},
    };
    for (const auto& c : cases)
        for (bool reverse : {false, true}) {
            BrassArgs a(c.leads, c.turns, c.lineLength);
            a.remainderMode = c.remainderMode;
            a.reverseWinding = reverse;
            a.shellFractions = c.shellFractions;
            a.bandFractions = c.bandFractions;
            Parts parts(3);
            ASSERT_TRUE(a.Build(parts.solids)) << c.name;
            // Every part has the fillers: the element is the whole cylinder of the sleeve.
            heaterfix::ExpectSoundCoil(parts.solids, {4, 1.0, 3.5, c.lineLength, c.lineLength},
                                       std::string(c.name) + (reverse ? ", reversed" : ""));
        }
    // Away from the origin along a tilted axis: the same element, turned into place.
    BrassArgs a({3, 1}, {1, 2}, 9);
    a.origin = Vec3f(5, -3, 1);
    a.axis = Vec3f(1, 2, -2);
    a.angleReference = Vec3f(9, -3, 1);
    Parts parts(3);
    ASSERT_TRUE(a.Build(parts.solids));
    heaterfix::ExpectSoundCoil(parts.solids, {4, 1.0, 3.5, 9.0, 9.0}, "tilted axis");
}

}  // namespace
