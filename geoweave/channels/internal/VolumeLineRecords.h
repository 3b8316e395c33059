// The records of the volume lines: one VolumeLines per centre line of a runner, cooling
// channel, baffle, bubbler or heater; VolumeLines_Vexel, the working copy the pipe, connector
// and pipe-mesh stages fill; ChannelNode, one node of the channel graph. All are plain records
// with value semantics. Coordinates and sizes are millimetres; shapes are Open CASCADE handles,
// so copies of a record share their geometry.
//
// Field names. The record's field order, types and defaults are fixed by the BEA record layout
// (OCCGeometry_BEA.cpp) and by the channel stages; the other stages' names for the same fields:
//
// | field here                      | other names                                           |
// |---------------------------------|-------------------------------------------------------|
// | StartPoint, EndPoint            |                                                       |
// | SectionSize, SectionSize2,      | StartPtRadius / EndPtRadius (the three dimensions at  |
// |   SectionSize3 (each {start,end})|   start / at end, as the channel-data file writes them)|
// | LineKind                        | LineClass                                             |
// | NeighbourEnds[0], [1]           | StartNeighbours, EndNeighbours                        |
// | EndTrimmed[0], [1]              | StartSetBack, EndSetBack                              |
// | TrimPoints[0], [1]              | StartSectionCentre / EndSectionCentre, TrimmedStart / |
// |                                 |   TrimmedEnd                                          |
// | TrimParameters[0], [1]          | StartSetBackParam / EndSetBackParam,                  |
// |                                 |   TrimmedStartParam / TrimmedEndParam                 |
// | SectionsBuilt, StartSectionBuilt,| LineDone, StartSectionDone, EndSectionDone           |
// |   EndSectionBuilt               |                                                       |
// | SectionRingPoints               | SectionRings, SectionSamples                          |
// | EndSectionCircles[0], [1]       | StartPointCircle, EndPointCircle                      |
// | TrimSectionCircles[0], [1]      | StartLoftCircle, EndLoftCircle                        |
// | EndSectionWires[0], [1]         | StartPointWire / EndPointWire, StartSectionWire /     |
// |                                 |   EndSectionWire                                      |
// | TrimSectionWires[0], [1]        | StartLoftWire, EndLoftWire                            |
// | EndSurfaceBuilt[0], [1]         | StartPieceDone / EndPieceDone, StartHandled /         |
// |                                 |   EndHandled                                          |
// | StartPieceMeshed, EndPieceMeshed| StartPieceReady, EndPieceReady                        |
// | EndSurfaces[0], [1]             | StartPiece, EndPiece                                  |
// | SewVisited, StartPieceSewn,     |                                                       |
// |   EndPieceSewn                  |                                                       |
// | RouteShellIndex                 | ShellIndex                                            |
// | PresetPieceEnd                  | UncappedEnd                                           |
// | HeatFit, HeatingKind, HeatDims  | HeatKind (for HeatingKind)                            |
// | SecondMirrorFlag                | SecondMirror                                          |
// | EndNodeIndex[0], [1]            | StartNodeIndex, EndNodeIndex                          |
// | SectionStartReference           | SectionStartVertex, StartReferenceVertex              |
// | EndRingNodeIds[0], [1]          | StartRingNodes, EndRingNodes                          |
// | ChannelNode::MaxSectionSize     | NodeRadius (the node's first end size)                |
// | ChannelNode::ConnectorSurface   | EndDiscSurface                                        |
// | ChannelNode::ConnectorNodeIds   | EndRingVertexIds                                      |
#pragma once

#include <Standard_Handle.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <gp_Circ.hxx>
#include <memory>
#include <string>
#include <vector>

#include "connectors/internal/ConnectorRestrictPoint.h"
#include "corvane/Vec3f.h"
#include "mfc/String.h"

class CSurfaceData;

/// One sample point of a section ring: x, y, z and one 8-byte word that carries no value
/// (written as zero bytes in the BEA file).
struct VolumnLinesPt3d {
    double x = 0.0, y = 0.0, z = 0.0;
    uint64_t Word = 0;
};
static_assert(sizeof(VolumnLinesPt3d) == 32, "ring points are stored as 32-byte entries");

/// Points in a section ring: 360 about the start (0 to 359), 360 about the end (360 to 719).
constexpr int kSectionRingPointCount = 720;
/// Slots of each neighbour-end list.
constexpr int kNeighbourEndSlots = 100;

/// The fields the volume line and its working copy share, in record order. The neighbour
/// lists, trims, route id, section flags, rings and circles are working fields of the channel
/// stages, which reset them before each run.
struct VolumeLineHead {
    Vec3f StartPoint;   ///< the curve at its first parameter
    Vec3f EndPoint;     ///< the curve at its last parameter
    Vec3f MiddlePoint;  ///< the curve at the mean of its first and last parameters
    /// Section dimensions {at start, at end}: by profile type, SectionSize is the radius (0, 1,
    /// 2, 6-8), a half width (3), a half parallel side (4) or a semi-axis (5); SectionSize2 the
    /// half height, the other half side or the other semi-axis; SectionSize3 a trapezoid's
    /// height.
    double SectionSize[2] = {10.0, 10.0};
    double SectionSize2[2] = {10.0, 10.0};
    double SectionSize3[2] = {10.0, 10.0};
    int32_t LineType = 0;     ///< 0 straight, 1 spline through points, 2 other curve
    bool Cooler = true;       ///< false for runner lines
    int32_t ProfileType = 0;  ///< 0-2, 6 circular; 3 rectangle; 4 trapezoid; 5 ellipse;
                              ///< 7 baffle; 8 bubbler
    double Degree = 0.0;      ///< section angle parameter
    int32_t DivideNum = 1;    ///< segments the line is divided into for meshing
    int16_t LineKind = 0;     ///< 3 heater line; the runner request sets 2 in working copies
    /// For each end, the other line ends at its node as line index * 2 + end (0 start, 1 end),
    /// closed by -1.
    int32_t NeighbourEnds[2][kNeighbourEndSlots];
    bool EndTrimmed[2] = {false, false};
    Vec3f TrimPoints[2];
    double TrimParameters[2] = {0.0, 0.0};
    int32_t RouteId = -1;
    bool SectionsBuilt = false;
    bool StartSectionBuilt = false;
    bool EndSectionBuilt = false;
    VolumnLinesPt3d SectionRingPoints[kSectionRingPointCount];
    gp_Circ EndSectionCircles[2];   ///< centred on the end points
    gp_Circ TrimSectionCircles[2];  ///< centred on the trim points

    VolumeLineHead();
};

/// One volume line (the 48 fields of the line record, plus the facade's link number).
struct VolumeLines : VolumeLineHead {
    TopoDS_Shape EndSectionWires[2];
    TopoDS_Shape TrimSectionWires[2];  ///< the pipe segment is lofted through these
    bool EndSurfaceBuilt[2] = {false, false};
    bool StartPieceMeshed = false;
    bool EndPieceMeshed = false;
    TopoDS_Shape EndSurfaces[2];  ///< cap face or junction piece at each end
    bool LoftBuilt = false;
    TopoDS_Shape LoftShape;
    bool SewVisited = false;
    bool StartPieceSewn = false;
    bool EndPieceSewn = false;
    int32_t RouteShellIndex = -1;
    uint8_t PresetPieceEnd = 0;   ///< 0 caps free ends; 1 no cap at a free start; 2 at the end
    TopoDS_Shape ExtraShapes[2];  ///< left null here; the first goes to the working copy
    int32_t MirrorNumber = 1;
    bool SecondMirrorFlag = false;
    bool HeatFit = true;      ///< cleared when a heating coil needs more length than the line
    int32_t HeatingKind = 0;  ///< 0 none, 1 heat tube, 2 coil, 3 coil with brass sleeve
    std::vector<double> HeatDims;
    Vec3f BubblerInletDirection;
    int32_t BaffleBubblerNumber = -1;
    double BaffleBubblerValue1 = 0.0;
    double BaffleBubblerValue2 = 0.0;
    int32_t DesignNumber = 0;
    CString HostReference;  ///< persistent reference of the host sketch entity; empty: none
    int32_t DraftFlag1 = 0;
    int32_t DraftFlag2 = 0;
    double DraftAngle = 0.0;
    /// The volume-line link number of the model object the line belongs to (-1: none). Kept
    /// in no file.
    int32_t LinkNumber = -1;
};

/// The working copy of a volume line for the pipe, connector and pipe-mesh stages.
struct VolumeLines_Vexel : VolumeLineHead {
    TopoDS_Shape EndSectionWires[2];
    TopoDS_Shape TrimSectionWires[2];
    bool EndSurfaceBuilt[2] = {false, false};
    bool LoftBuilt = false;
    bool StartPieceMeshed = false;
    bool EndPieceMeshed = false;
    TopoDS_Shape EndSurfaces[2];
    TopoDS_Shape LoftShape;
    bool StartPieceSewn = false;
    bool EndPieceSewn = false;
    bool SewVisited = false;
    int32_t RouteShellIndex = -1;
    uint8_t PresetPieceEnd = 0;
    TopoDS_Shape ExtraShape;  ///< read by the connector stage
    /// \name Working fields (never copied from the volume line)
    int32_t EndNodeIndex[2] = {-1, -1};  ///< per end, its node in ChannelNodeTable
    double EndSetbacks[2] = {0.0, 0.0};
    double CornerTangentLengths[2] = {0.0, 0.0};
    double NodeScalar = 0.0;  ///< graph-stage value copied into its node
    Vec3f SectionStartPoints[2];
    /// Per end, the solid-mesh node ids of the ring at that end. Copies share the lists (a
    /// stage that releases them resets the field); the last owner frees them.
    std::shared_ptr<std::vector<int>> EndRingNodeIds[2];
    /// The start-reference edge of the section rings; shared like EndRingNodeIds.
    std::shared_ptr<TopoDS_Shape> SectionStartReference;
    int32_t MirrorNumber = 1;
    int32_t MirrorEnd = 0;  ///< 0 start, 1 end: where a mirrored line's wedge is built
    bool SecondMirrorFlag = false;
    std::vector<double> SectionPointAngles;  ///< degrees
    bool NearPart = false;
    bool HeatFit = true;
    int32_t HeatingKind = 0;
    std::vector<double> HeatDims;

    /// Copies the shared head, the shapes, flags, mirror and heating data of `line` in place;
    /// the working fields keep their values. Returns this copy.
    VolumeLines_Vexel& AssignFromVolumeLines(const VolumeLines& line);
};

/// One node of the channel graph, where line ends meet.
struct ChannelNode {
    std::vector<int> JoinedEnds;  ///< line index * 2 + end
    /// \name Work data of the solid-meshing stages (not owned by the node; null when built)
    std::vector<int>* ConnectorNodeIds = nullptr;
    std::vector<ConnectorRestrictPoint>* ConnectorPoints = nullptr;  ///< restrict points
    std::vector<int>* ConnectorAuxList = nullptr;
    CSurfaceData* ConnectorSurface = nullptr;
    /// \name Geometry
    Vec3f Position;
    TopoDS_Shape ConnectorShape;
    double MaxEndSetback = 0.0;
    double MaxSectionSize = 0.0;
    double MinSectionSize = 0.0;
    bool StraightJoint = false;  ///< a two-end node whose lines leave it 171 degrees apart
    bool MirrorNode = false;
    /// Why the connector builder left the node without cells, as a clause for the job's
    /// warning ("its surface crosses itself near (x, y, z)"); empty when it gave no reason.
    std::string NoCellsWhy;
};

/// True when `node` joins exactly two line ends, is a straight joint and its largest and
/// smallest section sizes are equal (exactly): such a node gets no connector.
bool IsPlainBendNode(const ChannelNode& node);
