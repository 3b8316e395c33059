// The reference isotropic remesher of polish_bench on a halfedge surface mesh.
#include "polish_bench_cgal.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/detect_features.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>
#include <time.h>

#include <chrono>
#include <vector>

namespace polish_bench {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

ReferenceTimes reference_remesh(const polish_test::QualitySurface& input, double h, int iterations,
                                polish_test::QualitySurface& output) {
    ReferenceTimes times;
    auto start = std::chrono::steady_clock::now();
    Mesh mesh;
    std::vector<Mesh::Vertex_index> vertices;
    vertices.reserve(input.points.size());
    for (const auto& p : input.points) vertices.push_back(mesh.add_vertex({p[0], p[1], p[2]}));
    for (const auto& t : input.triangles)
        mesh.add_face(vertices[size_t(t[0])], vertices[size_t(t[1])], vertices[size_t(t[2])]);
    times.build = seconds_since(start);

    start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    auto constrained = mesh.add_property_map<Mesh::Edge_index, bool>("e:constrained", false).first;
    PMP::detect_sharp_edges(mesh, 45.0, constrained);
    PMP::isotropic_remeshing(faces(mesh), h, mesh,
                             CGAL::parameters::number_of_iterations(iterations)
                                 .edge_is_constrained_map(constrained)
                                 .protect_constraints(false));
    times.remeshing = cpu_seconds() - cpu_start;
    times.remeshing_wall = seconds_since(start);

    mesh.collect_garbage();
    output.points.clear();
    output.triangles.clear();
    output.points.reserve(mesh.number_of_vertices());
    for (Mesh::Vertex_index v : mesh.vertices()) {
        const auto& p = mesh.point(v);
        output.points.push_back({p.x(), p.y(), p.z()});
    }
    for (Mesh::Face_index f : mesh.faces()) {
        polish_test::QTriangle t{};
        int k = 0;
        for (Mesh::Vertex_index v : vertices_around_face(mesh.halfedge(f), mesh))
            if (k < 3) t[size_t(k++)] = int(v.idx());
        output.triangles.push_back(t);
    }
    return times;
}

}  // namespace polish_bench
