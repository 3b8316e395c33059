// The gate steps that cut a runner's volume mesh back to a clean section and assemble the
// pieces of the runner-cavity overlap mesh: the node-to-cell index, the pyramids that close a
// cut section, the growth of a gate's face set on the cavity, the welded merge of surfaces and
// the merge of pyramids and gate patches into SolidMeshUnderConstruction. Lengths in
// millimetres; one request at a time on the host's thread.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/PyramidDataNew.h"
#include "corvane/Vec3f.h"
#include "runner/internal/GateRecords.h"

class ANNKdTree_Vexel_Base;
class CSolidDataNew;
class CSurfaceData;

/// \name Runner cut section (runner/RunnerCutSection.cpp)

/// Trims the runner of `gate` back from its gate plane (through the gate point, normal to the
/// axis) to a clean cross-section of SolidMeshUnderConstruction at depth
/// R |tan theta| + depthFactor * R (theta the angle between axis and face normal), walking the
/// ring layers cell by cell through `index`, each layer's nodes in ascending node number.
///
/// On success (true): `section` holds n rings of K nodes, outermost ring first, each in
/// descending angle about the axis pointed from the section towards the gate (whichever way the
/// given axis points), the centre node last; the gate's axis then runs from the centre node to
/// the gate point; every cell in front of the section joins `removal` (cell -> cell);
/// the words of the nodes of the layers passed are -1. `tree` is a kd-tree over the solid's
/// nodes. K is written once the section has 6 nodes, n once it splits into rings of K.
///
/// False, with the words of `index` and `removal` as they were: no node of the gate plane
/// within 1.5 R; a zero axis or face normal; a layer whose unvisited nodes do not number the
/// section's (not a ring stack at this depth); the mesh ends before the depth; fewer than 6
/// nodes in a ring or rings of unequal size; the centre at the gate point. When depthFactor is
/// 0.5 or less (the caller's last try) a ring-count refusal also logs a line to the host view.
bool FindRunnerCutSection(GHashTable* removal, NodeCellIndex& index, GateNode* gate,
                          ANNKdTree_Vexel_Base* tree, SectionNodeList& section, int& K, int& n,
                          double depthFactor);

/// \name Overlap mesh assembly (runner/OverlapMeshAssembly.cpp)

/// Empties `index` (destroying its tables) and fills it for `solid`: one entry per node with
/// every cell using it (hexahedra, prisms, pyramids, tetrahedra, each in vector order) and the
/// node's slot in that cell; words 0.
void BuildNodeCellIndex(NodeCellIndex& index, CSolidDataNew* solid);

/// Closes the cut section `section` (n rings of K nodes and the centre, as FindRunnerCutSection
/// leaves it) with (n - 1) K pyramids on its quadrilaterals, their apexes moved from each quad's
/// centroid towards the gate point by a quarter of two of its sides, and returns the ring
/// surface (new, no relations; the caller frees it with DeleteCsurfaceData): the vertices of
/// the section in list order, then the apexes, each vertex's attach word its node number in
/// SolidMeshUnderConstruction (apex t: node count + apexBase + t); the pyramids' side triangles,
/// then the fan of the innermost ring, all turned away from the gate. `apexes` and `pyramids`
/// are replaced by the new apex points and cells. Null, outputs untouched, for n < 1 or a list
/// that does not split into n rings of at least one node.
CSurfaceData* BuildRingPyramids(const SectionNodeList& section, int& n, std::vector<Vec3f>& apexes,
                                std::vector<CPyramidDataNew>& pyramids, int apexBase,
                                const GateNode* gate);

/// Grows `faces` (face -> face) on `cavity` (relations built) by `rings` rings of neighbouring
/// faces across shared nodes, never adding or growing through a face of `forbidden` (may be
/// null), and merges a copy of the added faces into `target` (MergeSurfacesWelded, consuming
/// the copy). Writes the attach words of every face and node of the cavity: -1 outside the
/// grown set, 0 for the set given, l for ring l; they are left so.
void GrowFaceRegionByRings(CSurfaceData* target, GHashTable* faces, int rings, CSurfaceData* cavity,
                           GHashTable* forbidden);

/// GrowFaceRegionByRings with two rings, then a new relation-free copy of `target` (the caller
/// frees it with DeleteCsurfaceData). Writes the attach words as GrowFaceRegionByRings.
CSurfaceData* CopyWithFaceRings(CSurfaceData* target, CSurfaceData* cavity, GHashTable* faces,
                                GHashTable* forbidden);

/// Appends the faces and nodes of `parts` to `target` (no relations on either) and welds each
/// boundary node to the nearest boundary node of another part (or of the target) within a
/// squared distance of 0.0001: the one earlier in the node order survives, faces that collapse
/// are dropped, welded nodes and nodes no face uses any more are freed. With `consume` the
/// parts are freed and `parts` emptied; without it the target owns their elements from now on
/// and the caller releases the part objects without freeing them. Writes the target's node
/// attach words and marks. No parts: nothing happens.
void MergeSurfacesWelded(CSurfaceData* target, std::vector<CSurfaceData*>& parts, bool consume);

/// Merges into SolidMeshUnderConstruction the pyramids of the cut sections with their apex
/// points, and each gate's volume mesh (prisms, pyramids, tetrahedra, in the table convention),
/// whose nodes nearest to the vertices of that gate's ring surface become those vertices' solid
/// nodes (attach words); drops the cells of type 255, builds the cell relations and compacts
/// the nodes to those some cell uses, in their old order.
///
/// The compaction invalidates every node index into SolidMeshUnderConstruction taken before the
/// call; the working lines' EndRingNodeIds lists are renumbered here (a dropped node becomes
/// -1), anything else holding node numbers must be rebuilt, and a NodeCellIndex of the solid
/// (its cells have moved) destroyed. False, changing nothing, when `gateMeshes` and
/// `ringSurfaces` differ in length or a gate mesh's cell names a node that mesh does not have.
bool MergeOverlapPiecesIntoSolid(const std::vector<Vec3f>& apexes,
                                 const std::vector<CPyramidDataNew>& pyramids,
                                 std::vector<CSolidDataNew*>& gateMeshes,
                                 std::vector<CSurfaceData*>& ringSurfaces);
