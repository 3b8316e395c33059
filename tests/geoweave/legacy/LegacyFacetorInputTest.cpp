// The CAD description a legacy run hands the mesher, recorded through the call seam: face ids,
// edge uses and their p-curves, extremities; and the two edge size rules.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <map>

#include "LegacyRunFixture.h"
#include "facade/internal/ModelState.h"

using namespace legacy_test;

namespace {

// One edge use as the mesher received it.
struct EdgeUse {
    int id;
    int face;
    const Geom_Surface* surface;
    const Geom2d_Curve* pcurve;
    double first;
};

// The description calls, in order.
struct Record {
    std::vector<int> faceIds, faceTags;
    std::vector<EdgeUse> edges;
    std::vector<int> edgeTags;
    std::vector<std::pair<int, int>> extremities;
    std::vector<double> parameters;  // discretisation vertices' t
    int currentFace = 0;
    const Geom_Surface* currentSurface = nullptr;
};
Record g_Record;

// A recorder over the real calls (faces and edges need real handles for the rest of the run).
LegacyFacetorCalls Recorder() {
    LegacyFacetorCalls calls;
    calls.FaceNew = [](lattix_cad_t* cad, int id, lattix_cad_surface_callback_t cb, void* data) {
        g_Record.faceIds.push_back(id);
        g_Record.currentFace = id;
        g_Record.currentSurface = static_cast<const Geom_Surface*>(data);
        return lattix_cad_face_new(cad, id, cb, data);
    };
    calls.FaceSetTag = [](lattix_cad_face_t* face, int tag) {
        g_Record.faceTags.push_back(tag);
        return lattix_cad_face_set_tag(face, tag);
    };
    calls.EdgeNew = [](lattix_cad_face_t* face, int id, double first, double last,
                       lattix_cad_curve_callback_t cb, void* data) {
        g_Record.edges.push_back({id, g_Record.currentFace, g_Record.currentSurface,
                                  static_cast<const Geom2d_Curve*>(data), first});
        return lattix_cad_edge_new(face, id, first, last, cb, data);
    };
    calls.EdgeSetTag = [](lattix_cad_edge_t* edge, int tag) {
        g_Record.edgeTags.push_back(tag);
        return lattix_cad_edge_set_tag(edge, tag);
    };
    calls.EdgeSetExtremities = [](lattix_cad_edge_t* edge, int a, int b) {
        g_Record.extremities.emplace_back(a, b);
        return lattix_cad_edge_set_extremities(edge, a, b);
    };
    return calls;
}

// Describes `shape` on a fresh context through the recorder; the recorded curves stay alive
// until the description is released.
struct Describe {
    LegacyFacetorCallsScope seam{Recorder()};
    LegacyFacetorRunScope run;
    explicit Describe(const TopoDS_Shape& shape) {
        g_Record = Record();
        EXPECT_TRUE(CreateLegacyFacetorContext(FacetorMessageLogCallback, false, false));
        ResetLegacyFacetorMaps(shape, false);
        EXPECT_TRUE(DescribeLegacyShape(shape, {}));
    }
};

// The point of an edge use's p-curve at its first parameter, on its face's surface.
gp_Pnt StartOf(const EdgeUse& use) {
    const gp_Pnt2d uv = use.pcurve->Value(use.first);
    return use.surface->Value(uv.X(), uv.Y());
}

}  // namespace

TEST(LegacyFacetorInput, RepeatedFaceIsDescribedOnceAndStillTakesItsId) {
    const TopoDS_Shape box = Box10();
    std::vector<TopoDS_Shape> faces;
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) faces.push_back(f.Current());
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (int k : {0, 1, 2, 3, 4, 0, 5}) builder.Add(compound, faces[static_cast<size_t>(k)]);
    Describe described(compound);
    EXPECT_EQ(g_Record.faceIds, (std::vector<int>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(g_Record.faceTags, g_Record.faceIds);
}

TEST(LegacyFacetorInput, SharedEdgeIsDescribedOnEachFaceWithThatFacesCurve) {
    Describe described(Box10());
    ASSERT_EQ(g_Record.edges.size(), 24u);
    std::map<int, std::vector<EdgeUse>> uses;
    for (size_t k = 0; k < g_Record.edges.size(); ++k) {
        uses[g_Record.edges[k].id].push_back(g_Record.edges[k]);
        EXPECT_EQ(g_Record.edgeTags[k], g_Record.edges[k].id);
    }
    ASSERT_EQ(uses.size(), 12u);
    for (const auto& [id, pair] : uses) {
        SCOPED_TRACE(id);
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_NE(pair[0].face, pair[1].face);
        EXPECT_NE(pair[0].pcurve, pair[1].pcurve);
        // Each p-curve lies on its own face: both start at the same point of the edge.
        EXPECT_LT(StartOf(pair[0]).Distance(StartOf(pair[1])), 1e-9);
    }
    // Every box edge has two vertices: extremities set for every use, distinct ends.
    ASSERT_EQ(g_Record.extremities.size(), 24u);
    for (const auto& [a, b] : g_Record.extremities) EXPECT_NE(a, b);
}

TEST(LegacyFacetorInput, ClosedEdgeGetsItsOneVertexAtBothEnds) {
    Describe described(BRepPrimAPI_MakeCylinder(5.0, 10.0).Shape());
    int closed = 0;
    for (const auto& [a, b] : g_Record.extremities) closed += a == b;
    EXPECT_EQ(closed, 4);  // the two circles, each on the side face and on its cap
}

TEST(LegacyFacetorInput, ExtremitiesOrderedByDistanceFromTheStart) {
    struct Case {
        std::vector<std::pair<int, double>> visits;
        bool set;
        int first, last;
    };
    const Case cases[] = {
        {{{3, 0.0}, {5, 4.0}}, true, 3, 5},  // first visited nearer
        {{{3, 4.0}, {5, 0.0}}, true, 5, 3},  // second visited nearer
        {{{3, 1.0}, {5, 1.0}}, true, 5, 3},  // tie: the second visited first
        {{{4, 0.0}, {4, 0.0}}, true, 4, 4},  // closed edge
        {{{4, 0.0}}, false, 0, 0},          {{{1, 0.0}, {2, 1.0}, {3, 2.0}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        int first = 0, last = 0;
        EXPECT_EQ(OrderEdgeExtremities(c.visits, first, last), c.set);
        if (!c.set) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(LegacyFacetorInput, DivideEdgeByLengthSpacesVerticesEvenly) {
    LegacyFacetorCalls calls;
    calls.GetEdgeDiscretization = [](lattix_dcad_t*, lattix_cad_edge_t*,
                                     lattix_dcad_edge_discretization_t** out) {
        *out = reinterpret_cast<lattix_dcad_edge_discretization_t*>(&g_Record);
        return 0;
    };
    calls.SetVertexCount = [](lattix_dcad_edge_discretization_t*, int) { return 0; };
    calls.SetVertexCoordinates = [](lattix_dcad_edge_discretization_t*, int, double t,
                                    const double*, const double*) {
        g_Record.parameters.push_back(t);
        return 0;
    };
    LegacyFacetorCallsScope seam(calls);
    const Handle(Geom_Curve) line = new Geom_Line(gp::Origin(), gp::DX());
    const Handle(Geom_Curve) circle = new Geom_Circle(gp::XOY(), 10.0);
    const Handle(Geom2d_Curve) pcurve = new Geom2d_Line(gp::Origin2d(), gp::DX2d());
    struct Case {
        const char* name;
        Handle(Geom_Curve) curve;
        double last, h;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"short line", line, 5.0, 5.0, {0.0, 5.0}},
        {"line of 2.5 h", line, 10.0, 4.0, {0.0, 10.0 / 3, 20.0 / 3, 10.0}},
        {"line of 2 h: two segments", line, 8.0, 4.0, {0.0, 4.0, 8.0}},
        // A third of a turn spans two sixths, as many as its length asks for: h is kept, and
        // the arc, shorter than 1.2 h, gets no interior vertex.
        {"third of a circle under 1.2 h",
         circle,
         2 * M_PI / 3,
         20 * M_PI / 3 / 1.1,
         {0.0, 2 * M_PI / 3}},
        {"third of a circle of 1.5 h",
         circle,
         2 * M_PI / 3,
         20 * M_PI / 3 / 1.5,
         {0.0, M_PI / 3, 2 * M_PI / 3}},
        {"half circle", circle, M_PI, 50.0, {0.0, M_PI / 3, 2 * M_PI / 3, M_PI}},
        {"quarter arc", circle, M_PI / 2, 50.0, {0.0, M_PI / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Record.parameters.clear();
        EXPECT_TRUE(COCCGeometry().DivideEdgeByLength(c.curve, pcurve, nullptr, 0.0, c.last,
                                                      nullptr, c.h, 1));
        ASSERT_EQ(g_Record.parameters.size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(g_Record.parameters[k], c.expected[k], 1e-7);
    }
}

// Two arcs closing a circle of radius 10, split at `angle`.
TEST(LegacyFacetorInput, SplitCircleEdgesGetAtLeastThreeSegments) {
    struct Case {
        double angle, size, expected;
    };
    const Case cases[] = {
        {2.5, 10.0, 25.0 / 3},  // shorter arc 25 mm: L / r = 2.5
        {M_PI, 10.0, 100.0},    // halves of 31.4 mm: L / r > 3, kept
    };
    const int index = ObjectShapeTable.GetSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const gp_Circ circle(gp::XOY(), 10.0);
        const TopoDS_Vertex a = BRepBuilderAPI_MakeVertex(gp_Pnt(10, 0, 0));
        const TopoDS_Vertex b =
            BRepBuilderAPI_MakeVertex(gp_Pnt(10 * std::cos(c.angle), 10 * std::sin(c.angle), 0));
        const TopoDS_Edge e1 = BRepBuilderAPI_MakeEdge(circle, a, b);
        const TopoDS_Edge e2 = BRepBuilderAPI_MakeEdge(circle, b, a);
        const TopoDS_Face disk = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(e1, e2).Wire());
        ObjectShapeTable.Add(disk);
        LegacyFacetorRunScope run;
        for (TopExp_Explorer e(disk, TopAbs_EDGE); e.More(); e.Next())
            FacetorEdgeMap.Add(e.Current());
        ASSERT_EQ(FacetorEdgeMap.Extent(), 2);
        FacetorEdgeSizeTable.assign(2, 100.0);
        COCCGeometry().LimitSplitCircleEdgeSizes(index, c.size);
        EXPECT_NEAR(FacetorEdgeSizeTable[0], c.expected, 1e-6);
        EXPECT_NEAR(FacetorEdgeSizeTable[1], c.expected, 1e-6);
        ObjectShapeTable.SetSize(index);
    }
}
