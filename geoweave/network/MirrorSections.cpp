// Runner mirror sections: the ring sectors of mirrored lines.
#include "channelmesh/internal/PipeMeshBuilder.h"

void PipeMeshBuilder::AlignMirrorLineSections(int&) {}

void PipeMeshBuilder::BuildMirrorPlanesOfLine(int&) {}

void PipeMeshBuilder::BuildSecondMirrorHalfSection(int&) {}

gp_Vec PipeMeshBuilder::LineEndDirection(int&) { return gp_Vec(); }
