// The boundary-layer engine behind the hybrid and cell sessions: the input surface, the layer
// settings, the layers grown inward and the core filled through the tetrahedral mesher.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "lattix/types.h"

namespace lattix::layers {

/// Message numbers of the layer meshers.
constexpr int kUnknownParameter = -1001010;
constexpr int kBadParameterValue = -1001011;
constexpr int kRefusedCall = -1001020;
constexpr int kBadInput = -1001030;
constexpr int kOpenSurface = -1002210;
constexpr int kNoVolume = -1002211;
constexpr int kCollision = -1002300;
constexpr int kTurnedCell = -1002310;
constexpr int kSharpTurn = -1002320;
constexpr int kBareVertices = 1002330;
constexpr int kTetraCoreInstead = 1002400;

/// A closed surface of triangles and quadrangles; vertex numbers from 0.
struct LayerSurface {
    std::vector<double> xyz;  // 3 reals per vertex
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangleTags;
    std::vector<std::array<int, 4>> quadrangles;
    std::vector<int> quadrangleTags;

    int vertexCount() const { return static_cast<int>(xyz.size() / 3); }
};

/// The layers of the faces of one tag (or of every face).
struct LayerSpec {
    double height = 0.1;  // millimetres, or a fraction of the local edge length
    double progression = 1.2;
    int count = 3;
};

enum class Core { Tetrahedra, None };

struct LayerSettings {
    LayerSpec global;
    bool globalHeightUnset = false;   // the global height is a tenth of the mean edge length
    std::map<int, LayerSpec> perTag;  // faces of these tags use their own spec
    bool relativeHeight = false;      // heights are fractions of the local mean edge length
    bool smoothNormals = false;
    bool decreaseOnCollision = true;  // else a collision fails the run
    double collisionReach = 2;        // a wall closer than this many total heights collides
    Core core = Core::Tetrahedra;
    double gradation = 1.05;
    double heightScale = 1;  // every first height times this (meshLayers lowers it)
};

/// A failure: message number, text and integer data.
struct LayerFault {
    int number = 0;
    std::string text;
    std::vector<int> integers;
};

/// The mesh made: vertices (input first, then the layers' and the core's), the input's faces
/// as its boundary, and right-handed cells, vertex numbers from 0. Where a vertex has no
/// layers (`bare`), the cells over its faces close onto it: pyramids for a prism with one such
/// corner, tetrahedra for two, nothing for three.
struct LayerResult {
    std::vector<double> xyz;
    std::vector<std::array<int, 4>> tetrahedra;
    std::vector<std::array<int, 5>> pyramids;
    std::vector<std::array<int, 6>> prisms;
    std::vector<std::array<int, 8>> hexahedra;
    /// The last layer's faces toward the core (normals into it): the input's own face where
    /// all its corners are bare.
    std::vector<std::array<int, 3>> innerTriangles;
    std::vector<std::array<int, 4>> innerQuadrangles;
    /// Input vertices (from 0) left without layers, in increasing order: no inward direction
    /// serves the faces around them, or the cells at them turned over at every lowering.
    std::vector<int> bare;
};

/// Reads triangles, quadrangles and their tags from a family mesh; false with the fault for
/// an unreadable mesh.
bool readLayerSurface(lattix_mesh_t* mesh, LayerSurface* surface, LayerFault* fault);

/// Grows the layers only (LayerEngine.cpp); false with the fault as below.
bool growLayers(const LayerSurface& surface, const LayerSettings& settings, LayerResult* result,
                LayerFault* fault);

/// Grows the layers of the closed surface and fills the core (through a tetrahedral session
/// on `context`, whose messages go to the context's callback). Where the inner surface of the
/// layers cannot be meshed (thick layers fold it over itself at a rib or a boss) the layers
/// are grown again at half the height, a few times. In "decrease" collision mode a vertex that
/// no inward direction serves (faces facing opposite ways, a narrow wedge) is left bare, and so
/// is one whose cells still turn over after the heights were lowered; in "stop" mode either
/// fails the run. False with the fault when the surface is open, encloses nothing, turns too
/// sharply (in stop mode, or at a quadrangle's corner), layers collide in stop mode, a cell
/// cannot be made positive or the core cannot be meshed even so.
bool meshLayers(lattix_context_t* context, const LayerSurface& surface,
                const LayerSettings& settings, LayerResult* result, LayerFault* fault);

/// A new mesh (not attached to the context) holding the result with the surface's faces.
lattix_mesh_t* buildResultMesh(lattix_context_t* context, const LayerSurface& surface,
                               const LayerResult& result);

}  // namespace lattix::layers
