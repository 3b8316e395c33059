// CDataProjectSolidTool: runs the meshing family's volume mesher programs out of process. Its
// caller writes the exchange files under a work base name (a full path without extension in the
// private work folder, see GetExecuteName), a launcher starts the program from the Kilnbox
// folder, waits, decides success by the result files, reads them back and deletes the work
// files. The class holds no state; its functions are static.
//
// Cell orientation: the programs' results (".tet.meshb", ".noboiteb8", ".noboiteb") hold
// right-handed tetrahedra; every reader here renumbers them into the orientation of the cell
// tables (lumivex/PG3Data.h) by the order 0 2 1 3.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "corvane/DataModel.h"
#include "lumivex/PG3Cell_new.h"
#include "lumivex/PG3Data.h"
#include "mfc/Array.h"
#include "mfc/String.h"
#include "mfc/Wnd.h"
#include "trellis/LXHexaOptParameter.h"
#include "trellis/LXPlyflowParameter.h"

class CDataProjectSolidTool {
public:
    /// \name Work-file names (DataProjectSolidTool_WorkFiles.cpp)
    /// The folder of the engine's libraries, without a trailing separator.
    static CString GetProgramName();
    /// True when nothing exists under the bare candidate (a claim), candidate + ".*",
    /// candidate + "Q" or candidate + "Q.*"; false when something does.
    static bool GetSaveFileName_Sub(const CString& candidate);
    /// A free base name for a mesher run, claimed: the work folder with "solidmesh", else with
    /// "solidmesh%d" for the first number from 0 to 98 that passes GetSaveFileName_Sub and can
    /// be claimed. The claim is an empty-looking file named exactly the base, created in one
    /// step that fails when the name exists, holding the claiming process's id; it keeps the
    /// base from every other caller (thread or process) until DeleteusedFile of the base.
    /// Empty when no name is free or the work folder is not usable.
    static CString GetExecuteName();
    /// Deletes the work files of the base: the bare base (its claim), base + ".*", base + "Q"
    /// and base + "Q.*", in the base's folder; solidmesh3 spares solidmesh31.*. A file that
    /// cannot be deleted is skipped. A base without a folder, or whose name part is empty or
    /// holds a wildcard, deletes nothing.
    static void DeleteusedFile(const CString& base);
    /// Removes what earlier runs left in the work folder: the files of the bases "solidmesh",
    /// "mesh", "solidmesh%d" and "mesh%d" (0 to 98), except bases whose claim names a process
    /// that still runs. Nothing outside the work folder is touched.
    static void WhenProgramStart();

    /// \name Input files of the tetrahedral programs (DataProjectSolidTool_Inputs.cpp)
    /// Nodes are numbered from 1 in writing order (surface after surface, node-vector order)
    /// and keep their number in their attach word afterwards; faces are written with their
    /// first three nodes; coordinates are rounded to single precision. Results: 1 (or, for
    /// SavePointbAndFaceBFile, 0) when written, -1 when a file cannot be written (nothing of
    /// that call is left behind).
    ///
    /// base + ".meshb", binary GMF version 2: Vertices and Triangles, references surface
    /// index + 1 (one surface and raw arrays: -1). Raw arrays: x, y, z per point and three
    /// 1-based point numbers per triangle, written unchanged.
    static int SaveMeshBFile(CArray<CSurfaceData*>& surfaces, CString base);
    static int SaveMeshBFile(CSurfaceData* surface, CString base);
    static int SaveMeshBFile(const double* points, int pointCount, const int* triangles,
                             int triangleCount, CString base);
    /// base + ".mesh", the same as GMF text (one surface: references 0); no "End" line.
    static int SaveMeshFile(CArray<CSurfaceData*>& surfaces, CString base);
    static int SaveMeshFile(CSurfaceData* surface, CString base);
    /// base + ".pointsb" (int32 count, then per point float x, y, z and int32 0) and
    /// base + ".facesb" (int32 count, int32 0, then per face int32 3, n1, n2, n3, 5, 0, 0, 0).
    /// The one-surface form first removes the base's earlier work files (its claim stays)
    /// and writes the surface as CSurfaceImplement::SortData orders it.
    static int SavePointbAndFaceBFile(CArray<CTriangleData*>& faces, CArray<CVertexData*>& nodes,
                                      CString base);
    static int SavePointbAndFaceBFile(CSurfaceData* surface, CString base);

    /// \name Noboite results of the older program (DataProjectSolidTool_Noboite.cpp)
    /// Binary noboite: records framed by a 4-byte mark before and after holding the record's
    /// length in bytes; a header of 17 integer fields (1 tetrahedra, 2 points, 6 full element
    /// records, 7 their length in integers, 9 the last element record's length, 10 full point
    /// records, 11 their length in reals, 13 the last point record's length); then the
    /// element records (4 node numbers from 1 per tetrahedron) and the point records (x, y,
    /// z). ".noboiteb8" has 8-byte fields (node numbers taken as their low 32 bits),
    /// ".noboiteb" 4-byte ones. False, with no solid and the arrays empty, when the file
    /// cannot be opened or is malformed: a mark that is not its record's length, record
    /// lengths that are no multiple of 4 (3 for points) or that do not add up to the counts,
    /// a node number outside the points, a file cut short. Cells are renumbered 0 2 1 3 (see
    /// above); array cells have type 5 and the domain 0.
    static bool ReadNoBoB8File(CString file, CSolidDataNew*& solid);
    static bool ReadNoBoB8File(CString file, CArray<PG3Cell_new>& cells, CArray<Vec3f>& points);
    static bool ReadNoBoBFile(CString file, CSolidDataNew*& solid);
    static bool ReadNoBoBFile(CString file, CArray<PG3Cell_new>& cells, CArray<Vec3f>& points);
    /// The text form, through the parser of CSolidDataNewImplement::ReadNoBoFileASCII, cells
    /// renumbered as above. False with the arrays untouched when the file cannot be opened,
    /// emptied when it is malformed.
    static bool ReadNoBoFile(CString file, CArray<PG3Cell_new>& cells, CArray<Vec3f>& points);

    /// \name Program runs (DataProjectSolidTool_Programs.cpp)
    /// 1 when base + ".tet.meshb" exists, or base + ".bb" and one of base + ".noboiteb",
    /// ".noboite", ".noboiteb8"; else 0.
    static int CheckFileOK(CString base);
    /// The older program ("Kilnbox/volumexV4.2.exe", or 4.0) on base + ".pointsb" and
    /// ".facesb": arguments -M 0 -f BASE -v 2 -c 1 -E -t -b -IPb -Dcpropa=%lf, the library
    /// folder as working folder, "Volumex_MESSAGES" and "Volumex_SRAC" blank for the program.
    /// Stale results of the base are removed first; success is decided by CheckFileOK alone
    /// (the exit status is not judged); the result is read from ".noboiteb8", else
    /// ".noboiteb". Every path ends with DeleteusedFile of the base. A new solid (the caller
    /// frees it with DeleteSolidDataNew), or null.
    static CSolidDataNew* ExecuteVolumex(CString base, double cpropa);
    enum class VolumexVersion { V40, V42 };
    /// The same into the arrays; false with both arrays empty on failure.
    static bool ExecuteVolumex(CArray<PG3Cell_new>& cells, CArray<Vec3f>& points, CString base,
                               double cpropa, VolumexVersion version = VolumexVersion::V42);
    /// The current program ("Kilnbox/Win7/lattix-volume.exe") reads base + ".meshb" and
    /// answers base + ".tet.meshb"; its command line carries the propagation value, safe
    /// threading on every processor, and (when asked) no inner points and more than one
    /// proximity layer.
    /// Otherwise as ExecuteVolumex.
    static CSolidDataNew* ExecuteVolumex_2012(CString base, double cpropa, int proximityLayers,
                                              bool noInternalPoints);
    /// Seconds a program may run before it is killed and the run fails; 0 (the default) for
    /// no limit. Returns the limit it replaces.
    static double SetProgramTimeLimit(double seconds);

    /// \name Domain checks before volume meshing (DataProjectSolidTool_DomainChecks.cpp)
    /// Domain groups by domain code: cavity -99..-1, insert -199..-100, heater 201..299,
    /// mould block other even codes from 0, cooling channel other odd codes from 1; other
    /// codes belong to no group. Surfaces in state 1 or invisible take no part (their nodes
    /// are still snapped). The surfaces must have their relations built.
    ///
    /// Whether the model can be meshed, as the first failing check's code: 0 a surface is not
    /// closed; 1 no cavity; -2 neither a channel nor a mould block; 2 channels without a
    /// block; 3 no block whose box holds every other grouped surface's box; faces crossing
    /// among cavities and inserts 4, channels 5, heaters 11, blocks 6; cavities or inserts
    /// with channels 7, blocks with channels 8, blocks with cavities or inserts 9, heaters
    /// with cavities or inserts 12, heaters with channels 13 (crossings whose faces all touch
    /// an overlap region do not count); -1 when every check passed. Coincident nodes (1e-8)
    /// are snapped and flagged first; nesting levels are reset; with -1 the nesting is
    /// recorded (levels of the blocks from 1 outermost, every grouped surface's enclosing
    /// surface, the outermost block's null). A grouped surface without nodes takes part in
    /// the presence rules only. Progress steps (message 1032) go to the main view when set.
    static int BeforSolidChckSituation(CArray<CSurfaceData*>& surfaces);
    /// True when the collected faces (CTriangleData*) hold one that touches no overlap region
    /// (a real crossing); false when every face touches one, or for null.
    static bool CheckOverlapTriangleArray(GPtrArray* faces);
    /// True when no face of a crosses a face of b: with both trees, between them only;
    /// otherwise over one new tree of both surfaces' faces (crossings within each count too),
    /// left in `treeOut` for the caller to free with CGtsDataTool::DestroyBBtree.
    static bool SurfaceHaveIntersection(CSurfaceData* a, CSurfaceData* b, GNode*& treeOut,
                                        GNode* treeA, GNode* treeB);
    /// 1 when `inner` lies inside `outer` (odd crossings of a ray along +x from inner's first
    /// node), -1 when outside (also for an inner without nodes), 0 when the two cross.
    static char SurfaceIsInSideOrNot(CSurfaceData* outer, CSurfaceData* inner, GNode* treeOuter,
                                     GNode* treeInner);
    /// True when no real crossing (as CheckOverlapTriangleArray) exists among the faces of the
    /// surfaces not in state 1; true for none.
    static bool Supply_To_Check_Situation2_Intersection(CArray<CSurfaceData*>& surfaces);

    /// \name Hexahedral mesher input (DataProjectSolidTool_CubixInputs.cpp)
    /// The surfaces are closed domains that may touch; surface k (from 0) is domain k with
    /// tag k + 1. `sizes`, when given, maps nodes (CVertexData*) to a size in millimetres held
    /// as a float in the low half of the value; a size of 0 means "no size" at that node.
    /// Where domains touch, both carry the same faces: of each such pair (the overlap
    /// relation's face records) the first domain's face is kept and the later ones are
    /// duplicates, left out of the merged input.
    ///
    /// Each domain is named by a seed: the first of its faces that is kept and shared
    /// (orientation -1), else the kept face of its first duplicate that no earlier domain
    /// seeds (orientation 1), else its last kept face (-1); a domain without a face gets seed
    /// -1 (skipped) and a log line. Afterwards every node's attach word holds its merged
    /// number, every face's -1 (kept) or 0 (duplicate).
    ///
    /// A new merged surface (the caller frees it with DeleteCsurfaceData): node n - 1 is
    /// merged node n (nodes of one vertex record share a number), faces the kept faces in
    /// domain and face order (first three nodes), attach word the domain tag; nothing else
    /// is set. `subdomains` gets one record per surface, `sizemap` one entry per node without
    /// a record and one per record (the smallest size of its nodes, at its first node).
    static CSurfaceData* CreateMesh_Cubix_RemoveOverlapRegion(
        CArray<CSurfaceData*>& surfaces, CString base, GHashTable* sizes, int& nodeCount,
        int& faceCount, std::vector<LXSizemapData>& sizemap,
        std::vector<CSolidSubDomainData>& subdomains);
    /// base + ".meshb", binary GMF version 2: Vertices (merged by proximity: nodes nearer than
    /// a fifth of the shortest face edge share a number; coordinates in single precision;
    /// reference the position from 1 of the node that opened the number), Triangles (every
    /// face, reference the domain tag). With `sizes` also base + "sol.sol" and base +
    /// "sol.mesh" over the merged nodes whose size is not 0. 1 when written; -1, with nothing
    /// written, when a file cannot be written.
    static int SaveMeshBFile_Cubix(CArray<CSurfaceData*>& surfaces, CString base, GHashTable* sizes,
                                   int& nodeCount, int& faceCount);
    /// The same without the duplicate faces, and with two surfaces or more a SubDomainFromGeom
    /// block: per domain 3, seed, orientation, tag.
    static int SaveMeshBFile_Cubix_RemoveOverlapRegion(CArray<CSurfaceData*>& surfaces,
                                                       CString base, GHashTable* sizes,
                                                       int& nodeCount, int& faceCount);

    /// base + ".mesh", GMF text for the older hexahedral program: the nodes merged and the
    /// faces as SaveMeshBFile_Cubix writes them (every face, reference the domain tag), no
    /// "End" line; with `sizes` also base + ".sol". 1 when written; -1, with nothing written,
    /// when a file cannot be written.
    static int SaveMeshFile_Cubix(CArray<CSurfaceData*>& surfaces, CString base, GHashTable* sizes);

    /// \name Hexahedral program runs (DataProjectSolidTool_CubixPrograms.cpp)
    /// Results are GMF meshes of right-handed hexahedra (reference: the domain's tag) and
    /// boundary quadrangles; the readers renumber each hexahedron 0 3 2 1 4 7 6 5 into the
    /// cell tables' orientation. A result that is truncated or inconsistent (a short line, a
    /// node number outside the points) is refused with nothing added. The array forms give
    /// one solid per distinct hexahedron reference, ascending, with its points numbered from
    /// 0 in first use; the caller owns the solids.
    ///
    /// The current program ("Kilnbox/Win7/lattix-brick.exe") on base + ".meshb" (and its size
    /// files) answering base + "Q.meshb": its output is read through a pipe; without a result
    /// its "ERROR" line (or "Empty hex-mesh") goes to AfxMessageBox. True with the solids
    /// added when the result was read and holds a hexahedron; otherwise false with the array
    /// left empty (one log line for a result that is refused). Every path but a program that
    /// cannot be started removes the run's work files.
    static bool ExecuteCubix2012_VexelModify(CString base, CArray<CSolidDataNew*>& solids,
                                             CString options);
    static bool ExecuteCubix2012(CString base, CArray<CSolidDataNew*>& solids, CString options);
    /// The program's argument vector: the options split at blanks ("-v 1" when empty), then
    /// --in base.meshb --out baseQ.meshb --max_number_of_threads N, each one entry.
    static std::vector<std::string> CubixProgramArguments(const CString& base,
                                                          const CString& options);
    /// The message for a run without result: the program's line from "ERROR" up to its line
    /// feed, or "Empty hex-mesh" when there is no such complete line.
    static CString CubixProgramMessage(const std::string& output);
    /// The older program ("Kilnbox/cubix-1.0.exe", -in base.mesh -out baseQ.mesh): one solid
    /// of every hexahedron (null on failure), or one per reference as above.
    static CSolidDataNew* ExecuteCubix(CString base, CString options);
    static bool ExecuteCubix(CString base, CArray<CSolidDataNew*>& solids, CString options);
    /// Readers: the text result into one solid (every point, every hexahedron), or either
    /// form into the array. False when the file cannot be opened or is refused.
    static bool ReadCubixReslut(CString file, CSolidDataNew*& solid);
    static bool ReadCubixReslut(CString file, CArray<CSolidDataNew*>& solids);
    static bool ReadCubix_B_Reslut(CString file, CArray<CSolidDataNew*>& solids);

    /// \name Boundary-layer program runs (DataProjectSolidTool_PlyflowProgram.cpp)
    /// The second boundary-layer mesher's program ("Kilnbox/Win7/v2.13-2/lattix-plyflow.exe")
    /// on base + ".mesh" (GMF text, written by the caller) answering base + ".Plyflow.mesh"
    /// (a right-handed GMF text volume mesh, renumbered in by ReadMeshFile_Solid). The
    /// record's thread count is overwritten. A new solid, or null when the record holds an
    /// enumerated value outside its list (one log line naming the field, no run), the program
    /// cannot start or leaves no result (its "ERROR n: text" line, when it printed one, in a
    /// message box), or the result is refused (log line and the host's text 145). Every path
    /// removes the input and the result.
    static CSolidDataNew* ExecutePlyflow(CString base, CLXPlyflowParameter* parameter);
    /// The program's argument vector: --in base.mesh --out base.Plyflow.mesh, then the 32
    /// options as "--name" "value" pairs in the record's order ("yes"/"no", decimals, reals
    /// with six decimals; optimisation_level only with optimisation). False, with a log line,
    /// for an enumerated field outside its list.
    static bool PlyflowProgramArguments(const CString& base, CLXPlyflowParameter& parameter,
                                        std::vector<std::string>& arguments);

    /// \name Extrusion program runs (DataProjectSolidTool_ExtrusionPrograms.cpp)
    /// The extrusion program ("Kilnbox/Pressa3d_V0.2-3.exe") grows two layers inward from the
    /// GMF text surface base + ".mesh", the first `firstHeight` high and the second 1.2 x
    /// `firstHeight` (a length), into base + "Q.mesh". The parameter string goes to the log.
    /// A new solid of the layers, or null when the program cannot start, leaves no result (its
    /// "ERROR n: text" line, when it printed one, in a message box) or its result is refused.
    /// Every path removes the input, the result and the base's claim (DeleteusedFile of the
    /// base).
    static CSolidDataNew* ExecutePressa3(CString base, double firstHeight);
    /// The program's argument vector: --extrude --in base.mesh --h H --growth_rate 1.2H
    /// --nblayer 2 --out baseQ.mesh, reals with six decimals.
    static std::vector<std::string> Pressa3ProgramArguments(const CString& base,
                                                            double firstHeight);
    /// Reads the program's result: points closer than a hundred-thousandth of the box
    /// diagonal become one node; each right-handed hexahedron becomes the cell its distinct
    /// corners make (8 a hexahedron, 6 a prism, 5 a pyramid, 4 a tetrahedron, others
    /// dropped), file tetrahedra first in their order; every cell in table order and
    /// positive (a flat one is dropped with a log line). False when the file cannot be
    /// opened (out-parameter untouched) or is truncated or inconsistent (a count beyond the
    /// file, a node number outside the points): the out-parameter is then null.
    static bool ReadPressa3DReslut(CString file, CSolidDataNew*& solid);

    /// \name Cell sets (DataProjectSolidTool_CellSets.cpp)
    /// Appends the added cells and points to cells and points. The first `checkCount` added
    /// points (-1: all) that lie within 1e-8 of an existing point are merged into it; the
    /// others become new points. Into two empty arrays the added ones are copied and left as
    /// they are; otherwise the added arrays are emptied. Returns the number merged.
    static int CombineSolidDataForMix(CArray<PG3Cell_new>& cells, CArray<Vec3f>& points,
                                      CArray<PG3Cell_new>& addedCells, CArray<Vec3f>& addedPoints,
                                      int checkCount);
    /// Fills each visible, meshed surface with tetrahedra through the older program and
    /// gathers them in `result` (cells carry the surface's domain code; boundary points shared
    /// with earlier surfaces merged). False, with `result` emptied, at the first surface that
    /// cannot be written or meshed; every claimed base name is released on every path.
    static bool ConvertOnlyCavityToSolid(CArray<CSurfaceData*>& surfaces, PG3Data& result,
                                         double cpropa);
    /// One new solid per distinct tag (ascending), holding the cells of that tag with their
    /// points renumbered from 0 in first use; the caller owns the solids.
    static std::vector<CSolidDataNew*> SubdvisionSolidWithInputSolidData(
        std::vector<Vec3f>& points, std::vector<int>& tetrahedra, std::vector<int>& pyramids,
        std::vector<int>& prisms, std::vector<int>& hexahedra, std::vector<int>& tetrahedronTags,
        std::vector<int>& pyramidTags, std::vector<int>& prismTags,
        std::vector<int>& hexahedronTags);

    /// \name Domain nesting without checks (DataProjectSolidTool_DomainNesting.cpp)
    /// Records how the domains nest, as BeforSolidChckSituation does after its checks, but
    /// with none of them and no result. Every surface is first reordered by
    /// CSurfaceImplement::SortData and its enclosing surface cleared (a mould block's
    /// outer-mould flag too); surfaces in state 1, 5, 6 or 8 or invisible take no further part
    /// (their nodes are still snapped). The outermost block (its box holds every other grouped
    /// box but the channels') gets level 1 and the outer-mould flag; in a model with a cooling
    /// channel a block that fits among the blocks gets its level even when a cavity, insert or
    /// heater lies outside it, and then encloses only the channels inside it. Open or
    /// crossing surfaces only leave levels unassigned. Six progress steps go to the main view
    /// when one is set; the view argument is not used.
    static void SortDomain(CArray<CSurfaceData*>& surfaces, CView* view);

    /// \name Layer-only tetrahedral runs (DataProjectSolidTool_LayerOnly.cpp)
    /// Fills the volume the faces bound with tetrahedra through the older program under a new
    /// work name (private work folder, the name's folder as working folder) and moves every
    /// result point that lies nearer than a fifth of the smallest face box diagonal to the
    /// input node of its number (the node's attach word, left by SavePointbAndFaceBFile) onto
    /// that node exactly. True when the result was read; false, with both arrays empty and no
    /// work file left, when no name is free, the input cannot be written, the program cannot
    /// start or its result is missing or unreadable.
    static bool Execute_Volumex_OnlyLayer(CArray<CTriangleData*>& faces,
                                          CArray<CVertexData*>& nodes, CArray<PG3Cell_new>& cells,
                                          CArray<Vec3f>& points);
    /// Fills every cavity and insert (domain code below 0, state 0 or 2) with tetrahedra and
    /// writes them together as one PG3 file (points divided by the display scale). Surfaces of
    /// state 0 or 2 are reordered by CSurfaceImplement::SortData in the array. True when the
    /// file was written or there is nothing to write (no cavity or insert); false, with no
    /// file written and a log line, when a fill fails or the file cannot be written.
    static bool SavePg23File(CArray<CSurfaceData*>& surfaces, CString file);
};
