// CDataFileImplement: the mesh file tool of the mesh library, reached through the tool object
// m_DataFileTool. Callers may also make local instances. An object is itself an array of
// surface pointers, empty after construction; no writer appends to it (a reader may be given
// it as its array), and the destructor frees the array only, never the surfaces it lists.
//
// This header holds the services the surface core calls; the file readers and writers are
// added by later work, one capability section per source file.
#pragma once

#include <glib.h>

#include <cstdio>
#include <list>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/String.h"

class CBEALineData;
class CPipeData;
struct SurfaceListing;

class CDataFileImplement : public CArray<CSurfaceData*, CSurfaceData*> {
public:
    /// An empty object: no surfaces, no storage.
    CDataFileImplement() = default;
    ~CDataFileImplement() = default;

    /// \name Repeated nodes (DataFileImplement_RepeatNodes.cpp)
    /// Adds to `table` (pointer keys) each repeated node of the surface mapped to the node that
    /// survives, and returns `table`. The merge distance is one twentieth of the shortest
    /// corner distance (pairs 0-1, 1-2, 0-2) over the surface's faces, 1e-8 when that is 0 or
    /// the surface has no face. Each node, in node-vector order, that is not yet a key claims
    /// every other node within the merge distance (a node claimed again later goes to the
    /// later claimant); a claimant never becomes a key. Nodes and faces are not changed. The
    /// same table may gather the repeats of several surfaces. A null or node-less surface
    /// leaves the table unchanged; a null table gives null.
    GHashTable* ProcessRepeatNode(CSurfaceData* surface, GHashTable* table);

    /// \name GMF surfaces re-using objects (DataFileImplement_GmfReuse.cpp)
    /// Text GMF results of outside programs read back into the surface they were made from.
    /// File form: a line holding the word "Vertices" (with case) is followed by the count and
    /// one line per vertex (x y z reference), a line holding "Triangles" by the count and one
    /// line per triangle (three 1-based vertex numbers and a reference); white space may
    /// stand anywhere between the numbers, the rest of a line is passed over; reading stops
    /// once both counts read are non-zero. Tables: keys are references as pointer-sized
    /// integers (GINT_TO_POINTER), values a CTriangleData* (face table) or CVertexData* (node
    /// table); either table may be null.
    /// A vertex whose reference is a key of `nodeTable` puts that node back (its coordinates
    /// kept), a triangle whose reference is a key of `faceTable` that face (made a triangle on
    /// the line's nodes, its normal kept); the entry leaves the table. Other vertices and
    /// triangles are new (normals computed). The faces and nodes still in the tables that the
    /// result does not use are then freed (the entries stay; the caller destroys the tables),
    /// old edges too; nodes without faces are freed, relations built (progress shown) and the
    /// node and face vectors replaced. `fallback` is read when `file` cannot be opened.
    /// Returns the surface; null, with the surface and the tables untouched, for a null
    /// surface, when neither file can be opened, or for a malformed file (a number missing, out
    /// of range or not finite, a block cut short, a vertex number outside 1..vertex count).
    /// Null rather than the surface, so that a caller can report an unreadable result; since
    /// nothing is freed then, every object in the tables is still where the caller left it and
    /// the caller keeps (and frees) its surface through its own pointer, never the result.
    CSurfaceData* ReadMeshFile(CSurfaceData* surface, CString file, CString fallback,
                               GHashTable* faceTable, GHashTable* nodeTable);
    /// As above for a surface whose relations are kept: only `file` is read; new triangles
    /// are linked into the relations (AddFace_WithVertex); the leftovers are taken off their
    /// edges before they are freed; no node is removed and no relation rebuilt; the face set
    /// is rebuilt from the face vector. A triangle naming one vertex twice is malformed.
    /// Returns the surface; null, with nothing changed, as above.
    CSurfaceData* ReadMeshFile_WithoutBuildRelation(CSurfaceData* surface, CString file,
                                                    CString unused, GHashTable* faceTable,
                                                    GHashTable* nodeTable);

    /// \name GMF surfaces read whole (DataFileImplement_GmfSurface.cpp)
    /// Text files of the form above; references are ignored unless said. Null for a file that
    /// cannot be opened or is malformed, with nothing changed.
    /// Replaces every face, node and edge of the surface by the file's nodes and triangles
    /// (normals computed); nodes without faces freed, relations built (progress shown), face
    /// set in step. Returns the surface; null for a null surface.
    CSurfaceData* ReadMeshFile(CSurfaceData* surface, CString file);
    /// A new surface (the caller owns it) as above, normals left as constructed.
    CSurfaceData* ReadMeshFile(CString file);
    /// A new surface of the triangles whose reference is `reference` and of the nodes they use,
    /// each node with its mark set; no relations, no normals.
    CSurfaceData* ReadMeshFile(CString file, int reference);
    /// As ReadMeshFile(file, reference) for text or binary files through BinaryMeshIO.
    CSurfaceData* ReadMeshFileB(CString file, int reference);
    /// A new surface of the Vertices, Triangles and Quadrilaterals of a text or binary file
    /// (BinaryMeshIO; version 1 single precision, later versions double); references ignored,
    /// no normals, no relations, face set in step. Null when the library cannot open the file,
    /// for a dimension other than 3, a line it cannot read, a coordinate that is not finite or
    /// a vertex number out of range.
    CSurfaceData* ReadMeshFile_b(CString file);
    /// As ReadMeshFile_b through a reader of its own (BinaryMeshIO_Thread): any number of
    /// threads may read at once.
    CSurfaceData* ReadMeshFile_b_Thread(CString file);

    /// \name GMF surfaces written (DataFileImplement_GmfWrite.cpp)
    /// Text files for outside programs; vertex numbers are node-vector positions + 1, faces in
    /// face-vector order with their first three nodes, no End line. The file is written under a
    /// temporary name and replaces `file` only when complete.
    /// Writes the surface as its face set gives it (ListSurface: the vectors HastableUpdataVector
    /// would rebuild) without editing it: "MeshVersionFormatted 1", dimension 3, vertices as
    /// "%.8le %.8le %.8le 0", triangles as "a b c 0". False (the old file kept) for a null
    /// surface, a face without its corners, or a file that cannot be written.
    bool WriteMeshFile(const CSurfaceData* surface, CString file);
    /// The same from a listing made beforehand, which several writers may share.
    bool WriteMeshFile(const SurfaceListing& listing, CString file);
    /// Writes `name` + ".mesh" for the mesh cleaner: vertices as "%f %f %f n" with n the
    /// vertex's own number, which stays in its attach word. 1 when written; -1 for a null
    /// surface, a face corner missing from the node vector, or a file that cannot be written.
    int SaveMeshFileForMeshClear(CSurfaceData* surface, CString name);

    /// \name GMF volume meshes (DataFileImplement_GmfSolid.cpp)
    /// New solids (the caller frees them with DeleteSolidDataNew) with new node, tetrahedron,
    /// pyramid, prism and hexahedron vectors: node coordinates and 0-based cell node indices in
    /// the file's order; counters and everything else as constructed; references dropped.
    /// Text files: a block starts with a line whose first word is its keyword ("Vertices",
    /// "Tetrahedra", "Pyramids", "Prisms", "Hexahedra"), followed by the count and the lines;
    /// a later block of a kind replaces an earlier one; a vertex count of 0 ends the reading.
    /// Null when the file cannot be opened, holds no vertex block of non-zero count, or is
    /// malformed (a number missing or out of range, a block cut short, a vertex number
    /// outside 1..vertex count).
    CSolidDataNew* ReadMeshFile_Solid(CString file);
    /// Text or binary files through BinaryMeshIO, all four cell kinds. Null when the library
    /// cannot open the file or a line, for a dimension other than 3, or a vertex number out of
    /// range.
    CSolidDataNew* ReadMeshFile_b_Solid(CString file);

    /// \name STL (DataFileImplement_Stl.cpp)
    /// Binary STL, little-endian: header "MOLVEX Object" padded with zeros to 80 bytes, the
    /// facet count, then per face its unit normal (of nodes 0, 1, 2; (0, 0, 0) when
    /// degenerate), its first three nodes as float32 and the attribute bytes 0x20 0x20.
    /// Progress (host text 711) steps once per face. The file is written under a temporary
    /// name and replaces `path` only when complete. False (the old file kept) for a null
    /// surface, a face without its corners, or a file that cannot be written.
    bool WriteSTLFile(const CSurfaceData* surface, CString path);
    /// The faces of every surface of the array not waiting for meshing (state 1), in array
    /// order, into one file; null entries are skipped.
    bool WriteSTLFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path);
    /// A new surface (the caller owns it) of an STL file, binary or ASCII (ReadFileMesh::
    /// ReadStl): corners with equal coordinates share a node, relations and normals built,
    /// repeated faces removed. Null when the file cannot be opened or is malformed.
    CSurfaceData* ReadStlFile(CString path);

    /// \name OBJ and OFF (DataFileImplement_ObjOff.cpp)
    /// New triangle surfaces (the caller owns them) with relations built (progress shown) and
    /// normals as constructed. A file that cannot be opened, or (OFF) is malformed, shows the
    /// message box "Fail to read file" and gives null; so does any failure while reading.
    /// OBJ: lines of any length; "v" lines (keyword in any case) with at least three reals
    /// give nodes, "f" lines of three or four vertex words ("7", "7/3", "7/3/2", "7//2") give
    /// a triangle or the two triangles (a, b, c), (c, d, a). An index counts from 1, or from
    /// the last node read when the first three are negative (-1 the last); a face naming a
    /// node not read before it (or 0, or mixing the forms) is passed over, as are other lines.
    /// Progress (host text 169) steps per hundredth of the file.
    CSurfaceData* ReadObjFile(CString path);
    /// OFF: the keyword line, a line "vertices faces [edges]", vertex lines of three reals,
    /// face lines "n i j k ..." (n >= 3, 0-based indices below the vertex count) of which the
    /// first three corners make the triangle. Malformed: a count or number missing or out of
    /// range, fewer lines than counted. Progress (host text 169) steps per line.
    CSurfaceData* ReadOFFFile(CString path);
    /// Moves the lists into the surface: the node vector becomes the node list; each face of
    /// the face list whose attach word points to a new[] array of three 0-based node numbers
    /// below the node count is linked to those nodes and kept, any other face freed; arrays
    /// freed, attach words 0, lists emptied. Returns BuildRelationship(false, surface, true);
    /// null (lists untouched) for a null surface.
    CSurfaceData* AfterReadFile_Process(std::list<CVertexData*>& nodes,
                                        std::list<CTriangleData*>& faces, CSurfaceData* surface);
    /// Reads one line into `buffer` (room for n + 1 characters): line ends before the first
    /// stored character are passed over, one after it ends the line; at most n characters are
    /// consumed, skipped line ends included; the line is always terminated. Null when n < 1 or
    /// nothing was consumed (the end of the file), else the buffer.
    char* GetLine(char* buffer, int n, FILE* stream);

    /// \name Work files (DataFileImplement_WorkFiles.cpp)
    /// Nothing is reported; files that cannot be deleted are left.
    /// Deletes every file named `name` with any extension (and `name` itself) from the volume
    /// meshers' work folder, the common application-data folder
    /// (CDataProjectGristTool::DeleteUseFile). `name` must be a plain file name: one with a
    /// folder separator, a drive, a wildcard, "..", or empty deletes nothing.
    void DeleteUsedFile(CString name);
    /// Deletes base + ".PG3", ".PG3H", ".PG3S", ".PG3SC", ".PG3SH", ".PG3SM" and ".CG3" where
    /// they exist. `base` is a path without extension whose last part is a plain file name; a
    /// wildcard or ".." anywhere in it deletes nothing.
    void Remove_All_Solid_File(CString base);

    /// \name NASTRAN surface file (DataFileImplement_Nastran.cpp)
    /// Writes the surfaces not waiting for meshing (state 1), in array order, as one
    /// NASTRAN bulk-data file: "BEGIN BULK", a "GRID,n,0,x,y,z,,," card per written node
    /// ("%.6lf", model units), a "CTRIA3,e,0,a,b,c,0," card per face (its first three
    /// corners), "ENDDATA"; "\n" line ends. A card with a field wider than 8 characters takes
    /// the large-field form, "*" after the name and four fields per line, continuation lines
    /// starting with "*" ("GRID*,n,0,x,y" and "*,z,,,"). Each surface is first reordered by
    /// CSurfaceImplement::SortData; nodes of one surface within its merge distance
    /// (ProcessRepeatNode) are written once, faces naming a repeat take its representative's
    /// number. Node numbers 1, 2, ... run on over the surfaces in node-vector order and stay
    /// in the nodes' attach words (a repeat holds its representative's); element numbers 1,
    /// 2, ... over all faces. The file is written under a temporary name and replaces `path`
    /// only when complete. False, after the message box "Write Nastran file error." and with
    /// the old file kept: with the surfaces unchanged when a node or face is null, a face
    /// names a node outside its surface or a coordinate is not finite; with the surfaces
    /// sorted and numbered when the file cannot be written. Null entries are skipped.
    bool WriteNastranFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path);

    /// \name Node matching (DataFileImplement_NodeMatching.cpp)
    /// Tables for mesh output, keyed by pointer (g_hash_table_new(nullptr, nullptr)); the
    /// caller destroys a returned table; keys and values are never freed by it.
    /// The node closest to `point` over the surfaces of the array not waiting for meshing
    /// (state 1; null entries skipped), in array and node order (ties keep the first);
    /// `distance` receives the squared distance (the largest double when there is no node).
    /// Null when there is no node.
    CVertexData* GetCloseNodeFormMesh_DataProject(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                                  Vec3f point, double& distance);
    /// As above over one surface; null for a null surface, one in state 1 or without nodes.
    CVertexData* GetCloseNodeFormMesh_DataProject(CSurfaceData* surface, Vec3f point,
                                                  double& distance);
    /// A new table from each node that carries an active gate of a surface of the array (state
    /// 1 included) to that gate record (inside the surface's gate array): the gate's closest
    /// node (as above) carries it when nearer than 1e-6; a later gate on one node replaces an
    /// earlier one. Null when the array is empty or no gate lies on a node.
    GHashTable* GateCorrespondNode(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Node numbers of the points of a runner line in a file whose surface nodes carry their
    /// file numbers in their attach words: a new table from the address of each point record
    /// of `pipes.m_PointArray` to its number (GINT_TO_POINTER). An open end of the line (a
    /// point one segment uses) within squared distance 1e-9 of a surface node takes that
    /// node's number (of the node it repeats when it is a key of `repeats`) and counts in
    /// `connected`; every other point gets B + 1, B + 2, ... in point order, B the number of
    /// surface nodes in the file (nodes of the surfaces not in state 1, less the keys of
    /// `repeats`). The array must not change before the table is used.
    GHashTable* Check_Runner_Connect_And_Updata_triangle_index_DataProject(
        CArray<CSurfaceData*, CSurfaceData*>& surfaces, CPipeData& pipes, int& connected,
        GHashTable* repeats);
    /// As above for a file without merged nodes.
    GHashTable* Check_Runner_Connect_And_Updata_triangle_index_DataProject(
        CArray<CSurfaceData*, CSurfaceData*>& surfaces, CPipeData& pipes, int& connected);

    /// \name PG2 files written (DataFileImplement_Pg2.cpp)
    /// Text files for the analyses, CR LF line ends: the line "/*>>> [ Mesh Output for MOLVEX
    /// MOLD R3.0 ] <<<*/", "E\tN   1.000000   1.000000", E face lines "e n1 n2 n3 0.000000 1 0
    /// 0 1.0" (a face's first three nodes: a quadrangle gives the triangle of its first three),
    /// N node lines "k x y z -1" in centimetres ("%.8le" of millimetres / 10). Each file is
    /// written under a temporary name and replaces `file` only when complete. False (the old
    /// file kept, nothing written) for a null surface, a face without its first three
    /// corners, a corner missing from the node vector, or a file that cannot be written.
    /// All surfaces of the array not waiting for meshing (state 1) in one file, from sorted
    /// relation-free copies: nodes repeated within one surface (ProcessRepeatNode) are written
    /// once; a node carrying an active gate (GateCorrespondNode) ends with the gate kind and
    /// its five values ("%d  %.2f     %.2f      %.2f      %.2f      %.2f") instead of -1.
    /// The caller's surfaces are not changed, and the tool keeps nothing. Progress: host text
    /// 711, one step per face and node.
    bool WritePG2(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString file);
    /// One surface, sorted in place (SortDataTorQ: triangles first); the nodes keep their
    /// 1-based file numbers in their attach words. No merging, no gates.
    bool WritePG2(CSurfaceData* surface, CString file);
    /// The file the form above writes of the listed surface once its vectors are the
    /// listing's, written without editing the surface: the order SortDataTorQ would give is
    /// worked out beside it. Same progress calls; false (the old file kept) for a face without
    /// its corners or a file that cannot be written.
    bool WritePG2(const SurfaceListing& listing, CString file);
    /// One surface in its present order, then "[PG3S_Index]" and one line "i value" per entry
    /// of `index` (i from 1) when it is not empty. Attach words as above.
    bool WritePG2(CSurfaceData* surface, CString file, CArray<int, int&>& index);
    /// One surface sorted in place (SortData), then "[PG3S_Index]" and one line "i value" per
    /// face in file order, value the integer `faceIndex` maps the face to (GINT_TO_POINTER; 0
    /// for a face it does not hold or a null table). Attach words as above.
    bool WritePG2(CSurfaceData* surface, CString file, GHashTable* faceIndex);
    /// As the array form, with the runner line of `lines`/`pipes` (millimetres): count line "E
    /// N   1.000000   1.000000", after the faces one line "e a b 0 d\t1\t0\t0" per segment
    /// (a, b the numbers of its points from
    /// Check_Runner_Connect_And_Updata_triangle_index_DataProject, d its dimension in
    /// centimetres), node lines ending "\t-1", then the runner points not on a surface node;
    /// when `lines` has elements, "[Runner_Style]", one style line per element (position, kind
    /// + 1, section parameter or 0, sizes in centimetres) and "[EOF]". A runner that touches no
    /// surface node shows the message box of host text 747 and is written all the same.
    /// Without segments the file is the array form's. Then the CG file of `cgLines` and
    /// `cgPipes` (WriteFileMesh::WriteCGXFile) is written beside it: the file's name with its
    /// extension replaced by "CG1" when the name holds ".PG1" (any case), else "CG2" (a name
    /// without extension gets ".CG2"). False (neither file written) as for the array form, or
    /// when a segment names a point outside the point array or an element lacks the sizes of
    /// its kind; false also when the CG file cannot be written (the PG2 file stays).
    bool WritePG2(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString file,
                  CBEALineData& lines, CBEALineData& cgLines, CPipeData& pipes,
                  CPipeData& cgPipes);

    /// \name PG2 files read (DataFileImplement_Pg2Read.cpp)
    /// A new surface (the caller frees it with DeleteCsurfaceData) of the triangles of a PG2
    /// file: nodes in millimetres (file value x 10 x the coordinate scale, the fourth value of
    /// the count line), nodes that no triangle uses removed, relations built, repeated faces
    /// removed, normals computed; each gate node line gives a gate record (kind, node
    /// position, the five values, all 0 when the line ends after the kind), in node-line order,
    /// directed along the node normal, (0, 0, 1) when its node was removed. Beam lines (third
    /// node 0) are passed over. Progress: host text 172. Null, with nothing created, when the
    /// file cannot be opened or is malformed: counts missing, negative or beyond the file, a
    /// line cut short or holding no number where one belongs, a node number outside 1..node
    /// count or given twice, a gate kind outside -128..127, a coordinate not finite.
    CSurfaceData* ReadPg2File(CString file);
    /// As above, and when the file holds beam lines, `lines` and `pipes` are replaced by the
    /// runner line (PartRunner): loaded flag 1, one element and one segment per beam line,
    /// segment sizes one double (the dimension x 10 x the beam scale, the third value of the
    /// count line); with a "[Runner_Style]" section its lines give each element its kind (code
    /// - 1), section parameter and sizes (x 10), else every element is of kind 0 with both
    /// sizes the dimension. Gates on no shown face keep the direction (0, 0, 1). Without beam
    /// lines `lines` and `pipes` are not touched. Null, with nothing changed, also for a
    /// style code outside 1..6 or style lines missing.
    CSurfaceData* ReadPg2File(CString file, CBEALineData& lines, CPipeData& pipes);
    /// Moves the beam points out of the surface's node numbering: every node gets its 1-based
    /// position in its attach word; the nodes that elements of `lines` name (by node-vector
    /// index) become the points 0, 1, ... in node order, into the point arrays of `lines` and
    /// `pipes` (replaced), with surface flag 1 for a node a face also uses; the point indices
    /// of every element, and of the segment at the same position, are renumbered. Nothing
    /// changes for a null surface or an element naming no node of the vector.
    void PartRunner(CSurfaceData* surface, CBEALineData& lines, CPipeData& pipes);

    /// \name MULT multi-surface files (DataFileImplement_Mult.cpp)
    /// Binary, little-endian, no padding: the header line "//MOLVEX MESH MULT FILE <tag>//"
    /// (the 2012 form adds ", 100001") ended by LF; the surface count; per surface its face
    /// count, node count, domain code and the value 1 (2012: then its runner flag byte); the
    /// faces of every surface as three 0-based int32 node numbers each; the nodes of every
    /// surface as float64 x, y, z; then the line sets (2010: two, 2012: four), each as element
    /// count, point count, element records and float64 points. Coordinates are as stored.
    /// Writers leave out null surfaces and those waiting for meshing (state 1); a quadrangle
    /// (n0, n1, n2, n3) is written as the triangles (n0, n1, n2) and (n2, n3, n0). Nodes are
    /// numbered through their attach words, which are 0 afterwards. The file is written under
    /// a temporary name and replaces `path` only when complete. False, with the old file kept,
    /// when it cannot be written, a face lacks a corner or names a node outside its surface,
    /// a coordinate is not finite, or a beam element lacks the sizes of its kind or names a
    /// point outside its set.
    bool SaveMultFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path, int tag);
    /// As SaveMultFile, then the line sets `second` (runner line, element kinds 0 to 5) and
    /// `first` (channel line, kinds 20 to 22), in this order.
    bool SaveMultFile_2010(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path,
                           CBEALineData& first, CBEALineData& second, int tag);
    /// The 2012 form: runner flag bytes, then the line sets `second`, `first`, `third` and
    /// `fourth` (the last two written with kind 20 throughout).
    bool SaveMultFile_2012(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path,
                           CBEALineData& first, CBEALineData& second, CBEALineData& third,
                           CBEALineData& fourth, int tag);
    /// Readers take the line sets in the writers' argument order. On success the array holds
    /// one new surface per stored surface (the caller owns them and frees them with
    /// DeleteCsurfaceData; the surfaces it held before are replaced, never freed): triangles with
    /// unit normals, state 0, relations built, face set in step; `tag` gets the header's number, or
    /// -10 when the header has none. A line set that the file holds replaces the set's elements and
    /// points (its loaded flag set once an element is read); where the file ends before a group of
    /// sets (the runner and channel sets together, then each further set) that group comes back
    /// empty and the later ones keep what they held. False, with the array, the line sets and the
    /// tag unchanged, when the file cannot be opened, its header lacks "MOLVEX MESH MULT FILE",
    /// or it is malformed: cut short, a count negative or beyond the file, a node or point
    /// number out of range, a face naming a node twice, a coordinate not finite, an element
    /// code its set does not know.
    bool ReadMultFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path, int& tag);
    bool ReadMultFile_2010(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path,
                           CBEALineData& first, CBEALineData& second, int& tag);
    /// Reads the runner flag bytes when the file's version is 100001 or more, so it also reads
    /// the older forms.
    bool ReadMultFile_2012(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CString path,
                           CBEALineData& first, CBEALineData& second, CBEALineData& third,
                           CBEALineData& fourth, int& tag);
    /// The number after the comma of the first line (at most 1,023 characters): 100001 for
    /// the 2012 form; 0 for the older forms or a file that cannot be opened.
    static uint32_t GetMultFileVersion(CString path);

    /// \name PG3S skin files (DataFileImplement_Pg3s.cpp)
    /// Text: a banner line; "F N r s" (r ignored, s the length factor); F face lines "number
    /// n1 n2 n3 real ..." (1-based node numbers; a line whose n3 is 0 is no face); N node
    /// lines "k x y z g" in centimetres, g -1 for a plain node, else the gate kind, optionally
    /// followed by five gate values on the same line; then any lines, of which a line reading
    /// exactly "[PG3S_Index]" is followed by one pair "a value" for each face (a = 1-based
    /// position among the faces). Coordinates come back multiplied by 10 x s (millimetres).
    /// Each gate node adds a gate record (kind, point, values) to the surface. Progress (host
    /// text 172) steps per face and node line. A malformed file (a count negative or beyond
    /// the file, fewer lines than counted, a number missing or not finite, a node number
    /// outside 1..N or given twice, a face naming a node twice, an index pair cut short or
    /// naming no face) is refused with nothing changed.
    /// Attaches the skin to `solid` as its display skin (the old skin freed): unused nodes
    /// removed, relations, normals, face set, repeated faces removed, gate directions set to
    /// the node normals. With an index block the skin face index table is replaced by a new
    /// one (face -> value, faces removed as repeats left out); without one the old table is
    /// destroyed when an old skin was freed (its keys were that skin's faces), else kept.
    /// False for a null solid, a file that cannot be opened, or a malformed file.
    bool ReadP3HSFile(CSolidDataNew* solid, CString path);
    /// The raw surface (the caller owns it): nodes, triangles, gates; no relations, normals
    /// or face set. `index` is sized to the face count and entry a - 1 set from each index
    /// pair. Null, with `index` unchanged, when the file cannot be opened or is malformed.
    CSurfaceData* ReadP3HSFile_Mult(CString path, CArray<int>& index);

    /// \name Skin correspondence file (DataFileImplement_CorrespondMap.cpp)
    /// Writes the skin map of SkinMapSolid (keys GINT_TO_POINTER(k) for the numbered entries
    /// and skin faces of the solid's display skin; values CMapInformation), binary,
    /// little-endian int32: 1; K, the number of numbered entries; for k = 1..K, k and the
    /// entry's list (count, then the values sorted without repeats); F, the skin face count;
    /// for each skin face with an entry, its 0-based position and its list. Faces without an
    /// entry write nothing. The lists are sorted and cleared of repeats in place. The file is
    /// written whole or not at all. False, with no file, for a null argument, a solid without
    /// skin, a table whose numbered keys are not exactly 1..K (a reader could not tell a
    /// missing entry from an empty one), or a failed write.
    bool WriteCorrespondMapFile(CString path, CSolidDataNew* solid, GHashTable* table);

    // Capability sections are added above this line, one per source file.
};
