// The records behind the CAD description handles: faces with their edge uses and required
// points, and the discrete CAD with its edge discretisations.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "core/Object.h"
#include "lattix/cad.h"

struct lattix_cad_edge_t {
    lattix_cad_face_t* face = nullptr;
    int id = 0;
    double tmin = 0.0;
    double tmax = 1.0;
    lattix_cad_curve_callback_t pcurve = nullptr;
    void* pcurveData = nullptr;
    lattix_cad_curve3d_callback_t curve3d = nullptr;
    void* curve3dData = nullptr;
    int tag = 0;
    int uid = 0;
    int orientation = 1;
    int property = 0;
    bool hasExtremities = false;
    std::array<int, 2> extremities{0, 0};
    bool hasExtremityTags = false;
    std::array<int, 2> extremityTags{0, 0};
    // Whole periods added to the p-curve so that it lies in its face's range (settled by the
    // compute; see lattix::facetor::settlePeriodShifts).
    std::array<double, 2> shift{0.0, 0.0};
};

struct lattix_cad_point_t {
    lattix_cad_face_t* face = nullptr;
    int id = 0;
    std::array<double, 2> uv{0.0, 0.0};
    int tag = 0;
};

struct lattix_cad_face_t {
    lattix_cad_t* cad = nullptr;
    int id = 0;
    lattix_cad_surface_callback_t surface = nullptr;
    void* surfaceData = nullptr;
    int tag = 0;
    int uid = 0;
    int orientation = 1;
    std::array<double, 2> uRange{-1e300, 1e300};
    std::array<double, 2> vRange{-1e300, 1e300};
    std::array<bool, 2> periodic{false, false};
    std::array<double, 2> period{0.0, 0.0};
    std::vector<std::unique_ptr<lattix_cad_edge_t>> edges;
    std::vector<std::unique_ptr<lattix_cad_point_t>> points;
    bool shiftsSettled = false;  // the edge uses' shifts match the range, periods and uses
};

struct lattix_cad_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::Cad;
    lattix::core::ObjectHeader header{kKind};
    lattix_context_t* context = nullptr;  // second member: see core::SupportHeader
    std::vector<std::unique_ptr<lattix_cad_face_t>> faces;
    // Declared CAD vertices by id (held apart: the record must keep a standard layout).
    std::unique_ptr<std::map<int, std::array<double, 3>>> vertices =
        std::make_unique<std::map<int, std::array<double, 3>>>();
    std::vector<lattix_dcad_t*> dcads;  // discrete CADs that still refer to it
};

struct lattix_dcad_edge_discretization_t {
    lattix_cad_edge_t* edge = nullptr;
    struct Vertex {
        double t = 0.0;
        bool hasUv = false;
        std::array<double, 2> uv{0.0, 0.0};
        std::array<double, 3> xyz{0.0, 0.0, 0.0};
        bool set = false;
    };
    std::vector<Vertex> vertices;
    int property = 0;
};

struct lattix_dcad_t {
    static constexpr lattix::core::ObjectKind kKind = lattix::core::ObjectKind::Dcad;
    lattix::core::ObjectHeader header{kKind};
    lattix_cad_t* cad = nullptr;  // null once the CAD description is deleted
    using EdgeMap =
        std::map<const lattix_cad_edge_t*, std::unique_ptr<lattix_dcad_edge_discretization_t>>;
    std::unique_ptr<EdgeMap> edges = std::make_unique<EdgeMap>();  // apart, as above
};

namespace lattix::facetor {

/// The discretisation given for an edge use, or null (none, or not every vertex set).
const lattix_dcad_edge_discretization_t* findDiscretization(const lattix_dcad_t* dcad,
                                                            const lattix_cad_edge_t* edge);

}  // namespace lattix::facetor
