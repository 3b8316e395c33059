// The reference remesher of polish_bench, kept behind a plain interface so that its library's
// headers stay in their own translation unit.
#pragma once

#include "lattix-polish/quality/MeshQuality.h"

namespace polish_bench {

/// CPU seconds the process has used so far, in every thread and in the kernel on its behalf:
/// on a shared, loaded machine this is what a run costs, where wall time is what it waited.
double cpu_seconds();

/// Seconds spent in each step of one reference run.
struct ReferenceTimes {
    double build = 0;           ///< input structure (wall), not in the rates
    double remeshing = 0;       ///< sharp-edge detection and isotropic remeshing, CPU time
    double remeshing_wall = 0;  ///< the same, wall time
};

/// Remeshes `input` isotropically to target edge length h with `iterations` iterations,
/// constraining the edges sharper than 45 degrees (not protected: they may be split and
/// collapsed along themselves); the result goes to `output`.
ReferenceTimes reference_remesh(const polish_test::QualitySurface& input, double h, int iterations,
                                polish_test::QualitySurface& output);

}  // namespace polish_bench
