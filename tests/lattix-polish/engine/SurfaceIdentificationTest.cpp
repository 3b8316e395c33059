// Ridges, corners and required vertices; vertex normals per smooth sector; line tangents.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/SurfaceIdentification.h"
#include "lattix-polish/engine/EngineMeshes.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::FLAG_REFERENCE;
using polish::FLAG_REQUIRED;
using polish::FLAG_RIDGE;
using polish::VERTEX_CORNER;

// The tests run the routines in the order sident, norpoi, tgepoi on one mesh: ridges and corners
// come first, then the normals that split along them, then the tangents of the lines. The helpers
// read the results back from the mesh as counts and sets, so that a surplus flag or record fails a
// test just as a missing one does.
class PolishIdentification : public EngineMeshTest {
protected:
    // Sides carrying any of bits, each counted once.
    int count_sides(std::uint8_t bits) const {
        int n = 0;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            const polish::WorkTriangle& T = mesh->triangles[t];
            for (int i = 0; i < 3; ++i) {
                // An inner side is stored in both of its triangles and is counted from the
                // lower-numbered one: between triangles 1 and 2 it counts at t = 1, as 2 > 1, and
                // not at t = 2. A neighbour of 0 marks an open side, which has only one owner.
                if ((T.edge_flags[i] & bits) && (T.adj[i] == 0 || T.adj[i] > t)) ++n;
            }
        }
        return n;
    }
    // One matching bit is enough, so a mask of several flags gives the union of their vertices.
    std::set<int> vertices_with(std::uint8_t bits) const {
        std::set<int> found;
        for (int p = 1; p <= mesh->vertex_count; ++p) {
            if (mesh->vertices[p].flags & bits) found.insert(p);
        }
        return found;
    }
    // Distinct normal records the corners of vertex p use.
    std::set<int> normal_records(int p) const {
        std::set<int> records;
        for (int t = 1; t <= mesh->triangle_count; ++t) {
            for (int k = 0; k < 3; ++k) {
                // Corners in the same smooth sector share a record and the set merges them, so its
                // size is the number of sectors around p.
                if (mesh->triangles[t].v[k] == p)
                    records.insert(mesh->triangles[t].corner_normal[k]);
            }
        }
        return records;
    }
    // Counts the coordinates lying on a face plane. For size 2, (1, 0, 2) has two and is on an
    // edge, (0, 0, 2) has three and is a corner, (1, 1, 0) has one and is inside a face. The exact
    // comparison relies on grid coordinates without rounding.
    bool on_cube_edge(int p, double size) const {
        const polish::WorkVertex& v = mesh->vertices[p];
        int extreme = 0;
        for (double c : {v.x, v.y, v.z}) extreme += (c == 0.0 || c == size) ? 1 : 0;
        return extreme == 2;
    }
};

TEST_F(PolishIdentification, CubeRidgesCornersNormalsAndTangents) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(1, 1.0, points, triangles);
    build(points, triangles);
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_ALL_EDGES), 1);
    // One segment for each of the cube's 12 edges; a diagonal lies within a flat face and must not
    // count.
    EXPECT_EQ(count_sides(FLAG_RIDGE), 12);  // the face diagonals stay smooth
    EXPECT_EQ(vertices_with(VERTEX_CORNER).size(), 8u);
    EXPECT_TRUE(vertices_with(FLAG_REQUIRED).empty());

    cube_surface(2, 2.0, points, triangles);
    build(points, triangles);
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_ALL_EDGES), 1);
    // Each of the 12 edges is now cut in two, while the corners stay at 8: a middle vertex lies on
    // a straight line.
    EXPECT_EQ(count_sides(FLAG_RIDGE), 24);
    EXPECT_EQ(vertices_with(VERTEX_CORNER).size(), 8u);
    // Needs the ridges set by sident above, because they decide where a vertex gets separate
    // normals.
    ASSERT_EQ(polish::norpoi(mesh, 0, 1), 1);
    ASSERT_EQ(polish::tgepoi(mesh, 0, 1), 1);
    EXPECT_TRUE(log.messages.empty());
    int edge_vertices = 0;
    for (int p = 1; p <= mesh->vertex_count; ++p) {
        SCOPED_TRACE(p);
        const polish::WorkVertex& v = mesh->vertices[p];
        const std::set<int> records = normal_records(p);
        if (v.flags & VERTEX_CORNER) {
            EXPECT_EQ(records.size(), 3u);
        } else if (on_cube_edge(p, 2.0)) {
            ++edge_vertices;
            // One normal per face, each the face's own.
            ASSERT_EQ(records.size(), 2u);
            for (int r : records) {
                const double* n = mesh->normals[r].n;
                // For a unit vector this sum is 1 only along an axis. A normal averaged over two
                // faces, such as (0.707, 0.707, 0), would give 1.41.
                EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0, 1e-12);
                EXPECT_NEAR(mesh->normals[r].cone, 1.0, 1e-12);
            }
            // The tangent runs along the cube edge: the coordinate that is not 0 or 2.
            ASSERT_GT(v.tangent, 0);
            const double* t = mesh->tangents[v.tangent].t;
            // With two cells of length 1 per edge, the middle vertex has exactly one coordinate
            // equal to 1, and that is the direction of its edge.
            const double along = v.x == 1.0 ? t[0] : v.y == 1.0 ? t[1] : t[2];
            // Either direction along the edge is accepted.
            EXPECT_NEAR(std::fabs(along), 1.0, 1e-12);
        } else {
            EXPECT_EQ(records.size(), 1u);
            EXPECT_EQ(v.tangent, 0);
        }
    }
    // One middle vertex per cube edge; this also proves that the branch with the edge checks was
    // taken.
    EXPECT_EQ(edge_vertices, 12);
}

TEST_F(PolishIdentification, RidgeAngleIsExclusiveAndQuadDiagonalsNeverFold) {
    // Two triangles hinged on side 1-2, the second folded by 60 degrees.
    const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
    // Vertices 3 and 4 lie on either side of the hinge. The second triangle drops by 60 degrees,
    // so the two normals have a cosine of about 0.5.
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -c, -s}};
    struct Case {
        const char* what;
        double cos_delta;  ///< cos_ridge_angle minus the hinge's cosine
        int state;         ///< quadrangle origin of both triangles
        bool ridge;
    };
    // A side becomes a ridge when the cosine of its normals is below the limit, and equality does
    // not count. In the last two cases the limit is about 0.5 + 0.5 = 1, which the fold clearly
    // exceeds, so only the quadrangle state keeps the side smooth.
    const Case cases[] = {
        {"exactly at the ridge angle", 0.0, 0, false},
        {"just sharper than the ridge angle", 1e-12, 0, true},
        {"the diagonal of a split quadrangle", 0.5, 1, false},
        {"the other half of the quadrangle", 0.5, 4, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // States 1 and 4 put a quadrangle's diagonal on side 1: the hinge 1-2 is side 1 of
        // both triangles in this numbering.
        build(points, {{1, 3, 2}, {2, 4, 1}});
        polish::WorkTriangle& t1 = mesh->triangles[1];
        polish::WorkTriangle& t2 = mesh->triangles[2];
        t1.state = t2.state = static_cast<std::uint8_t>(k.state);
        const double d =
            t1.normal[0] * t2.normal[0] + t1.normal[1] * t2.normal[1] + t1.normal[2] * t2.normal[2];
        // The limit comes from the mesh's own normals and not from cos(60 degrees), so a delta of
        // 0 is a true tie and 1e-12 is a real step beyond it.
        options->cos_ridge_angle = d + k.cos_delta;
        ASSERT_EQ(polish::sident(mesh, polish::SIDENT_ALL_EDGES), 1);
        const int side = side_of(1, 1, 2);
        EXPECT_EQ((mesh->triangles[1].edge_flags[side] & FLAG_RIDGE) != 0, k.ridge);
    }
}

TEST_F(PolishIdentification, SpecialLinesClassifyVertices) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    // Grid 2 x 2: corners of the square 1, 3, 7, 9; boundary middles 2, 4, 6, 8; centre 5.
    grid_surface(2, 2, 1.0, points, triangles);
    struct Case {
        const char* what;
        int mode;
        std::uint8_t first_bits;   ///< bits put on the side 2-5 (0: none)
        std::uint8_t second_bits;  ///< bits put on the side 5-8
        std::set<int> corners;
        std::set<int> required;
    };
    // Sides 2-5 and 5-8 form one straight line through the centre. Where it meets the boundary, at
    // 2 and 8, the vertices become corners. If only 2-5 is marked, the line stops at 5, which
    // becomes both corner and required, and 8 stays ordinary. With mode 0 even the square's own
    // corners go unmarked.
    const Case cases[] = {
        {"open boundary: turns by 90 degrees at the square's corners", 1, 0, 0, {1, 3, 7, 9}, {}},
        {"no angle tests: only the topology", 0, 0, 0, {}, {}},
        {"a ridge line across: its ends meet the boundary",
         1,
         FLAG_RIDGE,
         FLAG_RIDGE,
         {1, 2, 3, 7, 8, 9},
         {}},
        {"a ridge line ending inside", 1, FLAG_RIDGE, 0, {1, 2, 3, 5, 7, 9}, {5}},
        {"a required line without line bits",
         1,
         FLAG_REQUIRED,
         FLAG_REQUIRED,
         {1, 2, 3, 5, 7, 8, 9},
         {2, 5, 8}},
        {"a reference line across, straight",
         1,
         FLAG_REFERENCE,
         FLAG_REFERENCE,
         {1, 2, 3, 7, 8, 9},
         {}},
        // The ridge goes on straight: only the end of the reference line makes 5 special.
        {"a reference line ending on a straight ridge line",
         1,
         FLAG_REFERENCE | FLAG_RIDGE,
         FLAG_RIDGE,
         {1, 2, 3, 7, 8, 9},
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mesh for each case, so that no flags remain from the case before.
        build(points, triangles);
        if (c.first_bits != 0) flag_edge(2, 5, c.first_bits);
        if (c.second_bits != 0) flag_edge(5, 8, c.second_bits);
        ASSERT_EQ(polish::sident(mesh, c.mode), 1);
        EXPECT_EQ(vertices_with(VERTEX_CORNER), c.corners);
        EXPECT_EQ(vertices_with(FLAG_REQUIRED), c.required);
    }
}

TEST_F(PolishIdentification, FlatSheetHasOneNormalPerVertex) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(3, 3, 1.0, points, triangles);
    build(points, triangles);
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_ALL_EDGES), 1);
    ASSERT_EQ(polish::norpoi(mesh, 0, 1), 1);
    // Without an inner ridge each of the 16 vertices has a single sector and so a single record.
    EXPECT_EQ(mesh->normal_count, mesh->vertex_count);
    for (int k = 1; k <= mesh->normal_count; ++k) EXPECT_NEAR(mesh->normals[k].n[2], 1.0, 1e-12);
    EXPECT_EQ(polish::mesh_stats.null_normal_count, 0);
}

TEST_F(PolishIdentification, FoldedFanIsCorrectedIntoACorner) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    grid_surface(2, 2, 1.0, points, triangles);
    // Index 8 is vertex 9. It moves from (2, 2) to (0.6, 0.6), beyond the centre vertex 5 at (1,
    // 1).
    points[8] = {0.6, 0.6, 0.0};  // vertex 9 pulled across the centre: two triangles flip
    build(points, triangles);
    options->verbosity = -1;
    // This mode leaves out the angle tests, so vertex 5 is not yet a corner and the flag found
    // later can only come from norpoi.
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY), 1);
    EXPECT_FALSE(mesh->vertices[5].flags & VERTEX_CORNER);
    ASSERT_EQ(polish::norpoi(mesh, 0, 1), 1);
    EXPECT_TRUE(mesh->vertices[5].flags & VERTEX_CORNER);
    ASSERT_FALSE(log.with_number(polish::CATALOGUE_BASE + 5310).empty());
    EXPECT_NE(log.texts(polish::CATALOGUE_BASE + 5310).find("CORNER(s) IMPOSED."),
              std::string::npos);
    // Without the correction the vertex stays as it was and nothing is said.
    build(points, triangles);
    log.clear();
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_TOPOLOGY_ONLY), 1);
    // The last argument switches the correction: 1 above turns vertex 5 into a corner and reports
    // it, 0 leaves both the vertex and the log alone.
    ASSERT_EQ(polish::norpoi(mesh, 0, 0), 1);
    EXPECT_FALSE(mesh->vertices[5].flags & VERTEX_CORNER);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PolishIdentification, ArraysThatCannotGrowStopTheRoutines) {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    cube_surface(2, 2.0, points, triangles);
    build(points, triangles);
    ASSERT_EQ(polish::sident(mesh, polish::SIDENT_ALL_EDGES), 1);
    // Arrays the pointer table does not hold cannot be grown: the normals are full.
    polish::WorkNormal* normals = mesh->normals;
    // One element more than the capacity, because records are numbered from 1 and index 0 is not
    // used.
    std::vector<polish::WorkNormal> outside_normals(mesh->normal_capacity + 1);
    mesh->normals = outside_normals.data();
    // The cube needs 8 * 3 + 12 * 2 + 6 = 54 normals, far more than the room left here, so norpoi
    // has to try to grow the array.
    mesh->normal_count = mesh->normal_capacity - 1;
    log.clear();
    EXPECT_EQ(polish::norpoi(mesh, 0, 1), 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "NOT ENOUGH MEMORY (NORMALS)\n");
    // The mesh must get its own array back before it is used again. Clearing the count and the
    // corner indices also lets the next norpoi start afresh, without records left by the stopped
    // run.
    mesh->normals = normals;
    mesh->normal_count = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        for (int& c : mesh->triangles[t].corner_normal) c = 0;
    }
    ASSERT_EQ(polish::norpoi(mesh, 0, 1), 1);
    // The same for the tangents.
    polish::WorkTangent* tangents = mesh->tangents;
    std::vector<polish::WorkTangent> outside_tangents(mesh->tangent_capacity + 1);
    mesh->tangents = outside_tangents.data();
    // The 12 edge middles each need a tangent, which cannot fit into what is left.
    mesh->tangent_count = mesh->tangent_capacity - 2;
    log.clear();
    EXPECT_EQ(polish::tgepoi(mesh, 0, 1), 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_LT(log.messages[0].number, 0);
    // Put back before outside_tangents goes out of scope, or the mesh would keep a pointer to
    // freed memory.
    mesh->tangents = tangents;
    mesh->tangent_count = 0;
}

}  // namespace
}  // namespace polish_test
