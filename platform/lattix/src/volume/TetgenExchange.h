// What the tetrahedral mesher hands to its TetGen helper program and what comes back: the
// arrays of one TetGen run in TetGen's own numbering (points from 0), written as one binary
// record through a memory file. The host and the helper share this code; the host checks
// every answer before it uses it (the helper may have died half-way through writing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lattix::volume {

/// A fault the helper makes on purpose instead of running TetGen (or, WrongMarker, in its
/// answer: a face marked with a triangle the surface lacks), so that tests can reach the
/// host's handling of a helper that dies, hangs or answers nonsense.
enum class HelperFault : int32_t {
    None = 0,
    Abort = 1,
    Crash = 2,
    Hang = 3,
    Garbage = 4,
    WrongMarker = 5,
};

struct TetgenRequest {
    std::string switches;            // TetGen's command-line switches, without '-'
    int32_t optimisationLevel = 0;   // -O level, kept apart from the switch text so that the
    int32_t optimisationScheme = 0;  // scheme bits and the target angle can be set as well
    double optMaxDihedral = 0;       // 0: TetGen's own
    HelperFault fault = HelperFault::None;
    // 1: after answering, the helper keeps the mesh and waits for a second request (its
    // switches and optimisation settings only) to refine it further; see the helper.
    int32_t continued = 0;
    std::vector<double> points;       // 3 per point
    std::vector<int32_t> triangles;   // 3 per facet (one triangle each)
    std::vector<int32_t> markers;     // one per facet, or empty
    std::vector<int32_t> tetrahedra;  // 4 per tetrahedron: an earlier mesh to refine (-r)
    std::vector<int32_t> edges;       // 2 per segment of that mesh
};

struct TetgenAnswer {
    int32_t code = 0;  // 0, or what TetGen threw (1 memory, 2 internal, 3.. input faults)
    std::vector<double> points;
    std::vector<int32_t> tetrahedra;   // 4 per tetrahedron
    std::vector<int32_t> faces;        // 3 per boundary face
    std::vector<int32_t> faceMarkers;  // one per face, or empty
    std::vector<int32_t> edges;        // 2 per boundary segment
    // When asked for (TetGen's -nn): 4 per tetrahedron, the tetrahedra across its faces, and
    // 2 per face, the tetrahedra on its sides; -1 where there is none. Else empty.
    std::vector<int32_t> neighbours;
    std::vector<int32_t> faceTetrahedra;
};

/// An array as a writer finds it: a view of memory someone else owns.
template <class T>
struct ArrayView {
    const T* data = nullptr;
    size_t size = 0;
    ArrayView() = default;
    ArrayView(const T* d, size_t n) : data(d), size(n) {}
    ArrayView(const std::vector<T>& v) : data(v.data()), size(v.size()) {}  // NOLINT: a view
};

/// An answer's arrays where they already are (TetGen's own output lists), so that they are
/// written once, into the file, and not first gathered into a TetgenAnswer.
struct AnswerView {
    int32_t code = 0;
    ArrayView<double> points;
    ArrayView<int32_t> tetrahedra, faces, faceMarkers, edges, neighbours, faceTetrahedra;
};

/// Writes the whole record to the descriptor; false when a write fails.
bool writeRequest(int fd, const TetgenRequest& request);
bool writeAnswer(int fd, const TetgenAnswer& answer);
bool writeAnswer(int fd, const AnswerView& answer);

class RecordWriter;

/// An answer written one array at a time, in the record's order: the points, then the
/// tetrahedra, faces, face markers, edges, neighbours and face tetrahedra. A writer of a
/// large mesh can thus free each list once it is written instead of holding them all. The
/// record is whole once the seven arrays are in and finish returns true; one given up
/// half-way leaves a record that readers refuse.
class AnswerStream {
public:
    /// Writes the record's head (its tag and the code) to the descriptor.
    AnswerStream(int fd, int32_t code);
    ~AnswerStream();
    AnswerStream(const AnswerStream&) = delete;
    AnswerStream& operator=(const AnswerStream&) = delete;
    /// The points: the first array.
    void add(ArrayView<double> points);
    /// The next of the six integer arrays.
    void add(ArrayView<int32_t> array);
    /// Writes what is gathered; false when a write failed or the arrays were not the seven
    /// in their order.
    bool finish();

private:
    std::unique_ptr<RecordWriter> writer_;
    int arrays_ = 0;  // added so far
    bool inOrder_ = true;
};

/// Reads a whole record from the descriptor's current position. False when it is short,
/// malformed or inconsistent (array sizes not multiples of their width, markers not one per
/// face, a point number outside the points, a tetrahedron number outside the tetrahedra);
/// the target is then unspecified.
bool readRequest(int fd, TetgenRequest* request);
bool readAnswer(int fd, TetgenAnswer* answer);

class RecordBytes;

/// An answer read in place: its file mapped (a pipe's bytes held), its arrays viewed where
/// they lie, so that a large mesh is copied once, into the caller's own tables. The views
/// hold while the record lives and the file is not shortened.
class AnswerRecord {
public:
    AnswerRecord();
    ~AnswerRecord();
    AnswerRecord(const AnswerRecord&) = delete;
    AnswerRecord& operator=(const AnswerRecord&) = delete;
    /// Reads a whole record from the descriptor's current position, checked as readAnswer
    /// checks it; false (and an empty view) when it is not well formed.
    bool read(int fd);
    /// Forgets what was read.
    void clear();
    const AnswerView& view() const { return view_; }
    /// The arrays copied into an answer of their own; the neighbour tables only when asked.
    TetgenAnswer copy(bool neighbourTables = true) const;

private:
    std::unique_ptr<RecordBytes> bytes_;
    AnswerView view_;
};

}  // namespace lattix::volume
