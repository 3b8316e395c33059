// Files that replace their target only when complete: the data goes to a new file beside the
// target, created exclusively (never through an existing name or a symbolic link), which is
// renamed over the target once everything was written. A failed or abandoned write leaves the
// previous file as it was.
#pragma once

#include <cstdio>
#include <string>

namespace win {

/// Creates the temporary file for the native path `target` and opens it for binary writing;
/// `temporary` receives its name. Null when it cannot be created, or when something other
/// than a regular file (or a link to one) is at `target` (win/FileKinds.h NotReplaceable).
std::FILE* CreateReplacementFile(const std::string& target, std::string& temporary);

/// Flushes (and with `sync`, forces to disk) and closes `file`, then renames `temporary` over
/// `target`. False, with the temporary file removed and the target untouched, when a write,
/// the close or the rename failed, or something other than a regular file took the target's
/// place meanwhile. `file` is closed in every case.
bool CommitReplacementFile(std::FILE* file, const std::string& temporary, const std::string& target,
                           bool sync);

}  // namespace win
