// A surface's faces and nodes as its face set gives them, taken without editing the surface.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"

/// The faces and nodes of a surface in the order HastableUpdataVector would leave them: the
/// faces of the face vector that are in the face set, each once, then the faces of the set
/// missing from the vector by creation serial; the nodes in the order those faces first use
/// them. Read from the surface without writing to it (no attach words, no vectors), so that
/// several writers and a check can read one surface at once; the surface must not change while
/// a listing of it is in use.
struct SurfaceListing {
    /// A corner the face lacks (a null node).
    static constexpr int32_t kNoNode = -1;

    std::vector<const CTriangleData*> faces;
    std::vector<const CVertexData*> nodes;
    /// Four slots per face: the positions in `nodes` of its corners 0 to GetNodeCount() - 1,
    /// kNoNode for a null corner and for the slot a triangle does not use.
    std::vector<int32_t> corners;

    /// Position in `nodes` of corner k of face i.
    int32_t Corner(size_t i, int k) const { return corners[4 * i + static_cast<size_t>(k)]; }
    /// True when every face has its first three corners.
    bool CornersPresent() const;
};

/// The listing of `surface`; empty for null, and for a surface without a face set (whose
/// vectors HastableUpdataVector would empty).
SurfaceListing ListSurface(const CSurfaceData* surface);

/// The faces of a face table (its keys) in creation order, so that a walk over the table never
/// depends on where the faces lie in memory. Empty for null.
std::vector<CTriangleData*> FacesInCreationOrder(GHashTable* faces);
