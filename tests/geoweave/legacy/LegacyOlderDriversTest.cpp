// The legacy drivers with the older parameter names: their parameter sequences, the memory
// parameter, the filter, the edge discretisations through required points, and each member
// on a box through the real mesher.
#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "LegacyDriverFixture.h"
#include "geoweave/CADFileExchange.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

using namespace legacy_test;

namespace {

using Strings = std::vector<std::string>;

// Selects the driver for RunMember and the matching parameter sequence in ExpectedCalls; a new
// value needs a case in both, and in Name.
enum class Member { ShapeToGts, ShapeWithPoints, Object, Discrete, DiscreteSized, Patch, OfKind };

const char* Name(Member m) {
    switch (m) {
        case Member::ShapeToGts:
            return "FacetorOldMeshShapeToGts";
        case Member::ShapeWithPoints:
            return "FacetorOldMeshShapeWithPointsToGts";
        case Member::Object:
            return "FacetorOldMeshObject";
        case Member::Discrete:
            return "FacetorOldMeshObjectDiscrete";
        case Member::DiscreteSized:
            return "FacetorOldMeshObjectDiscreteSized";
        case Member::Patch:
            return "FacetorOldMeshFailedFacePatch";
        case Member::OfKind:
            return "FacetorOldMeshObjectsOfKind";
    }
    return "";
}

// The tests that cover all members loop over this array, so a value missing here would go untested
// without any failure.
const Member kMembers[] = {Member::ShapeToGts, Member::ShapeWithPoints, Member::Object,
                           Member::Discrete,   Member::DiscreteSized,   Member::Patch,
                           Member::OfKind};

// Runs `member` on object 0 of the model (its shape; slot 0 for the patch). Returns the GTS
// surface of the two GTS members (the caller destroys it), else null.
GtsSurface* RunMember(Member member, DriverModel& model, const LegacySizingGroup& g,
                      bool elementQ = false) {
    COCCGeometry worker;
    // The shape comes from the global table at the model's first entry, so the model must already
    // hold an object when this runs.
    const TopoDS_Shape shape = ObjectShapeTable[model.firstShape];
    const LegacySizingGroup none;
    switch (member) {
        case Member::ShapeToGts:
            // The two GTS members take no `elementQ`, which is why ExpectedCalls leaves out the
            // element parameter for them.
            return worker.FacetorOldMeshShapeToGts(shape, g.GeomFlag, g.PhysMode, g.Size, g.Grad,
                                                   'c');
        case Member::ShapeWithPoints:
            return worker.FacetorOldMeshShapeWithPointsToGts(shape, 0, g.GeomFlag, g.PhysMode,
                                                             g.Size, g.Grad, 'c');
        case Member::Object:
            worker.FacetorOldMeshObject(model.objects, 0, shape, g.GeomFlag, g.PhysMode, g.Size,
                                        g.Grad, 'c', elementQ);
            break;
        case Member::Discrete:
            worker.FacetorOldMeshObjectDiscrete(model.objects, 0, shape, g.GeomFlag, g.PhysMode,
                                                g.Size, g.Grad, 'c', elementQ);
            break;
        case Member::DiscreteSized:
            worker.FacetorOldMeshObjectDiscreteSized(model.objects, 0, shape, g.GeomFlag,
                                                     g.PhysMode, g.Size, g.Grad, 'c', elementQ);
            break;
        case Member::Patch:
            // The patch works on a global slot instead of the model's object. The type code has to
            // be in place before the call, and the slot is cleared afterwards so that the next run
            // does not find it.
            LegacyObjectSlots[0].TypeCode = -1;
            // `g.PhysMode` is not passed on, so the patch's expected sequence is the same for
            // every physical mode.
            worker.FacetorOldMeshFailedFacePatch(0, shape, g.GeomFlag, 0, g.Size, g.Grad, 'c',
                                                 elementQ, 0.5);
            LegacyObjectSlots[0].Clear();
            break;
        case Member::OfKind:
            // Kind 0 is run with `g` in the first group's place; the other three groups stay at
            // their defaults.
            worker.FacetorOldMeshObjectsOfKind(model.objects, g, none, none, none, 0, 'c',
                                               elementQ);
            break;
    }
    // Reached by the members that leave their result in the model or in global arrays.
    return nullptr;
}

// The member table for a 10 mm box from a STEP file, h = 2, g = 1.3, no size records.
Strings ExpectedCalls(Member member, int geom, int phys, bool elementQ) {
    Strings out;
    // Appends in call order; the test compares the whole log, so the order of the `add` calls
    // below is part of what is expected.
    const auto add = [&out](std::initializer_list<const char*> items) {
        out.insert(out.end(), items.begin(), items.end());
    };
    // Physical mode 3 matches none of the lines and so adds no physical parameter at all.
    const auto physical = [&] {
        if (phys == 0) add({"hphy_flag=0"});
        if (phys == 1) add({"hphy_flag=1", "hphydef=2.000000"});
        if (phys == 2) add({"hphy_flag=2"});
    };
    switch (member) {
        case Member::ShapeToGts:
        case Member::ShapeWithPoints:
            physical();
            break;
        case Member::Object:
        case Member::DiscreteSized:
            // The smallest size is a tenth of h, here 2 / 10 = 0.2, and it comes before the
            // physical mode.
            add({"hphymin=0.200000", "iso_cad_face", "iso_cad_edge"});
            physical();
            break;
        case Member::Discrete:
            // Modes 0 and 1 both end in flag 1 with the size h, but mode 0 sets no smallest size.
            // Mode 3 adds nothing.
            if (phys == 1) add({"hphymin=0.200000"});
            if (phys == 2) add({"iso_cad_face", "iso_cad_edge", "hphy_flag=2"});
            if (phys == 0 || phys == 1) add({"hphy_flag=1", "hphydef=2.000000"});
            break;
        case Member::Patch:
            add({"hphymin=0.200000", "iso_cad_face", "hphy_flag=1", "hphydef=2.000000"});
            break;
        case Member::OfKind:
            // Here the flag comes first, and the smallest size is set for mode 1 only, between the
            // flag and the default size.
            if (phys == 0) add({"hphy_flag=0"});
            if (phys == 1) add({"hphy_flag=1", "hphymin=0.200000", "hphydef=2.000000"});
            if (phys == 2) add({"hphy_flag=2", "iso_cad_face", "iso_cad_edge", "hphydef=2.000000"});
            break;
    }
    out.push_back(geom == 0 ? "hgeo_flag=0" : "hgeo_flag=1");
    const bool gts = member == Member::ShapeToGts || member == Member::ShapeWithPoints;
    // The GTS members set no smallest geometric size.
    if (!gts) add({"hgeomin=0.000001"});
    add({"gradation=1.300000"});
    if (member == Member::ShapeWithPoints)
        add({"topo_curves=1", "topo_points=1", "topo_project=1"});
    else if (member != Member::Patch)  // STEP (the patch's slot has no source format)
        add({"topo_curves=0", "topo_points=0", "topo_project=0"});
    add({"patch_independent=0"});
    if (member == Member::OfKind)
        add({"debug=1", "verb=100"});
    else
        add({"debug=0", "verb=10"});
    add({"angle_meshs=8.0", "angle_meshc=8.0"});
    if (member == Member::OfKind || member == Member::Discrete)
        add({"merge_edges=1", "remove_tiny_edges=1", "manifold_geometry=1", "closed_geometry=1"});
    // The caller turns `elementQ` on for physical mode 1 alone, so this entry shows up in those
    // runs only.
    if (elementQ && !gts) add({"element=q1.0"});
    // The computation closes the sequence: a parameter set after it would make the logs differ.
    add({"compute"});
    return out;
}

// The area of `count` and a half equilateral triangles with side h. The extra half keeps a
// truncated estimate at exactly `count` despite rounding: for 100001 and h = 2 the quotient is
// 100001.5.
double AreaFor(int count, double h) { return (count + 0.5) * std::sqrt(3.0) / 4.0 * h * h; }

// Filled by the call hooks of the edge test, which clears both before each run.
std::vector<int> g_VertexCounts;
std::vector<double> g_VertexParams;

}  // namespace

TEST(LegacyOlderDrivers, ParameterSequencesFollowTheMemberTable) {
    for (Member member : kMembers) {
        for (int geom : {0, 1}) {
            for (int phys : {0, 1, 2, 3}) {
                const bool elementQ = phys == 1;
                SCOPED_TRACE(std::string(Name(member)) + " geom " + std::to_string(geom) +
                             " phys " + std::to_string(phys));
                DriverModel model;
                // A box has six faces, and the drivers refuse an object whose face area list does
                // not have one entry for each face.
                model.Add(Box10())->m_FaceAreaList.SetSize(6);
                SessionRecorder recorder;
                g_ComputeScript.realCompute = false;  // the parameters are what is looked at
                GtsSurface* surface = RunMember(member, model, {geom, phys, 2.0, 1.3}, elementQ);
                // The faces are visited while the surface still holds them; destroying it first
                // would leave nothing valid to walk over.
                if (surface != nullptr) {
                    gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
                    gts_object_destroy(GTS_OBJECT(surface));
                }
                EXPECT_EQ(g_SessionLog, ExpectedCalls(member, geom, phys, elementQ));
            }
        }
    }
}

// "memory" is twice the largest face estimate (doubled first for geometric mode 1) above
// 100000; a face record below h lowers "hphymin", an edge record does not.
TEST(LegacyOlderDrivers, MemoryAndSmallestSize) {
    // `largest` is the triangle estimate of the largest face, and `head` is only the start of the
    // parameter sequence, since the rest is covered by the sequence test.
    struct Case {
        int largest, geom;
        double faceSize, edgeSize;  // 0: no record
        Strings head;
    };
    // The limit is strict: 100000 sets no memory, 100001 sets 2 * 100001 = 200002. In geometric
    // mode 1, 50001 first becomes 100002, which is above the limit, and then 200004; in mode 0 the
    // same 50001 stays below it. A face size of 1.5 gives 1.5 / 10 = 0.15 as the smallest size.
    const Case cases[] = {
        {100000, 0, 0, 0, {"hphymin=0.200000"}},
        {100001, 0, 0, 0, {"memory=200002", "hphymin=0.200000"}},
        {50001, 1, 0, 0, {"memory=200004", "hphymin=0.200000"}},
        {50001, 0, 0, 0, {"hphymin=0.200000"}},
        {10, 0, 1.5, 0, {"hphymin=0.150000"}},
        {10, 0, 0, 0.5, {"hphymin=0.200000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.largest) + " " + std::to_string(c.faceSize));
        DriverModel model;
        CSurfaceData* object = model.Add(Box10());
        // One large face decides the estimate. The five faces of area 1 only bring the list to the
        // six entries a box needs.
        object->m_FaceAreaList.Add(AreaFor(c.largest, 2.0));
        for (int k = 0; k < 5; ++k) object->m_FaceAreaList.Add(1.0);
        // The second and third arguments are the face and the edge, with -1 for the one that is
        // not named.
        if (c.faceSize > 0) AssignSize(0, 2, -1, c.faceSize);
        if (c.edgeSize > 0) AssignSize(0, -1, 3, c.edgeSize);
        SessionRecorder recorder;
        RunMember(Member::Object, model, {c.geom, 0, 2.0, 1.3});
        const Strings params = SessionRecorder::Params();
        // The range built on the next line takes `head.size()` entries, so a shorter log must stop
        // the test here instead of running past its end.
        ASSERT_GE(params.size(), c.head.size());
        EXPECT_EQ(Strings(params.begin(), params.begin() + c.head.size()), c.head);
        EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
    }
}

// Mould blocks, channels and heaters, and objects without a shape, are left alone: not even
// the log is opened. Objects whose tables do not fit are left alone with one log line.
TEST(LegacyOlderDrivers, FilterAndUnfitObjectsLeaveEverythingAsItWas) {
    // The run's log goes into the exchange folder, which the drivers do not make.
    std::filesystem::create_directories(
        win::NativePath(CCADFileExchange::ExchangeFolderPath('c').GetString()));
    const std::string log =
        win::NativePath(CCADFileExchange::ExchangeFilePath('c', L"test.txt").GetString());
    // The first three are turned away by their code. The last has a code that is meshed elsewhere
    // in these tests, and is turned away only because its shape index is set to -1 below.
    for (int code : {2, 1, 201, -1}) {
        SCOPED_TRACE(code);
        // A log left by an earlier run would make the check for a missing file fail.
        std::remove(log.c_str());
        DriverModel model;
        CSurfaceData* object = model.Add(Box10(), code);
        object->m_FaceAreaList.SetSize(6);
        if (code == -1) object->m_ShapeIndex = -1;
        RunMember(Member::Object, model, {0, 0, 2.0, 1.3});
        // This is the state the object had before the run, so the driver has not touched it.
        EXPECT_EQ(object->m_State, CSurfaceData::kPlainMesh);
        EXPECT_FALSE(std::ifstream(log).good());
        EXPECT_TRUE(model.LogLines().empty());
    }
    CCADFileExchange().RemoveExchangeFolder('c');
    struct Unfit {
        int areas, face, edge;
        const char* what;
    };
    // A box has 6 faces and 12 edges, so face 7 and edge 13 are the first numbers out of range.
    // The first row is one area short and names nothing.
    const Unfit unfit[] = {{5, -1, -1, "5 face areas for 6 faces"},
                           {6, 7, -1, "names face 7"},
                           {6, -1, 13, "names edge 13"}};
    for (const Unfit& u : unfit) {
        SCOPED_TRACE(u.what);
        DriverModel model;
        CSurfaceData* object = model.Add(Box10());
        object->m_FaceAreaList.SetSize(u.areas);
        if (u.face != -1 || u.edge != -1) AssignSize(0, u.face, u.edge, 1.0);
        // Set to meshed beforehand, so a driver that resets the object before it checks the tables
        // would be caught.
        object->m_State = CSurfaceData::kCadMeshed;
        RunMember(Member::Object, model, {0, 0, 2.0, 1.3});
        EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
        const Strings lines = model.LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(u.what), std::string::npos) << lines[0];
        // A refused run must also leave the global tables empty, or they would leak into the next
        // case.
        ExpectEmptyWorkingState();
    }
}

// The discrete members pass an edge through its required points: each distinct point is a
// vertex, and a piece of at least 2 h between neighbours is cut into trunc(L / h) arcs.
TEST(LegacyOlderDrivers, EdgeDiscretisationPassesThroughRequiredPoints) {
    // The first edge of the first face is the one the points below name as face 1, edge 1, so its
    // parameter range applies to them.
    const TopoDS_Shape box = Box10();
    TopExp_Explorer firstFace(box, TopAbs_FACE);
    TopExp_Explorer firstEdge(firstFace.Current(), TopAbs_EDGE);
    double f = 0.0, l = 0.0;
    BRep_Tool::Range(TopoDS::Edge(firstEdge.Current()), f, l);
    // The edge is a straight 10 mm line whose parameter is its length, so the middle leaves 5 mm
    // on each side.
    const double mid = (f + l) / 2.0;
    struct Case {
        const char* name;
        std::vector<double> params;
        int vertices;
    };
    // With h = 2 each 5 mm half gives trunc(2.5) = 2 arcs, so 4 arcs and 5 vertices; the repeated
    // point adds none. The count of 8 for the point beyond the end fits 12 mm from the start to
    // that point in 6 arcs, then 2 mm back to the edge's end in 1 arc, which makes 7 arcs.
    const Case cases[] = {
        {"one point in the middle: 2.5 h each side", {mid}, 5},
        {"the same point twice", {mid, mid}, 5},
        {"a point beyond the end still a vertex", {l + 2.0}, 8},
        {"no point: no discretisation", {}, 0},
    };
    for (Member member : {Member::Discrete, Member::DiscreteSized}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(member)) + ": " + c.name);
            DriverModel model;
            model.Add(box)->m_FaceAreaList.SetSize(6);
            for (double t : c.params) {
                FacetorRestrictPt p;
                p.t = t, p.FaceNumber = 1, p.EdgeNumber = 1, p.Kind = 1;
                // Points are matched by the object's shape index, not by its position in the
                // model.
                p.ObjectIndex = model.objects[0]->m_ShapeIndex;
                FacetorRestrictPtTable.Add(p);
            }
            LegacyFacetorCalls calls;
            // Both hooks record and then pass the call on with its result, so the mesher still
            // gets the real discretisation.
            calls.SetVertexCount = [](lattix_dcad_edge_discretization_t* d, int n) {
                g_VertexCounts.push_back(n);
                return lattix_dcad_edge_discretization_set_vertex_count(d, n);
            };
            calls.SetVertexCoordinates = [](lattix_dcad_edge_discretization_t* d, int i, double t,
                                            const double* uv, const double* xyz) {
                g_VertexParams.push_back(t);
                return lattix_dcad_edge_discretization_set_vertex_coordinates(d, i, t, uv, xyz);
            };
            LegacyFacetorCallsScope seam(calls);
            g_VertexCounts.clear();
            g_VertexParams.clear();
            RunMember(member, model, {0, 1, 2.0, 1.3});
            // Without required points the driver must not discretise the edge at all, so there are
            // no parameters to look at.
            if (c.vertices == 0) {
                EXPECT_TRUE(g_VertexCounts.empty());
                continue;
            }
            // A single entry means that one edge was discretised once; the other edges of the box
            // are not set.
            EXPECT_EQ(g_VertexCounts, std::vector<int>{c.vertices});
            // Compared exactly: a required point's parameter must reach the mesher unchanged,
            // including the one beyond the edge's end.
            for (double t : c.params)
                EXPECT_NE(std::find(g_VertexParams.begin(), g_VertexParams.end(), t),
                          g_VertexParams.end());
        }
    }
}

// Each member on a box through the real mesher.
TEST(LegacyOlderDrivers, EveryMemberMeshesABoxClosed) {
    for (Member member : kMembers) {
        SCOPED_TRACE(Name(member));
        DriverModel model;
        model.Add(Box10())->m_FaceAreaList.SetSize(6);
        // Physical mode 1 with h = 3; no calls are replaced here, so the result is a real mesh.
        GtsSurface* surface = RunMember(member, model, {0, 1, 3.0, 1.2});
        if (member == Member::ShapeToGts || member == Member::ShapeWithPoints) {
            ASSERT_NE(surface, nullptr);
            EXPECT_TRUE(gts_surface_is_closed(surface));
            gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
            gts_object_destroy(GTS_OBJECT(surface));
        } else if (member == Member::Patch) {
            // The patch leaves its triangles in this global slot, three node entries for each
            // triangle.
            EXPECT_GT(LegacyShapeMeshArrays.TriangleCount, 0);
            EXPECT_EQ(LegacyShapeMeshArrays.Triangles.size(),
                      3 * static_cast<size_t>(LegacyShapeMeshArrays.TriangleCount));
            // The test takes the result over and has to empty the slot itself.
            LegacyShapeMeshArrays = LegacyObjectSlot();
        } else {
            // A reference to the model's slot, so that the object BuildRelationship returns is
            // stored back where the model keeps it.
            CSurfaceData*& object = model.objects[0];
            EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
            object = m_DataSurfaceTool.BuildRelationship(false, object, false);
            EXPECT_TRUE(IsClosed(object));
        }
        ExpectEmptyWorkingState();
    }
}

// Objects of a kind: heaters are a kind of their own; the switch is cleared for two objects.
TEST(LegacyOlderDrivers, ObjectsOfKindTakeTheirKindsGroup) {
    // Codes 201 and 203 are heaters and 1 is a channel. A run for kind 3 must take the first two
    // and leave the third unmeshed.
    DriverModel model;
    model.Add(Box10(), 201)->m_FaceAreaList.SetSize(6);
    model.Add(Box10(), 203)->m_FaceAreaList.SetSize(6);
    model.Add(Box10(), 1)->m_FaceAreaList.SetSize(6);
    // Only the fourth group has a size, so a logged 4.0 cannot have come from another kind's
    // group.
    const LegacySizingGroup none, heaters{0, 1, 4.0, 1.2};
    SessionRecorder recorder;
    COCCGeometry().FacetorOldMeshObjectsOfKind(model.objects, none, none, none, heaters, 3, 'c',
                                               false);
    EXPECT_EQ(model.objects[0]->m_State, CSurfaceData::kCadMeshed);
    EXPECT_EQ(model.objects[1]->m_State, CSurfaceData::kCadMeshed);
    EXPECT_NE(model.objects[2]->m_State, CSurfaceData::kCadMeshed);
    EXPECT_FALSE(MendpassFlag);
    // Once for each heater: the group is applied to both objects, not just to the first.
    EXPECT_EQ(std::count(g_SessionLog.begin(), g_SessionLog.end(), "hphydef=4.000000"), 2);
}

namespace {

std::vector<int> g_PointTags;

// Notes the tag and passes the call on, so the number of entries tells how many points the driver
// tagged.
int RecordPointTag(lattix_cad_point_t* point, int tag) {
    g_PointTags.push_back(tag);
    return lattix_cad_point_set_tag(point, tag);
}

}  // namespace

// Face points: the required points of the object's shape first, then its point assignments,
// except one within h / 100 of a required point of the same face.
TEST(LegacyOlderDrivers, PointAssignmentNearARequiredPointGivesNoPoint) {
    // `tags` has one entry for each point expected to reach the mesher.
    struct Case {
        double offset;
        std::vector<int> tags;
    };
    // At 0.019 the assignment is dropped and the required point alone is tagged; at 0.021 both
    // are, each with tag 0.
    const Case cases[] = {{0.019, {0}}, {0.021, {0, 0}}};  // h / 100 = 0.02
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        DriverModel model;
        model.Add(Box10())->m_FaceAreaList.SetSize(6);
        // Face 1 of the box is the plane x = 0: (u, v) = (y, z) up to orientation.
        FacetorRestrictPt p;
        p.x = 0.0, p.y = 5.0, p.z = 5.0, p.u = 5.0, p.v = 5.0;
        // Kind 2 marks a point on a face, where the edge test uses kind 1 for a point on an edge.
        p.FaceNumber = 1, p.Kind = 2, p.ObjectIndex = model.objects[0]->m_ShapeIndex;
        FacetorRestrictPtTable.Add(p);
        AssignTriangleSize a;
        a.ObjectIndex = 0, a.Size = 1.0;
        // Moved along y only, so the distance to the required point is exactly `offset`.
        a.Point[0] = 0.0, a.Point[1] = 5.0 + c.offset, a.Point[2] = 5.0;
        // These parameters are far from the required point's (5, 5), yet the first case still
        // expects the assignment to be dropped: nearness has to be judged by the position in
        // space, not by the parameters.
        a.PointParams[1] = 4.0, a.PointParams[2] = 4.0;
        a.HostRefs[1] = 1, a.HostRefs[2] = 0, a.HostRefs[3] = 2;
        AssignTriangleSizeTable.Add(a);
        LegacyFacetorCalls calls;
        calls.PointSetTag = RecordPointTag;
        LegacyFacetorCallsScope seam(calls);
        // The tags are global and would otherwise carry over from the previous case.
        g_PointTags.clear();
        RunMember(Member::Object, model, {0, 1, 2.0, 1.3});
        EXPECT_EQ(g_PointTags, c.tags);
    }
}
