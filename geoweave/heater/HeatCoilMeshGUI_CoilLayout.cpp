// The heating coil without a brass sleeve: its arguments, its layout along the axis in zones
// of constant lead, the schedule of its slabs, and the builder that runs them.
#include <cmath>
#include <sstream>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/CoilCells.h"
#include "heater/internal/CoilLayers.h"
#include "heater/internal/CoilLayout.h"
#include "heater/internal/HeaterParts.h"

namespace heater_internal {

namespace {

// Leads closer than this are one lead; a lead this close to the wire width closes its zone;
// a winding this much longer than its line still fits.
constexpr double kLeadTolerance = 0.001;

// What is wrong with the winding's own arguments; empty when nothing.
std::string WindingFault(const CoilArguments& a) {
    // Only the first fault found is reported. The negated comparisons also refuse a NaN, which
    // fails any ordering test.
    std::ostringstream why;
    const double w = a.wireWidth;
    if (a.remainderMode < 0 || a.remainderMode > 2)
        why << "remainder mode " << a.remainderMode << " is not 0, 1 or 2";
    else if (!(w > 0.0) || !std::isfinite(w))
        why << "wire width " << w << " is not positive";
    else if (!(a.coilThickness > 0.0) || !std::isfinite(a.coilThickness))
        why << "coil thickness " << a.coilThickness << " is not positive";
    else if (a.leads.empty() || a.leads.size() != a.turnCounts.size())
        why << a.leads.size() << " leads and " << a.turnCounts.size()
            << " turn counts: one of each per zone";
    // Returning here keeps the loop below in bounds, since it reads turnCounts at the index of
    // leads.
    if (!why.str().empty()) return why.str();
    int turns = 0;
    for (size_t i = 0; i < a.leads.size(); ++i) {
        // The transition between zones needs every lead to be at least the wire width.
        if (!(a.leads[i] > 0.0) || !(a.leads[i] >= w - kLeadTolerance) ||
            !std::isfinite(a.leads[i]))
            why << "lead " << i << " (" << a.leads[i] << ") is below the wire width " << w;
        else if (a.turnCounts[i] < 0)
            why << "turn count " << i << " (" << a.turnCounts[i] << ") is negative";
        if (!why.str().empty()) return why.str();
        // Counts zones that have turns, not turns. A zone with none is allowed, though its lead is
        // still checked.
        turns += a.turnCounts[i] > 0;
    }
    if (turns == 0) why << "no zone has a turn";
    return why.str();
}

// The filler heights: k + 1 values from `from` down by `length`, the last exactly `to`.
std::vector<double> FillerHeights(double from, double length, int k, double to) {
    // k + 1 heights bound k slabs, so k must be at least 1. From 0 down by 6 with k = 3 gives 0,
    // -2, -4 and then `to`.
    std::vector<double> z(static_cast<size_t>(k) + 1);
    for (int j = 0; j <= k; ++j) z[static_cast<size_t>(j)] = from - j * (length / k);
    // Written outright because rounding could miss it. A single before-slab makes its own nodes at
    // this height, and they must coincide with the coil's start layer to be fused with it.
    z.back() = to;
    return z;
}

// Zones without turns dropped, neighbours of one lead merged (the first one's lead kept),
// closed zones marked with their lead set to the wire width.
void SetZones(const CoilArguments& a, CoilLayout& c) {
    for (size_t i = 0; i < a.leads.size(); ++i)
        if (a.turnCounts[i] > 0) {
            c.leads.push_back(a.leads[i]);
            c.turns.push_back(a.turnCounts[i]);
        }
    // After a merge i stays put, so the kept lead meets the next neighbour too. Leads 5, 5.0008
    // and 5.0016 become two zones: the second joins the first, but the third is 0.0016 from the
    // kept 5.
    for (size_t i = 0; i + 1 < c.leads.size();) {
        if (std::fabs(c.leads[i] - c.leads[i + 1]) < kLeadTolerance) {
            c.turns[i] += c.turns[i + 1];
            c.leads.erase(c.leads.begin() + static_cast<long>(i) + 1);
            c.turns.erase(c.turns.begin() + static_cast<long>(i) + 1);
        } else {
            ++i;
        }
    }
    // `closed` grows in step with `leads`, one flag per zone. With the lead set exactly to the
    // wire width, each turn's bottom layer lies one wire width under its top and no thin gap slab
    // is needed.
    for (double& lead : c.leads) {
        c.closed.push_back(std::fabs(c.wireWidth - lead) < kLeadTolerance);
        if (c.closed.back()) lead = c.wireWidth;
    }
}

}  // namespace

// Leaves `c` untouched on kRefused and only partly filled on kTooLong, with the reason in `why`
// both times. The layout can be used on kLaidOut alone.
CoilLayoutResult LayOutCoil(const CoilArguments& a, CoilLayout& c, std::string& why) {
    // 1. Arguments.
    const double r1 = a.innerDiameter / 2.0, r2 = a.outerDiameter / 2.0;
    // Outer radii of core, tube and coil, in the order the next two arrays follow. Each part's
    // inner radius is the previous part's outer one, and the core's is 0.
    const double radii[3] = {r1, r2, r2 + a.coilThickness};
    const std::vector<double>* fractions[3] = {&a.coreFractions, &a.tubeFractions,
                                               &a.coilFractions};
    const char* const names[3] = {"core fractions", "tube fractions", "coil fractions"};
    why = WindingFault(a);
    if (why.empty())
        why = ElementFault(a.ringDivision, fractions, names, radii, a.lineLength, a.axis, a.origin,
                           a.angleReference);
    if (!why.empty()) return CoilLayoutResult::kRefused;

    // Start from an empty layout, because SetZones appends to the zone lists.
    c = CoilLayout();
    c.origin = a.origin;
    c.axis = a.axis;
    c.axis.normalize();
    c.sectors = a.ringDivision;
    // The sign carries the sense of winding. MeshCoil must be given the same reverseWinding flag,
    // since the cells are mirrored by it when stored.
    c.angleStep = (a.reverseWinding ? -2.0 : 2.0) * M_PI / a.ringDivision;
    c.wireWidth = a.wireWidth;
    c.lineLength = a.lineLength;
    for (int p = 0; p < 3; ++p)
        c.radii[p] = RadiiList(*fractions[p], radii[p], p == 0 ? 0.0 : radii[p - 1]);

    // 2. The winding against the line.
    c.total = a.wireWidth;
    // The helix falls one lead per turn, and the last turn's wire adds its own width below. Three
    // turns of lead 4 with wire width 2 take 2 + 12 = 14.
    for (size_t i = 0; i < a.leads.size(); ++i) c.total += a.turnCounts[i] * a.leads[i];
    const double diff = a.lineLength - c.total, oz = a.origin.z, end = oz - a.lineLength;
    if (c.total >= a.lineLength) {
        if (std::fabs(diff) > kLeadTolerance) {
            std::ostringstream text;
            text << "the winding (" << c.total << ") is longer than the line (" << a.lineLength
                 << ")";
            why = text.str();
            return CoilLayoutResult::kTooLong;
        }
        // Any excess left here is within the tolerance; `fits` makes the node phase pull the end
        // layer onto the line's end.
        c.z0 = oz;
        c.fits = true;
    } else if (diff < a.wireWidth / 10.0) {
        // Too little is left for fillers, so half goes to each end and both end layers are pulled
        // out to the line's ends. With wire width 2 and 0.1 left over, the winding starts 0.05
        // down.
        c.z0 = oz - diff / 2.0;
        c.fits = c.centred = true;
    } else {
        // The remainder in flat core slabs, each thinner than r1.
        c.filler = true;
        const double share = a.remainderMode == 2 ? diff / 2.0 : diff;
        // The added one keeps each slab strictly thinner than r1, even for an exact multiple: a
        // share of 4 with r1 = 2 gives 3 slabs of 1.33, not 2 of 2.
        const int k = static_cast<int>(std::trunc(share / r1)) + 1;
        // Mode 0 puts the whole remainder after the winding, mode 1 before it, and mode 2 half on
        // each side. z0 must be set first, as both height lists build on it.
        c.z0 = a.remainderMode == 0 ? oz : oz - share;
        if (a.remainderMode != 0) {
            c.kBefore = k;
            c.zBefore = FillerHeights(oz, share, k, c.z0);
        }
        if (a.remainderMode != 1) {
            c.kAfter = k;
            c.zAfter = FillerHeights(c.z0 - c.total, share, k, end);
        }
    }

    // 3. Zones.
    SetZones(a, c);
    return CoilLayoutResult::kLaidOut;
}

// The count must match the layer pairs the node phase pushes for the part; the cell phase asserts
// this.
int CoilSchedule::SlabCount(int part) const {
    int n = 0;
    for (const Slab& s : slabs) n += Has(s, part);
    return n;
}

void MeshCoil(HeatCoilMeshGUI& tool, const CoilCellTargets& targets, bool reverseWinding,
              const CoilLayout& layout) {
    // One schedule serves both phases, because the cell phase pairs a part's k-th slab with its
    // k-th layers. Without a sleeve the fillers are marked for the core only.
    const CoilSchedule schedule = BuildCoilSchedule(layout.turns, layout.closed, layout.kBefore,
                                                    layout.kAfter, targets.brass);
    // The coil part's nodes belong to the heater, or with a sleeve to the sleeve.
    CSolidDataNew* parts[3] = {targets.solids[0], targets.solids[1],
                               targets.solids[targets.brass ? 3 : 2]};
    CoilLayers layers;
    // Nodes come first: the cells are built from the layer entries as they stand after fusion, and
    // the cell phase empties the lists as it finishes.
    BuildCoilNodeLayers(tool, parts, layout, schedule, layers);
    BuildCoilCells(tool, targets, reverseWinding, layout, schedule, layers);
}

// Expects at least one zone and at least one turn in each. Turns {2, 1} with only the second zone
// closed give start, wire, gap, wire, transition, closed, end, followed by the fillers.
CoilSchedule BuildCoilSchedule(const std::vector<int>& turns, const std::vector<bool>& closed,
                               int kBefore, int kAfter, bool fillersInEveryPart) {
    using R = LayerRule;
    CoilSchedule plan;
    const auto add = [&plan](SlabKind kind, int zone, int turn, SlabLayer top, SlabLayer bottom) {
        plan.slabs.push_back({kind, zone, turn, false, top, bottom});
    };
    const int zones = static_cast<int>(turns.size());
    // Must stay the first slab: the end corrections and the last before-slab take the front top
    // layer as the coil's start layer.
    add(SlabKind::kStart, 0, -1, {R::kFlatStart}, {R::kStartHelix});
    for (int i = 0; i < zones; ++i) {
        const bool last = i + 1 == zones;
        for (int t = 0; t < turns[static_cast<size_t>(i)]; ++t) {
            const bool lastTurn = t + 1 == turns[static_cast<size_t>(i)];
            if (closed[static_cast<size_t>(i)]) {
                add(SlabKind::kClosed, i, t, {R::kPrevious}, {R::kClosed});
            } else {
                add(SlabKind::kWire, i, t, {R::kPrevious}, {R::kWire});
                // No gap follows a zone's last turn; the transition or the end slab fills that
                // space.
                if (!lastTurn) add(SlabKind::kGap, i, t, {R::kPrevious}, {R::kGap});
            }
            // The transition's lower helix falls by the next zone's lead, so the last zone must
            // not get one.
            if (lastTurn && !last)
                add(SlabKind::kTransition, i, t, {R::kPrevious}, {R::kTransition});
        }
    }
    add(SlabKind::kEnd, zones - 1, -1, {R::kPrevious}, {R::kEnd});
    // The first after-slab hangs from the end slab's bottom layer, so these must directly follow
    // it. That layer stands in for height 0 of the list, hence k + 1.
    for (int k = 0; k < kAfter; ++k)
        add(SlabKind::kAfterFiller, -1, k, {R::kPrevious}, {R::kFlatAfter, k + 1});
    for (int k = 0; k < kBefore; ++k) {
        // The first before-slab makes both its layers; the last ends on the coil's start layer.
        const SlabLayer top = k == 0 ? SlabLayer{R::kFlatBefore, 0} : SlabLayer{R::kPrevious};
        // With three before-slabs the bottoms are height 1, height 2 and the coil's start layer. A
        // lone one makes both its layers as a flat pair, so its bottom is height 1, which equals
        // z0.
        const SlabLayer bottom =
            k > 0 && k + 1 == kBefore ? SlabLayer{R::kCoilStart} : SlabLayer{R::kFlatBefore, k + 1};
        add(SlabKind::kBeforeFiller, -1, k, top, bottom);
    }
    for (Slab& s : plan.slabs)
        s.coreOnly = !fillersInEveryPart &&
                     (s.kind == SlabKind::kAfterFiller || s.kind == SlabKind::kBeforeFiller);
    return plan;
}

}  // namespace heater_internal

bool HeatCoilMeshGUI::CreateSolidForHeatCoilWithoutBrass(
    CArray<CSolidDataNew*>& solids, bool reverseWinding, int ringDivision, Vec3f axis, Vec3f origin,
    Vec3f angleReference, int remainderMode, double innerDiameter, double outerDiameter,
    double coilThickness, double wireWidth, double lineLength, std::vector<double> coreFractions,
    std::vector<double> tubeFractions, std::vector<double> coilFractions, std::vector<double> leads,
    std::vector<int> turnCounts) {
    using namespace heater_internal;
    const char* const name = "CreateSolidForHeatCoilWithoutBrass";
    // 1. Arguments and layout.
    std::string why = FreshArrayFault(solids, 2);
    if (!why.empty()) {
        LogRefusal(name, why);
        return false;
    }
    const CoilArguments arguments{reverseWinding,
                                  ringDivision,
                                  axis,
                                  origin,
                                  angleReference,
                                  remainderMode,
                                  innerDiameter,
                                  outerDiameter,
                                  coilThickness,
                                  wireWidth,
                                  lineLength,
                                  std::move(coreFractions),
                                  std::move(tubeFractions),
                                  std::move(coilFractions),
                                  std::move(leads),
                                  std::move(turnCounts)};
    CoilLayout layout;
    // A winding that is too long is refused like a bad argument, before any node is made.
    if (LayOutCoil(arguments, layout, why) != CoilLayoutResult::kLaidOut) {
        LogRefusal(name, why);
        return false;
    }

    // 2. Nodes, cells and placement.
    CoilCellTargets targets;
    for (int i = 0; i < 4; ++i) targets.solids[i] = solids[i];
    MeshCoil(*this, targets, reverseWinding, layout);
    // Placement comes last because the layers are laid out, and their ends corrected, with the
    // line running down z from the origin.
    PlaceSolids(*this, solids, layout.axis, layout.origin, angleReference);
    return true;
}
