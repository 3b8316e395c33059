// Entry points of CAD descriptions and discrete CADs: they only store what they are given;
// the mesher checks the whole description when it runs.
#include <algorithm>
#include <cmath>

#include "core/ContextData.h"
#include "facetor/CadData.h"

using lattix::core::as;
using lattix::core::guardPointer;
using lattix::core::guardStatus;

namespace {

// Runs body on a non-null item; -1 for null.
template <class T, class F>
int withItem(T* item, F&& body) {
    if (item == nullptr) return -1;
    return guardStatus([&] { return body(item); });
}

// Detaches a discrete CAD from its CAD description.
void forgetDcad(lattix_cad_t* cad, lattix_dcad_t* dcad) {
    if (cad == nullptr) return;
    cad->dcads.erase(std::remove(cad->dcads.begin(), cad->dcads.end(), dcad), cad->dcads.end());
}

// True when edge is a use of some face of cad.
bool ownsEdge(const lattix_cad_t* cad, const lattix_cad_edge_t* edge) {
    if (edge == nullptr || edge->face == nullptr || edge->face->cad != cad) return false;
    const auto& edges = edge->face->edges;
    return std::any_of(edges.begin(), edges.end(), [&](const auto& e) { return e.get() == edge; });
}

}  // namespace

namespace lattix::facetor {

const lattix_dcad_edge_discretization_t* findDiscretization(const lattix_dcad_t* dcad,
                                                            const lattix_cad_edge_t* edge) {
    if (dcad == nullptr) return nullptr;
    auto found = dcad->edges->find(edge);
    if (found == dcad->edges->end()) return nullptr;
    const auto& d = *found->second;
    if (d.vertices.size() < 2) return nullptr;
    for (const auto& v : d.vertices) {
        if (!v.set) return nullptr;
    }
    return &d;
}

}  // namespace lattix::facetor

extern "C" {

lattix_cad_t* lattix_cad_new(lattix_context_t* context) {
    if (as<lattix_context_t>(context) == nullptr) return nullptr;
    return guardPointer([&] {
        auto* cad = new lattix_cad_t;
        cad->context = context;
        return cad;
    });
}

void lattix_cad_delete(lattix_cad_t* handle) {
    lattix_cad_t* cad = as<lattix_cad_t>(handle);
    if (cad == nullptr) return;
    for (lattix_dcad_t* dcad : cad->dcads) dcad->cad = nullptr;
    delete cad;
}

int lattix_cad_vertex_new(lattix_cad_t* handle, int id, double x, double y, double z) {
    lattix_cad_t* cad = as<lattix_cad_t>(handle);
    if (cad == nullptr || id < 1) return -1;
    return guardStatus([&] {
        (*cad->vertices)[id] = {x, y, z};
        return 0;
    });
}

lattix_cad_face_t* lattix_cad_face_new(lattix_cad_t* handle, int id,
                                       lattix_cad_surface_callback_t callback, void* userData) {
    lattix_cad_t* cad = as<lattix_cad_t>(handle);
    if (cad == nullptr || callback == nullptr || id < 1) return nullptr;
    for (const auto& f : cad->faces) {
        if (f->id == id) return nullptr;
    }
    return guardPointer([&] {
        auto face = std::make_unique<lattix_cad_face_t>();
        face->cad = cad;
        face->id = id;
        face->tag = id;
        face->uid = id;
        face->surface = callback;
        face->surfaceData = userData;
        cad->faces.push_back(std::move(face));
        return cad->faces.back().get();
    });
}

int lattix_cad_face_set_tag(lattix_cad_face_t* face, int tag) {
    return withItem(face, [&](auto* f) { return f->tag = tag, 0; });
}

int lattix_cad_face_set_uid(lattix_cad_face_t* face, int uid) {
    return withItem(face, [&](auto* f) { return f->uid = uid, 0; });
}

int lattix_cad_face_set_orientation(lattix_cad_face_t* face, int orientation) {
    if (orientation != 1 && orientation != -1) return -1;
    return withItem(face, [&](auto* f) { return f->orientation = orientation, 0; });
}

int lattix_cad_face_set_surface_parametric_range(lattix_cad_face_t* face, const double u[2],
                                                 const double v[2]) {
    if (u == nullptr || v == nullptr || std::isnan(u[0]) || std::isnan(u[1]) || std::isnan(v[0]) ||
        std::isnan(v[1]) || u[0] > u[1] || v[0] > v[1]) {
        return -1;
    }
    return withItem(face, [&](auto* f) {
        f->uRange = {u[0], u[1]};
        f->vRange = {v[0], v[1]};
        f->shiftsSettled = false;
        return 0;
    });
}

int lattix_cad_face_set_surface_periodicity(lattix_cad_face_t* face, int uPeriodic, int vPeriodic,
                                            double uPeriod, double vPeriod) {
    auto valid = [](int periodic, double period) {
        return periodic == 0 || (std::isfinite(period) && period > 0.0);
    };
    if (!valid(uPeriodic, uPeriod) || !valid(vPeriodic, vPeriod)) return -1;
    return withItem(face, [&](auto* f) {
        f->periodic = {uPeriodic != 0, vPeriodic != 0};
        f->period = {uPeriodic != 0 ? uPeriod : 0.0, vPeriodic != 0 ? vPeriod : 0.0};
        f->shiftsSettled = false;
        return 0;
    });
}

lattix_cad_edge_t* lattix_cad_edge_new0(lattix_cad_face_t* face, int id, double tmin, double tmax,
                                        lattix_cad_curve_callback_t callback, void* userData) {
    if (face == nullptr || callback == nullptr || id < 1 || !std::isfinite(tmin) ||
        !std::isfinite(tmax) || !(tmin < tmax)) {
        return nullptr;
    }
    return guardPointer([&] {
        auto edge = std::make_unique<lattix_cad_edge_t>();
        edge->face = face;
        edge->id = id;
        edge->tag = id;
        edge->uid = id;
        edge->tmin = tmin;
        edge->tmax = tmax;
        edge->pcurve = callback;
        edge->pcurveData = userData;
        face->edges.push_back(std::move(edge));
        face->shiftsSettled = false;
        return face->edges.back().get();
    });
}

lattix_cad_edge_t* lattix_cad_edge_new(lattix_cad_face_t* face, int id, double tmin, double tmax,
                                       lattix_cad_curve_callback_t callback, void* userData) {
    return lattix_cad_edge_new0(face, id, tmin, tmax, callback, userData);
}

int lattix_cad_edge_set_curve3d(lattix_cad_edge_t* edge, lattix_cad_curve3d_callback_t callback,
                                void* userData) {
    return withItem(edge, [&](auto* e) {
        e->curve3d = callback;
        e->curve3dData = callback != nullptr ? userData : nullptr;
        return 0;
    });
}

int lattix_cad_edge_set_tag(lattix_cad_edge_t* edge, int tag) {
    return withItem(edge, [&](auto* e) { return e->tag = tag, 0; });
}

int lattix_cad_edge_set_uid(lattix_cad_edge_t* edge, int uid) {
    return withItem(edge, [&](auto* e) { return e->uid = uid, 0; });
}

int lattix_cad_edge_set_orientation(lattix_cad_edge_t* edge, int orientation) {
    if (orientation != 1 && orientation != -1) return -1;
    return withItem(edge, [&](auto* e) { return e->orientation = orientation, 0; });
}

int lattix_cad_edge_set_property(lattix_cad_edge_t* edge, int property) {
    if (property < 0) return -1;
    return withItem(edge, [&](auto* e) { return e->property = property, 0; });
}

int lattix_cad_edge_set_extremities(lattix_cad_edge_t* edge, int idMin, int idMax) {
    if (idMin < 1 || idMax < 1) return -1;
    return withItem(edge, [&](auto* e) {
        e->hasExtremities = true;
        e->extremities = {idMin, idMax};
        return 0;
    });
}

int lattix_cad_edge_set_extremities_tag(lattix_cad_edge_t* edge, int tagMin, int tagMax) {
    return withItem(edge, [&](auto* e) {
        e->hasExtremityTags = true;
        e->extremityTags = {tagMin, tagMax};
        return 0;
    });
}

lattix_cad_point_t* lattix_cad_point_new(lattix_cad_face_t* face, int id, const double uv[2]) {
    if (face == nullptr || uv == nullptr || id < 1 || !std::isfinite(uv[0]) ||
        !std::isfinite(uv[1])) {
        return nullptr;
    }
    return guardPointer([&] {
        auto point = std::make_unique<lattix_cad_point_t>();
        point->face = face;
        point->id = id;
        point->uv = {uv[0], uv[1]};
        face->points.push_back(std::move(point));
        return face->points.back().get();
    });
}

int lattix_cad_point_set_tag(lattix_cad_point_t* point, int tag) {
    return withItem(point, [&](auto* p) { return p->tag = tag, 0; });
}

lattix_dcad_t* lattix_dcad_new(lattix_cad_t* handle) {
    lattix_cad_t* cad = as<lattix_cad_t>(handle);
    if (cad == nullptr) return nullptr;
    return guardPointer([&] {
        auto dcad = std::make_unique<lattix_dcad_t>();
        dcad->cad = cad;
        cad->dcads.push_back(dcad.get());
        return dcad.release();
    });
}

void lattix_dcad_delete(lattix_dcad_t* handle) {
    lattix_dcad_t* dcad = as<lattix_dcad_t>(handle);
    if (dcad == nullptr) return;
    forgetDcad(dcad->cad, dcad);
    delete dcad;
}

int lattix_dcad_get_edge_discretization(lattix_dcad_t* handle, lattix_cad_edge_t* edge,
                                        lattix_dcad_edge_discretization_t** out) {
    lattix_dcad_t* dcad = as<lattix_dcad_t>(handle);
    if (dcad == nullptr || out == nullptr || !ownsEdge(dcad->cad, edge)) return -1;
    return guardStatus([&] {
        auto& slot = (*dcad->edges)[edge];
        if (slot == nullptr) {
            slot = std::make_unique<lattix_dcad_edge_discretization_t>();
            slot->edge = edge;
        }
        *out = slot.get();
        return 0;
    });
}

int lattix_dcad_edge_discretization_set_vertex_count(lattix_dcad_edge_discretization_t* d,
                                                     int count) {
    if (count < 2) return -1;
    return withItem(d, [&](auto* disc) {
        disc->vertices.assign(static_cast<size_t>(count), {});
        return 0;
    });
}

int lattix_dcad_edge_discretization_set_vertex_coordinates(lattix_dcad_edge_discretization_t* d,
                                                           int i, double t, const double uv[2],
                                                           const double xyz[3]) {
    if (d == nullptr || xyz == nullptr || i < 1 || i > static_cast<int>(d->vertices.size()) ||
        !std::isfinite(t)) {
        return -1;
    }
    auto& v = d->vertices[static_cast<size_t>(i - 1)];
    v.t = t;
    v.hasUv = uv != nullptr;
    if (uv != nullptr) v.uv = {uv[0], uv[1]};
    v.xyz = {xyz[0], xyz[1], xyz[2]};
    v.set = true;
    return 0;
}

int lattix_dcad_edge_discretization_set_property(lattix_dcad_edge_discretization_t* d,
                                                 int property) {
    return withItem(d, [&](auto* disc) { return disc->property = property, 0; });
}

int lattix_dcad_edge_discretization_get_vertex_count(lattix_dcad_edge_discretization_t* d,
                                                     int* count) {
    if (count == nullptr) return -1;
    return withItem(d, [&](auto* disc) {
        *count = static_cast<int>(disc->vertices.size());
        return 0;
    });
}

}  // extern "C"
