// The one seam through which the pipeline and the phase drivers reach the remeshing
// operators and the reports. An entry left null is not available in this build: an operator
// then raises "ABNORMAL EXIT (<its name>)." (error 505) and fails, a report sends nothing
// and the apparent volume is 0.0.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

struct EngineOperators {
    /// \name Operators: non-zero on success
    int (*setvoi)(WorkMesh* mesh, int isotropic);
    int (*tabvo2)(WorkMesh* mesh, double* bad_quality_threshold);
    int (*rchsub)(WorkMesh* mesh, int isotropic);
    int (*ptmult)(WorkMesh* mesh, int isotropic);
    int (*delnul)(WorkMesh* mesh, double bad_quality_threshold);
    int (*sident)(WorkMesh* mesh, int mode);
    int (*norpoi)(WorkMesh* mesh, int a, int b);
    int (*tgepoi)(WorkMesh* mesh, int a, int b);
    int (*noshrk)(WorkMesh* mesh);
    int (*denois)(WorkMesh* mesh);
    int (*compute_size_map)(WorkMesh* mesh, int first);
    int (*updqua_a)(WorkMesh* mesh);
    int (*subdvd)(WorkMesh* mesh, int level);
    int (*grist3)(WorkMesh* mesh);
    int (*grist1)(WorkMesh* mesh);
    int (*grist2)(WorkMesh* mesh);
    int (*grist22)(WorkMesh* mesh);
    int (*optra4)(WorkMesh* mesh, int flag);
    int (*optfem)(WorkMesh* mesh, int isotropic);
    int (*gristq)(WorkMesh* mesh, int isotropic);
    int (*tria3to6)(WorkMesh* mesh);  ///< vertices created, below 1 when out of room
    /// Proximity records and the sizes they lower (the proximity size maps of the result).
    int (*apply_surface_proximity)(WorkMesh* mesh);
    /// Compacts the working mesh so that vertex and triangle numbers run without gaps; 1, or
    /// 0 when an edge cannot be entered into the edge hash.
    int (*moteur_taspoi)(WorkMesh* mesh);
    /// Quality in (1e-6, 1] of the quadrangle p0 p1 p2 p3 and its mean unit normal; non-zero
    /// when the quadrangle is valid (the quadrangle quality report measures with it).
    int (*quad_quality)(const double p0[3], const double p1[3], const double p2[3],
                        const double p3[3], double* quality, double normal[3]);
    /// \name Reports
    void (*quality_report)(WorkMesh* mesh, int phase);  ///< the report for the current phase
    void (*counts_report)(WorkMesh* mesh);              ///< priout
    void (*balance_reports)(WorkMesh* mesh);            ///< bilan and prigap
    void (*gap_report)(WorkMesh* mesh);                 ///< prigap
    void (*length_report)(WorkMesh* mesh, int isotropic);
    double (*apparent_volume)(WorkMesh* mesh, const char* label);
};

/// The entries in force (all null until the operators are linked in).
extern EngineOperators engine_operators;

/// Runs operator op of name, or raises error 505 with the name when it is missing. The
/// operator's result (0 for a missing one).
template <class F, class... A>
int run_operator(F op, const char* name, A... args);

namespace internal {
void raise_missing(const char* name);
}

template <class F, class... A>
int run_operator(F op, const char* name, A... args) {
    if (op == nullptr) {
        internal::raise_missing(name);
        return 0;
    }
    return op(args...);
}

}  // namespace polish
