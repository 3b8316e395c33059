// A raw TetGen mesh set aside in an unnamed temporary file while something larger runs, so
// that it does not stay resident beside it; read back only when it is wanted again.
#pragma once

#include "volume/TetgenRun.h"

namespace lattix::volume {

class MeshStash {
public:
    MeshStash() = default;
    ~MeshStash();
    MeshStash(const MeshStash&) = delete;
    MeshStash& operator=(const MeshStash&) = delete;

    /// Writes the mesh (its failure text aside) to a new unnamed file in $TMPDIR (else /tmp),
    /// which goes with the stash or the process whatever ends it. False, with nothing kept,
    /// when no file can be made or written whole: the caller then keeps the mesh itself.
    bool keep(const TetgenMesh& mesh);
    /// True between a keep that succeeded and take.
    bool holds() const { return fd_ >= 0; }
    /// Reads the kept mesh back into mesh and forgets the file; false (mesh then empty) when
    /// nothing is kept or the file does not read back whole and well formed.
    bool take(TetgenMesh* mesh);

private:
    void close();

    int fd_ = -1;
};

}  // namespace lattix::volume
