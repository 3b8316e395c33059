// What the launchers of the adaptive remesher share: text formatting of the exchange files,
// whole-file writes, the work name without its folder, the quoted argument and the progress
// step to the host's main view.
#pragma once

#include <string>

#include "mfc/String.h"

namespace trellis_internal {

/// printf-style formatting into a string (one line of an exchange file; at most 255 bytes).
std::string FormatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes `text` whole to `path`, or leaves nothing there.
bool WriteWholeFile(const CString& path, const std::string& text);
/// True when `path` names an existing regular file.
bool RegularFileExists(const CString& path);
/// The base name without its folder (what CDataProjectGristTool::DeleteUseFile takes).
CString PlainWorkName(const CString& base);
/// The path in double quotes for a CExecuteProgram argument string (quotes inside escaped),
/// so that a path with blanks stays one argument.
std::string QuotedArgument(const std::string& path);
/// One MSG_PROGRESS_STEP to the host's main view, when one is registered.
void SendProgressStep();

}  // namespace trellis_internal
