// IGES_GUI: editing the attributes of listed volume lines in place (section, profile, draft,
// division) and turning their sections end for end. The lines' curves and edges stay.
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "channels/internal/LineBuilding.h"
#include "channels/internal/LineIndices.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/Progress.h"

using namespace channels_internal;

namespace {

// π of the equivalent radii here, to the double's full precision.
constexpr double kEditPi = 3.141592653589793;
constexpr short kHeaterKind = 3;

// The equivalent radii (start, end) of a section given in builder order (dimensions 1-3 at
// the start, then at the end); false for a profile without a rule.
bool EditRadii(int profile, const double section[6], double& rs, double& re) {
    double r[2];
    for (int end = 0; end < 2; ++end) {
        const double d1 = section[3 * end], d2 = section[3 * end + 1], d3 = section[3 * end + 2];
        switch (profile) {
            case 0:
            case 1:
            case 2:
            case 6:
                r[end] = d1;
                break;
            case 3:
                r[end] = std::sqrt((2 * d1) * (2 * d2) / kEditPi);
                break;
            case 4:
                r[end] = std::sqrt(((2 * d1 + 2 * d2) * d3 * 0.5) / kEditPi);
                break;
            case 5:
                r[end] = std::sqrt(d1 * d2);
                break;
            default:
                return false;
        }
    }
    rs = r[0], re = r[1];
    return true;
}

// The divide number of an edited line of curve length `length`; `current` when the profile
// has no rule.
int EditedDivideNumber(int current, int profile, const double section[6], double length,
                       double value, bool isCount) {
    if (value == 0.0 || profile == 7 || profile == 8) return 1;
    double rs = 0, re = 0;
    if (!EditRadii(profile, section, rs, re)) return current;
    if (isCount) return static_cast<int>(value);
    return static_cast<int>(std::ceil(length / ((rs + re) * value)));
}

// Reverses, in place, each half of the middle part of a coil's heating dimensions (after a
// head of 5 values, or 6 with the brass sleeve, and before a tail of 3). A middle part of odd
// or no length is left as it is.
void FlipCoilMiddle(int heatingKind, std::vector<double>& dims) {
    const int head = heatingKind == 2 ? 5 : 6;
    const int middle = int(dims.size()) - 3 - head;
    if (middle <= 0 || middle % 2 != 0) return;
    auto first = dims.begin() + head;
    std::reverse(first, first + middle / 2);
    std::reverse(first + middle / 2, first + middle);
}

}  // namespace

void IGES_GUI::ButtonSet_Modify_Sketch_Data(std::vector<int>& indices, double s1, double s2,
                                            double s3, double e1, double e2, double e3,
                                            double divide, bool cooler, int profile, double degree,
                                            bool divideIsCount, short kind, double baffle1,
                                            double baffle2, ChannelDraftPara draft) {
    if (indices.empty()) return;
    const wchar_t* caller = L"ButtonSet_Modify_Sketch_Data";
    if (!IndicesInside(caller, indices, VolumeLineTable.GetSize()) ||
        !IndicesInside(caller, indices, VolumeLineEdgeMap.Extent()))
        return;
    const double passed[6] = {s1, s2, s3, e1, e2, e3};

    for (int i : ListedInOrder(indices, VolumeLineTable.GetSize())) {
        // 1. Draft, from the line's chord.
        double section[6] = {s1, s2, s3, e1, e2, e3};
        const VolumeLines& line = VolumeLineTable[i];
        if (draft.m_FirstFlag && !CalNewDimByDraftAngle(draft, line.StartPoint, line.EndPoint, 3,
                                                        section, section + 3)) {
            m_WarnMsgInfo.SetWarnMsg(1);
            continue;
        }
        // 2. The record to write: the line itself, or its stand-in among the virtual lines.
        const TopoDS_Edge edge = TopoDS::Edge(VolumeLineEdgeMap(i + 1));
        VolumeLines* target = &VolumeLineTable[i];
        if (VirtualVolumeLinesActive) {
            const int v = AddOrUpdateVolumeLine(VolumeLineTable[i], edge);
            if (v < 0 || v >= VirtualVolumeLineTable.GetSize()) continue;
            target = &VirtualVolumeLineTable[v];
        }
        // 3. Attributes. A heater line that stays one keeps its element's parameters.
        SetSection(*target, section);
        if (!(target->LineKind == kHeaterKind && kind == kHeaterKind)) {
            target->HeatFit = true;
            target->HeatingKind = 0;
            target->HeatDims.clear();
        }
        target->LineKind = kind;
        target->BaffleBubblerValue1 = baffle1;
        target->BaffleBubblerValue2 = baffle2;
        target->Cooler = cooler;
        target->ProfileType = profile;
        target->Degree = degree;
        // 4. Division, from the dimensions as passed.
        target->DivideNum = EditedDivideNumber(target->DivideNum, profile, passed, EdgeLength(edge),
                                               divide, divideIsCount);
        target->DraftFlag1 = draft.m_FirstFlag ? 1 : 0;
        target->DraftFlag2 = draft.m_SecondFlag ? 1 : 0;
        target->DraftAngle = draft.m_DraftAngle;
    }
}

void IGES_GUI::ButtonSet_Modify_Sketch_Data_FLIP(std::vector<int>& indices) {
    if (!IndicesInside(L"ButtonSet_Modify_Sketch_Data_FLIP", indices, VolumeLineTable.GetSize()))
        return;
    for (int i : ListedInOrder(indices, VolumeLineTable.GetSize())) {
        VolumeLines& line = VolumeLineTable[i];
        if (line.DraftFlag1 != 0) line.DraftFlag2 = line.DraftFlag2 == 0 ? 1 : 0;
        ExchangeSections(line);
        if (line.HeatingKind >= 2) FlipCoilMiddle(line.HeatingKind, line.HeatDims);
    }
}
