// The final optimisation pass.
#include <cmath>
#include <cstdlib>

#include "engine/EngineOptions.h"
#include "engine/FinalPass.h"
#include "engine/Relocation.h"
#include "engine/SwapPasses.h"
#include "engine/internal/RoutineName.h"
#include "messages/Messages.h"

namespace polish {

// Swaps edges once over the mesh, then alternates opticu with a relocation pass for up to 5 or 10
// rounds, feeding each round's residual into the stop test. Every path returns 1.
int optra4(WorkMesh* mesh, int /*flag*/) {
    internal::RoutineName routine("optra4");
    const EngineOptions& o = engine_options;
    const double q = std::sqrt(3.0) / 6.0;  // the quality of an equilateral triangle
    const bool isotropic = (o.mode_bits & MODE_ISOTROPIC) != 0;

    // 1. Swaps.
    const int swapped = isotropic ? optia3(mesh, o.fem_correction, q) : optia1(mesh, q);
    if (swapped != 0 && std::abs(o.verbosity) > 2) {
        message_args.ints[0] = swapped;
        primsg(2009, 0);
    }
    if ((mesh->option_bits & (OPT_POINT_SMOOTHING | OPT_SWAPS)) == 0) return 1;

    // 2. Line and vertex relocation under a cosine bound relaxing to the decimation angle.
    const int n = o.optim_level != 0 ? 5 : 10;
    // Round i runs with 1 - i * step, so round n reaches cos_swap_angle: at cos 33 degrees (0.839)
    // and n = 5, the bound goes 0.968, 0.935, down to 0.839.
    const double step = (1.0 - engine_constants.cos_swap_angle) / n;
    double bound = 1.0 - step, r1 = 0.0, residual = 0.0;
    int moved_total = 0, swapped_total = 0;
    for (int i = 1; i <= n; ++i) {
        int swaps = 0;
        int moved = opticu(mesh);
        moved += isotropic ? optpo1(mesh, 1, q, bound, &swaps) : optlen(mesh, 1, q, bound, &swaps);
        // Read the residual before the report below overwrites the same message slot.
        residual = message_args.reals[0];
        if (i == 1) r1 = residual;
        if (moved + swaps != 0 && std::abs(o.verbosity) >= 3) {
            message_args.ints[0] = moved;
            message_args.ints[1] = swaps;
            // Reported relative to round 1, with 0 replacing the quotient when r1 is too small to
            // divide by.
            message_args.reals[0] = r1 < 1e-6 ? 0.0 : residual / r1;
            primsg(4003, 0);
        }
        moved_total += moved;
        swapped_total += swaps;
        // Stops once the residual falls below a thousandth of round 1's.
        if (i > 1 && 0.001 * r1 > residual) break;
        bound -= step;
        if (moved == 0 && swaps == 0) break;
    }
    // Higher verbosity has already reported round by round.
    if ((moved_total != 0 || swapped_total != 0) && std::abs(o.verbosity) == 2) {
        message_args.ints[0] = moved_total;
        message_args.reals[0] = residual;
        primsg(4008, 0);
    }
    return 1;
}

}  // namespace polish
