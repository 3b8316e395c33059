// The channel stages' CAD-surface mesher drivers: the parameters each sends, in order (through
// the session-call recorders), the pinned edge vertices, face and vertex numbering, failed
// faces and refused input, run through the stand-in mesher.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../connectors/ConnectorShapeFixtures.h"
#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/VolumeLines.h"
#include "lattix/context.h"
#include "surfacemesh/internal/FcxMesherRun.h"
#include "trellis/SolidMesh.h"

using namespace connector_fixtures;

namespace {

// What the session received, "key=value" or "map:<type>", and whether the stand-in takes each
// key and value (checked on a scratch session; nothing is forwarded: the run meshes with a
// coarse size and stays quick).
std::vector<std::string> g_Sent;
// Entries a scratch session turned down, in the same "key=value" form as in g_Sent. The recorder's
// answer to the driver does not depend on this list, so a bad key or value shows up only where a
// test compares Refused() with "".
std::vector<std::string> g_Refused;
// Recording's constructor clears this, so a test has to set it after the Recording is built and
// before the driver runs.
std::string g_RefuseKey;  // the recorder answers -1 for this key

// Stands in for the session's parameter call. The real session gets only the coarse size, whatever
// key came in. The entry goes into g_Sent before the scratch check because g_Refused copies
// g_Sent.back(). The return value depends on g_RefuseKey alone: -1 for that key, 0 for others,
// even those the scratch session turned down.
int RecordParam(lattix_facetor_session_t* session, const char* key, const char* value) {
    lattix_facetor_set_param(session, "global_physical_size", "5.0");  // a coarse, quick run
    g_Sent.push_back(std::string(key) + "=" + value);
    lattix_context_t* context = lattix_context_new();
    lattix_facetor_session_t* scratch = lattix_facetor_session_new(context);
    if (lattix_facetor_set_param(scratch, key, value) != 0) g_Refused.push_back(g_Sent.back());
    lattix_context_delete(context);
    return key == g_RefuseKey ? -1 : 0;
}

// Notes a size map by its type number in the same list as the parameters, so that its place among
// them can be checked ("map:2" ahead of "physic_size=local"). The map is not handed to the
// session, so it has no effect on the mesh of a recorded run.
int RecordSizemap(lattix_facetor_session_t*, lattix_sizemap_t* map) {
    int type = 0;
    lattix_sizemap_get_type(map, &type);
    g_Sent.push_back("map:" + std::to_string(type));
    return 0;
}

// Installs the recorders for one test.
struct Recording {
    // Being a member, the scope lasts as long as the Recording, so the driver call must come while
    // the Recording is alive.
    FcxSessionCallsScope scope{FcxSessionCalls{RecordParam, RecordSizemap}};
    // The lists are globals shared by the tests, so each Recording starts them empty. A loop that
    // builds one per pass sees only the calls of that pass.
    Recording() {
        g_Sent.clear();
        g_Refused.clear();
        g_RefuseKey.clear();
    }
    // Drops the key so that a refusal asked for in one test does not carry over to the next. The
    // recorded lists stay until the next Recording.
    ~Recording() { g_RefuseKey.clear(); }
};

// What the stand-in would refuse, joined.
std::string Refused() {
    // Gives "" when nothing was refused. Otherwise each entry is followed by a space, so a failed
    // comparison prints the offending "key=value" pairs.
    std::string all;
    for (const std::string& r : g_Refused) all += r + " ";
    return all;
}

// True if an entry starts with the prefix. rfind with position 0 can match only at the start, so
// "memory=" finds that key with any value, and "sewing_tolerance=0.05" also accepts
// "sewing_tolerance=0.050000". It tells nothing about order or about how often the entry was sent.
bool Sent(const std::string& prefix) {
    return std::any_of(g_Sent.begin(), g_Sent.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Frees a driver's result.
struct Result {
    // Owned from construction and freed at the end of the scope, also when an ASSERT leaves the
    // test early. Null is accepted, since the drivers return it for refused input.
    CSurfaceData* s;
    explicit Result(CSurfaceData* surface) : s(surface) {}
    ~Result() {
        if (s != nullptr) DeleteCsurfaceData(s, true, true);
    }
    // A copy would free the same surface a second time.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

/// \name Fixtures
// A planar rectangle [x0, x0 + a] x [0, b] in z = 0.
TopoDS_Face Rectangle(double a, double b, double x0 = 0.0) {
    // The default plane is z = 0 with its axes along x and y, so the parameter bounds given here
    // are the coordinates themselves.
    return BRepBuilderAPI_MakeFace(gp_Pln(), x0, x0 + a, 0.0, b).Face();
}
// Edge `number` (from 1) of a face.
TopoDS_Edge EdgeOf(const TopoDS_Shape& face, int number) {
    // Edges are numbered in explorer order, and an edge met twice, such as a seam, takes two
    // numbers. The explorer is not asked whether it has run out, so `number` must lie between 1
    // and the count of edges.
    TopExp_Explorer e(face, TopAbs_EDGE);
    for (int k = 1; k < number; ++k) e.Next();
    return TopoDS::Edge(e.Current());
}
// A record in State 1 at parameter t of edge `e` of face `f`.
ConnectorRestrictPoint Record(const TopoDS_Edge& edge, double t, int f, int e) {
    // Point is computed from the same curve and parameter that the record names, which lets the
    // tests ask for a node at distance 0.0 from it. The edge must have a 3D curve, so a
    // degenerated edge cannot go through here. The parameter t is not checked against the edge's
    // range.
    ConnectorRestrictPoint p;
    double first = 0, last = 0;
    const gp_Pnt q = BRep_Tool::Curve(edge, first, last)->Value(t);
    p.Point[0] = q.X();
    p.Point[1] = q.Y();
    p.Point[2] = q.Z();
    p.EdgeParam = t;
    p.FaceNumber = f;
    p.EdgeNumber = e;
    p.State = 1;
    return p;
}
// The parameter at a share of the edge's range: 0 gives its start, 0.5 the middle, 1 its end. On a
// range from 0 to 4, a share of 0.4 gives 1.6.
double Mid(const TopoDS_Edge& edge, double share) {
    double first = 0, last = 0;
    BRep_Tool::Range(edge, first, last);
    return first + share * (last - first);
}
// The smallest distance from p to a node of the surface.
double NearestNode(const CSurfaceData* s, const double p[3]) {
    // A surface without nodes keeps this huge value, so it fails the checks that want a distance
    // of 0.0 or below a limit.
    double best = 1e300;
    for (const CVertexData* v : s->m_VertexArray)
        best = std::min(best, v->m_Position.distance(Vec3f(p[0], p[1], p[2])));
    return best;
}
// Nodes on the line y = 0 (the rectangle's edge along x).
int NodesOnXAxis(const CSurfaceData* s) {
    // Only y and z are tested, which is enough because the rectangles touch y = 0 along one edge
    // alone. Both corners count, so an undivided edge gives 2 and an edge with one inner node
    // gives 3.
    int n = 0;
    for (const CVertexData* v : s->m_VertexArray)
        if (std::abs(v->m_Position.y) < 1e-12 && std::abs(v->m_Position.z) < 1e-12) ++n;
    return n;
}
// The number of the rectangle's edge along y = 0.
int XAxisEdge(const TopoDS_Face& face) {
    // Both ends must lie on y = 0, because each side edge also has one end there. Numbers start
    // from 1, as in EdgeOf, which leaves 0 to say that no edge was found.
    for (int k = 1; k <= 4; ++k) {
        double first = 0, last = 0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(EdgeOf(face, k), first, last);
        if (std::abs(c->Value(first).Y()) < 1e-12 && std::abs(c->Value(last).Y()) < 1e-12) return k;
    }
    return 0;
}

// The range is [0, 2]. A missing end is added and one already given is not added again: {2.0, 0.0}
// is merely sorted, while {0.5} gains both ends. Equal inner values stay apart, so {1.5, 0.5, 0.5}
// comes back with five entries, two of them 0.5.
TEST(CadMesherDrivers, EdgeParametersAreCompletedByTheEndsAndNeverMerged) {
    struct Case {
        std::vector<double> given, want;
    } cases[] = {
        {{}, {}},
        {{2.0, 0.0}, {0.0, 2.0}},
        {{0.5}, {0.0, 0.5, 2.0}},
        {{1.5, 0.5, 0.5}, {0.0, 0.5, 0.5, 1.5, 2.0}},
        {{0.0, 1.0}, {0.0, 1.0, 2.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(CadMesherEdgeParameters(c.given, 0.0, 2.0), c.want);
}

// With s = 0.1 the first width gives E = 50010 and the third E = 50000; the added half keeps
// rounding from tipping the floor. "memory" appears for 50010 as 200040, four times E, and is
// absent for 50000, whose doubled count is exactly 100000, so that limit itself does not trigger
// it. Geometric mode 2 leaves it out even above the limit. Where size_min is sent, it is a tenth
// of s, hence 0.010000.
TEST(CadMesherDrivers, MemoryAndSizeParametersFollowTheEstimateAndModes) {
    // A rectangle of area A gives E = floor(A / (sqrt(3) / 4 s^2)) with s = PhysicalSize.
    const double s = 0.1, triangle = std::sqrt(3.0) * 0.25 * s * s;
    const double above = 50010.5 * triangle / 10.0, exact = 50000.5 * triangle / 10.0;
    struct Case {
        double width;
        int physical, geometric;
        std::vector<std::string> wantFirst;  // the leading parameters, in order
        std::vector<std::string> absent;     // prefixes never sent
    } cases[] = {
        {above,
         1,
         0,
         {"memory=200040", "size_min=0.010000", "physic_size=global", "physic_global_size=0.100000",
          "geometric_size=none", "gradation=1.200000"},
         {}},
        {above, 1, 2, {"size_min=0.010000", "physic_size=global"}, {"memory="}},
        {exact, 1, 0, {"size_min=0.010000"}, {"memory="}},  // E' = 100000 exactly
        {1.0, 0, 0, {"physic_size=none", "geometric_size=none"}, {"size_min=", "map:"}},
        {1.0, 3, 1, {"size_min=0.010000", "geometric_size=global"}, {"physic_size="}},
        {1.0,
         2,
         0,
         {"size_min=0.010000", "map:2", "map:3", "physic_size=local", "geometric_size=none"},
         {"physic_global_size="}},
    };
    // The remaining cases are 1 wide, so their area of 10 gives an E of about 2300, far below the
    // memory limit. They differ only in the two modes.
    for (const Case& c : cases) {
        Recording recording;
        CadMesherInput in;
        in.PhysicalSize = s;
        in.PhysicalSizeMode = c.physical;
        in.GeometricSizeMode = c.geometric;
        Result r(MeshShapesByCadMesher(Rectangle(10.0, c.width), in));
        EXPECT_NE(r.s, nullptr);
        // The size has to be asserted first, since the slice taken next would run past the end of
        // a shorter list.
        ASSERT_GE(g_Sent.size(), c.wantFirst.size());
        EXPECT_EQ(std::vector<std::string>(g_Sent.begin(), g_Sent.begin() + c.wantFirst.size()),
                  c.wantFirst)
            << c.physical << " " << c.geometric;
        // Unlike the leading slice above, this looks through the whole list, so a parameter sent
        // late is caught too.
        for (const std::string& a : c.absent) EXPECT_FALSE(Sent(a)) << a;
        EXPECT_EQ(Refused(), "");
    }
}

// The lists are compared whole in the first, second and fourth blocks, so a parameter added,
// dropped, moved or spelled another way fails the test. The spelling differs between the drivers
// on purpose of the check: "debug=no" in one list is "debug=0" in another, and "verbose" in one is
// "verb" in the others.
TEST(CadMesherDrivers, EachDriverSendsItsParameterSetInOrder) {
    // The leading block the three drivers share. The size is 2.5, and size_min is a tenth of it,
    // 0.25.
    const std::vector<std::string> common = {"size_min=0.250000", "physic_size=global",
                                             "physic_global_size=2.500000", "geometric_size=none",
                                             "gradation=1.200000"};
    const std::vector<std::string> shapes = {"relax_size=0",
                                             "debug=no",
                                             "verbose=0",
                                             "angle_meshs=8.0",
                                             "angle_meshc=8.0",
                                             "respect_tags=1",
                                             "respect_geometry=0",
                                             "respect_topology=0",
                                             "create_tag_on_collision=1",
                                             "tags=clear",
                                             "manifold_geometry=1",
                                             "merge_edges=1",
                                             "discard_input_topology=no",
                                             "process_3d_topology=yes"};
    const std::vector<std::string> remesh = {"relax_size=0",
                                             "bad_surface_element_aspect_ratio=20",
                                             "debug=0",
                                             "verb=10",
                                             "angle_meshs=8.0",
                                             "angle_meshc=8.0",
                                             "remove_nano_edges=yes",
                                             "force_bad_surface_element_removal=yes",
                                             "remove_tiny_edges=yes",
                                             "tiny_edge_length=0.10",
                                             "tags=clear",
                                             "respect_geometry=0",
                                             "respect_topology=no",
                                             "create_tag_on_collision=no",
                                             "required_entities=clear",
                                             "merge_edges=yes",
                                             "discard_input_topology=no",
                                             "manifold_geometry=yes",
                                             "closed_geometry=yes",
                                             "sewing_tolerance=0.050000"};
    const std::vector<std::string> connector = {"debug=0",
                                                "verb=10",
                                                "angle_meshs=8.0",
                                                "angle_meshc=8.0",
                                                "remove_nano_edges=1",
                                                "remove_slivers=1",
                                                "respect_tags=0",
                                                "respect_geometry=0",
                                                "respect_topology=0",
                                                "create_tag_on_collision=1",
                                                "merge_edges=yes",
                                                "remove_tiny_edges=yes",
                                                "discard_input_topology=no",
                                                "manifold_geometry=yes",
                                                "closed_geometry=yes",
                                                "sewing_tolerance=0.05",
                                                "element=q1.0"};
    // Takes the first list by value, so `common` stays unchanged for the next block.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const TopoDS_Face square = Rectangle(10.0, 10.0);
    {
        Recording recording;
        CadMesherInput in;  // the defaults
        Result r(MeshShapesByCadMesher(square, in));
        EXPECT_EQ(g_Sent, join(common, shapes));
        // These two thresholds go out only when the matching removal is switched on, as the third
        // block does.
        EXPECT_FALSE(Sent("eps_nano") || Sent("eps_sliver"));
        EXPECT_EQ(Refused(), "");
    }
    {
        Recording recording;
        CadMesherInput in;
        // With sewing on, the remesh list ends in a sewing_tolerance entry.
        in.UseSewing = true;
        Result r(RemeshShapesByCadMesher(square, in));
        EXPECT_EQ(g_Sent, join(common, remesh));
        EXPECT_EQ(Refused(), "");
    }
    {
        Recording recording;
        CadMesherInput in;
        // Each removal switched on brings its own threshold with it: eps_nano for the nano edges,
        // eps_sliver for the slivers. This block checks only that the entries are present, not
        // their order.
        in.RemoveNanoEdges = in.RemoveSlivers = 1;
        in.TagMode = 2;
        in.QuadDominant = true;
        Result r(MeshShapesByCadMesher(square, in));
        for (const char* p : {"remove_nano_edges=1", "eps_nano=0.000001", "remove_slivers=1",
                              "eps_sliver=1000.000000", "tags=respect", "element=q1.0"})
            EXPECT_TRUE(Sent(p)) << p;
        EXPECT_EQ(Refused(), "");
    }
    {
        Recording recording;
        // After the three empty lists come the size 2.5, sewing on, physical mode 1, geometric
        // mode 0, gradation 1.2 and quadrangles on. Sewing and quadrangles account for the last
        // two entries of the connector list, sewing_tolerance and element.
        Result r(MeshConnectorFacesByCadMesher(square, {}, {}, {}, 2.5, true, 1, 0, 1.2, true));
        std::vector<std::string> want = join(common, connector);
        // 2.5 times 0.001 gives 0.002500, where the other two drivers send 0.250000. The rest of
        // the common block is the same.
        want[0] = "size_min=0.002500";  // the connector factor 0.001
        EXPECT_EQ(g_Sent, want);
        EXPECT_EQ(Refused(), "");
    }
}

TEST(CadMesherDrivers, ARefusedParameterIsLoggedWithKeyAndValue) {
    HostViewScope host;
    Recording recording;
    // Set after the Recording is built, as its constructor clears the key.
    g_RefuseKey = "gradation";
    CadMesherInput in;
    Result r(MeshShapesByCadMesher(Rectangle(1.0, 1.0), in));
    // A refused parameter does not end the run: the driver still returns a mesh.
    EXPECT_NE(r.s, nullptr);
    bool logged = false;
    // The message has to carry the key followed by the value in quotes, in the same six-decimal
    // text that was sent.
    for (const auto& m : host.view.Messages())
        logged |= m.text.ToUtf8().find("gradation \"1.200000\"") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(CadMesherDrivers, PinnedVerticesReplaceTheMeshersOwnOnTheirEdge) {
    // Unit square, size 0.1: left to the mesher the edge along x gets about ten nodes; pinned
    // at its two ends alone it is one segment.
    const TopoDS_Face square = Rectangle(1.0, 1.0);
    // The number is needed twice: to fetch the edge, and to name it in the restrict points.
    const int k = XAxisEdge(square);
    ASSERT_GT(k, 0);
    const TopoDS_Edge edge = EdgeOf(square, k);
    // Negative, so it cannot be mistaken for a real node count.
    constexpr int kOwn = -1;
    struct Case {
        std::vector<double> shares;  // restrict points on the edge, as shares of its range
        int state;
        bool endPointEdge;
        int wantNodes;  // nodes on the edge, or kOwn: the mesher's own division
    } cases[] = {
        {{0.37}, 1, false, 3},
        {{0.37, 0.61}, 1, true, 4},  // restrict points win over end points
        {{0.37}, -1, false, kOwn},   // a record not placed is not pinned
        {{0.37}, -1, true, 2},       // ... and leaves the end points
        {{}, 1, true, 2},
        {{}, 1, false, kOwn},
    };
    for (const Case& c : cases) {
        CadMesherInput in;
        in.PhysicalSize = 0.1;
        // PointEdges and EdgePointIndices run in parallel, one index list for each edge. An edge
        // may have an empty list, as in the last two cases; it then counts as having no restrict
        // points.
        in.PointEdges.Add(edge);
        in.EdgePointIndices.emplace_back();
        for (const double share : c.shares) {
            // The indices are positions in RestrictPoints counted from 0, whereas the face number
            // 1 and the edge number k inside the record count from 1.
            in.RestrictPoints.push_back(Record(edge, Mid(edge, share), 1, k));
            // Record sets State to 1, so the case's own state must be written afterwards. Only a
            // record in State 1 is pinned.
            in.RestrictPoints.back().State = c.state;
            in.EdgePointIndices[0].push_back(static_cast<int>(in.RestrictPoints.size()) - 1);
        }
        if (c.endPointEdge) in.EndPointEdges.Add(edge);
        Result r(MeshShapesByCadMesher(square, in));
        ASSERT_NE(r.s, nullptr);
        if (c.wantNodes == kOwn) {
            // More than 4 sets the mesher's own division apart from the pinned results, which have
            // 2 to 4 nodes. At size 0.1 the unit edge gets about ten segments.
            EXPECT_GT(NodesOnXAxis(r.s), 4);
            // The point that was not pinned must not coincide with a node by chance. With the edge
            // cut into tenths, the share 0.37 lies about 0.03 from the nearest division, well
            // beyond 1e-3.
            for (const auto& p : in.RestrictPoints) EXPECT_GT(NearestNode(r.s, p.Point), 1e-3);
            continue;
        }
        EXPECT_EQ(NodesOnXAxis(r.s), c.wantNodes) << c.shares.size();
        for (const auto& p : in.RestrictPoints) {
            if (p.State == 1) {
                // Exactly 0.0, with no tolerance: the node has to carry the record's point itself,
                // not a value recomputed from the mesh.
                EXPECT_EQ(NearestNode(r.s, p.Point), 0.0);
            }
        }
    }
}

TEST(CadMesherDrivers, InLocalModeASizedEdgeTakesItsOwnSize) {
    // Local maps only lower the stand-in's own size (0.02 of the diagonal, about 0.28 here).
    const TopoDS_Face square = Rectangle(10.0, 10.0);
    const TopoDS_Edge edge = EdgeOf(square, XAxisEdge(square));
    // Indexed by the bool `sized`: the first entry is the run without edge sizes, the second the
    // run with them.
    int nodes[2] = {0, 0};
    for (const bool sized : {false, true}) {
        CadMesherInput in;
        in.PhysicalSizeMode = 2;
        in.PhysicalSize = 1.0;
        if (sized) {
            // SizedEdges and EdgeSizes run in parallel, one size for each edge.
            in.SizedEdges.Add(edge);
            in.EdgeSizes = {0.1};
        }
        Result r(MeshShapesByCadMesher(square, in));
        ASSERT_NE(r.s, nullptr);
        nodes[sized] = NodesOnXAxis(r.s);
    }
    // The edge is 10 long: about 0.28 gives some 36 segments, and 0.1 gives about 100. Twice the
    // plain count, and at least 80 nodes, leave room for the mesher's rounding.
    EXPECT_GE(nodes[1], 2 * nodes[0]) << nodes[0] << " " << nodes[1];
    EXPECT_GE(nodes[1], 80);
}

// The limit is the edge's length, 10, and it is included: 10 and 25 keep the edge as one segment,
// 9 does not. The last case repeats size 10 in global mode, where the list has no effect.
TEST(CadMesherDrivers, InLocalModeAnEdgeSizedAtItsLengthOrMoreStaysWhole) {
    // A 10 x 10 square at size 1: the edge along x listed at the given size.
    const TopoDS_Face square = Rectangle(10.0, 10.0);
    const TopoDS_Edge edge = EdgeOf(square, XAxisEdge(square));
    struct Case {
        int mode;
        double size;
        bool whole;
    } cases[] = {
        {2, 10.0, true},
        {2, 25.0, true},
        {2, 9.0, false},   // the mesher's own division, at the faces' size
        {1, 10.0, false},  // lists count in local mode only
    };
    for (const Case& c : cases) {
        CadMesherInput in;
        in.PhysicalSizeMode = c.mode;
        in.PhysicalSize = 1.0;
        in.SizedEdges.Add(edge);
        in.EdgeSizes = {c.size};
        Result r(MeshShapesByCadMesher(square, in));
        ASSERT_NE(r.s, nullptr);
        if (c.whole) {
            // Two nodes are the corners alone. The bound of 5 below is loose on purpose of the
            // check, since only a divided edge has to be told from a whole one.
            EXPECT_EQ(NodesOnXAxis(r.s), 2) << c.mode << " " << c.size;
        } else {
            EXPECT_GT(NodesOnXAxis(r.s), 5) << c.mode << " " << c.size;
        }
    }
}

TEST(CadMesherDrivers, PinnedNodesSitExactlyOnTheCurvesOfACylinderFace) {
    const TopoDS_Face side = CylinderSide();
    ASSERT_FALSE(side.IsNull());
    std::vector<ConnectorRestrictPoint> points;
    int e = 0;
    for (TopExp_Explorer x(side, TopAbs_EDGE); x.More(); x.Next()) {
        // Counted before the seam is skipped, because the seam's visits use up edge numbers too.
        // Counting only the circles would make the records name the wrong edges.
        ++e;
        const TopoDS_Edge& edge = TopoDS::Edge(x.Current());
        if (BRep_Tool::IsClosed(edge, side)) continue;  // the seam
        for (const double share : {0.1, 0.35, 0.8})
            points.push_back(Record(edge, Mid(edge, share), 1, e));
    }
    // Two circles with three points each. This also proves that the seam was left out.
    ASSERT_EQ(points.size(), 6u);
    // An empty list stands for the end-point edges and sized input here; the restrict points alone
    // pin the circles.
    Result r(MeshConnectorFacesByCadMesher(side, points, {}, {}, 0.8, false, 1, 0, 1.2, false));
    ASSERT_NE(r.s, nullptr);
    for (const auto& p : points) EXPECT_EQ(NearestNode(r.s, p.Point), 0.0);
    // Each closed circle has one vertex at both its ends: no two nodes coincide.
    for (size_t i = 0; i < r.s->m_VertexArray.size(); ++i)
        for (size_t j = i + 1; j < r.s->m_VertexArray.size(); ++j)
            EXPECT_GT(r.s->m_VertexArray[i]->m_Position.distance(r.s->m_VertexArray[j]->m_Position),
                      1e-6);
    // One face gives one tag, the face's number counted from 1.
    std::set<int> tags;
    for (const CTriangleData* f : r.s->m_FaceArray) tags.insert(f->m_CadFaceTag);
    EXPECT_EQ(tags, std::set<int>{1});
}

TEST(CadMesherDrivers, AFaceMetTwiceIsMeshedOnceAndUsesUpItsNumber) {
    // Face b starts at x = 3, clear of a, which ends at x = 1, so the two share no edge and their
    // nodes cannot be confused.
    const TopoDS_Face a = Rectangle(1.0, 1.0), b = Rectangle(1.0, 1.0, 3.0);
    const TopoDS_Edge edge = EdgeOf(b, 1);
    // Face b is face number 3; its restrict point names it so.
    const std::vector<ConnectorRestrictPoint> points = {Record(edge, Mid(edge, 0.37), 3, 1)};
    // The compound holds a, a, b, numbered 1, 2, 3. The last argument asks for quadrangles, so the
    // check on their normals below has something to look at.
    Result r(MeshConnectorFacesByCadMesher(Compound({a, a, b}), points, {}, {}, 0.3, false, 1, 0,
                                           1.2, true));
    ASSERT_NE(r.s, nullptr);
    std::set<int> tags;
    int quads = 0;
    for (const CTriangleData* f : r.s->m_FaceArray) {
        tags.insert(f->m_CadFaceTag);
        if (!f->m_bTriangle) {
            ++quads;
            EXPECT_NEAR(f->m_Normal.z, 1.0, 1e-9);
        }
    }
    // Tag 2 is missing because the second visit of a yields no faces of its own. Were the repeat
    // not counted, b would have tag 2.
    EXPECT_EQ(tags, (std::set<int>{1, 3}));
    EXPECT_GT(quads, 0);
    // Holds only if the driver numbers b as 3, since the restrict point finds its edge through
    // that face number.
    EXPECT_EQ(NearestNode(r.s, points[0].Point), 0.0);
}

TEST(CadMesherDrivers, AFaceTheMesherCannotMeshIsListedByItsCadId) {
    // Face 2 runs out and back along one segment: it has no area.
    const TopoDS_Edge there = BRepBuilderAPI_MakeEdge(gp_Pnt(5, 0, 0), gp_Pnt(6, 0, 0));
    const TopoDS_Edge back = BRepBuilderAPI_MakeEdge(gp_Pnt(6, 0, 0), gp_Pnt(5, 0, 0));
    TopoDS_Face flat;
    BRep_Builder builder;
    // Makes a face with a surface but no boundary yet; the flat wire is added by hand as its only
    // boundary.
    builder.MakeFace(flat, new Geom_Plane(gp_Pln()), 1e-7);
    builder.Add(flat, BRepBuilderAPI_MakeWire(there, back).Wire());
    // The list is global and lasts between tests, so it is emptied here and again at the end.
    FailedFaceIdList.RemoveAll();
    CadMesherInput in;
    in.PhysicalSize = 0.3;
    Result r(MeshShapesByCadMesher(Compound({Rectangle(1.0, 1.0), flat}), in));
    // Asserted before the last entry is read, since an empty list would give the index -1.
    ASSERT_GE(FailedFaceIdList.GetSize(), 1);
    // The flat face is second in the compound, so its number is 2. The good face before it takes
    // number 1 and does not change that.
    EXPECT_EQ(FailedFaceIdList[FailedFaceIdList.GetSize() - 1], 2);
    FailedFaceIdList.RemoveAll();
}

TEST(CadMesherDrivers, ShapesWithoutFacesGiveNullAndOnlyEmptyShapesAMessage) {
    HostViewScope host;
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
    const TopoDS_Shape wire = BRepBuilderAPI_MakeWire(edge).Wire();
    const CadMesherInput in;
    // An edge, a wire and a null shape, each given to all three drivers. They return null quietly:
    // no message box is counted after the nine calls.
    for (const TopoDS_Shape& bare : {TopoDS_Shape(edge), wire, TopoDS_Shape()}) {
        EXPECT_EQ(MeshShapesByCadMesher(bare, in), nullptr);
        EXPECT_EQ(RemeshShapesByCadMesher(bare, in), nullptr);
        EXPECT_EQ(MeshConnectorFacesByCadMesher(bare, {}, {}, {}, 1, false, 1, 0, 1.2, false),
                  nullptr);
    }
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    // A compound without faces reaches the run and is refused there.
    EXPECT_EQ(MeshShapesByCadMesher(Compound({edge}), in), nullptr);
    EXPECT_EQ(MeshConnectorFacesByCadMesher(Compound({}), {}, {}, {}, 1, false, 1, 0, 1.2, false),
              nullptr);
    std::vector<std::string> boxes;
    // The host also records other messages, so only the message boxes are picked out. Two are
    // expected, in the order of the calls: the text with 4 from the shapes driver, then the one
    // with 3 from the connector driver.
    for (const auto& m : host.view.Messages())
        if (m.message == CRecordingView::kMessageBox) boxes.push_back(m.text.ToUtf8());
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"no input any connector face or edge data to mesh~ 4 !!",
                                        "no input any connector face or edge data to mesh~ 3 !!"}));
}

TEST(CadMesherDrivers, SolidPipeConnectorKeepsTheNodesPointsForARetry) {
    const TopoDS_Face square = Rectangle(4.0, 4.0);
    const int k = XAxisEdge(square);
    const TopoDS_Edge edge = EdgeOf(square, k);
    std::vector<ConnectorRestrictPoint> points = {Record(edge, Mid(edge, 0.4), 1, k)};
    ChannelNodeTable.RemoveAll();
    ChannelNodeTable.Add(ChannelNode());
    ChannelNodeTable[0].ConnectorShape = square;
    ChannelNodeTable[0].MaxSectionSize = 3.0;
    // The table holds a pointer to the local vector, so the entry has to be removed before
    // `points` goes out of scope.
    ChannelNodeTable[0].ConnectorPoints = &points;
    PipeMeshBuilder builder;
    // Both passes use the same node and the same points, the second with sewing as a retry would.
    // The driver must therefore leave the points in place after the first pass; otherwise the
    // second would have nothing to pin.
    for (const bool sewing : {false, true}) {
        Recording recording;
        Result r(MeshSolidPipeConnectorByCadMesher(builder, 0, sewing));
        ASSERT_NE(r.s, nullptr);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(NearestNode(r.s, points[0].Point), 0.0) << sewing;
        // s = 3 * 6.2831852 / 6 * 0.5; size_min 0.1 s.
        EXPECT_TRUE(Sent("size_min=0.157080")) << g_Sent.front();
        EXPECT_TRUE(Sent("physic_global_size=1.570796"));
        // Present in the sewing pass and absent in the other; one comparison checks both.
        EXPECT_EQ(Sent("sewing_tolerance=0.05"), sewing);
        EXPECT_EQ(Refused(), "");
    }
    ChannelNodeTable.RemoveAll();
}

TEST(CadMesherDrivers, RestrictPointsOnADegeneratedEdgeAreLoggedAndLeftOut) {
    HostViewScope host;
    const TopoDS_Face cone = ConeSide();
    ASSERT_FALSE(cone.IsNull());
    int apex = 0, e = 0;
    // The edge number is counted over every edge visited, so it is the number that the record and
    // the log message use.
    for (TopExp_Explorer x(cone, TopAbs_EDGE); x.More(); x.Next()) {
        ++e;
        if (BRep_Tool::Degenerated(TopoDS::Edge(x.Current()))) apex = e;
    }
    ASSERT_GT(apex, 0);
    // Filled in by hand, because a degenerated edge has no 3D curve for Record to evaluate. It
    // does have a parameter range, which is all Mid needs.
    ConnectorRestrictPoint onApex;
    onApex.EdgeParam = Mid(EdgeOf(cone, apex), 0.5);
    onApex.FaceNumber = 1;
    onApex.EdgeNumber = apex;
    onApex.State = 1;
    std::vector<ConnectorRestrictPoint> points = {onApex};
    ChannelNodeTable.RemoveAll();
    ChannelNodeTable.Add(ChannelNode());
    ChannelNodeTable[0].ConnectorShape = cone;
    ChannelNodeTable[0].MaxSectionSize = 2.0;
    ChannelNodeTable[0].ConnectorPoints = &points;
    Result r(MeshSolidPipeConnectorByCadMesher(PipeMeshBuilder(), 0, false));
    // Cleared before the checks, so that the table does not keep a pointer to `points` after the
    // test.
    ChannelNodeTable.RemoveAll();
    // The point is dropped but the face is still meshed; the log entry below, naming the edge by
    // its number, is the only sign of the loss.
    EXPECT_NE(r.s, nullptr);
    bool logged = false;
    for (const auto& m : host.view.Messages())
        logged |=
            m.text.ToUtf8().find("degenerated edge " + std::to_string(apex)) != std::string::npos;
    EXPECT_TRUE(logged);
}

// A face of revolution whose meridians meet at a pole: the connector driver gives the mesher
// no edge of the pole (degenerated edges are skipped), so the two meridians end apart in the
// parameter space with nothing between them there. The mesher closes that side itself: the
// face is meshed whole, down to its pole, on its sphere.
TEST(CadMesherDrivers, AFaceWhosePoleHasNoEdgeIsMeshedWhole) {
    constexpr double r = 5.0, pi = 3.141592653589793;
    // The turn is pi / 2. From pole to pole the sines differ by 2, giving 25 x pi, about 78.5;
    // from the equator to one pole they differ by 1, giving half of that, about 39.3.
    const struct {
        const char* name;
        gp_Pnt from, through, to;  // the meridian, turned a quarter about the y axis
        double area;               // of the sphere piece: r^2 x turn x (sin b - sin a)
    } cases[] = {
        {"lune between both poles", gp_Pnt(0, -r, 0), gp_Pnt(-r, 0, 0), gp_Pnt(0, r, 0),
         r * r * pi},
        {"quarter lune from the equator to one pole", gp_Pnt(-r, 0, 0),
         gp_Pnt(-r * std::sqrt(0.5), r * std::sqrt(0.5), 0), gp_Pnt(0, r, 0), r * r * pi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TopoDS_Edge meridian =
            BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(c.from, c.through, c.to).Value());
        const TopoDS_Shape lune =
            BRepPrimAPI_MakeRevol(meridian, gp_Ax1(gp::Origin(), gp::DY()), pi / 2).Shape();
        int degenerated = 0;
        for (TopExp_Explorer x(lune, TopAbs_EDGE); x.More(); x.Next())
            degenerated += BRep_Tool::Degenerated(TopoDS::Edge(x.Current())) ? 1 : 0;
        // Without a degenerated edge in the shape the case would not test what it is meant to.
        ASSERT_GT(degenerated, 0);
        Result m(MeshConnectorFacesByCadMesher(lune, {}, {}, {}, 1.0, false, 1, 0, 1.2, false));
        ASSERT_NE(m.s, nullptr);
        double area = 0.0;
        for (const CTriangleData* f : m.s->m_FaceArray) {
            const Vec3f a = f->m_Vertex[0]->m_Position, b = f->m_Vertex[1]->m_Position,
                        d = f->m_Vertex[2]->m_Position;
            // Three corners cover the whole face, because quadrangles were switched off in the
            // call. The cross product's length is twice the triangle's area.
            area += 0.5 * (b - a).cross(d - a).length();
        }
        // Flat triangles with their corners on a sphere cover slightly less than the sphere
        // itself, hence the 3 percent.
        EXPECT_NEAR(area, c.area, 0.03 * c.area);
        for (const CVertexData* v : m.s->m_VertexArray)
            EXPECT_NEAR(v->m_Position.length(), r, 1e-6);
        const double pole[3] = {0.0, r, 0.0};
        // The area alone could hide a small hole at the tip, so a node has to sit at the pole
        // itself.
        EXPECT_LT(NearestNode(m.s, pole), 1e-9);
    }
}

}  // namespace
