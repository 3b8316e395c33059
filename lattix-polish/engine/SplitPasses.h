// Refinement in two steps. An analysis picks the edges to split and creates each new vertex
// at once (insert_edge_vertex), recording it in the edge hash record of its edge: local_edge
// holds the new vertex (0: not split) and triangle its normal record. On a curved surface
// (OPT_MAPPING) it then checks the sub-triangles each triangle would get and cancels the
// splits that spoil them. A splitter then cuts every triangle by the marks of its sides and
// rebuilds the adjacency.
//
// Frozen sides (FLAG_REQUIRED) are never split and never looked up by the splitters. The
// analyses use the triangle's `mark` as visit stamp (stamp + 1) and its `state` as the count
// of its split sides.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// Settings and statistics of the split passes.
struct SplitPassState {
    double long_edge_ratio = 1.4143;  ///< split an edge longer than this in the size map
    double mean_length_sum = 0.0;     ///< sum of triangle mean lengths >= 0.71 (analar)
    int mean_length_count = 0;
    int split_analysis_count = 0;  ///< refused splits of the last analar check passes
    int degenerate_cut = 0;        ///< the last isotropic splitter made a degenerate triangle
};
extern SplitPassState split_state;

/// \name Analyses
/// Each returns the number of new vertices kept; *status is 0, 1 after a failed
/// insert_edge_vertex (its warning issued), or -1 after error 502 (an edge missing from the
/// hash). c is the cosine bound of the split checks.
/// Geometric enrichment: triangles with an over-long side, or (on a curved surface) whose
/// normal strays from its corner normals; triangles left with two split sides are completed
/// to three where the third side may be split; split positions retried at 1/3, then 2/3.
int analfa(WorkMesh* mesh, double c, int* status);
/// Edges longer than long_edge_ratio in the isotropic size map.
int analar(WorkMesh* mesh, double c, int* status);
/// The same in the anisotropic metric (the mesh must have metrics).
int analar_a(WorkMesh* mesh, double c, int* status);

/// The longest non-frozen side of the live triangles in the isotropic size map (metric: in
/// the anisotropic metric); +infinity when a length is not a number. An analysis whose
/// long_edge_ratio is at least this splits nothing.
double longest_side(const WorkMesh* mesh, bool metric);

/// \name Splitters
/// Isotropic: 1, or 0 after an error (4002 "TRIANGLE" when the triangle array is nearly
/// full; a failed cut's own code). A cut that leaves a flat piece (warning 4006) is counted
/// in the flat triangles, and the degenerate-triangle removal then visits the triangles of
/// quality 0. Anisotropic: the number of triangles created, or 0.
int cassar(WorkMesh* mesh);
int cassar_a(WorkMesh* mesh);

}  // namespace polish
