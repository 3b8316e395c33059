#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SurfaceFixtures.h"
#include "lattix/cell.h"
#include "lattix/hybrid.h"
#include "layers/LayerGeometry.h"

namespace {

using lattix_test::MessageLog;
using lattix_test::Surface;
using lattix_test::SurfaceView;
namespace layers = lattix::layers;

// A hybrid session over a surface; the mesh it lends is read and given back by the caller.
struct Hybrid {
    explicit Hybrid(const Surface& s) : surface(s) {
        lattix_context_set_message_callback(context, MessageLog::callback, &log);
        view.surface = &surface;
        view.attach(mesh);
        lattix_hybrid_set_surface_mesh(session, mesh);
    }
    ~Hybrid() { lattix_context_delete(context); }
    int set(const char* name, const char* value) {
        return lattix_hybrid_set_param(session, name, value);
    }

    Surface surface;
    MessageLog log;
    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    SurfaceView view;
    lattix_hybrid_session_t* session = lattix_hybrid_session_new(context);
};

// The result's points and cells (from 0), every cell checked positive at every corner.
struct Cells {
    layers::Points points;
    std::vector<std::array<int, 6>> prisms;
    int tetrahedra = 0;
    int turned = 0;
};

Cells Read(lattix_hybrid_session_t* session) {
    Cells c;
    lattix_mesh_t* mesh = nullptr;
    if (lattix_hybrid_get_mesh(session, &mesh) != 0) return c;
    int n = 0, prisms = 0;
    lattix_mesh_get_vertex_count(mesh, &n);
    for (int i = 1; i <= n; ++i) {
        layers::V3 p;
        lattix_mesh_get_vertex_coordinates(mesh, i, p.data());
        c.points.push_back(p);
    }
    lattix_mesh_get_prism_count(mesh, &prisms);
    for (int k = 1; k <= prisms; ++k) {
        std::array<int, 6> v;
        lattix_mesh_get_prism_vertices(mesh, k, v.data());
        for (int& x : v) --x;
        c.prisms.push_back(v);
        c.turned += layers::prismPositive(c.points, v) ? 0 : 1;
    }
    lattix_mesh_get_tetrahedron_count(mesh, &c.tetrahedra);
    for (int k = 1; k <= c.tetrahedra; ++k) {
        std::array<int, 4> v;
        lattix_mesh_get_tetrahedron_vertices(mesh, k, v.data());
        for (int& x : v) --x;
        c.turned += layers::tetrahedronPositive(c.points, v) ? 0 : 1;
    }
    lattix_hybrid_regain_mesh(session, mesh);
    return c;
}

// Every cell of the result read through the getters, and the first broken rule of a mixed
// mesh: every cell positive at every corner, every face of a cell shared with one other cell
// or a triangle of the surface (each of them once), the cells' volume the surface's.
struct Mixed {
    layers::Points points;
    std::vector<std::array<int, 6>> prisms;
    std::vector<std::array<int, 5>> pyramids;
    std::vector<std::array<int, 4>> tetrahedra;
    std::string fault;
};

Mixed ReadMixed(lattix_hybrid_session_t* session, const Surface& surface) {
    Mixed m;
    lattix_mesh_t* mesh = nullptr;
    if (lattix_hybrid_get_mesh(session, &mesh) != 0) {
        m.fault = "no mesh";
        return m;
    }
    int n = 0;
    lattix_mesh_get_vertex_count(mesh, &n);
    for (int i = 1; i <= n; ++i) {
        layers::V3 p;
        lattix_mesh_get_vertex_coordinates(mesh, i, p.data());
        m.points.push_back(p);
    }
    const auto read = [mesh](auto& cells, int (*count)(lattix_mesh_t*, int*),
                             int (*vertices)(lattix_mesh_t*, int, int*)) {
        int c = 0;
        count(mesh, &c);
        cells.resize(size_t(c));
        for (int k = 1; k <= c; ++k) {
            vertices(mesh, k, cells[size_t(k - 1)].data());
            for (int& v : cells[size_t(k - 1)]) --v;
        }
    };
    read(m.prisms, lattix_mesh_get_prism_count, lattix_mesh_get_prism_vertices);
    read(m.pyramids, lattix_mesh_get_pyramid_count, lattix_mesh_get_pyramid_vertices);
    read(m.tetrahedra, lattix_mesh_get_tetrahedron_count, lattix_mesh_get_tetrahedron_vertices);
    lattix_hybrid_regain_mesh(session, mesh);
    // Faces (outward) and a split into tetrahedra of each right-handed kind.
    using Faces = std::vector<std::vector<int>>;
    static const Faces kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    static const Faces kPyramidFaces = {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    static const Faces kPrismFaces = {
        {0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}};
    std::map<std::vector<int>, int> faces;
    double volume6 = 0;
    const auto add = [&](const auto& cells, const Faces& kindFaces, const Faces& split,
                         auto positive) {
        for (const auto& c : cells) {
            if (!positive(m.points, c) && m.fault.empty()) m.fault = "a cell is not positive";
            for (const auto& f : kindFaces) {
                std::vector<int> key;
                for (int k : f) key.push_back(c[size_t(k)]);
                std::sort(key.begin(), key.end());
                ++faces[key];
            }
            for (const auto& t : split)
                volume6 += layers::orient(
                    m.points[size_t(c[size_t(t[0])])], m.points[size_t(c[size_t(t[1])])],
                    m.points[size_t(c[size_t(t[2])])], m.points[size_t(c[size_t(t[3])])]);
        }
    };
    add(m.tetrahedra, kTetraFaces, {{0, 1, 2, 3}}, layers::tetrahedronPositive);
    add(m.pyramids, kPyramidFaces, {{0, 1, 2, 4}, {0, 2, 3, 4}}, layers::pyramidPositive);
    add(m.prisms, kPrismFaces, {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 4, 5, 3}}, layers::prismPositive);
    std::map<std::vector<int>, int> boundary;
    for (const auto& t : surface.triangles) {
        std::vector<int> key = {t[0] - 1, t[1] - 1, t[2] - 1};
        std::sort(key.begin(), key.end());
        ++boundary[key];
    }
    for (const auto& [key, count] : faces)
        if (count != 2 && !(count == 1 && boundary.count(key)) && m.fault.empty())
            m.fault = "a face of " + std::to_string(key.size()) + " corners is in " +
                      std::to_string(count) + " cells";
    for (const auto& [key, count] : boundary)
        if (faces[key] != 1 && m.fault.empty()) m.fault = "a surface triangle is not a cell's";
    // A twisted quadrangle side is split one way in one cell and may be the other way in its
    // neighbour: the sum is close, not exact.
    const double expected = std::fabs(surface.enclosedVolume());
    if (std::fabs(volume6 / 6 - expected) > 1e-3 * expected && m.fault.empty())
        m.fault =
            "the cells hold " + std::to_string(volume6 / 6) + " of " + std::to_string(expected);
    return m;
}

// The polygon of (x, z) points, counter-clockwise, swept along y from 0 to `depth`: each side
// split into n x n squares of two triangles, each end fanned from its centre; normals out.
Surface Swept(const std::vector<std::array<double, 2>>& polygon, double depth, int n) {
    std::vector<std::array<double, 2>> ring;  // the sides' split points in order
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        for (int s = 0; s < n; ++s)
            ring.push_back({a[0] + (b[0] - a[0]) * s / n, a[1] + (b[1] - a[1]) * s / n});
    }
    const int r = int(ring.size());
    Surface out;
    for (int t = 0; t <= n; ++t)
        for (const auto& q : ring) out.points.push_back({q[0], depth * t / n, q[1]});
    std::array<double, 2> centre{0, 0};
    for (const auto& q : polygon)
        for (int k = 0; k < 2; ++k) centre[size_t(k)] += q[size_t(k)] / double(polygon.size());
    out.points.push_back({centre[0], 0, centre[1]});
    out.points.push_back({centre[0], depth, centre[1]});
    const auto at = [r](int b, int t) { return t * r + (b % r) + 1; };
    for (int t = 0; t < n; ++t)
        for (int b = 0; b < r; ++b) {
            out.triangles.push_back({at(b, t), at(b + 1, t), at(b + 1, t + 1)});
            out.triangles.push_back({at(b, t), at(b + 1, t + 1), at(b, t + 1)});
        }
    const int front = (n + 1) * r + 1, back = front + 1;
    for (int b = 0; b < r; ++b) {
        out.triangles.push_back({front, at(b + 1, 0), at(b, 0)});
        out.triangles.push_back({back, at(b, n), at(b + 1, n)});
    }
    return out.enclosedVolume() < 0 ? out.reversed() : out;
}

// A wedge whose two long sides meet at `degrees` along the y axis, 10 long and 4 deep.
Surface Wedge(double degrees) {
    const double half = degrees * std::acos(-1.0) / 360;
    return Swept({{0, 0},
                  {10 * std::cos(half), -10 * std::sin(half)},
                  {10 * std::cos(half), 10 * std::sin(half)}},
                 4, 4);
}

// The boundary of the union of cells of the grid with these lines, each square face two
// triangles, normals out.
Surface Blocks(const std::array<std::vector<double>, 3>& lines,
               const std::function<bool(int, int, int)>& filled) {
    std::array<int, 3> cells;
    for (int a = 0; a < 3; ++a) cells[size_t(a)] = int(lines[size_t(a)].size()) - 1;
    const auto inside = [&](std::array<int, 3> c) {
        for (int a = 0; a < 3; ++a)
            if (c[size_t(a)] < 0 || c[size_t(a)] >= cells[size_t(a)]) return false;
        return filled(c[0], c[1], c[2]);
    };
    Surface out;
    std::map<std::array<int, 3>, int> number;
    const auto vertex = [&](std::array<int, 3> g) {
        auto [it, fresh] = number.emplace(g, int(out.points.size()) + 1);
        if (fresh)
            out.points.push_back(
                {lines[0][size_t(g[0])], lines[1][size_t(g[1])], lines[2][size_t(g[2])]});
        return it->second;
    };
    for (int i = 0; i < cells[0]; ++i)
        for (int j = 0; j < cells[1]; ++j)
            for (int k = 0; k < cells[2]; ++k) {
                if (!inside({i, j, k})) continue;
                for (int a = 0; a < 3; ++a)
                    for (int side : {0, 1}) {
                        std::array<int, 3> next{i, j, k};
                        next[size_t(a)] += side ? 1 : -1;
                        if (inside(next)) continue;
                        // The square's corners turning about +a (axes a+1, a+2 in order).
                        const int b = (a + 1) % 3, c = (a + 2) % 3;
                        std::array<int, 4> q;
                        const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                        for (int m = 0; m < 4; ++m) {
                            std::array<int, 3> g{i, j, k};
                            g[size_t(a)] += side;
                            g[size_t(b)] += steps[m][0];
                            g[size_t(c)] += steps[m][1];
                            q[size_t(m)] = vertex(g);
                        }
                        if (side == 0) std::swap(q[1], q[3]);
                        out.triangles.push_back({q[0], q[1], q[2]});
                        out.triangles.push_back({q[0], q[2], q[3]});
                    }
            }
    return out;
}

// A thin lead (0.2 thick) under a block, flush with the block's underside and running out
// past its side: where the lead's sides meet the block's side, the lead's top and the block's
// underside face opposite ways at one vertex, at (4, 1.5, 1) and (4, 2.5, 1).
Surface LeadUnderBlock() {
    return Blocks({{{0, 2, 4, 6}, {0, 1.5, 2.5, 4}, {0.8, 1, 3}}},
                  [](int i, int j, int k) { return k == 1 ? i <= 1 : j == 1 && i >= 1; });
}

// A slab 1 thick: three layers from 0.2 (0.728 in all) on both walls cannot fit.
Surface Slab() { return lattix_test::box({0, 0, 0}, {10, 10, 1}, 4); }

TEST(HybridSession, CollidingLayersStopOrAreLowered) {
    {
        Hybrid h(Slab());
        h.set("boundary_layer_global_initial_height", "0.2");
        h.set("collision_mode", "stop");
        EXPECT_NE(lattix_hybrid_compute_mesh(h.session), 0);
        EXPECT_TRUE(h.log.has(-1002300));
    }
    Hybrid h(Slab());
    h.set("boundary_layer_global_initial_height", "0.2");
    ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
    const Cells c = Read(h.session);
    ASSERT_EQ(c.prisms.size(), 3u * h.surface.triangles.size());
    EXPECT_EQ(c.turned, 0);
    EXPECT_GT(c.tetrahedra, 0);
    // The last layer from either wall stays on its side of the middle.
    for (const auto& p : c.prisms) {
        const double from = c.points[size_t(p[0])][2], to = c.points[size_t(p[3])][2];
        if (from < 0.5) {
            EXPECT_LT(to, 0.5);
        } else if (from > 0.5) {
            EXPECT_GT(to, 0.5);
        }
    }
}

// The input vertices are the result's first, unmoved; layers only with "extrusion_only".
TEST(HybridSession, InputVerticesStayAndLayersAreRightHanded) {
    Hybrid h(lattix_test::box({0, 0, 0}, {2, 3, 4}, 2).reversed());
    h.set("element_generation", "extrusion_only");
    h.set("number_of_boundary_layers", "2");
    ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
    const Cells c = Read(h.session);
    EXPECT_EQ(c.prisms.size(), 2 * h.surface.triangles.size());
    EXPECT_EQ(c.tetrahedra, 0);
    EXPECT_EQ(c.turned, 0);
    for (size_t i = 0; i < h.surface.points.size(); ++i)
        EXPECT_EQ(c.points[i], h.surface.points[i]);
}

TEST(HybridSession, RefusalsNameWhatIsWrong) {
    struct Case {
        const char* name;
        const char* value;
        int number;
    };
    const Case cases[] = {
        {"number_of_layers", "3", -1001010},
        {"number_of_boundary_layers", "0", -1001011},
        {"boundary_layer_global_initial_height", "-1", -1001011},
        {"collision_mode", "ignore", -1001011},
        {"element_generation", "prisms", -1001011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hybrid h(Slab());
        EXPECT_NE(h.set(c.name, c.value), 0);
        ASSERT_TRUE(h.log.has(c.number));
        EXPECT_NE(h.log.withNumber(c.number)[0].description.find(c.name), std::string::npos);
    }
    Hybrid h(Slab());
    EXPECT_EQ(h.set("element_generation", "hexa_dominant"), 0);
    EXPECT_TRUE(h.log.has(1002400));
    Surface open = Slab();
    open.triangles.pop_back();
    Hybrid o(open);
    EXPECT_NE(lattix_hybrid_compute_mesh(o.session), 0);
    ASSERT_TRUE(o.log.has(-1002210));
    EXPECT_EQ(o.log.withNumber(-1002210)[0].integers.size(), 2u);
}

// Where no inward direction serves the faces around a vertex, the layers close onto it: the
// mesh stays whole and positive, the vertices are counted in a message, and in stop mode the
// run fails naming the first with its place and angle.
TEST(HybridSession, VerticesNoInwardDirectionServesGetNoLayers) {
    struct Case {
        const char* name;
        Surface surface;
        int bare;                                   // vertices without layers
        int underNoPrism;                           // and those whose neighbours are all bare
        std::function<bool(const layers::V3&)> at;  // where those lie
        const char* refusal;                        // in the stop-mode text
    };
    const Case cases[] = {
        {"20-degree wedge", Wedge(20), 5, 5,
         [](const layers::V3& p) { return p[0] == 0 && p[2] == 0; },
         "(0, 0, 0), its faces face up to 160 degrees apart"},
        {"lead under a block", LeadUnderBlock(), 2, 2,
         [](const layers::V3& p) { return p[0] == 4 && p[2] == 1; },
         "(4, 1.5, 1), its faces face up to 180 degrees apart"},
        // Every corner of the base is bare: the core meets the base triangle itself, and the
        // apex's layers are tetrahedra.
        {"flat tetrahedron",
         lattix_test::tetrahedron({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {3, 3, 0.5}), 3, 4,
         [](const layers::V3& p) {
             return p[2] == 0 || p == layers::V3{3, 3, 0.5};
         },
         "(0, 0, 0), its faces face up to 171 degrees apart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hybrid h(c.surface);
        h.set("number_of_boundary_layers", "3");
        h.set("boundary_layer_global_initial_height", "0.05");
        ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
        const Mixed m = ReadMixed(h.session, h.surface);
        EXPECT_EQ(m.fault, "");
        // The message counts the bare vertices; those and the vertices under no prism lie
        // where expected.
        std::vector<char> layered(h.surface.points.size(), 0);
        for (const auto& p : m.prisms)
            for (int v : p)
                if (size_t(v) < layered.size()) layered[size_t(v)] = 1;
        int bare = 0;
        for (size_t v = 0; v < layered.size(); ++v)
            if (!layered[v]) {
                ++bare;
                EXPECT_TRUE(c.at(m.points[v])) << v;
            }
        EXPECT_EQ(bare, c.underNoPrism);
        ASSERT_TRUE(h.log.has(1002330));
        EXPECT_EQ(h.log.withNumber(1002330)[0].integers.at(0), c.bare);

        Hybrid stop(c.surface);
        stop.set("collision_mode", "stop");
        stop.set("boundary_layer_global_initial_height", "0.05");
        EXPECT_NE(lattix_hybrid_compute_mesh(stop.session), 0);
        ASSERT_TRUE(stop.log.has(-1002320));
        EXPECT_NE(stop.log.withNumber(-1002320)[0].description.find(c.refusal), std::string::npos)
            << stop.log.withNumber(-1002320)[0].description;
    }
}

// A tag's own height applies only when the size mode is exactly "local".
TEST(HybridSession, TagHeightsOnlyInLocalMode) {
    Surface slab = lattix_test::box({0, 0, 0}, {10, 10, 4}, 2);
    slab.tags.assign(slab.triangles.size(), 1);
    for (size_t t = 0; t < slab.triangles.size(); ++t) {
        bool top = true;
        for (int v : slab.triangles[t]) top = top && slab.points[size_t(v - 1)][2] == 4;
        if (top) slab.tags[t] = 2;
    }
    for (const auto& [mode, height] :
         {std::pair<const char*, double>{"local", 0.3}, {"Local", 0.1}, {"global", 0.1}}) {
        SCOPED_TRACE(mode);
        Hybrid h(slab);
        h.set("boundary_layer_size_mode", mode);
        h.set("number_of_boundary_layers", "1");
        h.set("element_generation", "extrusion_only");
        ASSERT_EQ(lattix_hybrid_set_initial_height_on_surface_tag(h.session, 2, 0.3), 0);
        ASSERT_EQ(lattix_hybrid_compute_mesh(h.session), 0);
        const Cells c = Read(h.session);
        double below = 0;
        for (const auto& p : c.points)
            if (p[0] == 5 && p[1] == 5 && p[2] < 4 && p[2] > 2) below = std::max(below, p[2]);
        EXPECT_NEAR(4 - below, height, 1e-9);
    }
}

// A face constraint sets its tag's first height; the other faces keep the default.
TEST(CellSession, AConstraintGivesItsTagsFacesTheirHeight) {
    Surface slab = lattix_test::box({0, 0, 0}, {10, 10, 4}, 2);
    slab.tags.assign(slab.triangles.size(), 1);
    for (size_t t = 0; t < slab.triangles.size(); ++t) {
        bool top = true;
        for (int v : slab.triangles[t]) top = top && slab.points[size_t(v - 1)][2] == 4;
        if (top) slab.tags[t] = 2;
    }
    MessageLog log;
    lattix_context_t* context = lattix_context_new();
    lattix_context_set_message_callback(context, MessageLog::callback, &log);
    lattix_mesh_t* mesh = lattix_mesh_new(context);
    SurfaceView view{&slab, {}};
    view.attach(mesh);
    lattix_cell_session_t* session = lattix_plyflow_session_new(context);
    lattix_cell_size_specification_t* spec = lattix_cell_size_specification_new(context);
    EXPECT_NE(lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
                  spec, 0.5, 0.5, 0, 1, 0, 0, 2),
              0);
    EXPECT_TRUE(log.has(-1001011));
    ASSERT_EQ(lattix_cell_size_specification_add_boundary_layer_geometric_constraint_on_face_tag(
                  spec, 0.3, 1.0, 0, 1, 0, 0, 2),
              0);
    ASSERT_EQ(lattix_cell_session_set_input_mesh(session, mesh), 0);
    ASSERT_EQ(lattix_cell_session_set_size_specification(session, spec), 0);
    ASSERT_EQ(lattix_cell_session_compute_mesh(session), 0);
    lattix_mesh_t* result = nullptr;
    ASSERT_EQ(lattix_cell_session_get_mesh(session, &result), 0);
    // The middle of the top side (a vertex of the 2 x 2 split) drops by the tag's height.
    int n = 0;
    lattix_mesh_get_vertex_count(result, &n);
    double below = 0;
    for (int i = 1; i <= n; ++i) {
        double p[3];
        lattix_mesh_get_vertex_coordinates(result, i, p);
        if (p[0] == 5 && p[1] == 5 && p[2] < 4 && p[2] > 2) below = std::max(below, p[2]);
    }
    EXPECT_NEAR(4 - below, 0.3, 1e-9);
    lattix_cell_session_regain_mesh(session, result);
    lattix_context_delete(context);
}

}  // namespace
