// Whether a curved line folds into itself: a pipe of its section along it would meet itself.
#pragma once

#include <TopoDS_Edge.hxx>

namespace network_internal {

/// True when the curve of `edge`, at its sharpest sampled point (the largest curvature over
/// at least 100 samples, one per millimetre of length), comes closer to that point's centre of
/// curvature than `radius` (millimetres). `curvature`, when given, gets the largest curvature
/// (1/mm). False for a curve without curvature or without a centre there.
bool CurveFoldsIntoItself(const TopoDS_Edge& edge, double radius, double* curvature = nullptr);

}  // namespace network_internal
