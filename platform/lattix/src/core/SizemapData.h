// The size-map record behind lattix_sizemap_t.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/MeshData.h"
#include "lattix/sizemap.h"

struct lattix_sizemap_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::Sizemap;
    lattix::core::ObjectHeader header{kKind};
    int type = 0;
    lattix_mesh_t* parent = nullptr;  // null once the parent mesh is deleted
    lattix_context_t* context = nullptr;
    lattix::core::Callback<lattix_sizemap_value_callback_t> valueCb;
    std::vector<double> values;  // in-memory maps: 1 or 6 reals per vertex, grown on demand
    void* cadSupport = nullptr;  // CAD description or session of CAD maps (types 1, 2, 3, 5)
    std::shared_ptr<const std::function<double(const double*)>> spaceSize;  // type 6: size at xyz
};
