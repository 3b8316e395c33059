// Documents of this layer's host made from Open CASCADE shapes: each solid of the shape (then
// each shell outside a solid, then each face outside a shell) is one body. The shape's length
// unit is given in metres (a millimetre model: 0.001); every length and parameter the host
// interfaces give is the model's value times that factor, so they answer in metres like a
// real host. Faces closed on themselves (a cylinder's side) are split in two first, as the
// host keeps no seam edges; the shape given is not changed.
#pragma once

#include <TopTools_DataMapOfShapeReal.hxx>
#include <TopoDS_Shape.hxx>
#include <string>

#include "forge/ForgeDocument.h"

struct OccForgeOptions {
    double metresPerUnit = 0.001;  ///< the shape's length unit in metres (> 0)
    bool splitClosedFaces = true;  ///< split periodic faces that close on themselves
    /// Threads the document's triangulation may use (the caller's share of its job's threads);
    /// any count gives the same triangulation.
    unsigned int threads = 1;
    /// Areas the caller has already integrated (BRepGProp::SurfaceProperties, model units),
    /// by face and location: a face of the document that is one of them answers its area from
    /// here instead of integrating it again. Faces split or rebuilt here are integrated anew.
    const TopTools_DataMapOfShapeReal* knownAreas = nullptr;
};

/// A new part document over a copy of `shape`; the caller holds its one reference. Null
/// (with *error, when given, saying why) for a null shape or a unit that is not positive.
CForgeDocument* CreateOccForgeDocument(const TopoDS_Shape& shape,
                                       const OccForgeOptions& options = {},
                                       std::string* error = nullptr);

/// Reads a STEP (.step, .stp), IGES (.iges, .igs) or BREP (.brep, .brp) file, by extension in
/// any case, into a new document (STEP and IGES come in millimetres; a BREP file is taken in
/// the options' unit). Null with *error for an unknown extension, a file that cannot be read
/// or one without shapes. Reading uses Open CASCADE's process-wide exchange settings: load on
/// one thread at a time (the documents made are then safe to use from any number of threads).
CForgeDocument* LoadOccForgeDocument(const std::string& path, const OccForgeOptions& options = {},
                                     std::string* error = nullptr);
