// CDataProjectMeshClearTool: cleans surface meshes with the meshing family's cleaner, either as
// the program "lattix-mend" over exchange files in the work folder, or in process through the
// cleaner library (lattix/cleaner.h). A run may clean only a region: the faces outside it go
// to the cleaner marked required, which it leaves alone, and we get the same face objects
// back. No member uses the object's state.
//
// The region grows from seed faces, those whose attach word has a bit of the mask in its low
// 32 bits, by up to the given number of rings; each ring adds the faces around the first
// three corners of every face of the previous ring. Afterwards region faces have mark byte 1
// and the rest 0. The growth follows the nodes' edges: relations must be built.
//
// Exchange files: the work base B (a full path without extension) + ".mesh" for the cleaner,
// B + "Q.mesh" for its result; GMF text with "\n" line ends, written whole or not at all.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"
#include "lattix/cleaner.h"
#include "mfc/String.h"

class CDataProjectMeshClearTool {
public:
    CDataProjectMeshClearTool() = default;
    ~CDataProjectMeshClearTool() = default;
    CDataProjectMeshClearTool& operator=(const CDataProjectMeshClearTool&) = default;

    /// \name Region and exchange files (DataProjectMeshClearTool_Region.cpp)
    /// Sets the mark byte of every face: 1 in the region of (mask, rings), else 0. A ring
    /// count of 0 or less grows the region until a ring adds no face.
    void Mark_Rain(CSurfaceData* surface, int mask, int rings);
    /// Marks the region, sorts the surface (CSurfaceImplement::SortData) and writes B +
    /// ".mesh": vertices "%f %f %f i" with i the node's number (1-based node-vector position,
    /// also left in its attach word), triangles "a b c ref" with ref -1 in the region and
    /// the face's number j elsewhere, then "RequiredTriangles" listing every face outside the
    /// region. Empties both tables (made when null; direct hashing, integer keys) and fills
    /// them: every node by number, every face outside the region by number. False when the
    /// surface is null, a face corner is missing from the node vector, or the file cannot be
    /// written (no file is left then; the marks stay).
    bool SaveMeshFileForMeshClear(CSurfaceData* surface, CString base, int mask, int rings,
                                  GHashTable*& faceTable, GHashTable*& nodeTable);
    /// The same from the mark bytes as they are (a face whose mark byte is not 0 is in the
    /// region); the node table receives only the corner nodes of the faces outside the region.
    bool SaveMeshFileForMeshClear_Only(CSurfaceData* surface, CString base, GHashTable*& faceTable,
                                       GHashTable*& nodeTable);

    /// \name Cleaner program runs (DataProjectMeshClearTool_Program.cpp)
    /// The program is started from the Kilnbox folder with an argument vector, the library
    /// folder as working folder, and waited for; its exit status is not relied on: a run
    /// succeeds when its result file exists and reads. A failure goes to the host's log.
    ///
    /// The whole surface through "lattix-mend-1.1.exe" (positional paths) or "lattix-mend.exe"
    /// (--in, --out), written with CDataFileImplement::SaveMeshFileForMeshClear under a new
    /// work base. The surface is not changed (its node attach words hold the exchange
    /// numbers); both files stay in the work folder for inspection. Always null.
    CSurfaceData* ExecuteMeshTool(CSurfaceData* surface);
    CSurfaceData* ExecuteMeshTool_2012(CSurfaceData* surface);
    /// The region of (mask, rings) cleaned through "lattix-mend.exe": faces and nodes outside
    /// the region come back as the same objects. Returns the surface; null, with the surface's
    /// faces, nodes and coordinates as they were, when no work name is free, the exchange file
    /// cannot be written, the program cannot start or writes no readable result. No work
    /// file and no claim of the base remain.
    CSurfaceData* ExecuteMeshTool_2012(CSurfaceData* surface, int mask, int rings);
    /// Cleans through "lattix-mend.exe" from B + ".mesh" written before (normally by
    /// SaveMeshFileForMeshClear_Only with the same tables), reads the result back, destroys
    /// both tables (the pointers are set to null) and deletes B + ".mesh" and B + "Q.mesh".
    /// Returns the surface; null, with the surface as it was, as above.
    CSurfaceData* RunMeshClear_Only(CSurfaceData* surface, CString base, GHashTable*& faceTable,
                                    GHashTable*& nodeTable);

    /// \name In-process cleaning (DataProjectMeshClearTool_InProcess.cpp)
    /// The library cleans the surface handed over through get-callbacks: faces with mark byte
    /// 0 are required, and in the repair their corner nodes too. The result replaces the
    /// whole mesh (new faces and nodes, relations built, face set in step). Returns the
    /// surface; null on any failure, with the message on the standard error stream and the
    /// mesh in place (node attach words renumbered 1..n, node mark bytes changed). A result
    /// triangle naming a vertex outside the result's vertices is a failure.
    CSurfaceData* RunMeshClear_Only2013_API(CSurfaceData* surface);
    /// The same with remeshing towards the target edge length (millimetres); nothing is
    /// required but the faces outside the region.
    CSurfaceData* RunMeshClear_Remesh_Only2013_API(CSurfaceData* surface, double resolution);
    /// Snaps each point onto the nearest node of the surface when that node's distance (as
    /// the nearest-point search gives it) is below s / 100, strictly.
    void Procrss_API_2013(CSurfaceData* surface, std::vector<Vec3f>& points, double s);
};

/// \name Callbacks and parameter sets of the in-process cleaning
/// Get-callbacks: ids from 1; 0, or -1 for an id outside the data.
/// The int the user data points to.
int StoredCountCallback(int* count, void* userData);
/// x, y, z of node id - 1 of the CSurfaceData user data.
int SurfaceVertexCoordinatesCallback_Vec3f(int id, double* xyz, void* userData);
/// The id itself.
int ElementIdTagCallback(int id, int* tag, void* userData);
/// 1 when the mark byte of node id - 1 of the CSurfaceData user data is not 0, else 0.
int SurfaceVertexRequiredCallback(int id, int* required, void* userData);
/// 1 when the mark byte of face id - 1 of the CSurfaceData user data is 0, else 0.
int SurfaceTriangleRequiredCallback(int id, int* required, void* userData);
/// Prints "INFO : text" for number 0, "ERROR : text" for a negative number, nothing for a
/// positive one, on the standard output; "internal error" and the failing status when the
/// message cannot be read. Returns 0 otherwise.
int CleanerMessageCallback(lattix_message_t* message, void* userData);
/// "verbose" 10, "mode" fix (status ignored), "min_hole_size" 0.1, "topology" respect. The
/// first non-zero status, else that of the last call.
int SetCleanerFixParameters(lattix_cleaner_session_t* session);
/// "verbose" 10, "mode" fix (status ignored), "number_of_passes" 1, "remesh_planes" yes,
/// "resolution_length" as "%lf", "min_hole_size" 0.1, "topology" ignore; statuses as above.
int SetCleanerRemeshParameters(lattix_cleaner_session_t* session, double resolution);
