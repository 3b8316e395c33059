// The extra-data writer: ".bb" files of named fields of a finished computation.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/ExtraData.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/WorkMesh.h"
#include "lattix-polish/PolishFixtures.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "lattix/mesh.h"
#include "lattix/sizemap.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

// A file that cannot be opened gives an empty string instead of an error, so a test has to check
// the writer's return value as well as the text it gets from here.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// A newline at the very end of the text adds no entry, but an empty line before the end does:
// "a\n" gives one line, while "a\n\n" gives "a" and "". The tests below rely on this to see the
// empty line that closes some files.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Counts words separated by white space, so an empty line counts 0.
int tokens(const std::string& line) {
    std::istringstream in(line);
    std::string t;
    int n = 0;
    while (in >> t) ++n;
    return n;
}

// The values after the header line.
std::vector<double> values_of(const std::string& text) {
    std::istringstream in(text);
    std::string header;
    // The header is made of numbers too, so it has to be taken off first or it would be read as
    // values. Reading then stops at the first word that is not a number, or at the end of the
    // text.
    std::getline(in, header);
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

// ---------------------------------------------------------------------------------------
// Through the function interface: a check-only computation keeps the input as it is.

class PolishExtraData : public SessionTest {
protected:
    void TearDown() override {
        // The result goes back through the session it came from, so this has to happen before the
        // base class tears that session down.
        if (out != nullptr) lattix_polish_regain_mesh(session, out);
        lattix_mesh_delete(input);
        SessionTest::TearDown();
    }
    // A check-only computation unless remesh: the result is then the input.
    void set_input(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                   bool remesh = false) {
        // The vectors count from 0 and the mesh from 1, hence the + 1 in both loops. The triangles
        // themselves already name their vertices from 1.
        input = lattix_mesh_new_in_memory(context);
        lattix_mesh_set_vertex_count(input, static_cast<int>(points.size()));
        for (std::size_t v = 0; v < points.size(); ++v)
            lattix_mesh_set_vertex_coordinates(input, static_cast<int>(v) + 1, points[v].data());
        lattix_mesh_set_triangle_count(input, static_cast<int>(triangles.size()));
        for (std::size_t t = 0; t < triangles.size(); ++t)
            lattix_mesh_set_triangle_vertices(input, static_cast<int>(t) + 1, triangles[t].data());
        // A failed ASSERT leaves only this helper, not the test that called it; the test then
        // carries on and fails at its own next check.
        ASSERT_EQ(lattix_polish_set_surface_mesh(session, input), 0);
        if (!remesh) {
            ASSERT_EQ(lattix_polish_set_param(session, "optimisation", "check_only"), 0);
        }
    }
    void compute_grid(int nx, int ny) {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        // The grid has nx * ny cells of two triangles each and (nx + 1) * (ny + 1) vertices: 2 by
        // 2 gives 8 triangles and 9 vertices.
        grid_surface(nx, ny, 1.0, points, triangles);
        set_input(points, triangles);
        ASSERT_EQ(lattix_polish_compute(session), 0);
    }
    std::vector<double> output_sizes() {
        // The mesh is fetched once and kept in the fixture, where TearDown finds it to give it
        // back. The size map is fetched anew and returned on every call, so two calls compare the
        // session's state at two moments.
        if (out == nullptr) {
            EXPECT_EQ(lattix_polish_get_mesh(session, &out), 0);
        }
        lattix_sizemap_t* map = nullptr;
        EXPECT_EQ(lattix_polish_get_sizemap(session, &map), 0);
        int n = 0;
        lattix_mesh_get_vertex_count(out, &n);
        std::vector<double> sizes(n);
        for (int i = 0; i < n; ++i) lattix_sizemap_iso_mesh_vertex_get_size(map, i + 1, &sizes[i]);
        lattix_polish_regain_sizemap(session, map);
        return sizes;
    }
    // A remeshed torus in anisotropic work: its result has metrics.
    void compute_anisotropic_torus() {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        // The sizes of a torus remeshed this way are not known beforehand, so the tests take the
        // vertex count from the result and not from these numbers.
        torus_surface(12, 8, 10.0, 3.0, points, triangles);
        set_input(points, triangles, true);
        ASSERT_EQ(lattix_polish_set_param(session, "metric", "anisotropic"), 0);
        ASSERT_EQ(lattix_polish_compute(session), 0);
    }
    std::string file(const char* name) { return folder.path() + "/" + name; }

    WorkFolder folder;
    lattix_mesh_t* input = nullptr;
    // Null until a test asks for the result; TearDown gives it back only if it was fetched.
    lattix_mesh_t* out = nullptr;
};

TEST_F(PolishExtraData, ScalarFieldsBreakLinesAfterEveryEighthValue) {
    struct Case {
        int nx, ny;
        std::vector<int> line_lengths;  // values per line after the header
    };
    // 5 by 1 cells make 10 triangles, written as 8 + 2. 4 by 2 make 16, which fill two lines
    // exactly and leave an empty third one, hence the 0.
    const Case cases[] = {{5, 1, {8, 2}}, {4, 2, {8, 8, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nx * c.ny * 2);
        // Each case needs a session without an earlier computation, so the fixture is renewed by
        // hand. The folder is a member and stays, and the second case writes over the first one's
        // q.bb.
        TearDown();
        SetUp();
        compute_grid(c.nx, c.ny);
        ASSERT_EQ(lattix_polish_write_extra_data(session, "quality", file("q.bb").c_str()), 0);
        const std::vector<std::string> lines = lines_of(slurp(file("q.bb")));
        ASSERT_EQ(lines.size(), c.line_lengths.size() + 1);
        // The header holds the dimension, the values per entry, the number of entries and the
        // entry type. Quality has one value per triangle and type 1; the per-vertex fields below
        // have type 2. The first case expects "3 1 10 1".
        EXPECT_EQ(lines[0], "3 1 " + std::to_string(c.nx * c.ny * 2) + " 1");
        for (std::size_t k = 0; k < c.line_lengths.size(); ++k)
            EXPECT_EQ(tokens(lines[k + 1]), c.line_lengths[k]) << lines[k + 1];
        // Every triangle of the grid has the same shape, hence the same quality.
        const std::vector<double> q = values_of(slurp(file("q.bb")));
        for (double v : q) EXPECT_NEAR(v, q[0], 1e-7);
    }
}

TEST_F(PolishExtraData, MetricWritesTheResultsSizesOrItsSixComponents) {
    compute_grid(2, 2);
    ASSERT_EQ(lattix_polish_write_extra_data(session, "metric", file("m.bb").c_str()), 0);
    const std::string text = slurp(file("m.bb"));
    EXPECT_EQ(lines_of(text)[0], "3 1 9 2");
    // The comparison is exact, so the sizes must come through the text form unchanged.
    EXPECT_EQ(values_of(text), output_sizes());

    // Anisotropic work: one line of xx, xy, yy, xz, yz, zz per vertex, as the size map gives.
    TearDown();
    SetUp();
    compute_anisotropic_torus();
    ASSERT_EQ(lattix_polish_write_extra_data(session, "metric", file("a.bb").c_str()), 0);
    const std::vector<std::string> lines = lines_of(slurp(file("a.bb")));
    // Fetching into the member lets TearDown give this result back, as output_sizes does for the
    // first half of the test.
    ASSERT_EQ(lattix_polish_get_mesh(session, &out), 0);
    int n = 0;
    lattix_mesh_get_vertex_count(out, &n);
    // One header, one line per vertex and an empty line at the end make n + 2.
    ASSERT_EQ(lines.size(), n + 2u);
    EXPECT_EQ(lines[0], "3 6 " + std::to_string(n) + " 2");
    EXPECT_EQ(lines[n + 1], "");
    lattix_sizemap_t* map = nullptr;
    ASSERT_EQ(lattix_polish_get_sizemap(session, &map), 0);
    for (int i = 1; i <= n; ++i) {
        double m[6];
        ASSERT_EQ(lattix_sizemap_aniso_mesh_vertex_get_metric(map, i, m), 0);
        // The header takes index 0, so line i belongs to vertex i without any shift.
        std::istringstream line(lines[i]);
        for (double expected : m) {
            double v;
            line >> v;
            // The relative part allows for the digits lost in the text; the small absolute part
            // keeps the check usable for components that are zero.
            EXPECT_NEAR(v, expected, 1e-7 * std::fabs(expected) + 1e-12) << "vertex " << i;
        }
    }
    lattix_polish_regain_sizemap(session, map);
}

TEST_F(PolishExtraData, RefusalsNameTheirCauseAndLeaveNoFile) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(2, 2, 1.0, points, triangles);
    set_input(points, triangles);
    // Before the computation has finished: refused silently.
    EXPECT_EQ(lattix_polish_write_extra_data(session, "quality", file("early.bb").c_str()), -1);
    EXPECT_FALSE(exists(file("early.bb")));
    EXPECT_TRUE(log.messages.empty());
    ASSERT_EQ(lattix_polish_compute(session), 0);

    log.clear();
    EXPECT_EQ(lattix_polish_write_extra_data(session, "qualities", file("u.bb").c_str()), -1);
    EXPECT_EQ(log.texts(-6000797), "Data name 'qualities' unknown\n");
    // The status is the message number's last four digits divided by 100: 797 gives 7 here, and
    // 807 gives 8 further down.
    EXPECT_EQ(lattix_polish_get_EXE_status(), 7);
    EXPECT_FALSE(exists(file("u.bb")));

    const std::string unwritable = folder.path() + "/no-such-folder/q.bb";
    EXPECT_EQ(lattix_polish_write_extra_data(session, "quality", unwritable.c_str()), -1);
    EXPECT_EQ(log.texts(-6000807),
              "Unable to save extra data 'quality' in file '" + unwritable + "'\n");
    EXPECT_EQ(lattix_polish_get_EXE_status(), 8);

    // A result without metrics has no eigen-metric to give.
    EXPECT_EQ(lattix_polish_write_extra_data(session, "eigen_metric", file("e.bb").c_str()),
              polish::current_session->params->work_mesh->metrics == nullptr ? -1 : 0);

    // The session, the field name and the path are each left null once while the other two are
    // valid, so every refusal has a single cause.
    EXPECT_EQ(lattix_polish_write_extra_data(nullptr, "quality", file("n.bb").c_str()), -1);
    EXPECT_EQ(lattix_polish_write_extra_data(session, nullptr, file("n.bb").c_str()), -1);
    EXPECT_EQ(lattix_polish_write_extra_data(session, "quality", nullptr), -1);
    EXPECT_FALSE(exists(file("n.bb")));
}

TEST_F(PolishExtraData, WritingAFieldLeavesTheResultAsItWas) {
    compute_grid(3, 3);
    const std::vector<double> before = output_sizes();
    for (const char* name : {"proximity", "average_radius", "vertex_degree", "average_edge_length",
                             "eigen_metric", "map_check"}) {
        SCOPED_TRACE(name);
        // The return value is left unchecked on purpose: a field such as eigen_metric can be
        // refused when the result has no metrics, and the sizes must stay the same whether the
        // file was written or not.
        lattix_polish_write_extra_data(session, name, file("f.bb").c_str());
        EXPECT_EQ(output_sizes(), before);
    }
}

TEST_F(PolishExtraData, EigenMetricHeaderCountsTheLinesWritten) {
    compute_anisotropic_torus();
    ASSERT_EQ(lattix_polish_write_extra_data(session, "eigen_metric", file("e.bb").c_str()), 0);
    const std::vector<std::string> lines = lines_of(slurp(file("e.bb")));
    ASSERT_GE(lines.size(), 2u);
    std::istringstream header(lines[0]);
    int dimension, per_entry, entries, type;
    header >> dimension >> per_entry >> entries >> type;
    EXPECT_EQ(per_entry, 9);
    EXPECT_EQ(type, 2);
    // Unlike the metric file, this one ends without an empty line, so every line after the header
    // is an entry. The count is held against the lines and not against the mesh's vertices.
    EXPECT_EQ(entries, static_cast<int>(lines.size()) - 1);
    EXPECT_GT(entries, 0);
    for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(tokens(lines[k]), 9);
}

// ---------------------------------------------------------------------------------------
// Field values on hand-made working meshes.

class ExtraDataFields : public EngineMeshTest {
protected:
    // Calls the writer directly with a kind number, where success is 1 and not the 0 of the
    // function interface. Entities count from 1 but the returned values from 0, so vertex v is at
    // index v - 1. Every call writes over the same file.
    std::vector<double> field(int kind) {
        const std::string path = folder.path() + "/f.bb";
        EXPECT_EQ(polish::outbbf(mesh, path.c_str(), kind), 1);
        return values_of(slurp(path));
    }
    WorkFolder folder;
};

// A fan of six triangles around vertex 1 with spokes alternately 1 and 2 long.
void hexagon_fan(std::vector<Point>& points, std::vector<Triangle>& triangles) {
    points = {{0, 0, 0}};
    for (int k = 0; k < 6; ++k) {
        // Even k gives radius 1 and odd k radius 2, so vertices 2, 4 and 6 are near the centre and
        // 3, 5 and 7 far from it.
        const double r = k % 2 ? 2.0 : 1.0, a = k * M_PI / 3;
        points.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    // The remainder closes the ring: the last triangle, k = 5, is (1, 7, 2).
    for (int k = 0; k < 6; ++k) triangles.push_back({1, 2 + k, 2 + (k + 1) % 6});
}

// Kind numbers as outbbf takes them; the function interface selects the same writer's fields by
// name.
constexpr int VERTEX_DEGREE = 3, MAP_CHECK = 4, AVERAGE_RADIUS = 7, GRADATION_CHECK = 9,
              AVERAGE_EDGE_LENGTH = 11, FACE_COPLANARITY = 2;

TEST_F(ExtraDataFields, DegreeAndMeanEdgeLengthAtTheCentreOfAFan) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    hexagon_fan(points, triangles);
    build(points, triangles);
    // Only the rim is marked as ridge. These vertices are expected to report degree 0, while the
    // unmarked centre reports its six neighbours.
    for (int v = 2; v <= 7; ++v) mesh->vertices[v].flags |= polish::FLAG_RIDGE;
    const std::vector<double> degree = field(VERTEX_DEGREE);
    EXPECT_EQ(degree[0], 6);
    for (int v = 1; v < 7; ++v) EXPECT_EQ(degree[v], 0) << "rim vertex " << v + 1;
    // Each spoke counts once per triangle; the rim sides do not reach the centre.
    EXPECT_NEAR(field(AVERAGE_EDGE_LENGTH)[0], 1.5, 1e-12);
}

TEST_F(ExtraDataFields, TheFileIsReportedOpenedOnlyWhenItWasWritten) {
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    polish::engine_options.verbosity = 3;
    const std::string written = folder.path() + "/f.bb";
    const std::string unwritable = folder.path() + "/missing/f.bb";
    testing::internal::CaptureStdout();
    EXPECT_EQ(polish::outbbf(mesh, unwritable.c_str(), VERTEX_DEGREE), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Reading the captured text ended the first capture, so the successful call needs one of its
    // own.
    testing::internal::CaptureStdout();
    EXPECT_EQ(polish::outbbf(mesh, written.c_str(), VERTEX_DEGREE), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  %% " + written + " OPENED\n");
}

TEST_F(ExtraDataFields, MapCheckIsTheWorstRatioToTheSizeField) {
    build({{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}}, {{1, 2, 3}});
    // All sides are 1 long, so a size of 1 gives the ratio 1. With size 2 below, the ratio is 2
    // and not 0.5: the deviation is expressed as a factor above 1 also when edges are too short.
    for (int v = 1; v <= 3; ++v) mesh->vertices[v].size = 1.0;
    for (double v : field(MAP_CHECK)) EXPECT_NEAR(v, 1.0, 1e-12);
    for (int v = 1; v <= 3; ++v) mesh->vertices[v].size = 2.0;  // every edge half its size
    for (double v : field(MAP_CHECK)) EXPECT_NEAR(v, 2.0, 1e-12);
}

TEST_F(ExtraDataFields, GradationCheckAndRadiusOfAVertexInNoTriangle) {
    build({{0, 0, 0}, {1, 0, 0}, {0, 3, 0}, {5, 5, 5}}, {{1, 2, 3}});
    polish::mesh_stats.bbox_diagonal = 10.0;  // the longest a side may be
    const std::vector<double> gradation = field(GRADATION_CHECK);
    // The value is the longest side at the vertex over the shortest: 3 / 1 at the right angle, and
    // sqrt(10) / 1 at vertex 2. Vertex 4 has no sides and gets the neutral ratio 1, whereas its
    // mean radius and mean edge length are 0.
    EXPECT_NEAR(gradation[0], 3.0, 1e-5);
    EXPECT_NEAR(gradation[1], std::sqrt(10.0), 1e-5);
    EXPECT_EQ(gradation[3], 1.0);
    const std::vector<double> radius = field(AVERAGE_RADIUS);
    EXPECT_GT(radius[0], 0.0);
    EXPECT_EQ(radius[3], 0.0);
    EXPECT_EQ(field(AVERAGE_EDGE_LENGTH)[3], 0.0);
}

TEST_F(ExtraDataFields, CoplanarityIgnoresNeighboursAcrossRidges) {
    // Two triangles folded at a right angle along (1, 2).
    build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0, -1}}, {{1, 2, 3}, {2, 1, 4}});
    // The first triangle's normal is along z and the second's along -y, so each sees its only
    // neighbour at 90 degrees.
    std::vector<double> c = field(FACE_COPLANARITY);
    EXPECT_NEAR(c[0], 90.0, 1e-6);
    EXPECT_NEAR(c[1], 90.0, 1e-6);
    // The shared edge is the only link between the two triangles. Once it is a ridge neither has a
    // neighbour left to compare with, and the value falls to 0.
    flag_edge(1, 2, polish::FLAG_RIDGE);
    c = field(FACE_COPLANARITY);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
}

}  // namespace
}  // namespace polish_test
