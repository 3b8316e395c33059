// The radius list of a brass-sleeved coil's coil part: the outer shell that holds the wire,
// then the brass band under it.
#pragma once

#include <vector>

namespace heater_internal {

/// The coil part's radii from r3 inwards: the shell r3, then (r3 - s) + s * shellFractions[i]
/// for every further entry (the last fraction read, so 0 gives r3 - s); then the band, evenly
/// divided from below r3 - s down to r2 by as many intervals as `bandFractions` has entries
/// from the first one whose radius r2 + (r3 - r2) * f lies below r3 - s (none when no entry
/// does). `shellIndex` receives the index of the shell's innermost radius: intervals above it
/// are the shell, the others the band.
std::vector<double> BrassCoilRadii(double r2, double r3, double shellThickness,
                                   const std::vector<double>& shellFractions,
                                   const std::vector<double>& bandFractions, int& shellIndex);

}  // namespace heater_internal
