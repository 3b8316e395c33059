// A heating coil laid out along its axis, and the schedule of its slabs: the one description
// of the slab sequence that the node phase and the cell phase both walk, so that they always
// agree on which slabs there are and in which order.
#pragma once

#include <string>
#include <vector>

#include "corvane/DataModel.h"

namespace heater_internal {

/// The arguments of a coil without a brass sleeve, as the builder takes them.
struct CoilArguments {
    bool reverseWinding = false;
    int ringDivision = 0;
    Vec3f axis, origin, angleReference;
    int remainderMode = 2;
    double innerDiameter = 0.0, outerDiameter = 0.0, coilThickness = 0.0, wireWidth = 0.0;
    double lineLength = 0.0;
    std::vector<double> coreFractions, tubeFractions, coilFractions;
    std::vector<double> leads;
    std::vector<int> turnCounts;
};

/// The coil in its local frame: axis through `origin` parallel to z, winding from `z0` towards
/// lower z. Zones of no turn are dropped and neighbouring zones of one lead merged.
struct CoilLayout {
    Vec3f origin;
    Vec3f axis;              ///< unit
    int sectors = 0;         ///< N
    double angleStep = 0.0;  ///< -2pi/N for a reversed winding, else +2pi/N
    double wireWidth = 0.0;  ///< w
    double lineLength = 0.0;
    double total = 0.0;                   ///< sum of turns x lead, plus w
    std::vector<double> radii[3];         ///< core, tube and coil part, outermost first
    std::vector<double> leads;            ///< per zone; a closed zone's lead is exactly w
    std::vector<int> turns;               ///< per zone, each at least 1
    std::vector<bool> closed;             ///< the zone's turns touch: lead within 0.001 of w
    double z0 = 0.0;                      ///< where the winding starts
    bool fits = false;                    ///< the end layer is pulled to the line's end
    bool centred = false;                 ///< the start layer is pulled to the line's start too
    bool filler = false;                  ///< the line's remainder gets flat core slabs
    int kBefore = 0, kAfter = 0;          ///< filler slabs before and after the winding
    std::vector<double> zBefore, zAfter;  ///< their kBefore + 1 and kAfter + 1 heights
};

enum class CoilLayoutResult { kLaidOut, kRefused, kTooLong };

/// Checks the arguments and lays the coil out. kRefused with `why` naming the bad value;
/// kTooLong when the winding is longer than the line by more than 0.001.
CoilLayoutResult LayOutCoil(const CoilArguments& arguments, CoilLayout& layout, std::string& why);

/// \name Slab schedule
enum class SlabKind {
    kStart,
    kWire,
    kGap,
    kTransition,
    kClosed,
    kEnd,
    kAfterFiller,
    kBeforeFiller
};

/// How one layer of a slab is made (the layer rules of the helical node layers).
enum class LayerRule {
    kPrevious,    ///< the bottom layer of the slab before
    kFlatStart,   ///< flat at z0
    kFlatAfter,   ///< flat at zAfter[index]
    kFlatBefore,  ///< flat at zBefore[index]
    kStartHelix,  ///< from the flat start layer one lead down over one turn
    kWire,        ///< the previous layer lowered by w
    kGap,         ///< the previous layer lowered by lead - w
    kClosed,      ///< the previous layer lowered by one lead
    kTransition,  ///< the next zone's helix from the end of the turn just built
    kEnd,         ///< flat at the end of the last turn
    kCoilStart,   ///< the start slab's top layer itself
};

struct SlabLayer {
    LayerRule rule = LayerRule::kPrevious;
    int index = 0;  ///< the filler height of a flat filler layer
};

struct Slab {
    SlabKind kind = SlabKind::kStart;
    int zone = 0;           ///< the zone whose lead shapes it (the last for the end, -1 fillers)
    int turn = -1;          ///< the turn within the zone, or the filler number; -1 otherwise
    bool coreOnly = false;  ///< a filler slab that only the core part has
    SlabLayer top, bottom;
};

struct CoilSchedule {
    std::vector<Slab> slabs;
    /// Whether part p (0 core, 1 tube, 2 coil) has the slab.
    static bool Has(const Slab& slab, int part) { return part == 0 || !slab.coreOnly; }
    /// The number of slabs part p has.
    int SlabCount(int part) const;
};

/// The slab sequence: the start wedge, per zone and turn the wire slab and the gap or
/// transition after it (open zones) or the one closed slab and the transition after a zone's
/// last turn (closed zones), the end wedge, then kAfter filler slabs after and kBefore before
/// the winding, in the core part only unless `fillersInEveryPart`.
CoilSchedule BuildCoilSchedule(const std::vector<int>& turns, const std::vector<bool>& closed,
                               int kBefore, int kAfter, bool fillersInEveryPart);

}  // namespace heater_internal
