// The stages the runner request and the runner road share: the builder's settings in the
// runner's order, and the rings and connectors that turn the cleaned-up channel graph into
// cells of SolidMeshUnderConstruction.
#pragma once

#include "channelmesh/internal/PipeMeshBuilder.h"

class CSolidDataNew;
struct VolumeLines_Vexel;

namespace facade_internal {

/// The set-back ratio 1 + pi / ringCutNumber first (a ring cut number of 0 or less must be
/// refused before), then the solid pipes' settings (ApplySolidPipeSettings).
void ApplyRunnerSettings(PipeMeshBuilder& builder, double sizeRatio, int layerCount,
                         int ringCutNumber, int sectionCountA, int sectionCountB);

/// True for a runner line with a mirror number above 1 or the second-mirror flag.
bool IsMirroredLine(const VolumeLines_Vexel& line);

/// True when the node at the start or at the end of working line `line` joins exactly two
/// line ends.
bool HasTwoEndNode(int line);

/// How the rings and connectors are built.
struct RingsAndConnectorsSettings {
    bool mirrorSectors = false;    ///< sector rings on mirrored lines at a two-end node
    bool byEndCount = true;        ///< BuildConnectors, else BuildConnectorsByNodeFlags
    unsigned junctionVariant = 1;  ///< 0 the second junction variant, else the first
};

/// Into SolidMeshUnderConstruction, on working lines whose end-ring lists exist: the rings of
/// every line not of the heating kind (full rings, or with `mirrorSectors` the sector rings of
/// a mirrored line at a two-end node), the section start points, the connector dispatch, and
/// the ring hexahedra and the connectors' turned the right way out together. `stage` names the
/// stage running, for the caller's log line when an error stops it. Returns the dispatch's
/// tally.
PipeMeshBuilder::ConnectorTally MeshRingsAndConnectors(PipeMeshBuilder& builder,
                                                       const RingsAndConnectorsSettings& settings,
                                                       const char*& stage);

/// Points SolidMeshUnderConstruction at a new empty solid (domain 1) for one request and,
/// unless it was handed out, frees it and sets the pointer to null on every way out.
class SolidUnderConstructionScope {
public:
    SolidUnderConstructionScope();
    ~SolidUnderConstructionScope();
    SolidUnderConstructionScope(const SolidUnderConstructionScope&) = delete;
    SolidUnderConstructionScope& operator=(const SolidUnderConstructionScope&) = delete;

    CSolidDataNew* Get() const { return solid_; }
    /// The solid for the caller, who frees it; SolidMeshUnderConstruction is null afterwards.
    CSolidDataNew* HandOut();

private:
    CSolidDataNew* solid_;
};

}  // namespace facade_internal
