// Text lines of the volume-mesh files in the forms printf gives in the "C" locale, whatever
// the process locale is: the numbers are produced by std::to_chars and its exact fast paths
// (io/internal/PrintfNumber.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "mfc/String.h"

namespace solid_internal {

/// One argument of AppendFormatted: an integer or a real.
struct FormatArg {
    FormatArg(int v) : integer(v) {}
    FormatArg(unsigned v) : integer(v) {}
    FormatArg(long long v) : integer(v) {}
    FormatArg(double v) : real(v), isReal(true) {}
    long long integer = 0;
    double real = 0.0;
    bool isReal = false;
};

/// Appends `pattern` to `out` with each conversion replaced by the next argument. Conversions
/// are printf's "%[width][.precision][l]c" for c = d (integer), x (lower-case hexadecimal of
/// the integer's low 32 bits), e and f (reals; precision 6 when none is given), right-aligned
/// in the width; "%%" is a percent sign. A conversion without an argument (or an argument of
/// the other sort) is a programming error: it asserts, and writes nothing for it.
void AppendFormatted(std::string& out, const char* pattern, std::initializer_list<FormatArg> args);

/// Writes AppendFormatted's text of one pattern to the stream (with one fwrite for a line of
/// up to a kilobyte).
void WriteFormatted(std::FILE* stream, const char* pattern, std::initializer_list<FormatArg> args);

/// A companion file's path: `path` cut at its last "." (a "." inside a folder name does not
/// count; none: the whole path) + `extension` (with its dot).
CString CompanionPath(const CString& path, const wchar_t* extension);

}  // namespace solid_internal
