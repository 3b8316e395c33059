// Junction section edge network: the section curves of every end trimmed, welded, refitted
// and closed into one network of shared edges.
#include "connectors/internal/JunctionSections.h"

namespace connectors_internal {

bool BuildJunctionSectionNetwork(PipeMeshBuilder&, JunctionSections&,
                                 JunctionSectionNetwork& network) {
    network = JunctionSectionNetwork();
    return false;
}

bool WeldAndRefitSectionPieces(const PipeMeshBuilder::SectionEdgeGroups&, double,
                               PipeMeshBuilder::SectionEdgeGroups& refitted) {
    refitted.clear();
    return false;
}

}  // namespace connectors_internal
