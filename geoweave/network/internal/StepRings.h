// Step rings between pipe radii, and the triangulation every stored pipe piece carries.
#pragma once

#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>

/// A planar annulus as a compound of faces, and the edges of its inner circle as a wire.
struct StepRing {
    TopoDS_Compound Ring;
    TopoDS_Wire InnerWire;
};

/// Puts a triangulation on every face of `shape`, face by face, with a linear deflection of
/// the diagonal of its bounding box (taken with triangulations) / `divisor` (absolute) and an
/// angular deflection of 0.5 rad: pieces use 3000, lofts 1000. Returns the linear deflection
/// used (0 for a null or empty shape, which is left as it is).
double TriangulateShapeFaces(const TopoDS_Shape& shape, double divisor = 3000.0);
