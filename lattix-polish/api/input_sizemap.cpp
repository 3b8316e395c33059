// Reading the input size map into the working mesh.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/InputSizemap.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/MetricEigen.h"
#include "engine/WorkMesh.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr int SIZEMAP_CODE = 2570;
constexpr int TYPE_ISO = 4;
constexpr int TYPE_ANISO = 8;
constexpr double SIZE_FLOOR = 1e-6;
// The curvature of a metric given by the caller: non-negative, so that computed metrics are
// intersected with it rather than replacing it.
constexpr double INPUT_METRIC_CURVATURE = 3.4028234663852886e38;

// True after the interface error when status is a query's failure -1.
bool failed(PolishSession* session, int status, const char* what) {
    if (status != -1) return false;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %s\n", PRODUCT_NAME, what);
    interface_error(session, SIZEMAP_CODE, text);
    return true;
}

void raise_not_valid(const char* what) {
    message_args.text1 = "sizemap";
    message_args.text2 = what;
    prierr(KIND_ERROR, 603, -1);
}

int read_iso(PolishSession* session, lattix_sizemap_t* map, WorkMesh* mesh) {
    for (int i = 1; i <= mesh->vertex_count; ++i) {
        double h = 0.0;
        if (failed(session, lattix_sizemap_iso_mesh_vertex_get_size(map, i, &h),
                   "unable to get vertex size")) {
            return -1;
        }
        mesh->vertices[i].size = std::max(h, SIZE_FLOOR);
    }
    return 0;
}

int read_aniso(PolishSession* session, lattix_sizemap_t* map, WorkMesh* mesh) {
    if (mesh->metrics == nullptr && zaldy3(mesh, 3) == 0) {
        message_args.text1 = "sizemap";
        prierr(KIND_ERROR, 2, -1);
        return -1;
    }
    for (int i = 1; i <= mesh->vertex_count; ++i) {
        double core[6] = {0, 0, 0, 0, 0, 0};  // xx, xy, yy, xz, yz, zz
        if (failed(session, lattix_sizemap_aniso_mesh_vertex_get_metric(map, i, core),
                   "unable to get vertex metric")) {
            return -1;
        }
        WorkMetric& m = mesh->metrics[i];
        const double internal[6] = {core[0], core[1], core[3], core[2], core[4], core[5]};
        std::copy(internal, internal + 6, m.m);
        m.k1 = m.k2 = INPUT_METRIC_CURVATURE;
        double values[3], vectors[9];
        const int found = sym_metric_eigen(1, m.m, values, vectors);
        const double largest = std::max({values[0], values[1], values[2]});
        // A metric without a positive eigenvalue has no size: it is refused like one whose
        // eigenvalues cannot be found.
        if (found == 0 || !(largest > 0.0)) {
            message_args.ints[0] = i;
            prierr(KIND_ERROR, 9201, -1);
            return -1;
        }
        double size = std::max(1.0 / std::sqrt(largest), SIZE_FLOOR);
        if (engine_options.min_size > 0.0) size = std::max(engine_options.min_size, size);
        mesh->vertices[i].size = size;
    }
    return 0;
}

}  // namespace

int inbbf(PolishSession* session, WorkMesh* mesh) {
    routine_stack_push("inbbf");
    lattix_sizemap_t* map = session->params->input_sizemap;
    // 1. The type.
    int type = 0;
    if (failed(session, lattix_sizemap_get_type(map, &type), "unable to get sizemap type")) {
        return -1;
    }
    if (type != TYPE_ISO && type != TYPE_ANISO) {
        raise_not_valid("type");
        return -1;
    }
    // 2. The parent mesh: the map's values are numbered like its vertices, so a map on
    // another mesh would size the wrong vertices.
    lattix_mesh_t* parent = nullptr;
    int n = 0;
    if (failed(session, lattix_sizemap_get_parent_mesh(map, &parent),
               "unable to get parent mesh type")) {
        return -1;
    }
    if (parent != session->params->input_mesh) {
        raise_not_valid("parent mesh");
        return -1;
    }
    if (failed(session, lattix_mesh_get_vertex_count(parent, &n),
               "unable to get parent surface vertex count")) {
        return -1;
    }
    // 3. The vertex counts.
    const int P = mesh->vertex_count;
    if (n != P && (n < P || !engine_options.size_wo_geom)) {
        message_args.text1 =
            n < P ? "TOO FEW VERTICES IN BB FILE    :" : "TOO MANY VERTICES IN BB FILE   :";
        message_args.ints[0] = n;
        message_args.text2 = "EXACT VALUE FOR SURFACE MESH IS:";
        message_args.ints[1] = P;
        prierr(n < P ? KIND_ERROR : KIND_WARNING, 0, -1);
        if (n < P) return -1;
    }
    mesh->sizemap_vertex_count = n;
    // 4. The values.
    if (type == TYPE_ISO) {
        if (read_iso(session, map, mesh) != 0) return -1;
    } else {
        if (read_aniso(session, map, mesh) != 0) return -1;
        engine_options.mode_bits &= ~MODE_ISOTROPIC;
    }
    routine_stack_pop();
    return 0;
}

}  // namespace polish
