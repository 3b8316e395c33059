// CQFileTool: a quad surface (CQUSurface) as a Wavefront OBJ text file, and the host's save
// dialog for it. No state of its own.
//
// Written: "v x y z" per vertex used by a face (in order of first use), then "f" with the
// 1-based vertex numbers per face. Read: "v" lines of at least three numbers; "f" lines of
// three or four corners (index, index/texture, index/texture/normal or index//normal; all
// negative indices count back from the last vertex read); the keyword in either case; any
// other line ignored.
#pragma once

#include <list>

#include "mfc/String.h"

class CQUSurface;
class CQVertex;
class CQFACE;

class CQFileTool {
public:
    /// The host's save dialog; an OBJ choice is written with SaveObjFile. Another type writes
    /// nothing and tells the user that only OBJ is written here. A cancel does nothing.
    void OpenSaveDialog(CQUSurface* surface);
    /// Writes the surface whole to `path` or leaves nothing there; false when the file cannot
    /// be written or the surface is null.
    bool SaveObjFile(const CString& path, CQUSurface* surface);
    /// A new surface with relations built (caller deletes it); null, after the message box
    /// "Fail to read file", when the file cannot be opened or read.
    CQUSurface* ReadObjFile(const CString& path);
    /// Moves the lists read (each face's m_AttachData an int array of 0-based corners, freed
    /// here) into the surface's vectors and builds relations; both lists end empty.
    CQUSurface* AfterReadFile_Process(std::list<CQVertex*>& vertices, std::list<CQFACE*>& faces,
                                      CQUSurface* surface);
};
