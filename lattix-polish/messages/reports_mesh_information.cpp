// Surface mesh information: geometry, normals, topology and genus, element counts.
#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"

namespace polish {

// Prints a summary of the surface: extents, normals, topology and element counts. One pass over
// the live triangles counts edges, ridges, corners and required entities, each shared vertex or
// edge once. The remaining figures are read from the mesh and from the shared mesh_stats, which
// must already be filled in for this mesh.
int bilan(WorkMesh* mesh) {
    msgbuf_begin("src/statistics/bilan", __LINE__);
    routine_stack_push("bilan");
    // A fresh stamp makes earlier marks stale without a clearing pass, so a vertex shared by
    // several triangles has its flags counted once.
    const auto stamp = static_cast<std::int16_t>(++mesh->stamp);
    int edges = 0, ridges = 0, required_edges = 0, corners = 0, required_vertices = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        for (int k = 0; k < 3; ++k) {
            WorkVertex& v = mesh->vertices[T.v[k]];
            if (v.mark == stamp) continue;
            v.mark = stamp;
            if (v.flags & FLAG_REQUIRED) ++required_vertices;
            if (v.flags & VERTEX_CORNER) ++corners;
        }
        for (int i = 0; i < 3; ++i) {
            // The lower-numbered triangle counts a shared edge: between 3 and 8 it is taken at 3.
            // An edge without a neighbour has adj 0 and is counted where it is met.
            if (T.adj[i] != 0 && T.adj[i] <= t) continue;  // counted from the other side
            ++edges;
            if (T.edge_flags[i] & FLAG_REQUIRED) ++required_edges;
            // Reference edges are included under RIDGES, and an edge that is also required appears
            // in both counts.
            if (T.edge_flags[i] & (FLAG_REFERENCE | FLAG_RIDGE)) ++ridges;
        }
    }
    // Euler: V - E + F = 2 - 2 g for one closed component.
    const int genus = (edges - mesh->vertex_count - mesh->triangle_count + 2) / 2;
    const MeshStatistics& s = mesh_stats;
    msgbuf_append("\n");
    msgbuf_append("  -- SURFACE MESH INFORMATION\n");
    msgbuf_append("  ** GEOMETRY\n");
    msgbuf_append("     EXTREMA COORDINATES   : %12.4f %12.4f %12.4f\n", s.bbox_min[0],
                  s.bbox_min[1], s.bbox_min[2]);
    msgbuf_append("                             %12.4f %12.4f %12.4f\n", s.bbox_max[0],
                  s.bbox_max[1], s.bbox_max[2]);
    msgbuf_append("     EDGE LENGTHS RANGE    : %12.4f %12.4f\n", s.edge_length_min,
                  s.edge_length_max);
    msgbuf_append("     NORMALS @ FACES,VERT. : %12d %12d (%ld NULL)\n", mesh->triangle_count,
                  mesh->normal_count, static_cast<long>(s.null_normal_count));
    if (mesh->tangent_count != 0) {
        msgbuf_append("     TANGENTS @ VERTICES   : %12d\n", mesh->tangent_count);
    }
    // A tetrahedron has 6 edges, 4 vertices and 4 triangles, giving (6 - 4 - 4 + 2) / 2 = 0; a
    // torus with 21, 7 and 14 gives 1.
    msgbuf_append("  ** TOPOLOGY : %d CONNECTED COMPONENT(S)  (GENUS = %d)\n", s.component_count,
                  genus);
    if (s.manifold_flag == 0) msgbuf_append("     [ NON-MANIFOLD MODEL ]\n");
    msgbuf_append("     TRIANGLES: %8d   FLIP   : %8d   FLAT      : %8ld\n", mesh->triangle_count,
                  s.flipped_count, static_cast<long>(s.flat_count));
    msgbuf_append("     EDGES    : %8d   RIDGES : %8d   REQ./DANG.: %8d / %d\n", edges, ridges,
                  required_edges, s.dangling_edge_count);
    msgbuf_append("     VERTICES : %8d   CORNERS: %8d   REQ./UNUS.:.%8d / %ld\n",
                  mesh->vertex_count, corners, required_vertices,
                  static_cast<long>(s.unused_vertex_count));
    routine_stack_pop();
    msgbuf_send(0);
    return 1;
}

}  // namespace polish
