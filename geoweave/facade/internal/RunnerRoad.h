// The runner road: the channel network meshed as the runner request meshes it, hexahedral rings
// along every line and connectors built cell by cell at the nodes, without the runner request's
// mirror, heating-element and part stages. The runner request and `molvex channels --junction`
// both run it.
#pragma once

#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/Vec3f.h"

class CSolidDataNew;

namespace facade_internal {

struct RunnerRoadSettings {
    double sizeRatio = -1.0;  ///< -1: 12 / ringCutNumber
    int layerCount = 4;
    int ringCutNumber = 6;
    int sectionCountA = 2;
    int sectionCountB = 2;
    bool byEndCount = true;        ///< BuildConnectors, else BuildConnectorsByNodeFlags
    unsigned junctionVariant = 1;  ///< 0 the second junction variant, else the first
};

/// A channel node the road leaves without connector cells.
struct RunnerRoadGap {
    Vec3f position;
    /// Two collinear ends of one size whose end discs could not be welded into one (discs
    /// missing or of different lengths), left open.
    bool plainBend = false;
    std::string why;  ///< e.g. "the bend connector made no cells"
};

struct RunnerRoadReport {
    PipeMeshBuilder::ConnectorTally connectors;  ///< node indices of the cleaned-up network
    std::vector<RunnerRoadGap> gaps;             ///< in node order
    /// What the junction connectors add to the round pipes at the nodes they built (mm3):
    /// both variants join every pipe at the node's largest radius, so each thinner pipe grows
    /// to that radius from its trim point to the node (the first at once, the second by a
    /// taper).
    double widenedVolume = 0.0;
};

/// Meshes the volume lines (VolumeLineTable and its edge map) on working copies: the channel
/// graph cleaned up as for the solid pipes, the builder's settings applied first (the set-back
/// ratio 1 + pi / ringCutNumber, then as for the solid pipes), section wires, start
/// references, the hexahedral rings of every line, the section start points, the connector
/// dispatch, the hexahedra flipped, the two end discs of every plain bend node welded into one
/// (PipeMeshBuilder::AlignRingsAtPlainNodes), nodes closer than 1e-6 merged. A plain bend whose
/// discs could not be welded is reported as a gap. The new solid (domain 1) is the caller's;
/// null when there are no lines, a curve bends tighter than its pipe (after its message box)
/// or an error stops the road (logged with its stage). The volume lines and their edge map
/// end as they began, the working tables empty. `report` is replaced.
CSolidDataNew* MeshRunnerRoad(const RunnerRoadSettings& settings, RunnerRoadReport& report);

}  // namespace facade_internal
