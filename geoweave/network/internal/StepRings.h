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

/// Puts a triangulation on every face of `shape`, with a linear deflection of 1/3000 of the
/// diagonal of its bounding box (absolute) and an angular deflection of 0.5 rad. Returns the
/// linear deflection used (0 for a null or empty shape, which is left as it is).
double TriangulateShapeFaces(const TopoDS_Shape& shape);
