// Several host bodies handed to the CAD-surface mesher as one discrete CAD: edges split into
// equal-length steps between the parameters they must keep, required points set on their
// faces, and the mesher run over the result (legacy/LegacyHostCad.cpp).
//
// Lengths are millimetres throughout: the host-call wrappers convert, and nothing here scales.
// Numbering as on the host-body road (surfacemesh/internal/FcxBodyCad.h): a face, edge or
// vertex takes its host id under ForgeEntityKey; one without gets the next number above the
// largest id of its kind over all the bodies of the build, stored on the host.
#pragma once

#include <glib.h>

#include <vector>

#include "geoweave/FacetorRestrictPt.h"
#include "lattix/cad.h"
#include "lattix/context.h"
#include "mfc/Array.h"

class CSurfaceData;

/// The point base of the required points: entry 5 - 1 when entry 5 is not 0, else entry 6 - 1
/// when entry 6 is not 0, else entry 2. False (base untouched) when the array is shorter than
/// six entries, or than seven while entry 5 is 0.
bool LegacyPointBase(const CArray<int>& entries, int& base);

/// Describes the faces of every body of `bodies` (values: IForgeBody*, in table order) on
/// `context`, with a discrete CAD in which every edge use gets the parameters of its
/// edge-parameter records (EdgeNumber the edge's tag, FaceNumber the face's tag; t) and its
/// ends, each neighbour pair divided into ceil(L / es) equal parameter steps (es: edgeSizes
/// at tag - 1). Point records of a face (FaceNumber its tag) within the face's bounds at
/// (u, v), else at the face's (u, v) of their point, become CAD points base + k (tag k, k
/// counting over the build); pointSizes (made base + records long, zeros, when empty) gets
/// the face's size at base + k - 1. The face slots and edge records (faceCount and
/// edgeUseCount of them) are attached to the context. With `showMarkers` every discretisation
/// vertex and point goes to the progress view in one MSG_SHOW_POINT.
/// Returns 0 with `*cad` and `*dcad` set (the caller deletes them). Otherwise nothing is
/// stored and the objects made are deleted: -1 for a null argument, no body, a point-base
/// array too short or a walk meeting more faces or edge uses than counted (logged); -5 when the
/// library makes no object; else the failing call's status. A tag outside a size array gets no size
/// from it (logged).
int BuildFcxBodiesDiscreteCad(GHashTable* bodies, const CArray<int>& pointBaseEntries,
                              const CArray<FacetorRestrictPt>& pointRecords,
                              const CArray<FacetorRestrictPt>& edgeParameterRecords,
                              const std::vector<double>& faceSizes,
                              const std::vector<double>& edgeSizes, std::vector<double>& pointSizes,
                              int faceCount, int edgeUseCount, lattix_context_t* context,
                              lattix_cad_t** cad, lattix_dcad_t** dcad, bool showMarkers);

/// Meshes `dcad` (or `cad` when null) on `context`, whose message and interrupt callbacks it
/// installs. "size_min" is min(s0 x r, cap). In physical mode 2 it makes size maps on the CAD:
/// a face-factor map answering s0 x r for every face, and vertex, edge and face maps over the
/// tables given (null: none); they are attached only with geometric mode 0. The result
/// (status 0 or 1) goes into `*result`, a new surface when null (the caller owns it), in
/// millimetres. Returns the compute status, a failing fetch or give-back status, or -1 for a
/// null argument (nothing run). Session and maps are released on every way out.
int ComputeFcxCadMesh(CSurfaceData** result, lattix_context_t* context, lattix_cad_t* cad,
                      lattix_dcad_t* dcad, const std::vector<double>* faceSizes,
                      const std::vector<double>* edgeSizes, const std::vector<double>* vertexSizes,
                      int physicalMode, int geometricMode, double h, double gradation,
                      double sizeMinBase, double sizeMinCap, double sizeMinFactor,
                      bool localGeometric);
