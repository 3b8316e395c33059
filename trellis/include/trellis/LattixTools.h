// CLattixTools: runs the meshing family's volume meshers in process through their function
// interface. The class holds no state; its functions are static. Every run lives inside one
// call: it makes a context, hands the mesher a mesh whose data come from get-callbacks over
// the caller's surface (never a copy), sends the parameters as named texts, runs the steps,
// converts the result into a new volume mesh and releases what it made, on every path.
//
// Vertex numbering of a run: while a run lasts, node i of the surface's node vector (from 0)
// carries the attach word i + 1, the vertex number the mesher sees; the words the nodes held
// before are put back when the run ends. Two runs must therefore not overlap on one surface.
//
// Results are new solids the caller owns and frees with DeleteSolidDataNew(solid, true); null
// on any failure, with the surface unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/DataModel.h"
#include "lattix-polish/polish.h"
#include "lattix/cell.h"
#include "lattix/core.h"
#include "lattix/hexa.h"
#include "lattix/hybrid.h"
#include "lattix/tetra.h"
#include "trellis/LXHexaOptParameter.h"
#include "trellis/LXHybridParameter.h"
#include "trellis/LXPlyflowParameter.h"
#include "trellis/LXPolishParameter.h"
#include "trellis/LXTetraParameter.h"

/// \name Mesh get-callbacks over surface meshes (LattixTools_Run.cpp)
/// Ids count from 1; the result is 0, or -1 for an id outside the data (the mesher then
/// refuses the mesh). User data as each says; none of them throws.
/// Size of the node vector of the CSurfaceData user data.
int SurfaceVertexCountCallback(int* count, void* userData);
/// x, y, z of node id - 1 of the CSurfaceData user data.
int SurfaceVertexCoordinatesCallback(int id, double* xyz, void* userData);
/// Size of the vector of pointers the user data points to; a CSurfaceData stands for its
/// face vector (its first member).
int PtrVectorCountCallback(int* count, void* userData);
/// The vertex numbers (low 32 bits of the attach words) of the first three nodes of face
/// id - 1 of the CSurfaceData user data (nodes numbered in node-vector order). -1 also for a
/// quadrangle, and for a node whose number does not lead back to it through the node vector
/// (a node missing from the vector), so that a face is never read with another node's number.
int SurfaceTriangleVerticesCallback(int id, int* vertices, void* userData);
/// Message callback that drops every message (keeping only the last error of the calling
/// thread for CLattixTools::GetLastLattixError); returns 0.
int IgnoreLattixMessageCallback(lattix_message_t* message, void* userData);

/// \name Edge and required-mark get-callbacks (LattixTools_Polish.cpp)
/// Same conventions as above.
/// The vertex numbers (low 32 bits of the attach words) of the two nodes of edge id - 1 of the
/// vector of CEdgeData pointers the user data points to, in the edge's own order.
int EdgeVerticesCallback(int id, int* vertices, void* userData);
/// 1 when the mark byte of edge id - 1 of that vector is non-zero, else 0.
int EdgeRequiredCallback(int id, int* required, void* userData);
/// 1 when the mark byte of face id - 1 of the face vector the user data points to is
/// non-zero, else 0.
int TriangleRequiredCallback(int id, int* required, void* userData);

/// \name Get-callbacks of the hexahedral runs (LattixTools_Hexa.cpp)
/// Same conventions as above.
/// The low 32 bits of the attach word of face id - 1 of the CSurfaceData user data (the
/// caller stores each face's tag there).
int TriangleTagCallback(int id, int* tag, void* userData);
/// The number of records of the std::vector<CSolidSubDomainData> user data whose seed face
/// is not -1.
int SubdomainCountCallback(int* count, void* userData);
/// Counting from 1 over the records that name a marking face (not -1), record id's tag, the
/// entity kind of that face (2000, a triangle), the face and the side it marks.
int SubdomainDescriptionCallback(int id, int* tag, int* seedType, int* seedId, int* orientation,
                                 void* userData);
/// The number of records of the std::vector<LXSizemapData> user data.
int SizemapPointCountCallback(int* count, void* userData);
/// x, y, z of record id - 1 of that vector.
int SizemapPointCoordinatesCallback(int id, double* xyz, void* userData);
/// The size of record id - 1 of that vector (size-map value callback).
int SizemapPointSizeCallback(int id, const double* parameters, double* size, void* userData);
/// The message user record of a subdomain run.
struct CubixMessageRecord {
    const CString* logPath = nullptr;  // not read by the callback
    int32_t* lastErrorNumber = nullptr;
};
/// Stores |number| mod 1000000 of every message whose number is not 0 in the record's error
/// word (when set); later messages overwrite earlier ones. Returns 0.
int CubixMessageCallback(lattix_message_t* message, void* userData);

/// \name Get-callbacks of the boundary-layer runs (LattixTools_Hybrid.cpp)
/// The vertex numbers (low 32 bits of the attach words) of the four nodes of quadrangle
/// id - 1 of the CSurfaceData user data; -1 for a triangle and for a node whose number does
/// not lead back to it through the node vector, as SurfaceTriangleVerticesCallback.
int QuadrangleVerticesCallback(int id, int* vertices, void* userData);

class CLattixTools {
public:
    /// \name Run protocol (LattixTools_Run.cpp)
    /// Rebuilds the mesher log path (common application-data folder followed by
    /// "\Molvex\SurfaceMeshInfo.txt"; empty when that folder is unknown), empties the log
    /// file when `truncate` is set (a file that cannot be opened is left alone; nothing is
    /// touched when the path is empty), and installs IgnoreLattixMessageCallback with the log
    /// path as user data. False for a null context or when the installation fails.
    static bool SetLattixMessageCallback(lattix_context_t* context, bool truncate);
    /// The mesher log path: the common application-data folder followed by
    /// "\Molvex\SurfaceMeshInfo.txt"; empty when that folder is unknown. Every road that
    /// logs mesher messages takes it from here.
    static CString GetLattixLogPath();
    /// The number of the last error message (negative) that IgnoreLattixMessageCallback
    /// received on the calling thread since SetLattixMessageCallback last ran there, and its
    /// text without the line end in *text; 0 and an empty text when there is none. Lets a host
    /// say why a run failed.
    static int GetLastLattixError(std::string* text);
    /// A new solid (InitialSolidDataNew(1)) holding the family mesh's volume: node vector and
    /// the four cell vectors sized to exactly the mesh's counts, node numbers 0-based, each
    /// cell's mesher tag in its attribute word; neighbours as constructed. The family's
    /// right-handed cells are renumbered into the orientation of lumivex/PG3Data.h: local
    /// node k takes family vertex order[k], tetrahedron 0 2 1 3, pyramid 0 3 2 1 4, prism
    /// 0 2 1 3 5 4, hexahedron 0 3 2 1 4 7 6 5. Null when a count,
    /// vertex, cell or tag cannot be read, when a cell names a vertex outside the mesh, or
    /// when memory is short (nothing partly made is left).
    static CSolidDataNew* TransformLattixMeshToSolidData(lattix_mesh_t* mesh);
    /// Keeps every node's attach word in `saved` (one entry per node) and numbers the nodes
    /// from 1 in their attach words instead. Null surface: `saved` emptied.
    static void BackUpAndSetVertexAttachData(CSurfaceData* surface, std::vector<int64_t>& saved);
    /// Writes the saved words back (last node first, so a node listed twice gets its own
    /// original word). Null surface or a vector of another length: nothing.
    static void RestoreVertexAttachData(CSurfaceData* surface, std::vector<int64_t>& saved);
    /// Threads the mesher may use: the processor count (never below 1).
    static int GetLattixMaxThreadNum();
    /// Available physical memory in whole MB less `reserveMB`, truncated toward zero; 1 when
    /// that is 0 or less.
    static int GetLattixMaxMemory(double reserveMB);
    /// Sets "Volumex_MESSAGES" and "Volumex_SRAC", read by the older tetrahedral mesher
    /// program, to empty (the program launchers call it; in-process runs do not).
    static void ClearExtraEnvVars();

    /// \name Tetrahedral meshing (LattixTools_Tetra.cpp)
    /// The tetrahedral mesh of the volume the closed triangle surface bounds: boundary step,
    /// then the volume steps the record switches on; tetrahedra only, node i (from 0) of the
    /// result is node i of the surface at its exact coordinates, every surface triangle is a
    /// face of the mesh, cells carry the mesher's region tags, the solid the surface's domain
    /// code. Empties the mesher log file. The surface is not changed (its attach words are
    /// put back). Null for a null surface, a surface with a quadrangle, one that is open,
    /// flat somewhere or cuts itself (the mesher's diagnostics go to its message callback),
    /// a parameter the mesher refuses, a boundary step answering 1 unless the record accepts
    /// it, or any other failure.
    static CSolidDataNew* TransformTriangleToTetra(CSurfaceData* surface,
                                                   CLXTetraParameter parameter);
    /// The same for raw arrays: `points` holds x, y, z per point, `triangles` three 1-based
    /// point numbers per triangle. The result carries the domain code of a new CSurfaceData.
    /// Null also for a negative count, a null array with a positive count, or a point number
    /// outside 1..pointCount.
    static CSolidDataNew* TransformTriangleToTetra(const double* points, int pointCount,
                                                   const int* triangles, int triangleCount,
                                                   CLXTetraParameter parameter);
    /// Sends the record to the session, in this order: "verbose", "components",
    /// "optimisation_level", "gradation", "centralpoint", "pthreads_mode",
    /// "max_number_of_threads", ("use_volume_proximity", "volume_proximity_layers" when the
    /// layer count is 2 or more), "boundary_regeneration". Lowers the record's pthreadsMode
    /// to 0 when the mesher runs on one thread and its maxThreads to the processor count.
    /// Returns the first non-zero status at once, else 0.
    static int SetTetraParameter(lattix_tetra_session_t* session, CLXTetraParameter& parameter);

    /// The tetrahedral mesh of the closed surface in a GMF mesh file (".mesh" or ".meshb";
    /// the name converted to the system's narrow encoding, UTF-8), through exactly the steps
    /// of the surface form; the solid gets `domainCode`. Null for a file the family cannot
    /// read and for every failure of the surface form.
    static CSolidDataNew* TransformMeshFileToTetra(CString file, int32_t domainCode,
                                                   CLXTetraParameter parameter);

    /// \name Orientation check (LattixTools_NormalCheck.cpp)
    /// Turns every face of the closed triangle surface whose normal disagrees (by more than 90
    /// degrees) with the skin of a boundary-only tetrahedral mesh of it: a copy is meshed,
    /// the mesh's skin is extracted and paired with the copy's faces through the overlap
    /// relation, and the input's faces are reversed where their partners point the other
    /// way. A face without a partner keeps its orientation; when meshing fails nothing
    /// changes. Null is ignored.
    static void CheckTriMeshNormalByTetra(CSurfaceData* surface);

    /// \name Surface remeshing (LattixTools_Polish.cpp)
    /// A new surface (owned by the caller): the triangle surface remeshed by the surface
    /// optimiser. The surface must have its relations built; edges and faces whose mark byte
    /// is set are kept as required. Its edges are turned and its nodes' edge lists reordered
    /// as SortEdgeData_fix does; nothing else changes (the attach words are put back). The
    /// result has the optimiser's vertices and triangles in its order, relations built, and
    /// nothing else of the input. Null for a null surface, a surface with a quadrangle, a
    /// parameter the optimiser refuses, or any other failure.
    static CSurfaceData* RemeshCSurfaceData(CSurfaceData* surface, CLXPolishParameter parameter);
    /// Hands every field of the record to the session by its parameter name (the vertex
    /// target and the largest size only when they are set). Stops at the first refusal and
    /// returns its status; 0 when all are taken.
    static int SetPolishParameter(lattix_polish_session_t* session, CLXPolishParameter& parameter);
    /// A new surface holding the family mesh's triangles: node i - 1 is vertex i, face i - 1
    /// triangle i (a triangle, no tag, mark or normal taken over), relations built. Null when
    /// a count, vertex or triangle cannot be read, when a triangle names a vertex outside the
    /// mesh, or when memory is short (nothing partly made is left).
    static CSurfaceData* TransformLattixMeshToSurfaceData(lattix_mesh_t* mesh);

    /// \name Hexahedral meshing (LattixTools_Hexa.cpp)
    /// The hexahedral mesh of the volume the closed triangle surface bounds; with a size map
    /// (at least one record) the run sends "physical_size_mode" "local" whatever the record
    /// says. Cells renumbered into the cell tables' orientation as TransformLattixMeshToSolidData
    /// does; the solid gets the surface's domain code. The surface is not changed (its attach
    /// words are put back). Null for a null surface, a parameter or size map the mesher
    /// refuses (one log line names it), or a failed run.
    static CSolidDataNew* TransformTriangleToCubix(CSurfaceData* surface,
                                                   std::vector<LXSizemapData>& sizemap,
                                                   CLXHexaOptParameter parameter);
    /// The same with subdomains and face tags (each face's tag in the low 32 bits of its
    /// attach word): one new solid per tag, ascending, owned by the caller. The record's
    /// maxThreads, maxMemory and lastErrorNumber are changed. Empty for every failure of the
    /// single form; the mesher's reason is then left in lastErrorNumber.
    static std::vector<CSolidDataNew*> TransformTriangleToCubix_Multi(
        CSurfaceData* surface, std::vector<LXSizemapData>& sizemap, CLXHexaOptParameter& parameter,
        std::vector<CSolidSubDomainData>& subdomains);
    /// Hands every field of the record that is in use to the session as its named option
    /// (general options first, then sizes, threads and memory, levels and the rest; the table
    /// in the source gives the order the mesher expects). Overwrites
    /// maxThreads and maxMemory first. Returns the first non-zero status at once, else 0;
    /// `refused` (when given) then receives the refused name and value.
    static int SetHexaParameter(lattix_hexa_session_t* session, CLXHexaOptParameter& parameter,
                                std::string* refused = nullptr);
    /// The user's text for a mesher error number: the host's text of that number's entry, or
    /// "Error N : Empty hex-mesh" for a number without one (or a host without the text).
    static CString GetCubixErrorMsg(int errorNumber);
    /// One new solid per tag (ascending) of the family mesh's cells, through
    /// CDataProjectSolidTool::SubdvisionSolidWithInputSolidData, each kind renumbered first
    /// into the cell tables' orientation. Empty when a count, vertex or cell cannot be read
    /// or a cell names a vertex outside the mesh; a tag that cannot be read counts as 0.
    static std::vector<CSolidDataNew*> TransformLattixMeshToSolidDataByTag(lattix_mesh_t* mesh);

    /// \name Hybrid boundary-layer meshing (LattixTools_Hybrid.cpp)
    /// Layers of prisms (on triangles) and hexahedra (on quadrangles) grown inward from the
    /// closed surface, around the core the record asks for. When the surface's normal-check
    /// flag is set, its faces are first turned to agree with a tetrahedral skin
    /// (CheckTriMeshNormalByTetra) and all of them are handed over as triangles. While the run
    /// lasts each face's attach word holds its CAD face number (1 when below 1), the tag the
    /// mesher sees. Cells renumbered into the cell tables' orientation; the solid gets the
    /// surface's domain code. The surface keeps its faces, nodes and attach words. Null for a
    /// null surface, a parameter the mesher refuses (one log line) or a failed run.
    static CSolidDataNew* TransformTriQuadrangleToHybrid(CSurfaceData* surface,
                                                         CLXHybridParameter parameter);
    /// A family mesh over the face sets: vertices of slot 0, triangles with tags of slot 1
    /// and quadrangles with tags of slot 2 (each when set), as get-callbacks. Null for a null
    /// context, an empty vector or a refused registration.
    static lattix_mesh_t* BuildLattixTriQuadMesh(lattix_context_t* context,
                                                 std::vector<CSurfaceData*>& faceSets);
    /// Sends the record: the seven first parameters, the per-tag heights when the size mode
    /// is exactly "local", the imprinting and snapping tags under their flags, then the
    /// others (maxThreads overwritten first). Returns the first non-zero status, else 0.
    static int SetHybridParameter(lattix_hybrid_session_t* session, CLXHybridParameter& parameter);

    /// \name Second boundary-layer mesher (LattixTools_Plyflow.cpp)
    /// The same run as TransformTriQuadrangleToHybrid through the second mesher's session;
    /// per-face layers through a size specification. Null also for a size specification the
    /// mesher does not make, and for an enumerated field outside its list (one log line
    /// naming it).
    static CSolidDataNew* TransformTriQuadrangleToPlyflow(CSurfaceData* surface,
                                                          CLXPlyflowParameter parameter);
    /// Sends the per-face constraints (size mode exactly "local", at least one constraint)
    /// and the specification, then the 25 parameters (maxThreads capped at
    /// GetLattixMaxThreadNum first). Returns the first non-zero status, else 0; an enumerated
    /// field outside its list gives -1 and one log line naming it.
    static int SetPlyflowParameter(lattix_cell_session_t* session,
                                   lattix_cell_size_specification_t* specification,
                                   CLXPlyflowParameter& parameter);
    /// A family mesh of the surface's triangles with their tags (the face attach words), as
    /// get-callbacks; null for a null context or surface or a refused registration.
    static lattix_mesh_t* BuildLattixTriangleMesh(lattix_context_t* context, CSurfaceData* surface);
    /// The program form: the surface written as a GMF text mesh under a claimed work name and
    /// meshed by CDataProjectSolidTool::ExecutePlyflow; the cell counts go to the log. The
    /// solid as the program run made it (domain code not set), or null. The surface keeps its
    /// faces, nodes and attach words.
    static CSolidDataNew* TransformTriQuadrangleToPlyflow_Execute(CSurfaceData* surface,
                                                                  CLXPlyflowParameter parameter);

    // Capability sections are added above this line, one per source file.
};
