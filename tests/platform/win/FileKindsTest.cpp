// What a job may read and what it may replace: regular files only, whatever else stands at
// the path (a folder, a FIFO, a device, a socket, or a link to one).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "win/FileKinds.h"
#include "win/ReplacementFile.h"

namespace {

namespace fs = std::filesystem;

// A folder holding one node of every kind, and links to some.
class FileKinds : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "filekinds-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        std::ofstream(base / "file") << "twelve bytes";
        fs::create_directory(base / "folder");
        ASSERT_EQ(::mkfifo((base / "fifo").c_str(), 0600), 0);
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (base / "socket").c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        fs::create_symlink(base / "file", base / "to-file");
        fs::create_symlink("/dev/null", base / "to-device");
        fs::create_symlink(base / "fifo", base / "to-fifo");
        fs::create_symlink(base / "nothing", base / "dangling");
    }
    void TearDown() override {
        ::close(socketFd);
        fs::remove_all(base);
    }
    std::string At(const char* name) const { return (base / name).string(); }

    fs::path base;
    int socketFd = -1;
};

TEST_F(FileKinds, OnlyARegularFileIsReadAndAtMostItsSize) {
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {At("file"), ""},
        {At("to-file"), ""},
        {At("folder"), "a folder, not a file"},
        {At("fifo"), "a FIFO, not a file"},
        {At("to-fifo"), "a FIFO, not a file"},
        {At("socket"), "a socket, not a file"},
        {"/dev/zero", "a device, not a file"},
        {At("to-device"), "a device, not a file"},
        {At("nothing"), "no such file"},
        {At("dangling"), "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(win::NotARegularFile(c.path), c.why);
        std::uint64_t size = 0;
        std::string why;
        // A FIFO without a writer must not block the open.
        const auto start = std::chrono::steady_clock::now();
        const int fd = win::OpenRegularFile(c.path, &size, &why);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        if (c.why.empty()) {
            ASSERT_GE(fd, 0) << why;
            EXPECT_EQ(size, 12u);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(why, c.why);
        }
    }
}

TEST_F(FileKinds, OnlyAFileOrAFreeNameIsReplaced) {
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {At("file"), ""},
        {At("to-file"), ""},
        {At("nothing"), ""},
        {At("dangling"), ""},
        {At("folder"), "a folder of that name is in the way"},
        {At("fifo"), "a FIFO of that name is in the way"},
        {At("socket"), "a socket of that name is in the way"},
        {"/dev/full", "a device of that name is in the way"},
        {At("to-device"), "a link to a device is in the way"},
        {At("to-fifo"), "a link to a FIFO is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(win::NotReplaceable(c.path), c.why);
    }
    // The replacement file refuses before creating anything, and the FIFO stays one.
    std::string temporary;
    EXPECT_EQ(win::CreateReplacementFile(At("fifo"), temporary), nullptr);
    EXPECT_TRUE(temporary.empty());
    EXPECT_TRUE(fs::is_fifo(base / "fifo"));
    // No temporary file left beside it: the eight nodes of the fixture only.
    EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 8);
}

// A FIFO put in the target's place while the file was written is not replaced either.
TEST_F(FileKinds, ACommitRefusesATargetThatBecameAFifo) {
    std::string temporary;
    std::FILE* file = win::CreateReplacementFile(At("late"), temporary);
    ASSERT_NE(file, nullptr);
    std::fputs("data", file);
    ASSERT_EQ(::mkfifo(At("late").c_str(), 0600), 0);
    EXPECT_FALSE(win::CommitReplacementFile(file, temporary, At("late"), false));
    EXPECT_TRUE(fs::is_fifo(base / "late"));
    EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
