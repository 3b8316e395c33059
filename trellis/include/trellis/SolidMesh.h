// Creation, merging, copying and freeing of volume meshes (CSolidDataNew), freeing of surface
// meshes, and the node clean-ups of volume meshes. Every volume mesh the engine hands out is
// made by InitialSolidDataNew (or a function that calls it) and freed by DeleteSolidDataNew;
// every surface mesh is freed by DeleteCsurfaceData.
//
// Node indices are checked: a function that would index a node-sized table (or append a cell
// naming a node that does not exist) refuses a solid whose cells name nodes outside its node
// vector, returns false and changes nothing.
#pragma once

#include "corvane/DataModel.h"
#include "mfc/String.h"

/// A new solid with the domain code and, created empty, its node vector, four cell vectors,
/// node bytes, node bits, four cell-group vectors and twelve cell tables; no edge relation.
/// The caller frees it with DeleteSolidDataNew(solid, true).
CSolidDataNew* InitialSolidDataNew(int domainCode);

/// Appends the source's nodes after the target's and its cells (prisms, pyramids, tetrahedra,
/// hexahedra, each in order) after the target's cells of the same kind: each new cell gets the
/// source cell's type byte and node indices plus the target's former node count; nothing else
/// is copied (no relations, extra nodes, groups, bytes, attributes). Missing vectors of the
/// target are created. Coincident nodes are not fused (SearchFilterSamePositionPoint).
/// The target's relations stay valid: face-neighbour slots, extra lists and the marked-cell
/// set follow cells that the growth moved; the edge relation, which cannot cover the new
/// cells, is removed. The source is not changed.
/// False, with the target unchanged, for a null argument, a source that is the target, a
/// source cell naming a node the source does not have, or more than 2^31 - 1 nodes.
bool AttachSolidDataNew(CSolidDataNew* target, CSolidDataNew* source);

/// A new solid (InitialSolidDataNew with the source's domain code, then AttachSolidDataNew)
/// holding the source's nodes, cell types and node indices only. Null for a null source, a
/// source without a node vector, or one the attach refuses.
CSolidDataNew* CopySolidDataNew(const CSolidDataNew* source);

/// Frees the nodes, the cells (with their extra lists), the node bytes and bits, the sixteen
/// int vectors, the edge relation and the marked-cell set (both name freed cells), leaving
/// each absent. With `deleteObject` the solid itself is destroyed and null returned; else the
/// emptied solid is returned, ready for AttachSolidDataNew. Null for null.
CSolidDataNew* DeleteSolidDataNew(CSolidDataNew* solid, bool deleteObject);

/// Frees a surface mesh: its relations when `removeRelations`, then its faces, edges, nodes
/// and display data (the face set rebuilt from the face vector first); with `deleteObject`
/// the object too, returning null, else the emptied surface. Null for null.
CSurfaceData* DeleteCsurfaceData(CSurfaceData* surface, bool removeRelations, bool deleteObject);

/// Removes every node no cell uses (corners, and extra nodes of second-order hexahedra that
/// are not -1); the kept nodes keep their relative order and the cells are renumbered. The
/// byte-per-node vector follows when its length is the node count; bits and int tables are
/// left alone. Removing a node removes the edge relation. False, with nothing changed, for
/// null, a solid without a node vector, or a cell naming a node outside it.
bool DeleteCSolidDataNewUnUsedPoint_Multi(CSolidDataNew* solid);

/// Fuses nodes within `distance` (millimetres) of each other: walking the nodes in order, each
/// node not yet taken takes every untaken node within the distance, itself included; the
/// cells are renumbered to the takers and the nodes left unused removed
/// (DeleteCSolidDataNewUnUsedPoint_Multi). A distance of 0 fuses identical positions only.
/// Cells whose nodes fuse stay (possibly with repeated nodes). False, with nothing changed,
/// as DeleteCSolidDataNewUnUsedPoint_Multi, or for a negative distance.
bool SearchFilterSamePositionPoint(CSolidDataNew* solid, double distance);

/// Points `index` at the cell's node indices: the pyramid's own array for a cell of 5
/// nodes, the common array for 4, 6 or 8; unchanged for any other node count or a null cell.
void GetSolidCellTableIndex(CSolidBasicCell* cell, int*& index);

/// \name Tetrahedral meshing with defaults (SolidMesh_Tetra.cpp)
/// The tetrahedral mesh of the closed triangle surface through
/// CLattixTools::TransformTriangleToTetra with the default CLXTetraParameter except: the
/// gradation `gradation`, one volume-proximity layer (volume proximity off), and a boundary
/// step answering 1 accepted when `acceptBoundaryStatusOne`. A new solid the caller frees with
/// DeleteSolidDataNew(solid, true); null when the mesher fails.
CSolidDataNew* ExecuteTetMesh_2(CSurfaceData* surface, double gradation,
                                bool acceptBoundaryStatusOne);

/// \name PG3 save (SolidMesh_Pg3.cpp)
/// Writes the solid alone as a PG3 file (CSolidDataNewImplement::WritePG3File, sorted). When
/// its four cell-group vectors together hold one group per cell, each cell's group + 1 is
/// written as its index (hexahedra, prisms, pyramids, then tetrahedra); otherwise there is
/// none. The solid is not changed except for missing cell vectors, created empty. False for
/// null or when the file is not written.
bool SavePg3File_Vexel(CSolidDataNew* solid, const CString& path);
