// Counts of the given and resulting vertices and elements.
#include "messages/Messages.h"
#include "messages/Reports.h"
#include "messages/internal/ReportHelpers.h"

namespace polish {

// Counts the kept triangles and the vertices they use, and lists them beside the input counts in
// one message. The first pass clears the deleted flag on the corners of kept triangles, and must
// do so before number_output_vertices runs and returns the vertex total. Quads take the place of
// triangles in the listing when quad output is on and there are some.
void priout(WorkMesh* mesh) {
    msgbuf_begin("src/statistics/priout", __LINE__);
    routine_stack_push("priout");
    // 1. The kept triangles make their vertices used.
    int triangles = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0) continue;
        // A save_component of 0 keeps every component; otherwise triangles of other components
        // neither count nor revive their vertices.
        if (mesh->save_component != 0 && mesh->save_component != T.component) continue;
        for (int k = 0; k < 3; ++k) mesh->vertices[T.v[k]].flags &= ~VERTEX_DELETED;
        ++triangles;
    }
    // 2.-3.
    const int vertices = internal::number_output_vertices(mesh);
    // With no component chosen the count is redone with v[0] != 0, which also admits the negative
    // entries passed over above.
    if (mesh->save_component == 0) {
        triangles = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) triangles += mesh->triangles[t].v[0] != 0;
    }
    // 4.-6.
    const int given = mesh->input_triangle_count;
    msgbuf_append("     NUMBER OF GIVEN VERTICES    %8d\n", mesh->input_vertex_count);
    msgbuf_append("     NUMBER OF GIVEN TRIANGLES   %8d\n", given);
    msgbuf_append("     TOTAL NUMBER OF VERTICES    %8d\n", vertices);
    if (!(mesh->option_bits & OPT_QUAD_OUTPUT) || mesh->quad_count <= 0) {
        if (triangles >= given) {
            msgbuf_append("     TOTAL NUMBER OF TRIANGLES   %8d\n", triangles);
        } else {
            msgbuf_append("     TOTAL NUMBER OF TRIANGLES   %8d   (%6.2f %%)\n", triangles,
                          internal::percent(triangles, given));
        }
    } else {
        const int q = mesh->quad_count;
        // A quad stands for two triangles: with 1000 given, 400 quads are shown as 800 out of
        // 1000, and from 500 quads on no percentage is printed.
        if (2 * q >= given) {
            msgbuf_append("     TOTAL NUMBER OF QUADS       %8d\n", q);
        } else {
            msgbuf_append("     TOTAL NUMBER OF QUADS       %8d   (%6.2f %%)\n", q,
                          internal::percent(2.0 * q, given));
        }
    }
    if (mesh_stats.component_count > 1) {
        msgbuf_append("     NUMBER OF SUB-DOMAINS       %8d\n", mesh_stats.component_count);
    }
    if (mesh->save_component > 0) {
        msgbuf_append("     SUB-DOMAIN TREATED          %8d\n", mesh->save_component);
    }
    routine_stack_pop();
    msgbuf_send(0);
}

}  // namespace polish
