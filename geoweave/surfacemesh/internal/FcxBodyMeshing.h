// Meshing all bodies of a table at once: one mesher context, CAD description and mesher run
// per body in an OpenMP loop, the results combined into one surface. (The single-body run is
// COCCGeometry::DoFacetor_ForHalyardAPI_SingleBody.)
#pragma once

#include <glib.h>

#include <vector>

#include "geoweave/FacetorRestrictPt.h"
#include "mfc/Array.h"

class CSurfaceData;
struct FcxRecordedMessages;

/// Values shared by every body of a parallel run (millimetres).
struct FcxParallelRunValues {
    int PhysicalSizeMode = 1;
    int GeometricSizeMode = 0;
    double GlobalSize = 1.0;
    double Gradation = 1.2;
    double BodySize = 1.0;
    double SmallestLocalSize = 0.1;
    double MinSizeRatio = -1.0;
    bool SizeModeFlag = false;
};

/// Meshes every body of `bodies` (values IForgeBody*, not owned) with its own required points
/// (the records of `facePoints` and `edgePoints` whose face, and edge, are the body's) and the
/// shared face and edge size tables (by host id - 1). The results that are valid (faces and
/// nodes present, no null pointer) lose their nodes used by no face and their triangles with
/// two nodes closer than 1e-6, and are combined into one new surface in `*combined` (owned by
/// the caller), coincident nodes fused. A body whose description or run fails is left out;
/// without any result `*combined` is not changed. Without `messages`, all runs write one mesher
/// log, emptied once; with it, the log is left alone and the runs' messages are appended to
/// `messages`, body by body in the order the runs take on one thread (the body of the largest
/// area first, then the others in table order), for the caller to hand on.
void MeshFcxBodiesInParallel(CSurfaceData** combined, GHashTable* bodies,
                             CArray<FacetorRestrictPt>* facePoints,
                             CArray<FacetorRestrictPt>* edgePoints,
                             const std::vector<double>& faceSizes,
                             const std::vector<double>& edgeSizes,
                             const FcxParallelRunValues& values,
                             FcxRecordedMessages* messages = nullptr);

/// Validates and cleans one body's result as MeshFcxBodiesInParallel does; false (the result
/// to be dropped) for one without faces or nodes or with a null face or node pointer.
bool CleanFcxBodyResult(CSurfaceData* result);
