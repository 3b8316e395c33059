// Helpers the curve builders share: the record's points, section and attributes, the divide
// number, and the one place a built line is stored.
#pragma once

#include <Geom_Curve.hxx>
#include <TopoDS_Edge.hxx>

#include "channels/internal/VolumeLineRecords.h"
#include "corvane/Vec3f.h"
#include "mfc/String.h"

namespace channels_internal {

/// π as the equivalent-radius rule writes it.
constexpr double kSectionPi = 3.1415926;

/// The common tail of the long builder signatures.
struct LineTail {
    double divideValue = 0.0;
    bool cooler = true;
    int profileType = 0;
    double degree = 0.0;
    bool fixedDivide = false;
    short kind = 0;
    double baffleBubbler1 = 0.0;
    double baffleBubbler2 = 0.0;
    Vec3f inletDirection;
    int designNumber = 0;
    CString hostReference;
};

/// Start, middle and end point of `curve` over [first, last].
void SetLinePoints(VolumeLines& line, const Handle(Geom_Curve) & curve, double first, double last);
/// The six section values in argument order (dimensions 1-3 at the start, then at the end).
void SetSection(VolumeLines& line, const double section[6]);
/// Swaps the start and end dimensions.
void ExchangeSections(VolumeLines& line);
/// Cooler flag, profile type, degree, kind (3 or 0), baffle-bubbler values, inlet direction,
/// design number and host reference of `tail`.
void ApplyTail(VolumeLines& line, const LineTail& tail);
/// The equivalent radii (start, end) of the section; false for a profile type outside 0-8.
bool EquivalentRadii(const VolumeLines& line, double& rs, double& re);
/// The divide number of a line of `length`: 1 for a zero divide value and for baffles and
/// bubblers; the truncated divide value when fixed; else ceil(length / ((rs + re) * value)).
/// A profile type outside 0 to 8 keeps 1.
int DivideNumber(const VolumeLines& line, double length, double divideValue, bool fixed);
/// Length of an edge (linear properties).
double EdgeLength(const TopoDS_Edge& edge);
/// Sets the divide number from the edge and stores line and edge in the active pair.
void StoreLine(VolumeLines& line, const TopoDS_Edge& edge, double divideValue, bool fixed);
/// The same for the two builders whose lines are also the channel-data file's properties:
/// with the main pair active, the stored record is also put at the same index of
/// PropertyVolumeLineTable (kept parallel to VolumeLineTable and VolumeLineEdgeMap).
void StorePropertyLine(VolumeLines& line, const TopoDS_Edge& edge, double divideValue);

}  // namespace channels_internal
