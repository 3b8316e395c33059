// The volume-mesh files' line formatter against the C library's printf on the patterns the
// writers use: widths wider and narrower than the number, default and given precisions, the
// "l" modifier, hexadecimal masks, percent signs, and lines longer than its stack buffer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "solid/internal/FileText.h"

namespace {

using solid_internal::AppendFormatted;
using solid_internal::WriteFormatted;

std::string Printf(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    char text[4096];
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

TEST(FileTextTest, PatternsReadAsPrintfGivesThem) {
    const double reals[] = {0.0,          -0.0,       1.5,   -2.5, 0.125,
                            9.9999999995, 123456.789, -1e-7, 1e21, 3.14159265358979,
                            -0.00049999,  5e-324};
    const int integers[] = {0, 7, -7, 12345678, -123456789, 2147483647, -2147483647 - 1};
    for (double r : reals) {
        SCOPED_TRACE(r);
        std::string line;
        AppendFormatted(line, "%d\t%.8le\t%.8le\t%.8le\t-1\n", {3, r, -r, r * 1e-3});
        EXPECT_EQ(line, Printf("%d\t%.8le\t%.8le\t%.8le\t-1\n", 3, r, -r, r * 1e-3));
        line.clear();
        // Widths narrower than the number are ignored, as printf ignores them.
        AppendFormatted(line, "%8d %12.3lf %14.5lf %10.2f %f %lf %e|%3.1f|%1e",
                        {42, r, r, r, r, r, r, r, r});
        EXPECT_EQ(line, Printf("%8d %12.3lf %14.5lf %10.2f %f %lf %e|%3.1f|%1e", 42, r, r, r, r, r,
                               r, r, r));
    }
    for (int i : integers) {
        std::string line = "kept ";
        AppendFormatted(line, "%d %x %8d %3d 100%% %d", {i, static_cast<unsigned>(i), i, i, i});
        EXPECT_EQ(line,
                  "kept " + Printf("%d %x %8d %3d 100%% %d", i, static_cast<unsigned>(i), i, i, i));
    }
    // A field wider than the stack buffer, and a line many times its size.
    std::string wide;
    AppendFormatted(wide, "[%900d][%700.3f]", {5, 2.5});
    EXPECT_EQ(wide, Printf("[%900d][%700.3f]", 5, 2.5));
    std::string line, expected;
    for (int k = 0; k < 400; ++k) {
        AppendFormatted(line, " %d %.8le", {k, k * 0.37});
        expected += Printf(" %d %.8le", k, k * 0.37);
    }
    EXPECT_EQ(line, expected);
}

TEST(FileTextTest, WriteFormattedWritesTheSameTextToAStream) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::string expected;
    for (int k = 0; k < 50; ++k) {
        WriteFormatted(stream, "%d %d %x %12.3lf\n", {k, -k, 0xABCu + k, k * -1.0625});
        expected += Printf("%d %d %x %12.3lf\n", k, -k, 0xABCu + k, k * -1.0625);
    }
    std::string long_line(3000, 'y');
    WriteFormatted(stream, long_line.c_str(), {});
    expected += long_line;
    std::rewind(stream);
    std::string written(expected.size() + 1, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), stream));
    std::fclose(stream);
    EXPECT_EQ(written, expected);
}

}  // namespace
