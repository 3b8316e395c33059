// The reason of the last refusal of a mesh-file reader, one per thread: readers run on
// several threads at once.
#include "trellis/ReadFailure.h"

#include <utility>

namespace {

thread_local std::string t_reason;

}  // namespace

namespace trellis {

std::string LastReadFailure() { return t_reason; }

void ClearReadFailure() { t_reason.clear(); }

void SetReadFailure(std::string reason) { t_reason = std::move(reason); }

}  // namespace trellis
