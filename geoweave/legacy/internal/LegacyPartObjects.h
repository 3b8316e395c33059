// What the legacy per-object driver's overlap repair derives from the part objects.
#pragma once

namespace legacy_internal {

/// The overlap repair's tolerance for part objects whose shortest edge is `shortestEdge`
/// (millimetres): a tenth of it, at most 0.15.
double PartOverlapTolerance(double shortestEdge);

}  // namespace legacy_internal
