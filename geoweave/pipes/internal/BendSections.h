// The two cores the bend stages share between the saved lines and their working copies: the
// meeting point of two end rings, and a section circle resized onto another radius.
#pragma once

#include <TopoDS_Shape.hxx>
#include <gp_Circ.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"

namespace pipes_internal {

/// The closest pair between two rings of 360 samples each (`ringA`, `ringB` point at their
/// first sample): writes the pair's sample numbers (0-359) and returns its midpoint. Among
/// equal distances the lowest sample of ringA wins.
Vec3f ClosestRingPairMidpoint(const VolumnLinesPt3d* ringA, const VolumnLinesPt3d* ringB,
                              int& sampleA, int& sampleB);

/// The turn that carries the section of centre `qi` and normal `ni` onto the one of centre
/// `qj` and normal `nj`, both normals pointing from the bend into their lines: a point of its
/// axis (`centre`), the axis and the angle in radians, in (0, pi). The axis is square to ni + nj
/// and to qj - qi, so the turned circle ends exactly in the other section, whether or not the
/// two sections lie alike about the corner (a curved line's section is tilted by its curve).
/// False, outputs untouched, when the sections continue each other straight (no turn) or the
/// centres lie along ni + nj.
bool SectionTurn(const gp_Pnt& qi, const gp_Vec& ni, const gp_Pnt& qj, const gp_Vec& nj,
                 gp_Pnt& centre, gp_Dir& axis, double& angle);
/// The distance of `q` from the axis through `centre` along `axis`: the radius a section
/// centred there turns on. A section of a larger radius folds into itself as it turns.
double TurnRadius(const gp_Pnt& q, const gp_Pnt& centre, const gp_Dir& axis);

/// `circle` split into two arcs at its points nearest the two joints of the two-arc `section`
/// (arc from the first joint's point to the second, then back), as a wire. `section` itself
/// when it does not have exactly four vertex visits. Raises for a circle that cannot be made.
TopoDS_Shape ResizedSectionWire(const TopoDS_Shape& section, const gp_Circ& circle);

}  // namespace pipes_internal
