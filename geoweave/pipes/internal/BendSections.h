// The two cores the bend stages share between the saved lines and their working copies: the
// meeting point of two end rings, and a section circle resized onto another radius.
#pragma once

#include <TopoDS_Shape.hxx>
#include <gp_Circ.hxx>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"

namespace pipes_internal {

/// The closest pair between two rings of 360 samples each (`ringA`, `ringB` point at their
/// first sample): writes the pair's sample numbers (0-359) and returns its midpoint. Among
/// equal distances the lowest sample of ringA wins.
Vec3f ClosestRingPairMidpoint(const VolumnLinesPt3d* ringA, const VolumnLinesPt3d* ringB,
                              int& sampleA, int& sampleB);

/// `circle` split into two arcs at its points nearest the two joints of the two-arc `section`
/// (arc from the first joint's point to the second, then back), as a wire. `section` itself
/// when it does not have exactly four vertex visits. Raises for a circle that cannot be made.
TopoDS_Shape ResizedSectionWire(const TopoDS_Shape& section, const gp_Circ& circle);

}  // namespace pipes_internal
