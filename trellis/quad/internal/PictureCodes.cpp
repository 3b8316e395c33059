/*
 * Collects the distinct selection codes under a window rectangle by mapping it to picture rows and
 * columns, clamping it there and reading the pixels; the set makes the result ascending and free
 * of repeats.
 */
#include "quad/internal/PictureCodes.h"

#include <algorithm>
#include <set>

namespace trellis_internal {

std::vector<uint32_t> SelectionCodesInRectangle(HBITMAP picture, int x0, int y0, int x1, int y1) {
    BITMAP header{};
    if (GetObjectW(picture, sizeof header, &header) != sizeof header || !header.bmBits ||
        header.bmBitsPixel != 24)
        return {};
    // Widens a click to one window pixel. At y 10 in a picture 400 high, y0 becomes 9 and rows 360
    // to 363 are read.
    if (y0 == y1) y0 = y1 - 1;
    if (x0 == x1) x1 = x1 + 1;
    const long long height = header.bmHeight, width = header.bmWidth;
    // The rectangle at four times the window's coordinates, clamped to the picture.
    const long long rowFirst = std::max(0LL, height - 4LL * std::max(y0, y1));
    const long long rowEnd = std::min(height, height - 4LL * std::min(y0, y1));
    const long long columnFirst = std::max(0LL, 4LL * std::min(x0, x1));
    const long long columnLast = std::min(width - 1, 4LL * std::max(x0, x1));
    std::set<uint32_t> codes;
    const auto* bytes = static_cast<const uint8_t*>(header.bmBits);
    for (long long row = rowFirst; row < rowEnd; ++row) {
        // Rows are stepped by bmWidthBytes because it includes the padding at the end of a row.
        const uint8_t* line = bytes + row * header.bmWidthBytes;
        for (long long column = columnFirst; column <= columnLast; ++column) {
            const uint8_t* p = line + 3 * column;
            const uint32_t code = p[0] * 65536u + p[1] * 256u + p[2];
            if (code) codes.insert(code);
        }
    }
    return std::vector<uint32_t>(codes.begin(), codes.end());
}

}  // namespace trellis_internal
