// Construction and copying of the volume-line records.
#include "channels/internal/VolumeLineRecords.h"

#include <algorithm>

// Sets up and converts volume-line records: a new head gets -1 in every neighbour slot, filled as
// one run across both ends, and a full line is copied into the working record field by field.
VolumeLineHead::VolumeLineHead() {
    std::fill(&NeighbourEnds[0][0], &NeighbourEnds[0][0] + 2 * kNeighbourEndSlots, -1);
}

VolumeLines_Vexel& VolumeLines_Vexel::AssignFromVolumeLines(const VolumeLines& line) {
    // Assigning through the base copies the whole shared head at once; the fields outside it
    // follow one by one.
    static_cast<VolumeLineHead&>(*this) = line;
    for (int end = 0; end < 2; ++end) {
        EndSectionWires[end] = line.EndSectionWires[end];
        TrimSectionWires[end] = line.TrimSectionWires[end];
        EndSurfaceBuilt[end] = line.EndSurfaceBuilt[end];
        EndSurfaces[end] = line.EndSurfaces[end];
    }
    LoftBuilt = line.LoftBuilt;
    StartPieceMeshed = line.StartPieceMeshed;
    EndPieceMeshed = line.EndPieceMeshed;
    LoftShape = line.LoftShape;
    StartPieceSewn = line.StartPieceSewn;
    EndPieceSewn = line.EndPieceSewn;
    SewVisited = line.SewVisited;
    RouteShellIndex = line.RouteShellIndex;
    PresetPieceEnd = line.PresetPieceEnd;
    // Only the first extra shape is carried over.
    ExtraShape = line.ExtraShapes[0];
    MirrorNumber = line.MirrorNumber;
    SecondMirrorFlag = line.SecondMirrorFlag;
    HeatFit = line.HeatFit;
    HeatingKind = line.HeatingKind;
    HeatDims = line.HeatDims;
    return *this;
}

// The two section sizes are compared exactly, without a tolerance.
bool IsPlainBendNode(const ChannelNode& node) {
    return node.JoinedEnds.size() == 2 && node.StraightJoint &&
           node.MaxSectionSize == node.MinSectionSize;
}
