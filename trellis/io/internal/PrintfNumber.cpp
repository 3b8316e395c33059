// printf's real conversions, exact (see PrintfNumber.h).
#include "io/internal/PrintfNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace trellis_internal {

namespace {

using Wide = unsigned __int128;

// Largest power of ten the fast path scales by: M * 10^22 < 2^53 * 2^73.1 stays below 2^127.
constexpr int kMaxScale = 22;

// 10^0 .. 10^kMaxScale.
struct Powers {
    Wide ten[kMaxScale + 1];
    constexpr Powers() : ten() {
        ten[0] = 1;
        for (int k = 1; k <= kMaxScale; ++k) ten[k] = ten[k - 1] * 10;
    }
};
constexpr Powers kPowers;

// 10^-30 .. 10^30 as the nearest doubles (the compiler rounds the literals): only to guess a
// decimal exponent.
constexpr double kRealPowers[61] = {
    1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18,
    1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
    1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28,
    1e29, 1e30};

// A finite, normal double as M * 2^e with M of 53 bits; false for zero, subnormals,
// infinities and NaN (left to std::to_chars).
bool Decompose(double value, uint64_t* mantissa, int* exponent, bool* negative) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return false;
    *negative = (bits >> 63) != 0;
    *mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    *exponent = biased - 1075;
    return true;
}

// q = M * 2^e * 10^scale rounded to the nearest integer, ties to even, exactly; false when
// the product leaves 128 bits or q leaves 64 (the caller then takes the slow road).
bool ScaledRound(uint64_t mantissa, int exponent, int scale, uint64_t* q) {
    if (scale < 0 || scale > kMaxScale || exponent >= 0 || exponent <= -128) return false;
    const Wide product = Wide{mantissa} * kPowers.ten[scale];
    const int shift = -exponent;
    Wide whole = product >> shift;
    const Wide rest = product - (whole << shift);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    if (whole >> 64) return false;
    *q = static_cast<uint64_t>(whole);
    return true;
}

// The slow road: std::to_chars, whose text is printf's.
char* Slow(char* at, double value, std::chars_format form, int precision) {
    const auto put = std::to_chars(at, at + kPrintfNumberRoom, value, form, precision);
    return put.ec == std::errc() ? put.ptr : nullptr;
}

// `value`'s digits, zero-padded on the left to `width`.
char* PutPadded(char* at, uint64_t value, int width) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    for (int k = length; k < width; ++k) *at++ = '0';
    std::memcpy(at, digits, static_cast<size_t>(length));
    return at + length;
}

}  // namespace

char* PrintScientific(char* at, double value, int precision) {
    uint64_t mantissa;
    int exponent;
    bool negative;
    if (precision < 0 || precision > 17 || !Decompose(value, &mantissa, &exponent, &negative))
        return Slow(at, value, std::chars_format::scientific, precision);
    // |value| lies in [2^(e+52), 2^(e+53)): its decimal exponent is floor(log10) of the low
    // end or one more, told apart by the nearest double of the power of ten (a guess that
    // can miss at the power itself, as rounding can carry the exponent one further: each
    // miss scales afresh).
    int decimal = ((exponent + 52) * 78913) >> 18;
    if (decimal >= -30 && decimal < 30 && std::fabs(value) >= kRealPowers[decimal + 31])
        ++decimal;
    uint64_t q = 0;
    bool found = false;
    for (int tries = 0; tries < 3 && !found; ++tries) {
        if (!ScaledRound(mantissa, exponent, precision - decimal, &q))
            return Slow(at, value, std::chars_format::scientific, precision);
        if (q >= static_cast<uint64_t>(kPowers.ten[precision + 1]))
            ++decimal;
        else if (q < static_cast<uint64_t>(kPowers.ten[precision]))
            --decimal;
        else
            found = true;
    }
    if (!found) return Slow(at, value, std::chars_format::scientific, precision);
    if (negative) *at++ = '-';
    char digits[24] = {};
    std::to_chars(digits, digits + sizeof digits, q);
    *at++ = digits[0];
    if (precision > 0) {
        *at++ = '.';
        std::memcpy(at, digits + 1, static_cast<size_t>(precision));
        at += precision;
    }
    *at++ = 'e';
    *at++ = decimal < 0 ? '-' : '+';
    return PutPadded(at, static_cast<uint64_t>(decimal < 0 ? -decimal : decimal), 2);
}

char* PrintFixed(char* at, double value, int precision) {
    uint64_t mantissa, q;
    int exponent;
    bool negative;
    if (precision < 0 || precision > 19 || !Decompose(value, &mantissa, &exponent, &negative) ||
        !ScaledRound(mantissa, exponent, precision, &q))
        return Slow(at, value, std::chars_format::fixed, precision);
    if (negative) *at++ = '-';
    const uint64_t unit = static_cast<uint64_t>(kPowers.ten[precision]);
    at = std::to_chars(at, at + 24, q / unit).ptr;
    if (precision == 0) return at;
    *at++ = '.';
    return PutPadded(at, q % unit, precision);
}

}  // namespace trellis_internal
