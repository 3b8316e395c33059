// Curve and surface intersections: ring chords and shell edges crossing box faces, chord hits
// on GTS triangles, and the required points placed at crossings.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "common/HostViewScope.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "hostview/RecordingView.h"
#include "pipes/internal/CurveSurfaceIntersections.h"
#include "pipes/internal/GtsSurfaceUtilities.h"
#include "pipes/internal/PipeGeometryTool.h"
#include "pipes/internal/RouteShells.h"

namespace {

// Takes the first shell the explorer meets, without asking More() first, so the solid must have a
// shell. A box has exactly one.
TopoDS_Shape Shell(const TopoDS_Shape& solid) {
    TopExp_Explorer s(solid, TopAbs_SHELL);
    return s.Current();
}

// The 1-based explorer number of the face of `shape` whose centre is nearest `p`.
int FaceNear(const TopoDS_Shape& shape, const gp_Pnt& p) {
    // Numbers run in explorer order from 1, the same way ListAll numbers faces, so a result of
    // this function can be compared with the face numbers in records and in CrossingFaceTable. A
    // shape without faces gives 0, which is no face's number.
    int number = 0, best = 0;
    double bestDistance = 1e300;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        ++number;
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f.Current(), props);
        const double d = props.CentreOfMass().Distance(p);
        // The comparison is strict, so of two faces equally near `p` the first in explorer order
        // is kept.
        if (d < bestDistance) bestDistance = d, best = number;
    }
    return best;
}

// 360 ring points about `centre` in the plane z = centre.z, starting at `start` degrees.
CArray<VolumnLinesPt3d> Ring(const gp_Pnt& centre, double radius, double start = 0.0) {
    // The ring is not closed by a repeated point. Samples i and i + 180 lie opposite each other,
    // which is what the diameter tests build on.
    CArray<VolumnLinesPt3d> ring;
    for (int i = 0; i < 360; ++i) {
        const double a = (start + i) * M_PI / 180.0;
        VolumnLinesPt3d p;
        p.x = centre.X() + radius * std::cos(a);
        p.y = centre.Y() + radius * std::sin(a);
        p.z = centre.Z();
        ring.Add(p);
    }
    return ring;
}

CArray<VolumnLinesPt3d> Points(std::initializer_list<gp_Pnt> points) {
    CArray<VolumnLinesPt3d> out;
    for (const gp_Pnt& p : points) {
        VolumnLinesPt3d v;
        v.x = p.X(), v.y = p.Y(), v.z = p.Z();
        out.Add(v);
    }
    return out;
}

size_t LogCount(const CRecordingView& view) {
    size_t n = 0;
    // Adds the comparison result, 0 or 1, so messages of other kinds leave the count as it is.
    for (const auto& m : view.Messages()) n += m.message == hostview::MSG_LOG_LINE;
    return n;
}

// Shells A = [0,10]^3 and B = [5,15] x [-2,8] x [2,8] in RouteShellTable, A also in slot 0.
struct IntersectionTest : ::testing::Test {
    // Read while the fixture is constructed, before SetUp adds its two shells. TearDown cuts the
    // global table back to this size, so shells added earlier keep their places and indices.
    int savedShells = RouteShellTable.GetSize();
    int a = 0, b = 0;
    TopoDS_Shape boxA = Shell(BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape());
    TopoDS_Shape boxB = Shell(BRepPrimAPI_MakeBox(gp_Pnt(5, -2, 2), gp_Pnt(15, 8, 8)).Shape());
    HostViewScope host;
    COCCGeometry geometry;
    CArray<ProfilePt> out;

    void SetUp() override {
        // `a` and `b` are whatever indices the global table hands out, so the tests compare with
        // them rather than with fixed numbers. The same boxA goes into object slot 0 because the
        // diameter function looks its shape up by object index, while the chord and shell
        // functions look theirs up by shell index.
        a = RouteShellTable.Add(boxA);
        b = RouteShellTable.Add(boxB);
        LegacyObjectSlots[0].Shape = boxA;
        CrossingFaceTable.Clear();
        TriangleHitTable.RemoveAll();
        FacetorRestrictPtTable.RemoveAll();
    }
    void TearDown() override {
        RouteShellTable.SetSize(savedShells);
        LegacyObjectSlots[0].Clear();
        CrossingFaceTable.Clear();
        TriangleHitTable.RemoveAll();
        FacetorRestrictPtTable.RemoveAll();
    }
    // `shell` is the index stored beside each face number: a route shell index, or 0 for object
    // slot 0. The intersection functions skip faces that are not listed, so a test expecting hits
    // has to call this first.
    void ListAll(int shell, const TopoDS_Shape& shape) {
        int n = 0;
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
            CrossingFaceTable.AddUnique(++n, shell);
    }
    // Ring chords from each point of `second` to the nearest point of a ring above A's top.
    void Chords(std::initializer_list<gp_Pnt> second, GtsSurface* surface = nullptr) {
        // The ring lies at z = 12, two above A's top, with radius 1 about (5, 5). For a second
        // point such as (6, 5, 8) the nearest ring point is sample 0 at (6, 5, 12), so that chord
        // runs straight down through the top face.
        CArray<VolumnLinesPt3d> first = Ring(gp_Pnt(5, 5, 12), 1.0);
        CArray<VolumnLinesPt3d> seconds = Points(second);
        // 77 is only a tag: it comes back as SecondShape in each record, with SecondFace -1
        // because a ring has no face. Box face crossings go to `out`, and hits on `surface` go to
        // TriangleHitTable.
        geometry.IntersectRingChordsWithShellFaces(first, seconds, 77, a, surface, out);
    }
};

}  // namespace

TEST_F(IntersectionTest, AChordThroughAFaceCrossesItOnceAlsoAtItsEndOrBound) {
    ListAll(a, boxA);
    // The second listing, under index 0, serves the diameter check at the end of this test. The
    // chords use the one under `a`.
    ListAll(0, boxA);
    const int top = FaceNear(boxA, gp_Pnt(5, 5, 10));
    struct Case {
        gp_Pnt q, crossing;
    } cases[] = {
        {gp_Pnt(6, 5, 8), gp_Pnt(6, 5, 10)},       // through the face
        {gp_Pnt(6, 5, 10), gp_Pnt(6, 5, 10)},      // ending on it
        {gp_Pnt(6.5, 5, 8), gp_Pnt(6.25, 5, 10)},  // slanted, to the ring point (6, 5, 12)
    };
    // In the slanted case the chord runs from (6.5, 5, 8) to (6, 5, 12). It meets z = 10 halfway,
    // so x = (6.5 + 6) / 2 = 6.25. In the second case the chord merely ends on the face, and that
    // still has to count once.
    for (const Case& c : cases) {
        // The intersection calls append to `out`, so results of the previous case would otherwise
        // be counted again.
        out.RemoveAll();
        Chords({c.q});
        ASSERT_EQ(out.GetSize(), 1);
        EXPECT_LT(gp_Pnt(out[0].x, out[0].y, out[0].z).Distance(c.crossing), 1e-9);
        EXPECT_EQ(std::make_tuple(out[0].FirstShape, out[0].FirstFace, out[0].SecondShape,
                                  out[0].SecondFace),
                  std::make_tuple(a, top, 77, -1));
    }
    // On the face's parameter bounds: a diameter chord through a vertical edge of A counts on
    // both faces that the edge bounds.
    out.RemoveAll();
    // Starting at 45 degrees with radius 8, sample 0 is near (10.66, 10.66, 5) and sample 180 near
    // (-0.66, -0.66, 5). The chord between them passes through the vertical edges at (10, 10) and
    // (0, 0).
    CArray<VolumnLinesPt3d> ring = Ring(gp_Pnt(5, 5, 5), 8.0, 45.0);  // chord 0 through corners
    CArray<VolumnLinesPt3d> one;
    one.Add(ring[0]);
    // Chord i joins samples i and i + 180, counted round the ring. With only sample 180 different
    // from the rest, chords 0 and 180 are the same diagonal run in opposite directions, and the
    // other 358 have no length.
    for (int i = 1; i < 360; ++i) one.Add(ring[0]);  // every chord is chord 0 or a point
    one[180] = ring[180];
    geometry.IntersectRingDiametersWithObjectFaces(one, 5, 0, out);
    std::map<int, int> perFace;
    for (const ProfilePt& r : out) ++perFace[r.FirstFace];
    // Each of the two vertical edges bounds two faces, so the diagonal reaches four faces. Running
    // it twice gives two records on each, eight in all.
    EXPECT_EQ(perFace.size(), 4u);  // faces x = 0, y = 0, x = 10, y = 10
    for (const auto& entry : perFace) EXPECT_EQ(entry.second, 2);  // chords 0 and 180
}

TEST_F(IntersectionTest, ARingOf360PointsDrawsEachDiameterTwice) {
    ListAll(0, boxA);
    // Corners are seen from the centre at 45, 135, 225 and 315 degrees, and samples at half
    // degrees miss them. Radius 8 exceeds the half diagonal of about 7.07, so the chord ends are
    // outside the box.
    CArray<VolumnLinesPt3d> ring = Ring(gp_Pnt(5, 5, 5), 8.0, 0.5);  // no chord through a corner
    geometry.IntersectRingDiametersWithObjectFaces(ring, 5, 0, out);
    // 360 chords each enter through one side face and leave through another: 360 x 2 = 720. At z =
    // 5 the top and bottom faces are not reached.
    ASSERT_EQ(out.GetSize(), 720);
    std::map<std::tuple<long, long, long>, int> seen;
    for (const ProfilePt& r : out) {
        EXPECT_EQ(r.FirstShape, 0);
        EXPECT_EQ(r.SecondShape, 5);
        EXPECT_EQ(r.SecondFace, -1);
        // Coordinates are rounded to whole millionths, so a crossing computed from either end of
        // its diameter falls on the same key despite rounding noise.
        ++seen[{std::lround(r.x * 1e6), std::lround(r.y * 1e6), std::lround(r.z * 1e6)}];
    }
    for (const auto& entry : seen) EXPECT_EQ(entry.second, 2);
}

TEST_F(IntersectionTest, AnEmptyCrossingTableLeavesOnlyTheTrianglesAndTheSecondShellPass) {
    // A GTS triangle across the chord (6,5,8)-(6,5,12), one corner marked.
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    GSList* bucket = nullptr;
    GtsPoint* p[3] = {gts_point_new(gts_point_class(), 5, 4, 9),
                      gts_point_new(gts_point_class(), 8, 5, 9),
                      gts_point_new(gts_point_class(), 5, 6, 9)};
    AddTriangleToGtsSurface(surface, p[0], p[1], p[2], &bucket, 1);
    // The builder has put its own vertices into the surface, so these three points stay the test's
    // to destroy.
    for (GtsPoint* x : p) gts_object_destroy(GTS_OBJECT(x));
    // One marked corner is enough for the triangle to take part. With a single bucket the list
    // holds all three vertices, and whichever comes first will do.
    SetGtsMark(bucket->data, true);
    Chords({gp_Pnt(6, 5, 8)}, surface);
    // The chord does pass through A's top at z = 10, but no face is listed, so only the triangle
    // at z = 9 is recorded. That hit carries FirstFace -1, as it belongs to no box face.
    EXPECT_EQ(out.GetSize(), 0);
    ASSERT_EQ(TriangleHitTable.GetSize(), 1);
    EXPECT_NEAR(TriangleHitTable[0].z, 9.0, 1e-9);
    EXPECT_EQ(std::make_tuple(TriangleHitTable[0].FirstShape, TriangleHitTable[0].FirstFace,
                              TriangleHitTable[0].SecondShape),
              std::make_tuple(a, -1, 77));
    // A triangle without a marked corner takes no part.
    TriangleHitTable.RemoveAll();
    SetGtsMark(bucket->data, false);
    Chords({gp_Pnt(6, 5, 8)}, surface);
    EXPECT_EQ(TriangleHitTable.GetSize(), 0);
    // Frees the list cells only; the vertices go with the surface in the next call.
    g_slist_free(bucket);
    gts_object_destroy(GTS_OBJECT(surface));

    CArray<VolumnLinesPt3d> ring = Ring(gp_Pnt(5, 5, 5), 8.0, 0.5);
    geometry.IntersectRingDiametersWithObjectFaces(ring, 5, 0, out);
    EXPECT_EQ(out.GetSize(), 0);
    // Shell against shell: the first pass needs listed faces, the second does not.
    geometry.IntersectRouteShells(a, b, out);
    // B's edges along x at y = 8 leave A through x = 10, for instance at (10, 8, 2), and its edges
    // along y at x = 5 enter through y = 0, for instance at (5, 0, 2).
    ASSERT_GT(out.GetSize(), 0);
    for (const ProfilePt& r : out) {
        EXPECT_EQ(r.FirstShape, a);  // B's edges on A's faces
        EXPECT_EQ(r.SecondShape, b);
        EXPECT_GE(r.SecondFace, 1);
    }
    const int secondPass = out.GetSize();
    // Listing B's faces switches on the first pass, which puts A's edges on B's faces. A's
    // vertical edge at x = 10, y = 0 crosses B's faces z = 2 and z = 8. These records carry
    // FirstShape b, which tells the passes apart.
    ListAll(b, boxB);
    out.RemoveAll();
    geometry.IntersectRouteShells(a, b, out);
    int firstPass = 0;
    for (const ProfilePt& r : out) firstPass += r.FirstShape == b;
    EXPECT_GT(firstPass, 0);
    // The second pass must find the same number of records whether or not the first one found any.
    EXPECT_EQ(out.GetSize() - firstPass, secondPass);
}

TEST_F(IntersectionTest, IndicesOutsideTheirTablesAppendNothingAndLog) {
    ListAll(a, boxA);
    CArray<VolumnLinesPt3d> ring = Ring(gp_Pnt(5, 5, 5), 8.0, 0.5);
    // The table size is the first index past its end. Each of the six calls below has one bad
    // argument, an index outside its table or a ring of a single point, and each must log exactly
    // one line and append nothing.
    const int past = RouteShellTable.GetSize();
    geometry.IntersectRingDiametersWithObjectFaces(ring, 5, 400, out);
    geometry.IntersectRingDiametersWithObjectFaces(ring, 5, -1, out);
    geometry.IntersectRingChordsWithShellFaces(ring, ring, 5, past, nullptr, out);
    geometry.IntersectRouteShells(a, past, out);
    geometry.IntersectRouteShells(-1, a, out);
    CArray<VolumnLinesPt3d> short_ = Points({gp_Pnt(0, 0, 0)});
    geometry.IntersectRingDiametersWithObjectFaces(short_, 5, 0, out);
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(LogCount(host.view), 6u);
    CArray<ProfilePt> records;
    ProfilePt r;
    // With a shell index past the table the placer must add no point, leave the record unused and
    // log the seventh line.
    r.x = 5, r.y = 5, r.z = 10, r.FirstShape = past, r.FirstFace = -1;
    records.Add(r);
    geometry.AddRestrictPointsOnSingleHitShellFace(records, 1.0);
    EXPECT_EQ(FacetorRestrictPtTable.GetSize(), 0);
    EXPECT_EQ(records[0].Used, 0);
    EXPECT_EQ(LogCount(host.view), 7u);
}

TEST_F(IntersectionTest, PlacersAddNewPointsOnlyAndMarkTheirRecords) {
    const int top = FaceNear(boxA, gp_Pnt(5, 5, 10));
    // Both shapes are fixed as `a` and `b`. Only the position and the two face numbers vary, and
    // these decide which placer takes the record.
    auto record = [&](double x, double y, double z, int firstFace, int secondFace) {
        ProfilePt r;
        r.x = x, r.y = y, r.z = z;
        r.FirstShape = a, r.FirstFace = firstFace, r.SecondShape = b, r.SecondFace = secondFace;
        return r;
    };
    // Inside the top face; a second record 0.1 away is not new for 5 t = 0.5.
    CArray<ProfilePt> records;
    records.Add(record(5, 5, 10, -1, -1));
    records.Add(record(5, 5.1, 10, -1, -1));
    records.Add(record(5, 5, 10, top, 3));  // paired: not this placer's
    geometry.AddRestrictPointsOnSingleHitShellFace(records, 0.1);
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), 1);
    const FacetorRestrictPt& inside = FacetorRestrictPtTable[0];
    // The record named no face (-1), so the face number `top` is the placer's own finding on shell
    // `a`. Kind 2 with edge number 0 is what a point in the face's interior gets.
    EXPECT_EQ(
        std::make_tuple(inside.Kind, inside.FaceNumber, inside.ObjectIndex, inside.EdgeNumber),
        std::make_tuple(2, top, a, 0));
    EXPECT_NEAR(inside.z, 10.0, 1e-9);
    EXPECT_EQ(std::make_tuple(records[0].Used, records[1].Used, records[2].Used),
              std::make_tuple(1, 0, 0));
    // Hit placer (newness t / 10 = 0.05): 0.1 away is new; on an edge gives kind 1 with the
    // edge's parameter; at a vertex nothing.
    FacetorRestrictPtTable.RemoveAll();
    records.RemoveAll();
    records.Add(record(5, 5, 10, top, 1));
    records.Add(record(5, 5.1, 10, top, 1));
    records.Add(record(10, 5, 10, top, 1));
    records.Add(record(10, 10, 10, top, 1));
    records.Add(record(5, 5, 10, -1, -1));  // unpaired: not this placer's
    geometry.AddRestrictPointsOnHitShellFace(records, 0.5);
    // The two interior points and the one on the edge are placed. The point at the vertex (10, 10,
    // 10) and the unpaired record add nothing and stay unused.
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), 3);
    EXPECT_EQ(std::make_tuple(records[0].Used, records[1].Used, records[2].Used, records[3].Used,
                              records[4].Used),
              std::make_tuple(1, 1, 1, 0, 0));
    const FacetorRestrictPt& onEdge = FacetorRestrictPtTable[2];
    EXPECT_EQ(onEdge.Kind, 1);
    EXPECT_EQ(onEdge.FaceNumber, top);
    ASSERT_GE(onEdge.EdgeNumber, 1);
    TopoDS_Shape topFace;
    int n = 0;
    for (TopExp_Explorer f(boxA, TopAbs_FACE); f.More(); f.Next())
        if (++n == top) topFace = f.Current();
    // Edge numbers run from 1 through the wires of the face without starting again at each wire.
    // The loop repeats that count to find the stored edge, then checks that parameter `t` on its
    // curve gives back the placed position.
    int e = 0;
    for (TopExp_Explorer w(topFace, TopAbs_WIRE); w.More(); w.Next())
        for (TopExp_Explorer x(w.Current(), TopAbs_EDGE); x.More(); x.Next()) {
            if (++e != onEdge.EdgeNumber) continue;
            double f = 0.0, l = 0.0;
            Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(x.Current()), f, l);
            EXPECT_LT(c->Value(onEdge.t).Distance(gp_Pnt(10, 5, 10)), 1e-6);
        }
}

TEST_F(IntersectionTest, EdgeAndKindPlacersUseTheSecondPairAndTheListedFaces) {
    const int sideB = FaceNear(boxB, gp_Pnt(10, -2, 5));  // B's face y = -2
    CArray<ProfilePt> records;
    ProfilePt r;
    // The point lies on B's face y = -2 and off shell A altogether, so a point can only come from
    // the second pair.
    r.x = 10, r.y = -2, r.z = 5, r.FirstShape = a, r.FirstFace = 1, r.SecondShape = b,
    r.SecondFace = sideB;
    records.Add(r);
    geometry.AddRestrictPointsOnEdgeShellFace(records, 0.5);
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), 1);
    EXPECT_EQ(FacetorRestrictPtTable[0].ObjectIndex, b);
    EXPECT_EQ(FacetorRestrictPtTable[0].FaceNumber, sideB);
    // Kind placer: used records only, on B's faces listed with B.
    FacetorRestrictPtTable.RemoveAll();
    // Without a face number in the record, the kind placer has only the faces listed for B to
    // search. The two records differ in Used alone.
    r.SecondFace = -1;
    r.Used = 0;
    records.RemoveAll();
    records.Add(r);
    r.Used = 1;
    records.Add(r);
    geometry.AddRestrictPointsOnKindShellFaces(records, 0.5);
    EXPECT_EQ(FacetorRestrictPtTable.GetSize(), 0);  // nothing listed
    CrossingFaceTable.AddUnique(sideB, b);
    geometry.AddRestrictPointsOnKindShellFaces(records, 0.5);
    // The record with Used 1 is placed on the face just listed, and the one with Used 0 is passed
    // over and left as it was.
    ASSERT_EQ(FacetorRestrictPtTable.GetSize(), 1);
    EXPECT_EQ(FacetorRestrictPtTable[0].FaceNumber, sideB);
    EXPECT_EQ(records[0].Used, 0);
}

TEST(RestrictPointNewness, OnlyTheSameFaceAndSideStrictlyCloserBlocks) {
    // This test runs without the fixture, so it empties the global table itself, before and after.
    FacetorRestrictPtTable.RemoveAll();
    const double p[3] = {1.0, 2.0, 3.0};
    CPipeGeometryTool tool;
    EXPECT_TRUE(tool.IsNewRestrictPoint(p, 4, 2, 1.0));  // empty table
    FacetorRestrictPt stored;
    // The stored point is 0.5 from `p`, along z. It blocks at tolerance 1.0 but not at 0.5,
    // because only a distance strictly below the tolerance blocks.
    stored.x = 1.0, stored.y = 2.0, stored.z = 3.5;
    stored.FaceNumber = 4, stored.ObjectIndex = 2, stored.EdgeNumber = 9, stored.Kind = 1;
    FacetorRestrictPtTable.Add(stored);
    EXPECT_FALSE(tool.IsNewRestrictPoint(p, 4, 2, 1.0));  // edge and kind not compared
    EXPECT_TRUE(tool.IsNewRestrictPoint(p, 4, 2, 0.5));   // exactly at the tolerance
    EXPECT_TRUE(tool.IsNewRestrictPoint(p, 5, 2, 1.0));
    EXPECT_TRUE(tool.IsNewRestrictPoint(p, 4, 3, 1.0));
    FacetorRestrictPtTable.RemoveAll();
}
