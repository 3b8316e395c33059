// The record the mesher and its TetGen helper exchange: what is written reads back the same,
// and an answer cut short or naming points that are not there is refused (a helper can die
// while it writes).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "volume/TetgenExchange.h"

namespace lattix_test {
namespace {

using lattix::volume::TetgenAnswer;

// A memory file holding what `write` put in it, rewound for reading.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("exchange-test", MFD_CLOEXEC)) {}
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd() const { return fd_; }
    void rewind() const { lseek(fd_, 0, SEEK_SET); }
    std::string bytes() const {
        std::string all(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
        pread(fd_, all.data(), all.size(), 0);
        return all;
    }

private:
    int fd_;
};

TetgenAnswer tetrahedronAnswer() {
    TetgenAnswer a;
    a.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    a.tetrahedra = {0, 1, 2, 3};
    a.faces = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    a.faceMarkers = {1, 2, 3, 4};
    a.edges = {0, 1, 1, 2};
    a.neighbours = {-1, -1, -1, -1};
    a.faceTetrahedra = {0, -1, 0, -1, -1, 0, 0, -1};
    return a;
}

TEST(TetgenExchange, AnAnswerReadsBackAsWritten) {
    MemoryFile file;
    const TetgenAnswer written = tetrahedronAnswer();
    ASSERT_TRUE(lattix::volume::writeAnswer(file.fd(), written));
    file.rewind();
    TetgenAnswer read;
    ASSERT_TRUE(lattix::volume::readAnswer(file.fd(), &read));
    EXPECT_EQ(read.points, written.points);
    EXPECT_EQ(read.tetrahedra, written.tetrahedra);
    EXPECT_EQ(read.faces, written.faces);
    EXPECT_EQ(read.faceMarkers, written.faceMarkers);
    EXPECT_EQ(read.edges, written.edges);
    EXPECT_EQ(read.neighbours, written.neighbours);
    EXPECT_EQ(read.faceTetrahedra, written.faceTetrahedra);
}

// An answer whose arrays are far larger than a pipe's buffer or the writer's gathering.
TetgenAnswer largeAnswer() {
    TetgenAnswer a;
    constexpr int kPoints = 40000, kTetrahedra = 120000;
    for (int p = 0; p < 3 * kPoints; ++p) a.points.push_back(0.5 * p);
    for (int t = 0; t < 4 * kTetrahedra; ++t) a.tetrahedra.push_back((7 * t) % kPoints);
    a.faces = {0, 1, 2};
    a.faceMarkers = {9};
    return a;
}

void expectSame(const TetgenAnswer& read, const TetgenAnswer& written) {
    EXPECT_EQ(read.points, written.points);
    EXPECT_EQ(read.tetrahedra, written.tetrahedra);
    EXPECT_EQ(read.faces, written.faces);
    EXPECT_EQ(read.faceMarkers, written.faceMarkers);
    EXPECT_EQ(read.edges, written.edges);
}

TEST(TetgenExchange, ALargeAnswerReadsBackFromAFileAtItsPositionAndFromAPipe) {
    const TetgenAnswer written = largeAnswer();
    {
        SCOPED_TRACE("memory file, the record after other bytes");
        MemoryFile file;
        const char before[] = "earlier bytes";
        ASSERT_EQ(write(file.fd(), before, sizeof before), static_cast<ssize_t>(sizeof before));
        ASSERT_TRUE(lattix::volume::writeAnswer(file.fd(), written));
        lseek(file.fd(), sizeof before, SEEK_SET);
        TetgenAnswer read;
        ASSERT_TRUE(lattix::volume::readAnswer(file.fd(), &read));
        expectSame(read, written);
    }
    {
        SCOPED_TRACE("pipe");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        bool wrote = false;
        std::thread writer([&] {
            wrote = lattix::volume::writeAnswer(ends[1], written);
            close(ends[1]);
        });
        TetgenAnswer read;
        const bool ok = lattix::volume::readAnswer(ends[0], &read);
        writer.join();
        close(ends[0]);
        EXPECT_TRUE(wrote);
        ASSERT_TRUE(ok);
        expectSame(read, written);
    }
}

// The helper writes a large mesh's lists one at a time: the stream of the seven arrays in
// order is the very record writeAnswer makes, and anything else is never taken for one.
TEST(TetgenExchange, AStreamedAnswerIsWholeOnlyWithItsSevenArraysInOrder) {
    using lattix::volume::ArrayView;
    const TetgenAnswer answer = tetrahedronAnswer();
    const std::vector<ArrayView<int32_t>> integers = {answer.tetrahedra,  answer.faces,
                                                      answer.faceMarkers, answer.edges,
                                                      answer.neighbours,  answer.faceTetrahedra};
    MemoryFile whole;
    ASSERT_TRUE(lattix::volume::writeAnswer(whole.fd(), answer));
    struct Case {
        const char* name;
        bool pointsFirst;  // the points before the integer arrays (else after them)
        size_t integers;   // how many of the integer arrays, in order
        bool extra;        // one array more at the end
        bool whole;        // a whole record is expected
    };
    const Case cases[] = {
        {"the seven in order", true, 6, false, true},
        {"the last array missing", true, 5, false, false},
        {"the points alone", true, 0, false, false},
        {"the points last", false, 6, false, false},
        {"an eighth array", true, 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        bool finished = false;
        {
            lattix::volume::AnswerStream stream(file.fd(), answer.code);
            if (c.pointsFirst) stream.add(ArrayView<double>(answer.points));
            for (size_t k = 0; k < c.integers; ++k) stream.add(integers[k]);
            if (!c.pointsFirst) stream.add(ArrayView<double>(answer.points));
            if (c.extra) stream.add(integers[0]);
            finished = stream.finish();
        }
        EXPECT_EQ(finished, c.whole);
        file.rewind();
        TetgenAnswer read;
        EXPECT_EQ(lattix::volume::readAnswer(file.fd(), &read), c.whole);
        if (c.whole) {
            EXPECT_EQ(file.bytes(), whole.bytes());
            expectSame(read, answer);
            EXPECT_EQ(read.neighbours, answer.neighbours);
            EXPECT_EQ(read.faceTetrahedra, answer.faceTetrahedra);
        }
    }
}

TEST(TetgenExchange, MalformedAnswersAreRefused) {
    struct Case {
        const char* name;
        std::function<void(TetgenAnswer&)> spoil;  // made before writing
        size_t cut;                                // bytes cut off the end after writing
    };
    const Case cases[] = {
        {"cut in the last array", [](TetgenAnswer&) {}, 3},
        {"cut to the tag", [](TetgenAnswer&) {}, 1000},
        {"point beyond the points", [](TetgenAnswer& a) { a.tetrahedra[3] = 4; }, 0},
        {"negative point", [](TetgenAnswer& a) { a.faces[0] = -1; }, 0},
        {"markers not one per face", [](TetgenAnswer& a) { a.faceMarkers.pop_back(); }, 0},
        {"half a tetrahedron", [](TetgenAnswer& a) { a.tetrahedra.resize(2); }, 0},
        {"neighbour beyond the tetrahedra", [](TetgenAnswer& a) { a.neighbours[1] = 1; }, 0},
        {"neighbour below none", [](TetgenAnswer& a) { a.neighbours[1] = -2; }, 0},
        {"neighbours not four per tetrahedron", [](TetgenAnswer& a) { a.neighbours.pop_back(); },
         0},
        {"face tetrahedra not two per face", [](TetgenAnswer& a) { a.faceTetrahedra.resize(6); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TetgenAnswer answer = tetrahedronAnswer();
        c.spoil(answer);
        MemoryFile written;
        ASSERT_TRUE(lattix::volume::writeAnswer(written.fd(), answer));
        std::string bytes = written.bytes();
        bytes.resize(bytes.size() > c.cut ? bytes.size() - c.cut : 0);
        MemoryFile file;
        ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        file.rewind();
        TetgenAnswer read;
        EXPECT_FALSE(lattix::volume::readAnswer(file.fd(), &read));
    }
}

}  // namespace
}  // namespace lattix_test
