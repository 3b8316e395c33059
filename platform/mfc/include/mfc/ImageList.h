// Image lists and icons of the class library, kept as pixels: an icon is a square image of
// 0xAARRGGBB words that its owner destroys with DestroyIcon.
#pragma once

#include <cstdint>
#include <vector>

#include "win/WinTypes.h"

struct HICON__ {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  ///< row by row
};
using HICON = HICON__*;

/// A new icon of the given size and pixels (width x height words); null for a size below 1 or
/// missing pixels.
HICON CreateIconFromPixels(int width, int height, const uint32_t* pixels);
/// Frees the icon; FALSE for null.
BOOL DestroyIcon(HICON icon);

/// \name Drawing styles
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
public:
    /// A list of images of cx x cy pixels; the flags and growth are accepted and unused.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    /// Appends a copy of the icon, scaled to the list's size by nearest pixel; the index of
    /// the new image, -1 for null or a list not created.
    int Add(HICON icon);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    /// A new icon of image `index` (normal style); the caller destroys it. Null for an index
    /// outside the list.
    HICON ExtractIcon(int index) const;
    BOOL DeleteImageList();

private:
    int m_cx = 0;
    int m_cy = 0;
    bool m_created = false;
    std::vector<std::vector<uint32_t>> m_images;
};
