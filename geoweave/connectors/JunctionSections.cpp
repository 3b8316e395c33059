// Junction end stubs and section curves of the second connector variant.
#include "connectors/internal/JunctionSections.h"

namespace connectors_internal {

bool BuildJunctionSectionEnds(PipeMeshBuilder&, int, JunctionSections& sections) {
    sections = JunctionSections();
    return false;
}

void CutJunctionSectionCurves(PipeMeshBuilder&, const gp_Pnt&, double,
                              std::vector<JunctionSectionEnd>&) {
    throw JunctionRefusal("section curves are not built yet");
}

}  // namespace connectors_internal
