#include "io/internal/TextScanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "win/WinApi.h"

namespace trellis_internal {

namespace {

constexpr size_t kBufferSize = size_t(1) << 20;
// Longest number token read; longer ones are malformed input, not numbers.
constexpr size_t kMaxToken = 512;

// White space as formatted extraction knows it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Parses an integer of type T from [first, last): true with `next` after it.
template <typename T>
bool ParseInteger(const char* first, const char* last, T& value, const char*& next) {
    if (first < last && *first == '+') {
        ++first;
        if (first < last && (*first == '+' || *first == '-')) return false;
    }
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc()) return false;
    next = result.ptr;
    return true;
}

}  // namespace

TextScanner::~TextScanner() {
    if (m_file) std::fclose(m_file);
}

bool TextScanner::Open(const CString& path) {
    if (m_file) return false;
    m_file = std::fopen(win::NativePath(path.str()).c_str(), "rb");
    if (!m_file) return false;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        const long size = std::ftell(m_file);
        m_fileSize = size > 0 ? size : 0;
    }
    std::fseek(m_file, 0, SEEK_SET);
    // A small file gets a buffer of its size: zeroing a megabyte costs more than reading it.
    const size_t wanted = m_fileSize > 0 && static_cast<uint64_t>(m_fileSize) < kBufferSize
                              ? std::max(static_cast<size_t>(m_fileSize) + 1, 2 * kMaxToken)
                              : kBufferSize;
    m_buffer.resize(wanted);
    return true;
}

size_t TextScanner::Fill(size_t want) {
    if (m_end - m_pos >= want || m_eof || !m_file) return m_end - m_pos;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_consumed += static_cast<int64_t>(m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    while (m_end < m_buffer.size() && m_end < want) {
        const size_t got = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
        if (got == 0) {
            m_eof = true;
            break;
        }
        m_end += got;
    }
    return m_end - m_pos;
}

bool TextScanner::AtEnd() { return Fill(1) == 0; }

bool TextScanner::ReadLine(std::string& line) {
    line.clear();
    if (Fill(1) == 0) return false;
    for (;;) {
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_end;
        const char* stop = begin;
        while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
        line.append(begin, stop);
        m_pos += static_cast<size_t>(stop - begin);
        if (stop < end) break;
        if (Fill(1) == 0) return true;  // the last line has no line end
    }
    const char ending = m_buffer[m_pos++];
    if (ending == '\r' && Fill(1) > 0 && m_buffer[m_pos] == '\n') ++m_pos;
    return true;
}

void TextScanner::SkipLine() {
    while (Fill(1) > 0) {
        while (m_pos < m_end) {
            const char c = m_buffer[m_pos++];
            if (c == '\n') return;
            if (c == '\r') {
                if (Fill(1) > 0 && m_buffer[m_pos] == '\n') ++m_pos;
                return;
            }
        }
    }
}

void TextScanner::SkipSpace() {
    while (Fill(1) > 0) {
        while (m_pos < m_end && IsSpace(m_buffer[m_pos])) ++m_pos;
        if (m_pos < m_end) return;
    }
}

bool TextScanner::Token(const char*& first, const char*& last) {
    SkipSpace();
    const size_t available = Fill(kMaxToken);
    if (available == 0) return false;
    first = m_buffer.data() + m_pos;
    last = first;
    const char* end = first + available;
    while (last < end && !IsSpace(*last)) ++last;
    return true;
}

bool TextScanner::NextInt(int32_t& value) {
    const char *first, *last, *next;
    if (!Token(first, last) || !ParseInteger(first, last, value, next)) return false;
    m_pos += static_cast<size_t>(next - first);
    return true;
}

bool TextScanner::NextInt64(int64_t& value) {
    const char *first, *last, *next;
    if (!Token(first, last) || !ParseInteger(first, last, value, next)) return false;
    m_pos += static_cast<size_t>(next - first);
    return true;
}

bool TextScanner::NextDouble(double& value) {
    const char *first, *last;
    if (!Token(first, last)) return false;
    const char* start = first;
    if (start < last && *start == '+') ++start;
    if (start < last && (*start == '+' || *start == '-') && start != first) return false;
    double parsed = 0.0;
    const auto result = std::from_chars(start, last, parsed, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(parsed)) return false;
    value = parsed;
    m_pos += static_cast<size_t>(result.ptr - first);
    return true;
}

}  // namespace trellis_internal
