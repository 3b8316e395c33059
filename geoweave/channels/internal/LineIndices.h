// Lists of volume-line indices handed in by the host: checked whole before anything changes.
#pragma once

#include <vector>

namespace channels_internal {

/// True when every listed index lies in 0 .. size - 1. Otherwise false, after one log line
/// naming `caller` and the first index outside.
bool IndicesInside(const wchar_t* caller, const std::vector<int>& indices, int size);

/// The listed indices (all inside 0 .. size - 1) in ascending order, each once.
std::vector<int> ListedInOrder(const std::vector<int>& indices, int size);

}  // namespace channels_internal
