// Reading the caller's input surface mesh into the working mesh.
#pragma once

struct PolishSession;

namespace polish {
struct WorkMesh;

/// Copies the session's input mesh into mesh: vertices with tags, corner and required
/// properties and normals; triangles with tags, required property and corner normals (at
/// level 4 also their three edge vertices); quadrangles, each cut into two triangles along
/// its better diagonal; feature edges with tags, required and ridge properties, followed by
/// the sides of required elements. Elements naming a vertex outside 1..vertex count are
/// discarded with warnings 16, 20 and 21 (summed up by 18). Sets the bounding box and the
/// counts of null normals and unused vertices.
/// Returns 0; -1 when a query fails or the input is empty (after an error message); -5 when
/// the arrays cannot be had (after "unable to allocate surface memory", or zaldy3's own
/// error when the normals cannot grow).
int inmesh(PolishSession* session, WorkMesh* mesh, int budget_mb, int level);

}  // namespace polish
