// The size-map creator: sizes attached to points, spheres, boxes and cylinders in space.
// The size at a place is the smallest over the constraints of s + (g - 1) d, d being the
// distance from the place to the constraint's region (0 inside it) and g the gradation, and
// never above the default size; a generated map answers that for any point.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/ContextData.h"
#include "core/SizemapData.h"
#include "facetor/SurfaceMesh.h"
#include "lattix/facetor.h"

using lattix::core::as;
using lattix::core::guardPointer;
using lattix::core::guardStatus;
using lattix::facetor::Vec3;

namespace {

// One constrained region and its size.
struct Region {
    enum class Kind { Point, Sphere, Box, Cylinder } kind = Kind::Point;
    Vec3 a{0.0, 0.0, 0.0};  // point, centre, box low corner, axis start
    Vec3 b{0.0, 0.0, 0.0};  // box high corner, axis end
    double radius = 0.0;
    double size = 0.0;
};

// Distance from p to the region (0 inside).
double distanceTo(const Region& r, const Vec3& p) {
    using lattix::facetor::distance;
    switch (r.kind) {
        case Region::Kind::Point:
            return distance(p, r.a);
        case Region::Kind::Sphere:
            return std::max(0.0, distance(p, r.a) - r.radius);
        case Region::Kind::Box: {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) {
                double d = std::max({r.a[k] - p[k], 0.0, p[k] - r.b[k]});
                s += d * d;
            }
            return std::sqrt(s);
        }
        case Region::Kind::Cylinder: {
            Vec3 axis = lattix::facetor::sub(r.b, r.a);
            double length = lattix::facetor::norm(axis);
            Vec3 rel = lattix::facetor::sub(p, r.a);
            double along = length > 0.0 ? lattix::facetor::dot(rel, axis) / length : 0.0;
            double radial2 = std::max(0.0, lattix::facetor::dot(rel, rel) - along * along);
            double outAxial = std::max({-along, 0.0, along - length});
            double outRadial = std::max(0.0, std::sqrt(radial2) - r.radius);
            return std::hypot(outAxial, outRadial);
        }
    }
    return 0.0;
}

// The sizes a generated map answers.
struct SizeRules {
    double defaultSize = 0.0;
    double gradation = 1.3;
    std::vector<Region> regions;

    double at(const double* xyz) const {
        Vec3 p{xyz[0], xyz[1], xyz[2]};
        double h = defaultSize;
        for (const Region& r : regions) {
            h = std::min(h, r.size + (gradation - 1.0) * distanceTo(r, p));
        }
        return h;
    }
};

Vec3 toVec(const double* p) { return {p[0], p[1], p[2]}; }

bool finitePoint(const double* p) {
    return p != nullptr && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

struct lattix_sizemap_creator_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::SizemapCreator;
    lattix::core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;
    int kind = 1;
    SizeRules rules;
};

namespace {

// Adds a region with a positive size to the creator behind handle.
int addRegion(lattix_sizemap_creator_t* handle, const Region& region) {
    lattix_sizemap_creator_t* creator = as<lattix_sizemap_creator_t>(handle);
    if (creator == nullptr || !(region.size > 0.0) || !std::isfinite(region.size) ||
        !(region.radius >= 0.0)) {
        return -1;
    }
    return guardStatus([&] {
        creator->rules.regions.push_back(region);
        return 0;
    });
}

}  // namespace

extern "C" {

lattix_sizemap_creator_t* lattix_sizemap_creator_new(lattix_context_t* context, int kind,
                                                     const double*, const double*) {
    if (as<lattix_context_t>(context) == nullptr || kind != 1) return nullptr;
    return guardPointer([&]() -> lattix_sizemap_creator_t* {
        auto creator = std::make_unique<lattix_sizemap_creator_t>();
        creator->context = context;
        creator->kind = kind;
        return creator.release();
    });
}

void lattix_sizemap_creator_delete(lattix_sizemap_creator_t* handle) {
    delete as<lattix_sizemap_creator_t>(handle);
}

int lattix_sizemap_creator_add_constraint_default(lattix_sizemap_creator_t* handle, double size) {
    lattix_sizemap_creator_t* creator = as<lattix_sizemap_creator_t>(handle);
    if (creator == nullptr || !(size > 0.0) || !std::isfinite(size)) return -1;
    creator->rules.defaultSize = size;
    return 0;
}

int lattix_sizemap_creator_add_constraint_default_gradation(lattix_sizemap_creator_t* handle,
                                                            double gradation) {
    lattix_sizemap_creator_t* creator = as<lattix_sizemap_creator_t>(handle);
    if (creator == nullptr || !(gradation >= 1.0) || !std::isfinite(gradation)) return -1;
    creator->rules.gradation = gradation;
    return 0;
}

int lattix_sizemap_creator_add_constraint_on_point(lattix_sizemap_creator_t* creator,
                                                   const double xyz[3], double size) {
    if (!finitePoint(xyz)) return -1;
    Region r;
    r.kind = Region::Kind::Point;
    r.a = toVec(xyz);
    r.size = size;
    return addRegion(creator, r);
}

int lattix_sizemap_creator_add_constraint_on_sphere(lattix_sizemap_creator_t* creator,
                                                    const double centre[3], double radius,
                                                    double size) {
    if (!finitePoint(centre)) return -1;
    Region r;
    r.kind = Region::Kind::Sphere;
    r.a = toVec(centre);
    r.radius = radius;
    r.size = size;
    return addRegion(creator, r);
}

int lattix_sizemap_creator_add_constraint_on_hexahedron(lattix_sizemap_creator_t* creator,
                                                        const double c1[3], const double c2[3],
                                                        const double c3[3], const double c4[3],
                                                        const double c5[3], const double c6[3],
                                                        const double c7[3], const double c8[3],
                                                        double size) {
    const double* corners[8] = {c1, c2, c3, c4, c5, c6, c7, c8};
    Region r;
    r.kind = Region::Kind::Box;
    r.a = {1e300, 1e300, 1e300};
    r.b = {-1e300, -1e300, -1e300};
    for (const double* c : corners) {
        if (!finitePoint(c)) return -1;
        for (int k = 0; k < 3; ++k) {
            r.a[k] = std::min(r.a[k], c[k]);
            r.b[k] = std::max(r.b[k], c[k]);
        }
    }
    r.size = size;
    return addRegion(creator, r);
}

int lattix_sizemap_creator_add_constraint_on_cylinder(lattix_sizemap_creator_t* creator,
                                                      const double p1[3], const double p2[3],
                                                      double radius, double size) {
    if (!finitePoint(p1) || !finitePoint(p2)) return -1;
    Region r;
    r.kind = Region::Kind::Cylinder;
    r.a = toVec(p1);
    r.b = toVec(p2);
    r.radius = radius;
    r.size = size;
    return addRegion(creator, r);
}

lattix_sizemap_t* lattix_sizemap_creator_generate_sizemap(lattix_sizemap_creator_t* handle) {
    lattix_sizemap_creator_t* creator = as<lattix_sizemap_creator_t>(handle);
    if (creator == nullptr || !(creator->rules.defaultSize > 0.0)) return nullptr;
    return guardPointer([&]() -> lattix_sizemap_t* {
        auto map = std::make_unique<lattix_sizemap_t>();
        map->type = LATTIX_SIZEMAP_ISO_SPACE;
        map->context = creator->context;
        SizeRules rules = creator->rules;
        map->spaceSize = std::make_shared<const std::function<double(const double*)>>(
            [rules](const double* xyz) { return rules.at(xyz); });
        auto destroy = [](void* object) {
            lattix_sizemap_delete(static_cast<lattix_sizemap_t*>(object));
        };
        if (!lattix::core::attach(creator->context, map.get(), destroy)) return nullptr;
        return map.release();
    });
}

}  // extern "C"
