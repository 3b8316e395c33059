// What every fuzz target shares: the input's bytes as files the readers open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mfc/String.h"

namespace fuzz {

/// Writes `size` bytes to the file `name` in the run's private folder (made under $TMPDIR at
/// the first call, removed at a normal exit) and returns its path; the file is replaced at
/// every call. Aborts when the file cannot be written: the run would test nothing.
CString WriteInput(const std::string& name, const uint8_t* data, size_t size);
/// The same for text already split off the input.
CString WriteInput(const std::string& name, const std::string& text);
/// Removes the file `name` of the private folder when present.
void RemoveInput(const std::string& name);

/// The input cut at every line reading exactly "~~~" (the line end after it dropped): the
/// parts of targets whose readers take a file and its companions.
std::vector<std::string> SplitInput(const uint8_t* data, size_t size);

}  // namespace fuzz
