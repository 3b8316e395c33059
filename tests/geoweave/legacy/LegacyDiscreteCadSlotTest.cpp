// The two slot members of the runs over a discrete CAD: their parameters for every size mode,
// the objects they leave alone, the pruning of the located points, and whole runs through the
// mesher.
#include <filesystem>
#include <set>

#include "DiscreteCadFixture.h"

using namespace discrete_cad_test;

namespace {

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The slot members' parameters after the size parameters, for geometric flag `geomFlag`.
std::vector<std::string> SlotTail(int geomFlag) {
    return {geomFlag == 0 ? "geometric_size_mode=none" : "geometric_size_mode=global",
            "gradation=1.100000",
            "debug=0",
            "verb=1",
            "remove_nano_edges=0",
            "remove_slivers=0",
            "force_bad_surface_element_removal=1",
            "bad_surface_element_aspect_ratio=8",
            "tags=ignore",
            "respect_geometry=1",
            "respect_topology=0",
            "create_tag_on_collision=1",
            "merge_edges=1",
            "remove_tiny_edges=1",
            "manifold_geometry=1",
            "closed_geometry=1",
            "compute"};
}

}  // namespace

// Physical modes 0 to 3 and geometric flags 0 and 1 on a 10 mm box with h = 2 and no
// assignments: the slot member's "size_min" is 0.3 h in mode 1 and h in mode 2, the pruning
// member's the box diagonal / 1000 in mode 2.
TEST(LegacyDiscreteCadSlot, ParametersForEverySizeMode) {
    const std::vector<std::string> global = {"physical_size_mode=global",
                                             "global_physical_size=2.000000"};
    const std::vector<std::string> maps = {"data_set_sizemap", "data_set_sizemap"};
    struct Case {
        int physMode, geomFlag;
        std::vector<std::string> slot, pruned;  // the size parameters
    };
    const Case cases[] = {
        {0, 0, global, global},
        {0, 1, global, global},
        {1, 0, Join({maps, {"size_min=2.000000", "physical_size_mode=local"}}),
         Join({maps, {"size_min=0.017321", "physical_size_mode=local"}})},
        {1, 1, Join({{"size_min=0.600000"}, global}), Join({{"size_min=0.600000"}, global})},
        {2, 0, Join({maps, {"size_min=2.000000", "physical_size_mode=local"}}),
         Join({maps, {"size_min=0.017321", "physical_size_mode=local"}})},
        {2, 1, Join({maps, {"size_min=2.000000", "physical_size_mode=local"}}),
         Join({maps, {"size_min=0.017321", "physical_size_mode=local"}})},
        {3, 0, {}, {}},
        {3, 1, {}, {}},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        for (Member member : {Member::Slot, Member::Pruned}) {
            SCOPED_TRACE(std::string(Name(member)) + " " + std::to_string(c.physMode) + " " +
                         std::to_string(c.geomFlag));
            DiscreteCadModel model;
            ScriptedRun run;
            RunArgs r;
            r.physMode = c.physMode, r.geomFlag = c.geomFlag;
            RunMember(member, model, r);
            EXPECT_EQ(g_SessionLog,
                      Join({member == Member::Slot ? c.slot : c.pruned, SlotTail(c.geomFlag)}));
            EXPECT_FALSE(MendpassFlag);
        }
    }
}

// With a face assignment of 0.5 and an edge assignment of 1.0: the slot member takes the
// smallest assignment, the pruning member 0.3 x its face sizes in mode 1 and the smallest of
// diagonal, h and applied sizes in mode 2.
TEST(LegacyDiscreteCadSlot, MinimumSizeFollowsTheAssignments) {
    struct Case {
        Member member;
        int physMode, geomFlag;
        const char* want;
    };
    const Case cases[] = {
        {Member::Slot, 1, 1, "size_min=0.500000"},
        {Member::Slot, 2, 0, "size_min=0.500000"},
        {Member::Pruned, 1, 1, "size_min=0.150000"},
        {Member::Pruned, 2, 0, "size_min=0.017321"},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.member)) + " " + std::to_string(c.physMode));
        DiscreteCadModel model;
        AssignTriangleSizeTable.Add(SizeAssignment(DiscreteCadModel::kObject, 1, -1, 0.5));
        AssignTriangleSizeTable.Add(SizeAssignment(DiscreteCadModel::kObject, -1, 1, 1.0));
        ScriptedRun run;
        RunArgs r;
        r.physMode = c.physMode, r.geomFlag = c.geomFlag;
        RunMember(c.member, model, r);
        std::vector<std::string> sizeMin;
        for (const std::string& p : SessionRecorder::Params())
            if (p.rfind("size_min=", 0) == 0) sizeMin.push_back(p);
        EXPECT_EQ(sizeMin, std::vector<std::string>{c.want});
    }
}

// Out of memory or without a CAD shape: both members leave the object alone; an invisible
// object only the slot member leaves alone.
TEST(LegacyDiscreteCadSlot, GateLeavesObjectsAlone) {
    struct Case {
        const char* what;
        void (*set)(CSurfaceData*);
        bool prunedMeshes;
    };
    const Case cases[] = {
        {"out of memory", [](CSurfaceData* o) { o->m_bOutOfMemory = 1; }, false},
        {"no CAD shape", [](CSurfaceData* o) { o->m_ShapeIndex = -1; }, false},
        {"invisible", [](CSurfaceData* o) { o->m_bVisible = 0; }, true},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        for (Member member : {Member::Slot, Member::Pruned}) {
            SCOPED_TRACE(std::string(Name(member)) + ": " + c.what);
            std::filesystem::remove(host.LogPath());
            DiscreteCadModel model;
            c.set(model.object());
            SessionRecorder recorder;
            RunMember(member, model);
            const bool meshed = member == Member::Pruned && c.prunedMeshes;
            EXPECT_EQ(model.StaleMeshKept(), !meshed);
            EXPECT_EQ(!g_SessionLog.empty(), meshed);
            EXPECT_EQ(std::filesystem::exists(host.LogPath()), meshed);
            if (meshed) {
                EXPECT_EQ(model.object()->m_State, CSurfaceData::kCadMeshed);
            }
            ExpectEmptyWorkingState();
        }
    }
}

// The pruning member removes for good the located points on its assigned faces, then those on
// their edges and on its assigned edges, keeping the order of the rest; without a face
// assignment of its own object nothing goes.
TEST(LegacyDiscreteCadSlot, PruningRemovesLocatedPointsOfAssignedFacesAndEdges) {
    surfacemesh_test::HostScope host;
    const int object = DiscreteCadModel::kObject;
    // 0: a face assignment (face 1) and an edge assignment; 1: the edge assignment only;
    // 2: the face assignment belongs to another object.
    for (int setup : {0, 1, 2}) {
        SCOPED_TRACE(setup);
        DiscreteCadModel model;
        const legacy_internal::LocalEdgeWalk walk = legacy_internal::WalkLocalEdges(model.shape);
        std::set<int> face1Edges;
        for (TopExp_Explorer e(walk.Faces(1), TopAbs_EDGE); e.More(); e.Next())
            face1Edges.insert(walk.Edges.FindIndex(e.Current()));
        int other = 1;  // the first local edge that face 1 lacks
        while (face1Edges.count(other) != 0) ++other;
        struct Record {
            int face, edge;
            bool kept;  // with setup 0
        };
        const Record records[] = {
            {1, 0, false},                    // on the assigned face
            {3, *face1Edges.begin(), false},  // on an edge of the assigned face
            {4, other, false},                // on the assigned edge
            {5, 0, true},
            {2, 0, true},
        };
        for (const Record& r : records) {
            FacetorRestrictPt p = FacePoint(7, r.face, 1, 1);
            p.EdgeNumber = r.edge;
            FacetorRestrictPtTable2.Add(p);
        }
        if (setup != 1)
            AssignTriangleSizeTable.Add(SizeAssignment(setup == 0 ? object : 0, 1, -1, 1.0));
        AssignTriangleSizeTable.Add(SizeAssignment(object, -1, other, 1.0));
        ScriptedRun run;
        RunMember(Member::Pruned, model);
        std::vector<int> faces, want;
        for (const FacetorRestrictPt& p : FacetorRestrictPtTable2) faces.push_back(p.FaceNumber);
        for (const Record& r : records)
            if (setup != 0 || r.kept) want.push_back(r.face);
        EXPECT_EQ(faces, want);
    }
}

// A box through the mesher with a located point on an edge: both members give state 2 with a
// vertex there; the slot member builds relations and marks the mesher's edge nodes, the
// pruning member neither.
TEST(LegacyDiscreteCadSlot, BoxMeshedThroughLocatedPoints) {
    surfacemesh_test::HostScope host;
    for (Member member : {Member::Slot, Member::Pruned}) {
        SCOPED_TRACE(Name(member));
        DiscreteCadModel model;
        const FirstEdge e(model.shape);
        const FacetorRestrictPt onEdge = EdgePoint(
            DiscreteCadModel::kObject, 1, 1, e.first + 0.37 * (e.last - e.first), 1.0f, e.curve);
        FacetorRestrictPtTable2.Add(onEdge);
        RunArgs r;
        r.size = 2.5;
        RunMember(member, model, r);
        CSurfaceData* object = model.object();
        EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
        ASSERT_FALSE(object->m_FaceArray.empty());
        bool edgeVertex = false;
        int marked = 0;
        for (CVertexData* node : object->m_VertexArray) {
            const gp_Pnt p(node->m_Position.x, node->m_Position.y, node->m_Position.z);
            edgeVertex |= p.Distance(gp_Pnt(onEdge.x, onEdge.y, onEdge.z)) < 1e-4;
            marked += node->m_OnFacetorEdge;
        }
        EXPECT_TRUE(edgeVertex);
        if (member == Member::Slot) {
            EXPECT_TRUE(IsClosed(object));
            EXPECT_GT(marked, 0);
        } else {
            EXPECT_EQ(marked, 0);
            EXPECT_TRUE(object->m_VertexArray[0]->m_EdgeArray.empty());
            model.objects[DiscreteCadModel::kObject] =
                m_DataSurfaceTool.BuildRelationship(false, object, false);
            EXPECT_TRUE(IsClosed(model.object()));
        }
        EXPECT_EQ(FacetorRestrictPtTable2.GetSize(), 1);
        ExpectEmptyWorkingState();
    }
}
