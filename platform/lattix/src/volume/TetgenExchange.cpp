// The record format: a four-byte tag, then each field in order, integers and reals in the
// machine's own representation (both ends are the same build), arrays as a 64-bit count
// followed by their elements.
#include "volume/TetgenExchange.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace lattix::volume {

namespace {

constexpr char kRequestTag[4] = {'L', 'X', 'T', 'Q'};
constexpr char kAnswerTag[4] = {'L', 'X', 'T', 'A'};

class Writer {
public:
    template <class T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    template <class T>
    void array(const std::vector<T>& a) {
        value(static_cast<uint64_t>(a.size()));
        bytes(a.data(), a.size() * sizeof(T));
    }
    void text(const std::string& s) {
        value(static_cast<uint64_t>(s.size()));
        bytes(s.data(), s.size());
    }
    void bytes(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), p, p + size);
    }
    bool flush(int fd) const {
        size_t done = 0;
        while (done < buffer_.size()) {
            ssize_t n = ::write(fd, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    std::vector<char> buffer_;
};

class Reader {
public:
    explicit Reader(int fd) {
        // Read straight into the buffer, sized from the file when it tells its size.
        struct stat status {};
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        size_t size = 0;
        if (::fstat(fd, &status) == 0 && here >= 0 && status.st_size > here) {
            size = static_cast<size_t>(status.st_size - here);
        }
        buffer_.resize(std::max<size_t>(size, 1 << 16));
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
    }
    template <class T>
    bool value(T* v) {
        return bytes(v, sizeof *v);
    }
    template <class T>
    bool array(std::vector<T>* a) {
        uint64_t count = 0;
        if (!value(&count) || count > (buffer_.size() - at_) / sizeof(T)) return ok_ = false;
        a->resize(static_cast<size_t>(count));
        return bytes(a->data(), a->size() * sizeof(T));
    }
    bool text(std::string* s) {
        uint64_t count = 0;
        if (!value(&count) || count > buffer_.size() - at_) return ok_ = false;
        s->assign(buffer_.data() + at_, static_cast<size_t>(count));
        at_ += static_cast<size_t>(count);
        return true;
    }
    bool tag(const char (&expected)[4]) {
        char found[4];
        return bytes(found, 4) && std::memcmp(found, expected, 4) == 0;
    }
    bool bytes(void* out, size_t size) {
        if (!ok_ || size > buffer_.size() - at_) return ok_ = false;
        if (size > 0) std::memcpy(out, buffer_.data() + at_, size);
        at_ += size;
        return true;
    }
    // True when everything read so far was there and nothing follows.
    bool complete() const { return ok_ && at_ == buffer_.size(); }

private:
    std::vector<char> buffer_;
    size_t at_ = 0;
    bool ok_ = true;
};

// True when every number names one of the points.
bool inRange(const std::vector<int32_t>& numbers, size_t pointCount) {
    for (int32_t n : numbers) {
        if (n < 0 || static_cast<size_t>(n) >= pointCount) return false;
    }
    return true;
}

}  // namespace

bool writeRequest(int fd, const TetgenRequest& r) {
    Writer w;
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
    return w.flush(fd);
}

bool writeAnswer(int fd, const TetgenAnswer& a) {
    Writer w;
    w.bytes(kAnswerTag, 4);
    w.value(a.code);
    w.array(a.points);
    w.array(a.tetrahedra);
    w.array(a.faces);
    w.array(a.faceMarkers);
    w.array(a.edges);
    return w.flush(fd);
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
    Reader in(fd);
    if (!(in.tag(kAnswerTag) && in.value(&a->code) && in.array(&a->points) &&
          in.array(&a->tetrahedra) && in.array(&a->faces) && in.array(&a->faceMarkers) &&
          in.array(&a->edges) && in.complete())) {
        return false;
    }
    const size_t points = a->points.size() / 3;
    return a->points.size() % 3 == 0 && a->tetrahedra.size() % 4 == 0 && a->faces.size() % 3 == 0 &&
           (a->faceMarkers.empty() || a->faceMarkers.size() * 3 == a->faces.size()) &&
           a->edges.size() % 2 == 0 && inRange(a->tetrahedra, points) &&
           inRange(a->faces, points) && inRange(a->edges, points);
}

}  // namespace lattix::volume
