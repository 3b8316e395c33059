// The input surface of a tetrahedral run, read once through the mesh's getters, and the
// topological checks made on it before meshing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/MeshData.h"
#include "volume/TetraMessages.h"

namespace lattix::volume {

using Triangle = std::array<int, 3>;  // vertex indices from 0

struct SurfaceInput {
    std::vector<double> xyz;          // 3 reals per vertex
    std::vector<Triangle> triangles;  // in input order
    std::vector<int> tags;            // per triangle; 0 without tags
    bool hasTags = false;
    std::vector<core::Subdomain> subdomains;

    int vertexCount() const { return static_cast<int>(xyz.size() / 3); }
    const double* point(int v) const { return &xyz[3 * static_cast<size_t>(v)]; }
};

/// Reads vertices, triangles, triangle tags and subdomains. Returns 0, or the status of the
/// failing getter (-1 for counts or vertex numbers out of range, non-finite coordinates or a
/// surface without vertices or triangles); *error then says what failed.
int readSurface(lattix_mesh_t* mesh, SurfaceInput* surface, std::string* error);

/// What the topological checks found.
struct TopologyReport {
    std::vector<Diagnostic> errors;    // triangles with a repeated vertex, open edges
    std::vector<Triangle> duplicates;  // repeated triangles (vertex numbers from 1)
    std::vector<int> meshed;           // the triangles to mesh: each vertex set once
};

/// Finds triangles with a repeated vertex, edges of exactly one triangle (the surface is
/// open there) and repeated triangles.
TopologyReport checkTopology(const SurfaceInput& surface);

/// Two of the given triangles (positions in that list) sharing an edge that no other of them
/// has; alike when both run the edge the same way (then one is turned against the other).
struct EdgeNeighbours {
    int first, second;
    bool alike;
};

/// Every such pair once; *onOtherEdge (when given) marks, per position, the triangles with
/// an edge of one or of three or more of them.
std::vector<EdgeNeighbours> edgeNeighbours(const SurfaceInput& surface,
                                           const std::vector<int>& triangles,
                                           std::vector<char>* onOtherEdge = nullptr);

/// Mean length of the sides of the given triangles (0 for none).
double meanEdgeLength(const SurfaceInput& surface, const std::vector<int>& triangles);

}  // namespace lattix::volume
