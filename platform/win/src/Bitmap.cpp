/*
 * Keeps 24-bit images in zero-filled memory owned by the handle. The pixel pointer given out at
 * creation and the one in the header that GetObjectW copies out both point into that memory, so
 * they end with DeleteObject.
 */
#include "win/Bitmap.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

struct HBITMAP__ {
    BITMAP header{};
    std::vector<BYTE> rows;
};

HBITMAP CreateDIBSection24(LONG width, LONG height, void** bits) {
    if (bits) *bits = nullptr;
    if (width < 1 || height < 1) return nullptr;
    // Each row is padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
    const long long stride = (3LL * width + 3) / 4 * 4;
    if (stride > std::numeric_limits<LONG>::max() ||
        stride * height > std::numeric_limits<int>::max())
        return nullptr;
    auto* bitmap = new (std::nothrow) HBITMAP__;
    if (!bitmap) return nullptr;
    bitmap->rows.assign(static_cast<size_t>(stride * height), 0);
    bitmap->header = {0, width, height, static_cast<LONG>(stride), 1, 24, bitmap->rows.data()};
    if (bits) *bits = bitmap->rows.data();
    return bitmap;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (!bitmap) return FALSE;
    delete bitmap;
    return TRUE;
}

int GetObjectW(HBITMAP bitmap, int size, void* buffer) {
    if (!bitmap || !buffer || size < static_cast<int>(sizeof(BITMAP))) return 0;
    std::memcpy(buffer, &bitmap->header, sizeof(BITMAP));
    return static_cast<int>(sizeof(BITMAP));
}
