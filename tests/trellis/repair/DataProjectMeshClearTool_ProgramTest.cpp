#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RepairFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "trellis/DataProjectMeshClearTool.h"
#include "trellis/ToolObjects.h"
#include "win/ChildProcess.h"

using namespace fixtures;
using namespace repairfix;

namespace {

// A private work folder whose path holds a space.
struct WorkFolder {
    TempFolder temp;
    std::string data = temp.Folder("work dir");
    EnvScope scope{"MOLVEX_DATA", data};
};

// What a failed run must leave alone: the faces (as objects, each with its corners up to a
// cyclic turn, which the sorting before writing may make) and every node's coordinates.
struct Snapshot {
    std::map<CTriangleData*, std::array<CVertexData*, 3>> faces;
    std::map<CVertexData*, Vec3f> nodes;

    explicit Snapshot(CSurfaceData* s) {
        for (CTriangleData* f : s->m_FaceArray) {
            std::array<CVertexData*, 3> c = {f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]};
            std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
            faces[f] = c;
        }
        for (CVertexData* v : s->m_VertexArray) nodes[v] = v->m_Position;
    }
    bool operator==(const Snapshot& o) const { return faces == o.faces && nodes == o.nodes; }
};

// Sets every face's attach word to 0 and the listed faces' words to `word`.
void Seed(CSurfaceData* s, const std::vector<int>& seeds, int64_t word) {
    for (CTriangleData* f : s->m_FaceArray) f->m_AttachData = 0;
    for (int k : seeds) s->m_FaceArray[size_t(k)]->m_AttachData = word;
}

std::set<int> Marked(CSurfaceData* s) {
    std::set<int> marked;
    for (size_t k = 0; k < s->m_FaceArray.size(); ++k)
        if (s->m_FaceArray[k]->m_Flag == 1)
            marked.insert(int(k));
        else
            EXPECT_EQ(s->m_FaceArray[k]->m_Flag, 0);
    return marked;
}

int LogLines(const CRecordingView& view) { return view.Count(hostview::MSG_LOG_LINE); }

TEST(MeshClearRegion, SeedsGrowByRings) {
    // Fan(): face 8 (7,10,9) touches face 6 (2,1,7) at node 7; face 6 touches the fan's faces
    // 0, 1 and 5 at nodes 1 and 2; the rest of the fan and face 7 come one ring later.
    struct Case {
        const char* name;
        int64_t word;
        int mask, rings;
        std::set<int> region;
    };
    const std::set<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"one ring", 4, 4, 1, {6, 8}},
        {"two rings", 4, 4, 2, {0, 1, 5, 6, 8}},
        {"three rings", 4, 4, 3, all},
        {"no limit", 4, 4, 0, all},
        {"negative count is no limit", 4, 4, -1, all},
        {"mask misses", 4, 2, 0, {}},
        {"only the low 32 bits count", int64_t(1) << 33, -1, 0, {}},
        {"word 0 never seeds", 0, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = Related(Fan());
        Seed(s.get(), {8}, c.word);
        for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 7;  // stale marks are cleared
        CDataProjectMeshClearTool().Mark_Rain(s.get(), c.mask, c.rings);
        EXPECT_EQ(Marked(s.get()), c.region);
    }
}

TEST(MeshClearRegion, ExchangeTextRequiresTheFacesOutsideTheRegion) {
    WorkFolder work;
    // Two triangles in z = 0: (0,1,2) is in the region, (2,1,3) outside.
    SurfacePtr s = Related(TwoTriangles());
    CTriangleData* inside = s->m_FaceArray[0];
    CTriangleData* outside = s->m_FaceArray[1];
    inside->m_Flag = 1;
    outside->m_Flag = 0;
    GHashTable* faceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* nodeTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(faceTable, GINT_TO_POINTER(99), inside);  // emptied first
    const std::string base = work.data + "/case";
    ASSERT_TRUE(CDataProjectMeshClearTool().SaveMeshFileForMeshClear_Only(
        s.get(), CString::FromUtf8(base), faceTable, nodeTable));
    // Sorted by x, then y: (0,0) (0,1) (1,0) (1,1); each face starts at its highest node.
    EXPECT_EQ(ReadText(base + ".mesh"),
              "MeshVersionFormatted 1 \nDimension\n3\n\n# Set of mesh vertices\nVertices\n4\n"
              "0.000000 0.000000 0.000000 1\n"
              "0.000000 1.000000 0.000000 2\n"
              "1.000000 0.000000 0.000000 3\n"
              "1.000000 1.000000 0.000000 4\n"
              "# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n2\n"
              "3 2 1 -1\n"
              "4 2 3 2\n"
              "\n# Set of required triangles\nRequiredTriangles\n1 \n2\n");
    EXPECT_EQ(s->m_FaceArray[1], outside);
    EXPECT_EQ(g_hash_table_size(faceTable), 1u);
    EXPECT_EQ(g_hash_table_lookup(faceTable, GINT_TO_POINTER(2)), outside);
    // Only the corners of the required face; each node keeps its number.
    EXPECT_EQ(g_hash_table_size(nodeTable), 3u);
    for (int k = 0; k < 3; ++k) {
        CVertexData* v = outside->m_Vertex[k];
        EXPECT_EQ(g_hash_table_lookup(nodeTable, GINT_TO_POINTER(int(v->m_AttachData))), v);
    }
    EXPECT_EQ(g_hash_table_lookup(nodeTable, GINT_TO_POINTER(1)), nullptr);  // (0,0,0)

    // An empty region with the whole-node table; an unwritable place leaves no file.
    Seed(s.get(), {}, 0);
    EXPECT_TRUE(CDataProjectMeshClearTool().SaveMeshFileForMeshClear(
        s.get(), CString::FromUtf8(base), -1, 0, faceTable, nodeTable));
    EXPECT_NE(ReadText(base + ".mesh").find("RequiredTriangles\n2 \n1\n2\n"), std::string::npos);
    EXPECT_EQ(g_hash_table_size(faceTable), 2u);
    EXPECT_EQ(g_hash_table_size(nodeTable), 4u);
    EXPECT_FALSE(CDataProjectMeshClearTool().SaveMeshFileForMeshClear(
        s.get(), CString::FromUtf8(work.data + "/missing/case"), -1, 0, faceTable, nodeTable));
    EXPECT_EQ(FilesIn(work.data), std::vector<std::string>{"case.mesh"});
    g_hash_table_destroy(faceTable);
    g_hash_table_destroy(nodeTable);
}

// Two unit cubes apart in one surface; the second holds a copy of its first face.
SurfacePtr CubesWithDuplicate() {
    SurfacePtr s = MakeSurface({}, {});
    SurfacePtr a = Cube(), b = CubeAt(3, 0, 0);
    for (CSurfaceData* part : {a.get(), b.get()}) {
        const size_t first = s->m_VertexArray.size();
        for (CVertexData* v : part->m_VertexArray)
            s->m_VertexArray.push_back(new CVertexData(v->m_Position));
        for (CTriangleData* f : part->m_FaceArray) {
            FaceNodes nodes;
            for (int k = 0; k < 3; ++k)
                nodes.push_back(
                    int(first + size_t(std::find(part->m_VertexArray.begin(),
                                                 part->m_VertexArray.end(), f->m_Vertex[k]) -
                                       part->m_VertexArray.begin())));
            AddFace(s.get(), nodes);
        }
    }
    AddFace(s.get(), {8 + 0, 8 + 2, 8 + 3});
    return Related(std::move(s));
}

TEST(MeshClearProgram, RegionIsCleanedAndTheRestComesBackAsTheSameObjects) {
    WorkFolder work;
    HostViewScope host;
    SurfacePtr s = CubesWithDuplicate();
    ASSERT_EQ(s->m_FaceArray.size(), 25u);
    Seed(s.get(), {24}, 1);
    const std::set<CTriangleData*> firstCube(s->m_FaceArray.begin(), s->m_FaceArray.begin() + 12);
    EXPECT_EQ(CDataProjectMeshClearTool().ExecuteMeshTool_2012(s.get(), 1, 1), s.get());
    EXPECT_EQ(s->m_FaceArray.size(), 24u);  // the copy is gone
    for (CTriangleData* f : firstCube) EXPECT_TRUE(g_hash_table_contains(s->m_FaceTable, f));
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));
    EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s.get()), 2.0, 1e-9);
    EXPECT_TRUE(FilesIn(work.data).empty());  // no work file, no claim
    EXPECT_EQ(LogLines(host.view), 0);

    // An empty region: every face is required and comes back as itself.
    SurfacePtr cube = Related(Cube());
    Seed(cube.get(), {0}, 1);
    const Snapshot before(cube.get());
    EXPECT_EQ(CDataProjectMeshClearTool().ExecuteMeshTool_2012(cube.get(), 2, 1), cube.get());
    EXPECT_EQ(Snapshot(cube.get()), before);
    EXPECT_TRUE(FilesIn(work.data).empty());
}

TEST(MeshClearProgram, FailingCleanerGivesNullAndLeavesTheSurface) {
    WorkFolder work;
    HostViewScope host;
    TempFolder programs;
    EnvScope kilnbox("MOLVEX_KILNBOX", programs.Path());
    const std::string program = programs.Path("lattix-mend.exe");
    struct Case {
        const char* name;
        std::string script;  // empty: no program at all
    };
    const Case cases[] = {
        {"missing program", ""},
        {"exits without a result", "exit 3"},
        {"crashes", "kill -SEGV $$"},
        {"writes a truncated result", "head -c 150 \"$2\" > \"$4\""},
        {"writes an empty result", ": > \"$4\""},
        {"writes a mesh without triangles",
         "printf 'MeshVersionFormatted 2\\nDimension 3\\nVertices\\n1\\n0 0 0 0\\nEnd\\n' > "
         "\"$4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(program);
        if (!c.script.empty()) programs.Script(program, c.script);
        SurfacePtr s = Related(Cube());
        Seed(s.get(), {0}, 1);
        const Snapshot before(s.get());
        host.view.Clear();
        EXPECT_EQ(CDataProjectMeshClearTool().ExecuteMeshTool_2012(s.get(), 1, 1), nullptr);
        EXPECT_EQ(Snapshot(s.get()), before);
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_TRUE(FilesIn(work.data).empty());
        EXPECT_EQ(LogLines(host.view), 1);
    }
}

TEST(MeshClearProgram, ProgramGetsAnArgumentVectorInTheLibraryFolder) {
    WorkFolder work;
    TempFolder programs;
    const std::string seen = programs.Path("seen");
    EnvScope kilnbox("MOLVEX_KILNBOX", programs.Path());
    // Records its arguments one a line and its folder, then hands the input back unchanged.
    const std::string record = "printf '%s\\n' \"$@\" > '" + seen + "'; pwd >> '" + seen + "'\n";
    programs.Script(programs.Path("lattix-mend.exe"), record + "cp \"$2\" \"$4\"");
    programs.Script(programs.Path("lattix-mend-1.1.exe"), record + "cp \"$1\" \"$2\"");
    std::string folder = win::LibraryFolder();
    folder.pop_back();

    SurfacePtr s = Related(Cube());
    Seed(s.get(), {}, 0);
    const Snapshot before(s.get());
    EXPECT_EQ(CDataProjectMeshClearTool().ExecuteMeshTool_2012(s.get(), 1, 0), s.get());
    EXPECT_EQ(Snapshot(s.get()), before);
    const std::string base = work.data + "/solidmesh";
    EXPECT_EQ(ReadText(seen),
              "--in\n" + base + ".mesh\n--out\n" + base + "Q.mesh\n-v\n2\n--fix\n" + folder + "\n");

    // The whole-surface runners: null, the surface untouched, both files left, no claim.
    for (bool older : {true, false}) {
        SCOPED_TRACE(older ? "positional paths" : "--in and --out");
        SurfacePtr t = Related(Cube());
        const Snapshot untouched(t.get());
        CDataProjectMeshClearTool tool;
        EXPECT_EQ(older ? tool.ExecuteMeshTool(t.get()) : tool.ExecuteMeshTool_2012(t.get()),
                  nullptr);
        EXPECT_EQ(Snapshot(t.get()), untouched);
        const std::string paths = base + ".mesh\n" + base + "Q.mesh\n";
        EXPECT_EQ(ReadText(seen), older ? paths + "-v\n2\n--fix\n" + folder + "\n"
                                        : "--in\n" + base + ".mesh\n--out\n" + base +
                                              "Q.mesh\n-v\n2\n--fix\n" + folder + "\n");
        std::vector<std::string> files = FilesIn(work.data);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"solidmesh.mesh", "solidmeshQ.mesh"}));
        for (const std::string& f : files) std::filesystem::remove(work.data + "/" + f);
    }
}

TEST(MeshClearProgram, RunFromMarksReadsBackAndDestroysTheTables) {
    WorkFolder work;
    SurfacePtr s = CubesWithDuplicate();
    for (CTriangleData* f : s->m_FaceArray) f->m_Flag = 0;
    s->m_FaceArray[24]->m_Flag = 1;
    GHashTable* faceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* nodeTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    const CString base = CString::FromUtf8(work.data + "/run");
    CDataProjectMeshClearTool tool;
    ASSERT_TRUE(tool.SaveMeshFileForMeshClear_Only(s.get(), base, faceTable, nodeTable));
    EXPECT_EQ(tool.RunMeshClear_Only(s.get(), base, faceTable, nodeTable), s.get());
    EXPECT_EQ(faceTable, nullptr);
    EXPECT_EQ(nodeTable, nullptr);
    EXPECT_EQ(s->m_FaceArray.size(), 24u);
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(FilesIn(work.data).empty());
}

}  // namespace
