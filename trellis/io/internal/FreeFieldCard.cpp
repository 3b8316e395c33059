#include "io/internal/FreeFieldCard.h"

#include <algorithm>
#include <charconv>

#include "io/internal/PrintfNumber.h"

namespace trellis_internal {

namespace {

// Fields per line of the large-field form.
constexpr size_t kLargeFieldsPerLine = 4;

}  // namespace

std::string IntField(int64_t value) {
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string RealField(double value, int precision, bool scientific) {
    char buffer[kPrintfNumberRoom];
    char* end = scientific ? PrintScientific(buffer, value, precision)
                           : PrintFixed(buffer, value, precision);
    return end ? std::string(buffer, end) : std::string();
}

void FreeFieldCard(TextLine& line, const char* name, const std::vector<std::string>& fields,
                   size_t breakAt) {
    const bool small = std::all_of(fields.begin(), fields.end(), [](const std::string& f) {
        return f.size() <= kSmallFieldWidth;
    });
    line.Text(name);
    if (!small) line.Text("*");
    for (size_t k = 0; k < fields.size(); ++k) {
        if (small && breakAt > 0 && k == breakAt) line.Text("\n");
        if (!small && k > 0 && k % kLargeFieldsPerLine == 0) line.Text("\n*");
        line.Text(",").Text(fields[k].c_str());
    }
    line.Text("\n");
}

}  // namespace trellis_internal
