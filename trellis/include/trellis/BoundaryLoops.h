// Border loops, hole filling, node replacement, an undoable edge swap and attach-word backups:
// the surface core's free functions for open borders and small local edits. They need built
// relations unless they build them themselves. The editing functions (FillOneHole, both node
// replacements, SwapEdge_Undo) leave the face and node vectors to the caller
// (CSurfaceData::HastableUpdataVector). Given an undo record, they write one step per added face
// (kind 2) and per removed face (kind 1) and never close a stage. Functions that use node attach
// words as scratch restore them, except where said.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"
#include "trellis/Boundary_Loop_Verex.h"

class CUndo_CSurfaceData;

/// \name Border loops
/// Builds the relations (old ones removed), renumbers the surface with
/// CSurfaceImplement::SortData (its node and face vectors are reordered, faces rotated and the
/// node attach words left as their new positions: callers may rely on that order), orders the
/// edges with SortEdgeData_fix, and appends one loop per border loop, each node once. Loops come
/// in sorted edge order and start at the first node of their first border edge; where two
/// loops touch at a node, a loop goes on along the node's earliest border edge (edge list
/// order) not yet walked. With `removeRelations` the relations are removed afterwards. A null
/// surface empties the vector (storage released).
void FindAllBoundaryVertexLoop(std::vector<Boundary_Loop_Verex>& loops, CSurfaceData* surface,
                               bool removeRelations);
/// The number of border loops; 0 for null. With `buildRelations` the relations are built
/// first (old ones removed) and removed afterwards; otherwise they must be built.
int FindBoundaryNumber(CSurfaceData* surface, bool buildRelations);
/// A new set (key = value = face) of the faces reachable from the seed without crossing an
/// edge that is a key of `border`; null when either is null. The caller destroys it.
GHashTable* FindAllTriangleWithinBoundary(GHashTable* border, CTriangleData* seed);

/// \name Edge order (nodes numbered by their position in the node vector)
/// Sorts the edges (CEdgeData*) by the space-point order of their mid-points, turns each edge
/// to run from its lower- to its higher-numbered node and orders every node's edge list as
/// the edges come in the vector (edges not in it last, in their order).
void SortEdgeData_fix(CSurfaceData* surface, std::vector<void*>& edges);
/// The older order: each edge turned to run from its lower-numbered node, the edges sorted by
/// (lower number, higher number), node edge lists as above.
void SortEdgeData(CSurfaceData* surface, std::vector<void*>& edges);

/// \name Edits
/// Closes every hole bounded by exactly three border edges with one triangle (AddFace_T,
/// oriented like its neighbours); a larger hole stays open. With `undo`, one kind-2 step per
/// triangle, surface by surface. Null entries are skipped.
void FillOneHole(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CUndo_CSurfaceData* undo);
/// Replaces node u by node w in all faces around u (triangles): a face that would coincide
/// with a face on the far side of its opposite edge is deleted together with that face, a
/// face already holding w is deleted, every other face is rebuilt on w with its orientation.
/// Refused (false, mesh and record unchanged) when a rebuilt face would turn more than 90
/// degrees, would have a corner of `maxAngle` degrees or more, or a face around u is a
/// quadrangle; false for null u, w or surface. With `freed`, the list receives every node the
/// deletion leaves without faces (u among them), each once. With `undo`, kind-2 steps for the
/// new faces and kind-1 steps for the removed ones (the record then owns them and those
/// nodes); without, removed faces and the nodes they leave are freed, and the list then names
/// freed nodes (identities only, never to be dereferenced). True when done.
bool ReplaceCVertexDataInCSurfaceData(CVertexData* u, CVertexData* w, CSurfaceData* surface,
                                      CUndo_CSurfaceData* undo, double maxAngle,
                                      std::vector<CVertexData*>* freed);
/// Collapses the edge u-w onto w by relinking: the faces on the edge are removed, u's other
/// edges and faces move to w, the side edges at u merge into those at w, and u is freed.
/// Nothing for a null argument or when u and w share no edge. The caller guarantees that u
/// has faces besides those on the edge and that every side edge of a face on the edge has
/// another face; debug builds assert it. No undo step.
void ReplaceCVertexDataInCSurfaceData_change_data(CVertexData* u, CVertexData* w,
                                                  CSurfaceData* surface);
/// Swaps the edge: its two triangles become the pair across the quadrilateral's other
/// diagonal. Returns the edge from the first face's opposite node to the edge's first node
/// (an edge of the old first face and of the new first triangle); null, nothing changed, for
/// a null edge, an edge without exactly two triangles, a diagonal that is already an edge,
/// or two faces with the same opposite node (which also shows the message "the same opp
/// vertex").
CEdgeData* SwapEdge_Undo(void* surface, CEdgeData* edge, CUndo_CSurfaceData* undo);

/// \name Attach-word backups
/// `saved` := every node's attach word in order (old contents released); every node's word :=
/// value.
void BackupCVertexDataAttachData(std::vector<CVertexData*>& nodes, std::vector<void*>& saved,
                                 void* value);
/// A new table node -> old attach word; every node's word := value. The caller destroys it.
GHashTable* BackupCVertexDataAttachDataToHashTable(std::vector<CVertexData*>& nodes, void* value);
/// Node i's word := saved[i] when both have the same non-zero length; otherwise nothing.
void RrestoreCVertexDataAttachData(std::vector<CVertexData*>& nodes, std::vector<void*>& saved);
/// Every node key gets its stored word back; null does nothing; the table stays.
void RrestoreCVertexDataAttachDataFromHashTable(GHashTable* table);
/// Every node of the surface gets the value (sign-extended) as its attach word.
void InitCSurfaceData_Vertex_AttachData(CSurfaceData* surface, int value);
