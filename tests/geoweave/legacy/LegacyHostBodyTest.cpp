// Legacy meshing of host-CAD bodies: the driver over a stand-in box body, the CAD description
// with its ids, edge senses and surface ranges, the compute step's parameters, the local sizes
// and the memory request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../surfacemesh/SurfaceMeshFixture.h"
#include "LegacyDriverFixture.h"
#include "facetor/CadData.h"
#include "forge/ForgeHostApp.h"
#include "geoweave/HostCadCalls.h"
#include "lattix/context.h"
#include "legacy/internal/LegacyHostBody.h"
#include "trellis/ToolObjects.h"

using namespace legacy_test;
using namespace forge_test;
using surfacemesh_test::Box;
using surfacemesh_test::IdOf;

namespace {

using Strings = std::vector<std::string>;

// A model whose objects are bodies of a host document over `shape` (the active document of
// a host application), one object per body; the host globals are put back afterwards.
struct HostModel {
    DriverModel model;
    CForgeHostApp* app = CForgeHostApp::Create();
    // Read while the members are initialised, before the constructor body puts its own application
    // into the global.
    IForgeApp* previousApp = ForgeHostApplication;
    CArray<CComPtr<IForgeBody>> previousBodies;
    CComPtr<CForgeDocument> doc;
    std::vector<CComPtr<IForgeBody>> bodies;

    // Saves the old body table before emptying it. The table is then refilled in the order of
    // `bodies`, so an index into one is an index into the other, which is what AddObject's `b`
    // relies on.
    explicit HostModel(const TopoDS_Shape& shape) : doc(OpenDocument(shape)) {
        previousBodies.Copy(ForgecadBodyTable[1]);
        app->SetActiveDocument(doc);
        ForgeHostApplication = app;
        bodies = Bodies(doc);
        ForgecadBodyTable[1].RemoveAll();
        for (const auto& body : bodies) ForgecadBodyTable[1].Add(body);
    }
    // The globals go back first and the application is released last, so ForgeHostApplication does
    // not point at an application this model has already given up. The document and the bodies are
    // members and go after this body has run.
    ~HostModel() {
        ForgecadBodyTable[1].Copy(previousBodies);
        ForgeHostApplication = previousApp;
        app->Release();
    }
    // An object of body `b` (a part) with the given face areas and box.
    CSurfaceData* AddObject(int b, const std::vector<double>& areas, Vec3f min, Vec3f max) {
        auto* object = new CSurfaceData();
        object->m_HostBodyIndex = b;
        object->m_DomainCode = -1;
        for (double area : areas) object->m_FaceAreaList.Add(area);
        object->m_MinPoint = min;
        object->m_MaxPoint = max;
        model.objects.Add(object);
        return object;
    }
    CSurfaceData* AddBox() {
        // The areas are those of a 10 x 20 x 30 box: 20 x 30 = 600, 10 x 30 = 300 and 10 x 20 =
        // 200, two faces of each. They must agree with the body and the corner points, because the
        // memory estimate is made from figures like these and not from a finished mesh.
        return AddObject(0, {600, 600, 300, 300, 200, 200}, Vec3f(0, 0, 0), Vec3f(10, 20, 30));
    }
    // The settings under test go in as the first group; the two other groups are left at their
    // defaults.
    void Run(const LegacySizingGroup& group) {
        const LegacySizingGroup none;
        COCCGeometry().FacetorMeshHostBodiesOfKind(model.objects, group, none, none, 0);
    }
};

LegacySizingGroup Group(int geom, int phys, double size) {
    LegacySizingGroup g;
    // The gradation is fixed at 1.2 for each group made here, so tests vary just the two modes and
    // the size.
    g.GeomFlag = geom, g.PhysMode = phys, g.Size = size, g.Grad = 1.2;
    return g;
}

// A CAD description of one body on a context of its own.
struct BuiltCad {
    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    // A start value that is none of the codes the tests compare with.
    int status = -99;
    explicit BuiltCad(IForgeBody* body) { status = BuildFcxBodyCad(body, context, &cad); }
    // The description is deleted before the context it was built on.
    ~BuiltCad() {
        lattix_cad_delete(cad);
        lattix_context_delete(context);
    }
};

template <class T>
std::vector<LONG> Ids(const std::vector<CComPtr<T>>& entities) {
    // Keeps the order of the entities, so two results can be compared position by position as well
    // as by their set of ids.
    std::vector<LONG> ids;
    for (const auto& e : entities) ids.push_back(IdOf(e.p()));
    return ids;
}

}  // namespace

// Follows one body through the driver and then through a second, separate build. The first numbers
// the faces and edges and stores the ids on the host entities; the second must find those ids and
// keep them.
TEST(LegacyHostBody, MeshesTheBoxBodyInMillimetresAndNumbersItsEntitiesOnce) {
    HostModel host(Box(10, 20, 30));
    IForgeBody* body = host.bodies[0];
    // One face already carries id 2: the build must not give 2 a second time.
    Faces(body)[0]->SetEntityId(static_cast<LONG>(ForgeEntityKey), 2);
    CSurfaceData* object = host.AddBox();
    host.Run(Group(0, 1, 5.0));

    // The entry is read again after the run, so the checks are on what the array holds now and not
    // on the pointer that was added.
    object = host.model.objects[0];
    ASSERT_EQ(object->m_State, CSurfaceData::kCadMeshed);
    ASSERT_FALSE(object->m_FaceArray.empty());
    // The relations are built around the closedness check and taken off again before the node
    // positions are read.
    host.model.objects[0] = m_DataSurfaceTool.BuildRelationship(true, object, false);
    EXPECT_TRUE(IsClosed(object));
    m_DataSurfaceTool.RemoveAllRelation(object);
    // The bounds start inside out, so the first node sets both of them.
    Vec3f lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (const CVertexData* node : object->m_VertexArray) {
        const Vec3f& p = node->m_Position;
        lo = Vec3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Compares extents, not positions, so the result does not depend on where the body lies. The
    // host works in metres; a missing factor of 1000 would show here at once.
    EXPECT_NEAR(hi.x - lo.x, 10.0, 1e-6);
    EXPECT_NEAR(hi.y - lo.y, 20.0, 1e-6);
    EXPECT_NEAR(hi.z - lo.z, 30.0, 1e-6);
    // Starts as false, so a getter that writes nothing fails the check.
    VARIANT_BOOL meshed = VARIANT_FALSE;
    body->GetMeshed(&meshed);
    EXPECT_EQ(meshed, VARIANT_TRUE);
    // The run's state is gone, its CAD description with it.
    ExpectEmptyWorkingState();

    const std::vector<LONG> faceIds = Ids(Faces(body)), edgeIds = Ids(Edges(body));
    EXPECT_EQ(faceIds[0], 2);
    // The highest id carried before the run was 2, so the five other faces take 3 to 7. The free
    // number 1 below it is not filled in.
    EXPECT_EQ(std::set<LONG>(faceIds.begin(), faceIds.end()), (std::set<LONG>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(std::set<LONG>(edgeIds.begin(), edgeIds.end()).size(), 12u);
    // Edges have a numbering of their own: none carried an id, so they start at 1 although the
    // faces started above 2.
    EXPECT_EQ(*std::min_element(edgeIds.begin(), edgeIds.end()), 1);
    // A second build reads the stored ids back as the tags and stores nothing new.
    BuiltCad again(body);
    ASSERT_EQ(again.status, 0);
    std::set<int> tags;
    for (const auto& face : again.cad->faces) tags.insert(face->tag);
    EXPECT_EQ(tags, (std::set<int>{2, 3, 4, 5, 6, 7}));
    // Compared in entity order, so two faces that swapped their ids would fail here even though
    // the set of ids stayed the same.
    EXPECT_EQ(Ids(Faces(body)), faceIds);
    EXPECT_EQ(Ids(Edges(body)), edgeIds);
}

// Checks the refusal twice: through the driver, where it must end in a log line with no compute,
// and by calling the builder directly, where the status codes can be told apart.
TEST(LegacyHostBody, AnObjectWithoutCadStaysUnmeshedAndRunsNoSession) {
    HostModel host(Box(10, 20, 30));
    SessionRecorder recorder;
    host.app->SetActiveDocument(nullptr);  // the builder refuses without a part document
    host.AddBox();
    host.Run(Group(0, 1, 5.0));
    EXPECT_EQ(host.model.objects[0]->m_State, CSurfaceData::kCadNotMeshed);
    EXPECT_TRUE(host.model.objects[0]->m_FaceArray.empty());
    // No compute may be counted: without a CAD description the driver has to leave the object
    // before it reaches the session.
    EXPECT_EQ(g_ComputeCount, 0);
    EXPECT_EQ(host.model.LogLines().size(), 1u);
    EXPECT_EQ(FacetorCad, nullptr);

    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    // Without a part document the builder returns -1 and leaves the output pointer null.
    EXPECT_EQ(BuildFcxBodyCad(host.bodies[0], context, &cad), -1);
    EXPECT_EQ(cad, nullptr);
    // The document is put back first, so the null context is what remains to cause the -5.
    host.app->SetActiveDocument(host.doc);
    EXPECT_EQ(BuildFcxBodyCad(host.bodies[0], nullptr, &cad), -5);
    lattix_context_delete(context);
}

// The first object asks for too much memory and the second must not be looked at, so the shortage
// ends the whole loop and not just the step for one object.
TEST(LegacyHostBody, MemoryShortComputesNothingFlagsTheObjectAndEndsTheLoop) {
    HostModel host(Box(10, 20, 30));
    SessionRecorder recorder;
    // One face area of 1e12 against the size of 1.0 used below makes the estimate enormous, while
    // the body itself stays the ordinary box.
    CSurfaceData* huge =
        host.AddObject(0, {1e12, 1, 1, 1, 1, 1}, Vec3f(0, 0, 0), Vec3f(10, 20, 30));
    CSurfaceData* next = host.AddBox();
    // A state that differs from both kCadMeshed and kCadNotMeshed, so a run that had taken up this
    // object would show by changing it.
    next->m_State = CSurfaceData::kPlainMesh;
    host.Run(Group(0, 1, 1.0));
    EXPECT_EQ(host.model.view.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(huge->m_bOutOfMemory, 1);
    EXPECT_EQ(g_ComputeCount, 0);
    EXPECT_EQ(next->m_State, CSurfaceData::kPlainMesh);  // never taken
}

TEST(LegacyHostBody, MemoryRequestFollowsTheLargestEstimate) {
    // Estimates up to 100000 are raised to 100000. From 100001 to 10000000 a quarter is added and
    // the fraction cut: 100001 x 1.25 = 125001.25 gives 125001. Above that the estimate is passed
    // on unchanged, so 10000001 stays 10000001 and is smaller than the request for 10000000.
    const std::vector<std::pair<int, int>> cases = {
        {0, 100000}, {100000, 100000}, {100001, 125001}, {10000000, 12500000}, {10000001, 10000001},
    };
    for (const auto& [largest, request] : cases)
        EXPECT_EQ(legacy_internal::FcxBodyMemoryRequest(largest), request) << largest;
}

// Records the session calls as text and compares the whole sequence, so a parameter that is
// missing, added or moved fails the case.
TEST(LegacyHostBody, ComputeStepSetsItsParametersInOrderPerPhysicalMode) {
    HostModel host(Box(10, 20, 30));
    host.AddBox();
    // The part of the sequence that does not depend on the modes. The compute call closes it, as
    // the parameters must be in place before the mesher starts.
    const Strings tail = {"gradation=1.200000",
                          "remove_nano_edges=1",
                          "force_bad_surface_element_removal=1",
                          "bad_surface_element_aspect_ratio=8",
                          "tags=ignore",
                          "respect_geometry=1",
                          "respect_topology=0",
                          "create_tag_on_collision=1",
                          "CheckWellDefined=8",
                          "compute"};
    struct Case {
        int phys, geom;
        // When set, the step gives the session no memory parameter, although a request of 125001
        // is still passed in.
        bool memoryShort;
        // Expected calls before geometric_size_mode; this is where the physical modes differ.
        Strings head;
    };
    // Mode 0 sets no sizes. Mode 1 sets a global size, here with geometric approximation. Mode 2
    // attaches two size maps and, being the case short of memory, has no memory entry. Mode 3 is
    // outside the known modes and sets neither a physical mode nor sizes, yet the common tail
    // still follows.
    const std::vector<Case> cases = {
        {0, 0, false, {"verbose=3", "memory=125001", "physical_size_mode=none"}},
        {1,
         1,
         false,
         {"verbose=3", "memory=125001", "physical_size_mode=global", "size_min=0.200000",
          "geometric_approximation=20", "global_physical_size=5.000000"}},
        {2,
         0,
         true,
         {"verbose=3", "physical_size_mode=local", "data_set_sizemap", "data_set_sizemap",
          "size_min=3.000000", "global_physical_size=5.000000"}},
        {3, 0, false, {"verbose=3", "memory=125001"}},
    };
    for (const Case& c : cases) {
        SessionRecorder recorder;
        // The mesher is not really run, so the step gets no mesh and has to return -1. The calls
        // made up to that point are what the case looks at.
        g_ComputeScript.realCompute = false;
        BuiltCad built(host.bodies[0]);
        ASSERT_EQ(built.status, 0);
        // One entry per face and edge of the box. The tables are refilled for each case because
        // the step empties them, even when the compute fails.
        FacetorFaceSizeTable.assign(6, 5.0);
        FacetorEdgeSizeTable.assign(12, 5.0);
        const int status =
            ComputeFcxBodyMesh(host.model.objects, 0, built.context, built.cad, nullptr, c.phys,
                               c.geom, 5.0, 1.2, 125001, c.memoryShort, 2.0, 3.0);
        EXPECT_EQ(status, -1);
        Strings expected = c.head;
        expected.push_back(std::string("geometric_size_mode=") + (c.geom ? "global" : "none"));
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(g_SessionLog, expected) << "physical mode " << c.phys;
        // The step leaves no table behind.
        EXPECT_TRUE(FacetorFaceSizeTable.empty());
        EXPECT_TRUE(FacetorEdgeSizeTable.empty());
    }
}

namespace {

// What the mesher was given when the driver computed.
std::vector<double> g_EdgeSizesAtCompute, g_FaceSizesAtCompute;

}  // namespace

// Both orders of the two records must give the same tables. The face record spreads its 2.0 to the
// edges of face 1, and the edge with a record of its own must keep 1.0 whether that record was
// read earlier or later.
TEST(LegacyHostBody, AnEdgeRecordWinsOverAFaceRecordWhateverTheirOrder) {
    for (bool edgeFirst : {false, true}) {
        HostModel host(Box(10, 20, 30));
        IForgeBody* body = host.bodies[0];
        { BuiltCad numbering(body); }  // the host ids exist from here on
        // Size records name a face by its id, so the face is looked up by id 1 and not by its
        // position in the body.
        CComPtr<IForgeFace> face;
        for (const auto& f : Faces(body))
            if (IdOf(f.p()) == 1) face = f;
        ASSERT_TRUE(face);
        LONG count = 0;
        face->GetEdgeCount(&count);
        // Sized from GetEdgeCount first, since GetEdges is told how many slots it may fill.
        std::vector<IForgeEdge*> raw(static_cast<size_t>(count), nullptr);
        face->GetEdges(count, raw.data());
        const auto edges = Adopt(raw);
        // Two edges of the same face: `own` gets a record of its own, `other` gets its size
        // through the face alone.
        const LONG own = IdOf(edges[0].p()), other = IdOf(edges[1].p());

        if (edgeFirst) AssignSize(0, -1, own, 1.0);
        AssignSize(0, 1, -1, 2.0);
        if (!edgeFirst) AssignSize(0, -1, own, 1.0);
        AssignSize(0, 7, -1, 0.5);   // no such face
        AssignSize(0, -1, 13, 0.5);  // no such edge
        host.AddBox();

        SessionRecorder recorder;
        // Starts from the calls in force now, so the recorder goes on noting parameters and just
        // Compute is replaced. Taking this copy before the recorder exists would lose the
        // recording.
        FcxSessionCalls calls = CurrentFcxSessionCalls();
        // Copies the size tables while the mesher would be reading them. They are emptied by the
        // end of the compute step, so after the run there would be nothing left to compare. The -1
        // then ends the step without a mesh.
        calls.Compute = [](lattix_facetor_session_t*) {
            g_SessionLog.push_back("compute");
            g_EdgeSizesAtCompute = FacetorEdgeSizeTable;
            g_FaceSizesAtCompute = FacetorFaceSizeTable;
            return -1;
        };
        FcxSessionCallsScope spy(calls);
        host.Run(Group(0, 2, 5.0));

        ASSERT_EQ(g_EdgeSizesAtCompute.size(), 12u);
        // The tables are indexed by id minus one, so the size of the edge with id 1 is at index 0.
        EXPECT_EQ(g_EdgeSizesAtCompute[static_cast<size_t>(own) - 1], 1.0) << edgeFirst;
        EXPECT_EQ(g_EdgeSizesAtCompute[static_cast<size_t>(other) - 1], 2.0);
        // Face 1 has the 2.0 of its record; the five others fall back to the group's size of 5.0.
        EXPECT_EQ(g_FaceSizesAtCompute, (std::vector<double>{2, 5, 5, 5, 5, 5}));
        const Strings params = SessionRecorder::Params();
        EXPECT_NE(std::find(params.begin(), params.end(), "size_min=2.000000"), params.end());
        // The box has 6 faces and 12 edges, so the records for face 7 and edge 13 match nothing.
        // Each costs one log line and must not disturb the run.
        EXPECT_EQ(host.model.LogLines().size(), 2u);  // the two records outside the tables
        // The record table is global; without this the second pass would start with the records of
        // the first.
        AssignTriangleSizeTable.RemoveAll();
    }
}

namespace {

// A stand-in edge whose record can say it runs against its curve, or that lacks its start.
class EdgeDouble final : public IForgeEdge {
public:
    // Keeps a plain pointer without a reference of its own, so the inner edge must outlive this
    // object.
    EdgeDouble(IForgeEdge* inner, bool againstCurve, bool noStart)
        : inner_(inner), againstCurve_(againstCurve), noStart_(noStart) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        // Hands out the inner edge's interfaces, so a caller that queries gets the real edge and
        // not the altered one.
        return inner_->QueryInterface(iid, out);
    }
    // Fixed counts, because the object lives on the stack and must not be destroyed by a Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetEntityId(LONG key, LONG which, LONG* id, VARIANT_BOOL* isSet) override {
        // The id comes from the real edge, so the tag of the described edge can be compared with
        // the host's id.
        return inner_->GetEntityId(key, which, id, isSet);
    }
    HRESULT SetEntityId(LONG key, LONG id) override { return inner_->SetEntityId(key, id); }
    HRESULT GetSenseOnFace(IForgeFace* face, VARIANT_BOOL* sense) override {
        return inner_->GetSenseOnFace(face, sense);
    }
    HRESULT GetCurve(IForgeCurve** curve) override { return inner_->GetCurve(curve); }
    HRESULT GetStartVertex(IForgeVertex** vertex) override {
        // S_FALSE still counts as success for SUCCEEDED, so a caller has to look at the pointer to
        // notice that the vertex is absent.
        if (noStart_) {
            *vertex = nullptr;
            return S_FALSE;
        }
        return inner_->GetStartVertex(vertex);
    }
    HRESULT GetEndVertex(IForgeVertex** vertex) override { return inner_->GetEndVertex(vertex); }
    HRESULT GetTwoAdjacentFaces(IForgeFace** first, IForgeFace** second) override {
        return inner_->GetTwoAdjacentFaces(first, second);
    }
    HRESULT GetCurveParams(double* record) override {
        // The real record is filled first and its sense overwritten after that; the other way
        // round the inner call would undo the change.
        const HRESULT result = inner_->GetCurveParams(record);
        const int16_t sense = againstCurve_ ? 0 : 1;
        // The sense is a 16-bit value at a byte offset inside an array of doubles. Copying its
        // bytes avoids writing through a pointer of the wrong type.
        std::memcpy(reinterpret_cast<char*>(record) + FORGE_CURVE_SENSE_BYTE, &sense, 2);
        return result;
    }
    HRESULT Evaluate(double t, LONG derivatives, double* values) override {
        return inner_->Evaluate(t, derivatives, values);
    }
    HRESULT GetClosestPoint(const double* point, double* result) override {
        return inner_->GetClosestPoint(point, result);
    }

private:
    IForgeEdge* inner_;
    bool againstCurve_, noStart_;
};

}  // namespace

// Describes one host edge three ways on a face made for the purpose: along its curve, against it,
// and without a start vertex. The cases share one body, so its ids and the curve parameters stay
// the same throughout.
TEST(LegacyHostBody, EdgeUseFollowsTheCurveSenseAndTheVerticesItHas) {
    HostModel host(Box(10, 20, 30));
    IForgeBody* body = host.bodies[0];
    CComPtr<IForgeFace> face = Faces(body)[0];
    LONG count = 0;
    face->GetEdgeCount(&count);
    std::vector<IForgeEdge*> raw(static_cast<size_t>(count), nullptr);
    face->GetEdges(count, raw.data());
    const auto edges = Adopt(raw);
    double params[kFcxEdgeCurveParamCount];
    ASSERT_EQ(GetFcxEdgeCurveParams(edges[0], params), 0);
    // Entries 6 and 7 of the record hold the curve parameters at the two ends.
    const double t0 = params[6], t1 = params[7];

    struct Case {
        bool againstCurve, noStart;
        double tmin, tmax;
        int orientation;
    };
    // An edge against its curve gets the negated range, so that it still runs upwards: 0 to 10
    // would become -10 to 0. Its orientation turns to -1. A missing start vertex changes neither
    // the range nor the orientation.
    const std::vector<Case> cases = {
        {false, false, t0, t1, 1},
        {true, false, -t1, -t0, -1},
        {false, true, t0, t1, 1},
    };
    for (const Case& c : cases) {
        BuiltCad built(body);  // numbers the body; its CAD gives a face to hang the use on
        ASSERT_EQ(built.status, 0);
        // Given to the face as callback data by address, so it has to stay alive as long as the
        // face may be evaluated.
        FcxSurfaceSlot slot;
        face->GetSurface(&slot.Surface);
        // Tag 99 lies outside the numbers of the box's own six faces, so this extra face cannot be
        // mistaken for one of them.
        lattix_cad_face_t* mface =
            lattix_cad_face_new(built.cad, 99, FcxSurfaceEvalCallback, &slot);
        FcxEntityIdCounters ids(body);
        EdgeDouble edge(edges[0], c.againstCurve, c.noStart);
        // Declared in the loop body so that it is still alive when the edge's callbacks are run
        // further down.
        FcxEdgeEvalRecord record;
        ASSERT_EQ(legacy_internal::AddFcxBodyEdgeUse(mface, face, false, &edge, record, ids), 0);
        const lattix_cad_edge_t* medge = mface->edges.back().get();
        EXPECT_DOUBLE_EQ(medge->tmin, c.tmin);
        EXPECT_DOUBLE_EQ(medge->tmax, c.tmax);
        EXPECT_EQ(medge->orientation, c.orientation);
        EXPECT_EQ(medge->tag, IdOf(edges[0].p()));
        CComPtr<IForgeVertex> start, end;
        edges[0]->GetStartVertex(&start);
        edges[0]->GetEndVertex(&end);
        // Without a start vertex the use is described as closed and has no extremities, so the
        // vertex checks below have nothing to compare.
        if (c.noStart) {
            EXPECT_EQ(medge->property, LATTIX_CAD_EDGE_PROPERTY_CLOSED);
            EXPECT_FALSE(medge->hasExtremities);
            EXPECT_FALSE(medge->hasExtremityTags);
            continue;
        }
        const std::array<int, 2> along = {static_cast<int>(IdOf(start.p())),
                                          static_cast<int>(IdOf(end.p()))};
        // Against the curve the mesher meets the end vertex first, so the two ids change places.
        const std::array<int, 2> against = {along[1], along[0]};
        EXPECT_EQ(medge->extremities, c.againstCurve ? against : along);
        EXPECT_EQ(medge->extremityTags, medge->extremities);
        // The p-curve asks the face for the (u, v) of the edge point at the mesher's tmin: the
        // first extremity's point.
        double uv[2], expected[2], at[3];
        // For the reversed case tmin is -t1, which stands for the curve's own t1. The point found
        // there must therefore be the end vertex, and the start vertex in the two-way comparison
        // below applies to the edge that runs along its curve.
        ASSERT_EQ(medge->pcurve(medge->tmin, uv, nullptr, nullptr, medge->pcurveData), 0);
        ASSERT_EQ(medge->curve3d(medge->tmin, at, medge->curve3dData), 0);
        double vertex[3];
        (c.againstCurve ? end : start)->GetPoint(vertex);
        // Host vertices are in metres and the evaluated point is in millimetres, hence the factor
        // of 1000.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], vertex[k] * 1000.0, 1e-9);
        ASSERT_EQ(GetFcxFaceUVAtPoint(face, at, expected), 0);
        EXPECT_DOUBLE_EQ(uv[0], expected[0]);
        EXPECT_DOUBLE_EQ(uv[1], expected[1]);
        // The outputs are optional: with null for the point and both derivatives the p-curve still
        // reports success.
        EXPECT_EQ(medge->pcurve(medge->tmin, nullptr, nullptr, nullptr, medge->pcurveData), 0);
    }
}

namespace {

// A surface whose parameterisation record is given.
class SurfaceDouble final : public IForgeSurface {
public:
    explicit SurfaceDouble(const ForgeSurfaceParameterization& record) : record_(record) {}
    // This double refuses other interfaces, evaluation and kind codes, so the range under test has
    // to come from the parameterisation record.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Fixed counts, as for EdgeDouble: the object is on the stack and must not delete itself.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetParameterization(ForgeSurfaceParameterization* record) override {
        *record = record_;
        return S_OK;
    }
    HRESULT Evaluate(double, double, LONG, LONG, double*) override { return E_FAIL; }
    // Reports success with a count of zero, which leaves no index for which GetKindCode could be
    // asked.
    HRESULT GetKindCodeCount(LONG* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetKindCode(LONG, LONG*) override { return E_FAIL; }

private:
    ForgeSurfaceParameterization record_;
};

}  // namespace

TEST(LegacyHostBody, SurfaceRangeReadsUnboundedSidesAndPeriods) {
    // Host values are metres; the range comes in millimetres.
    ForgeSurfaceParameterization unbounded{};
    const double bounds[4] = {-0.001, 0.002, 0.0, 0.004};
    std::copy(bounds, bounds + 4, unbounded.bounds);
    // Marks both ends in u as unbounded. The finite values -0.001 and 0.002 stored there must then
    // be ignored in favour of infinity, while v keeps its bounds and 0.004 m becomes 4.0 mm.
    unbounded.boundKinds[0] = unbounded.boundKinds[1] = FORGE_BOUND_UNBOUNDED;
    SurfaceDouble open(unbounded);
    SurfaceRange range;
    ASSERT_EQ(ReadSurfaceRange(&open, &range), 0);
    EXPECT_EQ(range.u[0], -HUGE_VAL);
    EXPECT_EQ(range.u[1], HUGE_VAL);
    EXPECT_DOUBLE_EQ(range.v[1], 4.0);
    EXPECT_EQ(range.uPeriodic, 0);

    ForgeSurfaceParameterization periodic{};
    // The lower bound is zero from the initialisation, so the u range is 0.006283185 m long, and
    // the period is that length in millimetres, 6.283185.
    periodic.bounds[1] = 0.006283185;
    periodic.bounds[3] = 0.001;
    periodic.uProperties[0] = FORGE_PARAM_PERIODIC;
    // Says how many entries of uProperties are in use. The v side has none, so it must come out as
    // not periodic with a period of 0.
    periodic.uPropertyCount = 1;
    SurfaceDouble round(periodic);
    SurfaceRange turn;
    ASSERT_EQ(ReadSurfaceRange(&round, &turn), 0);
    EXPECT_EQ(turn.uPeriodic, 1);
    EXPECT_NEAR(turn.uPeriod, 6.283185, 1e-9);
    EXPECT_EQ(turn.vPeriodic, 0);
    EXPECT_EQ(turn.vPeriod, 0.0);
}

// Four records are offered and two must come through: the right body, and a point inside a face.
// The second half builds from a face list over the same body and records and must bring no points.
TEST(LegacyHostBody, RequiredPointsComeFromTheBodysPointRecordsAndFaceListsTakeNone) {
    HostModel host(Box(10, 20, 30));
    IForgeBody* body = host.bodies[0];
    body->SetEntityId(static_cast<LONG>(ForgeEntityKey), 1);  // point records of object 0
    { BuiltCad numbering(body); }
    // HostRefs holds the face id, the object index and the kind of point; PointParams holds its
    // (u, v).
    const auto point = [](int object, int face, int kind) {
        AssignTriangleSize a;
        a.HostRefs[1] = face, a.HostRefs[2] = object, a.HostRefs[3] = kind;
        a.PointParams[1] = 1.5, a.PointParams[2] = 2.5;
        AssignTriangleSizeTable.Add(a);
    };
    point(1, 3, 2);  // another body's
    point(0, 3, 2);
    point(0, 3, 1);  // on an edge
    point(0, 4, 2);
    LONG base = 0;
    body->GetPointIdBase(&base);

    BuiltCad built(body);
    ASSERT_EQ(built.status, 0);
    std::map<int, std::vector<std::array<int, 2>>> points;  // face tag -> (id, tag)
    for (const auto& face : built.cad->faces)
        for (const auto& p : face->points) {
            points[face->tag].push_back({p->id, p->tag});
            EXPECT_EQ(p->uv, (std::array<double, 2>{1.5, 2.5}));
        }
    using Ids = std::vector<std::array<int, 2>>;
    // Ids run on from the body's point base over the points taken, base + 1 and base + 2. The tags
    // 1 and 3 leave a gap, because the record of a point on an edge, which is skipped, still uses
    // up a tag.
    EXPECT_EQ(points[3], (Ids{{static_cast<int>(base) + 1, 1}}));
    EXPECT_EQ(points[4], (Ids{{static_cast<int>(base) + 2, 3}}));
    // No face apart from 3 and 4 may have received points.
    EXPECT_EQ(points.size(), 2u);

    // A face list: those faces in list order, no points.
    CArray<CComPtr<IForgeFace>> listed;
    // Inserting at the front reverses the order in which the body gives the two faces, so a build
    // that followed the body's order and not the list's would fail below.
    for (const auto& f : Faces(body))
        if (IdOf(f.p()) == 4 || IdOf(f.p()) == 3) listed.InsertAt(0, f);
    lattix_context_t* context = lattix_context_new();
    lattix_cad_t* cad = nullptr;
    ASSERT_EQ(BuildFcxFaceListCad(body, listed, context, &cad), 0);
    ASSERT_EQ(cad->faces.size(), 2u);
    EXPECT_EQ(cad->faces[0]->tag, IdOf(listed[0].p()));
    EXPECT_EQ(cad->faces[1]->tag, IdOf(listed[1].p()));
    for (const auto& face : cad->faces) {
        EXPECT_TRUE(face->points.empty());
        // Leaving out the points must not leave out the edges: each face of the box is a rectangle
        // with four edge uses.
        EXPECT_EQ(face->edges.size(), 4u);
    }
    lattix_cad_delete(cad);
    lattix_context_delete(context);
}
