// The exact real conversions against the C library's printf, on values chosen where a fast
// path goes wrong first: ties of the exact binary value, rounding that carries into a new
// decimal exponent, the edges of the 128-bit range, zeros, subnormals and non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "io/internal/PrintfNumber.h"

namespace {

using trellis_internal::PrintFixed;
using trellis_internal::PrintScientific;

// printf's text of one conversion ("e" or "f") with a precision.
std::string Printf(char conversion, int precision, double value) {
    char text[512];
    const char pattern[] = {'%', '.', '*', conversion, '\0'};
    std::snprintf(text, sizeof text, pattern, precision, value);
    return text;
}

std::string Ours(char conversion, int precision, double value) {
    char text[trellis_internal::kPrintfNumberRoom];
    char* end = conversion == 'e' ? PrintScientific(text, value, precision)
                                  : PrintFixed(text, value, precision);
    return end ? std::string(text, end) : std::string("(no room)");
}

// Both conversions at every precision up to 20 against printf.
void ExpectAsPrintf(double value) {
    for (int precision = 0; precision <= 20; ++precision)
        for (char conversion : {'e', 'f'})
            ASSERT_EQ(Ours(conversion, precision, value), Printf(conversion, precision, value))
                << "%." << precision << conversion << " of " << std::hexfloat << value;
}

TEST(PrintfNumberTest, TrickyValuesReadAsPrintfGivesThem) {
    const double tricky[] = {
        0.0, -0.0, 1.0, -1.0,
        // Exact binary ties: to even at the last kept digit.
        0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.0625, 2.6875, 1e9 + 0.5,
        // Rounding that carries into the next decimal exponent (9.99... -> 1.0e+01).
        9.9999999995, 9.99999999949, 99.5, 0.0999999999, 999999999.5, 9.5, 0.95,
        // Near but not at a tie: the exact value decides, not its shortest text.
        0.000123456785, 1.000000005, 1.0000000050000001, 2.675, 1.005, 0.045,
        // Millimetre coordinates as the files carry them, in centimetres.
        12.7 * 0.1, -3.3 * 0.1, 1e-3 * 0.1, 123.456 * 0.1,
        // Decimal exponents of one, two and three digits either way; the 128-bit edges.
        1e-5, 1e-9, 1e-14, 1.5e-15, 1e-21, 1e21, 1e22, 1e23, 123456789.0, 4503599627370496.0,
        9007199254740991.0, 18446744073709551615.0, 1.8446744073709552e19, 1e100, -1e-100,
        // Subnormal, smallest normal, largest, tiny negatives printed as "-0.000000".
        5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1e-300, -4e-7,
        // Non-finite.
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()};
    for (double value : tricky) ExpectAsPrintf(value);
}

TEST(PrintfNumberTest, RandomValuesOfEveryScaleReadAsPrintfGivesThem) {
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    std::uniform_int_distribution<int> decade(-30, 30);
    for (int i = 0; i < 1000; ++i) {
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        ExpectAsPrintf(coordinate(random));
        ExpectAsPrintf(coordinate(random) * std::pow(10.0, decade(random)));
        if (std::isfinite(any)) ExpectAsPrintf(any);
        // Short decimals, as typed coordinates are, whose last digits are ties or near them.
        ExpectAsPrintf(static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) /
                       std::pow(10.0, static_cast<int>(random() % 12)));
    }
}

TEST(PrintfNumberTest, AWholeNumberFitsItsRoom) {
    // The widest text there is: the largest double in fixed notation with a long precision.
    char text[trellis_internal::kPrintfNumberRoom];
    char* end = PrintFixed(text, -1.7976931348623157e308, 80);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(text, end), Printf('f', 80, -1.7976931348623157e308));
}

}  // namespace
