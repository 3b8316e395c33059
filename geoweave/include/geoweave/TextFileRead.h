// CTextFileRead: reads a text file line by line as wide text, whatever its encoding.
//
// The encoding comes from the byte-order mark (FF FE UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8),
// which is consumed. A file without a mark whose first two bytes hold exactly one zero byte is
// UTF-16 without a mark (the zero byte says which order); anything else is 8-bit text in the
// code page (UTF-8 here), read from its first byte. Lines end at CR LF, a lone LF or a lone CR;
// the terminator is not part of the line. Characters outside the basic plane (UTF-16 surrogate
// pairs, four-byte UTF-8) become one wide character; malformed sequences become U+FFFD.
//
// A file that cannot be opened leaves the reader closed with IsEof() true; nothing is thrown.
#pragma once

#include <cstdint>
#include <string>

#include "geoweave/TextFileBase.h"

class CString;

class CTextFileRead : public CTextFileBase {
public:
    /// Opens `path` for reading (others may read, not write) and detects the encoding.
    explicit CTextFileRead(const wchar_t* path);
    /// Reads from the caller's open file (never closed here), from its start.
    explicit CTextFileRead(CFile* file);

    /// The next line. After the last line end one more, empty, line is returned and IsEof()
    /// becomes true; from then on the call returns false and leaves `line` untouched. In the
    /// CString form a NUL character ends the text returned for its line.
    bool ReadLine(CString& line);
    bool ReadLine(std::wstring& line);

    /// Where the last byte read sits in the file (0 is the first byte); -1 before any read.
    int32_t GetBytePosition() const;

private:
    // Chooses the encoding from the first bytes and consumes the mark.
    void DetectEncoding();
    // Back to the first byte of the file with an empty buffer.
    void Rewind();
    uint8_t TakeByte();
    // One code unit: a byte of 8-bit text or a 16-bit unit of UTF-16, or the held line end.
    uint32_t TakeUnit();

    bool m_charHeld = false;
    bool m_firstLine = true;
    uint32_t m_heldChar = 0;
    int64_t m_bufferStart = 0;  ///< file offset of the first byte of the buffer
};
