// Why a mesh-file reader refused a file. The readers keep their documented failure results
// (null, false, 0); the reason travels beside them, one line per refusal, for the host to show.
#pragma once

#include <string>

namespace trellis {

/// The reason of the last refusal by a mesh-file reader on this thread ("truncated at byte
/// 1234", "a corner number out of range at line 12"...); empty when the last refusal gave
/// none or after ClearReadFailure.
std::string LastReadFailure();

/// Forgets the last reason; a host calls it before a read whose refusal it will report.
void ClearReadFailure();

/// Records the reason of a refusal (readers only).
void SetReadFailure(std::string reason);

}  // namespace trellis
