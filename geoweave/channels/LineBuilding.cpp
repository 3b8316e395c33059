// Filling and storing the record of a built line.
#include "channels/internal/LineBuilding.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <cmath>
#include <utility>

#include "channels/internal/VolumeLineTables.h"

namespace channels_internal {

namespace {

Vec3f ToVec(const gp_Pnt& p) { return Vec3f(p.X(), p.Y(), p.Z()); }

}  // namespace

void SetLinePoints(VolumeLines& line, const Handle(Geom_Curve) & curve, double first, double last) {
    line.StartPoint = ToVec(curve->Value(first));
    line.EndPoint = ToVec(curve->Value(last));
    // The middle is taken at half the parameter range, which need not be half the length of the
    // curve.
    line.MiddlePoint = ToVec(curve->Value((first + last) / 2.0));
}

// The array holds the three start sizes, then the three end sizes: {1, 2, 3, 4, 5, 6} gives
// SectionSize {1, 4}, SectionSize2 {2, 5} and SectionSize3 {3, 6}.
void SetSection(VolumeLines& line, const double section[6]) {
    line.SectionSize[0] = section[0];
    line.SectionSize2[0] = section[1];
    line.SectionSize3[0] = section[2];
    line.SectionSize[1] = section[3];
    line.SectionSize2[1] = section[4];
    line.SectionSize3[1] = section[5];
}

// Swaps the sizes alone; StartPoint and EndPoint stay, so a caller that turns a line round must
// exchange those itself.
void ExchangeSections(VolumeLines& line) {
    std::swap(line.SectionSize[0], line.SectionSize[1]);
    std::swap(line.SectionSize2[0], line.SectionSize2[1]);
    std::swap(line.SectionSize3[0], line.SectionSize3[1]);
}

void ApplyTail(VolumeLines& line, const LineTail& tail) {
    line.Cooler = tail.cooler;
    line.ProfileType = tail.profileType;
    line.Degree = tail.degree;
    // Any other kind is not copied, and LineKind keeps its earlier value.
    if (tail.kind == 3) line.LineKind = 3;
    line.BaffleBubblerValue1 = tail.baffleBubbler1;
    line.BaffleBubblerValue2 = tail.baffleBubbler2;
    line.BubblerInletDirection = tail.inletDirection;
    line.DesignNumber = tail.designNumber;
    line.HostReference = tail.hostReference;
}

// Gives each end the radius of a circle with the section's area. Profile 3 with sizes 2 and 3 has
// area 4 * 6 = 24, so the radius is about 2.76. For an unlisted profile it returns false and
// leaves `rs` and `re` untouched.
bool EquivalentRadii(const VolumeLines& line, double& rs, double& re) {
    const double* d1 = line.SectionSize;
    const double* d2 = line.SectionSize2;
    const double* d3 = line.SectionSize3;
    double r[2];
    // Unsigned, so that a negative profile type is not taken as circular.
    const unsigned profile = static_cast<unsigned>(line.ProfileType);
    for (int end = 0; end < 2; ++end) {
        if (profile <= 2 || profile == 6 || profile == 7 || profile == 8) {
            r[end] = d1[end];
        } else if (profile == 3) {
            r[end] = std::sqrt((2 * d1[end]) * (2 * d2[end]) / kSectionPi);
        } else if (profile == 4) {
            r[end] = std::sqrt(((2 * d1[end] + 2 * d2[end]) * d3[end] / 2) / kSectionPi);
        } else if (profile == 5) {
            r[end] = std::sqrt(d1[end] * d2[end]);
        } else {
            return false;
        }
    }
    rs = r[0];
    re = r[1];
    return true;
}

int DivideNumber(const VolumeLines& line, double length, double divideValue, bool fixed) {
    if (divideValue == 0.0 || line.ProfileType == 7 || line.ProfileType == 8) return 1;
    double rs = 0, re = 0;
    if (!EquivalentRadii(line, rs, re)) return 1;
    if (fixed) return static_cast<int>(divideValue);
    // Rounds up, so an element is no longer than the sum of both radii times the divide value.
    // Length 101, radii 2 and 3 and value 2 give 101 / 10, hence 11.
    return static_cast<int>(std::ceil(length / ((rs + re) * divideValue)));
}

double EdgeLength(const TopoDS_Edge& edge) {
    GProp_GProps props;
    BRepGProp::LinearProperties(edge, props);
    // LinearProperties uses unit density, so the mass is the length.
    return props.Mass();
}

void StoreLine(VolumeLines& line, const TopoDS_Edge& edge, double divideValue, bool fixed) {
    line.DivideNum = DivideNumber(line, EdgeLength(edge), divideValue, fixed);
    AddOrUpdateVolumeLine(line, edge);
}

void StorePropertyLine(VolumeLines& line, const TopoDS_Edge& edge, double divideValue) {
    line.DivideNum = DivideNumber(line, EdgeLength(edge), divideValue, false);
    const int index = AddOrUpdateVolumeLine(line, edge);
    if (VirtualVolumeLinesActive || index < 0 || index >= VolumeLineTable.GetSize()) return;
    // Fills the gap below `index` from the main table to keep both tables' indices equal: with
    // size 2 and index 5, records 2, 3 and 4 are copied first.
    while (PropertyVolumeLineTable.GetSize() < index)
        PropertyVolumeLineTable.Add(VolumeLineTable[PropertyVolumeLineTable.GetSize()]);
    PropertyVolumeLineTable.SetAtGrow(index, VolumeLineTable[index]);
}

}  // namespace channels_internal
