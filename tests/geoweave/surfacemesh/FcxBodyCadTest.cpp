// The CAD description of a host body as the mesher receives it, and the edge discretisation
// rules.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "SurfaceMeshFixture.h"
#include "corvane/SurfaceData.h"
#include "corvane/TriangleData.h"
#include "corvane/VertexData.h"
#include "facetor/CadData.h"
#include "geoweave/HostCadCalls.h"
#include "lattix/context.h"
#include "lumivex/ANNTtool.h"
#include "surfacemesh/internal/FcxBodyCad.h"
#include "trellis/ToolObjects.h"

using namespace surfacemesh_test;

namespace {

// One description built over the first body of a shape, with what the build handed out.
struct Described {
    CComPtr<CForgeDocument> doc;
    CComPtr<IForgeBody> body;
    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    DiscreteCad* dcad = nullptr;
    CArray<FacetorRestrictPt> facePoints, edgePoints;
    std::vector<double> faces, edges, vertices;
    int status = -99;

    explicit Described(const TopoDS_Shape& shape) : doc(OpenDocument(shape)) {
        body = Bodies(doc)[0];
    }
    void Build(double size = 4.0, double minLength = 0.0) {
        status = BuildFcxBodyCad(body, context, &cad, &dcad, nullptr, facePoints, edgePoints, faces,
                                 edges, vertices, size, minLength, false);
    }
    ~Described() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
        lattix_dcad_delete(dcad);
    }
};

// A box's description, built once to number the body, with its first face and that face's
// (u, v) bounds: the place for required points.
class FcxBodyCadPoints : public ::testing::Test {
protected:
    void SetUp() override {
        d.Build();
        ASSERT_EQ(d.status, 0);
        first = d.cad->faces[0].get();
        CComPtr<IForgeFace> face =
            static_cast<FcxEdgeEvalRecord*>(first->edges[0]->pcurveData)->Face;
        ASSERT_EQ(GetFcxFaceUVBounds(face, bounds), 0);
    }
    HostScope host;
    Described d{Box(10, 20, 30)};
    const lattix_cad_face_t* first = nullptr;
    double bounds[4] = {};
};

}  // namespace

TEST(FcxBodyCad, SharedEdgesAppearOncePerFaceWithOneIdAndTag) {
    HostScope host;
    Described d(Box(10, 20, 30));
    d.Build();
    ASSERT_EQ(d.status, 0);
    ASSERT_NE(d.cad, nullptr);
    ASSERT_EQ(d.cad->faces.size(), 6u);

    std::map<int, int> uses;  // edge id -> uses
    std::map<int, std::set<std::pair<int, int>>> ends;
    std::set<int> faceIds;
    for (const auto& face : d.cad->faces) {
        EXPECT_EQ(face->tag, face->id);
        faceIds.insert(face->id);
        for (const auto& edge : face->edges) {
            EXPECT_EQ(edge->tag, edge->id);
            ++uses[edge->id];
            ASSERT_TRUE(edge->hasExtremities);
            EXPECT_EQ(edge->extremityTags, edge->extremities);
            ends[edge->id].insert({edge->extremities[0], edge->extremities[1]});
            // The extremities follow the curve's sense: the vertex at tmin is the start.
            double at[3];
            ASSERT_EQ(edge->curve3d(edge->tmin, at, edge->curve3dData), 0);
            auto* record = static_cast<FcxEdgeEvalRecord*>(edge->curve3dData);
            CComPtr<IForgeVertex> start;
            record->Edge->GetStartVertex(&start);
            EXPECT_EQ(IdOf(start.p()), edge->extremities[0]);
            double p[3];
            start->GetPoint(p);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], p[k] * 1000.0, 1e-9);
        }
    }
    EXPECT_EQ(faceIds, (std::set<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(uses.size(), 12u);
    for (const auto& [id, count] : uses) {
        EXPECT_EQ(count, 2) << "edge " << id;
        EXPECT_EQ(ends[id].size(), 1u) << "edge " << id;  // same ends from both faces
    }
    // The ids were written to the host and a second build finds them again.
    Described again(Box(10, 20, 30));
    again.body = d.body;
    again.Build();
    ASSERT_EQ(again.status, 0);
    for (size_t f = 0; f < 6; ++f) EXPECT_EQ(again.cad->faces[f]->id, d.cad->faces[f]->id);
}

TEST(FcxBodyCad, CylinderFacesArePeriodicInUWithTheirRange) {
    HostScope host;
    Described d(MakeCylinder());
    d.Build();
    ASSERT_EQ(d.status, 0);
    int periodic = 0;
    for (const auto& face : d.cad->faces) {
        if (!face->periodic[0]) continue;
        ++periodic;
        EXPECT_DOUBLE_EQ(face->period[0], face->uRange[1] - face->uRange[0]);
        EXPECT_GT(face->period[0], 0.0);
        EXPECT_FALSE(face->periodic[1]);
    }
    EXPECT_GE(periodic, 1);  // the side (split in two by the host)
    // The surface callback answers in millimetres: side points lie 10 mm from the axis.
    for (const auto& face : d.cad->faces) {
        if (!face->periodic[0]) continue;
        const double uv[2] = {0.5 * (face->uRange[0] + face->uRange[1]), 0.0};
        double xyz[3];
        ASSERT_EQ(
            face->surface(uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr, face->surfaceData),
            0);
        EXPECT_NEAR(std::hypot(xyz[0] - 1.0, xyz[1] - 2.0), 10.0, 1e-9);
    }
}

// A 2-degree wedge whose long sides bulge 0.05 mm into it, off their straight parameter
// curves, within the file's tolerance of 0.1 mm. Projected onto the face, each side leaves the
// tip at 2.3 degrees inwards, past the other side, and the face's boundary in its parameters
// would cross itself there. The edge uses take the file's curves: every side stays on its
// straight line, and the two long sides meet only at the tip.
TEST(FcxBodyCad, EdgeUsesTakeTheFilesParameterCurvesWhereProjectionsCross) {
    HostScope host;
    Described d(MakeBulgingWedge(2.0, 0.05, 0.1));
    d.Build(1.0);
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.cad->faces.size(), 1u);
    for (const auto& e : d.cad->faces[0]->edges) {
        double a[2], b[2];
        ASSERT_EQ(e->pcurve(e->tmin, a, nullptr, nullptr, e->pcurveData), 0);
        ASSERT_EQ(e->pcurve(e->tmax, b, nullptr, nullptr, e->pcurveData), 0);
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        for (int i = 1; i < 40; ++i) {
            const double t = e->tmin + (e->tmax - e->tmin) * i / 40.0;
            double uv[2];
            ASSERT_EQ(e->pcurve(t, uv, nullptr, nullptr, e->pcurveData), 0);
            // Off the straight line between the ends (the sides are 0.009 mm apart at i = 1).
            const double off =
                ((b[0] - a[0]) * (uv[1] - a[1]) - (b[1] - a[1]) * (uv[0] - a[0])) / length;
            EXPECT_NEAR(off, 0.0, 1e-9) << "edge " << e->id << " at " << i;
        }
    }
}

namespace {

// A part turned about the Z axis by 1.5 radians from a profile in the XZ plane: a Bezier arc
// bulging outwards, lines back along the top, the inner side and the bottom. Its faces lie on a
// surface of revolution (the arc), a cylinder (the inner side) and planes (the ends, top and
// bottom).
TopoDS_Shape MakeTurnedPart() {
    TColgp_Array1OfPnt poles(1, 4);
    poles(1) = gp_Pnt(5, 0, 0), poles(2) = gp_Pnt(7, 0, 2), poles(3) = gp_Pnt(7, 0, 4),
    poles(4) = gp_Pnt(5, 0, 6);
    const gp_Pnt corners[3] = {gp_Pnt(5, 0, 6), gp_Pnt(2, 0, 6), gp_Pnt(2, 0, 0)};
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(new Geom_BezierCurve(poles)).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(corners[0], corners[1]).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(corners[1], corners[2]).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(corners[2], poles(1)).Edge());
    const TopoDS_Face profile = BRepBuilderAPI_MakeFace(wire.Wire(), true).Face();
    return BRepPrimAPI_MakeRevol(profile, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.5).Shape();
}

}  // namespace

// The surface callback gives, bit for bit, what the host gives for the requests it makes: on
// a plane the point, first and mixed derivatives of (1, 1) and zeros; on a surface evaluated
// in closed form the (2, 2) rectangle; on any other those of total order 2 at most, (1, 1),
// (2, 0) and (0, 2).
TEST(FcxBodyCad, SurfaceAnswersAreTheHostsToTheBit) {
    HostScope host;
    Described d(MakeTurnedPart());
    d.Build(1.0);
    ASSERT_EQ(d.status, 0);
    int planes = 0, closedForm = 0, others = 0;
    for (const auto& face : d.cad->faces) {
        const auto* slot = static_cast<const FcxSurfaceSlot*>(face->surfaceData);
        (slot->Plane ? planes : slot->ClosedForm ? closedForm : others) += 1;
        double bounds[4];
        ASSERT_EQ(GetFcxFaceUVBounds(
                      static_cast<FcxEdgeEvalRecord*>(face->edges[0]->pcurveData)->Face, bounds),
                  0);
        const double uv[2] = {0.3 * bounds[0] + 0.7 * bounds[1], 0.6 * bounds[2] + 0.4 * bounds[3]};
        double whole[3 * 10], mixed[3 * 5], alongU[3 * 4], alongV[3 * 4];
        ASSERT_EQ(EvaluateFcxSurface(slot->Surface, uv[0], uv[1], 2, 2, whole), 0);
        ASSERT_EQ(EvaluateFcxSurface(slot->Surface, uv[0], uv[1], 1, 1, mixed), 0);
        ASSERT_EQ(EvaluateFcxSurface(slot->Surface, uv[0], uv[1], 2, 0, alongU), 0);
        ASSERT_EQ(EvaluateFcxSurface(slot->Surface, uv[0], uv[1], 0, 2, alongV), 0);
        const double zero[3] = {0, 0, 0};
        const double* want[6];  // point, u, v, uu, uv, vv
        if (slot->ClosedForm) {
            const int triple[6] = {0, 1, 3, 2, 4, 6};
            for (int k = 0; k < 6; ++k) want[k] = whole + 3 * triple[k];
        } else {
            const double* set[6] = {mixed,     mixed + 3,
                                    mixed + 6, slot->Plane ? zero : alongU + 6,
                                    mixed + 9, slot->Plane ? zero : alongV + 6};
            std::copy_n(set, 6, want);
        }
        double got[6][3];
        ASSERT_EQ(
            face->surface(uv, got[0], got[1], got[2], got[3], got[4], got[5], face->surfaceData),
            0);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(std::memcmp(got[k], want[k], sizeof got[k]), 0)
                << "face " << face->id << ", answer " << k;
    }
    EXPECT_GE(planes, 1);
    EXPECT_GE(closedForm, 1);
    EXPECT_GE(others, 1);
}

namespace {

// A host surface that records the rectangles asked and answers triple (i, j) with
// (100 + 10 i + j, 200 + 10 i + j, 300 + 10 i + j), the normal with -1; or fails.
struct RecordingSurface : IForgeSurface {
    std::vector<std::pair<LONG, LONG>> asked;
    HRESULT result = 0;
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }  // lives on the test's stack
    ULONG Release() override { return 1; }
    HRESULT GetParameterization(ForgeSurfaceParameterization*) override { return E_NOTIMPL; }
    HRESULT Evaluate(double, double, LONG nu, LONG nv, double* values) override {
        asked.emplace_back(nu, nv);
        for (LONG j = 0; j <= nv; ++j)
            for (LONG i = 0; i <= nu; ++i)
                for (int c = 0; c < 3; ++c)
                    values[3 * (j * (nu + 1) + i) + c] = 100.0 * (c + 1) + 10 * i + j;
        std::fill_n(values + 3 * (nu + 1) * (nv + 1), 3, -1.0);
        return result;
    }
    HRESULT GetKindCodeCount(LONG* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetKindCode(LONG, LONG*) override { return DISP_E_BADINDEX; }
};

}  // namespace

// The host is asked for no derivative of total order above 2 (those it evaluates afresh from
// a spline's poles), once per rectangle, and every answer comes from its own triple: the point
// and first derivatives alone take one request, the second ones of a curved surface three,
// those of a plane one (its pure second derivatives are zeros); a surface evaluated in closed
// form gives them all in one (2, 2) request.
TEST(FcxBodyCad, SurfaceCallbackAsksTheHostForOrdersUpToTwo) {
    const FcxUnitModeGuard hostUnits(false);  // answers as the host gives them
    using Asks = std::vector<std::pair<LONG, LONG>>;
    struct Case {
        const char* name;
        bool plane, closedForm, first, second;
        Asks asks;
    };
    const Case cases[] = {
        {"point", false, false, false, false, {{0, 0}}},
        {"first", false, false, true, false, {{1, 1}}},
        {"first, closed form", false, true, true, false, {{1, 1}}},
        {"second, curved", false, false, true, true, {{1, 1}, {2, 0}, {0, 2}}},
        {"second, plane", true, false, true, true, {{1, 1}}},
        {"second, closed form", false, true, true, true, {{2, 2}}},
    };
    const auto triple = [](int i, int j) {
        return std::vector<double>{100.0 + 10 * i + j, 200.0 + 10 * i + j, 300.0 + 10 * i + j};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface host;
        FcxSurfaceSlot slot;
        slot.Surface = &host;
        slot.Plane = c.plane;
        slot.ClosedForm = c.closedForm;
        const double uv[2] = {0.25, 0.5};
        std::vector<double> out[6];
        for (auto& o : out) o.assign(3, -7.0);
        double* first = c.first ? out[1].data() : nullptr;
        double* firstV = c.first ? out[2].data() : nullptr;
        double* second[3] = {nullptr, nullptr, nullptr};
        if (c.second)
            second[0] = out[3].data(), second[1] = out[4].data(), second[2] = out[5].data();
        ASSERT_EQ(FcxSurfaceEvalCallback(uv, out[0].data(), first, firstV, second[0], second[1],
                                         second[2], &slot),
                  0);
        EXPECT_EQ(host.asked, c.asks);
        EXPECT_EQ(out[0], triple(0, 0));
        if (c.first) {
            EXPECT_EQ(out[1], triple(1, 0));
            EXPECT_EQ(out[2], triple(0, 1));
        }
        if (c.second) {
            EXPECT_EQ(out[3], c.plane ? std::vector<double>(3, 0.0) : triple(2, 0));
            EXPECT_EQ(out[4], triple(1, 1));
            EXPECT_EQ(out[5], c.plane ? std::vector<double>(3, 0.0) : triple(0, 2));
        } else {
            for (int k = 3; k < 6; ++k) EXPECT_EQ(out[k], std::vector<double>(3, -7.0));
        }
        host.asked.clear();
        host.result = E_FAIL;
        EXPECT_EQ(FcxSurfaceEvalCallback(uv, out[0].data(), first, firstV, second[0], second[1],
                                         second[2], &slot),
                  -1);
    }
}

TEST_F(FcxBodyCadPoints, FacePointsOutsideTheirFaceAreLeftOutWithoutGaps) {
    const double uc = 0.5 * (bounds[0] + bounds[1]), vc = 0.5 * (bounds[2] + bounds[3]);
    FacetorRestrictPt inside, outside, later;
    inside.FaceNumber = outside.FaceNumber = later.FaceNumber = first->id;
    inside.u = later.u = uc;
    inside.v = vc;
    later.v = 0.5 * (vc + bounds[3]);
    inside.Size = later.Size = 1.0;
    outside.u = bounds[1] + 100.0;  // and its point far off the face
    outside.x = outside.y = outside.z = 1000.0;
    Described again(Box(10, 20, 30));
    again.body = d.body;
    again.facePoints.Add(inside);
    again.facePoints.Add(outside);
    again.facePoints.Add(later);
    again.faces.assign(6, 2.0);
    again.Build();
    ASSERT_EQ(again.status, 0);
    const auto& points = again.cad->faces[0]->points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->id, 8 + 1);
    EXPECT_EQ(points[1]->id, 8 + 2);
    EXPECT_EQ(points[1]->tag, 2);
    // Vertex sizes: 8 vertices and 3 points; each kept point's own 1 mm, under the face's 2.
    ASSERT_EQ(again.vertices.size(), 11u);
    EXPECT_DOUBLE_EQ(again.vertices[8], 1.0);
    EXPECT_DOUBLE_EQ(again.vertices[9], 1.0);
}

// With a reference surface a required point takes the longest edge at its nearest reference
// node; descriptions that share the reference share one search tree, built on first need.
TEST_F(FcxBodyCadPoints, PointsTakeTheLongestEdgeAtTheNearestReferenceNode) {
    // One triangle: its right-angle node has sides 0.5 and 0.7, the next node 0.5 and the
    // hypotenuse.
    CSurfaceData reference;
    for (const auto& p : {Vec3f(1, 1, 1), Vec3f(1.5f, 1, 1), Vec3f(1, 1.7f, 1)})
        reference.m_VertexArray.push_back(new CVertexData(p.x, p.y, p.z));
    auto* triangle = new CTriangleData();
    for (int k = 0; k < 3; ++k) triangle->m_Vertex[k] = reference.m_VertexArray[k];
    reference.m_FaceArray.push_back(triangle);
    reference.UpdateHashTable();
    m_DataSurfaceTool.BuildRelationship(false, &reference, false);

    ANNTree* shared = nullptr;
    ANNTree* built = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Described again(Box(10, 20, 30));
        again.body = d.body;
        FacetorRestrictPt corner, next;
        corner.FaceNumber = next.FaceNumber = first->id;
        corner.u = next.u = 0.5 * (bounds[0] + bounds[1]);
        corner.v = 0.5 * (bounds[2] + bounds[3]);
        next.v = 0.25 * bounds[2] + 0.75 * bounds[3];
        corner.x = corner.y = corner.z = 1.01;  // nearest to the right-angle node
        next.x = 1.49, next.y = next.z = 1.0;
        again.facePoints.Add(corner);
        again.facePoints.Add(next);
        again.faces.assign(6, 2.0);
        again.status = BuildFcxBodyCad(again.body, again.context, &again.cad, &again.dcad,
                                       &reference, again.facePoints, again.edgePoints, again.faces,
                                       again.edges, again.vertices, 4.0, 0.0, false, &shared);
        ASSERT_EQ(again.status, 0);
        ASSERT_NE(shared, nullptr);
        if (pass == 0) built = shared;
        EXPECT_EQ(shared, built);  // the second description found the tree and kept it
        ASSERT_EQ(again.vertices.size(), 10u);
        EXPECT_NEAR(again.vertices[8], 0.7, 1e-5);
        EXPECT_NEAR(again.vertices[9], std::sqrt(0.5 * 0.5 + 0.7 * 0.7), 1e-5);
    }
    ANNTtool::DestroyANNkdtree(shared);
}

TEST(FcxEdgeDiscretization, SerialCases) {
    const FcxCurveLength length = [](double a, double b) { return std::abs(b - a); };
    struct Case {
        int rule;
        std::vector<double> points;
        std::vector<double> expected;
    };
    // Edge [0, 1], size 0.25 (end segments cut into ceil(L / 0.25) pieces).
    const std::vector<Case> cases = {
        {0, {}, {}},
        {1, {1e-7}, {}},
        {2, {1.0}, {}},
        {3, {0.0, 1.0}, {0, 0.25, 0.5, 0.75, 1}},
        {4, {0.0, 0.3, 0.6, 1.0}, {0, 0.3, 0.6, 1}},
        {5, {0.0, 0.5}, {0, 0.5, 0.75, 1}},
        {6, {0.5, 1.0}, {0, 0.25, 0.5, 1}},
        {7, {0.5}, {0, 0.25, 0.5, 0.75, 1}},
        {7, {0.3, 0.6}, {0, 0.15, 0.3, 0.6, 0.8, 1}},
        {0, {-0.5, 0.5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.points));
        int rule = -1;
        const std::vector<double> got =
            FcxSerialEdgeParameters(c.points, 0.0, 1.0, length, 0.25, 0.0, &rule);
        EXPECT_EQ(rule, c.rule);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12);
    }
    // Below the minimum length, or one piece: just the ends.
    EXPECT_EQ(FcxSerialEdgeParameters({0.0, 1.0}, 0.0, 1.0, length, 0.25, 2.0),
              (std::vector<double>{0, 1}));
    EXPECT_EQ(FcxSerialEdgeParameters({0.0, 1.0}, 0.0, 1.0, length, 5.0, 0.0),
              (std::vector<double>{0, 1}));
}

TEST(FcxEdgeDiscretization, ParallelRule) {
    const FcxCurveLength length = [](double a, double b) { return std::abs(b - a); };
    // No edge point outside a plain local run: only the ends.
    EXPECT_EQ(FcxParallelEdgeParameters({}, 0.0, 1.0, length, 0.25, false),
              (std::vector<double>{0, 1}));
    // In a plain local run every segment is cut.
    EXPECT_EQ(FcxParallelEdgeParameters({}, 0.0, 1.0, length, 0.5, true),
              (std::vector<double>{0, 0.5, 1}));
    // Near repeats go, points near the ends are snapped onto them.
    const std::vector<double> got =
        FcxParallelEdgeParameters({0.5, 0.5 + 1e-8, 1e-7}, 0.0, 1.0, length, 0.3, false);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.front(), 0.0);
    EXPECT_NEAR(got[1], 0.25, 1e-12);
    EXPECT_NEAR(got[2], 0.5, 1e-12);
    EXPECT_EQ(got.back(), 1.0);
}
