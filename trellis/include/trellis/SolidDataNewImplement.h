// CSolidDataNewImplement: the tool class of volume meshes (CSolidDataNew with tetrahedra,
// pyramids, prisms and hexahedra). Its only state is the PG3 writers' index mode and table;
// callers construct one where they need it. Cells are numbered by their place in the solid's
// cell vectors; node indices are 0-based into the node vector. Local faces and edges of a
// cell are those of lumivex/PG3Data.h.
//
// Relations. Two structures are built on request and removed again:
// - the face-neighbour relation (BuildRelation_New / BuildRelation, removed by
//   RemoveBuildRelation): slot f of a cell holds the cell across face f; when that slot is
//   taken, any other cell found there is appended to the extra-neighbour list (face unknown);
// - the edge relation (BuildAllRelation, removed by RemoveAllRelation): one node record per
//   node, one CSEdgeData per distinct cell edge, each cell listing its edges in edge-table
//   order.
// Both hold cell and node addresses: an operation that moves cells or nodes keeps them valid
// or removes them, as its contract says.
//
// Node indices are checked: an operation that would read or write past a node-sized table
// because a cell names a node the solid does not have refuses the solid and changes nothing.
#pragma once

#include <glib.h>

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "corvane/DataModel.h"
#include "lumivex/DataProjectLeaderLine.h"
#include "lumivex/PG3Cell_new.h"
#include "mfc/Array.h"

struct ANNTree;
class CView;
class CBEALineData;
class CPipeData;

class CSolidDataNewImplement {
public:
    /// \name Relation removal and cell utilities (SolidDataNewImplement_Utilities.cpp)
    /// Sets every face-neighbour slot of every cell to null and frees every extra-neighbour
    /// list (kinds tetrahedra, pyramids, prisms, hexahedra; missing vectors skipped). Nodes,
    /// cells and the edge relation are untouched. Null: nothing.
    void RemoveBuildRelation(CSolidDataNew* solid);
    /// The same for every solid of the array, in order; null entries are skipped.
    void RemoveBuildRelation(CArray<CSolidDataNew*>& solids);
    /// Frees the edge relation: every edge reachable from the cells' edge lists or from the
    /// node records is deleted once, the cells' edge slots (6, 8, 9 or 12) are set to null,
    /// the node records are destroyed and the solid's record pointer set to null.
    /// Face-neighbour slots are untouched. Harmless on a solid without an edge relation;
    /// null: nothing.
    void RemoveAllRelation(CSolidDataNew* solid);
    /// Drops the nodes no cell uses (corners, and the extra nodes of second-order hexahedra).
    /// The kept nodes are renumbered in order of first use, walking hexahedra (8 corners, then
    /// the 18 extra nodes), prisms, pyramids and tetrahedra; the byte-per-node vector follows
    /// when its length is the node count. When every node is used nothing is renumbered. The
    /// used-node counter is set to the node count. Renumbering removes the edge relation (it
    /// names nodes by address); face-neighbour slots stay valid. False, with nothing changed,
    /// for null or when a cell names a node outside the node vector.
    bool Remove_UnusedNode(CSolidDataNew* solid);
    /// The summed lengths of the four cell vectors (a missing vector counts 0); 0 for null.
    int Solid_AllElement_Count(CSolidDataNew* solid);
    /// Replaces `cells` by the addresses of all cells: tetrahedra, then pyramids, prisms and
    /// hexahedra, each kind in vector order. Null solid: `cells` empty. The addresses are
    /// valid until a cell vector changes.
    void Save_All_Element_To_Array(CSolidDataNew* solid, std::vector<CSolidBasicCell*>& cells);
    /// True as soon as one cell of the list has all `faceNodeCount` nodes of `faceNodes` among
    /// its corners; false for an empty list or no such cell. Cells of an unknown type are
    /// skipped.
    bool SearcchCellFaceNeighbor(GSList* cells, int* faceNodes, int faceNodeCount);
    /// `middle` receives the coordinates of the nodes that second-order hexahedra use as extra
    /// nodes, without repeats, sorted by node number. Extra entries that are not node numbers
    /// of the solid are ignored. Null solid: `middle` empty.
    void SendBackOfMiddle(CSolidDataNew* solid, CArray<Vec3f>& middle);
    /// qsort comparator of two 32-bit ints: ascending order (-1, 0 or 1, so large values cannot
    /// overflow the difference).
    static int compare(const void* a, const void* b);

    /// \name Cell relations (SolidDataNewImplement_Relations.cpp)
    /// Builds the face-neighbour relation kind by kind: every hexahedron is an anchor before
    /// any prism, every prism before any pyramid, every pyramid before any tetrahedron, so a
    /// quadrangle covered by two triangles (either diagonal) gets one triangle's cell in its
    /// slot and the other in its extra list, and each triangle's cell gets the quadrangle's
    /// cell. Nothing is cleared first: remove an old relation before building again. With
    /// `progress`, one Stepit per cell. False, with nothing built, for null or when a cell
    /// names a node outside the node vector.
    bool BuildRelation_New(CSolidDataNew* solid, bool progress);
    /// The one-solid build for every non-null solid in array order, under one progress bar
    /// (host text 812, total = all their cells) when `progress` is set.
    void BuildRelation_New(CArray<CSolidDataNew*>& solids, bool progress);
    /// BuildRelation_New on the array with progress.
    void BuildRelation(CArray<CSolidDataNew*>& solids);
    /// The older build: anchors of all kinds in one wave, hexahedra first. A quadrangle is
    /// linked to the triangles over it only when its cell became an anchor before theirs.
    /// One Stepit per cell. False as BuildRelation_New.
    bool BuildRelation(CSolidDataNew* solid);
    /// One selection wave over the cells of one kind (0 tetrahedra, 1 pyramids, 2 prisms,
    /// 3 hexahedra; `count` of them, the first at `firstCell` in the numbering hexahedra,
    /// prisms, pyramids, tetrahedra): each alive cell none of whose nodes has an owner becomes
    /// anchor k (k from 0): its nodes get owner k, anchors[k] is the cell, it stops being
    /// alive. `alive` has one entry per cell, `owner` one per node, `anchors` room for `count`.
    /// Returns the number of anchors taken. A cell naming a node outside the node vector is
    /// never taken.
    int BuildRelation_New_Sub(int kind, int count, int firstCell, bool* alive, int* owner,
                              CSolidBasicCell** anchors, CSolidDataNew* solid, bool progress);
    /// Records `searching` on the first face of `anchor` that matches the face nodes (3 or 4 of
    /// `faceNodes`, whose sum is `key`): in its slot when free, else in its extra list. A
    /// quadrangle is matched against quadrangles by node set, a triangle against triangles by
    /// node set and against quadrangles by the corner triples (test T).
    void BuildRelation_Sub(CSolidBasicCell* anchor, CSolidBasicCell* searching, int* faceNodes,
                           int nodeCount, int key);
    /// Test T: true when the triangle's three nodes are the nodes of one of the quadrangle's
    /// corner triples (q0 q1 q2), (q0 q2 q3), (q0 q1 q3), (q1 q2 q3) whose sum is `key`.
    bool BuildRelation_Sub_ToSearch4Node2IsCorrespond3Node(int* quad, int* triangle, int key);
    /// How many neighbours the cell has: its filled face slots and its extra list together; 0
    /// for null or a cell of an unknown type.
    int CalNeighborCount(CSolidBasicCell* cell);
    /// Replaces `neighbors` by the non-null slots in face order, then the extra list in list
    /// order (duplicates stay). Null cell: empty.
    void GetSolidCellAllNeighbors(CSolidBasicCell* cell, std::vector<CSolidBasicCell*>& neighbors);
    /// The face number the analysis files use for table face `face` (their faces are
    /// numbered in another order per cell type); -1 for a face out of range, a null cell or
    /// an unknown type.
    int FindFaceNum_Solver(CSolidBasicCell* cell, int face);
    /// Sorts the four values ascending in place; true when they hold one value three times
    /// and another once, or two values twice each.
    bool Input4ArrayHave3NodeTheSame(int* values);

    /// \name Second-order relation (SolidDataNewImplement_SecondOrder.cpp)
    /// For every face of a second-order hexahedron with a node at its centre, finds the finer
    /// hexahedra, prisms and pyramids with a free quadrangle lying on that face (its four
    /// nodes among the face's corners, mid-edge nodes and centre): the finer cell's slot gets the
    /// hexahedron, the hexahedron's slot the first of them and its extra list the others.
    /// Finally every hexahedron's extra list loses repeated entries and entries already in a
    /// slot. Builds on the face relation of BuildRelation_New. The first solid is not used.
    /// Nothing for a null solid, no hexahedra, or extra nodes outside the node vector.
    void BuildSecondOrderRelation_fix(CSolidDataNew* unused, CSolidDataNew* solid);
    /// The same for every solid of the array, in order.
    void BuildSecondOrderRelation_fix(CArray<CSolidDataNew*>& solids);
    /// BuildSecondOrderRelation_fix(unused, solid); the int is not used.
    void BuildSecondOrderRelation(CSolidDataNew* unused, CSolidDataNew* solid, int notUsed);

    /// \name Edge relation (SolidDataNewImplement_EdgeRelation.cpp)
    /// Removes any old edge relation, then builds one node record per node and one edge per
    /// distinct cell edge, visiting tetrahedra, pyramids, prisms and hexahedra in vector order:
    /// each cell lists its edges in the order of its kind's edge table, each edge the cells
    /// around it in visiting order. False, with no relation, for null or when a cell names a
    /// node outside the node vector.
    bool BuildAllRelation(CSolidDataNew* solid);
    /// The edge between A and B (in either direction), or a new edge with ends A then B,
    /// listed by A and then by B. Null when either record is null.
    CSEdgeData* AddEdge(CSVertexData* a, CSVertexData* b);
    /// The edge between x and y, found in y's list, then in x's; null when there is none or
    /// either record is null.
    CSEdgeData* FindEdgeExist(CSVertexData* x, CSVertexData* y);
    /// True when a and b are both nodes of one of the surfaces (found through that surface's
    /// kd-tree over its node vector, within a squared radius of 1e-8, exactly one hit) and an
    /// edge of that surface joins them. trees[i] belongs to surfaces[i]; a tree without a
    /// surface raises the class library's invalid-argument exception. Needs the surfaces'
    /// relations built. False for null points.
    bool CheckEdgeExit(CArray<CSurfaceData*>& surfaces, CArray<ANNTree*>& trees, Vec3f* a,
                       Vec3f* b);

    /// \name CG3 cooling correspondence file (SolidDataNewImplement_Cg3.cpp)
    /// Text file `path` cut at its last "." + ".CG3" (".CG3" appended when there is none): the
    /// banner, the counts line, one line per pipe element and per pipe node of `pipes`
    /// (lengths x 0.1, millimetres to centimetres), "[CORRESPONDING DATA]", then one line
    /// "element pipe" per listed cooling cell (kind 2 solids): its number in `elementMap` (cell
    /// address to 1-based PG3 element number, GINT_TO_POINTER values; 0 when absent) and the
    /// 1-based number of the pipe element nearest the cell centre, or -1. The file is written
    /// under a temporary name and replaces the old one only when complete. Solids, pipes and
    /// the map are not changed.
    /// With flags: one bit per cell of every solid of the array (null entries count no cells),
    /// in array order, each solid's cells in Save_All_Element_To_Array order; every cell of a
    /// cooling solid is listed, with -1 when its bit is clear. False, with nothing written,
    /// for empty flags, no bit set, fewer bits than cells, a pipe element naming a node
    /// outside the node array, a cell naming a node outside its solid, or a file that cannot
    /// be written.
    bool WriteCG3File(CString path, CArray<CSolidDataNew*>& solids, CPipeData& pipes,
                      GHashTable* elementMap, std::vector<bool>& cellFlags);
    /// Without flags: the cells of every cooling solid with the solid-cooling flag, in array
    /// order, each solid's hexahedra, prisms, pyramids, then tetrahedra. False, with nothing
    /// written, for an empty array, no such solid, or the other failures above.
    bool WriteCG3File(CString path, CArray<CSolidDataNew*>& solids, CPipeData& pipes,
                      GHashTable* elementMap);

    /// \name NASTRAN volume-mesh files (SolidDataNewImplement_Nastran.cpp)
    /// Bulk-data decks for outside analysis programs: "BEGIN BULK", the GRID cards, the
    /// element cards, "ENDDATA". GRID ids 1, 2, ... in order of first appearance over the
    /// solids' nodes (array order, node order); nodes closer than 1e-4, of any solids, share
    /// one GRID card. Coordinates as stored (mesh units), in the basic coordinate system.
    /// Element ids 1, 2, ... over all solids; per solid (array order) its hexahedra (CHEXA),
    /// prisms (CPENTA), pyramids (CPYRAM) and tetrahedra (CTETRA), each in vector order, the
    /// nodes numbered right-handed as the format expects (the cell's own order turned by
    /// trellis/RightHandedCells.h); property id = the solid's
    /// position in the array + 1. Null entries write nothing. Progress "NASTRAN " + host text
    /// 711. The file is written under a temporary name and replaces `path` only when
    /// complete. False, with nothing written, when a cell names a node outside its solid, a
    /// coordinate is not finite, or the file cannot be written.
    /// Free-field cards (comma separated): "CHEXA,eid,pid,g1..g6" with ",g7,g8," on a
    /// continuation line, "CPENTA,...", "CPYRAM,...", "CTETRA,..." ending with ","; a card with
    /// a field wider than 8 characters takes the large-field form, "*" after the name and four
    /// fields per line, continuation lines starting with "*": every GRID card, whose reals are
    /// "%.8le", as "GRID*,id,0,x,y" and "*,z,,,".
    bool WriteNastranFile(CString path, CArray<CSolidDataNew*>& solids);
    /// Large-field cards: 16-column fields after an 8-column name ("GRID*", "CHEXA*"...),
    /// four per line, continuation lines marked "*"; GRID x and y left-aligned, z
    /// right-aligned, reals "%le", the coordinate-system field blank.
    bool WriteNastranFile2013(CString path, CArray<CSolidDataNew*>& solids);

    /// \name Element quality (SolidDataNewImplement_Quality.cpp)
    /// Cell ratios: larger is worse. The cell ratios are the largest over the parts of the
    /// cell; the face ratios come from CCheckTriQuality (1 for an equilateral triangle or a
    /// square).
    ///
    /// Circumscribed diameter over inscribed radius of the tetrahedron: 6 for a regular one,
    /// growing as it flattens. A cell that is flat (volume 0) or turned inside out (negative
    /// volume, PG3Data::CalculateVolume) gets the worst value, CCheckTriQuality::kWorstRatio.
    double CheckTETquality(Vec3f p1, Vec3f p2, Vec3f p3, Vec3f p4);
    /// Pyramid p[0..4] (base 0-3, apex 4): the worst CheckTETquality of the four tetrahedra
    /// made by two neighbouring base sides and the apex.
    double CheckPyramid(Vec3f* p);
    /// Prism p[0..5]: the worst triangle ratio of its two triangles (the sides are not rated).
    double CheckPrisrn(Vec3f* p);
    /// Hexahedron p[0..7]: the worst quadrangle ratio of its six faces.
    double ChechHEXquality(Vec3f* p);
    /// Per-cell maps: a new float array (delete[] by the caller) with one entry per cell,
    /// tetrahedra first, then pyramids, prisms and hexahedra, each kind in vector order, so the
    /// cell at position i of its vector has entry i plus the lengths of the kinds before it.
    /// The first m_TetrahedralDataVector->size() entries are thus the tetrahedra's own list.
    /// An empty solid gives an array of length 0. Null, with nothing allocated, for a null
    /// solid or when a cell names a node outside the node vector.
    /// CheckAspectRatio: CheckTETquality, CheckPyramid, CheckPrisrn, ChechHEXquality.
    float* CheckAspectRatio(CSolidDataNew* solid);
    /// Equi-angle skew (PG3Data's skew functions): 0 ideal to 1 degenerate.
    float* Check_EquiAngle_Skew(CSolidDataNew* solid);
    /// Face twist in degrees (PG3Data's twist functions); tetrahedra 0.
    float* Check_Twist(CSolidDataNew* solid);
    /// Inscribed-sphere radius of the tetrahedron p[0..3] (3V / S, the volume from the
    /// Cayley-Menger determinant of the edge lengths, S the summed face areas by Heron's
    /// formula; 0 for a flat one), and as `centre` the point at that distance from the centroid
    /// of face p0 p1 p2 towards p3 (the true in-centre only for a regular tetrahedron).
    void InscribedSphere4Pt(Vec3f* p, Vec3f& centre, double& radius);
    /// The shortest cell edge (each kind's PG3Data edge table); the largest double for a null
    /// solid, one without node vector or without cells, or when a cell names a node outside
    /// the node vector.
    double FindMinEdge(CSolidDataNew* solid);
    /// The smallest side length among the cells' axis-aligned boxes; for an empty solid the
    /// largest double, as FindMinEdge gives.
    double MinDialogLength(CSolidDataNew* solid);
    /// The box of every node of the node vector, used by a cell or not: upper corner to
    /// `upper`, lower to `lower`. Without nodes (or for null) an empty box: `upper` the
    /// lowest and `lower` the largest double in each coordinate.
    void FindMaxMin(CSolidDataNew* solid, Vec3f& upper, Vec3f& lower);
    /// The same over the node vectors of all solids of the array (null entries skipped).
    void FindMaxMin(CArray<CSolidDataNew*>& solids, Vec3f& upper, Vec3f& lower);
    /// The mean of the cell's node points (4, 5, 6 or 8 by type); (0, 0, 0) for another type,
    /// a null argument, or a node outside the vector.
    Vec3f CalculateCellCenterid(std::vector<Vec3f>* nodes, CSolidBasicCell* cell);
    /// 0 when the solid holds tetrahedra only, 1 hexahedra only, 2 otherwise (mixed kinds, no
    /// cells, or null). Missing vectors count as empty.
    int CheckSolidKind(CSolidDataNew* solid);
    /// The type code (5 tetrahedra, 6 pyramids, 7 prisms, 8 hexahedra) when the solids
    /// together hold cells of exactly one kind; -1 for mixed kinds, no cells or an empty array.
    signed char IsAllPureSolidMesh(CArray<CSolidDataNew*>& solids);

    /// \name Copying and conversion (SolidDataNewImplement_Copying.cpp)
    /// A new solid of the domain code with its four cell vectors and node vector created
    /// empty and nothing else (no node bytes, bits, groups or tables). The caller frees it
    /// (DeleteSolidDataNew or delete).
    CSolidDataNew* InitialSolidDataNew(int domainCode);
    /// A new solid holding copies of the source's cells and nodes (a vector the source lacks
    /// stays missing) and its scalar settings: used counts, domain code, box, runner flag and
    /// extra, show, divided, cooling and second-order flags. Not copied: the hot-runner
    /// temperature, display data and skin, edge relation, node bytes and bits, cell groups and
    /// tables, mirror faces and marked cells. The copy has no relations at all (null face
    /// slots, no extra lists, empty edge lists), so the source's relations stay its own.
    /// Null for null. The caller frees it.
    CSolidDataNew* CopyWithoutRelationship(CSolidDataNew* source);
    /// Replaces `cells` by the addresses of all cells, tetrahedra, pyramids, prisms,
    /// hexahedra, each kind in vector order; empty for null.
    void GetAllSolidDataNewElements(CSolidDataNew* solid, std::vector<CSolidBasicCell*>& cells);
    /// Releases the display data: the six arrays freed and set to null, the triangle and
    /// quadrangle counts 0, and with m_is_vbo_use the six buffers destroyed and their ids 0.
    /// Null: nothing.
    void ClearArrayData(CSolidDataNew* solid);
    /// Converts the older representation into one new solid per distinct domain value of
    /// the cells (domain values in ascending order). Each solid holds, in the old order, the
    /// cells of its domain of the known types (5 to 8; others are dropped) and only the points
    /// they use, renumbered from 0 in old point order (a point used by two domains is copied
    /// into both); its box is set and its domain code is -(its position + 1). No relations are
    /// built. One Stepit per converted cell and one more per tetrahedron, pyramid and prism.
    /// The solids found in `out` on entry are deleted first. A cell of a known type naming a
    /// point outside `points` raises CInvalidArgException before anything changes. The old
    /// arrays are not changed.
    void Covert_OldSolid_NewData(CArray<CSolidDataNew*>& out, CArray<PG3Cell_new>& cells,
                                 CArray<Vec3f>& points);

    /// \name PG3 family reading (SolidDataNewImplement_PG3Read.cpp)
    /// Reads a PG3 family volume-mesh file (centimetres) into solids (millimetres), one per
    /// (runner or not, domain code) pair in order of first occurrence; a domain code above
    /// 1000 is read as code - 1000. Each solid gets its cells in file order, exactly the nodes
    /// they use (file order, numbered from 0), box, used counts, runner flag, hot-runner cell
    /// temperatures and, when the file has a "[PG3H_Index]" section, its cell groups (0-based).
    /// `groupIndex` receives the section's group numbers (1-based, 0 for none) by cell
    /// position, or is emptied when the file has none. On success the solids formerly in
    /// `solids` are deleted and replaced by the new ones, which the caller frees with
    /// DeleteSolidDataNew. False, with `solids` and `groupIndex` unchanged, when the file cannot
    /// be opened or is malformed: negative or inconsistent counts, a line cut short or holding
    /// a token that is no number, a node number outside the node lines, fewer cell or node
    /// lines than announced, a "[PG3H_Index]" block line that is not a pair. Cell lines of a
    /// type other than 5, 6, 7, 8 and 26 give no cell.
    bool ReadPG3File(CString path, CArray<CSolidDataNew*>& solids, CArray<int>& groupIndex);
    /// The same, and `cellTable` (which must exist and have no value destroy function) is
    /// emptied first, then filled with cell position (1-based, direct key) -> record of the
    /// owning solid and cell. The records of one call are one block the caller releases with
    /// ReleasePG3CellRecords; a failed call leaves the table empty and allocates no block.
    bool ReadPG3File(CString path, CArray<CSolidDataNew*>& solids, CArray<int>& groupIndex,
                     GHashTable*& cellTable);
    /// The same as the first ReadPG3File, and reads the companion CG3 file (the path with its
    /// extension replaced by ".CG3") into `pipes`; the solid of a domain with a cell in the
    /// CG3 file's correspondence list gets its correspondence flag. Without a readable CG3
    /// file `pipes` ends empty. On failure `pipes` is unchanged.
    bool ReadPG3File_WithCG3(CString path, CArray<CSolidDataNew*>& solids, CArray<int>& groupIndex,
                             CPipeData& pipes);
    /// Empties a cell table that ReadPG3File filled and frees its record block. Null: nothing.
    void ReleasePG3CellRecords(GHashTable* cellTable);

    /// \name PG3 runner sections (SolidDataNewImplement_RunnerSections.cpp)
    /// Searches forward from the stream's position for the "[Solid_Runner_Data]" head (a line
    /// beginning with the tag) and returns the set (key = value = cell position) of the count
    /// positions that follow, or null when the section is absent, its count is 0 or negative,
    /// or it announces more positions than the rest of the file can hold. Positions cut short
    /// by the end of the file are left out. The stream is handed back at its former position
    /// in a good state. The path is not used. The caller destroys the set.
    GHashTable* ReadPG3File_RunnerDomain_Sub(std::fstream& stream, CString path);
    /// The same search for "[Solid_Hot_Runner_Data]": `temperatures` is emptied, then given one
    /// slot per announced pair (-274.0 = unset) and slot i the temperature of pair i; the
    /// result maps cell position -> slot (1-based; a position given twice keeps the later
    /// slot), or is null when the section is absent or its count is 0 (vector empty) or
    /// refused as above (vector empty). A pair cut short leaves its slot unset and no entry.
    GHashTable* ReadPG3File_HotRunner_Sub(std::fstream& stream, CString path,
                                          std::vector<double>& temperatures);

    /// \name CG3 reading (SolidDataNewImplement_CG3Read.cpp)
    /// Reads a CG3 file (centimetres) into `pipes` (millimetres; pieces with 0-based point
    /// indices, their kind byte and one scaled dimension) and `corresponding` (a new set,
    /// key = value = cell position, of the correspondence lines whose piece is not -1; the
    /// old set is destroyed). Correspondence lines are read after each "[CORRESPONDING DATA]"
    /// head line, at most `count` of them (none when `count` < 1). `pipes` and the set are
    /// emptied first. False, with both left empty, when the file cannot be opened or is
    /// malformed: negative counts, more entries than the file holds, point indices outside
    /// the points, a piece number outside -1 and 1 to the piece count, a cell position below
    /// 1, a token that is no number, values that are not finite.
    bool ReadCG3File(CString path, CPipeData& pipes, GHashTable*& corresponding, int count);

    /// \name PG3 skin reading (SolidDataNewImplement_SkinRead.cpp)
    /// Hands the faces of the skin files path + "S", "SC", "SM" and "SH" (each read only when
    /// it exists, and only when the "S" file exists) to the display skins of the solids owning
    /// their cells: `cellTable` is ReadPG3File's cell position -> record table, `cellNumbers`
    /// maps a cell to the number stored for its face in the solid's skin-face table. Each
    /// solid of the array gets a skin-face table, a display skin and a face set when absent;
    /// received faces get fresh unit normals; a node shared by faces of two solids is copied
    /// so that every skin owns its own nodes. Faces that no solid takes are freed. Always
    /// true.
    bool ReadPG3_Skin_File(CString path, CArray<CSolidDataNew*>& solids, GHashTable* cellTable,
                           GHashTable* cellNumbers);

    /// \name Noboite reading (SolidDataNewImplement_Noboite.cpp)
    /// Reads an ASCII noboite tetrahedral mesh: a new solid with its tetrahedra (default cells,
    /// node indices 0-based) and nodes as written, and empty hexahedron, prism and pyramid
    /// vectors; nothing else set. The caller frees it with DeleteSolidDataNew. Null when the
    /// file cannot be opened or is malformed (negative counts, more numbers announced than the
    /// file holds, node numbers outside 1 to the node count, tokens that are no numbers,
    /// coordinates that are not finite).
    CSolidDataNew* ReadNoBoFileASCII(CString path);

    /// \name PG3 family writing (SolidDataNewImplement_Pg3Write.cpp)
    /// The tool's only state: which PG3 extension records source indices (0: any ".pg3" in
    /// the path, 1: ".pg3h" in either case mix; any other value: none), and the table of
    /// element number -> source index the writes record (direct int keys and values; created
    /// on first use, grown by every write, freed with the tool or by its owner).
    uint32_t m_IndexMode = 0;
    GHashTable* m_ElementIndexTable = nullptr;
    CSolidDataNewImplement() = default;
    CSolidDataNewImplement(const CSolidDataNewImplement&) = delete;
    CSolidDataNewImplement& operator=(const CSolidDataNewImplement&) = delete;
    ~CSolidDataNewImplement();
    /// Writes the solids as one PG3 family text file (centimetres, "\n" line ends, numbers
    /// independent of the locale): banner, counts, element lines (part cavity and insert,
    /// mould, cooling and heater solids; each solid's hexahedra, prisms, pyramids, then
    /// tetrahedra), node lines with nodes closer than 0.05 x the smallest cell extent written
    /// once, the boundary faces of "[Surface_Data_3]" (faces without a neighbour in the built
    /// face relation; mould faces shared with a solid inside the mould dropped), neighbour
    /// lines, and the optional index, runner, hot-runner and beam sections. The PG3 banner when
    /// `elementIndex` is empty, else the indexed one ("Molvex_S_Vantor" when the first solid
    /// has a display skin); the "[PG3H_Index]" block only when its size is the element count.
    /// `sort`: solids with negative codes first by absolute value, then the others ascending.
    /// With `beam` (elements and points), its free end nodes within the merge radius move onto
    /// the nearest written node (in place) and "[Solid_Beam_Runner_Element]" is written.
    /// Missing cell vectors of the solids are created empty. Then the BCM3 companion is
    /// attempted (WriteBC3File). The file replaces `path` only when complete.
    /// `nodeMap` (node point address -> file number) and `elementMap` (cell address -> element
    /// number) receive new tables the caller destroys; source indices are recorded in
    /// m_ElementIndexTable as m_IndexMode says. Returns 3 when some solid has mirror-face
    /// masks, else 1; 0, with both maps null, nothing recorded and no file, for an empty array,
    /// a null solid, a cell or beam element naming a node that does not exist, or a file that
    /// cannot be written. The progress bar is left running (the caller ends it).
    char WritePG3FileBasic(CString path, CArray<CSolidDataNew*>& solids, CArray<int>& elementIndex,
                           GHashTable*& nodeMap, GHashTable*& elementMap, bool sort,
                           CBEALineData* beam);
    /// Merges the solids of equal runner flag and domain code (Combine_Solid; a solid alone in
    /// its group is written as it is), writes them with WritePG3FileBasic without beam data,
    /// ends the progress bar and frees the merged solids and both maps. True when the file
    /// was written.
    bool WritePG3File(CString path, CArray<CSolidDataNew*>& solids, CArray<int>& elementIndex,
                      bool sort);
    /// The same with `beam` for the basic writer; then, when `pipes` has elements and every
    /// cooling solid of `solids` has its solid-cooling flag, the CG3 companion (WriteCG3File
    /// with one flag per cell: its solid's solid-cooling flag). Returns the basic writer's
    /// result.
    char WritePG3File(CString path, CArray<CSolidDataNew*>& solids, CPipeData& pipes,
                      CArray<int>& elementIndex, bool sort, CBEALineData* beam);
    /// The same without beam data for the basic writer, the CG3 companion as above; then, when
    /// the grouped solids hold exactly one part-cavity solid, the LG3 correspondence of `beam`
    /// (path cut at its last "." + ".LG3"; an old file of that name is removed first) through
    /// CWireSweepImplement::FindBeamCenterNodeCorrespond with the part solid, the first other
    /// solid as start mesh (none: each wire starts at its first end) and the element numbers
    /// of the PG3 file. True when the PG3 file was written; false when it was not or the class
    /// library's exception was raised on the way.
    bool WritePG3File(CString path, CArray<CSolidDataNew*>& solids, CPipeData& pipes,
                      CArray<int>& elementIndex, CBEALineData& beam, bool sort);
    /// Cells of the solid that belong to a hot runner: all of them when the solid is a runner
    /// whose temperature is set (above -274.0), else those whose own temperature is set. 0
    /// for null.
    static int GetHotRunnerCellCount(CSolidDataNew* solid);
    /// Moves each free end of the beam lines (a point that exactly one element names and whose
    /// surface flag byte is set) onto the nearest of `points` within `squaredRadius` (first of
    /// equal distances) and stores that point's index in matches[i] when `matches` has entry
    /// i. Nothing without points or beam points.
    void MergeBeamRunnerNodesFromPG3Vectex(CBEALineData& beam, std::vector<Vec3f>& points,
                                           std::vector<int>& matches, double squaredRadius);

    /// \name Pyramid clean-up and offset solids (SolidDataNewImplement_PyramidsOffset.cpp)
    /// Fuses pyramid apexes that lie within a fifth of the shortest base-centre-to-apex
    /// distance: searching from each apex in pyramid order that no earlier search reached, the
    /// pyramids found take the searching pyramid's apex (a later search may reassign them). When
    /// an apex changed, the unused nodes are dropped (Remove_UnusedNode) and the result is true.
    /// False, with nothing changed, for null, no pyramid, or a pyramid naming a missing node.
    bool MergePyramidTooCloseNode(CSolidDataNew* solid);
    /// Joins into one the apexes of two neighbouring pyramids when their side faces on a
    /// common base edge lie almost in one plane (angle below `faceAngle` degrees or above
    /// 180 - `faceAngle`), when the apexes lie closer than `vertexDistance`, and when a
    /// triangle through both apexes and an end of the edge has a circumradius-to-inradius
    /// ratio above `shapeRatio`. Each base edge is judged once, from the first pyramid that
    /// has it; the later apex goes to the earlier.
    /// Needs the edge relation (BuildAllRelation). When anything merged, the merged apexes leave
    /// the node vector (the others keep their order), every cell of every kind is renumbered
    /// through the merges followed to their end, and the edge relation is removed (it names
    /// nodes by address). Nothing for a negative threshold, null, a solid without the relation
    /// or a pyramid naming a missing node.
    void MergePyramidVertexWithFaceAngleAndVertexDis(CSolidDataNew* solid, double faceAngle,
                                                     double vertexDistance, double shapeRatio);
    /// A new solid of prism layers grown from the triangle surface along its node normals
    /// (CalPtNormal: the mean of the face normals, not renormalised); the surface's relations
    /// must be built. For N nodes and F faces, node l*N + k is surface node k moved to layer l
    /// (layer 0 the surface itself, layer l at the sum of the first l thicknesses), and prism
    /// l*F + f stands on face f with nodes (u, v, w, u + N, v + N, w + N) shifted by l*N, u v w
    /// the face's first three nodes (a quadrangle contributes those only). The next layer lies
    /// along +normal, which for an outward surface (right-hand normals pointing out) is
    /// outside: such a prism is negatively oriented in the cell tables' convention (the mirror
    /// image of a positive cell; lumivex/PG3Data.h); one grown inwards is positive. The surface
    /// nodes' attach words are the same afterwards. Null for a null surface, no thickness, or a
    /// face whose node is not in the node vector. The caller frees the solid
    /// (DeleteSolidDataNew).
    CSolidDataNew* MakeOffsetSolid(CSurfaceData* surface, CArray<double>& thicknesses);
    /// The same with `layerCount` equal layers of `totalThickness` in all; null when
    /// `layerCount` is below 1.
    CSolidDataNew* MakeOffsetSolid(CSurfaceData* surface, int layerCount, double totalThickness);

    /// \name BCM3 mould-wall symmetry file (SolidDataNewImplement_Bcm3.cpp)
    /// Text file `path` cut at its last "." + ".BCM3": the mirror faces of `cellFlags` (cell
    /// address -> non-zero face bits 0-5) as (element number, analysis face number) pairs,
    /// then as numbers of the boundary faces of the PG3 file that `elementMap` and `masks`
    /// (one mask per cell, tetrahedra first, per solid of `solids` in writing order) describe,
    /// with the largest mirror number of the solids. False, with no file, for an empty or null
    /// table, masks that do not match the solids, or a file that cannot be written (it replaces
    /// the old one only when complete).
    bool WriteBC3File(CString path, CArray<CSolidDataNew*>& solids, GHashTable* elementMap,
                      CArray<CArray<uint32_t>>& masks, GHashTable* cellFlags);

    /// \name Combining solids (SolidDataNewImplement_Combine.cpp)
    /// A new solid holding the cells of every solid of the array (second-order nodes
    /// included), nodes within a fiftieth of the smallest cell extent fused (a fused node at
    /// the last of its points), with the first solid's domain code, each cell keeping its own
    /// solid's code, attribute and temperature, the mirror-face masks, mirror number, marked
    /// cooling cells and display skins carried over, and the face relation built; with
    /// `adaptivePoints` also the second-order relation (adaptive neighbour points are not
    /// added). One solid: a copy of it, nothing fused. Null for an empty array, a null entry, or a
    /// cell naming a node its solid does not have. The caller frees the result with
    /// DeleteSolidDataNew. The inputs are not changed.
    CSolidDataNew* Combine_Solid(CArray<CSolidDataNew*>& solids, bool adaptivePoints);
    /// Merges the solid with fewer node entries into the other (b on a tie) in place and frees
    /// it: each node of the smaller solid within e / 50 of a node of the larger (e the smaller
    /// MinDialogLength of the two) becomes that node (the last such node of the larger in node
    /// order), the others are appended in order; its cells are appended after the larger's of
    /// the same kind (corners only, default cells otherwise). The mirror number is the larger
    /// of the two; mirror-face masks, when either solid has them, become hexahedra, prisms,
    /// pyramids, tetrahedra, each kind the larger's then the smaller's (zeros for a solid
    /// without); marked cooling cells of both stay marked. The face relation is rebuilt; used
    /// counts and box are not updated. Returns the merged solid; the other argument when one
    /// is null, `a` when both are the same solid. Null, with nothing changed or freed, when a
    /// cell names a node its solid does not have or a mask vector is not one per cell.
    CSolidDataNew* Combine_Solid(CSolidDataNew* a, CSolidDataNew* b);
    /// Empties `out` (its solids are not freed) and appends one solid per domain code of
    /// `solids`, in order of first appearance: Combine_Solid of the solids of that code (array
    /// order, adaptive points added), with its box set from its nodes. A group the combination
    /// refuses gives no solid. The caller frees the new solids.
    void Combine_SameDomainSolid(CArray<CSolidDataNew*>& solids, CArray<CSolidDataNew*>& out);

    /// \name Attaching and pairwise merging (SolidDataNewImplement_Attach.cpp)
    /// The free AttachSolidDataNew (trellis/SolidMesh.h): the source's nodes and cells
    /// appended to the target, nothing fused; nothing for a refused pair.
    void AttachSolidDataNew(CSolidDataNew* target, CSolidDataNew* source);
    /// Merges the source into the target: a source node within 0.01 of a target node becomes
    /// the nearest such node, the others are appended in order, and the source's cells are
    /// appended after the target's of the same kind (corners only). Missing vectors of the
    /// target are created. A null target becomes a new solid holding the source as it is (the
    /// caller frees it with DeleteSolidDataNew); a target without a node vector takes the
    /// source by AttachSolidDataNew. Afterwards the target's used counts equal its vector
    /// lengths; its face relation and marked cells follow the cells that moved, and its edge
    /// relation is removed. The source is not changed. Nothing for a null source, a source
    /// that is the target, or a cell of either naming a node its solid does not have.
    void CombineTwoSolid(CSolidDataNew*& target, CSolidDataNew*& source);

    /// \name Extra points of adaptive hexahedra (SolidDataNewImplement_AdaptivePoints.cpp)
    /// Extra-point slots (18, lumivex/PG3Data.h) of hexahedra bordering finer cells: on each
    /// free face (empty neighbour slot; build the face relation first), the node nearest the
    /// face within the tolerance (1 % of FindMinEdge) among those inside the face's
    /// circumsphere that are neither its corners nor the middle node of any hexahedron edge
    /// goes to the face slot; then each edge of such a face takes the node nearest the edge
    /// within the tolerance among those within half the edge of its middle. Slots found
    /// replace the old content; faces may stay incomplete. Nothing for null, a solid with
    /// cells other than hexahedra, or a cell naming a node the solid does not have. The view
    /// is not used.
    void AddAdaptiveNeighborPoint(CSolidDataNew* solid, CView* view);
    /// Between the solids of the array that have hexahedra (fewer than two: nothing): points
    /// of free hexahedron faces of all of them are pooled; each free face (and then each edge
    /// of a face that found one) takes the pool point nearest its centre (middle) within the
    /// tolerance (1 % of the least FindMinEdge). Points taken become nodes of the solid (nodes
    /// within 1e-6 of its own are fused back), incomplete faces are emptied
    /// (CheckAdaptiveHexExtraPointComplete) and unused nodes removed. Solids with a cell
    /// naming a node they do not have are left out. The view is not used.
    void AddAdaptiveNeighborPointFromOtherData(CArray<CSolidDataNew*>& solids, CView* view);
    /// Keeps of the cell's extra points only complete faces (face slot and its four edge
    /// slots filled); with `apply` the cell gets the result, and loses its array when nothing
    /// is left; without, nothing changes. Nothing for null or a cell without extra points.
    static void CheckAdaptiveHexExtraPointComplete_Hex(CHexahedralDataNew* cell, bool apply);
    /// The same for every hexahedron of the solid; nothing for null or no hexahedron vector.
    static void CheckAdaptiveHexExtraPointComplete(CSolidDataNew* solid, bool apply);
    /// True at the first solid that is not of a mould domain, has a hexahedron vector (empty
    /// counts) and no hexahedron with extra points; false otherwise (also for an empty array).
    /// Null entries are skipped.
    bool CanDoAdaptSkinHex(CArray<CSolidDataNew*>& solids);

    /// \name Connected cell groups and dividing (SolidDataNewImplement_Divide.cpp)
    /// Groups are face-connected sets of cells, followed through the neighbour slots as they
    /// stand (not the extra lists), numbered from 1 in the order their first cell is met:
    /// tetrahedra, pyramids, prisms, hexahedra, each in vector order. Visited tables map a
    /// cell address to its group number.
    ///
    /// Enters each neighbour of the cell not yet in `visited` with `group` and prepends it to
    /// `list`; returns the list.
    GSList* DevideSolid_Sub(GSList* list, CSolidBasicCell* cell, GHashTable*& visited, int& group);
    /// Gives `group` to every cell reachable from the seed (entered by the caller),
    /// breadth-first.
    void DevideSolid_Sub_1(CSolidBasicCell* seed, GHashTable*& visited, int& group);
    /// The number of groups; 0 for null or no cells.
    int CheckSolidGroup(CSolidDataNew* solid);
    /// Frees the solids of `pieces`, then fills it with one solid per group: cells copied
    /// (corners and extra nodes) with only the nodes they use, numbered by first use; domain
    /// code 1 and the divided flag; no relations, counts or box. A solid of one group gives a
    /// copy (CopyWithoutRelationship) with the divided flag set. The input is not changed and
    /// stays the caller's; the pieces are the caller's. Nothing more for null, no cells, or a
    /// cell naming a node the solid does not have.
    void DevideSolid(CSolidDataNew* solid, CArray<CSolidDataNew*>& pieces);
    /// The same, but each piece keeps the input's domain code, divided, show, solid-cooling
    /// and second-order flags and mirror number, gets used counts and box, and (one group:
    /// a copy with box) all pieces get their face and second-order relations.
    void DivideSolid_fix(CSolidDataNew* solid, CArray<CSolidDataNew*>& pieces);
    /// Frees the solids of `pieces`, then appends the pieces of each input solid in order.
    /// `solids` and `pieces` must be different arrays.
    void DivideSolid_fix(CArray<CSolidDataNew*>& solids, CArray<CSolidDataNew*>& pieces);

    /// \name Domain and mould analysis (SolidDataNewImplement_DomainAnalysis.cpp)
    /// The number of face-connected groups (as CheckSolidGroup).
    int How_Many_Group_Solid(CSolidDataNew* solid);
    /// Whether the part-cavity solids (domain kind 0) form one flow domain: false when one
    /// of them has more than one face-connected group, or, among two or more, when one has
    /// no node with a node of another part-cavity solid within e (the smallest
    /// MinDialogLength of them). A solid's own nodes never count as its partners. True for
    /// none or one. Null entries are skipped.
    bool CheckSolidConnect_ForFlowDomain(CArray<CSolidDataNew*>& solids);
    /// True at the first non-null solid with cells whose domain code has domain kind `kind`.
    bool IsThisDomainExist(CArray<CSolidDataNew*>& solids, int kind);
    /// True when a cooling solid (kind 2) exists that is not divided while `undivided` is set,
    /// or divided while `divided` is set. Null entries are skipped.
    bool IsHaveCoolDomain(CArray<CSolidDataNew*>& solids, bool undivided, bool divided);
    /// Whether all cooling and heater cells are joined into one body through the combined mesh
    /// of all solids (paths may cross cells of any kind; face and extra neighbours). True
    /// without cooling solid; false with cooling but no mould, or when the combination fails.
    bool IsCoolMoldAllContact(CArray<CSolidDataNew*>& solids);
    /// Marks in `oneLayer` (one byte per tetrahedron, 1 marked) the boundary tetrahedra with no
    /// interior tetrahedron (no boundary face, no boundary node) among their face neighbours or
    /// within two node rings; returns how many. The boundary is the solid's free faces over
    /// its node box (the display skin, when present, is restricted to that box); the solid's
    /// display arrays are released and its display triangle count set to the boundary
    /// triangle count. 0, with `oneLayer` and the solid untouched, for null, no tetrahedra,
    /// another cell kind, or a cell naming a node the solid does not have.
    int SearchOnlyOneLayerCell(CSolidDataNew* solid, CArray<uint8_t>& oneLayer);
    /// Orders the surfaces by parent levels: the deepest level first, the top level (no
    /// parent) last, each level in array order. Surfaces whose parent chain reaches no
    /// top-level surface of the array (a cycle, a parent outside) come first, in array order.
    void SortMoldArray(CArray<CSurfaceData*>& surfaces);
    /// Orders the solids: part cavities and inserts by |code| (-1 ... -99, then -100 ...),
    /// mould blocks by code, cooling by code, heaters by code, then the others (no domain
    /// kind, null entries) in array order. Nothing is dropped.
    void Sort_PRMCN(CArray<CSolidDataNew*>& solids);

    /// \name Face visibility and mirror faces (SolidDataNewImplement_FaceVisibility.cpp)
    /// "Shown" below is the mark `shown[v - 1]` of a cell whose value in `cellIndex` (cell
    /// address -> global cell index + 1) is v; a cell absent from the table, or whose index
    /// lies past `shown`, counts as not shown.
    ///
    /// Whether face `face` of the cell, whose slot holds a neighbour, is still to be drawn.
    /// Tetrahedron: false when the neighbour is of no known kind, else not shown(neighbour).
    /// A triangle face of a pyramid or prism, and a quadrangle the neighbour covers whole
    /// (CheckNeighborFace_Sub): not shown(neighbour). A quadrangle covered by triangles: the
    /// cells among the neighbour and the extra neighbours with a triangle face on it are
    /// counted (each once): one gives true, two give true unless both are shown, none or
    /// more than two give false. False for a null cell, a face out of range, an empty slot or
    /// a cell of no known kind.
    bool CheckNeighborFace(CSolidBasicCell* cell, int face, GHashTable* cellIndex,
                           CArray<uint8_t>& shown);
    /// True when the neighbour covers quadrangle `face` of the cell whole: it is a
    /// hexahedron, a pyramid whose base nodes all lie on the face, or a prism one of whose
    /// quadrangles does. False for a triangle face, a null argument or other kinds.
    bool CheckNeighborFace_Sub(CSolidBasicCell* cell, int face, CSolidBasicCell* neighbour);
    /// A new set of the nodes of face `face` of the cell, keyed (and valued) node + 1; the
    /// caller destroys it. Null for a null cell, a face out of range or an unknown kind.
    GHashTable* CheckNeighborFace_Sub_InputCellFaceindex_Return_GHASTABLE(CSolidBasicCell* cell,
                                                                          int face);
    /// The number of distinct cells of the list having a triangle face (tetrahedra: any face,
    /// pyramids 1-4, prisms 0-1; hexahedra never) with every node in `nodes` (keys node + 1).
    /// `first` gets the earliest of them and `second` the latest after it; both stay null
    /// without a match. The first argument is not used. 0 for a null set.
    int CheckNeighborFace_Sub1(CSolidBasicCell* unused, GHashTable* nodes, GSList* cells,
                               CSolidBasicCell*& first, CSolidBasicCell*& second);
    /// True when some face of the neighbour has all its nodes among the nodes of face `face`
    /// of the cell. False for null arguments or a face out of range.
    bool CheckInputCellHaveTheSameFaceWithNeighborData(CSolidBasicCell* cell, int face,
                                                       CSolidBasicCell* neighbour);
    /// Marks the faces lying on the mirror planes (point, normal; the first two are used,
    /// one plane stands for both). Node bytes (m_pVertexFlag): 1 on plane A, 2 on plane B,
    /// 3 on both, 0 on none, within (0.01 x the shortest boundary edge) of the plane. Mirror
    /// masks (m_MirrorFaceMask, one word per cell, hexahedra, prisms, pyramids, tetrahedra):
    /// bit f for a face whose nodes all lie on a plane (not some on A only and some on B
    /// only), then spread through the face relation to the free faces of neighbouring cells
    /// whose normal is within 5 degrees of (anti)parallel to the nearer plane's normal. The
    /// view is not used. Nothing for null, no planes, or a cell naming a node the solid does
    /// not have.
    void GetCellMirrorFace(CSolidDataNew* solid, std::vector<std::pair<Vec3f, Vec3f>> planes,
                           CView* view);
    /// One spreading step: the free faces of `cell` not yet marked whose normal makes at most
    /// 5 (or at least 175) degrees with the normal of the plane nearer to their centroid get
    /// their mirror bit, and the cell enters `next`. A null cell, or one absent from
    /// `cellIndex` (address -> mirror number + 1), is ignored. The view is not used.
    void CheckNeiCellFaceIsMirrorFace(CSolidDataNew* solid, std::pair<Vec3f, Vec3f> planeA,
                                      std::pair<Vec3f, Vec3f> planeB, CSolidBasicCell* cell,
                                      Vec3f& normalA, Vec3f& normalB, GHashTable* cellIndex,
                                      GHashTable* next, CView* view);
    /// Reverses every cell: hexahedra swap nodes 0-2 and 4-6, prisms 0-2 and 3-5, pyramids and
    /// tetrahedra 0-2. Relations are not touched; applied twice it restores every cell.
    void AdjustOri_Mirror(CSolidDataNew* solid);

    /// \name Visible cells and faces (SolidDataNewImplement_VisibleFaces.cpp)
    /// Which cells are shown and which faces of shown cells are visible. Global cell index:
    /// tetrahedra, pyramids, prisms, hexahedra, each kind in vector order (full lengths; an
    /// absent vector counts as empty). Range values per axis upper bound first: x upper, x
    /// lower, y upper, y lower, z upper, z lower; a node is marked when lower <= coordinate
    /// <= upper on every axis. Outputs: `cellIndex` a new table (direct keys: cell address ->
    /// global cell index + 1) the caller destroys; `nodeMarks` one per node, `cellMarks` and
    /// `faceMasks` one per cell (bit f: face f of PG3Data's tables visible; 0 for a cell not
    /// shown); `triangles` and `quads` the set bits by the face's corner count. Every element
    /// is written. A cell naming a node the solid does not have is never shown; a neighbour
    /// absent from the table counts as not shown. OpenMP loops over nodes and cells: the
    /// results do not depend on the thread count. A null solid gives a null table, empty
    /// arrays and counts 0.
    ///
    /// Percentages of the node box (FindMaxMin): 100 the maximum, 0 the minimum, p otherwise
    /// (max - min) / 100 x p + min, unclamped. A cell is shown when all its nodes are marked;
    /// a face is visible without neighbour or when CheckNeighborFace says so.
    void Pre_ExtractDisplayMesh(CSolidDataNew* solid, int xUpper, int xLower, int yUpper,
                                int yLower, int zUpper, int zLower, GHashTable*& cellIndex,
                                CArray<uint8_t>& nodeMarks, CArray<uint8_t>& cellMarks,
                                CArray<uint32_t>& faceMasks, int& triangles, int& quads);
    /// The same with coordinates; then the display skin, when the solid has one, is
    /// restricted to the box (CSurfaceImplement::ExtractWithInputRangeDisplayMesh).
    void Pre_ExtractWithInputRangeDisplayMesh(
        CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower,
        double zUpper, double zLower, GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks,
        CArray<uint8_t>& cellMarks, CArray<uint32_t>& faceMasks, int& triangles, int& quads);
    /// With coordinates and a quality band: a cell is shown when all its nodes are marked and
    /// qualityLower <= quality[global index] <= qualityUpper (NaN never; a null `quality`
    /// shows nothing). Every face follows only its neighbour slot: visible without
    /// neighbour or when the neighbour is not shown. Missing cell vectors are created empty.
    void Pre_ExtractWithInputRangeDisplayMesh_For_Quality(
        CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower,
        double zUpper, double zLower, GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks,
        CArray<uint8_t>& cellMarks, CArray<uint32_t>& faceMasks, float* quality, float qualityUpper,
        float qualityLower, int& triangles, int& quads);
    /// Section: a cell is shown when some of its nodes are marked and some are not (the box
    /// boundary cuts it). The skin, when present, gets the section box: upper corner U + e,
    /// lower L - e, e = |U - L| / 200 per axis.
    void Pre_ExtractWithInputRangeDisplayMesh_Section(
        CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower,
        double zUpper, double zLower, GHashTable*& cellIndex, CArray<uint8_t>& nodeMarks,
        CArray<uint8_t>& cellMarks, CArray<uint32_t>& faceMasks, int& triangles, int& quads);

    /// \name Surface extraction (SolidDataNewImplement_SurfaceExtraction.cpp)
    /// One new surface per solid from its boundary faces (Pre_ExtractDisplayMesh over the
    /// whole box), with its own nodes (copies of the solid's), triangles with unit normals,
    /// the solid's domain code and relations built. Face rows are taken in table order and
    /// never turned, so positively oriented cells give outward normals. A quadrangle is split
    /// along q1-q3 when an earlier solid's surface has that edge, else along q0-q2, so a face
    /// shared by two solids is split alike in both. A hexahedron with hanging nodes splits
    /// its faces by the fixed patterns of its mid-edge and centre nodes. With
    /// `removeMouldInside`, mould faces lying on the solids the mould encloses are dropped
    /// first (RemoveMoldInsideSurface over node groups: nodes of all solids within 1e-4 of
    /// each other). Entry i of `surfaces` is solid i's surface; surfaces without faces are
    /// then deleted and their entries removed. Progress host texts 879 " " 704. False, with
    /// `surfaces` untouched and nothing created, for a null solid, a cell naming a node the
    /// solid does not have, or a hanging-node face with its centre node but not all four
    /// mid-edge nodes. The caller frees the surfaces (DeleteCsurfaceData).
    bool ExtractSurface(CArray<CSolidDataNew*>& solids, CArray<CSurfaceData*>& surfaces,
                        bool removeMouldInside);
    /// Only the triangle faces of tetrahedra, pyramids and prisms (hexahedra are not visited),
    /// the mould clean-up always on, cells in `skip` (keyed by address; may be null) left out.
    /// Entry i is always solid i's surface, possibly empty. No progress bar of its own; one
    /// Stepit per node and per cell. False as ExtractSurface.
    bool ExtractSurface_OnlyTriangle(CArray<CSolidDataNew*>& solids,
                                     CArray<CSurfaceData*>& surfaces, GHashTable* skip);
    /// The mould clean-up on face masks (one mask array per solid, as Pre_ExtractDisplayMesh
    /// gives them) and face counts (two per solid: triangles, quadrangles). For each mould
    /// solid i (domain kind 3) whose node box encloses the node boxes of other solids: a
    /// marked face of i all of whose corners are in node groups met on marked faces of those
    /// solids is unmarked, and counts 2i and 2i + 1 become its kept triangles and
    /// quadrangles. `groups` maps the address of a point in a solid's node vector to its
    /// group number (>= 1); a node without group matches nothing. One Stepit per hexahedron
    /// visited. Nothing, with no mask changed, for a null `groups`, a null solid, fewer than
    /// two counts per solid, or masks that are not one per cell of each solid.
    void RemoveMoldInsideSurface(CArray<CSolidDataNew*>& solids, CArray<int>& faceCounts,
                                 CArray<CArray<uint32_t>>& faceMasks, GHashTable* groups);
    /// Does nothing.
    void RemoveMoldInsideSurface_Sub(CArray<CSolidDataNew*>& solids, CArray<int>& faceCounts,
                                     CArray<CArray<uint32_t>>& faceMasks, GHashTable* groups);
    /// For each solid (the table's values) with a marked-cell set: relations removed, display
    /// arrays freed, the marked cells removed from the cell vectors (the others keep their
    /// order), the relation rebuilt (BuildRelation_New), unused nodes dropped, and the set
    /// emptied (its addresses now name other cells). The corners and keys are not used.
    void RemoveOutSideMoldCell(Vec3f& upper, Vec3f& lower, GHashTable* solids);
    /// Splits a solid of prisms by a closed surface (a prism is inside when its centroid is,
    /// GTS inside test): when some prism is inside, the solid keeps the inside prisms (nodes
    /// renumbered in order of first use) and a new solid of domain code -100 gets the outside
    /// ones; both are appended to `result` (the solid first) and the relations of every solid
    /// of `result` are rebuilt. False, with nothing changed, when no prism is inside, the
    /// solid holds cells other than prisms, a prism names a node the solid does not have, or
    /// an argument is null. The caller frees the new solid.
    bool Solid_Surface(CSolidDataNew* solid, CArray<CSolidDataNew*>& result, CSurfaceData* surface);
    /// Hexahedra whose nodes 4, 5, 6 and 7 are one node become pyramids (base 0 1 2 3, apex
    /// 4) at the end of the pyramid vector; the other hexahedra keep their order. A solid that
    /// changed loses its face relation (cells moved) and gets used counts equal to its vector
    /// lengths. Null entries are skipped.
    void FilterPyramindCell(CArray<CSolidDataNew*>& solids);

    /// \name Display arrays of volume meshes (SolidDataNewImplement_DisplayExtraction.cpp)
    /// Replaces the solid's display data (ClearArrayData first) by the visible faces of
    /// Pre_ExtractDisplayMesh with the six percentages: T triangles and Q quadrangles, face
    /// rows in table order (positions times m_AddInDisplayScale as floats; the face's unit
    /// normal, CalculteTriangleNormal or CalculteQuadNormal of the unscaled points, at each
    /// vertex; the cell's domain colour R, G, B at each vertex, except for mould solids,
    /// which get no colour arrays). Cold runner colour unless the solid is a hot runner or
    /// the cell is a hot-runner cell. With m_is_vbo_use the arrays become buffer objects
    /// (ids in m_VboId) and the client arrays are freed. Null: nothing.
    void ExtractDisplayMesh(CSolidDataNew* solid, int xUpper, int xLower, int yUpper, int yLower,
                            int zUpper, int zLower);
    /// The same on every solid of the array, in order.
    void ExtractDisplayMesh(CArray<CSolidDataNew*>& solids, int xUpper, int xLower, int yUpper,
                            int yLower, int zUpper, int zLower);
    /// The same with a box in coordinates: the section selection when the solid has a display
    /// skin, else the plain one. A solid whose domain kind is hidden
    /// (CDsplayDataProject::IsMeshDataDisplay) keeps its arrays.
    void ExtractInputRangeDisplayMesh(CSolidDataNew* solid, double xUpper, double xLower,
                                      double yUpper, double yLower, double zUpper, double zLower);
    /// The same on every solid of the array whose show flag is set.
    void ExtractInputRangeDisplayMesh(CArray<CSolidDataNew*>& solids, double xUpper, double xLower,
                                      double yUpper, double yLower, double zUpper, double zLower);

    /// The colour of a quality value on the five-band scale from blue at `minimum` to red at
    /// minimum + 4 w (band width w): blue, cyan, green, yellow, red, the band's fraction in
    /// the rising or falling channel (single precision, truncated). R, G, B into rgb[0..2].
    /// A value at or past the top, a band width that is not above 0, or one whose band
    /// number would not fit, is red; a value below the minimum is blue.
    void CalculteCorrespondColoer(float value, float w, float minimum, unsigned char* rgb);
    /// The display arrays of the cells inside the box whose quality (quality[global cell
    /// index]) lies in [minimum, maximum] (Pre_ExtractWithInputRangeDisplayMesh_For_Quality),
    /// each cell coloured by CalculteCorrespondColoer(quality, (maximum - minimum) / 4,
    /// minimum) at every vertex of its shown faces; colour arrays for every domain kind.
    /// Otherwise as ExtractInputRangeDisplayMesh. Null solid: nothing.
    void ExtractInputRangeDisplayMesh_For_Quality(CSolidDataNew* solid, double xUpper,
                                                  double xLower, double yUpper, double yLower,
                                                  double zUpper, double zLower, float* quality,
                                                  float maximum, float minimum);
    /// The same, and `leaders` becomes one line per cell with a shown face, in global cell
    /// order: from the cell's centre along the normalised sum of its shown faces' unit normals
    /// ((1, 0, 0) when that sum is exactly zero) for `leaderLength`, both ends times
    /// m_AddInDisplayScale.
    void ExtractInputRangeDisplayMesh_For_Quality(
        CSolidDataNew* solid, double xUpper, double xLower, double yUpper, double yLower,
        double zUpper, double zLower, float* quality, float maximum, float minimum,
        CArray<CDataProjectLeaderLine, CDataProjectLeaderLine&>& leaders, double leaderLength);

    /// \name Drawing of volume meshes (SolidDataNewImplement_Drawing.cpp)
    /// Draws the display arrays (extracting the whole solid first when it has none): all
    /// triangles, then all quadrangles, flat shaded. Wireframe: line width 1.5, GL_LINE, no
    /// normals or colours (the host's current colour). Lighting mode: wireframe -1 and 0 off,
    /// 1 on; filled -1 off, 0 and 1 on; any other value leaves lighting alone. Lighting is
    /// put back as it was. With m_is_vbo_use: DrawEachSolid_VBO. Needs a current context.
    void DrawEachSolid(CSolidDataNew* solid, bool wireframe, char lightingMode);
    /// The same from the buffer objects (extracting when neither normal buffer is live);
    /// filled drawing leaves GL_AUTO_NORMAL, GL_NORMALIZE and GL_COLOR_MATERIAL on; lighting
    /// and line smoothing are put back.
    void DrawEachSolid_VBO(CSolidDataNew* solid, bool wireframe, char lightingMode);
    /// See-through drawing with the blend factors: blending on and the depth buffer read-only
    /// while drawing (client arrays without colours, so the host's colour and alpha apply;
    /// buffer objects with their colours); afterwards blending and polygon offset fill are
    /// off and the depth buffer writable.
    void DrawTransparent(CSolidDataNew* solid, bool wireframe, unsigned int sourceFactor,
                         unsigned int destinationFactor);

    /// \name Transition pyramids (SolidDataNewImplement_TransitionPyramids.cpp)
    /// The layer of pyramids that turns the free quadrangular faces of a volume mesh into
    /// triangles (trellis/PyramidLayer.h): a new solid of domain code 1, the distinct corners
    /// first (new nodes, in order of first use), then one apex per pyramid; positively
    /// oriented pyramids whose apexes stand outside their faces. The inputs are not changed;
    /// the caller frees the result (DeleteSolidDataNew).
    ///
    /// One pyramid per quadrangle of the surface (triangles skipped), its apex at the face
    /// centroid plus (|p1 - p2| + |p0 - p1|) sqrt(2) / 4 along the unit normal of the corners
    /// p0..p3 (a/sqrt(2) on a square of side a). Null for a null surface, no nodes or no
    /// quadrangle.
    CSolidDataNew* CreatePyramidBasedQuadFace(CSurfaceData* quadrangles);
    /// Pyramids on the free quadrangles of the solid, whose face relation must be current,
    /// then CheckPyramidIntersectionAndDecreaseHeight with `obstacle` (may be null), whose
    /// answer goes to `cleared`. Null, with `cleared` false, when there is no free quadrangle,
    /// for a null solid or one missing a vector, or a cell naming a missing node.
    CSolidDataNew* AttachPyramidToQuadFaceOfSolidData(CSolidDataNew* solid, bool& cleared,
                                                      CSurfaceData* obstacle);
    /// The same over the solids merged with their nodes kept apart (a face two solids share
    /// gets a pyramid from each side), the relation built on the merged copy. Null entries add
    /// nothing; an empty array, or a solid with a cell naming a missing node, gives null.
    CSolidDataNew* AttachPyramidToQuadFaceOfSolidData(CArray<CSolidDataNew*>& solids,
                                                      bool& cleared, CSurfaceData* obstacle);
    /// As the plain forms, but a cell of a solid's marked cooling cells gives no pyramid.
    CSolidDataNew* AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
        CSolidDataNew* solid, bool& cleared, CSurfaceData* obstacle);
    CSolidDataNew* AttachPyramidToQuadFaceOfSolidData_For_ConsiderVolumeCooling(
        CArray<CSolidDataNew*>& solids, bool& cleared, CSurfaceData* obstacle);
    /// Lowers the pyramids whose side faces cut each other or a face of `obstacle` (may be
    /// null; relations built) by trellis::LowerIntersectingPyramids, then fuses apexes
    /// closer than a fifth of the smallest height (MergePyramidTooCloseNode, which may
    /// renumber nodes). True when no pyramid was given up; true at once, changing nothing,
    /// without pyramids; false for a null solid, a missing pyramid or node vector, no node,
    /// or a pyramid naming a missing node.
    bool CheckPyramidIntersectionAndDecreaseHeight(CSolidDataNew* solid, CSurfaceData* obstacle);
    /// A diagnostic kept for the host: true when a free face of the cell has every corner
    /// with x > -0.32116 and z > 95.0734 in `points`; false otherwise, for a cell without a
    /// known type, null arguments or a corner outside `points`.
    bool ZaskTest_IntersectionCoolingCell_Face(CSolidBasicCell* cell, std::vector<Vec3f>* points);

    /// \name Adaptive hexahedra and the skin map (SolidDataNewImplement_AdaptiveSkin.cpp)
    /// Hanging-node arrays: 18 node numbers (-1 for none) in the slot order of
    /// CHexahedralDataNew; a well-formed array is a union of whole faces (a face's centre slot
    /// set only with its four edge slots).
    ///
    /// A test block of hexahedra only over the lattice of nx x ny x nz cells with steps dx,
    /// dy, dz, every cell positively oriented (quadrangle 0 1 2 3 at k + 1 above 4 5 6 7 at k).
    /// Layers k with k mod 4 = 2 start a pair of layers whose inside (i and j from 2 to n - 2)
    /// is covered by hexahedra of 2 x 2 x 2 cells, the frame around them by unit cells; each
    /// coarse hexahedron carries the lattice points at its edge and face centres that unit
    /// cells use. Nodes are numbered in order of first use; lattice points no cell uses are
    /// left out. A coarse hexahedron left with 16 hanging nodes is shown by debug markers
    /// (MSG_SHOW_POINT) and a debug log line. The caller frees the solid
    /// (DeleteSolidDataNew). Null, with a log line, for a count below 1, a step not above 0,
    /// nz mod 4 = 3 (the last coarse pair would reach past the lattice), or, when coarse
    /// layers exist, nx or ny odd or below 4 (coarse and frame cells would overlap).
    CSolidDataNew* MakeAdaptiveSolid(int nx, int ny, int nz, double dx, double dy, double dz);
    /// Splits every skin hexahedron (one with a free face; build the face relation first)
    /// into eight children of its own orientation, fuses nodes closer than a tenth of
    /// MinDialogLength, and gives each unsplit hexahedron whose faces now carry split
    /// neighbours' nodes a hanging-node array holding its complete faces. Cells: the unsplit
    /// hexahedra in their old order, then the children (per parent, the children at its
    /// corners 0, 1, 3, 2, 4, 5, 7, 6). The face and second-order relations are rebuilt.
    /// Ill-formed arrays are reported by debug markers and a debug log line. Returns the
    /// solid; unchanged, with a log line, when it holds cells other than hexahedra or
    /// hexahedra with hanging nodes already. Null: null.
    CSolidDataNew* RefineSkin_AdaptiveSolid(CSolidDataNew* solid);
    /// The skin map between the solid's display skin and its boundary faces (the visible faces
    /// of Pre_ExtractDisplayMesh over the whole box, numbered from 0 in global cell order and
    /// face-table order). Keys are compared as plain pointer values and are of two kinds:
    /// - GINT_TO_POINTER(b + 1) for boundary face b: the 0-based indices of the skin faces
    ///   whose nearest boundary face (by centre) is b, in skin order; when there is none, the
    ///   one skin face nearest to b;
    /// - a skin face (CTriangleData*): its nearest boundary face number, then the index within
    ///   its kind's vector of the cell of every boundary face whose nearest skin face it is.
    /// The two never collide: a heap address is far above any face count (the first pages of
    /// the address space are never mapped). Values are CMapInformation lists freed by the
    /// table (g_hash_table_destroy). Null when the solid has no skin, no skin face or no
    /// boundary face; the solid is not changed.
    GHashTable* SkinMapSolid(CSolidDataNew* solid);
    /// Diagnostics: times fixed-radius searches (radius 1.1) around the first nodes (at most
    /// 10,000 and at most the node count) among the cell centres, with ANNTtool's kd-tree and
    /// with GTS's, and write "time <ticks> <centres> | <largest count> one max times:
    /// <longest search>" to the log at debug level. A null solid or one without cells writes
    /// nothing.
    void TestAnnSearchSpeed(CSolidDataNew* solid);
    void TestGTSSearchSpeed(CSolidDataNew* solid);

    /// \name Remesher-driven subdivision (SolidDataNewImplement_RemesherSubdivision.cpp)
    /// Refines a solid of tetrahedra only around the tetrahedra of `refine` (keys: addresses in
    /// its tetrahedron vector) through two runs of the adaptive remesher over exchange files
    /// named `baseName` + extension in the private work folder: the boundary faces of
    /// `faceMasks` (one mask per tetrahedron, bit f for face f of PG3Data::m_TETFaceIndex; as
    /// many bits as the display-face count m_TriangleCount) with their sizes, then the whole
    /// mesh as background. Node sizes are the mean length of the edges met at a node, divided
    /// by `divisor` (at least 1) near the refinement set. `modulePath` is not read: the
    /// program is found in the programs folder. Returns a new solid read from the volume run's
    /// result, the input then freed; on every failure the input solid, unchanged, with a log
    /// line (and nothing written when the solid holds other cells than tetrahedra, none, or
    /// the masks, divisor or base name are unfit). The progress bar is ended on every path.
    CSolidDataNew* SubdivisionSolidDataWithMeshAdaptive(CSolidDataNew* solid, int divisor,
                                                        CString modulePath, CString baseName,
                                                        unsigned long* faceMasks,
                                                        GHashTable* refine);

    // Capability sections are added above this line, one per source file.
};
