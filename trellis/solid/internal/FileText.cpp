// Locale-independent text of the volume-mesh files (see FileText.h).
#include "solid/internal/FileText.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

#include "io/internal/PrintfNumber.h"

namespace solid_internal {

namespace {

// The text of one pattern, gathered in a buffer on the stack and handed on in a few pieces
// (a string's or a stream's own appends cost a call each).
class Staging {
public:
    explicit Staging(std::string* text) : m_text(text) {}
    explicit Staging(std::FILE* stream) : m_stream(stream) {}
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    /// A place for `count` more characters (at most kRoom); Advance then marks their end.
    char* Reserve(size_t count) {
        if (count > static_cast<size_t>(m_end - m_at)) Flush();
        return m_at;
    }
    void Advance(char* end) { m_at = end; }
    void Put(const char* text, size_t count) {
        if (count > kRoom / 2) {
            Flush();
            Hand(text, count);
            return;
        }
        std::memcpy(Reserve(count), text, count);
        m_at += count;
    }
    /// Hands on what is gathered.
    void Flush() {
        Hand(m_buffer, static_cast<size_t>(m_at - m_buffer));
        m_at = m_buffer;
    }

    static constexpr size_t kRoom = 1024;

private:
    void Hand(const char* text, size_t count) {
        if (count == 0) return;
        if (m_text)
            m_text->append(text, count);
        else
            std::fwrite(text, 1, count, m_stream);
    }

    std::string* m_text = nullptr;
    std::FILE* m_stream = nullptr;
    char m_buffer[kRoom];
    char* m_at = m_buffer;
    char* const m_end = m_buffer + kRoom;
};

// The number of one conversion, padded on the left to `width`.
void PutNumber(Staging& out, char conversion, int width, int precision, const FormatArg& arg) {
    char spill[trellis_internal::kPrintfNumberRoom];
    const size_t room = trellis_internal::kPrintfNumberRoom;
    // A field wider than the staging buffer is made aside.
    const bool aside = static_cast<size_t>(width) > Staging::kRoom - room;
    char* const begin = aside ? spill : out.Reserve(room + static_cast<size_t>(width));
    char* end = begin;
    switch (conversion) {
        case 'd':
            end = std::to_chars(begin, begin + room, arg.integer).ptr;
            break;
        case 'x':
            end = std::to_chars(begin, begin + room, static_cast<uint32_t>(arg.integer), 16).ptr;
            break;
        case 'e':
            end = trellis_internal::PrintScientific(begin, arg.real, precision < 0 ? 6 : precision);
            break;
        default:
            end = trellis_internal::PrintFixed(begin, arg.real, precision < 0 ? 6 : precision);
            break;
    }
    if (!end) end = begin;
    const int length = static_cast<int>(end - begin);
    if (aside) {
        for (int k = length; k < width; ++k) out.Put(" ", 1);
        out.Put(begin, static_cast<size_t>(length));
        return;
    }
    if (width > length) {
        const size_t pad = static_cast<size_t>(width - length);
        std::memmove(begin + pad, begin, static_cast<size_t>(length));
        std::memset(begin, ' ', pad);
        end += pad;
    }
    out.Advance(end);
}

// The decimal digits at `at` as a number (0 when there are none); `at` moves past them. The
// patterns are our own literals: no sign, no overflow to fear.
int ReadCount(const char*& at) {
    int value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) value = 10 * value + (*at - '0');
    return value;
}

// The text of the pattern with its conversions replaced, into `out` (see AppendFormatted).
void Format(Staging& out, const char* pattern, std::initializer_list<FormatArg> args) {
    const FormatArg* next = args.begin();
    const char* p = pattern;
    for (;;) {
        // The literal text up to the next conversion, in one piece.
        const char* run = p;
        while (*p && *p != '%') ++p;
        if (p > run) out.Put(run, static_cast<size_t>(p - run));
        if (!*p) break;
        if (p[1] == '%') {
            out.Put("%", 1);
            p += 2;
            continue;
        }
        const char* at = p + 1;
        const int width = ReadCount(at);
        int precision = -1;
        if (*at == '.') precision = ReadCount(++at);
        while (*at == 'l') ++at;
        const char conversion = *at;
        const bool real = conversion == 'e' || conversion == 'f';
        const bool usable = next != args.end() && next->isReal == real &&
                            (real || conversion == 'd' || conversion == 'x');
        assert(usable && "format argument missing or of the wrong sort");
        if (usable) PutNumber(out, conversion, width, precision, *next++);
        if (!*at) break;
        p = at + 1;
    }
    out.Flush();
}

}  // namespace

void AppendFormatted(std::string& out, const char* pattern, std::initializer_list<FormatArg> args) {
    Staging staging(&out);
    Format(staging, pattern, args);
}

void WriteFormatted(std::FILE* stream, const char* pattern, std::initializer_list<FormatArg> args) {
    Staging staging(stream);
    Format(staging, pattern, args);
}

CString CompanionPath(const CString& path, const wchar_t* extension) {
    const int dot = path.ReverseFind(L'.');
    const int folder = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return (dot > folder ? path.Left(dot) : path) + extension;
}

}  // namespace solid_internal
