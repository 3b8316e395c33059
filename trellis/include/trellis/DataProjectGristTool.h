// CDataProjectGristTool: names the work files through which the outside surface remesher
// exchanges data with the engine. A base name is a full path without extension in the work
// folder; each run derives its files from it by appending extensions. The class holds no
// state; its functions are static.
//
// Work folder: the common application-data folder, or the folder of the mesh library's file
// when that one is unknown. It must be private to this user (made with mode 0700 when
// missing); when it is not, or cannot be made, no base name is handed out.
#pragma once

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/String.h"

class CDataProjectGristTool {
public:
    /// \name Work-file names (DataProjectGristTool_WorkFiles.cpp)
    /// True when nothing exists under any of the names `candidate` + ".P.points", ".P.faces",
    /// ".points", ".faces", ".bb", ".mesh", ".noboite", ".back.mesh", ".back.bb",
    /// ".P.back.bb", ".P.bb", ".P.back.mesh", ".P.mesh", ".step"; false as soon as one exists.
    static bool GetSaveFileName_Sub(const CString& candidate);
    /// A free base name, claimed: the work folder with "mesh", else with "mesh%d" for the
    /// first number from 0 to 98 whose name passes GetSaveFileName_Sub and can be claimed.
    /// Claiming creates an empty file named exactly the base, in one step that fails when the
    /// name exists, so two callers (threads or processes) never receive the same base. The
    /// caller removes the claim with the base's files (DeleteUseFile of the name without its
    /// folder, or any deletion of base + ".*", which takes the bare base too). Empty when no
    /// name is free or the work folder is not usable; never a name outside the work folder.
    static CString GetSaveFileNameW();
    /// Deletes every file of the work folder whose name is `name` followed by ".*" (also the
    /// bare `name`, a claim); folders are left, and a file that cannot be deleted is skipped.
    /// `name` must be a plain base name without folder: one with a folder separator, drive
    /// colon, wildcard, "..", control character, or "." alone deletes nothing.
    static void DeleteUseFile(const CString& name);

    /// The same for a base that carries its folder: deletes base + ".*" in the base's folder
    /// but keeps the bare base, the caller's claim (DeleteUseFile removes it).
    static void DeleteFileWithFullName(const CString& base);
    /// DeleteUseFile of "mesh" and of "mesh%d" for every number from 0 to 99.
    static void DeleteFileALL();

    /// \name Surface files for the remesher (DataProjectGristTool_SurfaceFiles.cpp)
    /// Writes the visible, meshed surfaces of the array (each replaced in it by
    /// CSurfaceImplement::SortData's result) as a GMF mesh under a new claimed base name:
    /// base + ".mesh" (text, version 1 header) or base + ".meshb" (binary, version 2). Nodes
    /// are numbered from 1 in writing order and keep the number in their attach words;
    /// vertices carry their surface index, or -1 when in `required`; triangles their first
    /// three nodes and the surface index; then RequiredVertices when there are any. The ridge
    /// forms add, over the distinct edges of the written faces (relations built), every edge
    /// of two faces at least `minimumRidge` long whose faces meet at more than 30 degrees, as
    /// Edges and Ridges. The counts receive the nodes and faces written. Returns the base;
    /// empty, with nothing written and no claim kept, when no name is free or the file cannot
    /// be written.
    static CString SavePtAndFaceFile(CArray<CSurfaceData*>& surfaces,
                                     CArray<CVertexData*>& required, int& nodeCount,
                                     int& faceCount);
    static CString SavePtAndFaceFile(CArray<CSurfaceData*>& surfaces,
                                     CArray<CVertexData*>& required, int& nodeCount, int& faceCount,
                                     double minimumRidge);
    static CString SavePtAndFaceFileB(CArray<CSurfaceData*>& surfaces,
                                      CArray<CVertexData*>& required, int& nodeCount,
                                      int& faceCount);
    static CString SavePtAndFaceFileB(CArray<CSurfaceData*>& surfaces,
                                      CArray<CVertexData*>& required, int& nodeCount,
                                      int& faceCount, double minimumRidge);

    // Capability sections are added above this line, one per source file.
};
