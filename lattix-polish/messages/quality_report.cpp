// The quality report for the current phase of the pipeline.
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"

namespace polish {

void quality_report_for_phase(WorkMesh* mesh, int phase) {
    const bool isotropic = (engine_options.mode_bits & MODE_ISOTROPIC) != 0;
    const bool metrics = mesh->metrics != nullptr;
    if (phase < 4) {
        if (isotropic) {
            priqua(mesh);
        } else if (metrics) {
            priqua_a(mesh);
        }
        // Lengths in the metric need the metrics; without them the sizes measure.
        if (phase > 2) prilen(mesh, isotropic || !metrics ? 1 : 0);
    } else if (!(mesh->option_bits & OPT_QUAD_OUTPUT)) {
        if (!isotropic && metrics && engine_options.print_skewness == 0) {
            outqua_a(mesh);
        } else {
            outqua(mesh);
        }
    } else {
        outqua_q(mesh);
    }
}

}  // namespace polish
