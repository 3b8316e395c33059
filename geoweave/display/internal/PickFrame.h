// The picking frame shared by the pickers: the candidates in picking order, the colour code
// of a face number, and the scan of a colour-coded picture.
#pragma once

#include <cstdint>
#include <vector>

#include "mfc/Array.h"

class CSurfaceData;

namespace display_internal {

/// The largest number a colour code can carry (255 cubed).
constexpr int kLargestColourCode = 16581375;

/// The colour code of number m (1 to kLargestColourCode): every component 1 to 255, blue
/// running fastest. False, `rgb` untouched, for a number outside that range.
inline bool EncodeColourCode(int m, uint8_t rgb[3]) {
    if (m < 1 || m > kLargestColourCode) return false;
    rgb[2] = static_cast<uint8_t>((m - 1) % 255 + 1);
    rgb[1] = static_cast<uint8_t>((m - 1) / 255 % 255 + 1);
    rgb[0] = static_cast<uint8_t>((m - 1) / 65025 + 1);
    return true;
}

/// The number a colour codes; 0 when a component is 0 (the background is never a code).
inline int DecodeColourCode(uint8_t r, uint8_t g, uint8_t b) {
    if (r == 0 || g == 0 || b == 0) return 0;
    return (r * 255 + g - 256) * 255 + b;
}

/// The candidates in picking order: those whose domain code is negative or odd, then the
/// mould blocks (even codes from 0), each group in array order.
std::vector<CSurfaceData*> PickingOrder(CArray<CSurfaceData*>& objects);

/// The number of faces a candidate contributes (its face map's extent; 0 without a shape).
int CandidateFaceCount(const CSurfaceData* object);

/// The distinct numbers from 1 to `largest` coded in a picture of `width` x `height` RGB
/// pixels (rows packed), in order of first appearance. A pixel on the picture's border counts
/// only when a neighbour inside the picture carries the same code, so that a colour mixed at
/// the edge of the read is not taken for a face.
std::vector<int> CodesInPicture(const std::vector<uint8_t>& rgb, int width, int height,
                                int largest);

/// Sets (or with key flags 8 exactly, clears) the selected flag of face number m.
void MarkFaceNumber(CArray<CSurfaceData*>& objects, int m, unsigned int keyFlags);

}  // namespace display_internal
