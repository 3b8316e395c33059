// The entries of the engine seam that this build links in.
#include "api/EngineSeam.h"
#include "engine/Compaction.h"
#include "engine/DegenerateRemoval.h"
#include "engine/FinalPass.h"
#include "engine/GeometricEnrichment.h"
#include "engine/HausdorffDecimation.h"
#include "engine/MetricLoop.h"
#include "engine/SingularPoints.h"
#include "engine/SizeMap.h"
#include "engine/SurfaceIdentification.h"
#include "engine/SurfaceProximity.h"
#include "engine/Topology.h"
#include "engine/TriangleKernels.h"
#include "messages/Reports.h"

namespace polish {
namespace {

// bilan, then prigap: the surface information of the preprocessing's debug output.
void balance_reports(WorkMesh* mesh) {
    bilan(mesh);
    prigap(mesh);
}

// The empty braces matter: a pointer field not assigned below must be null, because callers such
// as quality_report in the compute pipeline test the pointer before using it.
EngineOperators linked_operators() {
    EngineOperators ops{};
    ops.setvoi = setvoi;
    ops.tabvo2 = tabvo2;
    ops.rchsub = rchsub;
    ops.sident = sident;
    ops.norpoi = norpoi;
    ops.tgepoi = tgepoi;
    ops.updqua_a = updqua_a;
    ops.compute_size_map = compute_size_map;
    ops.moteur_taspoi = moteur_taspoi;
    ops.apply_surface_proximity = apply_surface_proximity;
    ops.quality_report = quality_report_for_phase;
    ops.counts_report = priout;
    ops.balance_reports = balance_reports;
    ops.gap_report = [](WorkMesh* mesh) { prigap(mesh); };
    // Without a metric array the lengths can only be measured isotropically, so the flag is forced
    // on in that case whatever the caller passes.
    ops.length_report = [](WorkMesh* mesh, int isotropic) {
        prilen(mesh, isotropic || mesh->metrics == nullptr);
    };
    ops.apparent_volume = privol;
    ops.delnul = delnul;
    ops.grist1 = grist1;
    ops.optra4 = optra4;
    ops.ptmult = ptmult;
    ops.optfem = optfem;
    ops.grist3 = grist3;
    ops.grist2 = grist2;
    ops.grist22 = grist22;
    return ops;
}

}  // namespace

// This global is filled during static initialisation. The order between translation units is not
// fixed, so static initialisers elsewhere must not read it. Code started from main finds it
// filled.
EngineOperators engine_operators = linked_operators();

}  // namespace polish
