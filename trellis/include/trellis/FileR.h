// CFileR: static file services. Paths are wide text in either separator form (backslashes are
// folder separators, win::NativePath).
#pragma once

#include <cstdint>

#include "mfc/File.h"
#include "mfc/String.h"

class CFileR : public CFile {
public:
    /// TRUE when the path's attributes can be read (a file or a folder).
    static BOOL IsFileExist(CString path);
    /// TRUE for an existing folder.
    static BOOL IsDirectoryExist(CString path);
    /// The length in bytes of the file; 0 when it cannot be opened for reading.
    static uint64_t GetFileSize(CString path);
    /// When the source exists, the system's file copy with that flag; FALSE otherwise.
    static BOOL CopyFileW(CString source, CString target, int failIfExists);
    /// When the path exists: with `throughLibrary` 0 the system's deletion (FALSE on failure),
    /// otherwise CFile::Remove, which throws CFileException on failure. FALSE when it does
    /// not exist.
    static BOOL DeleteFileW(CString path, int throughLibrary);
    /// Makes the folder; with `withParents`, the part left of its last separator is made
    /// first (recursively) when it is not an existing folder. TRUE when the folder exists
    /// afterwards.
    static BOOL CreateDirectoryW(CString path, int withParents);
};
