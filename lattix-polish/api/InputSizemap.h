// Reading the caller's input size map into the working mesh.
#pragma once

struct PolishSession;

namespace polish {
struct WorkMesh;

/// Copies the session's input size map, which must live on the input mesh, into mesh: an
/// isotropic map (type 4) into the vertices' sizes (at least 1e-6); an anisotropic one (type
/// 8) into the metrics (created when missing), each vertex's size from its largest
/// eigenvalue (at least 1e-6 and the min_size option when that is positive), and the engine
/// switched to anisotropic work. A map with more vertices than the mesh warns and its extra
/// values are ignored (no warning under size_wo_geom).
/// Returns 0, or -1 after its message: a failing query (2570), a type other than 4 and 8 or
/// a map on another mesh (603), too few vertices (0), no memory for the metrics (2), or a
/// metric that is not positive (9201 naming the vertex). The sizes stored before a failure
/// stay.
int inbbf(PolishSession* session, WorkMesh* mesh);

}  // namespace polish
