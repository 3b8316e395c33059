/*
 * Tests the WritePG2 overloads: an array of surfaces, a single surface, a surface with an index
 * array or a hash table, and an array with runner lines and pipes. The results are compared byte
 * for byte with golden files or with short expected texts. The array form works on copies, while
 * the single form sorts the caller's surface and leaves file numbers in it. Other tests cover the
 * progress bar, the companion file of the runner form, and failures, which must leave an existing
 * file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg2TestSupport.h"
#include "common/HostViewScope.h"
#include "hostview/HostView.h"
#include "lumivex/MainView.h"
#include "trellis/DataFileImplement.h"
#include "trellis/Progress.h"

namespace {

using fixtures::SurfacePtr;
using iotest::TempDir;
using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

// The array that holds this text counts its terminating zero, so sizeof kHeader - 1 is the offset
// at which the counts line starts.
const char kHeader[] = "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\r\n";

// The split square has two faces and five nodes, one corner being repeated; the golden file holds
// it with four.
TEST(Pg2Write, ArrayFormGoldenMergesWithinObjectsAndFlagsGates) {
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = pg2test::SplitSquare();
    pg2test::AddGate(s.get(), {0, 10, 0}, 2, {1.5f});
    pg2test::AddGate(s.get(), {5, 5, 0}, 3, {9.f});  // on no node: not written
    SurfacePtr pending = fixtures::TwoTriangles();
    pending->m_State = CSurfaceData::kCadNotMeshed;
    SurfaceArray all;
    all.Add(s.get());
    all.Add(pending.get());
    // Null entries and objects that are not meshed yet are left out without making the write fail.
    all.Add(nullptr);
    ASSERT_TRUE(tool.WritePG2(all, dir.Wide("m.pg2")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("m.pg2")), pg2test::Golden("array.pg2"));
    // The caller's object is untouched.
    EXPECT_EQ(s->m_VertexArray.size(), 5u);
    // The second face must still use its own copy of the shared corner, so the merge was done on
    // something other than the caller's nodes.
    EXPECT_EQ(s->m_FaceArray[1]->m_Vertex[0], s->m_VertexArray[3]);

    // Two objects at one place keep separate nodes.
    all.SetAt(1, s.get());
    ASSERT_TRUE(tool.WritePG2(all, dir.Wide("two.pg2")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("two.pg2")).substr(sizeof kHeader - 1, 27),
              "4\t8   1.000000   1.000000\r\n");
}

TEST(Pg2Write, RepeatedArraySavesKeepNothingInTheTool) {
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = fixtures::Cube();
    SurfaceArray all;
    all.Add(s.get());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tool.WritePG2(all, dir.Wide("c.pg2")));
    EXPECT_EQ(tool.GetSize(), 0);  // LSan checks that the sorted copies were all freed
}

// A main view that notes at which step of the bar the host's bar became full.
struct BarWatch : CHostView {
    // Stays -1 when the bar never fills. Only the first step that reaches 100 is noted, so a bar
    // that is full too early shows up as a smaller number.
    int fullAtStep = -1;
    int OnProgressStep(LPARAM, int reached) override {
        if (reached == 100 && fullAtStep < 0) fullAtStep = m_process_bar_step;
        return reached;
    }
};

TEST(Pg2Write, ArrayFormFillsTheBarAtItsLastStep) {
    // One step to start, one per face and one per node of the written objects, repeated
    // nodes included: 1 + 2 + 5 for the split square; the pending object counts for nothing.
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = pg2test::SplitSquare();
    SurfacePtr pending = fixtures::Cube();
    pending->m_State = CSurfaceData::kCadNotMeshed;
    SurfaceArray all;
    all.Add(s.get());
    all.Add(pending.get());
    BarWatch watch;
    CView* previous = m_mainframwindows_view;
    // The global view points to a local object, so it is put back before the result is checked: a
    // failing ASSERT leaves the test at once and would leave a dangling pointer for later tests.
    m_mainframwindows_view = &watch;
    const bool written = tool.WritePG2(all, dir.Wide("m.pg2"));
    m_mainframwindows_view = previous;
    ASSERT_TRUE(written);
    EXPECT_EQ(m_process_bar_step, 8);
    // Together with the line before, this says that the bar is full at step 8 and that no further
    // step follows.
    EXPECT_EQ(watch.fullAtStep, 8);
}

// Having nothing to write is still a success: the file consists of the header and a counts line
// with zeros.
TEST(Pg2Write, ArrayOfPendingObjectsWritesCountsOnly) {
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr pending = fixtures::TwoTriangles();
    pending->m_State = CSurfaceData::kCadNotMeshed;
    SurfaceArray all;
    all.Add(pending.get());
    ASSERT_TRUE(tool.WritePG2(all, dir.Wide("e.pg2")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("e.pg2")),
              std::string(kHeader) + "0\t0   1.000000   1.000000\r\n");
}

// The single form puts triangles before quadrangles and writes a quadrangle by three of its
// corners.
TEST(Pg2Write, SingleFormGoldenWritesQuadrangleAsTriangleAfterTriangles) {
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = pg2test::TriangleAndQuad();
    pg2test::AddGate(s.get(), {0, 0, 0}, 2, {1.f});  // the single form writes no gates
    ASSERT_TRUE(tool.WritePG2(s.get(), dir.Wide("s.pg2")));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("s.pg2")), pg2test::Golden("single.pg2"));
    // Sorted in place, file numbers left in the attach words.
    EXPECT_TRUE(s->m_FaceArray[0]->m_bTriangle);
    EXPECT_FALSE(s->m_FaceArray[1]->m_bTriangle);
    EXPECT_EQ(s->m_VertexArray[1]->m_Position, Vec3f(0, 10, 0));
    // File numbers are 1-based, so the node at position 1 carries 2.
    EXPECT_EQ(s->m_VertexArray[1]->m_AttachData, 2);
}

TEST(Pg2Write, IndexArrayFormGolden) {
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = pg2test::TriangleAndQuad();
    CArray<int, int&> index;
    // The array takes its items by non-const reference, so literals cannot be passed to Add
    // directly. The negative value shows that an index is written as it is.
    int a = 7, b = -3;
    index.Add(a);
    index.Add(b);
    ASSERT_TRUE(tool.WritePG2(s.get(), dir.Wide("a.pg3s"), index));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("a.pg3s")), pg2test::Golden("index_array.pg2"));
    EXPECT_EQ(s->m_VertexArray[3]->m_AttachData, 4);

    CArray<int, int&> none;
    ASSERT_TRUE(tool.WritePG2(s.get(), dir.Wide("b.pg3s"), none));
    const std::string golden = pg2test::Golden("index_array.pg2");
    // With an empty index the section is left out altogether, heading included, and the part
    // before it must equal the golden file. The surface was already sorted by the first write, so
    // this also shows that writing it again gives the same bytes.
    EXPECT_EQ(iotest::ReadBytes(dir.Path("b.pg3s")), golden.substr(0, golden.find("[PG3S")));
}

// Here the index of a face is looked up by its address, so the table stays valid only while the
// face objects live.
TEST(Pg2Write, IndexTableFormGoldenWritesEveryFace) {
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = fixtures::TwoTriangles();
    CTriangleData* held = s->m_FaceArray[1];
    // Null functions make GLib hash and compare the pointers themselves, and nothing is freed for
    // keys or values when the table is destroyed.
    GHashTable* table = g_hash_table_new(nullptr, nullptr);
    g_hash_table_insert(table, held, GINT_TO_POINTER(42));
    ASSERT_TRUE(tool.WritePG2(s.get(), dir.Wide("t.pg3s"), table));
    g_hash_table_destroy(table);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("t.pg3s")), pg2test::Golden("index_table.pg2"));
    // The face order is left alone in this form.
    EXPECT_EQ(s->m_FaceArray[1], held);

    // A null table writes 0 for every face.
    ASSERT_TRUE(tool.WritePG2(s.get(), dir.Wide("u.pg3s"), static_cast<GHashTable*>(nullptr)));
    const std::string text = iotest::ReadBytes(dir.Path("u.pg3s"));
    // The comparison runs to the end of the file, so the two face lines must also be the last
    // ones.
    EXPECT_EQ(text.substr(text.find("[PG3S_Index]")), "[PG3S_Index]\r\n1 0\r\n2 0\r\n");
}

// The runner form writes two files, the mesh at the given path and a companion beside it, whose
// extension follows that of the mesh.
TEST(Pg2Write, RunnerFormGoldenWithStylesAndCompanionFile) {
    HostViewScope host;
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = pg2test::Square();
    pg2test::AddGate(s.get(), {10, 10, 0}, 1, {1, 2, 3, 4, 5});
    SurfaceArray all;
    all.Add(s.get());
    pg2test::Runner runner, cg;
    ASSERT_TRUE(
        tool.WritePG2(all, dir.Wide("r.pg1"), runner.lines, cg.lines, runner.pipes, cg.pipes));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("r.pg1")), pg2test::Golden("runner.pg1"));
    // No message, because this runner touches the part; the next test moves it away and expects
    // one.
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 0);
    EXPECT_EQ(iotest::ReadBytes(dir.Path("r.CG1")).substr(0, 10), "CGX 2 3 2\n");
    // The folder must hold exactly these two files, so no temporary file may be left behind. This
    // has to be checked before the writes below add more.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"r.CG1", "r.pg1"}));
    EXPECT_EQ(tool.GetSize(), 0);

    // Companion names: CG2 for any other name; a dotted folder is not cut.
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path("a.b")));
    ASSERT_TRUE(
        tool.WritePG2(all, dir.Wide("a.b/part"), runner.lines, cg.lines, runner.pipes, cg.pipes));
    ASSERT_TRUE(
        tool.WritePG2(all, dir.Wide("r.pg2"), runner.lines, cg.lines, runner.pipes, cg.pipes));
    EXPECT_TRUE(gmftest::Exists(dir.Path("a.b/part.CG2")));
    EXPECT_TRUE(gmftest::Exists(dir.Path("r.CG2")));
}

// Covers a runner with nothing in it and a runner that does not meet the part.
TEST(Pg2Write, RunnerFormEdgeCases) {
    HostViewScope host;
    TempDir dir;
    CDataFileImplement tool;
    SurfacePtr s = pg2test::Square();
    SurfaceArray all;
    all.Add(s.get());

    // Without segments: the array form's file, then the companion file.
    pg2test::Runner empty;
    // Without pipe segments there are no beam lines to write, even though the other runner data is
    // still there.
    empty.pipes.m_PipeArray.RemoveAll();
    ASSERT_TRUE(tool.WritePG2(all, dir.Wide("plain.pg2")));
    ASSERT_TRUE(
        tool.WritePG2(all, dir.Wide("r.pg2"), empty.lines, empty.lines, empty.pipes, empty.pipes));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("r.pg2")), iotest::ReadBytes(dir.Path("plain.pg2")));
    EXPECT_TRUE(gmftest::Exists(dir.Path("r.CG2")));

    // A runner away from the part: the message, every point numbered after the part's nodes;
    // without elements no style section.
    pg2test::Runner away;
    for (int i = 0; i < 3; ++i) away.pipes.m_PointArray[i].x = 50;
    away.lines.m_ElementArray.RemoveAll();
    ASSERT_TRUE(
        tool.WritePG2(all, dir.Wide("away.pg2"), away.lines, away.lines, away.pipes, away.pipes));
    // The count covers the whole test, so the empty runner above must not have raised a message
    // either.
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    const std::string text = iotest::ReadBytes(dir.Path("away.pg2"));
    // Two faces and two segments make 4 elements, and four part nodes and three runner points make
    // 7 nodes. The points are therefore numbers 5, 6 and 7, and the beams join 5-6 and 6-7.
    EXPECT_NE(text.find("4 7   1.000000"), std::string::npos);
    // The 0 in the place of the third node marks a beam line, as the reader expects it.
    EXPECT_NE(text.find("3 5 6 0 0.400000\t1\t0\t0\r\n4 6 7 0 0.300000"), std::string::npos);
    // These are the last 51 characters, so no style section can follow. The x of 50 is written as
    // 5, since lengths go out divided by 10 and the reader multiplies by 10 again.
    EXPECT_EQ(text.substr(text.size() - 51),
              "7 5.00000000e+00 1.00000000e+00 4.00000000e+00\t-1\r\n");
}

TEST(Pg2Write, FailuresWriteNothingAndKeepThePreviousFile) {
    TempDir dir;
    CDataFileImplement tool;
    // Contents that no write could produce, so the comparison after the refusals shows whether the
    // file was opened for writing too early.
    iotest::WriteBytes(dir.Path("old.pg2"), "previous");
    const CString old = dir.Wide("old.pg2");
    SurfacePtr broken = fixtures::TwoTriangles();
    broken->m_FaceArray[0]->m_Vertex[2] = nullptr;
    SurfacePtr stray = fixtures::TwoTriangles();  // a corner missing from the node vector
    CVertexData outside(5, 5, 5);
    stray->m_FaceArray[1]->m_Vertex[2] = &outside;
    SurfacePtr good = pg2test::Square();
    SurfaceArray brokenArray, goodArray;
    brokenArray.Add(broken.get());
    goodArray.Add(good.get());
    CArray<int, int&> index;
    pg2test::Runner runner, badSegment, badSizes;
    // The runner has three points, 0 to 2, so 3 is the first index beyond them.
    badSegment.pipes.m_PipeArray[1].m_EndIndex = 3;
    badSizes.lines.m_ElementArray[1].SetSizes(2, nullptr, nullptr);  // kind 4 needs three

    EXPECT_FALSE(tool.WritePG2(static_cast<CSurfaceData*>(nullptr), old));
    EXPECT_FALSE(tool.WritePG2(nullptr, old, index));
    EXPECT_FALSE(tool.WritePG2(nullptr, old, static_cast<GHashTable*>(nullptr)));
    EXPECT_FALSE(tool.WritePG2(broken.get(), old));
    EXPECT_FALSE(tool.WritePG2(stray.get(), old, index));
    EXPECT_FALSE(tool.WritePG2(brokenArray, old));
    EXPECT_FALSE(
        tool.WritePG2(brokenArray, old, runner.lines, runner.lines, runner.pipes, runner.pipes));
    EXPECT_FALSE(tool.WritePG2(goodArray, old, badSegment.lines, runner.lines, badSegment.pipes,
                               runner.pipes));
    EXPECT_FALSE(
        tool.WritePG2(goodArray, old, badSizes.lines, runner.lines, badSizes.pipes, runner.pipes));
    EXPECT_EQ(iotest::ReadBytes(dir.Path("old.pg2")), "previous");
    // The node outside was declared after stray and is destroyed before it. The face gets its own
    // node back so that it does not point to a dead object when stray is destroyed.
    stray->m_FaceArray[1]->m_Vertex[2] = stray->m_VertexArray[3];

    // A folder that does not exist: nothing written, no companion file.
    EXPECT_FALSE(tool.WritePG2(good.get(), dir.Wide("missing/x.pg2")));
    EXPECT_FALSE(tool.WritePG2(goodArray, dir.Wide("missing/x.pg2")));
    EXPECT_FALSE(tool.WritePG2(goodArray, dir.Wide("missing/x.pg2"), runner.lines, runner.lines,
                               runner.pipes, runner.pipes));
    // The one file in the folder is still the old one, so the failed runner write left neither a
    // companion nor a temporary file here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.pg2"});
}

}  // namespace
