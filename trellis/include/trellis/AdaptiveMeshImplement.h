// CAdaptiveMeshImplement: remeshes the band of faces around the overlap region of a surface in
// process with the family's adaptation mesher (lattix/adapt.h), so that the sizes grade
// from the region's edge lengths to those of the rest of the surface. The region's own faces and
// every face beyond three node-rings around them stay as they are (required); only the band
// is adapted. The class holds no state.
//
// Region faces: faces whose two shared-face bytes (m_SharedFace1, m_SharedFace2) are both set.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "corvane/DataModel.h"
#include "lattix/core.h"

/// \name Get-callbacks of the adaptation run (AdaptiveMeshImplement.cpp)
/// Ids count from 1; the result is 0, or -1 for an id outside the data.
/// The face number id itself when it is in the std::set<int> of region face numbers the user
/// data points to, else -1.
int TriangleTagLookupCallback(int id, int* tag, void* userData);
/// 1 (required) when the mark byte of face id - 1 of the face vector the user data points to
/// is 0, else 0.
int UnmarkedTriangleRequiredCallback(int id, int* required, void* userData);
/// Entry id - 1 of the std::vector<double> of node sizes the user data points to (size-map
/// value callback).
int SizemapValueCallback(int id, const double* parameters, double* size, void* userData);
/// Message callback of the run, user data the open log file (std::FILE*) or null. Message
/// -7004300 prints "incompatible sizemap type with ADAPT" to the standard output and nothing
/// to the log; any other message's description is written to the log as "LX-Adapt message :
/// %s". Returns 0, or the failing status of reading the message's number or description.
int TuneMessageCallback(lattix_message_t* message, void* userData);

class CAdaptiveMeshImplement {
public:
    /// Adapts the band around the region faces of `surface` (relations built; triangles only)
    /// and replaces its mesh by the result: new nodes and faces, region faces flagged again
    /// (both shared-face bytes), relations rebuilt; every other face field takes its default.
    /// The result is read whole before the old mesh is deleted, so on any failure the
    /// surface keeps its old mesh (its node and face marks and attach words are scratch and
    /// are left cleared). Empties and writes the mesher log file. Returns 0 on success (also
    /// when the adapted mesh is empty: the surface is then left as it was), -1 for a null
    /// surface, -5 when a context, mesh, size map or session cannot be made, or the status of
    /// the family call that failed; each failure prints its message on the standard error
    /// stream.
    static int32_t Adapt_Mesh_OverlapRegionAdjust(CSurfaceData* surface);

    /// Jacobi smoothing of the node sizes (sizes[i] belongs to nodes[i]; the nodes carry
    /// their position + 1 in their attach words): each of `passes` passes averages a node's
    /// size with those of its neighbours in `nodes`, reading only the sizes from before the
    /// pass. Runs in parallel over the
    /// nodes. Nothing for vectors of different lengths.
    static void AdjustVertexSizeValue(const std::vector<CVertexData*>& nodes,
                                      std::vector<double>& sizes, int passes);

    /// Registers the vertex count, vertex coordinates, triangle count and triangle vertices
    /// get-callbacks over `surface` on `mesh` (nodes numbered from 1 in their attach words).
    /// Returns 0, or the status of the first registration that failed after printing
    /// "internal error".
    static int SetAdaptMeshCallbacks(CSurfaceData* surface, lattix_mesh_t* mesh);
};
