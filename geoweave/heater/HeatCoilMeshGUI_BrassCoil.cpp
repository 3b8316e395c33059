// The heating coil with a brass sleeve: the coil without one, with the coil part's radii
// split into the wire's outer shell and the brass band under it, the coil part's nodes owned
// by the sleeve, and the line's remainder filled in every part.
#include <cmath>
#include <sstream>

#include "geoweave/HeatCoilMeshGUI.h"
#include "heater/internal/BrassCoil.h"
#include "heater/internal/CoilCells.h"
#include "heater/internal/CoilLayout.h"
#include "heater/internal/HeaterParts.h"

namespace heater_internal {

namespace {

// What is wrong with the sleeve's own dimensions and lists; empty when nothing.
std::string SleeveFault(double r2, double r3, double s, const std::vector<double>& shellFractions,
                        const std::vector<double>& bandFractions) {
    std::ostringstream why;
    if (!(s > 0.0) || !std::isfinite(s))
        why << "shell thickness " << s << " is not positive";
    else if (!(r3 > r2) || !std::isfinite(r3))
        why << "sleeve radius " << r3 << " is not above the outer radius " << r2;
    else if (r3 - s < r2)
        // The shell would reach into the tube part and its cells overlap the tube's.
        why << "the shell (" << r3 << " less " << s << ") reaches below the outer radius " << r2;
    else if (shellFractions.size() < 2 || bandFractions.size() < 2)
        why << "shell fractions (" << shellFractions.size() << ") or band fractions ("
            << bandFractions.size() << ") have fewer than 2 entries";
    if (!why.str().empty()) return why.str();
    int shellIndex = 0;
    const std::vector<double> radii =
        BrassCoilRadii(r2, r3, s, shellFractions, bandFractions, shellIndex);
    for (size_t i = 1; i < radii.size(); ++i)
        if (!(radii[i] < radii[i - 1])) {
            why << "coil radius " << i << " (" << radii[i]
                << ") is not below the one before: check the shell and band fractions";
            break;
        }
    return why.str();
}

}  // namespace

std::vector<double> BrassCoilRadii(double r2, double r3, double shellThickness,
                                   const std::vector<double>& shellFractions,
                                   const std::vector<double>& bandFractions, int& shellIndex) {
    const double inner = r3 - shellThickness;
    std::vector<double> radii;
    for (size_t i = 0; i < shellFractions.size(); ++i)
        radii.push_back(i == 0 ? r3 : inner + shellThickness * shellFractions[i]);
    shellIndex = static_cast<int>(radii.size()) - 1;
    for (size_t i = 0; i < bandFractions.size(); ++i)
        if (r2 + (r3 - r2) * bandFractions[i] < inner) {
            const int k = static_cast<int>(bandFractions.size() - i);
            for (int m = k - 1; m >= 0; --m) radii.push_back(r2 + m * (inner - r2) / k);
            break;
        }
    return radii;
}

}  // namespace heater_internal

bool HeatCoilMeshGUI::CreateSolidForHeatCoilWithBrass(
    CArray<CSolidDataNew*>& solids, bool reverseWinding, int ringDivision, Vec3f axis, Vec3f origin,
    Vec3f angleReference, int remainderMode, double innerDiameter, double outerDiameter,
    double sleeveDiameter, double shellThickness, double wireWidth, double lineLength,
    std::vector<double> coreFractions, std::vector<double> tubeFractions,
    std::vector<double> shellFractions, std::vector<double> bandFractions,
    std::vector<double> leads, std::vector<int> turnCounts) {
    using namespace heater_internal;
    const char* const name = "CreateSolidForHeatCoilWithBrass";
    const double r2 = outerDiameter / 2.0, r3 = sleeveDiameter / 2.0;
    // 1. Arguments and layout: the coil part laid out as one interval from r3 to r2, then
    //    given the shell's and the band's radii.
    std::string why = FreshArrayFault(solids, 3);
    if (why.empty()) why = SleeveFault(r2, r3, shellThickness, shellFractions, bandFractions);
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
                                  r3 - r2,
                                  wireWidth,
                                  lineLength,
                                  std::move(coreFractions),
                                  std::move(tubeFractions),
                                  {1.0, 0.0},
                                  std::move(leads),
                                  std::move(turnCounts)};
    CoilLayout layout;
    if (LayOutCoil(arguments, layout, why) != CoilLayoutResult::kLaidOut) {
        LogRefusal(name, why);
        return false;
    }
    CoilCellTargets targets;
    targets.brass = true;
    layout.radii[2] =
        BrassCoilRadii(r2, r3, shellThickness, shellFractions, bandFractions, targets.shellIndex);

    // 2. Nodes, cells and placement.
    for (int i = 0; i < 4; ++i) targets.solids[i] = solids[i];
    MeshCoil(*this, targets, reverseWinding, layout);
    PlaceSolids(*this, solids, layout.axis, layout.origin, angleReference);
    return true;
}
