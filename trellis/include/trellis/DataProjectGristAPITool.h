// CDataProjectGristAPITool: the older in-process surface optimisation run and the exchanges
// between a surface and a family mesh. A tool without state.
//
// A family mesh made by an exchange reads the surface through get-callbacks: vertex i is node
// i - 1 of the node vector, numbered i through its attach word (the numbering is left in
// place), triangle j is face j - 1. The surface must outlive the mesh and stay unchanged while
// the mesh is used.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"
#include "lattix/core.h"

class CDataProjectGristAPITool {
public:
    /// \name Exchanges
    /// Registers the surface on the caller's mesh (vertex count from *nodeCount, which this
    /// sets to the node count and which must live as long as the mesh; coordinates; edges
    /// when `edges` holds at least one; triangles) and computes its statistics. Returns the
    /// mesh; null for a null argument, a surface in state 1 (a CAD object not meshed yet) or
    /// a refused registration.
    static lattix_mesh_t* DataSurface_Lattix_MeshDataExchange_1(lattix_mesh_t* mesh,
                                                                CSurfaceData* surface,
                                                                std::vector<CEdgeData*>& edges,
                                                                int32_t* nodeCount);
    /// A new mesh on the context (the caller deletes it) registered as above; its vertex count
    /// is read from the surface's node vector. Null as above, or when the mesh cannot be made.
    static lattix_mesh_t* DataSurface_Lattix_MeshDataExchange(lattix_context_t* context,
                                                              CSurfaceData* surface,
                                                              std::vector<CEdgeData*>& edges);
    /// Replaces the surface's mesh by the family mesh's triangles: node i - 1 is vertex i,
    /// face j - 1 triangle j (a triangle, nodes from the vertex numbers less 1); face set in
    /// step, no relations built. The whole result is read before the old mesh goes: false,
    /// with the surface as it was, when a count, vertex or triangle cannot be read or a
    /// triangle names a vertex outside the mesh.
    static bool Lattix_DataSurface_MeshDataExchange(lattix_mesh_t* mesh, CSurfaceData* surface);

    /// \name Optimisation
    /// Optimises the surface with the surface optimiser ("verbose" 10, "enrich" no,
    /// "optimisation" only, "Hausdorff_like" yes, "element_order" quadratic, "gradation" 1.3)
    /// and replaces its mesh by the result, relations rebuilt. False, with the surface as it
    /// was and one log line naming the step, for a null surface, a surface in state 1 or the
    /// first step that fails.
    static bool RunGrist2013(CSurfaceData* surface);
};

/// Reads the message's description and number and prints nothing; returns 0.
int RunGristMessageCallback(lattix_message_t* message, void* userData);
