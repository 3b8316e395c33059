// The pieces of a reducer ring: a two-arc section, a circle split at the points nearest the
// section's joints, and the two flat faces between them.
#pragma once

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

namespace pipes_internal {

/// A closed wire of two edges: E1 is met first, V1 and V2 are the first two vertex visits
/// (E1's ends, the wire's joints).
struct TwoArcSection {
    TopoDS_Edge e1, e2;
    TopoDS_Vertex v1, v2;
};

/// A circle as arc A (W1 to W2) and arc B (W2 to W1), wired A then B.
struct SplitCircle {
    TopoDS_Edge arcA, arcB;
    TopoDS_Vertex w1, w2;
    TopoDS_Wire wire;
};

/// The two ring faces, in sewing order.
struct RingFaces {
    TopoDS_Face first, second;
};

/// The two faces between the section and the split circle, each bounded by a section edge,
/// the connectors L1 (from V1) and L2 (from V2) and one arc. With `nearestPairing` V1 is joined
/// to W1 when W2 is farther from it, else (ties included) to W2; without it V1 to W1 and V2 to
/// W2. Face 1 takes arc A when arc B's middle is farther from E1's middle, else (ties
/// included) arc B.
RingFaces MakeRingFaces(const TwoArcSection& section, const SplitCircle& circle,
                        bool nearestPairing);

}  // namespace pipes_internal
