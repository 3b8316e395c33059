// Named fields of the result written as ".bb" solution files.
//
// A ".bb" file is text: the header "3 " then "<values per entry> <entries> <type>\n" (type 2:
// one entry per vertex, the vertices not deleted in slot order; type 1: one per live
// triangle in slot order), then the values, each followed by a space, a line break after
// every 8th and one more after the last. The anisotropic metric writes one line of six
// components (xx, xy, yy, xz, yz, zz) per vertex and the eigen-metric one line of nine
// values (l1 d1, l2 d2, N) per vertex it could treat.
#pragma once

namespace polish {
struct WorkMesh;

/// The kind (0..12) of a field name, compared exactly, or -1.
int extra_data_kind(const char* name);

/// Computes field kind of mesh and writes it to path, whole or not at all (through a
/// temporary beside path renamed when complete). The result is left as it was: every
/// field is computed into scratch storage. Returns 1 when written; 0 with the pending
/// message 8001 when the file cannot be written, and 0 when the field cannot be computed
/// (an eigen-metric of a mesh that is not 3-D, or a metric field of a result without
/// metrics, which an information message says).
int outbbf(WorkMesh* mesh, const char* path, int kind);

}  // namespace polish
