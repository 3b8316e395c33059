// Buffered reading and writing of GMF files over POSIX file descriptors.
#include "internal/GmfStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gmf::internal {
namespace {

constexpr size_t kBufferSize = 1 << 18;

// True for the white space that separates the words of a text file.
inline bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A name beside `path` that no other writer of this process or another one uses.
std::string TemporaryName(const std::string& path, int attempt) {
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp%ld_%u_%d", static_cast<long>(getpid()),
                  counter.fetch_add(1), attempt);
    return path + suffix;
}

}  // namespace

GmfStream::~GmfStream() { Release(); }

void GmfStream::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_writing && !m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
    m_writing = false;
}

bool GmfStream::OpenRead(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Release();
        return false;
    }
    m_length = info.st_size;
    // A small file gets a buffer of its size: zeroing the whole buffer costs more than reading.
    m_buffer.resize(std::min<size_t>(kBufferSize, static_cast<size_t>(m_length) + 4096));
    return true;
}

bool GmfStream::OpenWrite(const std::string& path) {
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        std::string name = TemporaryName(path, attempt);
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = name;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (m_fd < 0) return false;
    m_target = path;
    m_writing = true;
    m_pending.reserve(kBufferSize);
    return true;
}

bool GmfStream::Commit() {
    bool ok = Flush() && !m_failed;
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    if (ok) ok = ::rename(m_temporary.c_str(), m_target.c_str()) == 0;
    if (ok) m_temporary.clear();
    Release();
    return ok;
}

bool GmfStream::CloseRead() {
    bool ok = !m_failed;
    Release();
    return ok;
}

bool GmfStream::Fill() {
    m_bufferStart += static_cast<int64_t>(m_bufferPos);
    m_bufferPos = 0;
    m_bufferLen = 0;
    for (;;) {
        ssize_t got = ::pread(m_fd, m_buffer.data(), m_buffer.size(), m_bufferStart);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) m_failed = true;
        if (got <= 0) return false;
        m_bufferLen = static_cast<size_t>(got);
        return true;
    }
}

bool GmfStream::Seek(int64_t offset) {
    if (offset < 0 || offset > m_length) return false;
    if (offset >= m_bufferStart && offset <= m_bufferStart + static_cast<int64_t>(m_bufferLen)) {
        m_bufferPos = static_cast<size_t>(offset - m_bufferStart);
    } else {
        m_bufferStart = offset;
        m_bufferPos = 0;
        m_bufferLen = 0;
    }
    return true;
}

bool GmfStream::ReadAcrossBuffers(void* target, size_t count) {
    auto* out = static_cast<unsigned char*>(target);
    while (count > 0) {
        if (m_bufferPos == m_bufferLen && !Fill()) return false;
        size_t take = std::min(count, m_bufferLen - m_bufferPos);
        std::memcpy(out, m_buffer.data() + m_bufferPos, take);
        m_bufferPos += take;
        out += take;
        count -= take;
    }
    return true;
}

GmfStream::Word GmfStream::ReadWord(char* word, size_t capacity, size_t* length) {
    size_t len = 0;
    bool inComment = false;
    for (;;) {
        if (m_bufferPos == m_bufferLen && !Fill()) break;
        unsigned char c = m_buffer[m_bufferPos];
        if (inComment) {
            ++m_bufferPos;
            if (c == '\n' || c == '\r') inComment = false;
            continue;
        }
        if (IsSpace(c)) {
            if (len > 0) break;
            ++m_bufferPos;
            continue;
        }
        if (len == 0 && c == '#') {
            inComment = true;
            ++m_bufferPos;
            continue;
        }
        if (len + 1 >= capacity) return Word::TooLong;
        word[len++] = static_cast<char>(c);
        ++m_bufferPos;
    }
    if (m_failed) return Word::Failed;
    word[len] = '\0';
    *length = len;
    return len > 0 ? Word::Ok : Word::End;
}

bool GmfStream::Flush() {
    size_t done = 0;
    while (done < m_pending.size()) {
        ssize_t put = ::write(m_fd, m_pending.data() + done, m_pending.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            m_failed = true;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    m_flushed += static_cast<int64_t>(m_pending.size());
    m_pending.clear();
    return true;
}

bool GmfStream::Write(const void* source, size_t count) {
    if (m_failed) return false;
    const auto* in = static_cast<const unsigned char*>(source);
    m_pending.insert(m_pending.end(), in, in + count);
    if (m_pending.size() >= kBufferSize) return Flush();
    return true;
}

bool GmfStream::WriteAt(int64_t offset, const void* source, size_t count) {
    if (m_failed) return false;
    if (offset < 0 || offset + static_cast<int64_t>(count) > WriteOffset()) {
        m_failed = true;
        return false;
    }
    // The bytes may have been handed to the system already, or still wait in the buffer.
    const auto* in = static_cast<const unsigned char*>(source);
    while (count > 0 && offset < m_flushed) {
        size_t part = static_cast<size_t>(std::min<int64_t>(count, m_flushed - offset));
        ssize_t put = ::pwrite(m_fd, in, part, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            m_failed = true;
            return false;
        }
        in += put;
        offset += put;
        count -= static_cast<size_t>(put);
    }
    if (count > 0) std::memcpy(m_pending.data() + (offset - m_flushed), in, count);
    return true;
}

}  // namespace gmf::internal
