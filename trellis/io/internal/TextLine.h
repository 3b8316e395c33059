// Text lines of the mesh files built in a buffer and written whole. Numbers take the forms
// printf gives them in the "C" locale ("%d", "%.6lf", "%.8le"...) whatever the process locale
// is, because they are produced by std::to_chars and its exact fast paths (PrintfNumber.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace trellis_internal {

class TextLine {
public:
    /// Alignment of a number in a field of a given width.
    enum class Align { kLeft, kRight };

    /// \name Appending
    /// `width` is a printf field width: a shorter item is padded with blanks on the side away
    /// from `align`; a longer one is written whole and counted as an overflow.
    TextLine& Text(const char* text);
    /// Blanks.
    TextLine& Blanks(int count);
    /// "%d" (or "%-16d" with width 16 and left alignment).
    TextLine& Int(int64_t value, int width = 0, Align align = Align::kRight);
    /// "%.<precision>lf".
    TextLine& Fixed(double value, int precision, int width = 0, Align align = Align::kRight);
    /// "%.<precision>le": mantissa, "e", sign and at least two exponent digits.
    TextLine& Scientific(double value, int precision, int width = 0, Align align = Align::kRight);

    /// \name Output
    /// True when an item was wider than its field since the last Write: columns of a
    /// fixed-column card would be shifted.
    bool Overflowed() const { return m_overflow; }
    /// Writes the line to the stream and starts an empty one; false when the stream reported
    /// an error.
    bool Write(std::FILE* stream);
    /// Appends the line to `out` and starts an empty one: lines gathered so are written in one
    /// go, where a write per line costs a stream lock and call each.
    void AppendTo(std::string& out);

private:
    void Field(const char* begin, const char* end, int width, Align align);

    std::string m_line;
    bool m_overflow = false;
};

}  // namespace trellis_internal
