// Junction connector, first variant: the cells at a node where pipes meet, meshed from a sewn
// shell of transition lofts and a hole face and stitched node for node to the pipes' end rings.
#include <string>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "trellis/Progress.h"

bool PipeMeshBuilder::BuildJunctionConnector(int nodeIndex) {
    // Not built yet: the node keeps no cells and says so.
    WriteLogToFCPFromView(CString::FromUtf8("Junction connector of node " +
                                            std::to_string(nodeIndex) +
                                            ": not built, the node gets no cells"));
    return false;
}
