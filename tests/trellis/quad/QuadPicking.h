// Synthetic read-back pictures for the quad selection tools: 24-bit bottom-up bitmaps whose
// pixels carry selection codes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "win/Bitmap.h"

namespace quadtest {

/// A picture freed with the object.
class Picture {
public:
    Picture(int width, int height) : m_bitmap(CreateDIBSection24(width, height, &m_bits)) {
        EXPECT_NE(m_bitmap, nullptr);
        GetObjectW(m_bitmap, sizeof m_header, &m_header);
    }
    ~Picture() { DeleteObject(m_bitmap); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HBITMAP& Handle() { return m_bitmap; }
    int Width() const { return m_header.bmWidth; }
    int Height() const { return m_header.bmHeight; }
    /// The pixel of `row` (from the bottom) and `column`.
    uint8_t* Pixel(int row, int column) {
        return static_cast<uint8_t*>(m_bits) + row * m_header.bmWidthBytes + 3 * column;
    }
    /// Stores code (blue 65536 + green 256 + red) at the pixel.
    void SetCode(int row, int column, uint32_t code) {
        uint8_t* p = Pixel(row, column);
        p[0] = (code >> 16) & 0xFF, p[1] = (code >> 8) & 0xFF, p[2] = code & 0xFF;
    }

private:
    void* m_bits = nullptr;
    HBITMAP m_bitmap;
    BITMAP m_header{};
};

}  // namespace quadtest
