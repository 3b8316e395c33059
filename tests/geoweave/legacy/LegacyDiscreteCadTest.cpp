// What the three runs over a discrete CAD share: discretisations through required points, the
// records each member selects, CAD point ids, extremities, the size tables, the memory
// parameter and the objects refused before anything changes.
#include <BRep_Builder.hxx>
#include <Geom_Line.hxx>
#include <TopoDS_Compound.hxx>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "DiscreteCadFixture.h"
#include "hostview/HostView.h"

using namespace discrete_cad_test;

namespace {

void ExpectParameters(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

}  // namespace

TEST(LegacyDiscreteCad, DiscretisationThroughRequiredPoints) {
    // A line along x: the parameter is the arc length.
    Handle(Geom_Curve) line = new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0));
    struct Case {
        const char* what;
        double last;
        std::vector<double> params;
        double merge, threshold, size;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"edge shorter than its size", 10, {4}, 0.1, 1.32, 20, {4}},
        {"2.5 sizes each side: thirds",
         20,
         {10},
         0.1,
         1.32,
         4,
         {10 / 3.0, 20 / 3.0, 10, 40 / 3.0, 50 / 3.0}},
        {"1.25 sizes each side under 1.32: whole", 10, {5}, 0.1, 1.32, 4, {5}},
        {"1.25 sizes each side under 1.2: halves", 10, {5}, 0.01, 1.2, 4, {2.5, 5, 7.5}},
        {"closer than the merge radius: the smaller", 10, {5.05, 5}, 0.1, 1.32, 100, {5}},
        {"farther than the merge radius: both", 10, {5, 5.15}, 0.1, 1.32, 100, {5, 5.15}},
        {"one parameter twice", 10, {5, 5}, 0.0, 1.32, 100, {5}},
        {"out of order", 10, {7, 3}, 0.1, 1.32, 100, {3, 7}},
        {"outside the range: kept, no side cut", 10, {-2}, 0.1, 1.32, 1, {-2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectParameters(legacy_internal::ParametersThroughRequiredPoints(
                             line, 0.0, c.last, c.params, c.merge, c.threshold, c.size),
                         c.want);
    }
}

// Each member discretises local edge 1 of face 1 through its own records with its own merge
// divisor and split threshold; a record keyed to another object number is not the member's.
TEST(LegacyDiscreteCad, EachMemberDiscretisesThroughItsRecords) {
    struct Case {
        Member member;
        double size;
        std::vector<double> params;  // from the edge's first parameter
        bool located;                // the records in the located table
        int object;                  // -1: the member's own number, else this one
        std::vector<double> want;    // interior parameters, from the first parameter
    };
    const Case cases[] = {
        {Member::Object, 4, {5}, false, -1, {5}},
        {Member::Slot, 4, {5}, false, -1, {2.5, 5, 7.5}},
        {Member::Pruned, 4, {5}, false, -1, {2.5, 5, 7.5}},
        {Member::Object, 100, {5, 5.05}, false, -1, {5}},
        {Member::Slot, 100, {5, 5.05}, false, -1, {5, 5.05}},
        {Member::Slot, 100, {5, 5.005}, false, -1, {5}},
        {Member::Pruned, 100, {5, 5.005}, false, -1, {5}},
        {Member::Object, 100, {-2}, false, -1, {-2}},
        // Located points: the slot member's of its own object, the pruning member's of any.
        {Member::Object, 100, {5}, true, -1, {}},
        {Member::Slot, 100, {5}, true, -1, {5}},
        {Member::Slot, 100, {5}, true, 7, {}},
        {Member::Pruned, 100, {5}, true, 7, {5}},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.member)) + " size " + std::to_string(c.size));
        DiscreteCadModel model;
        const FirstEdge e(model.shape);
        const int own = PointKey(c.member, model);
        // A decoy under the other member kind's number, which this member must not take.
        const int decoy = c.member == Member::Object ? DiscreteCadModel::kObject : model.shapeIndex;
        for (double p : c.params) {
            const int object = c.object >= 0 ? c.object : own;
            (c.located ? FacetorRestrictPtTable2 : FacetorRestrictPtTable)
                .Add(EdgePoint(object, 1, 1, e.first + p, 1.0f, e.curve));
        }
        if (!c.located)
            FacetorRestrictPtTable.Add(EdgePoint(decoy, 1, 1, e.first + 8, 1.0f, e.curve));
        ScriptedRun run;
        DescriptionRecorder recorder;
        RunArgs r;
        r.size = c.size;
        RunMember(c.member, model, r);
        if (c.want.empty()) {
            EXPECT_TRUE(g_Discretisations.empty());
            continue;
        }
        std::vector<double> want = {e.first};
        for (double p : c.want) want.push_back(e.first + p);
        want.push_back(e.last);
        // Located points name no face: both uses of the edge take them.
        ASSERT_EQ(g_Discretisations.size(), c.located ? 2u : 1u);
        for (const std::vector<double>& d : g_Discretisations) ExpectParameters(d, want);
    }
}

// CAD point ids start above the shape's vertex visits and run on across faces and across both
// kinds of points; each member reads its own tables in its own order.
TEST(LegacyDiscreteCad, FacePointsTakeIdsAboveTheVertexVisits) {
    struct Case {
        Member member;
        std::vector<double> wantU;  // the points' u in id order
    };
    const Case cases[] = {
        {Member::Object, {1, 4}},
        {Member::Slot, {2, 5, 4}},
        {Member::Pruned, {2, 3, 4}},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.member));
        DiscreteCadModel model;
        const int shape = model.shapeIndex, object = DiscreteCadModel::kObject;
        FacetorRestrictPtTable.Add(FacePoint(shape, 1, 1, 1));
        FacetorRestrictPtTable.Add(FacePoint(object, 1, 5, 5));
        FacetorRestrictPtTable2.Add(FacePoint(object, 1, 2, 2));
        FacetorRestrictPtTable2.Add(FacePoint(7, 1, 3, 3));
        AssignTriangleSizeTable.Add(VertexAssignment(object, 2, 4, 4));
        ScriptedRun run;
        DescriptionRecorder recorder;
        RunMember(c.member, model);
        const int n = VertexVisits(model.shape);
        ASSERT_EQ(g_CadPoints.size(), c.wantU.size());
        for (size_t k = 0; k < c.wantU.size(); ++k) {
            EXPECT_EQ(g_CadPoints[k].id, n + 1 + static_cast<int>(k));
            EXPECT_EQ(g_CadPoints[k].tag, g_CadPoints[k].id);
            EXPECT_EQ(g_CadPoints[k].u, c.wantU[k]);
            EXPECT_EQ(g_CadPoints[k].v, c.wantU[k]);
        }
    }
}

// Vertex-size points only without geometric sizing or with local sizes.
TEST(LegacyDiscreteCad, VertexSizePointsFollowTheSizeModes) {
    surfacemesh_test::HostScope host;
    for (auto [geomFlag, physMode, want] : {std::tuple{0, 0, 1u}, {1, 2, 1u}, {1, 1, 0u}}) {
        SCOPED_TRACE(std::to_string(geomFlag) + " " + std::to_string(physMode));
        DiscreteCadModel model;
        AssignTriangleSizeTable.Add(VertexAssignment(DiscreteCadModel::kObject, 2, 4, 4));
        ScriptedRun run;
        DescriptionRecorder recorder;
        RunArgs r;
        r.geomFlag = geomFlag, r.physMode = physMode;
        RunMember(Member::Object, model, r);
        EXPECT_EQ(g_CadPoints.size(), want);
    }
}

// The object member declares both ends of every edge use by the edge's own vertex order and
// tags them; the slot members set the ends of the use only.
TEST(LegacyDiscreteCad, ExtremitiesOfEachMember) {
    surfacemesh_test::HostScope host;
    for (Member member : {Member::Object, Member::Slot}) {
        SCOPED_TRACE(Name(member));
        DiscreteCadModel model;
        ScriptedRun run;
        DescriptionRecorder recorder;
        RunMember(member, model);
        const size_t uses = 24;  // four edges on each of six faces
        if (member != Member::Object) {
            ASSERT_EQ(g_Extremities.size(), uses);
            for (const std::string& call : g_Extremities) EXPECT_EQ(call.rfind("ends ", 0), 0u);
            continue;
        }
        ASSERT_EQ(g_Extremities.size(), 4 * uses);
        std::set<int> ids;
        size_t use = 0;
        for (TopExp_Explorer f(model.shape, TopAbs_FACE); f.More(); f.Next()) {
            for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next(), ++use) {
                const std::string* call = &g_Extremities[4 * use];
                int a = 0, b = 0;
                ASSERT_EQ(std::sscanf(call[2].c_str(), "ends %d %d", &a, &b), 2) << call[2];
                const std::string ab = std::to_string(a) + " " + std::to_string(b);
                EXPECT_EQ(call[0], "vertex " + std::to_string(a));
                EXPECT_EQ(call[1], "vertex " + std::to_string(b));
                EXPECT_EQ(call[3], "tags " + ab);
                // The first end is declared at the start of the edge's own parameter range,
                // whichever way the face uses it.
                double first = 0.0, last = 0.0;
                Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last);
                EXPECT_LT(g_VertexPoints[a].Distance(curve->Value(first)), 1e-9);
                EXPECT_LT(g_VertexPoints[b].Distance(curve->Value(last)), 1e-9);
                ids.insert(a);
                ids.insert(b);
            }
        }
        EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));  // the run's own, one a corner
    }
}

// The face size table has one entry per face id, so that a face visited twice reads its own
// size; the edge table one per described edge; physical mode 1 without geometric sizing sets
// every size back to h.
TEST(LegacyDiscreteCad, SizeTablesFollowTheIds) {
    surfacemesh_test::HostScope host;
    // The box's faces with face 1 listed again: seven face ids over six faces.
    TopoDS_Compound twice;
    BRep_Builder builder;
    builder.MakeCompound(twice);
    const TopoDS_Shape box = Box10();
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) builder.Add(twice, f.Current());
    builder.Add(twice, TopExp_Explorer(box, TopAbs_FACE).Current());
    for (auto [geomFlag, physMode] : {std::pair{1, 2}, {0, 1}}) {
        SCOPED_TRACE(physMode);
        DiscreteCadModel model(twice);
        const int object = DiscreteCadModel::kObject;
        AssignTriangleSizeTable.Add(SizeAssignment(object, 1, -1, 1.0));
        AssignTriangleSizeTable.Add(SizeAssignment(object, 6, -1, 1.5));
        AssignTriangleSizeTable.Add(SizeAssignment(object, -1, 1, 0.5));
        ScriptedRun run;
        SnapshotAtCompute snapshot;
        RunArgs r;
        r.geomFlag = geomFlag, r.physMode = physMode;
        RunMember(Member::Object, model, r);
        ASSERT_TRUE(g_Snapshot.taken);
        if (physMode == 1) {
            EXPECT_EQ(g_Snapshot.faceSizes, std::vector<double>(7, 2.0));
            EXPECT_EQ(g_Snapshot.edgeSizes, std::vector<double>(12, 2.0));
            continue;
        }
        EXPECT_EQ(g_Snapshot.faceSizes, (std::vector<double>{1.0, 2, 2, 2, 2, 1.5, 1.0}));
        ASSERT_EQ(g_Snapshot.edgeSizes.size(), 12u);
        // Edge 1 of the edge map: 0.5; the others of face 6: 1.5; the others of face 1: 1.0.
        const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[model.shapeIndex];
        auto onFace = [&](int face, const TopoDS_Shape& edge) {
            for (TopExp_Explorer e(faces(face), TopAbs_EDGE); e.More(); e.Next())
                if (e.Current().IsSame(edge)) return true;
            return false;
        };
        const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[model.shapeIndex];
        std::map<double, int> counts;
        for (double s : g_Snapshot.edgeSizes) ++counts[s];
        int on1 = 0, on6 = 0;  // a later face assignment wins on a shared edge
        for (int i = 2; i <= edges.Extent(); ++i) {
            on1 += onFace(1, edges(i)) && !onFace(6, edges(i)) ? 1 : 0;
            on6 += onFace(6, edges(i)) ? 1 : 0;
        }
        EXPECT_EQ(counts[0.5], 1);
        EXPECT_EQ(counts[1.5], on6);
        EXPECT_EQ(counts[1.0], on1);
        EXPECT_EQ(counts[2.0], 12 - 1 - on6 - on1);
    }
}

// "memory" is twice the estimate (doubled first with geomFlag 1) once it passes 100000.
TEST(LegacyDiscreteCad, MemoryParameterFromTheEstimate) {
    struct Case {
        int geomFlag;
        int estimate;
        const char* want;  // null: no "memory"
    };
    const Case cases[] = {{0, 100000, nullptr},
                          {0, 100001, "memory=200002"},
                          {1, 50000, nullptr},
                          {1, 50001, "memory=200004"}};
    surfacemesh_test::HostScope host;
    for (Member member : {Member::Object, Member::Slot}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(member)) + " " + std::to_string(c.estimate));
            DiscreteCadModel model;
            const double h = 2.0;
            CArray<double>& areas = model.object()->m_FaceAreaList;
            for (int i = 0; i < areas.GetSize(); ++i) areas[i] = 1.0;
            areas[2] = (c.estimate + 0.5) * 0.25 * std::sqrt(3.0) * h * h;
            ScriptedRun run;
            RunArgs r;
            r.geomFlag = c.geomFlag, r.size = h;
            RunMember(member, model, r);
            std::vector<std::string> memory;
            for (const std::string& p : SessionRecorder::Params())
                if (p.rfind("memory=", 0) == 0) memory.push_back(p);
            EXPECT_EQ(memory,
                      c.want ? std::vector<std::string>{c.want} : std::vector<std::string>());
        }
    }
}

// An object whose tables do not fit together is left as it was, with one log line naming the
// object and the bad number; no log, no session, no pruning.
TEST(LegacyDiscreteCad, ObjectsThatDoNotFitAreRefusedFirst) {
    struct Case {
        const char* what;
        std::function<void(DiscreteCadModel&, RunArgs&)> spoil;
        const char* named;
    };
    const int object = DiscreteCadModel::kObject;
    const Case cases[] = {
        {"short area list",
         [](DiscreteCadModel& m, RunArgs&) { m.object()->m_FaceAreaList.SetSize(5); },
         "5 face areas for 6 faces"},
        {"face beyond the map",
         [&](DiscreteCadModel&, RunArgs&) {
             AssignTriangleSizeTable.Add(SizeAssignment(object, 7, -1, 1.0));
         },
         "face 7 of 6"},
        {"face 0",
         [&](DiscreteCadModel&, RunArgs&) {
             AssignTriangleSizeTable.Add(SizeAssignment(object, 0, -1, 1.0));
         },
         "face 0 of 6"},
        {"edge beyond the map",
         [&](DiscreteCadModel&, RunArgs&) {
             AssignTriangleSizeTable.Add(SizeAssignment(object, -1, 13, 1.0));
         },
         "edge 13 of 12"},
        {"assignment size 0",
         [&](DiscreteCadModel&, RunArgs&) {
             AssignTriangleSizeTable.Add(SizeAssignment(object, 2, -1, 0.0));
         },
         "face 2 has size 0"},
        {"element size", [](DiscreteCadModel&, RunArgs& r) { r.size = -1.0; }, "size -1"},
        {"shape index", [](DiscreteCadModel& m, RunArgs&) { m.object()->m_ShapeIndex = 99; },
         "index 99"},
    };
    surfacemesh_test::HostScope host;
    for (Member member : {Member::Object, Member::Slot, Member::Pruned}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(member)) + ": " + c.what);
            DiscreteCadModel model;
            // A face assignment and a located point it would prune.
            AssignTriangleSizeTable.Add(SizeAssignment(object, 1, -1, 1.0));
            FacetorRestrictPtTable2.Add(FacePoint(object, 1, 1, 1));
            RunArgs r;
            c.spoil(model, r);
            std::filesystem::remove(host.LogPath());
            HostViewScope view;
            SessionRecorder recorder;
            RunMember(member, model, r);
            EXPECT_TRUE(model.StaleMeshKept());
            ASSERT_EQ(view.view.Count(hostview::MSG_LOG_LINE), 1);
            const std::string line = view.view.Messages()[0].text.ToUtf8();
            EXPECT_NE(line.find("object 1"), std::string::npos) << line;
            EXPECT_NE(line.find(c.named), std::string::npos) << line;
            EXPECT_TRUE(g_SessionLog.empty());
            EXPECT_FALSE(std::filesystem::exists(host.LogPath()));
            EXPECT_EQ(FacetorRestrictPtTable2.GetSize(), 1);
            EXPECT_TRUE(MendpassFlag);
            model.object()->m_ShapeIndex = model.shapeIndex;
            ExpectEmptyWorkingState();
        }
    }
}

TEST(LegacyDiscreteCad, IndexOutsideTheArrayIsLogged) {
    surfacemesh_test::HostScope host;
    DiscreteCadModel model;
    HostViewScope view;
    SessionRecorder recorder;
    COCCGeometry().MeshObjectOverDiscreteCad(model.objects, 2, model.shape, 0, 0, 2.0, 1.1, 0,
                                             false, 0, 0, 0, false, false, -1.0, false);
    ASSERT_EQ(view.view.Count(hostview::MSG_LOG_LINE), 1);
    EXPECT_NE(view.view.Messages()[0].text.ToUtf8().find("object 2"), std::string::npos);
    EXPECT_TRUE(g_SessionLog.empty());
    EXPECT_TRUE(model.StaleMeshKept());
}
