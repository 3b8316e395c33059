// The volume-line tables of the channel tools and the add-or-update of a built line.
#include "channels/internal/VolumeLineTables.h"

#include <cmath>

// Holds the shared volume-line tables and stores a built line in them or refreshes the one already
// there. This flag selects both the edge map and the line table, so the two must be fetched under
// the same value. AddOrUpdateVolumeLine looks for a coincident line first and appends edge and
// record together only when there is none, which pairs edge n of the map with row n - 1 of the
// table.
int VirtualVolumeLinesActive = 0;
CArray<VolumeLines> PropertyVolumeLineTable;
CArray<VolumeLines_Vexel> WorkingVolumeLineTable;
CArray<ChannelNode> ChannelNodeTable;
int32_t VolumeLineRouteCount = 0;
CArray<FacetorRestrictPt> FacetorRestrictPtTable;
CArray<FacetorRestrictPt> FacetorRestrictPtTable2;
CArray<CArray<int>> CoincidentGroupIdLists;

namespace channels_internal {

// Each axis is tested on its own, and a difference equal to the tolerance no longer matches.
bool SamePoint(const Vec3f& a, const Vec3f& b, double tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance;
}

}  // namespace channels_internal

using channels_internal::kCoincidentTolerance;
using channels_internal::SamePoint;

TopTools_IndexedMapOfShape& GetActiveVolumeLineEdgeMap() {
    return VirtualVolumeLinesActive ? VirtualVolumeLineEdgeMap : VolumeLineEdgeMap;
}

CArray<VolumeLines>& GetActiveVolumeLineTable() {
    return VirtualVolumeLinesActive ? VirtualVolumeLineTable : VolumeLineTable;
}

// Gives the lowest matching row; `index` is left untouched when nothing matches.
bool FindCoincidentVolumeLineIn(const CArray<VolumeLines>& table, const VolumeLines& line,
                                int& index) {
    for (int i = 0; i < table.GetSize(); ++i) {
        const VolumeLines& other = table[i];
        if (other.LineType != line.LineType) continue;
        // The ends alone cannot tell two arcs apart: both halves of a circle share them, but their
        // middle points differ.
        const bool middle = SamePoint(other.MiddlePoint, line.MiddlePoint, kCoincidentTolerance);
        if (!middle) continue;
        const bool forwards = SamePoint(other.StartPoint, line.StartPoint, kCoincidentTolerance) &&
                              SamePoint(other.EndPoint, line.EndPoint, kCoincidentTolerance);
        const bool backwards = SamePoint(other.EndPoint, line.StartPoint, kCoincidentTolerance) &&
                               SamePoint(other.StartPoint, line.EndPoint, kCoincidentTolerance);
        if (forwards || backwards) {
            index = i;
            return true;
        }
    }
    return false;
}

bool FindCoincidentVolumeLine(VolumeLines line, int& index) {
    return FindCoincidentVolumeLineIn(GetActiveVolumeLineTable(), line, index);
}

namespace {

// The attributes a rebuilt coincident line hands to the stored one.
void UpdateAttributes(VolumeLines& stored, const VolumeLines& line) {
    // Only attributes are replaced; the stored points and line type stay as they were.
    for (int end = 0; end < 2; ++end) {
        stored.SectionSize[end] = line.SectionSize[end];
        stored.SectionSize2[end] = line.SectionSize2[end];
        stored.SectionSize3[end] = line.SectionSize3[end];
    }
    stored.DivideNum = line.DivideNum;
    stored.Cooler = line.Cooler;
    stored.ProfileType = line.ProfileType;
    stored.Degree = line.Degree;
    stored.MirrorNumber = line.MirrorNumber;
    stored.SecondMirrorFlag = line.SecondMirrorFlag;
    stored.LineKind = line.LineKind;
    stored.BaffleBubblerValue1 = line.BaffleBubblerValue1;
    stored.BaffleBubblerValue2 = line.BaffleBubblerValue2;
    stored.BubblerInletDirection = line.BubblerInletDirection;
    stored.HostReference = line.HostReference;
    stored.DraftFlag1 = line.DraftFlag1;
    stored.DraftFlag2 = line.DraftFlag2;
    stored.DraftAngle = line.DraftAngle;
}

}  // namespace

int AddOrUpdateVolumeLine(VolumeLines line, TopoDS_Edge edge) {
    CArray<VolumeLines>& table = GetActiveVolumeLineTable();
    TopTools_IndexedMapOfShape& edges = GetActiveVolumeLineEdgeMap();
    int index = -1;
    if (FindCoincidentVolumeLineIn(table, line, index)) {
        UpdateAttributes(table[index], line);
        return index;
    }
    // An edge already in the map adds no second row, even though no coincident line was found; the
    // row of the existing edge is returned.
    if (!edges.Contains(edge)) {
        edges.Add(edge);
        table.Add(line);
    }
    // The map counts from 1 and the table from 0, so the fifth edge gives row 4.
    return edges.FindIndex(edge) - 1;
}
