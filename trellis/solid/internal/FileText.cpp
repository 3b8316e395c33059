// Locale-independent text of the volume-mesh files (see FileText.h).
#include "solid/internal/FileText.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdlib>

namespace solid_internal {

namespace {

// Appends the number of one conversion, padded on the left to `width`.
void AppendNumber(std::string& out, char conversion, int width, int precision,
                  const FormatArg& arg) {
    char buffer[400];
    char* end = buffer;
    switch (conversion) {
        case 'd':
            end = std::to_chars(buffer, buffer + sizeof buffer, arg.integer).ptr;
            break;
        case 'x':
            end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint32_t>(arg.integer),
                                16)
                      .ptr;
            break;
        case 'e':
            end = std::to_chars(buffer, buffer + sizeof buffer, arg.real,
                                std::chars_format::scientific, precision < 0 ? 6 : precision)
                      .ptr;
            break;
        default:
            end = std::to_chars(buffer, buffer + sizeof buffer, arg.real, std::chars_format::fixed,
                                precision < 0 ? 6 : precision)
                      .ptr;
            break;
    }
    const int length = static_cast<int>(end - buffer);
    if (width > length) out.append(static_cast<size_t>(width - length), ' ');
    out.append(buffer, end);
}

}  // namespace

void AppendFormatted(std::string& out, const char* pattern, std::initializer_list<FormatArg> args) {
    const FormatArg* next = args.begin();
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        if (p[1] == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        char* at = nullptr;
        const int width = static_cast<int>(std::strtol(p + 1, &at, 10));
        int precision = -1;
        if (*at == '.') precision = static_cast<int>(std::strtol(at + 1, &at, 10));
        while (*at == 'l') ++at;
        const char conversion = *at;
        const bool real = conversion == 'e' || conversion == 'f';
        const bool usable = next != args.end() && next->isReal == real &&
                            (real || conversion == 'd' || conversion == 'x');
        assert(usable && "format argument missing or of the wrong sort");
        if (usable) AppendNumber(out, conversion, width, precision, *next++);
        if (!*at) break;
        p = at;
    }
}

void WriteFormatted(std::FILE* stream, const char* pattern, std::initializer_list<FormatArg> args) {
    std::string line;
    AppendFormatted(line, pattern, args);
    std::fwrite(line.data(), 1, line.size(), stream);
}

CString CompanionPath(const CString& path, const wchar_t* extension) {
    const int dot = path.ReverseFind(L'.');
    const int folder = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return (dot > folder ? path.Left(dot) : path) + extension;
}

}  // namespace solid_internal
