// CWireSweepImplement: beam lines (runner or wire centre lines, CBEALineData) swept through the
// cells of a volume mesh. Sections are the places where beam elements meet the mesh's nodes,
// edges and faces; wires are the runs of elements walked from free ends; a cell's passage holds
// the entry and exit sections of every wire pass through it. The class has no state.
//
// Calling order: build the beam tree (one GTS box per element, bounded value element + 1);
// compute the sections of nodes, edges and faces and fill the entity maps and the edge and face
// records' cell lists; GetGroupOfBeam; IC_ProcessCell; ProcessAnsWithWire; WritePG3File_LG3.
//
// Maps (GLib): node map: address of the node's point in the solid's node vector ->
// Cell_Vertex_Data*; edge map: two int32 {larger node, smaller node} (g_int2_hash/g_int2_equal)
// -> Cell_Edge_Data*; face map: the four sorted int32 of the face key (g_int4_hash/g_int4_equal)
// -> Cell_Face_Data*; cell set: cell -> non-null; wire map: element + 1 -> wire + 1; passage
// map: cell -> CellPassage*. The caller owns all of them, and frees the records of a passage
// map (it is made without destroy functions).
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"
#include "lumivex/BEALineData.h"
#include "mfc/Array.h"
#include "mfc/String.h"
#include "trellis/Xform.h"

/// One place where a beam element meets a mesh entity.
struct BeamSection {
    int32_t beam = -1;  ///< element index; the wire index after ProcessAnsWithWire
    Vec3f point;
    double size = 0.0;  ///< the element's first start-section size
};

struct Cell_Vertex_Data {
    std::vector<BeamSection> sections;
};

struct Cell_Edge_Data {
    int32_t a = -1, b = -1;
    std::vector<BeamSection> sections;
    std::vector<CSolidBasicCell*> cells;  ///< the cells that share the edge
};

struct Cell_Face_Data {
    int32_t nodes[4] = {-1, -1, -1, -1};  ///< in cell order; the fourth -1 for a triangle
    int32_t key[4] = {-1, -1, -1, -1};    ///< the same sorted ascending
    double point[3] = {0, 0, 0};          ///< the host's; not used by the sweep
    int64_t extra = 0;                    ///< the host's; not used by the sweep
    std::vector<BeamSection> sections;
    std::vector<CSolidBasicCell*> cells;  ///< the cells that share the face
};

/// What a cell holds after the sweep: sections in pairs (entry, exit of one pass each).
struct CellPassage {
    std::vector<BeamSection> sections;
    double size = 1.0;  ///< the mean section size once the count is even
};

/// Accepted by the LG3 writer and not read.
struct Wire_M_H {
    double m = 0.0, h = 0.0;
};

class CWireSweepImplement {
public:
    /// \name Sections (WireSweepImplement_Sections.cpp)
    /// The node's sections: every element in the tree's boxes overlapping the node widened by
    /// tolerance / 2 whose segment comes within a squared distance below `tolerance` (compared
    /// with the tolerance itself); each section carries the node's own point. A new record the
    /// caller frees, or null when no element qualifies.
    Cell_Vertex_Data* CalculateFaceSection_one_node(Vec3f* node, CBEALineData& beams,
                                                    GNode* beamTree, double tolerance);
    /// Appends the edge's sections: elements whose segment lies closer to the edge than
    /// tolerance * tolerance (a squared tolerance compared with a distance), at the closest
    /// point on the element. The query box is the edge's, widened by tolerance / 2 on thin axes.
    void CalculateFaceSection_one_edge(CSolidDataNew* solid, Cell_Edge_Data* edge,
                                       CBEALineData& beams, GNode* beamTree, double tolerance);
    /// Appends the face's sections: crossings of element segments with the face's fan
    /// triangles (0 1 2, and 0 2 3 for a quadrangle; a crossing on the diagonal counts twice).
    void CalculateFaceSection_one_face(CSolidDataNew* solid, Cell_Face_Data* face,
                                       CBEALineData& beams, GNode* beamTree);

    /// \name Wires (WireSweepImplement_Wires.cpp)
    /// Walks the wires from the free ends (points one element uses), turning each element to
    /// run along its wire; a walk keeps to the first other element at a junction and stops at
    /// an element that already has a wire. Elements no walk reaches (closed loops, stretches
    /// between junctions) are on no wire. Returns a new wire map (element + 1 -> wire + 1) and
    /// fills `ends` with each wire's two free ends, the one met first in element order first.
    GHashTable* GetGroupOfBeam(CBEALineData& beams, CArray<Vec3f>& ends);
    /// Orients the elements as GetGroupOfBeam, fills `outside` with the wires' stretches
    /// outside the mesh (pairs of points) and turns every section's element index into its
    /// wire index (-1 for no wire).
    void ProcessAnsWithWire(CBEALineData& beams, GHashTable* passages, CArray<Vec3f>& outside);
    /// The second half of ProcessAnsWithWire: `perWire` element counts, `ordered` the elements
    /// of all wires in wire and walk order.
    void Cut_and_updata_Ans_Beam_index(CBEALineData& beams, int& wireCount, CArray<int>& perWire,
                                       CArray<BEASUBDATA*>& ordered, GHashTable* passages,
                                       CArray<Vec3f>& outside);
    /// The angles that turn the unit direction onto the z axis (the quarter turn is the
    /// ten-digit 1.570796327 the files were made with).
    void CulResetToZAxis(Vec3f& direction, double& tilt, double& turn);

    /// \name LG3 line mesh (WireSweepImplement_Lg3.cpp)
    /// Writes the swept wires as an LG3 line mesh ("\n" line ends; written whole or not at
    /// all): the outside segments (pairs of `outside`, those shorter than the merge tolerance
    /// dropped and the array shortened to the kept ones), then one element per section pair of
    /// each wire in each cell with the cell's number (`cellNumbers`, 0 when absent) and the
    /// size, radial distance from the wire's reference point, height above its box and box
    /// width and height, in centimetres. Points closer than the tolerance share a node. The
    /// tolerance is a fifth of the shortest distance between sections of one wire in one cell;
    /// where that is 0 or there is no such pair, a hundredth of the squared diagonal of the
    /// section points' box (0 without sections: only identical points merge). `solid`,
    /// `transforms` and `wires` are not read. False when the file cannot be written; a section
    /// naming a wire without reference point or an odd `outside` throws the class library's
    /// invalid-argument exception, and no file is left.
    bool WritePG3File_LG3(CSolidDataNew* solid, CString fileName, CArray<Vec3f>& outside,
                          GHashTable* passages, GHashTable* cellNumbers,
                          CArray<Vec3f>& referencePoints, std::vector<Xform<double>>& transforms,
                          std::vector<Wire_M_H>& wires);

    /// \name Beam-to-cell correspondence (WireSweepImplement_Correspondence.cpp)
    /// `ends` holds two points per wire on entry; on return `starts` holds each wire's end
    /// nearer the faces of `startMesh` (the first of the pair on a tie or without faces) and
    /// `ends` the other ends, both in pair order.
    void FindBeamStartNode(CSolidDataNew* startMesh, CArray<Vec3f>& ends, CArray<Vec3f>& starts);
    /// Writes the LG3 correspondence file of the beams ("\n" line ends; whole or not at all):
    /// the counts, one line per element with its nodes, the number (`cellNumbers`, 0 when
    /// absent) of the cell of `cellMesh` it runs through, the fixed 0.0025, its distance along
    /// its wire from the far end (0 at either end), its distance off the wire's line, the
    /// wire's length and height, then one line per beam node (centimetres). Orients the
    /// elements as GetGroupOfBeam. Writes nothing when the cell mesh has no cell, when an
    /// element lies on no wire (a loop, a stretch between junctions) or a wire has fewer than
    /// two free ends, or when the file cannot be written.
    void FindBeamCenterNodeCorrespond(CSolidDataNew* cellMesh, CSolidDataNew* startMesh,
                                      CBEALineData& beams, CString fileName,
                                      GHashTable* cellNumbers);

    /// \name Passages (WireSweepImplement_Passages.cpp)
    /// A new passage map: for each wire pass, each cell of `cells` in the cell set and not yet
    /// covered in that pass gets at most one section pair; cells sharing the node, edge or face
    /// a wire runs along are covered with it. Sizes become the mean section size in records of
    /// even count, whose points are shown (message 1940) when there are any.
    GHashTable* IC_ProcessCell(CBEALineData& beams, CSolidDataNew* solid,
                               std::vector<CSolidBasicCell*>& cells, GHashTable* nodeMap,
                               GHashTable* edgeMap, GHashTable* faceMap, GHashTable* cellSet,
                               GHashTable* wireMap);
    /// One cell and one wire pass `pass` (group variant) or one element `element` (per-beam
    /// variant: each recording replaces, and frees, the cell's previous record; sections carry
    /// size 0). Results go to the passage map, the visited set and the scratch set.
    void IC_ProcessCell_Tet(int pass, CSolidDataNew* solid, CSolidBasicCell* cell,
                            GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                            GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch,
                            GHashTable* wireMap);
    void IC_ProcessCell_Tet(int element, CSolidDataNew* solid, CSolidBasicCell* cell,
                            GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                            GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch);
    void IC_ProcessCell_Pyramid(int pass, CSolidDataNew* solid, CSolidBasicCell* cell,
                                GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                                GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch,
                                GHashTable* wireMap);
    void IC_ProcessCell_Pyramid(int element, CSolidDataNew* solid, CSolidBasicCell* cell,
                                GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                                GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch);
    void IC_ProcessCell_Prism(int pass, CSolidDataNew* solid, CSolidBasicCell* cell,
                              GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                              GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch,
                              GHashTable* wireMap);
    void IC_ProcessCell_Prism(int element, CSolidDataNew* solid, CSolidBasicCell* cell,
                              GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                              GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch);
    void IC_ProcessCell_Hex(int pass, CSolidDataNew* solid, CSolidBasicCell* cell,
                            GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                            GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch,
                            GHashTable* wireMap);
    void IC_ProcessCell_Hex(int element, CSolidDataNew* solid, CSolidBasicCell* cell,
                            GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap,
                            GHashTable*& visited, GHashTable*& passages, GHashTable*& scratch);
};
