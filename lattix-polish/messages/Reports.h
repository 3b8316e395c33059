// The fixed-format reports that describe the working mesh to the caller: measurements
// (edge lengths in the size map, element counts, apparent volume, geometric approximation,
// surface information) and the triangle and quadrangle quality reports.
//
// A report builds all its lines in the message buffer and sends them together as a single
// information message (number 0); a report with nothing to say sends nothing. Degenerate
// elements are reported as catalogue warnings (4007, 4008, 4009) before the report's own text.
// The reports never move a vertex or change the topology; what some write back is said below.
// Vertex numbers printed by prilen, priout, outqua and outqua_a are output numbers: every used
// vertex (VERTEX_DELETED clear) numbered from 1 in slot order, left in `ball_triangle`.
#pragma once

#include "engine/WorkMesh.h"

namespace polish {

/// \name Measurement reports
/// Edge lengths in the size map (isotropic: the vertex sizes; else the metrics, which must
/// exist), their efficiency index and histogram. Numbers the vertices. Returns 1.
int prilen(WorkMesh* mesh, int isotropic);
/// Counts of given and resulting vertices and triangles (or quadrangles), sub-domains. Clears
/// VERTEX_DELETED on every vertex of a counted triangle and numbers the vertices.
void priout(WorkMesh* mesh);
/// Apparent volume enclosed by the surface (positive for outward triangles), sent under
/// label; returns it.
double privol(WorkMesh* mesh, const char* label);
/// Deviation between the vertex normals and the triangles around them. Uses `ball_triangle`
/// as a visit mark. Returns 1.
int prigap(WorkMesh* mesh);
/// Surface mesh information: box, length range, normals, topology and genus, counts. Advances
/// the mesh's stamp and stamps the vertices (`mark`). Returns 1.
int bilan(WorkMesh* mesh);

/// \name Quality reports
/// Triangle shape quality Q (1 for an equilateral triangle, growing as the shape degrades).
int priqua(WorkMesh* mesh);
/// The same measured in the mean metric of each triangle's vertices (metrics must exist).
int priqua_a(WorkMesh* mesh);
/// Resulting quality (and skewness when print_skewness is on): stores Q (or the skewness) in
/// every live triangle's `quality`, -1.0 where it cannot be measured. Numbers the vertices.
int outqua(WorkMesh* mesh);
/// Resulting quality in the metric; stores Q as outqua does.
int outqua_a(WorkMesh* mesh);
/// Quality of the quadrangles of a quad-dominant result, through the quad_quality entry of
/// the engine seam (nothing is measured without it); stores each quality.
void outqua_q(WorkMesh* mesh);
/// Appends the quality histogram (linear bins linear[1..9], decade bins decades[1..]; decades[0]
/// the number of measured elements) to the report being composed; sends nothing.
void prihis(const int* linear, const int* decades, double best, double worst);

/// The quality report for the current phase of the pipeline: below 4 the triangle quality
/// (and from 3 the edge lengths); from 4 the resulting triangle or quadrangle quality.
void quality_report_for_phase(WorkMesh* mesh, int phase);

}  // namespace polish
