// The parameter check at the start of compute: parameters against each other and against
// the input size map, the optimisation level, the input reading, the option tokens of the
// legacy parser and the sizing of the working mesh.
#pragma once

#include <string>
#include <vector>

#include "api/Session.h"

namespace polish {

/// The tokens sent before the input is read, for the level chosen.
std::vector<std::string> option_tokens_before_reading(const PolishParams* params, int level);

/// The tokens sent once the input is read; relative sizes are multiplied by diagonal.
std::vector<std::string> option_tokens_after_reading(const PolishParams* params, double diagonal);

/// Checks one data_parameters text: every item of the list must be one of the parser's -D
/// keys and the token must fit the interface's text buffer. Returns the first offending
/// item, or an empty string when the text is acceptable.
std::string refused_data_parameter(const char* text);

}  // namespace polish

/// Checks the parameters, reads the inputs and sizes the working mesh. Returns 0, or -1 with
/// a negative last_status after its message; -1 without a message (last_status -7000) when
/// the inputs were read already. Never throws.
extern "C" int polish_internal_check_params(PolishSession* session);
