// The selection codes under a rectangle of the view, read from the host's read-back picture
// (a 24-bit bottom-up bitmap drawn at four times the window's resolution).
#pragma once

#include <cstdint>
#include <vector>

#include "win/Bitmap.h"

namespace trellis_internal {

/// The distinct non-black codes (blue 65536 + green 256 + red) of the pixels under the window
/// rectangle (x0, y0)-(x1, y1) (pixels, y downward): rows height - 4 max y up to, not
/// including, height - 4 min y counted from the bottom, and columns 4 min x to 4 max x, both
/// ends included. A click (x0 = x1, y0 = y1) reads 4 rows by 5 columns. Whatever falls outside
/// the picture is not read. Empty for a null picture.
std::vector<uint32_t> SelectionCodesInRectangle(HBITMAP picture, int x0, int y0, int x1, int y1);

}  // namespace trellis_internal
