// Imprinting touching bodies on one another: every face one body touches another on is split
// at the other body's boundary, so that the part they have in common becomes one face of each
// body, equal in extent. Meshers and repairs then meet touching bodies face to face, however
// the original faces overlapped.
#pragma once

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

namespace cad_internal {

/// One body after the imprint. Faces are counted in TopExp::MapShapes order, from 0.
struct ImprintedBody {
    /// The body with its contacts imprinted; it shares no sub-shape with the other bodies.
    TopoDS_Shape shape;
    /// By face of `shape`: the position of the face of the original body it is part of, -1
    /// for a face the original body did not hold.
    std::vector<int> faceOrigin;
    /// By face of `shape`: true when the face is common to this body and another one.
    std::vector<bool> contactFace;
};

/// Imprints `bodies` (solids touching one another without sharing volume) on one another;
/// faces less than `tolerance` apart count as touching. `out` gets one entry per body, in
/// order. A body that would not stay one solid (it shares volume with another) is left out:
/// its entry has a null shape, and the others are imprinted without it; when fewer than two
/// would be left, every entry is null. False with `error`, and `out` left empty, when the
/// imprint fails; the bodies themselves are never modified.
bool ImprintTouchingBodies(const std::vector<TopoDS_Shape>& bodies, double tolerance,
                           std::vector<ImprintedBody>* out, std::string* error);

/// The shape with each face that closes on itself split in two, as the host's document
/// presents it; the shape itself when none does.
TopoDS_Shape SplitClosedFaces(const TopoDS_Shape& shape);

}  // namespace cad_internal
