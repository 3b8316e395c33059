// The record format: a four-byte tag, then each field in order, integers and reals in the
// machine's own representation (both ends are the same build), arrays as a 64-bit count
// followed by their elements.
#include "volume/TetgenExchange.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "win/LargePages.h"

namespace lattix::volume {

namespace {

constexpr char kRequestTag[4] = {'L', 'X', 'T', 'Q'};
constexpr char kAnswerTag[4] = {'L', 'X', 'T', 'A'};
constexpr int kAnswerArrays = 7;

}  // namespace

// Writes a record: small fields gathered, arrays written straight from their own memory (a
// mesh of a million tetrahedra is copied once, into the file, not first into a buffer).
class RecordWriter {
public:
    explicit RecordWriter(int fd) : fd_(fd) {}
    template <class T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    template <class T>
    void array(const std::vector<T>& a) {
        array(ArrayView<T>(a));
    }
    template <class T>
    void array(ArrayView<T> a) {
        value(static_cast<uint64_t>(a.size));
        bytes(a.data, a.size * sizeof(T));
    }
    void text(const std::string& s) {
        value(static_cast<uint64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void bytes(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        if (size < kDirect) {
            pending_.insert(pending_.end(), p, p + size);
            return;
        }
        ok_ = ok_ && flush() && put(p, size);
    }
    // Writes what is gathered; false when any write failed.
    bool flush() {
        ok_ = ok_ && put(pending_.data(), pending_.size());
        pending_.clear();
        return ok_;
    }

private:
    static constexpr size_t kDirect = 1 << 16;  // larger pieces bypass the gathering
    bool put(const char* p, size_t size) const {
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(fd_, p + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int fd_;
    std::vector<char> pending_;
    bool ok_ = true;
};

// Reads a record from the descriptor's position to its end. A file is mapped rather than
// copied (the answer of a large mesh is read straight from the pages the helper wrote); a
// pipe or socket (or a record at an odd place) is read into a buffer. The writer of a mapped file
// has finished with it (it has exited, or waits for the caller's word before it writes again), so
// the file does not shrink under the mapping.
class RecordBytes {
public:
    explicit RecordBytes(int fd) {
        struct stat status {};
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        // Mapped only where the record's arrays stay aligned for their elements.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && here >= 0 &&
            here % alignof(double) == 0 && status.st_size > here) {
            // Every page is read (the record is checked whole): mapped at once, not one fault
            // at a time.
            void* map = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ,
                               MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (map != MAP_FAILED) {
                map_ = map;
                mapSize_ = static_cast<size_t>(status.st_size);
                data_ = static_cast<const char*>(map) + here;
                size_ = static_cast<size_t>(status.st_size - here);
                ::lseek(fd, status.st_size, SEEK_SET);  // consumed, as a read would
                return;
            }
        }
        readAll(fd);
    }
    ~RecordBytes() {
        if (map_ != nullptr) ::munmap(map_, mapSize_);
    }
    RecordBytes(const RecordBytes&) = delete;
    RecordBytes& operator=(const RecordBytes&) = delete;

    template <class T>
    bool value(T* v) {
        return bytes(v, sizeof *v);
    }
    template <class T>
    bool array(std::vector<T>* a) {
        uint64_t count = 0;
        if (!value(&count) || count > (size_ - at_) / sizeof(T)) return ok_ = false;
        win::ResizeLarge(*a, static_cast<size_t>(count));
        return bytes(a->data(), a->size() * sizeof(T));
    }
    // An array where it lies; false when it is cut short or not aligned for its elements.
    template <class T>
    bool view(ArrayView<T>* a) {
        uint64_t count = 0;
        if (!value(&count) || count > (size_ - at_) / sizeof(T)) return ok_ = false;
        const char* data = data_ + at_;
        if (reinterpret_cast<uintptr_t>(data) % alignof(T) != 0) return ok_ = false;
        *a = ArrayView<T>(reinterpret_cast<const T*>(data), static_cast<size_t>(count));
        at_ += static_cast<size_t>(count) * sizeof(T);
        return true;
    }
    bool text(std::string* s) {
        uint64_t count = 0;
        if (!value(&count) || count > size_ - at_) return ok_ = false;
        s->assign(data_ + at_, static_cast<size_t>(count));
        at_ += static_cast<size_t>(count);
        return true;
    }
    bool tag(const char (&expected)[4]) {
        char found[4];
        return bytes(found, 4) && std::memcmp(found, expected, 4) == 0;
    }
    bool bytes(void* out, size_t size) {
        if (!ok_ || size > size_ - at_) return ok_ = false;
        if (size > 0) std::memcpy(out, data_ + at_, size);
        at_ += size;
        return true;
    }
    // True when everything read so far was there and nothing follows.
    bool complete() const { return ok_ && at_ == size_; }

private:
    void readAll(int fd) {
        buffer_.resize(1 << 16);
        size_t filled = 0;
        for (;;) {
            if (filled == buffer_.size()) buffer_.resize(2 * buffer_.size());
            ssize_t n = ::read(fd, buffer_.data() + filled, buffer_.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok_ = false;
            if (n <= 0) break;
            filled += static_cast<size_t>(n);
        }
        buffer_.resize(filled);
        data_ = buffer_.data();
        size_ = filled;
    }

    std::vector<char> buffer_;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    const char* data_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0;
    bool ok_ = true;
};

namespace {

using Reader = RecordBytes;

// True when every number names one of count things (-1 too when none is allowed).
// Every answer is checked whole: one unsigned comparison per number, without a branch, so
// that the compiler checks many at once.
bool inRange(ArrayView<int32_t> numbers, size_t count, bool none = false) {
    // Shifted by one when -1 is allowed, so that it becomes 0; a number past the shifted
    // bound, or negative (a huge unsigned number), is out.
    const uint32_t shift = none ? 1 : 0;
    if (count + shift > UINT32_MAX) count = UINT32_MAX - shift;  // no int32_t reaches it
    const uint32_t bound = static_cast<uint32_t>(count) + shift;
    uint32_t out = 0;
    for (size_t i = 0; i < numbers.size; ++i) {
        out |= static_cast<uint32_t>(static_cast<uint32_t>(numbers.data[i]) + shift >= bound);
    }
    return out == 0;
}

// A copy of the viewed array into a table of its own (on large pages when large).
template <class T>
void copyArray(ArrayView<T> from, std::vector<T>* to) {
    win::ResizeLarge(*to, from.size);
    if (from.size > 0) std::memcpy(to->data(), from.data, from.size * sizeof(T));
}

}  // namespace

bool writeRequest(int fd, const TetgenRequest& r) {
    RecordWriter w(fd);
    w.bytes(kRequestTag, 4);
    w.text(r.switches);
    w.value(r.optimisationLevel);
    w.value(r.optimisationScheme);
    w.value(r.optMaxDihedral);
    w.value(static_cast<int32_t>(r.fault));
    w.value(r.continued);
    w.array(r.points);
    w.array(r.triangles);
    w.array(r.markers);
    w.array(r.tetrahedra);
    w.array(r.edges);
    return w.flush();
}

bool writeAnswer(int fd, const TetgenAnswer& a) {
    AnswerView view;
    view.code = a.code;
    view.points = a.points;
    view.tetrahedra = a.tetrahedra;
    view.faces = a.faces;
    view.faceMarkers = a.faceMarkers;
    view.edges = a.edges;
    view.neighbours = a.neighbours;
    view.faceTetrahedra = a.faceTetrahedra;
    return writeAnswer(fd, view);
}

bool writeAnswer(int fd, const AnswerView& a) {
    AnswerStream w(fd, a.code);
    w.add(a.points);
    for (ArrayView<int32_t> array :
         {a.tetrahedra, a.faces, a.faceMarkers, a.edges, a.neighbours, a.faceTetrahedra}) {
        w.add(array);
    }
    return w.finish();
}

AnswerStream::AnswerStream(int fd, int32_t code) : writer_(std::make_unique<RecordWriter>(fd)) {
    writer_->bytes(kAnswerTag, 4);
    writer_->value(code);
}

AnswerStream::~AnswerStream() = default;

void AnswerStream::add(ArrayView<double> points) {
    inOrder_ = inOrder_ && arrays_ == 0;
    ++arrays_;
    if (inOrder_) writer_->array(points);
}

void AnswerStream::add(ArrayView<int32_t> array) {
    inOrder_ = inOrder_ && arrays_ > 0 && arrays_ < kAnswerArrays;
    ++arrays_;
    // An array past the seventh is written all the same, so that the record is spoiled.
    if (inOrder_ || arrays_ > kAnswerArrays) writer_->array(array);
}

bool AnswerStream::finish() {
    // A record short of arrays is written as it stands (readers refuse it), never completed.
    const bool flushed = writer_->flush();
    return flushed && inOrder_ && arrays_ == kAnswerArrays;
}

bool readRequest(int fd, TetgenRequest* r) {
    Reader in(fd);
    int32_t fault = 0;
    if (!(in.tag(kRequestTag) && in.text(&r->switches) && in.value(&r->optimisationLevel) &&
          in.value(&r->optimisationScheme) && in.value(&r->optMaxDihedral) && in.value(&fault) &&
          in.value(&r->continued) && in.array(&r->points) && in.array(&r->triangles) &&
          in.array(&r->markers) && in.array(&r->tetrahedra) && in.array(&r->edges) &&
          in.complete())) {
        return false;
    }
    r->fault = static_cast<HelperFault>(fault);
    const size_t points = r->points.size() / 3;
    return r->points.size() % 3 == 0 && r->triangles.size() % 3 == 0 &&
           (r->markers.empty() || r->markers.size() * 3 == r->triangles.size()) &&
           r->tetrahedra.size() % 4 == 0 && r->edges.size() % 2 == 0 &&
           inRange(r->triangles, points) && inRange(r->tetrahedra, points) &&
           inRange(r->edges, points);
}

bool readAnswer(int fd, TetgenAnswer* a) {
    AnswerRecord record;
    if (!record.read(fd)) return false;
    *a = record.copy();
    return true;
}

AnswerRecord::AnswerRecord() = default;
AnswerRecord::~AnswerRecord() = default;

void AnswerRecord::clear() {
    view_ = AnswerView{};
    bytes_.reset();
}

bool AnswerRecord::read(int fd) {
    clear();
    bytes_ = std::make_unique<RecordBytes>(fd);
    RecordBytes& in = *bytes_;
    AnswerView& a = view_;
    const bool whole = in.tag(kAnswerTag) && in.value(&a.code) && in.view(&a.points) &&
                       in.view(&a.tetrahedra) && in.view(&a.faces) && in.view(&a.faceMarkers) &&
                       in.view(&a.edges) && in.view(&a.neighbours) && in.view(&a.faceTetrahedra) &&
                       in.complete();
    const size_t points = a.points.size / 3, tetrahedra = a.tetrahedra.size / 4;
    const bool consistent =
        whole && a.points.size % 3 == 0 && a.tetrahedra.size % 4 == 0 && a.faces.size % 3 == 0 &&
        (a.faceMarkers.size == 0 || a.faceMarkers.size * 3 == a.faces.size) &&
        a.edges.size % 2 == 0 && inRange(a.tetrahedra, points) && inRange(a.faces, points) &&
        inRange(a.edges, points) &&
        (a.neighbours.size == 0 || a.neighbours.size == a.tetrahedra.size) &&
        (a.faceTetrahedra.size == 0 || 3 * a.faceTetrahedra.size == 2 * a.faces.size) &&
        inRange(a.neighbours, tetrahedra, true) && inRange(a.faceTetrahedra, tetrahedra, true);
    if (!consistent) clear();
    return consistent;
}

TetgenAnswer AnswerRecord::copy(bool neighbourTables) const {
    TetgenAnswer a;
    a.code = view_.code;
    copyArray(view_.points, &a.points);
    copyArray(view_.tetrahedra, &a.tetrahedra);
    copyArray(view_.faces, &a.faces);
    copyArray(view_.faceMarkers, &a.faceMarkers);
    copyArray(view_.edges, &a.edges);
    if (neighbourTables) {
        copyArray(view_.neighbours, &a.neighbours);
        copyArray(view_.faceTetrahedra, &a.faceTetrahedra);
    }
    return a;
}

}  // namespace lattix::volume
