// Size analysis of the host's requests, constraint sets and the size-map callbacks.
#include <cfloat>

#include "SurfaceMeshFixture.h"
#include "lattix/context.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "surfacemesh/internal/FcxSizeMaps.h"

using namespace surfacemesh_test;

namespace {

// The tables hold one entry per entity of the body, with entity number n at slot n - 1; minimum is
// the analysis function's own return value.
struct Analysis {
    CArray<FacetorRestrictPt> points;
    std::vector<double> faces, edges, vertices, factors;
    SizeConstraintSet constraints;
    double minimum = 0.0;
};

// Runs the analysis over a 10 x 20 x 30 mm box (6 faces, 12 edges, 8 vertices) at 3 mm.
Analysis Analyse(std::vector<AssignTriangleSizeEx> requests) {
    auto doc = OpenDocument(Box(10, 20, 30));
    Analysis a;
    a.minimum = AnalyseFcxSizeAssignments(Bodies(doc)[0], 3.0, requests, a.points, a.faces, a.edges,
                                          a.vertices, a.factors, a.constraints);
    return a;
}

// An index of -1 names no entity of that kind. Several may be set at once: Request(-1, 5, 3, 2.5)
// gives 2.5 mm to edge 5 and to vertex 3. The remaining fields keep their defaults.
AssignTriangleSizeEx Request(int face, int edge, int vertex, double size) {
    AssignTriangleSizeEx r;
    r.FaceIndex = face;
    r.EdgeIndex = edge;
    r.VertexIndex = vertex;
    r.Size = size;
    return r;
}

}  // namespace

TEST(FcxSizeAnalysis, FillsTablesInMillimetresAndReturnsTheSmallestSize) {
    Analysis none = Analyse({});
    // The 3 mm base size fills the tables but does not enter the minimum, so without requests
    // DBL_MAX comes back.
    EXPECT_EQ(none.minimum, DBL_MAX);
    EXPECT_EQ(none.faces, std::vector<double>(6, 3.0));
    EXPECT_EQ(none.edges, std::vector<double>(12, 3.0));
    EXPECT_EQ(none.vertices, std::vector<double>(8, 3.0));

    // A 2 mm face with factor 0.3; the same edge asked twice (the second stands); a vertex;
    // numbers beyond the body's counts are ignored.
    Analysis a = Analyse({Request(2, -1, -1, 2.0), Request(-1, 5, -1, 4.0), Request(-1, 5, 3, 2.5),
                          Request(7, 13, 9, 0.1)});
    EXPECT_DOUBLE_EQ(a.faces[1], 2.0);
    // The factor table holds a length, not the ratio: 2.0 mm times 0.3 is 0.6 mm.
    EXPECT_DOUBLE_EQ(a.factors[1], 0.6);
    EXPECT_DOUBLE_EQ(a.edges[4], 2.5);
    EXPECT_DOUBLE_EQ(a.vertices[2], 2.5);
    EXPECT_EQ(a.faces.size(), 6u);
    // The ignored request still counts with its own size.
    EXPECT_DOUBLE_EQ(a.minimum, 0.1);
    // The face's factor size counts towards the minimum too, so this lone 2 mm request has to give
    // 0.6 mm or less.
    EXPECT_LE(Analyse({Request(2, -1, -1, 2.0)}).minimum, 0.6);
}

TEST(FcxSizeAnalysis, RequiredPointsAndConstraintsInMillimetres) {
    // A request's own point and size come through unscaled, whereas the lengths in the constraints
    // below come out multiplied by 1000.
    AssignTriangleSizeEx point = Request(-1, -1, -1, 1.5);
    point.Point[0] = 4;
    point.PointParams[1] = 0.25;
    point.HostRefs[1] = 3;  // the face the point lies on
    point.HostRefs[3] = 2;
    AssignTriangleSizeEx sphere = Request(-1, -1, -1, 9.0);
    sphere.Constraints.SphereSizeConstraint.push_back({0.5, 2, 0.001, 0.002, 0.003});
    sphere.Constraints.CylinderSizeConstraint.push_back({0.1, 0.2, 1, 2, 3, 0, 0, 1});
    Analysis a = Analyse({point, sphere});

    // Both requests name no entity, but only the one without constraints becomes a required point.
    ASSERT_EQ(a.points.GetSize(), 1);
    EXPECT_EQ(a.points[0].FaceNumber, 3);
    EXPECT_EQ(a.points[0].Kind, 2);
    EXPECT_DOUBLE_EQ(a.points[0].x, 4.0);
    EXPECT_DOUBLE_EQ(a.points[0].u, 0.25);
    EXPECT_DOUBLE_EQ(a.points[0].Size, 1.5);

    ASSERT_EQ(a.constraints.SphereSizeConstraint.size(), 1u);
    const auto& s = a.constraints.SphereSizeConstraint[0];
    EXPECT_DOUBLE_EQ(s[0], 500.0);
    EXPECT_DOUBLE_EQ(s[1], 2000.0);
    EXPECT_DOUBLE_EQ(s[4], 3.0);
    // A cylinder's first triple is a place, its second a direction.
    const auto& c = a.constraints.CylinderSizeConstraint[0];
    EXPECT_DOUBLE_EQ(c[2], 1000.0);
    EXPECT_DOUBLE_EQ(c[7], 1.0);
    // The constraints' smallest size stands for the request's own 9 mm.
    EXPECT_DOUBLE_EQ(a.minimum, 1.5);
    // The first entry of each constraint is its size: 0.5 and 0.1 become 500 and 100, and the
    // smaller is returned.
    EXPECT_DOUBLE_EQ(GetSizeConstraintSetMinimum(a.constraints), 100.0);
}

TEST(FcxSizeConstraints, BoxAndCreator) {
    SizeConstraintSet set;
    lattix_context_t* context = lattix_context_new();
    FcxMesherRunParameters run;
    EXPECT_EQ(CreateFcxSizeMapCreator(context, run), nullptr);  // no constraint

    std::array<double, 25> hexahedron{};
    hexahedron[0] = 1.0;
    // After the size come eight corners of three coordinates. Bit k of the corner number picks 0
    // or 10 on axis k, and subtracting k makes the axes differ, so that swapped axes would show in
    // the box. Corner 5 (binary 101) lies at (10, -1, 8).
    for (int corner = 0; corner < 8; ++corner)
        for (int k = 0; k < 3; ++k) hexahedron[1 + 3 * corner + k] = (corner >> k & 1) * 10.0 - k;
    set.HexahedronSizeConstraint.push_back(hexahedron);
    // Its place (-5, 0, 0) moves only the lower x bound, from 0 to -5; its y and z already lie
    // within the hexahedron's box.
    set.PointSizeConstraint.push_back({2.0, -5, 0, 0});
    double lo[3], hi[3];
    GetSizeConstraintSetBox(set, lo, hi);
    EXPECT_EQ(std::vector<double>(lo, lo + 3), (std::vector<double>{-5, -1, -2}));
    EXPECT_EQ(std::vector<double>(hi, hi + 3), (std::vector<double>{10, 9, 8}));

    run.Constraints = set;
    EXPECT_EQ(CreateFcxSizeMapCreator(nullptr, run), nullptr);
    lattix_sizemap_creator_t* creator = CreateFcxSizeMapCreator(context, run);
    ASSERT_NE(creator, nullptr);
    lattix_sizemap_t* map = lattix_sizemap_creator_generate_sizemap(creator);
    EXPECT_NE(map, nullptr);
    lattix_sizemap_delete(map);
    lattix_sizemap_creator_delete(creator);
    lattix_context_delete(context);
}

TEST(FcxSizeConstraints, BoxTakesEveryHexahedronCorner) {
    // Corner 0 alone holds the minimum and corner 7 alone the maximum.
    std::array<double, 25> hexahedron{};
    hexahedron[0] = 1.0;
    for (int corner = 0; corner < 8; ++corner)
        for (int k = 0; k < 3; ++k)
            hexahedron[1 + 3 * corner + k] = corner == 0 ? -3.0 - k : (corner >> k & 1) * 10.0 + 1;
    // Entries 22 to 24 are corner 7 (1 + 3 * 7 = 22). The loop gave it 11 on each axis, a value
    // other corners share, so a box that left out the last corner would still look right; with 12
    // it would end at 11 and fail.
    hexahedron[22] = hexahedron[23] = hexahedron[24] = 12.0;
    SizeConstraintSet set;
    set.HexahedronSizeConstraint.push_back(hexahedron);
    double lo[3], hi[3];
    GetSizeConstraintSetBox(set, lo, hi);
    EXPECT_EQ(std::vector<double>(lo, lo + 3), (std::vector<double>{-3, -4, -5}));
    EXPECT_EQ(std::vector<double>(hi, hi + 3), (std::vector<double>{12, 12, 12}));
}

TEST(FcxSizeMapCallbacks, ReadTheirTableWithinBounds) {
    const std::vector<double> sizes{0.1, 0.2, 0.3};
    FcxSizeTable table = MakeFcxSizeTable(sizes);
    struct Case {
        int id;
        double entity;  // types 1 to 3
        double factor;  // third output of type 5
    };
    // Ids below 1 and beyond the table give 0 (a size the mesher ignores).
    for (const Case& c : {Case{3, 0.3, 0.3}, Case{1, 0.1, 0.1}, Case{0, 0.0, 0.0},
                          Case{-2, 0.0, 0.0}, Case{4, 0.0, 0.0}, Case{1000000, 0.0, 0.0}}) {
        SCOPED_TRACE(c.id);
        // Starting at -1 tells a callback that writes 0 from one that writes nothing.
        double v = -1, e = -1, f = -1;
        EXPECT_EQ(FcxVertexSizeMapCallback(c.id, &v, &table), 0);
        EXPECT_EQ(FcxEdgeSizeMapCallback(c.id, 0.5, &e, &table), 0);
        const double uv[2] = {0, 0};
        EXPECT_EQ(FcxFaceSizeMapCallback(c.id, uv, &f, &table), 0);
        EXPECT_EQ(v, c.entity);
        EXPECT_EQ(e, c.entity);
        EXPECT_EQ(f, c.entity);
        double out[4] = {-1, -1, -1, -1};
        // Only the third output follows the table: id 3 gives 8, 0, 0.3, 0 and id 4 gives 8, 0, 0,
        // 0.
        EXPECT_EQ(FcxFaceSizeFactorMapCallback(c.id, &out[0], &out[1], &out[2], &out[3], &table),
                  0);
        EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{8.0, 0, c.factor, 0}));
    }
    double untouched = -1;
    // Without a table the edge callback leaves its output alone, unlike an id out of range, for
    // which it writes 0.
    FcxEdgeSizeMapCallback(1, 0.0, &untouched, nullptr);
    EXPECT_EQ(untouched, -1);
    double out[4] = {-1, -1, -1, -1};
    // This callback writes all four outputs even without a table, with 0 as the third.
    FcxFaceSizeFactorMapCallback(1, &out[0], &out[1], &out[2], &out[3], nullptr);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{8.0, 0, 0, 0}));
}
