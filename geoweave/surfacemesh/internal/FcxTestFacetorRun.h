// The fixed-option run of the CAD-surface mesher over the bodies of the host's active part: a
// CAD description built straight from the host's faces, loops and co-edges with callbacks of
// its own, two fixed options, the result printed on the standard output and written as a
// GMF mesh file. It stands apart from the production road (FcxBodyCad.h, FcxMesherRun.h) and
// converts nothing into model objects; the entity numbers it gives are written into the host
// document.
//
// Host values are used as the host gives them (metres): the mesher's size is relative.
#pragma once

#include <string>

#include "forge/ForgeFwd.h"
#include "forge/Unknown.h"
#include "lattix/cad.h"
#include "lattix/context.h"
#include "lattix/facetor.h"

/// The add-in name under which the host keeps the key of the system's entity numbers.
constexpr const wchar_t* kTestFcxAddInName = L"HalyardMesh_API";
/// The name of the mesh file the run writes.
constexpr const char* kTestFacetorMeshFile = "mymeshfile.mesh";

/// Describes the bodies of the host's active part to the mesher in `cad`, which the caller
/// deletes with lattix_cad_delete before the context. Entities keep the numbers they carry
/// under the add-in's key; the others are numbered on, one counter per kind starting at 1 in
/// this run. Status 0 when built; -1 without a host, an active document, or when that
/// document is not a part; -5 when memory runs short for any piece of the description;
/// otherwise the failing mesher call's own status. On failure `cad` is left unmade.
int BuildTestFcxCad(IForgeApp* host, lattix_context_t* context, lattix_cad_t** cad);

/// Meshes `cad` with "verbose" 3 and "global_physical_size" "0.02r", prints the mesh
/// (PrintTestFacetorMesh) and writes it whole or not at all as kTestFacetorMeshFile into
/// `folder` (empty: the current folder); a mesher status of 0 or 1 counts as done. Returns 0
/// or the first failing status (-1 when the file cannot be written).
int RunTestFacetor(lattix_context_t* context, lattix_cad_t* cad, const std::string& folder = {});

/// \name The run's callbacks (messages and the result on the standard output)
int TestFcxSurfaceEvalCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                               double duu[3], double duv[3], double dvv[3], void* record);
int TestFcxCurve3dEvalCallback(double t, double xyz[3], void* record);
int TestFcxPCurveEvalCallback(double t, double uv[2], double* dt, double* dtt, void* record);
int TestFacetorInterruptCallback(int* interrupt, void* user);
int TestFacetorMessageCallback(lattix_message_t* message, void* user);
/// Prints every vertex, edge, triangle and quadrangle of the mesh and each vertex's locations
/// on CAD edges, wires and faces.
void PrintTestFacetorMesh(lattix_facetor_session_t* session, lattix_mesh_t* mesh);
