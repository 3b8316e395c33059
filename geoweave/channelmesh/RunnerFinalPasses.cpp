// Final passes of the runner solid: mirror checks, plain-bend ring welding, mirror planes,
// degenerate prisms and interface faces.
#include "channelmesh/internal/PipeMeshBuilder.h"

int PipeMeshBuilder::CheckMirrorNumbersAndRingCut(int&, int) { return 0; }

void PipeMeshBuilder::AlignRingsAtPlainNodes() {}

void PipeMeshBuilder::AdjustSecondMirrorEnd() {}

void PipeMeshBuilder::RemoveDegeneratePrisms(CSolidDataNew*) {}

void PipeMeshBuilder::MarkInterfaceFaces() {}
