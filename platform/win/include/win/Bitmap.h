// Device-independent bitmap pictures, as the host hands back a read-back of its view: 24 bits
// per pixel (blue, green, red), rows stored bottom row first, each row padded to a multiple of
// four bytes. Only what the engine reads of them: the header through GetObjectW.
#pragma once

#include "win/WinTypes.h"

/// The header GetObjectW gives for a bitmap.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;  ///< bytes of one row, padding included
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;  ///< the bottom row first
};

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

/// A new 24-bit picture of width x height pixels, all black; `bits` (when given) receives the
/// address of its rows. Null for a width or height below 1 or too large. Free it with
/// DeleteObject.
HBITMAP CreateDIBSection24(LONG width, LONG height, void** bits);

/// Frees a picture made by CreateDIBSection24; FALSE for null.
BOOL DeleteObject(HBITMAP bitmap);

/// Copies the picture's header into `buffer` when `size` is at least sizeof(BITMAP) and
/// returns the bytes copied; 0 for a null picture or a short buffer.
int GetObjectW(HBITMAP bitmap, int size, void* buffer);
