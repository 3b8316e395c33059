// The size maps handed out with the output mesh: one value per output vertex.
#include <cmath>
#include <cstdio>
#include <vector>

#include "api/EngineSeam.h"
#include "api/OutputMesh.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/PointerTable.h"
#include "engine/Timers.h"
#include "engine/WorkMesh.h"
#include "lattix/sizemap.h"
#include "messages/Messages.h"

namespace polish {
namespace {

constexpr int OUTPUT_CODE = 7500;

bool arguments_missing(lattix_mesh_t* out, WorkMesh* mesh, PolishSession* session) {
    return out == nullptr || mesh == nullptr || session == nullptr || session->params == nullptr ||
           session->params->input_mesh == nullptr;
}

// A new map on out of type; null after error 7500.
lattix_sizemap_t* create(lattix_mesh_t* out, int type, PolishSession* session) {
    lattix_sizemap_t* map = lattix_sizemap_new_in_memory(out, type);
    if (map != nullptr) return map;
    char text[96];
    std::snprintf(text, sizeof text,
                  type == LATTIX_SIZEMAP_ISO_MESH_VERTEX
                      ? "%s: unable to create output iso sizemap\n"
                      : "%s: unable to create output aniso sizemap\n",
                  PRODUCT_NAME);
    interface_error(session, OUTPUT_CODE, text);
    return nullptr;
}

// Sets the metric of output vertex k from the working order m11, m12, m13, m22, m23, m33;
// the core takes m11, m12, m22, m13, m23, m33.
int set_metric(lattix_sizemap_t* map, int k, const double m[6]) {
    const double core[6] = {m[0], m[1], m[3], m[2], m[4], m[5]};
    return lattix_sizemap_aniso_mesh_vertex_set_metric(map, k, core);
}

// Calls set(map, k, vertex slot) for each output vertex k; on the first failure the map is
// deleted and null returned.
template <class Set>
lattix_sizemap_t* fill(lattix_sizemap_t* map, const WorkMesh* mesh, Set set) {
    int k = 0;
    for (int s = 1; s <= mesh->vertex_count; ++s) {
        if (mesh->vertices[s].flags & VERTEX_DELETED) continue;
        if (set(map, ++k, s) != 0) {
            lattix_sizemap_delete(map);
            return nullptr;
        }
    }
    return map;
}

lattix_sizemap_t* fill_sizes(lattix_sizemap_t* map, const WorkMesh* mesh) {
    return fill(map, mesh, [mesh](lattix_sizemap_t* m, int k, int s) {
        return lattix_sizemap_iso_mesh_vertex_set_size(m, k, &mesh->vertices[s].size);
    });
}

// The proximity the compute left, or one computed now over sizes reset to unset. What is
// computed here is taken back when the builder is done (sizes restored, records freed): the
// output size map then carries the compute's sizes whatever order the maps are asked in.
class ProximityForBuild {
public:
    explicit ProximityForBuild(WorkMesh* mesh) : mesh_(mesh) {
        if (mesh->proximity != nullptr) {
            ok_ = true;
            return;
        }
        // Checked before the sizes are reset, so that a build without it loses nothing.
        if (engine_operators.apply_surface_proximity == nullptr) {
            internal::raise_missing("apply_surface_proximity");
            return;
        }
        saved_.resize(static_cast<std::size_t>(mesh->vertex_count) + 1);
        for (int s = 1; s <= mesh->vertex_count; ++s) {
            saved_[s] = mesh->vertices[s].size;
            mesh->vertices[s].size = -1.0;
        }
        ok_ = engine_operators.apply_surface_proximity(mesh) != 0 && mesh->proximity != nullptr;
    }
    ~ProximityForBuild() {
        if (saved_.empty()) return;
        for (int s = 1; s <= mesh_->vertex_count; ++s) mesh_->vertices[s].size = saved_[s];
        M_free(mesh_->proximity);
        mesh_->proximity = nullptr;
    }
    ProximityForBuild(const ProximityForBuild&) = delete;
    ProximityForBuild& operator=(const ProximityForBuild&) = delete;

    bool ok() const { return ok_; }

private:
    WorkMesh* mesh_;
    std::vector<double> saved_;
    bool ok_ = false;
};

// Size h along the proximity direction d, size D across it; a vertex without a direction
// gets D in every direction, one without a usable distance D along d.
void proximity_metric(double h, const double d[3], double D, double m[6]) {
    if (h < 1e-6) h = D;
    double u[3] = {1, 0, 0};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (d2 <= 1e-12) {
        h = D;
    } else {
        const double len = std::sqrt(d2);
        for (int i = 0; i < 3; ++i) u[i] = d[i] / len;
    }
    double v[3] = {0, 0, 0};
    if (std::fabs(u[0]) > 1e-6) {
        v[0] = -(u[1] + u[2]) / u[0], v[1] = 1, v[2] = 1;
    } else if (std::fabs(u[1]) > 1e-6) {
        v[0] = 1, v[1] = -(u[0] + u[2]) / u[1], v[2] = 1;
    } else if (std::fabs(u[2]) > 1e-6) {
        v[0] = 1, v[1] = 1, v[2] = -(u[0] + u[1]) / u[2];
    }
    const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (v2 > 1e-12) {
        const double len = std::sqrt(v2);
        for (double& x : v) x /= len;
    } else {
        v[0] = 0, v[1] = 1, v[2] = 0;
    }
    const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const double along = 1.0 / (h * h), across = 1.0 / (D * D);
    // Upper triangle in the working order m11, m12, m13, m22, m23, m33.
    const int row[6] = {0, 0, 0, 1, 1, 2}, col[6] = {0, 1, 2, 1, 2, 2};
    for (int k = 0; k < 6; ++k) {
        const int a = row[k], b = col[k];
        m[k] = along * u[a] * u[b] + across * (v[a] * v[b] + w[a] * w[b]);
    }
}

// Runs build between the scanning timer's start and stop.
template <class Build>
lattix_sizemap_t* timed(Build build) {
    timer_start(T_SCANNING);
    lattix_sizemap_t* map = nullptr;
    try {
        map = build();
    } catch (...) {
        timer_stop(T_SCANNING);
        throw;
    }
    timer_stop(T_SCANNING);
    return map;
}

}  // namespace

lattix_sizemap_t* output_sizemap_build(lattix_mesh_t* out, WorkMesh* mesh, PolishSession* session) {
    if (arguments_missing(out, mesh, session)) return nullptr;
    return timed([&]() -> lattix_sizemap_t* {
        if (engine_options.mode_bits & MODE_ISOTROPIC) {
            lattix_sizemap_t* map = create(out, LATTIX_SIZEMAP_ISO_MESH_VERTEX, session);
            return map != nullptr ? fill_sizes(map, mesh) : nullptr;
        }
        lattix_sizemap_t* map = create(out, LATTIX_SIZEMAP_ANISO_MESH_VERTEX, session);
        if (map == nullptr) return nullptr;
        // An anisotropic run without metrics has none to give: no map rather than garbage.
        if (mesh->metrics == nullptr) {
            lattix_sizemap_delete(map);
            return nullptr;
        }
        return fill(map, mesh, [mesh](lattix_sizemap_t* m, int k, int s) {
            return set_metric(m, k, mesh->metrics[s].m);
        });
    });
}

lattix_sizemap_t* output_prox_sizemap_build(lattix_mesh_t* out, WorkMesh* mesh,
                                            PolishSession* session) {
    if (arguments_missing(out, mesh, session)) return nullptr;
    return timed([&]() -> lattix_sizemap_t* {
        lattix_sizemap_t* map = create(out, LATTIX_SIZEMAP_ISO_MESH_VERTEX, session);
        if (map == nullptr) return nullptr;
        ProximityForBuild proximity(mesh);
        if (!proximity.ok()) {
            lattix_sizemap_delete(map);
            return nullptr;
        }
        return fill_sizes(map, mesh);
    });
}

lattix_sizemap_t* output_prox_sizemap_aniso_build(lattix_mesh_t* out, WorkMesh* mesh,
                                                  PolishSession* session) {
    if (arguments_missing(out, mesh, session)) return nullptr;
    return timed([&]() -> lattix_sizemap_t* {
        lattix_sizemap_t* map = create(out, LATTIX_SIZEMAP_ANISO_MESH_VERTEX, session);
        if (map == nullptr) return nullptr;
        ProximityForBuild proximity(mesh);
        if (!proximity.ok()) {
            lattix_sizemap_delete(map);
            return nullptr;
        }
        const double diagonal = mesh_stats.bbox_diagonal;
        return fill(map, mesh, [mesh, diagonal](lattix_sizemap_t* m, int k, int s) {
            const ProximityRecord& p = mesh->proximity[s];
            const double d[3] = {p.dx, p.dy, p.dz};
            double metric[6];
            proximity_metric(p.distance, d, diagonal, metric);
            return set_metric(m, k, metric);
        });
    });
}

}  // namespace polish
