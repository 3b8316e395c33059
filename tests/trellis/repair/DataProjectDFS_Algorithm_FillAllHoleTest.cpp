#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RepairFixtures.h"
#include "common/SurfaceRecord.h"
#include "common/TestData.h"
#include "lumivex/ExecuteProgram.h"
#include "repair/internal/PatchRemeshing.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/KilnboxPrograms.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;
using namespace repairfix;

namespace {

// The edges with fewer than two faces, each once, in face order.
std::vector<CEdgeData*> BoundaryEdgesOf(CSurfaceData* s) {
    std::vector<CEdgeData*> out;
    std::set<CEdgeData*> seen;
    for (CTriangleData* f : s->m_FaceArray)
        for (CEdgeData* e : f->m_Edge)
            if (e && e->m_FaceArray.size() < 2 && seen.insert(e).second) out.push_back(e);
    return out;
}

std::set<CTriangleData*> FaceSet(CSurfaceData* s) {
    return std::set<CTriangleData*>(s->m_FaceArray.begin(), s->m_FaceArray.end());
}

// A work folder whose path holds a space, private as the engine requires.
struct WorkFolder {
    TempFolder temp;
    std::string data = temp.Folder("work dir");
    EnvScope scope{"MOLVEX_DATA", data};
};

TEST(FillAllHole, RemesherReplacesThePatchAndKeepsEveryOtherFace) {
    WorkFolder work;
    // A cube of 4 x 4 squares per side with a 2 x 2 hole on top.
    SurfacePtr s = DividedCubeWithout(4, {{1, 1}, {2, 1}, {1, 2}, {2, 2}});
    const std::set<CTriangleData*> kept = FaceSet(s.get());
    ASSERT_EQ(kept.size(), 6u * 32 - 8);
    ASSERT_TRUE(CDataProjectDFS_Algorithm().FillAllHole(s.get()));

    const std::set<CTriangleData*> after = FaceSet(s.get());
    size_t stayed = 0;
    for (CTriangleData* f : kept) stayed += after.count(f);
    EXPECT_EQ(stayed, kept.size());  // the same objects, none replaced
    const size_t added = after.size() - kept.size();
    EXPECT_GT(added, 6u);  // more than the six ear triangles: the patch was refined
    EXPECT_EQ(CheckRelations(s.get()), "");
    EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(s.get()));
    EXPECT_TRUE(m_DataSurfaceTool.CheckMeshOrientable(s.get()));
    EXPECT_NEAR(m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s.get()), 1.0, 1e-9);
    for (CTriangleData* f : s->m_FaceArray)
        if (!kept.count(f)) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(f->m_Vertex[i]->m_Position.z, 1.0, 1e-12);
        }
    EXPECT_TRUE(FilesIn(work.data).empty());  // work files and the claim are gone
}

// What a fill leaves: per face (vector order) its node positions and mark, per edge and
// node their marks and whether an attach word is set.
std::vector<std::string> FillState(CSurfaceData* s) {
    std::vector<std::string> out;
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(s, edges);
    for (CTriangleData* f : s->m_FaceArray) {
        std::ostringstream line;
        line << "face " << int(f->m_Flag) << (f->m_AttachData != 0);
        for (CVertexData* v : f->m_Vertex)
            if (v)
                line << " (" << v->m_Position.x << "," << v->m_Position.y << "," << v->m_Position.z
                     << ") " << int(v->m_Flag) << (v->m_AttachData != 0);
        for (CEdgeData* e : f->m_Edge)
            if (e) line << " e" << int(e->m_Flag) << (e->m_AttachData != 0);
        out.push_back(line.str());
    }
    out.push_back("edges " + std::to_string(edges.size()));
    return out;
}

// Every mark and attach word of the surface set, as an earlier algorithm would leave them.
void Soil(CSurfaceData* s) {
    for (CTriangleData* f : s->m_FaceArray) {
        f->m_Flag = 1, f->m_AttachData = 7;
        for (int i = 0; i < 3; ++i) {
            f->m_Vertex[i]->m_Flag = 1, f->m_Vertex[i]->m_AttachData = 0;
            f->m_Edge[i]->m_Flag = 1, f->m_Edge[i]->m_AttachData = 0;
        }
    }
}

// Filling the holes one at a time through the two public steps (clear the whole surface,
// walk, cut ears, rebuild the vectors) and in one run that clears only around each hole
// leave the same faces, in the same order, with the same marks, on holes that are squares,
// an L, two holes meeting at a node, and one hole per edge several times over.
TEST(FillHolesThrough, LeavesWhatOneHoleAtATimeLeaves) {
    const struct {
        const char* name;
        std::set<std::pair<int, int>> removed;
        int loops;
    } cases[] = {
        {"one square", {{2, 2}}, 1},
        {"three apart", {{0, 0}, {3, 1}, {1, 4}}, 3},
        {"an L and a square", {{1, 1}, {2, 1}, {2, 2}, {4, 4}}, 2},
        {"two squares meeting at a node", {{1, 1}, {2, 2}, {4, 0}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr one = DividedCubeWithout(6, c.removed);
        SurfacePtr all = DividedCubeWithout(6, c.removed);
        Soil(one.get());
        Soil(all.get());
        // Every open edge is a start, so each hole is met again from its other edges.
        const std::vector<CEdgeData*> edgesOne = BoundaryEdgesOf(one.get());
        const std::vector<CEdgeData*> edgesAll = BoundaryEdgesOf(all.get());
        ASSERT_EQ(edgesOne.size(), edgesAll.size());
        CDataProjectDFS_Algorithm dfs;
        GSList* madeOne = nullptr;
        int loopsOne = 0;
        for (CEdgeData* e : edgesOne) {
            if (e->m_FaceArray.size() >= 2) continue;
            GSList* loop = dfs.SearchHoleWithDFS_Algorithm_Main(e, one.get());
            if (g_slist_length(loop) < 3) {
                g_slist_free(loop);
                continue;
            }
            dfs.Fill_Triangle_With_Input_Main(loop, one.get(), madeOne, false);
            ++loopsOne;
        }
        GSList* madeAll = nullptr;
        EXPECT_EQ(dfs.FillHolesThrough(edgesAll, all.get(), madeAll, false), c.loops);
        EXPECT_EQ(loopsOne, c.loops);
        all->HastableUpdataVector(nullptr);
        EXPECT_EQ(g_slist_length(madeAll), g_slist_length(madeOne));
        g_slist_free(madeOne);
        g_slist_free(madeAll);
        EXPECT_TRUE(m_DataSurfaceTool.Check_Surface_IsClose(all.get()));
        EXPECT_EQ(CheckRelations(all.get()), "");
        EXPECT_EQ(FillState(all.get()), FillState(one.get()));
    }
}

TEST(FillAllHole, ClosedSurfaceOnlyRebuildsItsVectors) {
    WorkFolder work;
    SurfacePtr s = Related(Cube());
    const std::set<CTriangleData*> before = FaceSet(s.get());
    EXPECT_TRUE(CDataProjectDFS_Algorithm().FillAllHole(s.get()));
    EXPECT_EQ(FaceSet(s.get()), before);
    EXPECT_TRUE(FilesIn(work.data).empty());
}

// The exchange files are captured by a stand-in program that copies them out and then does
// what the case asks; every failure must leave the surface as it was.
TEST(FillAllHole, ExchangeTextAndFailedRunsLeaveTheSurfaceUnchanged) {
    WorkFolder work;
    TempFolder programs;
    const std::string capture = programs.Folder("capture");
    EnvScope kilnbox("MOLVEX_KILNBOX", programs.Path());
    const std::string copyOut = "cp \"$6.back.mesh\" '" + capture +
                                "/seen.mesh'; cp \"$6.back.bb\" '" + capture + "/seen.bb'\n";
    struct Case {
        const char* name;
        std::string script;  // empty: no program at all
    };
    const Case cases[] = {
        {"missing program", ""},
        {"exits non-zero", copyOut + "exit 3"},
        {"crashes", copyOut + "kill -SEGV $$"},
        {"writes no result", copyOut + "exit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(programs.Path(kAdaptiveRemesherProgram));
        if (!c.script.empty()) programs.Script(programs.Path(kAdaptiveRemesherProgram), c.script);
        // A tetrahedron whose last face is the patch.
        SurfacePtr s = Related(Tetrahedron());
        const std::set<CTriangleData*> before = FaceSet(s.get());
        std::map<CVertexData*, Vec3f> points;
        for (CVertexData* v : s->m_VertexArray) points[v] = v->m_Position;
        GSList* patch = g_slist_prepend(nullptr, s->m_FaceArray[3]);
        EXPECT_FALSE(
            CDataProjectDFS_Algorithm().RefineFillHoleWithAdaptiveMeshTool(s.get(), patch, 0.5));
        g_slist_free(patch);
        EXPECT_EQ(FaceSet(s.get()), before);
        std::map<CVertexData*, Vec3f> now;
        for (CVertexData* v : s->m_VertexArray) now[v] = v->m_Position;
        EXPECT_EQ(now, points);
        EXPECT_EQ(CheckRelations(s.get()), "");
        EXPECT_TRUE(FilesIn(work.data).empty());
    }
    // What the program was given, to the byte.
    const std::string golden = testdata::Folder() + "/repair/";
    EXPECT_EQ(ReadText(capture + "/seen.mesh"),
              ReadText(golden + "patch_exchange_tetrahedron.mesh"));
    EXPECT_EQ(ReadText(capture + "/seen.bb"), ReadText(golden + "patch_exchange_tetrahedron.bb"));
}

// The number of the first line after `keyword` in a mesh file's text: its count.
int CountAfter(const std::string& text, const std::string& keyword) {
    const size_t at = text.find("\n" + keyword + "\n");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + keyword.size() + 2);
}

// What one remesher run left: whether it ran, the faces the remesher was given and the
// surface's faces before and after, and the surface in numbers.
struct Remeshed {
    bool ok = false;
    int written = 0;
    size_t before = 0, after = 0;
    std::vector<std::string> shape;
};

// A surface and its patch, made anew for each run.
using PatchCase = std::function<SurfacePtr(GSList*& patch)>;

Remeshed RemeshOnce(const PatchCase& make, double h, repair_internal::RemesherInput input,
                    const std::string& capture) {
    Remeshed r;
    GSList* patch = nullptr;
    SurfacePtr s = make(patch);
    r.before = s->m_FaceArray.size();
    std::filesystem::remove(capture + "/seen.mesh");
    r.ok = repair_internal::RemeshPatch(s.get(), patch, h, input);
    g_slist_free(patch);
    r.written = CountAfter(ReadText(capture + "/seen.mesh"), "Triangles");
    r.after = s->m_FaceArray.size();
    r.shape = fixtures::SurfaceRecord(s.get());
    if (r.ok) {
        EXPECT_EQ(CheckRelations(s.get()), "");
    }
    return r;
}

// The faces of an 8 x 8 divided cube at the listed positions of its vector, by side (0 bottom,
// 1 top, ..., 5) and square (i, j), both triangles of each square.
PatchCase CubeSquares(std::vector<std::array<int, 3>> squares) {
    return [squares](GSList*& patch) {
        SurfacePtr s = DividedCubeWithout(8, {});
        for (const auto& q : squares)
            for (int t = 0; t < 2; ++t)
                patch = g_slist_prepend(
                    patch, s->m_FaceArray[size_t(2 * (q[0] * 64 + q[2] * 8 + q[1]) + t)]);
        return s;
    };
}

// Given only the patch, the faces on its nodes and the faces from the first patch face on, the
// remesher leaves the surface it leaves when given the whole surface: the same faces in the same
// order, the same nodes, the same relations; and it is given well under half the faces. Patches
// at the end of the vector (a filled hole), in its middle (on the fifth of six sides) and in two
// places; a face far from the patch that the remesher would refuse makes both refuse.
TEST(FillAllHole, RemesherGivenThePatchNeighbourhoodLeavesWhatTheWholeSurfaceLeaves) {
    WorkFolder work;
    TempFolder programs;
    const std::string capture = programs.Folder("capture");
    const std::string remesher = GetKilnboxProgramPath(kAdaptiveRemesherProgram).ToUtf8();
    programs.Script(
        programs.Path(kAdaptiveRemesherProgram),
        "cp \"$6.back.mesh\" '" + capture + "/seen.mesh'\nexec '" + remesher + "' \"$@\"");
    EnvScope kilnbox("MOLVEX_KILNBOX", programs.Path());
    const PatchCase middle = CubeSquares({{4, 2, 2}, {4, 3, 2}, {4, 2, 3}});
    const struct {
        const char* name;
        PatchCase make;
        bool refused;
    } cases[] = {
        {"a filled hole at the end",
         [](GSList*& patch) {
             SurfacePtr s = DividedCubeWithout(8, {{3, 3}, {4, 3}, {3, 4}, {4, 4}});
             CDataProjectDFS_Algorithm().FillHolesThrough(BoundaryEdgesOf(s.get()), s.get(), patch,
                                                          false);
             s->HastableUpdataVector(nullptr);
             return s;
         },
         false},
        {"faces in the middle", middle, false},
        {"two places", CubeSquares({{4, 5, 5}, {5, 1, 6}}), false},
        {"a face with a repeated corner far away",
         [&](GSList*& patch) {
             SurfacePtr s = middle(patch);
             CVertexData* corner = s->m_FaceArray[0]->m_Vertex[0];
             auto* bad = new CTriangleData;
             bad->m_Vertex[0] = bad->m_Vertex[1] = corner;
             bad->m_Vertex[2] = s->m_FaceArray[0]->m_Vertex[1];
             s->m_FaceArray.insert(s->m_FaceArray.begin(), bad);
             s->UpdateHashTable(nullptr);
             return s;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Remeshed part =
            RemeshOnce(c.make, 0.04, repair_internal::RemesherInput::kAroundPatch, capture);
        const Remeshed whole =
            RemeshOnce(c.make, 0.04, repair_internal::RemesherInput::kWholeSurface, capture);
        EXPECT_EQ(part.ok, !c.refused);
        EXPECT_EQ(whole.ok, part.ok);
        EXPECT_EQ(size_t(whole.written), whole.before);
        if (!c.refused) {
            EXPECT_LT(part.written, whole.written / 2);
            EXPECT_GT(part.after, part.before);  // the patch was refined
        }
        ASSERT_EQ(part.shape.size(), whole.shape.size());
        for (size_t i = 0; i < part.shape.size(); ++i)
            ASSERT_EQ(part.shape[i], whole.shape[i]) << i;
    }
}

// A flat closed pillow: the patch is the front, two triangles on the long diagonal a-b, which
// the remesher would turn to the short one c-d but for the back, two faces on c-d before the
// patch in the vector. Given the faces on the patch's nodes, the remesher sees that edge and
// leaves the front as it is.
TEST(FillAllHole, RemesherIsGivenTheFacesBeforeThePatchOnItsNodes) {
    WorkFolder work;
    const PatchCase pillow = [](GSList*& patch) {
        // a, b, c, d
        SurfacePtr s = MakeSurface({{-2, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}},
                                   {{0, 2, 3}, {1, 3, 2}, {0, 1, 2}, {1, 0, 3}});
        patch = g_slist_prepend(g_slist_prepend(nullptr, s->m_FaceArray[2]), s->m_FaceArray[3]);
        return s;
    };
    TempFolder unused;
    const Remeshed part =
        RemeshOnce(pillow, 4.0, repair_internal::RemesherInput::kAroundPatch, unused.Path());
    const Remeshed whole =
        RemeshOnce(pillow, 4.0, repair_internal::RemesherInput::kWholeSurface, unused.Path());
    ASSERT_TRUE(part.ok);
    EXPECT_EQ(part.shape, whole.shape);
    // The front keeps its diagonal: faces 2 and 3 still join nodes a and b (numbered 0 and 3
    // in the order the faces meet them).
    for (const size_t face : {4 + 2, 4 + 3}) {
        EXPECT_NE(part.shape[face].find(" 0/"), std::string::npos) << part.shape[face];
        EXPECT_NE(part.shape[face].find(" 3/"), std::string::npos) << part.shape[face];
    }
}

TEST(FillAllHole, ArgumentStringIsSplitWithoutAShell) {
    std::vector<std::string> argv;
    ASSERT_TRUE(CExecuteProgram::SplitArguments("-m 40 -O 1 -f \"/a b/$(x);c\\\"d.P\" -AH", argv));
    EXPECT_EQ(argv,
              (std::vector<std::string>{"-m", "40", "-O", "1", "-f", "/a b/$(x);c\"d.P", "-AH"}));
    EXPECT_FALSE(CExecuteProgram::SplitArguments("-f \"open", argv));
    EXPECT_TRUE(argv.empty());
}

}  // namespace
