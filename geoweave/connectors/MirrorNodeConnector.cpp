// The connector of a two-end node of a mirrored runner.
#include "channelmesh/internal/PipeMeshBuilder.h"

void PipeMeshBuilder::BuildMirrorNodeConnector(int&) {}
