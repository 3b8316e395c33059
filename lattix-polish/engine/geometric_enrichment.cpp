// Geometric enrichment loop.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/EngineOptions.h"
#include "engine/GeometricEnrichment.h"
#include "engine/SplitPasses.h"
#include "engine/SurfaceIdentification.h"
#include "engine/SwapPasses.h"
#include "engine/internal/RoutineName.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr double COS_45 = 0.707106781;
// Split ratio while edges are analysed and split, and for the swaps and afterwards.
constexpr double ANALYSIS_SPLIT_RATIO = 0.01198;
constexpr double SWAP_SPLIT_RATIO = 0.599;
constexpr double SWAP_QUALITY = 0.0599;
constexpr double RAD_TO_DEG = 57.29577951308232;

int verbosity() { return std::abs(static_cast<int>(engine_options.verbosity)); }

void counts_message(int inserted, int swapped) {
    message_args.ints[0] = inserted;
    message_args.ints[1] = 0;
    message_args.ints[2] = swapped;
    primsg(2011, 0);
}

// The starting cosine of the analysis: the ridge cosine, but at least cos 45 degrees.
double base_cosine() { return std::max(COS_45, engine_options.cos_ridge_angle); }

}  // namespace

int grist3(WorkMesh* mesh) {
    const internal::RoutineName routine("grist3");
    if (verbosity() > 2) {
        message_args.reals[0] = std::asin(engine_options.geom_approx_sin) * RAD_TO_DEG;
        primsg(2006, 0);
    }
    const int n = std::clamp(static_cast<int>(engine_options.smoothing_iterations), 1, 10);
    const double step = (engine_options.geom_approx_cos - base_cosine()) / n;
    int inserted = 0, swapped = 0;
    for (int i = 1; i <= n; ++i) {
        // 1, 2. Analysis and split.
        engine_constants.split_ratio = ANALYSIS_SPLIT_RATIO;
        int status = 0;
        const int count = analfa(mesh, base_cosine() + i * step, &status);
        if (status < 0) return 0;
        if (count != 0 && !cassar(mesh)) return 0;
        // 3. Normals and tangents of the new vertices.
        if (!norpoi(mesh, 0, 0)) return 0;
        if (!tgepoi(mesh, 0, 0)) {
            message_args.text1 = "tgepoi";
            prierr(KIND_ERROR, 505, -1);
            return 0;
        }
        // 4, 5. Swaps.
        engine_constants.split_ratio = SWAP_SPLIT_RATIO;
        const int swaps = optia3(mesh, 0, SWAP_QUALITY);
        if (count != 0 && verbosity() > 2) counts_message(count, swaps);
        // 6. The vertex capacity is reached: this iteration's work is not counted.
        if (status != 0) break;
        inserted += count;
        swapped += swaps;
    }
    if (inserted != 0 && verbosity() == 2) counts_message(inserted, swapped);
    engine_constants.split_ratio = SWAP_SPLIT_RATIO;
    return 1;
}

}  // namespace polish
