// The measurement and quality reports, as golden texts over small meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/EngineSeam.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/MetricAlgebra.h"
#include "engine/PointerTable.h"
#include "engine/SurfaceIdentification.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"
#include "messages/Reports.h"

namespace polish_test {
namespace {

// Informational reports are logged under number 0, so these two numbers let a test pick the
// warnings out of the log and count them apart from the report text.
const int WARNING_SMALL_INRADIUS = polish::CATALOGUE_BASE + 9620;
const int WARNING_BAD_QUAD = polish::CATALOGUE_BASE + 9621;

// The regular octahedron with vertices at +-1 on the axes, triangles outward: every edge
// has exactly the same length and every triangle exactly the same shape.
void octahedron(std::vector<Point>& points, std::vector<Triangle>& triangles) {
    // Triangles refer to these points by numbers from 1: vertex 1 is +x, 2 is -x, 3 is +y, 4 is
    // -y, 5 is +z and 6 is -z.
    points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The first four triangles surround +z and the last four -z. Their order matters, because the
    // golden quality texts name triangle 8 with its corners 1 4 6.
    triangles = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                 {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
}

// The engine keeps its constants, statistics and operators in globals which the tests overwrite.
// The fixture copies them before each test and puts them back afterwards, so that no test depends
// on the one that ran before it.
class PolishReports : public EngineMeshTest {
protected:
    void SetUp() override {
        // The base class goes first, because the lines below already write through mesh and
        // options.
        EngineMeshTest::SetUp();
        saved_constants = polish::engine_constants;
        saved_stats = polish::mesh_stats;
        saved_operators = polish::engine_operators;
        mesh->dimension = 3;
        // Level 3 prints the reports without a histogram. Tests that want more detail raise the
        // level themselves.
        options->verbosity = 3;
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the globals first, the base class last.
        polish::engine_constants = saved_constants;
        polish::mesh_stats = saved_stats;
        polish::engine_operators = saved_operators;
        EngineMeshTest::TearDown();
    }
    void build_octahedron() {
        std::vector<Point> points;
        std::vector<Triangle> triangles;
        octahedron(points, triangles);
        build(points, triangles);
    }
    // Every vertex the metric m I.
    void isotropic_metrics(double m) {
        // The loop below writes to mesh->metrics, so this call has to succeed first.
        ASSERT_EQ(polish::zaldy3(mesh, 3), 1);
        // The bound is the capacity, not the current count, so vertices appended later find a
        // metric too. Slot 0 is filled as well, although vertices are numbered from 1.
        for (int v = 0; v <= mesh->vertex_capacity; ++v) {
            // The six numbers are the upper triangle of a symmetric matrix, row by row, so m
            // stands on the diagonal at places 0, 3 and 5. Lengths grow by sqrt(m): with m = 4
            // each edge measures twice as long.
            mesh->metrics[v] = polish::WorkMetric{-1, -1, {m, 0, 0, m, 0, m}};
        }
    }
    // Appends a triangle (a, b, c) without adjacency.
    void add_triangle(int a, int b, int c) {
        // Counting up before the access keeps slot 0 unused and makes the new count the number of
        // the new triangle. There is no growth here, so the arrays must have room left.
        polish::WorkTriangle& t = mesh->triangles[++mesh->triangle_count];
        t = polish::WorkTriangle{};
        t.v[0] = a, t.v[1] = b, t.v[2] = c;
    }
    // Returns the number of the new vertex, counted from 1, ready to be passed to add_triangle.
    int add_vertex(double x, double y, double z) {
        polish::WorkVertex& v = mesh->vertices[++mesh->vertex_count];
        v = polish::WorkVertex{};
        v.x = x, v.y = y, v.z = z;
        return mesh->vertex_count;
    }
    // Only texts logged under number 0, so warnings never mix into a golden comparison.
    std::string report() const { return log.texts(0); }

    polish::EngineConstants saved_constants;
    polish::MeshStatistics saved_stats;
    polish::EngineOperators saved_operators{};
};

bool starts_with(const std::string& s, const std::string& prefix) {
    // compare looks at no more than prefix.size() characters of s. A string shorter than the
    // prefix therefore compares unequal, and an empty prefix matches everything.
    return s.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(PolishReports, EdgeLengthsOfTheWantedSize) {
    build_octahedron();
    // Neighbouring octahedron vertices such as (1,0,0) and (0,1,0) lie sqrt(2) apart. With that
    // same number as the wanted size at both ends, each of the 12 edges measures 1.
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = std::sqrt(2.0);
    options->verbosity = 5;
    ASSERT_EQ(polish::prilen(mesh, 1), 1);
    const std::string text = report();
    // The comparison stops after the number, since all edges tie and whatever the line says next
    // is left open.
    EXPECT_TRUE(starts_with(text,
                            "\n  -- RESULTING EDGE LENGTHS  12\n"
                            "     AVERAGE LENGTH               1.0000\n"
                            "     SMALLEST EDGE LENGTH         1.0000   "))
        << text;
    EXPECT_NE(text.find("\n     LARGEST  EDGE LENGTH         1.0000   "), std::string::npos);
    // No histogram: every length in one bin.
    EXPECT_NE(text.find(" \n     EFFICIENCY INDEX             1.0000\n"
                        "     0.71 < L < 1.41        12   100.00 %  \n"),
              std::string::npos)
        << text;
    // The level is 5 here, so the missing histogram comes from the single filled bin and not from
    // the verbosity.
    EXPECT_EQ(text.find("HISTOGRAMM"), std::string::npos);
    EXPECT_EQ(polish::routine_depth, 0);
}

TEST_F(PolishReports, EdgeLengthAtTheBinBoundary) {
    // Sizes 1: two sides measure exactly 0.707106781, the third about 1.
    const double x = 0.707106781;
    // The constant lies slightly below 1/sqrt(2) = 0.70710678118..., so a bin bound computed with
    // full precision would shut out both short sides. The expected 3 of 3 holds only if the bound
    // admits this rounded value. The third side is x * sqrt(2), just under 1.
    build({{0, 0, 0}, {x, 0, 0}, {0, x, 0}}, {{1, 2, 3}});
    for (int v = 1; v <= 3; ++v) mesh->vertices[v].size = 1.0;
    // Exact equality on purpose: a rounding error in the measured length would move it off the
    // boundary and the test would no longer check it.
    ASSERT_EQ(polish::iso_edge_length(mesh->vertices[1], mesh->vertices[2]), x);
    ASSERT_EQ(polish::prilen(mesh, 1), 1);
    EXPECT_NE(report().find("     0.71 < L < 1.41         3   100.00 %  \n"), std::string::npos)
        << report();
    EXPECT_EQ(report().find("HISTOGRAMM"), std::string::npos);  // from verbosity 5 only
    // A negative level brings the histogram too, so its magnitude is what counts here.
    options->verbosity = -5;
    log.clear();
    ASSERT_EQ(polish::prilen(mesh, 1), 1);
    // The two sides of 0.7071 make 2 of 3 = 66.67 %, and the hypotenuse near 1 fills the middle
    // bin with the remaining 33.33 %.
    EXPECT_NE(report().find("\n     HISTOGRAMM\n"
                            "     0.71 < L < 0.90         2   66.67 %  \n"
                            "     0.90 < L < 1.11         1   33.33 %  \n"),
              std::string::npos)
        << report();
}

TEST_F(PolishReports, ApparentVolumeOfTheUnitCube) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(1, 1.0, points, triangles);
    // No earlier stage fills the bounding box in this test, so it is set by hand. The expected
    // view point, -0.5 on each axis, lies outside the cube, whose lowest corner is at 0.
    polish::mesh_stats.bbox_diagonal = std::sqrt(3.0);
    for (double& c : polish::mesh_stats.bbox_min) c = 0.0;
    struct Case {
        bool inward;
        double volume;
        const char* text;
    };
    const Case cases[] = {
        {false, 1.0,
         "     APPARENT VOLUME                    1\n\t\t(VIEW POINT -0.5 -0.5 -0.5)\n"},
        {true, -1.0,
         "     APPARENT VOLUME                   -1\n\t\t(VIEW POINT -0.5 -0.5 -0.5)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inward);
        // A fresh copy for each case, so the swap below never touches the outward list.
        std::vector<Triangle> oriented = triangles;
        if (c.inward) {
            // Exchanging two corners reverses a triangle. Done to all of them it leaves the shape
            // alone and only turns the sign of the volume.
            for (Triangle& t : oriented) std::swap(t[1], t[2]);
        }
        build(points, oriented);
        log.clear();
        EXPECT_NEAR(polish::privol(mesh, "APPARENT VOLUME"), c.volume, 1e-12);
        EXPECT_EQ(report(), c.text);
    }
    // Triangles below the quality floor do not count.
    polish::engine_constants.quality_floor = 0.0;
    // With the floor at 0, a quality of -1 excludes each triangle. Nothing is summed, which is why
    // the result can be compared with 0.0 exactly.
    for (int t = 1; t <= mesh->triangle_count; ++t) mesh->triangles[t].quality = -1.0;
    EXPECT_EQ(polish::privol(mesh, "X"), 0.0);
}

TEST_F(PolishReports, SurfaceInformationAndGenus) {
    build_octahedron();
    // Must come before bilan, whose text counts ridges and corners: all 12 edges and all 6
    // vertices are expected there.
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_ALL_EDGES), 1);
    // These statistics are printed as they stand, so each one the text shows gets a known value
    // first.
    polish::mesh_stats.component_count = 1;
    polish::mesh_stats.bbox_min[0] = polish::mesh_stats.bbox_min[1] =
        polish::mesh_stats.bbox_min[2] = -1;
    polish::mesh_stats.bbox_max[0] = polish::mesh_stats.bbox_max[1] =
        polish::mesh_stats.bbox_max[2] = 1;
    polish::mesh_stats.edge_length_min = polish::mesh_stats.edge_length_max = std::sqrt(2.0);
    polish::mesh_stats.null_normal_count = 0;
    polish::mesh_stats.flipped_count = 0;
    polish::mesh_stats.flat_count = 0;
    polish::mesh_stats.dangling_edge_count = 0;
    polish::mesh_stats.unused_vertex_count = 0;
    polish::mesh_stats.manifold_flag = 1;
    // The genus follows from V - E + F = 2 - 2g. For the octahedron 6 - 12 + 8 = 2, hence g = 0.
    ASSERT_EQ(polish::bilan(mesh), 1);
    EXPECT_EQ(report(),
              "\n"
              "  -- SURFACE MESH INFORMATION\n"
              "  ** GEOMETRY\n"
              "     EXTREMA COORDINATES   :      -1.0000      -1.0000      -1.0000\n"
              "                                   1.0000       1.0000       1.0000\n"
              "     EDGE LENGTHS RANGE    :       1.4142       1.4142\n"
              "     NORMALS @ FACES,VERT. :            8            0 (0 NULL)\n"
              "  ** TOPOLOGY : 1 CONNECTED COMPONENT(S)  (GENUS = 0)\n"
              "     TRIANGLES:        8   FLIP   :        0   FLAT      :        0\n"
              "     EDGES    :       12   RIDGES :       12   REQ./DANG.:        0 / 0\n"
              "     VERTICES :        6   CORNERS:        6   REQ./UNUS.:.       0 / 0\n");
    // A torus has genus 1; a non-manifold model says so.
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    // On any triangulated torus V - E + F is 0, so 2 - 2g = 0 gives genus 1.
    torus_surface(8, 6, 3.0, 1.0, points, triangles);
    build(points, triangles);
    // Only the flag is changed; it alone has to bring the extra line, and the genus is still
    // printed.
    polish::mesh_stats.manifold_flag = 0;
    log.clear();
    ASSERT_EQ(polish::bilan(mesh), 1);
    EXPECT_NE(report().find("  ** TOPOLOGY : 1 CONNECTED COMPONENT(S)  (GENUS = 1)\n"
                            "     [ NON-MANIFOLD MODEL ]\n"),
              std::string::npos)
        << report();
}

TEST_F(PolishReports, Counts) {
    build_octahedron();
    mesh->input_vertex_count = 6;
    // The percentage is taken against this number: 8 of 10 triangles print as 80.00 %.
    mesh->input_triangle_count = 10;
    mesh->vertices[2].flags |= polish::VERTEX_DELETED;  // used by a triangle: counted again
    polish::mesh_stats.component_count = 2;
    polish::priout(mesh);
    EXPECT_EQ(report(),
              "     NUMBER OF GIVEN VERTICES           6\n"
              "     NUMBER OF GIVEN TRIANGLES         10\n"
              "     TOTAL NUMBER OF VERTICES           6\n"
              "     TOTAL NUMBER OF TRIANGLES          8   ( 80.00 %)\n"
              "     NUMBER OF SUB-DOMAINS              2\n");
    // One component kept: only its triangles count; a quad result counts quadrangles.
    for (int t = 1; t <= 8; ++t) mesh->triangles[t].component = static_cast<short>(t <= 4 ? 1 : 2);
    // Component 2 holds triangles 5 to 8, so 4 of 10 gives 40.00 %. The number of sub-domains
    // stays 2, as it comes from the statistics and not from the selection.
    mesh->save_component = 2;
    log.clear();
    polish::priout(mesh);
    EXPECT_NE(report().find("     TOTAL NUMBER OF TRIANGLES          4   ( 40.00 %)\n"
                            "     NUMBER OF SUB-DOMAINS              2\n"
                            "     SUB-DOMAIN TREATED                 2\n"),
              std::string::npos)
        << report();
    // Back to 0, so that the quad case is not narrowed to one component.
    mesh->save_component = 0;
    mesh->option_bits |= polish::OPT_QUAD_OUTPUT;
    // A bare count is enough: no quad array is set up in this test.
    mesh->quad_count = 5;
    log.clear();
    polish::priout(mesh);
    EXPECT_NE(report().find("     TOTAL NUMBER OF QUADS              5\n"), std::string::npos);
}

TEST_F(PolishReports, GeometricApproximationOfAPlane) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(1, 1, 1.0, points, triangles);
    build(points, triangles);
    // The normals come from the flat triangles themselves, so each deviation must be 0.
    corner_normals_from_triangles();
    options->verbosity = 5;
    // All vertices tie at 0.00 deg and the text names vertex 1, so the first one found keeps its
    // place.
    ASSERT_EQ(polish::prigap(mesh), 1);
    EXPECT_EQ(report(),
              "\n"
              "  -- GEOMETRIC APPROXIMATION (6, 16.26 deg)\n"
              "     AVERAGE DEVIATION         0.00 deg    100.00 %\n"
              "     WORST DEVIATION           0.00 deg\n"
              "     WORST VERTEX     1\n");
    // A surface in a plane says nothing.
    mesh->dimension = 2;
    log.clear();
    ASSERT_EQ(polish::prigap(mesh), 1);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishReports, EquilateralTrianglesHaveQualityOne) {
    build_octahedron();
    // All eight qualities are equal and the text names triangle 8, so among ties the last one is
    // reported as the worst.
    ASSERT_EQ(polish::priqua(mesh), 1);
    const char* golden =
        "\n"
        "  -- SURFACE MESH QUALITY   8\n"
        "     AVERAGE QUALITY              1.0000\n"
        "     BEST  ELEMENT QUALITY        1.0000\n"
        "     WORST ELEMENT QUALITY        1.0000\n"
        "     WORST ELEMENT   8     1 4 6\n";
    EXPECT_EQ(report(), golden);
    // In the metric 4 I: the same shapes.
    isotropic_metrics(4.0);
    log.clear();
    // Every length doubles under 4 I, but the quality has no scale, so apart from the heading the
    // same numbers are expected.
    ASSERT_EQ(polish::priqua_a(mesh), 1);
    EXPECT_EQ(report(),
              "\n"
              "  -- SURFACE MESH QUALITY (ANISO)  8\n"
              "     AVERAGE QUALITY              1.0000\n"
              "     BEST  ELEMENT QUALITY        1.0000\n"
              "     WORST ELEMENT QUALITY        1.0000\n"
              "     WORST ELEMENT   8     1 4 6\n");
    EXPECT_EQ(polish::routine_depth, 0);
}

TEST_F(PolishReports, DegenerateTrianglesAreCountedAndWarned) {
    build_octahedron();
    // Three points on the x axis at 0, 2 and 4 enclose no area but still have a perimeter of 2 + 2
    // + 4 = 8. That separates this case from the triangle (a, a, a), whose perimeter is 0.
    const int a = add_vertex(0, 0, 0), b = add_vertex(2, 0, 0), c = add_vertex(4, 0, 0);
    for (int k = 0; k < 6; ++k) add_triangle(a, b, c);  // collinear: warning 4008 each
    add_triangle(a, a, a);                              // zero perimeter: skipped silently
    for (int legacy : {0, 1}) {
        SCOPED_TRACE(legacy);
        polish::current_session->params->use_deprecated_errors = legacy;
        // Reset so that the second pass starts from the same message state as the first.
        polish::last_number = 0;
        log.clear();
        ASSERT_EQ(polish::priqua(mesh), 1);
        // Under the deprecated setting only 5 of the 6 warnings are logged, while the total line
        // further down still says 6.
        EXPECT_EQ(log.with_number(WARNING_SMALL_INRADIUS).size(), legacy ? 5u : 6u);
        const std::vector<RecordedMessage> info = log.with_number(0);
        ASSERT_FALSE(info.empty());
        // Total and report arrive in one message. The 15 are 8 octahedron triangles, 6 collinear
        // ones and the point-like one, which is in the 15 but not among the 6 errors.
        EXPECT_TRUE(starts_with(info.back().text,
                                "  -- TOTAL: 6 ERRORS FOUND.\n"
                                "\n"
                                "  -- SURFACE MESH QUALITY   8 / 15\n"))
            << info.back().text;
    }
    // The first collinear triangle is number 9, right after the eight of the octahedron.
    EXPECT_NE(log.texts(WARNING_SMALL_INRADIUS).find("SMALL INRADIUS, (0.000000E+00, 9)."),
              std::string::npos)
        << log.texts(WARNING_SMALL_INRADIUS);
}

TEST_F(PolishReports, ResultingQualityIsStoredInTheTriangles) {
    build_octahedron();
    const int a = add_vertex(0, 0, 0), b = add_vertex(2, 0, 0), c = add_vertex(4, 0, 0);
    add_triangle(a, b, c);
    mesh->triangles[3].v[0] = 0;  // a deleted slot keeps its value and its rank is skipped
    mesh->triangles[3].quality = 0.5;
    // This is the inradius of an equilateral triangle with side 1, about 0.2887. With it the
    // octahedron triangles are expected to come out at 1.
    polish::mesh_stats.min_shape_quality = std::sqrt(3.0) / 6.0;
    ASSERT_EQ(polish::outqua(mesh), 1);
    for (int t = 1; t <= 8; ++t) {
        if (t != 3) {
            EXPECT_NEAR(mesh->triangles[t].quality, 1.0, 1e-12);
        }
    }
    EXPECT_EQ(mesh->triangles[3].quality, 0.5);
    // A triangle that cannot be measured is marked with -1, the same value that makes privol leave
    // triangles out under a floor of 0.
    EXPECT_EQ(mesh->triangles[9].quality, -1.0);
    // The warning names the triangle by its rank among the live ones.
    EXPECT_NE(log.texts(WARNING_SMALL_INRADIUS).find(", 8)."), std::string::npos);
    // Nine slots less the deleted one leave 8 live triangles, and 7 of those could be measured.
    EXPECT_NE(report().find("\n  -- RESULTING SURFACE MESH QUALITY   7 / 8\n"
                            "     AVERAGE QUALITY              1.0000\n"),
              std::string::npos)
        << report();
    // The skewness instead: about 0 for equilateral triangles.
    options->print_skewness = 1;
    log.clear();
    // The skewness overwrites the stored quality in the same field, while triangle 9 keeps its
    // mark of -1.
    ASSERT_EQ(polish::outqua(mesh), 1);
    EXPECT_NEAR(mesh->triangles[1].quality, 0.0, 1e-12);
    EXPECT_EQ(mesh->triangles[9].quality, -1.0);
    EXPECT_NE(report().find("  -- RESULTING TRIANGLE SKEWNESS   7\n"), std::string::npos);
    EXPECT_NE(report().find("     0 < SKEW < 0.5           7   100.00 %\n"), std::string::npos);
    // In the metric.
    options->print_skewness = 0;
    isotropic_metrics(1.0);
    log.clear();
    // Under the identity metric the result must agree with the plain measure.
    ASSERT_EQ(polish::outqua_a(mesh), 1);
    EXPECT_NEAR(mesh->triangles[2].quality, 1.0, 1e-12);
    EXPECT_EQ(mesh->triangles[9].quality, -1.0);
}

TEST_F(PolishReports, QuadrangleQualityThroughTheSeam) {
    build_octahedron();
    // Four places for three quads, since they are numbered from 1 and slot 0 stays empty.
    mesh->quads =
        static_cast<polish::WorkQuad*>(polish::M_calloc(4, sizeof(polish::WorkQuad), "quads"));
    ASSERT_NE(mesh->quads, nullptr);
    mesh->quad_count = 3;
    // The three quads lie in the planes z = 0, y = 0 and x = 0, in that order.
    const int corners[3][4] = {{1, 3, 2, 4}, {5, 1, 6, 2}, {3, 5, 4, 6}};
    for (int q = 1; q <= 3; ++q) {
        for (int k = 0; k < 4; ++k) mesh->quads[q].v[k] = corners[q - 1][k];
    }
    // Without the measure nothing is said.
    polish::engine_operators.quad_quality = nullptr;
    polish::outqua_q(mesh);
    EXPECT_TRUE(log.messages.empty());
    // A measure that refuses quadrangles through the z axis and gives squares 1.
    polish::engine_operators.quad_quality = [](const double*, const double* p1, const double*,
                                               const double*, double* quality, double* normal) {
        normal[0] = normal[1] = 0, normal[2] = 1;
        *quality = 1.0;
        // Only the second corner decides. For quad 1 it is vertex 3 and for quad 2 vertex 1, both
        // with z = 0, so they pass. For quad 3 it is vertex 5 with z = 1, which is refused with 0.
        return p1[2] == 0.0 ? 1 : 0;
    };
    ASSERT_EQ(mesh->vertices[3].z, 0.0);
    polish::outqua_q(mesh);
    EXPECT_EQ(log.with_number(WARNING_BAD_QUAD).size(), 1u);
    EXPECT_NE(log.texts(WARNING_BAD_QUAD).find("BAD QUAD 3"), std::string::npos);
    // Quads 1 and 2 tie at 1.0 and the text names quad 1: here the first of equals is kept, where
    // priqua names the last.
    EXPECT_EQ(report(),
              "\n"
              "  -- SURFACE (QUAD) MESH QUALITY   2 / 3\n"
              "     AVERAGE QUALITY              1.0000\n"
              "     BEST  ELEMENT QUALITY        1.0000\n"
              "     WORST ELEMENT QUALITY        1.0000\n"
              "     WORST ELEMENT  1     1 3 2 4\n");
    EXPECT_EQ(mesh->quads[1].quality, 1.0);
}

TEST_F(PolishReports, QualityReportForEachPhase) {
    build_octahedron();
    // Only the opening of each report is compared, so the averages this value leads to do not
    // matter.
    polish::mesh_stats.min_shape_quality = 0.2;
    for (int v = 1; v <= mesh->vertex_count; ++v) mesh->vertices[v].size = 1.0;
    struct Case {
        int phase;
        bool isotropic, metrics, quads;
        const char* head;  ///< what the report opens with
        bool lengths;
    };
    // Phase 3 adds the edge lengths to what phase 1 prints, and phase 4 switches to the resulting
    // quality. With quad output, phase 5 is expected to log nothing under number 0.
    const Case cases[] = {
        {1, true, false, false, "\n  -- SURFACE MESH QUALITY   8\n", false},
        {3, true, false, false, "\n  -- SURFACE MESH QUALITY   8\n", true},
        {2, false, true, false, "\n  -- SURFACE MESH QUALITY (ANISO)  8\n", false},
        {4, true, false, false, "\n  -- RESULTING SURFACE MESH QUALITY   8\n", false},
        {4, false, true, false, "\n  -- RESULTING SURFACE MESH QUALITY   8\n", false},
        {5, true, false, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        options->mode_bits = c.isotropic ? polish::MODE_ISOTROPIC : 0;
        if (c.metrics && mesh->metrics == nullptr) isotropic_metrics(1.0);
        // The rows alternate between needing metrics and not, so the array is released and
        // allocated again. Setting the pointer to null keeps it from being released twice and lets
        // the line above see that it is gone.
        if (!c.metrics && mesh->metrics != nullptr) {
            polish::M_free(mesh->metrics);
            mesh->metrics = nullptr;
        }
        mesh->option_bits = c.quads ? polish::OPT_QUAD_OUTPUT : 0;
        log.clear();
        polish::quality_report_for_phase(mesh, c.phase);
        const std::vector<RecordedMessage> info = log.with_number(0);
        // Checked before info[0] is touched, because a silent phase has no first message.
        if (c.head[0] == '\0') {
            EXPECT_TRUE(info.empty());
            continue;
        }
        ASSERT_FALSE(info.empty());
        EXPECT_TRUE(starts_with(info[0].text, c.head)) << info[0].text;
        // Edge lengths count as reported only when exactly two messages came and the second one is
        // theirs.
        EXPECT_EQ(info.size() == 2 && starts_with(info[1].text, "\n  -- RESULTING EDGE LENGTHS"),
                  c.lengths);
    }
}

}  // namespace
}  // namespace polish_test
