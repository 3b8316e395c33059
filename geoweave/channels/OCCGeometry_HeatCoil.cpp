// Heating-element parameters on the volume lines. Always on VolumeLineTable, also while the
// virtual lines are active.
#include <cmath>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/Exceptions.h"

namespace {

// Slack (millimetres) by which a coil may exceed the line's length and still fit.
constexpr double kFitSlack = 0.001;

// The fewest entries a list of `kind` needs: the closing direction (3) wherever it is
// written, a coil's head, series and direction (8, or 9 with a brass sleeve).
size_t ShortestList(int kind, bool writesDirection) {
    if (kind == 2) return 8;
    if (kind == 3) return 9;
    return writesDirection ? 3 : 0;
}

// Length a coil of kind 2 or 3 needs: head entry 3 (kind 2) or 4 (kind 3) plus the sum of
// A_j * B_j over its two series of m = (size - 8) / 2 values.
double NeededCoilLength(int kind, const std::vector<double>& list) {
    if (kind != 2 && kind != 3) return 0.0;
    const size_t head = kind == 2 ? 5 : 6;
    const size_t m = (list.size() - 8) / 2;
    double length = list[head - 2];
    for (size_t j = 0; j < m; ++j) length += list[head + j] * list[head + m + j];
    return length;
}

// The straight length and unit direction of a line (start to end).
double LineLength(const VolumeLines& line, Vec3f& direction) {
    direction = line.EndPoint - line.StartPoint;
    return direction.normalize();
}

bool CoilFits(double needed, double length) {
    return !(needed > length && std::fabs(needed - length) > kFitSlack);
}

void WriteDirection(std::vector<double>& list, const Vec3f& direction) {
    const size_t n = list.size();
    list[n - 3] = direction.x;
    list[n - 2] = direction.y;
    list[n - 1] = direction.z;
}

}  // namespace

void COCCGeometry::SetHeatCoilParameterToVolumeLines(int start, int kind,
                                                     std::vector<double>& list) {
    if (kind == 0) return;
    if (start < -1) throw CInvalidArgException();
    if (list.size() < ShortestList(kind, kind > 1)) return;
    const bool lastLine = start == -1;
    if (lastLine) start = VolumeLineTable.IsEmpty() ? 0 : VolumeLineTable.GetSize() - 1;
    const double needed = NeededCoilLength(kind, list);
    for (int i = start; i < VolumeLineTable.GetSize(); ++i) {
        VolumeLines& line = VolumeLineTable[i];
        Vec3f direction;
        const double length = LineLength(line, direction);
        if (lastLine) line.DivideNum = 1;
        if (kind == 1) line.HeatFit = true;
        if (kind == 2 || kind == 3) line.HeatFit = CoilFits(needed, length);
        line.HeatingKind = kind;
        line.HeatDims = list;
        if (kind > 1) WriteDirection(line.HeatDims, direction);
    }
}

void COCCGeometry::ModifyHeatCoilParameterToVolumeLines(std::vector<int>& indices, int kind,
                                                        std::vector<double>& list) {
    if (indices.empty()) return;
    if (list.size() < ShortestList(kind, true)) return;
    const double needed = NeededCoilLength(kind, list);
    std::vector<bool> marked(static_cast<size_t>(VolumeLineTable.GetSize()), false);
    for (int i : indices) {
        if (i >= 0 && i < VolumeLineTable.GetSize()) marked[static_cast<size_t>(i)] = true;
    }
    for (int i = 0; i < VolumeLineTable.GetSize(); ++i) {
        if (!marked[static_cast<size_t>(i)]) continue;
        VolumeLines& line = VolumeLineTable[i];
        Vec3f direction;
        const double length = LineLength(line, direction);
        if (kind <= 1) line.HeatFit = true;
        if (kind == 2 || kind == 3) line.HeatFit = CoilFits(needed, length);
        line.HeatingKind = kind;
        line.HeatDims = list;
        WriteDirection(line.HeatDims, direction);
    }
}

void COCCGeometry::DelAllHeatCoilParameterFormVolumeLinesToSurface() {
    for (VolumeLines& line : VolumeLineTable) {
        line.HeatFit = true;
        line.HeatingKind = 0;
        line.HeatDims.clear();
    }
}
