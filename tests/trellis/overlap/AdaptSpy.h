// Stand-ins for the adaptation mesher's calls in the band-adaptation tests (the mesh getters
// are the volume tests' spies, tests/trellis/volume/LattixSpy.h): while an AdaptPlan lives,
// the named call fails, or the driver is lent a result with vertices and no triangle. Without
// a plan every call goes straight through to the family library.
#pragma once

#include <string>

namespace adapt_spy {

class AdaptPlan {
public:
    AdaptPlan();
    ~AdaptPlan();
    AdaptPlan(const AdaptPlan&) = delete;
    AdaptPlan& operator=(const AdaptPlan&) = delete;

    /// The named call fails (null or -1); empty: none fails.
    std::string failingCall;
    /// lattix_adapt_get_mesh lends a mesh of three vertices and no triangle.
    bool emptyResult = false;
};

}  // namespace adapt_spy
