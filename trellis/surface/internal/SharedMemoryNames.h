// The search for a free generated mapping name, with its base and bound as parameters so that
// a test can search a private range instead of the machine-wide one.
#pragma once

#include <string>

#include "win/WinTypes.h"

namespace trellis_internal {

/// A new read-write mapping of `size` bytes under the first name base + n + suffix, n = 0 ..
/// lastNumber, that did not exist (written into `name`). Null when the size is negative or
/// every name of the range is taken (`name` untouched).
HANDLE CreateMappingUnderFreeName(const std::wstring& base, int lastNumber, const wchar_t* suffix,
                                  int size, std::wstring& name);

}  // namespace trellis_internal
