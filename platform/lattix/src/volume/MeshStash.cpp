// The file holds the mesh as one answer record of the helper exchange (the faces' input
// triangles in the face marker array): the record's reader checks it whole on the way back.
#include "volume/MeshStash.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "win/LargePages.h"

namespace lattix::volume {

namespace {

static_assert(sizeof(Tetrahedron) == 4 * sizeof(int32_t) && sizeof(int) == sizeof(int32_t),
              "a tetrahedron is four packed point numbers");
static_assert(sizeof(Triangle) == 3 * sizeof(int32_t), "a face is three packed point numbers");

// An unnamed file opened for reading and writing in the temporary folder; -1 when none can be
// made. Where the system cannot make unnamed files, a named one is removed at once.
int unnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string pattern = dir + "/lattix-mesh.XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(pattern.c_str());
    return named;
}

// The viewed array copied into a table of its own.
template <class T, class U>
void copyInto(ArrayView<U> from, std::vector<T>* to) {
    static_assert(sizeof(T) % sizeof(U) == 0);
    win::ResizeLarge(*to, from.size / (sizeof(T) / sizeof(U)));
    if (from.size > 0) std::memcpy(to->data(), from.data, from.size * sizeof(U));
}

}  // namespace

MeshStash::~MeshStash() { close(); }

void MeshStash::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool MeshStash::keep(const TetgenMesh& mesh) {
    close();
    fd_ = unnamedFile();
    if (fd_ < 0) return false;
    AnswerView view;
    view.points = mesh.points;
    view.tetrahedra = {reinterpret_cast<const int32_t*>(mesh.tetrahedra.data()),
                       4 * mesh.tetrahedra.size()};
    view.faces = {reinterpret_cast<const int32_t*>(mesh.faces.data()), 3 * mesh.faces.size()};
    view.faceMarkers = mesh.faceTriangles;
    view.neighbours = mesh.neighbours;
    view.faceTetrahedra = mesh.faceTetrahedra;
    if (!writeAnswer(fd_, view)) {
        close();
        return false;
    }
    return true;
}

bool MeshStash::take(TetgenMesh* mesh) {
    *mesh = TetgenMesh{};
    if (fd_ < 0) return false;
    AnswerRecord record;
    const bool read = ::lseek(fd_, 0, SEEK_SET) == 0 && record.read(fd_);
    close();
    if (!read) return false;
    const AnswerView& view = record.view();
    copyInto(view.points, &mesh->points);
    copyInto(view.tetrahedra, &mesh->tetrahedra);
    copyInto(view.faces, &mesh->faces);
    copyInto(view.faceMarkers, &mesh->faceTriangles);
    copyInto(view.neighbours, &mesh->neighbours);
    copyInto(view.faceTetrahedra, &mesh->faceTetrahedra);
    return true;
}

}  // namespace lattix::volume
