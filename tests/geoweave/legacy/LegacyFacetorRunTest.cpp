// Whole legacy mesher runs through the real mesher: the result, the release of the working
// state on every way out, the refused calls that end a run, and the memory parameter.
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <fstream>
#include <sstream>

#include "LegacyRunFixture.h"
#include "hostview/HostView.h"

using namespace legacy_test;

namespace {

// A path that cannot be opened gives an empty string, so a missing log shows up as a failed search
// in the test and not as an exception.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The object array outlives both passes, so the discrete CAD run starts on the object that the
// plain CAD run left behind. Both runs must end in the same state, with the global working state
// empty after either one.
TEST(LegacyFacetorRun, BoxIsMeshedClosedAndTheWorkingStateReleased) {
    surfacemesh_test::HostScope host;
    ObjectArray array;
    for (bool discrete : {false, true}) {
        SCOPED_TRACE(discrete ? "discrete CAD" : "CAD");
        RunOptions run;
        run.discreteCad = discrete;
        ASSERT_TRUE(RunLegacyMesher(array.objects, Box10(), run));
        // Fetched after the run in each pass, so the checks do not rest on a pointer taken before
        // the mesher worked on the array.
        CSurfaceData* object = array.object();
        EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
        EXPECT_TRUE(IsClosed(object));
        // Triangles carry the face ids 1..6; the box's corners and edge nodes are marked.
        std::set<int> tags;
        for (CTriangleData* face : object->m_FaceArray) tags.insert(face->m_CadFaceTag);
        EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
        int onEdges = 0;
        for (CVertexData* node : object->m_VertexArray) onEdges += node->m_OnFacetorEdge;
        // The bound is 8 corners plus 12 edges with 2 inner nodes, 32 in all. It is a lower bound
        // because the exact division of an edge is left to the mesher.
        EXPECT_GE(onEdges, 8 + 12 * 2);  // corners and at least two inner nodes per edge
        ExpectEmptyWorkingState();
        EXPECT_NE(FileText(host.LogPath()).find("Facetor message : "), std::string::npos);
    }
}

TEST(LegacyFacetorRun, RunWithoutResultLeavesTheObjectUnmeshed) {
    surfacemesh_test::HostScope host;
    ObjectArray array;
    TopoDS_Compound empty;
    // MakeCompound gives the compound an empty but real shape; without it the variable would be a
    // null shape, which is a different input.
    BRep_Builder().MakeCompound(empty);
    EXPECT_FALSE(RunLegacyMesher(array.objects, empty));
    EXPECT_EQ(array.object()->m_State, CSurfaceData::kCadNotMeshed);
    EXPECT_TRUE(array.object()->m_FaceArray.empty());
    EXPECT_TRUE(array.object()->m_VertexArray.empty());
    ExpectEmptyWorkingState();
}

TEST(LegacyFacetorRun, ReleasedWhenTheRunThrows) {
    surfacemesh_test::HostScope host;
    ObjectArray array;
    try {
        // The scope lives inside the try block, so stack unwinding destroys it before the handler
        // is entered. The check after the handler therefore sees what its destructor left. Moving
        // the scope outside the try would let the check run too early.
        LegacyFacetorRunScope scope;
        OpenLegacyFacetorLog(LegacyLogKind::MesherLog, 'c');
        ASSERT_TRUE(CreateLegacyFacetorContext(FacetorMessageLogCallback, true, true));
        ResetLegacyFacetorMaps(Box10(), true);
        ASSERT_TRUE(DescribeLegacyShape(Box10(), {}));
        ASSERT_TRUE(OpenLegacyFacetorSession());
        // Fills one of the global size tables, one entry per box face, so that the release has
        // table contents to clear as well as library objects.
        FacetorFaceSizeTable.assign(6, 1.0);
        array.objects[3];  // out of range
    } catch (const CInvalidArgException&) {
    }
    ExpectEmptyWorkingState();
}

TEST(LegacyFacetorRun, StopReleasesAnUnfinishedRun) {
    surfacemesh_test::HostScope host;
    // The same steps as in the throwing test, but without a LegacyFacetorRunScope: here the
    // release has to come from DeleteFacetorStop itself.
    OpenLegacyFacetorLog(LegacyLogKind::MesherLog, 'c');
    ASSERT_TRUE(CreateLegacyFacetorContext(FacetorMessageLogCallback, true, true));
    ResetLegacyFacetorMaps(Box10(), true);
    ASSERT_TRUE(DescribeLegacyShape(Box10(), {}));
    ASSERT_TRUE(OpenLegacyFacetorSession());
    COCCGeometry().DeleteFacetorStop(0);
    ExpectEmptyWorkingState();
}

// Each creation call the run makes, refused once: the run ends through the release with one
// log line naming the call, and the object stays unmeshed.
TEST(LegacyFacetorRun, RefusedCallEndsTheRunWithOneLogLine) {
    struct Case {
        // Library call that is refused; it must appear in the log line and also labels the trace.
        const char* call;
        // Replaces one entry of the call table. The lambdas capture nothing, so they convert to
        // this plain function pointer.
        void (*refuse)(LegacyFacetorCalls&);
        // Further text the log line must hold. An empty string is found in every line, so those
        // cases check the call name alone.
        const char* detail;
    };
    const Case cases[] = {
        {"lattix_context_new",
         [](LegacyFacetorCalls& c) { c.ContextNew = [] { return (lattix_context_t*)nullptr; }; },
         ""},
        {"lattix_cad_new",
         [](LegacyFacetorCalls& c) {
             // The cast sets the lambda's return type to the library's pointer type; a bare
             // nullptr would make it std::nullptr_t.
             c.CadNew = [](lattix_context_t*) { return (lattix_cad_t*)nullptr; };
         },
         ""},
        {"lattix_dcad_new",
         [](LegacyFacetorCalls& c) {
             c.DcadNew = [](lattix_cad_t*) { return (lattix_dcad_t*)nullptr; };
         },
         ""},
        {"lattix_facetor_session_new",
         [](LegacyFacetorCalls& c) {
             c.SessionNew = [](lattix_context_t*) { return (lattix_facetor_session_t*)nullptr; };
         },
         ""},
        {"lattix_cad_face_new",
         [](LegacyFacetorCalls& c) {
             c.FaceNew = [](lattix_cad_t*, int, lattix_cad_surface_callback_t, void*) {
                 return (lattix_cad_face_t*)nullptr;
             };
         },
         "face 1"},
        {"lattix_cad_edge_new",
         [](LegacyFacetorCalls& c) {
             c.EdgeNew = [](lattix_cad_face_t*, int, double, double, lattix_cad_curve_callback_t,
                            void*) { return (lattix_cad_edge_t*)nullptr; };
         },
         "edge 1"},
        {"lattix_cad_point_new",
         [](LegacyFacetorCalls& c) {
             c.PointNew = [](lattix_cad_face_t*, int, const double*) {
                 return (lattix_cad_point_t*)nullptr;
             };
         },
         "on face 1"},
        {"lattix_dcad_get_edge_discretization",
         [](LegacyFacetorCalls& c) {
             // Reports failure and leaves the output pointer unwritten, so the run has to stop on
             // the status and must not touch the discretization.
             c.GetEdgeDiscretization = [](lattix_dcad_t*, lattix_cad_edge_t*,
                                          lattix_dcad_edge_discretization_t**) { return -1; };
         },
         "edge 1"},
        {"lattix_dcad_edge_discretization_set_vertex_count",
         [](LegacyFacetorCalls& c) {
             c.SetVertexCount = [](lattix_dcad_edge_discretization_t*, int) { return -1; };
         },
         "edge 1"},
        {"lattix_dcad_edge_discretization_set_vertex_coordinates",
         [](LegacyFacetorCalls& c) {
             // Fails for index 2 and accepts the other indices, so the run is ended in the middle
             // of describing an edge and not at its first vertex.
             c.SetVertexCoordinates = [](lattix_dcad_edge_discretization_t*, int i, double,
                                         const double*, const double*) { return i == 2 ? -1 : 0; };
         },
         "edge 1"},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // View, array and call table are made anew for each case, so the count of one log line
        // below belongs to this case and no refusal carries over to the next.
        HostViewScope view;
        ObjectArray array;
        LegacyFacetorCalls calls;
        c.refuse(calls);
        LegacyFacetorCallsScope seam(calls);
        RunOptions run;
        // Both options are needed to reach the listed calls: the discrete CAD brings in the
        // lattix_dcad calls, and the point on face 1 brings in lattix_cad_point_new.
        run.discreteCad = true;
        run.points = {{5.0, 5.0, 1}};
        EXPECT_FALSE(RunLegacyMesher(array.objects, Box10(), run));
        // Asserted, not just expected, because the next line indexes the messages. That line also
        // relies on the log line being the first message of the run.
        ASSERT_EQ(view.view.Count(hostview::MSG_LOG_LINE), 1);
        const std::string line = view.view.Messages()[0].text.ToUtf8();
        EXPECT_NE(line.find(c.call), std::string::npos) << line;
        EXPECT_NE(line.find(c.detail), std::string::npos) << line;
        EXPECT_EQ(array.object()->m_State, CSurfaceData::kCadNotMeshed);
        EXPECT_TRUE(array.object()->m_FaceArray.empty());
        ExpectEmptyWorkingState();
    }
}

// The memory parameter is set only for a largest estimate in 100001..10000000.
TEST(LegacyFacetorRun, MemoryCheckSetsTheMemoryParameterInItsRange) {
    // Static, so that the capture-free lambda below can reach it. It therefore keeps its contents
    // between cases and is cleared before each one.
    static std::vector<std::string> recorded;
    LegacyFacetorCalls calls;
    calls.SetParam = [](lattix_facetor_session_t*, const char* name, const char* value) {
        recorded.push_back(std::string(name) + "=" + value);
        return 0;
    };
    LegacyFacetorCallsScope seam(calls);
    // Pairs on both sides of each limit. 100001 lies inside and gives 100001 x 1.25 = 125001.25,
    // cut to 125001; 10000000 is still inside and gives 12500000. Null means that no parameter may
    // be set.
    const std::pair<int, const char*> cases[] = {{100000, nullptr},
                                                 {100001, "memory=125001"},
                                                 {10000000, "memory=12500000"},
                                                 {10000001, nullptr}};
    for (const auto& [largest, expected] : cases) {
        recorded.clear();
        // The replaced SetParam ignores its session argument, so a null session is enough here.
        CheckFacetorMemoryForSession(nullptr, largest, 1);
        if (expected == nullptr) {
            EXPECT_TRUE(recorded.empty()) << largest;
        } else {
            EXPECT_EQ(recorded, std::vector<std::string>{expected});
        }
    }
}
