#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RepairFixtures.h"
#include "common/TestData.h"
#include "lumivex/ExecuteProgram.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/KilnboxPrograms.h"
#include "trellis/ToolObjects.h"

using namespace fixtures;
using namespace repairfix;

namespace {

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

TEST(FillAllHole, ArgumentStringIsSplitWithoutAShell) {
    std::vector<std::string> argv;
    ASSERT_TRUE(CExecuteProgram::SplitArguments("-m 40 -O 1 -f \"/a b/$(x);c\\\"d.P\" -AH", argv));
    EXPECT_EQ(argv,
              (std::vector<std::string>{"-m", "40", "-O", "1", "-f", "/a b/$(x);c\"d.P", "-AH"}));
    EXPECT_FALSE(CExecuteProgram::SplitArguments("-f \"open", argv));
    EXPECT_TRUE(argv.empty());
}

}  // namespace
