// Free-field (comma separated) NASTRAN bulk-data cards. Readers hold a free field to the small
// field of 8 characters unless the card is marked large ("*" after its name), and refuse or
// cut short a longer one; so a card with a wider field is written in the large-field form:
// "*" after the name, at most four fields per line, each continuation line starting with "*".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/internal/TextLine.h"

namespace trellis_internal {

/// The widest field of the small-field form.
constexpr size_t kSmallFieldWidth = 8;

/// The text of an integer field ("%d").
std::string IntField(int64_t value);
/// The text of a real field: "%.<precision>le" (scientific) or "%.<precision>lf".
std::string RealField(double value, int precision, bool scientific);

/// Appends the card `name` with its fields (empty ones stand for blank fields). When every
/// field has at most 8 characters: one line "name,f1,f2,...", broken before field `breakAt`
/// (when it is above 0) onto a continuation line that starts with an empty field. Otherwise
/// "name*,f1,f2,f3,f4" and continuation lines "*,f5,f6,f7,f8"...
void FreeFieldCard(TextLine& line, const char* name, const std::vector<std::string>& fields,
                   size_t breakAt = 0);

}  // namespace trellis_internal
