// The heating-element stage of the runner request: the ring cut number it reads and the
// element builders it calls, one per element kind.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

class HeatCoilMeshGUI;

/// The ring cut number of the running runner request (sectors round a heating element), set
/// by the request before its heating-element stage reads it.
extern int RequestRingCutNumber;

namespace heater_internal {

/// The element builders, called with the arguments of HeatCoilMeshGUI's builders of the same
/// kind. The defaults call those builders; a coil with a brass sleeve has none yet, so its
/// default refuses with a log line.
class ElementBuilders {
public:
    virtual ~ElementBuilders() = default;
    virtual bool Tube(CArray<CSolidDataNew*>& parts, int axialSegments, int n, Vec3f axis,
                      Vec3f start, Vec3f seam, double d0, double d1, double d2, double length,
                      std::vector<double> steps, std::vector<double> threeLayers,
                      std::vector<double> oneLayer);
    virtual bool Coil(CArray<CSolidDataNew*>& parts, bool winding, int n, Vec3f axis, Vec3f start,
                      Vec3f seam, int layoutMode, double d0, double d1, double d2, double d3,
                      double length, std::vector<double> steps, std::vector<double> threeLayers,
                      std::vector<double> oneLayer, std::vector<double> leads,
                      std::vector<int> counts);
    virtual bool BrassCoil(CArray<CSolidDataNew*>& parts, bool winding, int n, Vec3f axis,
                           Vec3f start, Vec3f seam, int layoutMode, double d0, double d1, double d2,
                           double d3, double d4, double length, std::vector<double> steps,
                           std::vector<double> threeLayers, std::vector<double> oneLayer,
                           std::vector<double> sleeveLayer, std::vector<double> leads,
                           std::vector<int> counts);
};

/// COCCGeometry::BuildHeatingElementSolids with the given builders.
void BuildHeatingElementSolids(GHashTable*& table, ElementBuilders& builders);

/// Frees a heating-part table: every placeholder (DeleteCsurfaceData), every part
/// (DeleteSolidDataNew), then the table itself; `table` is null afterwards. Null does nothing.
void FreeHeatingPartTable(GHashTable*& table);

}  // namespace heater_internal
