// The settings a solid-pipe request gives its pipe-mesh builder.
#pragma once

class PipeMeshBuilder;

namespace facade_internal {

/// Applies, in this order, the size ratio (-1 means 12 / ringCutNumber), the layer count, the
/// ring cut number and the two section counts (the section steps recomputed once, with the
/// second) through the builder's setters, which clamp or refuse what is out of range.
void ApplySolidPipeSettings(PipeMeshBuilder& builder, double sizeRatio, int layerCount,
                            int ringCutNumber, int sectionCountA, int sectionCountB);

}  // namespace facade_internal
