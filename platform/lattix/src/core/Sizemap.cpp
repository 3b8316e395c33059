// Size maps on mesh vertices: isotropic sizes (type 4) and metrics (type 8), given by a
// value callback or stored in memory.
#include <algorithm>
#include <memory>

#include "core/ContextData.h"
#include "core/SizemapData.h"

using lattix::core::as;
using lattix::core::guardPointer;
using lattix::core::guardStatus;

namespace {

// Reals per vertex of a size-map type, 0 for a type this core does not know.
int valuesPerVertex(int type) {
    if (type == LATTIX_SIZEMAP_ISO_MESH_VERTEX) return 1;
    if (type == LATTIX_SIZEMAP_ANISO_MESH_VERTEX) return 6;
    return 0;
}

// A new size map of a known type on mesh, attached to the mesh's context.
lattix_sizemap_t* makeSizemap(lattix_mesh_t* mesh, int type) {
    auto sizemap = std::make_unique<lattix_sizemap_t>();
    sizemap->type = type;
    sizemap->parent = mesh;
    sizemap->context = mesh->context;
    mesh->sizemaps.push_back(sizemap.get());
    auto destroy = [](void* object) {
        lattix_sizemap_delete(static_cast<lattix_sizemap_t*>(object));
    };
    if (!lattix::core::attach(mesh->context, sizemap.get(), destroy)) {
        lattix::core::forgetSizemap(mesh, sizemap.get());
        return nullptr;
    }
    return sizemap.release();
}

// A size map of a CAD type (1, 2, 3 or 5) on a CAD description or CAD-surface session,
// attached to its context; the CAD-surface mesher reads it through its callback.
lattix_sizemap_t* makeCadSizemap(void* support, int type, lattix_sizemap_value_callback_t callback,
                                 void* userData) {
    if (callback == nullptr || !(type == 1 || type == 2 || type == 3 || type == 5)) {
        return nullptr;
    }
    return guardPointer([&]() -> lattix_sizemap_t* {
        auto sizemap = std::make_unique<lattix_sizemap_t>();
        sizemap->type = type;
        sizemap->context = lattix::core::supportContext(support);
        sizemap->cadSupport = support;
        sizemap->valueCb = {callback, userData};
        auto destroy = [](void* object) {
            lattix_sizemap_delete(static_cast<lattix_sizemap_t*>(object));
        };
        if (!lattix::core::attach(sizemap->context, sizemap.get(), destroy)) return nullptr;
        return sizemap.release();
    });
}

// Checks vertex i of the map's parent; 0 when it exists.
int checkVertex(lattix_sizemap_t* sizemap, int i) {
    if (sizemap->parent == nullptr) return -1;
    int count = 0;
    int status = lattix::core::vertexCount(sizemap->parent, &count);
    if (status != 0) return status;
    return i >= 1 && i <= count ? 0 : -1;
}

// Reads the values of vertex i of a map of the given type.
int getValues(lattix_sizemap_t* handle, int type, int i, double* out) {
    lattix_sizemap_t* sizemap = as<lattix_sizemap_t>(handle);
    if (sizemap == nullptr || out == nullptr || sizemap->type != type) return -1;
    return guardStatus([&] {
        int status = checkVertex(sizemap, i);
        if (status != 0) return status;
        if (sizemap->valueCb) {
            return sizemap->valueCb.function(i, nullptr, out, sizemap->valueCb.userData);
        }
        int n = valuesPerVertex(type);
        size_t at = static_cast<size_t>(i - 1) * n;
        for (int j = 0; j < n; ++j) {
            out[j] = at + j < sizemap->values.size() ? sizemap->values[at + j] : 0.0;
        }
        return 0;
    });
}

// Stores the values of vertex i of an in-memory map of the given type.
int setValues(lattix_sizemap_t* handle, int type, int i, const double* in) {
    lattix_sizemap_t* sizemap = as<lattix_sizemap_t>(handle);
    if (sizemap == nullptr || in == nullptr || sizemap->type != type || sizemap->valueCb) {
        return -1;
    }
    return guardStatus([&] {
        int status = checkVertex(sizemap, i);
        if (status != 0) return status;
        int n = valuesPerVertex(type);
        size_t at = static_cast<size_t>(i - 1) * n;
        if (sizemap->values.size() < at + n) sizemap->values.resize(at + n, 0.0);
        std::copy_n(in, n, sizemap->values.begin() + at);
        return 0;
    });
}

}  // namespace

extern "C" {

lattix_sizemap_t* lattix_sizemap_new(void* support, int type,
                                     lattix_sizemap_value_callback_t callback, void* userData) {
    if (lattix::core::supportContext(support) != nullptr) {
        return makeCadSizemap(support, type, callback, userData);
    }
    lattix_mesh_t* mesh = as<lattix_mesh_t>(support);
    if (mesh == nullptr || callback == nullptr || valuesPerVertex(type) == 0) return nullptr;
    return guardPointer([&] {
        lattix_sizemap_t* sizemap = makeSizemap(mesh, type);
        if (sizemap != nullptr) sizemap->valueCb = {callback, userData};
        return sizemap;
    });
}

lattix_sizemap_t* lattix_sizemap_new_in_memory(lattix_mesh_t* handle, int type) {
    lattix_mesh_t* mesh = as<lattix_mesh_t>(handle);
    if (mesh == nullptr || valuesPerVertex(type) == 0) return nullptr;
    return guardPointer([&] { return makeSizemap(mesh, type); });
}

void lattix_sizemap_delete(lattix_sizemap_t* handle) {
    lattix_sizemap_t* sizemap = as<lattix_sizemap_t>(handle);
    if (sizemap == nullptr) return;
    lattix::core::detach(sizemap->context, sizemap);
    if (sizemap->parent != nullptr) lattix::core::forgetSizemap(sizemap->parent, sizemap);
    delete sizemap;
}

int lattix_sizemap_get_type(lattix_sizemap_t* handle, int* type) {
    lattix_sizemap_t* sizemap = as<lattix_sizemap_t>(handle);
    if (sizemap == nullptr || type == nullptr) return -1;
    *type = sizemap->type;
    return 0;
}

int lattix_sizemap_get_parent_mesh(lattix_sizemap_t* handle, lattix_mesh_t** mesh) {
    lattix_sizemap_t* sizemap = as<lattix_sizemap_t>(handle);
    if (sizemap == nullptr || mesh == nullptr || sizemap->parent == nullptr) return -1;
    *mesh = sizemap->parent;
    return 0;
}

int lattix_sizemap_iso_mesh_vertex_get_size(lattix_sizemap_t* sizemap, int i, double* size) {
    return getValues(sizemap, LATTIX_SIZEMAP_ISO_MESH_VERTEX, i, size);
}

int lattix_sizemap_iso_mesh_vertex_set_size(lattix_sizemap_t* sizemap, int i, const double* size) {
    return setValues(sizemap, LATTIX_SIZEMAP_ISO_MESH_VERTEX, i, size);
}

int lattix_sizemap_aniso_mesh_vertex_get_metric(lattix_sizemap_t* sizemap, int i, double* metric) {
    return getValues(sizemap, LATTIX_SIZEMAP_ANISO_MESH_VERTEX, i, metric);
}

int lattix_sizemap_aniso_mesh_vertex_set_metric(lattix_sizemap_t* sizemap, int i,
                                                const double* metric) {
    return setValues(sizemap, LATTIX_SIZEMAP_ANISO_MESH_VERTEX, i, metric);
}

}  // extern "C"
