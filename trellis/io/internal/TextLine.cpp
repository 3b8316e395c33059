#include "io/internal/TextLine.h"

#include <charconv>
#include <cstring>

#include "io/internal/PrintfNumber.h"

namespace trellis_internal {

TextLine& TextLine::Text(const char* text) {
    m_line += text;
    return *this;
}

TextLine& TextLine::Blanks(int count) {
    if (count > 0) m_line.append(static_cast<size_t>(count), ' ');
    return *this;
}

TextLine& TextLine::Int(int64_t value, int width, Align align) {
    char buffer[32];
    const auto put = std::to_chars(buffer, buffer + sizeof buffer, value);
    Field(buffer, put.ptr, width, align);
    return *this;
}

TextLine& TextLine::Fixed(double value, int precision, int width, Align align) {
    char buffer[kPrintfNumberRoom];
    const char* end = PrintFixed(buffer, value, precision);
    Field(buffer, end ? end : buffer, width, align);
    if (!end) m_overflow = true;
    return *this;
}

TextLine& TextLine::Scientific(double value, int precision, int width, Align align) {
    char buffer[kPrintfNumberRoom];
    const char* end = PrintScientific(buffer, value, precision);
    Field(buffer, end ? end : buffer, width, align);
    if (!end) m_overflow = true;
    return *this;
}

bool TextLine::Write(std::FILE* stream) {
    const bool ok = std::fwrite(m_line.data(), 1, m_line.size(), stream) == m_line.size();
    m_line.clear();
    m_overflow = false;
    return ok;
}

void TextLine::AppendTo(std::string& out) {
    out += m_line;
    m_line.clear();
    m_overflow = false;
}

void TextLine::Field(const char* begin, const char* end, int width, Align align) {
    const int length = static_cast<int>(end - begin);
    if (length > width && width > 0) m_overflow = true;
    const int pad = width > length ? width - length : 0;
    if (align == Align::kRight) Blanks(pad);
    m_line.append(begin, end);
    if (align == Align::kLeft) Blanks(pad);
}

}  // namespace trellis_internal
