// Helpers the heating-element builders share: the part solids' storage, the checks of an
// element's arguments, the radii lists and the placement of the finished solids.
#pragma once

#include <string>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

class HeatCoilMeshGUI;

namespace heater_internal {

/// Length of a fresh vector and the step by which a full one grows.
constexpr int kStorageStep = 1000;

/// \name Part solids
/// Gives the solid five new vectors of kStorageStep default entries and used counts 0.
void MakeFresh(CSolidDataNew& solid);
/// The domain code of part solid `index` of an element of `kind`.
int PartDomainCode(int kind, int index);
/// Empty when `solids` holds exactly the fresh part solids of `kind` (count, domain codes,
/// non-null, distinct, used counts 0, every vector present); else what is wrong.
std::string FreshArrayFault(const CArray<CSolidDataNew*>& solids, int kind);
/// Appends a node at the used count, growing the node vector by kStorageStep when the count
/// reaches its length; returns its number.
int AppendNode(CSolidDataNew& solid, const Vec3f& point);
/// Cuts the node vector and the four cell vectors to their used counts.
void CutToCounts(CSolidDataNew& solid);

/// \name Arguments
/// The radii of a part from its fraction list: entry 0 `outer`, the last `inner`, entry i
/// between inner + (outer - inner) * fractions[i].
std::vector<double> RadiiList(const std::vector<double>& fractions, double outer, double inner);
/// What the tube and the coils check alike: ring division, the three fraction lists and their
/// radii, the line length, the axis and the angle reference. Empty when all is well.
std::string ElementFault(int ringDivision, const std::vector<double>* fractions[3],
                         const char* const fractionNames[3], const double radii[3],
                         double lineLength, const Vec3f& axis, const Vec3f& origin,
                         const Vec3f& angleReference);
/// Sends "NAME: WHAT" to the host's log.
void LogRefusal(const char* name, const std::string& what);

/// \name Placement
/// Turns every solid of the array about lines through `origin`: the local direction (0, 0, -1)
/// onto the unit `axis`, then about `axis` so that the local +x direction points towards
/// `angleReference` (projected onto the plane across the axis).
void PlaceSolids(HeatCoilMeshGUI& tool, CArray<CSolidDataNew*>& solids, const Vec3f& axis,
                 const Vec3f& origin, const Vec3f& angleReference);

}  // namespace heater_internal
