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

/// Builds the CAD description of every body of the host's active document into `cad` (the
/// caller deletes it with lattix_cad_delete before the context). Faces, edges and vertices
/// without a number under the add-in's key get the next value of their own counter (each
/// counted from 1 in this run); numbers already there stay. Returns 0; -1 for a null host, no
/// active document or a document that is not a part (type 1); -5 when an array, the CAD, a
/// CAD face or a CAD edge cannot be made; else the status of the failing mesher call. Nothing
/// is made on failure.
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
