// File access shared by the volume-line files: whole reads, and writes that replace their
// target only when complete.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "mfc/String.h"

namespace channels_internal {

/// Reads the whole file at `path` (a wide path; backslashes are separators); false, with the
/// reason recorded (trellis::SetReadFailure), when it does not exist, is a folder or cannot be
/// read.
bool ReadWholeFile(const CString& path, std::string& data);

/// Writes `path` through a temporary file beside it: `write` fills the open file (binary) and
/// answers whether it succeeded. The target is replaced only when `write` succeeded and every
/// byte reached the disk; an exception from `write` removes the temporary file and passes on.
bool WriteWholeFile(const CString& path, const std::function<bool(std::FILE*)>& write);

}  // namespace channels_internal
