// The runner road: the channel network meshed as the runner request meshes it, hexahedral rings
// along every line and connectors built cell by cell at the nodes, without the runner request's
// mirror, heating-element and part stages. The runner request and `molvex channels --junction`
// both run it.
#pragma once

#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/Vec3f.h"
#include "mfc/Array.h"

class COCCGeometry;
class CSolidDataNew;
class CSurfaceData;
typedef struct _GHashTable GHashTable;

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
    /// Where the nodes of two or more ends were joined: a connector built, or a plain bend's
    /// discs welded (positions of the cleaned-up network, in node order).
    std::vector<Vec3f> joined;
    /// What the junction connectors add to the round pipes at the nodes they built (mm3):
    /// both variants join every pipe at the node's largest radius, so each thinner pipe grows
    /// to that radius from its trim point to the node (the first at once, the second by a
    /// taper).
    double widenedVolume = 0.0;
};

/// The plain bends of `plainBends` (ChannelNodeTable indices) whose two end discs the ring
/// alignment could not weld into one; read before the node merge renumbers the solid.
std::vector<int> UnweldedPlainBends(const std::vector<int>& plainBends);

/// Appends to `report.gaps`, in node order, every node of ChannelNodeTable that `openPlainBends`
/// or `report.connectors` (unbuilt, no builder, failed the check) leaves without cells, with
/// why, routed as `settings` route them, and to `report.joined` every other node of two or
/// more ends. Read while the channel graph still exists.
void DescribeConnectorGaps(const RunnerRoadSettings& settings,
                           const std::vector<int>& openPlainBends, RunnerRoadReport& report);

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

/// The runner-and-cavity request (COCCGeometry::BuildVolumeRunnerAndCavityWithHeatCoil, run by
/// `worker`). With `report`, it is replaced by what the connector stage did: the tally and the
/// nodes it left without cells, with why (positions of the cleaned-up network); empty when the
/// request stops before the connectors.
CSolidDataNew* MeshRunnerRequest(COCCGeometry& worker, GHashTable*& table,
                                 CArray<CSurfaceData*>& objects, int& status, bool connectorChoice,
                                 unsigned int junctionVariant, bool overlap, double sizeRatio,
                                 int layerCount, int ringCutNumber, int sectionCountA,
                                 int sectionCountB, RunnerRoadReport* report);

}  // namespace facade_internal
