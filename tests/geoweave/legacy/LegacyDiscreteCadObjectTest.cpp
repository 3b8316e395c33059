// The object member of the runs over a discrete CAD: its parameters for every size mode and
// option, the objects it leaves alone, and whole runs through the mesher.
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiscreteCadFixture.h"
#include "trellis/SystemInfo.h"

using namespace discrete_cad_test;

namespace {

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The object member's parameters after the geometric mode, every run alike.
std::vector<std::string> ObjectTail() {
    return {"gradation=1.100000",
            "remove_nano_edges=0",
            "remove_slivers=0",
            "force_bad_surface_element_removal=1",
            "bad_surface_element_aspect_ratio=8",
            "tags=ignore",
            "merge_edges=no",
            "respect_geometry=1",
            "respect_topology=0",
            "create_tag_on_collision=1",
            "max_number_of_threads=" + std::to_string(GetNumberOfProcessors())};
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Physical modes 0 to 3 and geometric flags 0 and 1 on a 10 mm box with h = 2: "size_min" is
// 0.3 h; physical mode 1 without geometric sizing is local sizing with both maps.
TEST(LegacyDiscreteCadObject, ParametersForEverySizeMode) {
    const std::vector<std::string> global = {"physical_size_mode=global",
                                             "global_physical_size=2.000000"};
    const std::vector<std::string> maps = {"data_set_sizemap", "data_set_sizemap"};
    struct Case {
        int physMode, geomFlag;
        std::vector<std::string> sizes;  // from the size maps to the geometric mode
    };
    const Case cases[] = {
        {0, 0, Join({{"size_min=0.600000"}, global, {"geometric_size_mode=none"}})},
        {0, 1, Join({{"size_min=0.600000"}, global, {"geometric_size_mode=global"}})},
        {1, 0,
         Join({maps,
               {"size_min=0.600000", "physical_size_mode=local", "geometric_size_mode=none"}})},
        {1, 1, Join({{"size_min=0.600000"}, global, {"geometric_size_mode=global"}})},
        {2, 0,
         Join({maps,
               {"size_min=0.600000", "physical_size_mode=local", "geometric_size_mode=none"}})},
        {2, 1,
         Join({maps,
               {"size_min=0.600000", "physical_size_mode=local", "geometric_size_mode=global"}})},
        {3, 0, {"size_min=0.600000", "geometric_size_mode=none"}},
        {3, 1, {"size_min=0.600000", "geometric_size_mode=global"}},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.physMode) + " " + std::to_string(c.geomFlag));
        DiscreteCadModel model;
        ScriptedRun run;
        RunArgs r;
        r.physMode = c.physMode, r.geomFlag = c.geomFlag;
        RunMember(Member::Object, model, r);
        EXPECT_EQ(g_SessionLog, Join({{"process_3d_topology=yes", "debug=0", "verb=1"},
                                      c.sizes,
                                      ObjectTail(),
                                      {"compute"}}));
        EXPECT_FALSE(MendpassFlag);
    }
}

// The debug run works in the debug folder until the run ends; geometric sizing per face gives
// every face id the factor 0.3 h; quadrangles are asked for last.
TEST(LegacyDiscreteCadObject, DebugRunFaceFactorsAndQuadrangles) {
    surfacemesh_test::HostScope host;
    // The box's faces with face 1 listed again: seven face ids.
    TopoDS_Compound twice;
    BRep_Builder builder;
    builder.MakeCompound(twice);
    const TopoDS_Shape box = Box10();
    for (TopExp_Explorer f(box, TopAbs_FACE); f.More(); f.Next()) builder.Add(twice, f.Current());
    builder.Add(twice, TopExp_Explorer(box, TopAbs_FACE).Current());
    DiscreteCadModel model(twice);
    const std::string before = std::filesystem::current_path().string();
    ScriptedRun run;
    SnapshotAtCompute snapshot;
    RunArgs r;
    r.debugRun = true, r.geometricLocal = true, r.elementQ = true;
    RunMember(Member::Object, model, r);
    EXPECT_EQ(g_SessionLog,
              Join({{"process_3d_topology=yes", "debug=1", "verb=10", "size_min=0.600000",
                     "physical_size_mode=global", "global_physical_size=2.000000",
                     "geometric_size_mode=local", "set_sizemap"},
                    ObjectTail(),
                    {"element=q1.0", "compute"}}));
    ASSERT_TRUE(g_Snapshot.taken);
    EXPECT_EQ(g_Snapshot.faceFactors, std::vector<double>(7, 0.6));
    EXPECT_EQ(std::filesystem::path(g_Snapshot.directory),
              std::filesystem::path(host.LogPath()).parent_path() / "MeshDebug");
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    EXPECT_TRUE(legacy_internal::DiscreteCadFaceFactors.empty());
    ExpectEmptyWorkingState();
}

// "size_min" takes the smaller of 0.3 h and m2, which an edge assignment lowers to the box
// diagonal / 1000.
TEST(LegacyDiscreteCadObject, MinimumSizeFollowsTheAssignments) {
    surfacemesh_test::HostScope host;
    for (bool edge : {false, true}) {
        SCOPED_TRACE(edge);
        DiscreteCadModel model;
        AssignTriangleSizeTable.Add(SizeAssignment(DiscreteCadModel::kObject, 1, -1, 0.5));
        if (edge)
            AssignTriangleSizeTable.Add(SizeAssignment(DiscreteCadModel::kObject, -1, 1, 1.0));
        ScriptedRun run;
        RunMember(Member::Object, model);
        const std::vector<std::string> params = SessionRecorder::Params();
        ASSERT_GE(params.size(), 4u);
        EXPECT_EQ(params[3], edge ? "size_min=0.017321" : "size_min=0.500000");
    }
}

// Mould blocks, heaters, objects out of memory and objects without a CAD shape are left as
// they were: no mesh dropped, no log opened, no mesher call.
TEST(LegacyDiscreteCadObject, GateLeavesOtherObjectsAlone) {
    struct Case {
        const char* what;
        void (*set)(CSurfaceData*);
    };
    const Case cases[] = {
        {"mould block", [](CSurfaceData* o) { o->m_DomainCode = 0; }},
        {"heater", [](CSurfaceData* o) { o->m_DomainCode = 205; }},
        {"out of memory", [](CSurfaceData* o) { o->m_bOutOfMemory = 1; }},
        {"no CAD shape", [](CSurfaceData* o) { o->m_ShapeIndex = -1; }},
    };
    surfacemesh_test::HostScope host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscreteCadModel model;
        c.set(model.object());
        SessionRecorder recorder;
        RunMember(Member::Object, model);
        EXPECT_TRUE(model.StaleMeshKept());
        EXPECT_TRUE(g_SessionLog.empty());
        EXPECT_FALSE(std::filesystem::exists(host.LogPath()));
        EXPECT_TRUE(MendpassFlag);
        ExpectEmptyWorkingState();
    }
}

// A box through the mesher with a required point on an edge and one inside a face: a closed
// mesh in state 2 with vertices at both points, the face point's tagged with its CAD point id.
TEST(LegacyDiscreteCadObject, BoxMeshedThroughItsRequiredPoints) {
    surfacemesh_test::HostScope host;
    DiscreteCadModel model;
    const FirstEdge e(model.shape);
    const FacetorRestrictPt onEdge =
        EdgePoint(model.shapeIndex, 1, 1, e.first + 0.37 * (e.last - e.first), 1.0f, e.curve);
    FacetorRestrictPtTable.Add(onEdge);
    // Inside face 1, at a third of its parameter box.
    const TopoDS_Face face = TopoDS::Face(TopExp_Explorer(model.shape, TopAbs_FACE).Current());
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    const double u = u0 + (u1 - u0) / 3.0, v = v0 + (v1 - v0) / 3.0;
    const gp_Pnt inside = BRep_Tool::Surface(face)->Value(u, v);
    FacetorRestrictPtTable.Add(FacePoint(model.shapeIndex, 1, u, v));
    RunArgs r;
    r.size = 2.5;
    RunMember(Member::Object, model, r);
    CSurfaceData* object = model.object();
    EXPECT_EQ(object->m_State, CSurfaceData::kCadMeshed);
    EXPECT_TRUE(IsClosed(object));
    bool edgeVertex = false, faceVertex = false;
    for (CVertexData* node : object->m_VertexArray) {
        const gp_Pnt p(node->m_Position.x, node->m_Position.y, node->m_Position.z);
        edgeVertex |= p.Distance(gp_Pnt(onEdge.x, onEdge.y, onEdge.z)) < 1e-4;
        faceVertex |=
            p.Distance(inside) < 1e-4 && node->m_AttachData == VertexVisits(model.shape) + 1;
    }
    EXPECT_TRUE(edgeVertex);
    EXPECT_TRUE(faceVertex);
    EXPECT_FALSE(MendpassFlag);
    EXPECT_NE(FileText(host.LogPath()).find("Facetor message : "), std::string::npos);
    ExpectEmptyWorkingState();
}
