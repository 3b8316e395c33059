// Reader and writer of GMF mesh and solution files that holds its one open file itself, for
// code that reads meshes on several threads at once.
#pragma once

#include <memory>

#include "gmf/GmfKeywords.h"
#include "mfc/String.h"

namespace gmf::internal {
class GmfFile;
}

/// The operations of BinaryMeshIO (same arguments, same results) as members working on the
/// object's own file; the index arguments are ignored and an open returns 1. The only thing
/// objects have in common is the keyword table, which is constant: threads may each work
/// with an object of their own concurrently. Copies refer to the same open file; when the last of
/// them goes without a close, the file is closed (a file being written is dropped unwritten).
class BinaryMeshIO_Thread {
public:
    BinaryMeshIO_Thread();
    ~BinaryMeshIO_Thread();
    BinaryMeshIO_Thread(const BinaryMeshIO_Thread& other);
    BinaryMeshIO_Thread& operator=(const BinaryMeshIO_Thread& other);

    /// \name Files
    /// 1 on success; 0 on failure, and also while this object already holds an open file.
    int GmfOpenMesh(const char* name, int mode, ...);
    int GmfOpenMesh(const CString& name, int mode, ...);
    /// 1 when everything read or written went well; 0 otherwise or when no file is open.
    int GmfCloseMesh(int index);

    /// \name Reading (see BinaryMeshIO)
    int GmfStatKwd(int index, int code, ...);
    int GmfGotoKwd(int index, int code);
    int GmfGetLin(int index, int code, ...);

    /// \name Writing (see BinaryMeshIO)
    int GmfSetKwd(int index, int code, ...);
    int GmfSetLin(int index, int code, ...);

private:
    std::shared_ptr<gmf::internal::GmfFile> m_file;
};
