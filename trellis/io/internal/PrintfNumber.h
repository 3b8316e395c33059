// Reals in the text forms printf gives them in the "C" locale ("%.<p>e", "%.<p>f"), whatever
// the process locale is. The mesh files hold hundreds of thousands of them, so the common
// case (a coordinate of a few significant digits' size) is computed exactly in 128-bit
// integers; the rest goes through std::to_chars, which gives the same text more slowly.
#pragma once

#include <cstddef>

namespace trellis_internal {

/// Room a caller gives the functions below: any double in fixed notation (309 integer
/// digits) with a precision of up to 80.
constexpr size_t kPrintfNumberRoom = 400;

/// Writes `value` as "%.<precision>e" would (mantissa, "e", sign, at least two exponent
/// digits; ties of the exact binary value to even) at `at`, which has kPrintfNumberRoom
/// characters; returns the end of the text, or null when it does not fit.
char* PrintScientific(char* at, double value, int precision);

/// Writes `value` as "%.<precision>f" would, as PrintScientific does.
char* PrintFixed(char* at, double value, int precision);

}  // namespace trellis_internal
