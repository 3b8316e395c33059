// The legacy drivers with the newer parameter names: their parameter sequences, the memory
// check, the object kinds and the single-pass switch, the repeated runs without the faces the
// mesher reported, and the read-back of located result vertices.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "LegacyDriverFixture.h"
#include "corvane/VertexData.h"
#include "trellis/ToolObjects.h"
#include "trellis/VertexDataImplement.h"

using namespace legacy_test;

namespace {

using Strings = std::vector<std::string>;

enum class Member { OfKind, Discrete, Single, Locate, LocateLocal };

const char* Name(Member m) {
    switch (m) {
        case Member::OfKind:
            return "FacetorMeshObjectsOfKind";
        case Member::Discrete:
            return "FacetorMeshObjectsOfKindDiscrete";
        case Member::Single:
            return "FacetorMeshObjectsOfKindSingleGroup";
        case Member::Locate:
            return "FacetorMeshObjectLocateVertices";
        case Member::LocateLocal:
            return "FacetorMeshObjectLocateLocalVertices";
    }
    return "";
}

// Runs `member` over the model's objects (kind 0, object 0 for the locating members).
void RunMember(Member member, DriverModel& model, const LegacySizingGroup& group,
               bool elementQ = false, double ratio = -1.0) {
    COCCGeometry worker;
    const LegacySizingGroup none;
    switch (member) {
        case Member::OfKind:
            worker.FacetorMeshObjectsOfKind(model.objects, group, none, none, 0, elementQ, ratio,
                                            false);
            break;
        case Member::Discrete:
            worker.FacetorMeshObjectsOfKindDiscrete(model.objects, group, none, none, none, 0,
                                                    elementQ, ratio);
            break;
        case Member::Single:
            worker.FacetorMeshObjectsOfKindSingleGroup(model.objects, 0, group, 0, elementQ, ratio);
            break;
        case Member::Locate:
            worker.FacetorMeshObjectLocateVertices(0, &model.objects[0], group, elementQ, ratio);
            break;
        case Member::LocateLocal:
            worker.FacetorMeshObjectLocateLocalVertices(0, &model.objects[0], group, elementQ,
                                                        ratio);
            break;
    }
}

// The two parameter tables, row by row, for a 10 mm box with h = 2, g = 1.3, no size records
// and the ratio 0.3 (r x hf = 0.6; the bounding-box diagonal / 1000 = 0.017321).
Strings ExpectedCalls(Member member, int geom, int phys, bool elementQ) {
    Strings out;
    const auto add = [&out](std::initializer_list<const char*> items) {
        out.insert(out.end(), items.begin(), items.end());
    };
    const int mode = phys == 1 && geom == 0 ? 2 : phys;
    static const char* const modes[] = {"physical_size_mode=none", "physical_size_mode=global",
                                        "physical_size_mode=local"};
    if (mode >= 0 && mode <= 2) out.push_back(modes[mode]);
    if (member == Member::OfKind) {
        if (mode == 2) add({"data_set_sizemap", "data_set_sizemap"});
        add({"size_min=0.600000"});
    } else if (mode == 1) {
        add({"size_min=0.600000"});
    } else if (mode == 2) {
        add({"data_set_sizemap", "data_set_sizemap", "size_min=0.017321"});
    }
    if (mode == 1 || mode == 2) add({"global_physical_size=2.000000"});
    out.push_back(geom == 0 ? "geometric_size_mode=none" : "geometric_size_mode=global");
    add({"gradation=1.300000"});
    if (member == Member::OfKind)
        add({"merge_edges=yes", "remove_tiny_edges=yes", "manifold_geometry=yes",
             "closed_geometry=yes", "process_3d_topology=yes"});
    if (member == Member::LocateLocal)
        add({"merge_edges=1", "remove_tiny_edges=1", "manifold_geometry=1", "closed_geometry=1"});
    add({"debug=0", "verbose=1", "remove_nano_edges=1", "force_bad_surface_element_removal=1",
         "bad_surface_element_aspect_ratio=8", "tags=ignore", "respect_geometry=1"});
    add({member == Member::OfKind ? "respect_topology=1" : "respect_topology=0",
         "create_tag_on_collision=1", "CheckWellDefined=8"});
    if (member == Member::Discrete || member == Member::Locate)
        add({"merge_edges=1", "remove_tiny_edges=1", "manifold_geometry=1", "closed_geometry=1"});
    if (elementQ) add({"element=q1.0"});
    add({"compute"});
    return out;
}

const Member kMembers[] = {Member::OfKind, Member::Discrete, Member::Single, Member::Locate,
                           Member::LocateLocal};

// Face area giving exactly `count` triangles of side h.
double AreaFor(int count, double h) { return (count + 0.5) * std::sqrt(3.0) / 4.0 * h * h; }

}  // namespace

TEST(LegacyNewerDrivers, ParameterSequencesFollowTheirTables) {
    for (Member member : kMembers) {
        for (int geom : {0, 1}) {
            for (int phys : {0, 1, 2, 3}) {
                const bool elementQ = phys == 2;
                SCOPED_TRACE(std::string(Name(member)) + " geom " + std::to_string(geom) +
                             " phys " + std::to_string(phys));
                DriverModel model;
                model.Add(Box10());
                SessionRecorder recorder;
                g_ComputeScript.realCompute = false;  // the parameters are what is looked at
                RunMember(member, model, LegacySizingGroup{geom, phys, 2.0, 1.3}, elementQ);
                EXPECT_EQ(g_SessionLog, ExpectedCalls(member, geom, phys, elementQ));
            }
        }
    }
}

TEST(LegacyNewerDrivers, GeometricLocalSetsOneFactorForEveryFace) {
    DriverModel model;
    model.Add(Box10());
    SessionRecorder recorder;
    const LegacySizingGroup group{0, 2, 2.0, 1.3}, none;
    COCCGeometry().FacetorMeshObjectsOfKind(model.objects, group, none, none, 0, false, 0.5, true);
    const Strings& log = g_SessionLog;
    const auto at = std::find(log.begin(), log.end(), "geometric_size_mode=local");
    ASSERT_NE(at, log.end());
    EXPECT_EQ(*(at + 1), "set_sizemap");
    EXPECT_NE(std::find(log.begin(), log.end(), "size_min=1.000000"), log.end());
    EXPECT_EQ(model.objects[0]->m_State, CSurfaceData::kCadMeshed);
}

// Each member on a box through the real mesher: a closed mesh and the working state released.
TEST(LegacyNewerDrivers, EveryMemberMeshesABoxClosed) {
    for (Member member : kMembers) {
        SCOPED_TRACE(Name(member));
        DriverModel model;
        model.Add(Box10());
        RunMember(member, model, LegacySizingGroup{0, 1, 3.0, 1.2});
        CSurfaceData* object = model.objects[0];
        EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
        if (member != Member::Locate && member != Member::LocateLocal)
            object = m_DataSurfaceTool.BuildRelationship(false, object, false);
        model.objects[0] = object;
        EXPECT_TRUE(IsClosed(object));
        ExpectEmptyWorkingState();
    }
}

TEST(LegacyNewerDrivers, MemoryParameterAndShortage) {
    struct Case {
        int largest, geom;
        const char* memory;  // "" for none
    };
    const Case cases[] = {
        {100000, 0, ""}, {100001, 0, "memory=125001"}, {50001, 1, "memory=125002"}};
    for (Member member : kMembers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(member)) + " " + std::to_string(c.largest));
            DriverModel model;
            CSurfaceData* object = model.Add(Box10());
            object->m_FaceAreaList.Add(AreaFor(c.largest, 2.0));
            for (int k = 0; k < 5; ++k) object->m_FaceAreaList.Add(100.0);
            SessionRecorder recorder;
            RunMember(member, model, LegacySizingGroup{c.geom, 0, 2.0, 1.3});
            const Strings params = SessionRecorder::Params();
            if (*c.memory == '\0') {
                EXPECT_EQ(params.front().rfind("memory", 0), std::string::npos);
            } else {
                EXPECT_EQ(params.front(), c.memory);
            }
        }
    }
}

// Memory short: one message, the flag set, nothing computed; the kind loop stops there, the
// single-group member goes on with the next object.
TEST(LegacyNewerDrivers, MemoryShortageFlagsTheObjectAndStopsTheKindLoop) {
    for (Member member : {Member::OfKind, Member::Discrete, Member::Single}) {
        SCOPED_TRACE(Name(member));
        DriverModel model;
        CSurfaceData* big = model.Add(Box10());
        big->m_FaceAreaList.Add(AreaFor(10000001, 2.0));
        for (int k = 0; k < 5; ++k) big->m_FaceAreaList.Add(100.0);
        model.Add(Box10());
        SessionRecorder recorder;
        RunMember(member, model, LegacySizingGroup{0, 0, 2.0, 1.3});
        ASSERT_EQ(model.view.view.Count(CRecordingView::kMessageBox), 1);
        EXPECT_EQ(model.view.view.Messages().front().text, CString(L"Not Enough Memory"));
        EXPECT_EQ(model.objects[0]->m_bOutOfMemory, 1);
        EXPECT_EQ(model.objects[0]->m_State, CSurfaceData::kCadNotMeshed);
        const bool goesOn = member == Member::Single;
        EXPECT_EQ(g_ComputeCount, goesOn ? 1 : 0);
        EXPECT_EQ(model.objects[1]->m_State,
                  goesOn ? CSurfaceData::kCadMeshed : CSurfaceData::kPlainMesh);
        ExpectEmptyWorkingState();
    }
}

// Kinds, considered objects and the single-pass switch.
TEST(LegacyNewerDrivers, KindsAndTheSinglePassSwitch) {
    struct Case {
        Member member;
        std::vector<int> codes;
        int kind;
        std::vector<bool> meshed;
        bool switchCleared;
    };
    const Case cases[] = {
        {Member::OfKind, {2, 1}, 0, {false, false}, false},     // nothing of the kind
        {Member::OfKind, {-1, -2}, 0, {true, true}, true},      // two: cleared first
        {Member::OfKind, {-1, -300}, 0, {true, true}, false},   // below -199 is not counted
        {Member::OfKind, {201, 3}, 1, {true, true}, true},      // heaters go with channels
        {Member::Discrete, {201, 3}, 1, {false, true}, false},  // not here
        {Member::Discrete, {201, 203}, 3, {true, true}, true},  // heaters are kind 3
        {Member::Discrete, {-1, 4}, 9, {true, true}, false},    // any kind: all, without sizes
        {Member::Single, {-1, -2}, 0, {true, true}, true},      // counts every object
        {Member::Single, {4, -2}, 7, {true, true}, false},      // any kind: every object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.member)) + " kind " + std::to_string(c.kind));
        DriverModel model;
        for (int code : c.codes) model.Add(Box10(), code);
        const LegacySizingGroup g{0, 0, 3.0, 1.2};
        COCCGeometry worker;
        if (c.member == Member::OfKind)
            worker.FacetorMeshObjectsOfKind(model.objects, g, g, g, c.kind, false, -1.0, false);
        else if (c.member == Member::Discrete)
            worker.FacetorMeshObjectsOfKindDiscrete(model.objects, g, g, g, g, c.kind, false, -1.0);
        else
            worker.FacetorMeshObjectsOfKindSingleGroup(model.objects, 0, g, c.kind, false, -1.0);
        for (size_t i = 0; i < c.meshed.size(); ++i)
            EXPECT_EQ(model.objects[static_cast<int>(i)]->m_State == CSurfaceData::kCadMeshed,
                      c.meshed[i])
                << "object " << i;
        EXPECT_EQ(MendpassFlag, !c.switchCleared);
        const bool anyRun = std::find(c.meshed.begin(), c.meshed.end(), true) != c.meshed.end();
        EXPECT_EQ(std::ifstream(model.host.LogPath()).good(), anyRun);
    }
}

// An invisible object or one without a shape is not considered; one whose tables do not fit
// is left untouched with one log line.
TEST(LegacyNewerDrivers, ObjectsThatCannotBeRunAreLeftAlone) {
    DriverModel model;
    model.Add(Box10())->m_bVisible = 0;
    model.Add(Box10())->m_ShapeIndex = -1;
    CSurfaceData* shortAreas = model.Add(Box10());
    shortAreas->m_FaceAreaList.Add(100.0);
    shortAreas->m_State = CSurfaceData::kCadMeshed;
    CSurfaceData* badShape = model.Add(Box10());
    badShape->m_ShapeIndex = 9999;
    const LegacySizingGroup g{0, 0, 3.0, 1.2};
    COCCGeometry().FacetorMeshObjectsOfKind(model.objects, g, g, g, 0, false, -1.0, false);
    for (int i = 0; i < 4; ++i) EXPECT_NE(model.objects[i]->m_State, CSurfaceData::kCadNotMeshed);
    const Strings lines = model.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("object 2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("1 face areas for 6 faces"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("shape index 9999"), std::string::npos) << lines[1];
}

namespace {

std::vector<int> g_FaceIds;  // face ids described, per run, 0 between runs

int RecordFace(lattix_cad_face_t*, int tag) {
    g_FaceIds.push_back(tag);
    return 0;
}

}  // namespace

// A failed run that reported face 3 is repeated without it; the faces after it keep their ids.
TEST(LegacyNewerDrivers, ReportedFacesAreLeftOutOfTheRepeatedRun) {
    for (Member member : {Member::OfKind, Member::Discrete, Member::Single}) {
        SCOPED_TRACE(Name(member));
        DriverModel model;
        model.Add(Box10());
        SessionRecorder recorder;
        g_ComputeScript.realCompute = false;
        g_ComputeScript.reportFaces = {3};
        LegacyFacetorCalls calls;
        calls.FaceSetTag = RecordFace;
        LegacyFacetorCallsScope seam(calls);
        g_FaceIds.clear();
        RunMember(member, model, LegacySizingGroup{0, 0, 3.0, 1.2});
        // The second run reports face 3 again: nothing new, so the object ends unmeshed.
        EXPECT_EQ(g_ComputeCount, 2);
        EXPECT_EQ(g_FaceIds, (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2, 4, 5, 6}));
        EXPECT_EQ(model.objects[0]->m_State, CSurfaceData::kCadNotMeshed);
        EXPECT_EQ(FailedFaceIdList.GetSize(), 0);
        ExpectEmptyWorkingState();
    }
}

TEST(LegacyNewerDrivers, RepeatedRunsStopAfterOnePerFace) {
    DriverModel model;
    model.Add(Box10());
    SessionRecorder recorder;
    g_ComputeScript.realCompute = false;
    g_ComputeScript.reportRunNumber = true;  // run k reports face k: always a new one
    const LegacySizingGroup g{0, 0, 3.0, 1.2};
    COCCGeometry().FacetorMeshObjectsOfKind(model.objects, g, g, g, 0, false, -1.0, false);
    EXPECT_EQ(g_ComputeCount, 7);  // the first run and one more per face
    const Strings lines = model.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("object 0 not meshed"), std::string::npos) << lines[0];
    EXPECT_EQ(FailedFaceIdList.GetSize(), 0);
    ExpectEmptyWorkingState();
}

// The locating members fill the located table from the session's vertex locations.
TEST(LegacyNewerDrivers, LocatedVerticesAreReadBack) {
    DriverModel model;
    model.Add(Box10());
    testing::internal::CaptureStdout();
    COCCGeometry().FacetorMeshObjectLocateVertices(0, &model.objects[0],
                                                   LegacySizingGroup{0, 1, 3.0, 1.2}, false, -1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    CSurfaceData* object = model.objects[0];
    ASSERT_EQ(object->m_State, CSurfaceData::kCadMeshed);
    EXPECT_NE(out.find("location on cad edges"), std::string::npos);
    EXPECT_NE(out.find("location on cad faces"), std::string::npos);
    // Expected records from the nodes: tag 0 on a box edge (two coordinates at 0 or 10) is
    // kind 1, inside a face kind 2.
    const auto atSide = [](double c) { return std::abs(c) < 1e-6 || std::abs(c - 10.0) < 1e-6; };
    int onEdges = 0, inFaces = 0;
    for (CVertexData* node : object->m_VertexArray) {
        if (node->m_AttachData != 0) continue;
        const Vec3f& p = node->m_Position;
        const int sides = atSide(p.x) + atSide(p.y) + atSide(p.z);
        (sides >= 2 ? onEdges : inFaces) += 1;
    }
    ASSERT_GT(onEdges, 0);
    ASSERT_GT(inFaces, 0);
    int kind1 = 0, kind2 = 0;
    for (int k = 0; k < FacetorRestrictPtTable2.GetSize(); ++k) {
        const FacetorRestrictPt& r = FacetorRestrictPtTable2[k];
        CVertexData* node = nullptr;
        for (CVertexData* n : object->m_VertexArray)
            if (n->m_Position.x == r.x && n->m_Position.y == r.y && n->m_Position.z == r.z)
                node = n;
        ASSERT_NE(node, nullptr);
        if (r.Kind == 1) {
            ++kind1;
            EXPECT_GE(r.EdgeNumber, 1);
            EXPECT_LE(r.EdgeNumber, 12);
            EXPECT_NEAR(r.Radius, 0.2 * m_DataVertexTool.CalculateVertexSurroundAverageLength(node),
                        1e-5);
        } else {
            ++kind2;
            EXPECT_EQ(r.Kind, 2);
            EXPECT_GE(r.FaceNumber, 1);
            EXPECT_LE(r.FaceNumber, 6);
            EXPECT_EQ(r.Radius, 0.0f);
        }
        EXPECT_EQ(r.ObjectIndex, 0);
    }
    EXPECT_EQ(kind1, onEdges);
    EXPECT_EQ(kind2, inFaces);
    // A second run empties the table first.
    const int first = FacetorRestrictPtTable2.GetSize();
    testing::internal::CaptureStdout();
    COCCGeometry().FacetorMeshObjectLocateVertices(0, &model.objects[0],
                                                   LegacySizingGroup{0, 1, 3.0, 1.2}, false, -1.0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(FacetorRestrictPtTable2.GetSize(), first);
    ExpectEmptyWorkingState();
}

// The local read-back keeps only the vertices on the locally sized face and its edges.
TEST(LegacyNewerDrivers, LocalReadBackKeepsTheLocallySizedFace) {
    DriverModel model;
    model.Add(Box10());
    AssignSize(4, 1, -1, 1.5);  // face 1 of object number 4
    testing::internal::CaptureStdout();
    COCCGeometry().FacetorMeshObjectLocateLocalVertices(
        4, &model.objects[0], LegacySizingGroup{0, 2, 3.0, 1.2}, false, -1.0);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(FacetorRestrictPtTable2.GetSize(), 0);
    std::set<int> faces;
    int kind1 = 0;
    for (int k = 0; k < FacetorRestrictPtTable2.GetSize(); ++k) {
        const FacetorRestrictPt& r = FacetorRestrictPtTable2[k];
        EXPECT_EQ(r.ObjectIndex, 4);
        if (r.Kind == 2) {
            faces.insert(r.FaceNumber);
            EXPECT_GT(r.Radius, 0.0f);
        } else {
            ++kind1;
            EXPECT_EQ(r.Kind, 1);
        }
    }
    EXPECT_EQ(faces, (std::set<int>{1}));
    EXPECT_GT(kind1, 0);
}

namespace {

std::vector<std::pair<int, int>> g_Points;  // (id, tag) of each required point made

lattix_cad_point_t* RecordPoint(lattix_cad_face_t* face, int id, const double uv[2]) {
    lattix_cad_point_t* point = lattix_cad_point_new(face, id, uv);
    g_Points.emplace_back(id, 0);
    return point;
}

int RecordPointTag(lattix_cad_point_t* point, int tag) {
    g_Points.back().second = tag;
    return lattix_cad_point_set_tag(point, tag);
}

}  // namespace

// Point assignments inside faces become required points, numbered on from the vertex visits
// across faces and tagged with their record; only in local physical mode without geometry.
TEST(LegacyNewerDrivers, PointAssignmentsBecomeRequiredPointsAfterTheVertices) {
    int visits = 0;
    const TopoDS_Shape box = Box10();
    for (TopExp_Explorer v(box, TopAbs_VERTEX); v.More(); v.Next()) ++visits;
    for (int geom : {0, 1}) {
        SCOPED_TRACE(geom);
        DriverModel model;
        model.Add(box);
        for (int face : {2, 1}) {
            AssignTriangleSize a;
            a.ObjectIndex = 0, a.Size = 1.0;
            a.PointParams[1] = 5.0, a.PointParams[2] = 5.0;
            a.HostRefs[1] = face, a.HostRefs[2] = 0, a.HostRefs[3] = 2;
            AssignTriangleSizeTable.Add(a);
        }
        LegacyFacetorCalls calls;
        calls.PointNew = RecordPoint;
        calls.PointSetTag = RecordPointTag;
        LegacyFacetorCallsScope seam(calls);
        g_Points.clear();
        RunMember(Member::OfKind, model, LegacySizingGroup{geom, 2, 3.0, 1.2});
        if (geom == 1) {
            EXPECT_TRUE(g_Points.empty());
            continue;
        }
        // Face 1 is described first: its record (index 1) takes the first id.
        EXPECT_EQ(g_Points, (std::vector<std::pair<int, int>>{{visits + 1, 1}, {visits + 2, 0}}));
        EXPECT_EQ(model.objects[0]->m_State, CSurfaceData::kCadMeshed);
    }
}

namespace {

int g_Discretisations = 0;
int g_DiscreteCads = 0;

}  // namespace

// Only geometric mode 0 with physical mode 1 meshes over a discrete CAD with the edges divided
// by length; every other group meshes the plain CAD and divides nothing.
TEST(LegacyNewerDrivers, DiscreteMemberDividesEdgesOnlyForGlobalSizes) {
    struct Case {
        int geom, phys;
        bool divided;
    };
    const Case cases[] = {{0, 1, true}, {0, 2, false}, {1, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.geom) + " " + std::to_string(c.phys));
        DriverModel model;
        model.Add(Box10());
        LegacyFacetorCalls calls;
        calls.DcadNew = [](lattix_cad_t* cad) {
            ++g_DiscreteCads;
            return lattix_dcad_new(cad);
        };
        calls.GetEdgeDiscretization = [](lattix_dcad_t* d, lattix_cad_edge_t* e,
                                         lattix_dcad_edge_discretization_t** out) {
            ++g_Discretisations;
            return lattix_dcad_get_edge_discretization(d, e, out);
        };
        LegacyFacetorCallsScope seam(calls);
        g_Discretisations = g_DiscreteCads = 0;
        RunMember(Member::Discrete, model, LegacySizingGroup{c.geom, c.phys, 3.0, 1.2});
        EXPECT_EQ(g_DiscreteCads, c.divided ? 1 : 0);
        if (c.divided)
            EXPECT_EQ(g_Discretisations, 24);  // each of the 12 edges from both its faces
        else
            EXPECT_EQ(g_Discretisations, 0);
        EXPECT_EQ(model.objects[0]->m_State, CSurfaceData::kCadMeshed);
    }
}
