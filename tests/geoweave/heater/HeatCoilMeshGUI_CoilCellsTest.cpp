// The cells of a heating coil's helical sweep: what each part and solid receives, the core
// part's cells at the axis, and the validity of whole coils of every kind of winding.
#include "CoilMeshOracles.h"
#include "heater/internal/CoilCells.h"

namespace {

using heater_internal::CoilArguments;
using heaterfix::CoilArgs;
using heaterfix::Parts;

// The coil of CoilArgs with every part one radius interval thick.
CoilArguments OneInterval(std::vector<double> leads, std::vector<int> turns, double lineLength) {
    CoilArguments a = CoilArgs(std::move(leads), std::move(turns), lineLength);
    a.tubeFractions = {1, 0};
    return a;
}

struct Counts {
    int hexahedra, prisms, pyramids, tetrahedra;
};

Counts CountsOf(const CSolidDataNew* s) {
    return {s->m_HexahedralCount, s->m_PrismCount, s->m_PyramidCount, s->m_TetrahedralCount};
}

// The core nodes of a coil built round the z axis: seam mid nodes lie on the seam plane
// (y = 0, x > 0) at half the radius of the ring next to the axis, centroids strictly between
// two rings.
struct CoreNodes {
    int mids = 0, centroids = 0;
    CoreNodes(const CSolidDataNew* core, const std::vector<double>& radii) {
        const double inner = radii[radii.size() - 2];
        for (int i = 0; i < core->m_VertexDataVectorCount; ++i) {
            const Vec3f& p = (*core->m_VertexDataVector)[static_cast<size_t>(i)];
            const double r = std::hypot(p.x, p.y);
            bool onRing = false;
            for (double ring : radii) onRing = onRing || std::fabs(r - ring) < 1e-9;
            if (std::fabs(p.y) < 1e-9 && std::fabs(p.x - inner / 2.0) < 1e-9)
                ++mids;
            else if (!onRing)
                ++centroids;
        }
    }
};

TEST(HeatCoilCells, TheWireGoesToTheHeaterAndTheRestOfTheCoilPartToSolidThree) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        Counts heater, other;
    } cases[] = {
        // Start and end wedges each 3 hexahedra and 2 prisms, the one wire slab 4 hexahedra.
        {"one open zone of one turn", {3}, {1}, 4, {4, 0, 0, 0}, {6, 4, 0, 0}},
        // The start wedge 3 hexahedra and 1 prism, the end's closing seam the same.
        {"one closed zone of two turns", {1}, {2}, 3, {8, 0, 0, 0}, {6, 2, 0, 0}},
        {"one open zone of two turns", {3}, {2}, 7, {8, 0, 0, 0}, {10, 4, 0, 0}},
        // The closing-seam transition 3 hexahedra and 1 prism.
        {"open then closed", {3, 1}, {1, 1}, 5, {8, 0, 0, 0}, {9, 4, 0, 0}},
        // The entry-wedge transition 3 hexahedra and 1 prism.
        {"closed then open", {1, 3}, {1, 1}, 5, {8, 0, 0, 0}, {9, 4, 0, 0}},
    };
    for (const auto& c : cases) {
        Parts parts(2);
        ASSERT_TRUE(heaterfix::BuildCoil(parts.solids, OneInterval(c.leads, c.turns, c.lineLength)))
            << c.name;
        for (int i : {2, 3}) {
            const Counts want = i == 2 ? c.heater : c.other, got = CountsOf(parts[i]);
            EXPECT_EQ(got.hexahedra, want.hexahedra) << c.name << ", solid " << i;
            EXPECT_EQ(got.prisms, want.prisms) << c.name << ", solid " << i;
            EXPECT_EQ(got.pyramids + got.tetrahedra, 0) << c.name << ", solid " << i;
        }
        // The tube part has the same slabs, all in its own solid.
        const Counts tube = CountsOf(parts[1]);
        EXPECT_EQ(tube.hexahedra, c.heater.hexahedra + c.other.hexahedra) << c.name;
        EXPECT_EQ(tube.prisms, c.other.prisms) << c.name;
        for (int i = 0; i < 4; ++i) {
            const CSolidDataNew* s = parts[i];
            EXPECT_EQ(s->m_HexahedralDataVector->size(), static_cast<size_t>(s->m_HexahedralCount));
            EXPECT_EQ(s->m_PrismDataVector->size(), static_cast<size_t>(s->m_PrismCount));
            EXPECT_EQ(s->m_VertexDataVector->size(),
                      static_cast<size_t>(s->m_VertexDataVectorCount));
        }
    }
}

TEST(HeatCoilCells, APartOfFewerThanTwoRadiiMakesNoCell) {
    Parts parts(2);
    std::string why;
    heater_internal::CoilLayout layout;
    ASSERT_EQ(heater_internal::LayOutCoil(CoilArgs(), layout, why),
              heater_internal::CoilLayoutResult::kLaidOut);
    layout.radii[1].resize(1);
    heater_internal::CoilCellTargets targets;
    for (int i = 0; i < 4; ++i) targets.solids[i] = parts[i];
    HeatCoilMeshGUI tool;
    heater_internal::MeshCoil(tool, targets, false, layout);
    const Counts tube = CountsOf(parts[1]);
    EXPECT_EQ(tube.hexahedra + tube.prisms + tube.pyramids + tube.tetrahedra, 0);
    EXPECT_GT(parts[2]->m_HexahedralCount, 0);
}

TEST(HeatCoilAxisCells, OneSeamMidNodePerOpenTurnSharedByTheSlabsThatMeetIt) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        int mids;
    } cases[] = {
        {"one open turn", {3}, {1}, 4, 1},
        {"two open turns", {3}, {2}, 7, 2},
        {"three open turns", {3}, {3}, 10, 3},
        {"two open zones of two turns", {3, 2.5}, {2, 2}, 12, 4},
        {"one closed zone", {1}, {3}, 4, 0},
        {"closed then open then closed", {1, 3, 1}, {2, 2, 1}, 10, 2},
    };
    for (const auto& c : cases)
        for (bool reverse : {false, true}) {
            Parts parts(2);
            CoilArguments a = CoilArgs(c.leads, c.turns, c.lineLength);
            a.reverseWinding = reverse;
            ASSERT_TRUE(heaterfix::BuildCoil(parts.solids, a)) << c.name;
            const CoreNodes nodes(parts[0], {1.0, 0.0});
            EXPECT_EQ(nodes.mids, c.mids) << c.name << ", reversed " << reverse;
            // A core of two radii has no inner interval to split.
            EXPECT_EQ(nodes.centroids, 0) << c.name << ", reversed " << reverse;
        }
}

TEST(HeatCoilAxisCells, TheInnerIntervalIsSplitAtTheSeamSectorsAndFillersAddPrismsOnly) {
    // One open turn: the start wedge splits one sector, the wire slab two, the end wedge one.
    const struct {
        const char* name;
        double lineLength;
        int extraSlabs;
    } cases[] = {{"fitted", 4, 0}, {"two fillers each side", 7, 4}};
    int fittedPrisms = 0;
    for (const auto& c : cases) {
        Parts parts(2);
        CoilArguments a = CoilArgs({3}, {1}, c.lineLength);
        a.coreFractions = {1, 0.5, 0};
        ASSERT_TRUE(heaterfix::BuildCoil(parts.solids, a)) << c.name;
        const CoreNodes nodes(parts[0], {1.0, 0.5, 0.0});
        EXPECT_EQ(nodes.mids, 1) << c.name;
        EXPECT_EQ(nodes.centroids, 4) << c.name;
        EXPECT_EQ(parts[0]->m_PyramidCount, 4 * 5 + 6) << c.name;  // 5 per split, 6 at the axis
        if (c.extraSlabs == 0) fittedPrisms = parts[0]->m_PrismCount;
        EXPECT_EQ(parts[0]->m_PrismCount, fittedPrisms + c.extraSlabs * 4) << c.name;
    }
}

TEST(HeatCoilCells, EveryKindOfWindingGivesValidPartsThatCombineIntoTheElement) {
    const struct {
        const char* name;
        std::vector<double> leads;
        std::vector<int> turns;
        double lineLength;
        int remainderMode;
        std::vector<double> coreFractions;
        int hanging;  // quadrangles of the tube facing two triangles of a core of two radii
    } cases[] = {
        {"one open turn, core of two radii", {3}, {1}, 4, 2, {1, 0}, 4},
        {"closed zone, core of two radii", {1}, {3}, 4, 2, {1, 0}, 8},
        {"open zone", {3}, {3}, 10, 2, {1, 2.0 / 3.0, 1.0 / 3.0, 0}, 0},
        {"closed zone", {1}, {3}, 4, 2, {1, 0.5, 0}, 0},
        {"open then closed", {3, 1}, {2, 2}, 9, 2, {1, 0.5, 0}, 0},
        {"closed then open", {1, 3}, {2, 1}, 6, 2, {1, 0.5, 0}, 0},
        {"two open zones", {3, 2}, {1, 2}, 8, 2, {1, 0.5, 0}, 0},
        {"open, closed, open", {2.5, 1, 3}, {2, 2, 2}, 14, 2, {1, 0.5, 0}, 0},
        {"fillers after", {3}, {2}, 9.5, 0, {1, 0.5, 0}, 0},
        {"fillers before", {1, 3}, {2, 1}, 8.2, 1, {1, 0.5, 0}, 0},
        {"fillers both sides", {3, 1}, {1, 2}, 9, 2, {1, 0.5, 0}, 0},
        {"centred", {3}, {2}, 7.05, 2, {1, 0.5, 0}, 0},
        {"fitted, 0.0005 long", {3}, {2}, 6.9995, 2, {1, 0.5, 0}, 0},
    };
    for (const auto& c : cases)
        for (bool reverse : {false, true}) {
            Parts parts(2);
            CoilArguments a = CoilArgs(c.leads, c.turns, c.lineLength, c.remainderMode);
            a.reverseWinding = reverse;
            a.coreFractions = c.coreFractions;
            ASSERT_TRUE(heaterfix::BuildCoil(parts.solids, a)) << c.name;
            double total = a.wireWidth;
            for (size_t i = 0; i < c.leads.size(); ++i) total += c.leads[i] * c.turns[i];
            // The tube and coil parts end with the winding unless it was pulled to the ends.
            const double winding = total < c.lineLength - a.wireWidth / 10 ? total : c.lineLength;
            heaterfix::ExpectSoundCoil(parts.solids, {4, 1.0, 3.0, c.lineLength, winding},
                                       std::string(c.name) + (reverse ? ", reversed" : ""),
                                       c.hanging);
        }
    // Away from the origin along a tilted axis: the same element, turned into place.
    Parts parts(2);
    CoilArguments a = CoilArgs({3, 1}, {1, 2}, 9);
    a.coreFractions = {1, 0.5, 0};
    a.origin = Vec3f(5, -3, 1);
    a.axis = Vec3f(1, 2, -2);
    a.angleReference = Vec3f(9, -3, 1);
    ASSERT_TRUE(heaterfix::BuildCoil(parts.solids, a));
    heaterfix::ExpectSoundCoil(parts.solids, {4, 1.0, 3.0, 9.0, 6.0}, "tilted axis");
    // The fewest sectors (one between the two seam sectors) and an odd number.
    for (int n : {3, 7}) {
        Parts ring(2);
        CoilArguments b = CoilArgs({1, 3, 2}, {2, 1, 2}, 10);
        b.ringDivision = n;
        b.coreFractions = {1, 0.5, 0};
        ASSERT_TRUE(heaterfix::BuildCoil(ring.solids, b)) << n;
        heaterfix::ExpectSoundCoil(ring.solids, {n, 1.0, 3.0, 10.0, 10.0},
                                   std::to_string(n) + " sectors");
    }
}

}  // namespace
