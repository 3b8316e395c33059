// Apparent volume enclosed by the surface.
#include "engine/EngineOptions.h"
#include "engine/internal/Vector3.h"
#include "messages/Messages.h"
#include "messages/Reports.h"

namespace polish {

double privol(WorkMesh* mesh, const char* label) {
    msgbuf_begin("src/statistics/privol", __LINE__);
    routine_stack_push("privol");
    // A view point outside the box keeps the tetrahedra's terms well scaled; the sum does
    // not depend on it for a closed surface.
    const double d = mesh_stats.bbox_diagonal * 0.25 / 0.8660254037844386;
    const double o[3] = {mesh_stats.bbox_min[0] - d, mesh_stats.bbox_min[1] - d,
                         mesh_stats.bbox_min[2] - d};
    double volume = 0.0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& T = mesh->triangles[t];
        if (T.v[0] <= 0 || T.quality < engine_constants.quality_floor) continue;
        double p[3][3];
        for (int k = 0; k < 3; ++k) internal::point_of(mesh->vertices[T.v[k]], p[k]);
        double po[3], e1[3], e2[3], n[3];
        internal::sub(p[0], o, po);
        internal::sub(p[1], p[0], e1);
        internal::sub(p[2], p[0], e2);
        internal::cross(e1, e2, n);
        volume += internal::dot(po, n) / 6.0;
    }
    msgbuf_append("     %-20s        %8g\n", label, volume);
    msgbuf_append("\t\t(VIEW POINT %g %g %g)\n", o[0], o[1], o[2]);
    routine_stack_pop();
    msgbuf_send(0);
    return volume;
}

}  // namespace polish
