// The per-group entity numbering of the host bodies and the coincidence tables of a
// surface-meshing request, built by COCCGeometry::BuildBodyEntityTables and freed by
// COCCGeometry::FreeBodyEntityTables (one request's lifetime).
//
// Numbering: the faces, edges and vertices of each coincident group's bodies get running
// numbers from 1 per kind and group (stored on the host under ForgeEntityKey): a face pass
// (faces in body order, the edges of their loops, the edges' end vertices), an edge pass (edges
// on no face and their vertices), a vertex pass (vertices on no edge). Body numbers are the
// host's (host body index + 1) and are not changed.
//
// Distances are host lengths (metres): an entity coincides with a listed face, edge or vertex
// within 1e-5 (a vertex lies on an edge's end within 1e-6).
#pragma once

#include <glib.h>

#include <cstdint>

#include "mfc/Array.h"

/// \name Indices of one group's ranges
enum GroupEntityRange {
    kFirstFace = 0,        ///< first face number of the face pass (0 when none)
    kFirstEdge = 1,        ///< first edge number of the face pass
    kFirstVertex = 2,      ///< first vertex number of the face pass
    kLastFace = 3,         ///< last face number of the group
    kLastFaceEdge = 4,     ///< last edge number after the face pass
    kLastFaceVertex = 5,   ///< last vertex number after the face pass
    kFirstPassEdge = 6,    ///< first edge number of the edge pass (0 when none)
    kLastPassEdge = 7,     ///< last edge number after the edge pass (0 when it gave none)
    kFirstPassVertex = 8,  ///< first vertex number of the vertex pass (0 when none)
    kLastPassVertex = 9,   ///< last vertex number after the vertex pass (0 when none)
    kGroupEntityRangeCount = 10
};

/// One coincidence of a face: the listed face (body number, face number) it coincides with.
struct FaceCoincidence {
    int32_t Body = 0;
    int32_t Face = 0;
};
/// One coincidence of an edge or vertex: the body and exactly one of face, edge or vertex
/// number it lies on (the other two 0).
struct EntityCoincidence {
    int32_t Body = 0;
    int32_t Face = 0;
    int32_t Edge = 0;
    int32_t Vertex = 0;
};

/// The tables of one group: entity number -> set of coincidence records (a GHashTable whose
/// keys and values are the records).
struct BodyEntityTableRecord {
    GHashTable* FaceTable = nullptr;
    GHashTable* EdgeTable = nullptr;
    GHashTable* VertexTable = nullptr;
};

/// One inner array of kGroupEntityRangeCount values per coincident group (same positions as
/// CoincidentGroupTable).
extern CArray<CArray<int>> GroupEntityRanges;
/// Coincident group id + 1 -> BodyEntityTableRecord*; null when not built.
extern GHashTable* BodyEntityTables;

/// The longest level of the interior-point search of a face: the parameter box is searched on
/// grids of up to 2^kInteriorPointLevels cells a side, then the face is given up (no
/// coincidences).
constexpr int kInteriorPointLevels = 10;
