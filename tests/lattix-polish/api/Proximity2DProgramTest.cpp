// A caller of the library's C interface only: a slab read from a mesh file, its quality
// written as a ".bb" file, and its proximity sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lattix-polish/polish.h"
#include "lattix-polish/proximity2d.h"
#include "lattix/context.h"
#include "lattix/mesh.h"

namespace {

// A closed slab 100 x 10 x 2 in stations 5 apart along x: every vertex lies on one of its
// four long edges, where the 2 thick sides face each other.
std::string slab_mesh_file() {
    const double ring[4][2] = {{0, 0}, {10, 0}, {10, 2}, {0, 2}};
    // 21 stations give 20 intervals of 5, hence the length 100, and 84 vertices.
    const int stations = 21;
    std::ostringstream out;
    out << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << stations * 4 << "\n";
    for (int s = 0; s < stations; ++s)
        for (const auto& c : ring) out << s * 5.0 << " " << c[0] << " " << c[1] << " 0\n";
    std::vector<std::array<int, 3>> triangles;
    // Vertex numbers start at 1, and k % 4 closes the ring: id(0, 4) is id(0, 0), which is 1.
    auto id = [](int s, int k) { return s * 4 + k % 4 + 1; };
    for (int s = 0; s + 1 < stations; ++s)
        for (int k = 0; k < 4; ++k) {
            // Each side rectangle is split into two triangles wound so that their normals point
            // out of the slab.
            triangles.push_back({id(s, k), id(s, k + 1), id(s + 1, k + 1)});
            triangles.push_back({id(s, k), id(s + 1, k + 1), id(s + 1, k)});
        }
    const int last = stations - 1;
    // The two end caps are wound in opposite directions, so both normals point outward and the
    // surface is closed with one orientation.
    triangles.push_back({id(0, 0), id(0, 2), id(0, 1)});
    triangles.push_back({id(0, 0), id(0, 3), id(0, 2)});
    triangles.push_back({id(last, 0), id(last, 1), id(last, 2)});
    triangles.push_back({id(last, 0), id(last, 2), id(last, 3)});
    out << "Triangles\n" << triangles.size() << "\n";
    for (const auto& t : triangles) out << t[0] << " " << t[1] << " " << t[2] << " 0\n";
    out << "End\n";
    return out.str();
}

struct TempFolder {
    std::string path;
    TempFolder() {
        // mkdtemp writes the final name over the X characters, so it needs a writable array rather
        // than a string literal.
        char name[] = "/tmp/proximity2d_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(Proximity2DProgram, SlabQualityAndProximityThroughTheCInterface) {
    TempFolder folder;
    const std::string mesh_path = folder.path + "/slab.mesh";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the mesh is read from it.
    std::ofstream(mesh_path) << slab_mesh_file();

    lattix_context_t* context = lattix_context_new();
    lattix_mesh_t* slab = lattix_mesh_new_read_mesh(context, mesh_path.c_str());
    ASSERT_NE(slab, nullptr);

    lattix_polish_session_t* polish = lattix_polish_session_new(context);
    ASSERT_NE(polish, nullptr);
    // The slab remains the caller's: it outlives this session, serves the proximity session too,
    // and is deleted only at the end.
    ASSERT_EQ(lattix_polish_set_surface_mesh(polish, slab), 0);
    ASSERT_EQ(lattix_polish_compute(polish), 0);
    const std::string quality_path = folder.path + "/quality.bb";
    ASSERT_EQ(lattix_polish_write_extra_data(polish, "quality", quality_path.c_str()), 0);
    lattix_polish_session_delete(polish);
    std::ifstream quality(quality_path);
    int dimension = 0, per_entry = 0, count = 0, type = 0;
    // Four integers precede the values, and the third must equal the number of values that follow.
    quality >> dimension >> per_entry >> count >> type;
    EXPECT_EQ(dimension, 3);
    EXPECT_EQ(type, 1);
    std::vector<double> values;
    for (double q; quality >> q;) values.push_back(q);
    EXPECT_EQ(static_cast<int>(values.size()), count);
    for (double q : values) EXPECT_GE(q, 1.0);

    lattix_proximity2D_session_t* near = lattix_proximity2D_session_new(context);
    ASSERT_NE(near, nullptr);
    ASSERT_EQ(lattix_proximity2D_set_surface_mesh(near, slab), 0);
    ASSERT_EQ(lattix_proximity2D_set_param(near, "ridge_angle", "45"), 0);
    ASSERT_EQ(lattix_proximity2D_compute(near), 0);
    int vertices = 0;
    lattix_mesh_get_vertex_count(slab, &vertices);
    std::vector<double> sizes;
    for (int i = 1; i <= vertices; ++i) {
        // Starting from -1 makes a getter that reports success without writing a size fail the
        // range check below.
        double h = -1;
        ASSERT_EQ(lattix_proximity2D_get_vertex_size(near, i, &h), 0);
        EXPECT_TRUE(h > 0 && h < 1e30) << i;
        sizes.push_back(h);
    }
    // Only the middle element has to be in its sorted place. The median lets some vertices, such
    // as those near the ends, differ from the thickness without failing the test.
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    const double median = sizes[sizes.size() / 2];
    EXPECT_NEAR(median, 2.0, 0.5);  // the thickness, against a box diagonal of about 100
    // Teardown goes from user to used: the session first, then the mesh it was given, then the
    // context both were created from.
    lattix_proximity2D_session_delete(near);
    lattix_mesh_delete(slab);
    lattix_context_delete(context);
}

}  // namespace
