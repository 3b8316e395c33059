/*
 * Tests reading of PG2 files, in the plain overload that gives a surface and the runner overload
 * that also fills beam lines and pipe styles. Golden files shared with the writer's tests prove
 * that each written form reads back, and hand-built texts cover scaling, missing sections and
 * refusals. On a refusal both overloads give null, LastReadFailure holds the reason and the
 * caller's line and pipe data stay as they were. PartRunner, which moves beam points from the node
 * numbering into their own point array, is tested directly on a surface built in memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "Pg2TestSupport.h"
#include "trellis/DataFileImplement.h"
#include "trellis/ReadFailure.h"

namespace {

using fixtures::SurfacePtr;
using iotest::TempDir;
using SurfaceArray = CArray<CSurfaceData*, CSurfaceData*>;

const char kHeader[] = "/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\r\n";

// Gate fields compared exactly (values pass through "%.2f" and back).
void ExpectGate(const CSurfaceGateData& gate, int kind, const Vec3f& at,
                std::initializer_list<float> values) {
    EXPECT_EQ(gate.m_GateKind, kind);
    EXPECT_NEAR(gate.m_GatePoint.distance(at), 0.0, 1e-9);
    // The counter runs on from the given values into the second loop, so the values a test leaves
    // out are required to be 0. At most five values may be passed.
    int i = 0;
    for (float v : values) EXPECT_FLOAT_EQ(gate.m_GateValue[i++], v);
    for (; i < 5; ++i) EXPECT_EQ(gate.m_GateValue[i], 0.f);
}

// Reading is checked against surfaces built separately, not against the writer's input, because
// the writer merges nodes and reorders faces.
TEST(Pg2Read, EveryWrittenFormReadsBack) {
    TempDir dir;
    CDataFileImplement tool;
    // What each golden file holds: quadrangles as the triangle of their first three nodes
    // after the writer's ordering.
    const std::vector<Vec3f> square = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
    struct Case {
        const char* golden;
        SurfacePtr expected;
    } cases[] = {{"array.pg2", pg2test::SplitSquare()},
                 {"single.pg2", fixtures::MakeSurface(square, {{0, 1, 2}, {3, 2, 0}})},
                 {"index_array.pg2", fixtures::MakeSurface(square, {{1, 3, 2}, {0, 1, 2}})},
                 {"index_table.pg2", fixtures::TwoTriangles()},
                 {"runner.pg1", pg2test::Square()}};
    for (const Case& c : cases) {
        // Every golden goes under the same name f.pg2, the runner file included, so the form has
        // to be recognised from the content and not from the extension.
        iotest::WriteBytes(dir.Path("f.pg2"), pg2test::Golden(c.golden));
        SurfacePtr back(tool.ReadPg2File(dir.Wide("f.pg2")));
        ASSERT_TRUE(back) << c.golden;
        // Four nodes in each form, also for the split square, whose repeated corner was merged on
        // writing.
        EXPECT_EQ(back->m_VertexArray.size(), 4u) << c.golden;
        EXPECT_EQ(iotest::FacesOf(back.get()), iotest::FacesOf(c.expected.get())) << c.golden;
        for (CTriangleData* f : back->m_FaceArray) EXPECT_NEAR(f->m_Normal.length(), 1.0, 1e-12);
    }
    // Gates of the array and runner forms.
    iotest::WriteBytes(dir.Path("a.pg2"), pg2test::Golden("array.pg2"));
    SurfacePtr array(tool.ReadPg2File(dir.Wide("a.pg2")));
    ASSERT_EQ(array->m_GateArray.GetSize(), 1);
    ExpectGate(array->m_GateArray[0], 2, {0, 10, 0}, {1.5f});
    // The direction is the normal of the flat square. Its sign depends on the order of the
    // corners, so the size of z is compared and not its sign.
    EXPECT_NEAR(std::fabs(array->m_GateArray[0].m_GateDirection.z), 1.0, 1e-12);
    iotest::WriteBytes(dir.Path("r.pg1"), pg2test::Golden("runner.pg1"));
    SurfacePtr runner(tool.ReadPg2File(dir.Wide("r.pg1")));
    ASSERT_EQ(runner->m_GateArray.GetSize(), 1);
    ExpectGate(runner->m_GateArray[0], 1, {10, 10, 0}, {1, 2, 3, 4, 5});
}

// The overload with lines and pipes must rebuild what the runner fixture held before it was
// written, with both structures indexed in the same way.
TEST(Pg2Read, RunnerFormRestoresBeamLinesAndStyles) {
    TempDir dir;
    CDataFileImplement tool;
    iotest::WriteBytes(dir.Path("r.pg1"), pg2test::Golden("runner.pg1"));
    CBEALineData lines;
    CPipeData pipes;
    SurfacePtr back(tool.ReadPg2File(dir.Wide("r.pg1"), lines, pipes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_FaceArray.size(), 2u);
    EXPECT_EQ(back->m_VertexArray.size(), 4u);  // the beam-only points are not part nodes
    // Set to 1 when beam lines were found; files without them leave it at 0, as the next test
    // checks.
    EXPECT_EQ(lines.m_bLoaded, 1);

    pg2test::Runner written;
    ASSERT_EQ(lines.m_PointArray.GetSize(), 3);
    ASSERT_EQ(pipes.m_PointArray.GetSize(), 3);
    // A flag of 1 marks a beam point that is also a node of the part. Here the runner touches the
    // part at its first point and leaves it from there.
    const uint8_t flags[] = {1, 0, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lines.m_PointArray[k].distance(written.pipes.m_PointArray[k]), 0, 1e-9);
        // Both structures get the same points in the same order, so one index is valid in either
        // of them.
        EXPECT_EQ(pipes.m_PointArray[k], lines.m_PointArray[k]);
        EXPECT_EQ(lines.m_SurfaceFlagArray[k], flags[k]) << k;
    }
    ASSERT_EQ(lines.m_ElementArray.GetSize(), 2);
    ASSERT_EQ(pipes.m_PipeArray.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        const BEASUBDATA& e = lines.m_ElementArray[i];
        const BEASUBDATA& w = written.lines.m_ElementArray[i];
        const CPiecePipeData& s = pipes.m_PipeArray[i];
        // Indices are 0-based positions in the point array and not the node numbers of the file:
        // two elements in a chain use 0-1 and 1-2.
        EXPECT_EQ(e.m_StartIndex, i);
        EXPECT_EQ(e.m_EndIndex, i + 1);
        EXPECT_EQ(s.m_StartIndex, i);
        EXPECT_EQ(s.m_EndIndex, i + 1);
        EXPECT_EQ(e.m_ElementKind, w.m_ElementKind);
        EXPECT_EQ(e.m_ChannelFlag, 0);
        EXPECT_FLOAT_EQ(e.m_SectionParameter, w.m_SectionParameter);
        EXPECT_FLOAT_EQ(s.m_SectionParameter, w.m_SectionParameter);
        // Stops the test on a mismatch, because the loop below indexes both size arrays up to this
        // count.
        ASSERT_EQ(e.m_SizeCount, w.m_SizeCount);
        for (int k = 0; k < e.m_SizeCount; ++k) {
            EXPECT_NEAR(e.m_StartSize[k], w.m_StartSize[k], 1e-9);
            EXPECT_NEAR(e.m_EndSize[k], w.m_EndSize[k], 1e-9);
        }
        // A pipe keeps a single size, the dimension calculated for the segment, whereas the beam
        // element keeps its sizes for both ends.
        ASSERT_EQ(s.m_SizeCount, 1);
        EXPECT_NEAR(s.m_Sizes[0], written.pipes.CalCulateCorrespondingDim(i), 1e-9);
        EXPECT_EQ(s.m_Flag, 0);
    }
    // The gate node lies on shown faces: along the normal of the square.
    ASSERT_EQ(back->m_GateArray.GetSize(), 1);
    EXPECT_NEAR(std::fabs(back->m_GateArray[0].m_GateDirection.z), 1.0, 1e-12);
}

// One hand-built file is read by both overloads, to show what each of them keeps from the same
// lines.
TEST(Pg2Read, ScaleGatesWithoutValuesBeamLinesAndNoStyleSection) {
    TempDir dir;
    CDataFileImplement tool;
    // The counts line gives two elements and five nodes. Element 1 is a triangle; element 2 has 0
    // as its third node, which makes it a beam from node 3 to node 5. Node 3 has gate kind 4
    // without values and node 4 has kind 1 with five. The value -1 means no gate.
    iotest::WriteBytes(dir.Path("b.pg2"), std::string(kHeader) +
                                              "2 5   3.000000   2.000000\r\n"
                                              "1 1 2 3 0.000000 1 0 0 1.0\r\n"
                                              "2 3 5 0 0.250000\t1\t0\t0\r\n"
                                              "1 0.0 0.0 0.0 -1\r\n"
                                              "2 1.0 0.0 0.0 -1\r\n"
                                              "3 0.0 1.0 0.0 4\r\n"
                                              "4 3.0 3.0 3.0 1  1.00 2.00 3.00 4.00 5.00\r\n"
                                              "5 0.0 5.0 0.0 -1\r\n");
    // Plain form: scale 2 gives 20 x the file's values; beam lines and beam-only nodes go.
    SurfacePtr back(tool.ReadPg2File(dir.Wide("b.pg2")));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->m_FaceArray.size(), 1u);
    // Nodes 4 and 5 are used by no triangle and are removed, so three of the five are left.
    EXPECT_EQ(back->m_VertexArray.size(), 3u);
    EXPECT_EQ(iotest::FacesOf(back.get()),
              (std::vector<iotest::Corners>{{{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}}));
    // A gate outlives its node: node 4 is gone, but its gate stays at 3 x 20 = 60 on each axis,
    // with the default direction since there is no face to take a normal from.
    ASSERT_EQ(back->m_GateArray.GetSize(), 2);
    ExpectGate(back->m_GateArray[0], 4, {0, 20, 0}, {});
    ExpectGate(back->m_GateArray[1], 1, {60, 60, 60}, {1, 2, 3, 4, 5});
    EXPECT_EQ(back->m_GateArray[1].m_GateDirection, Vec3f(0, 0, 1));  // its node was removed

    // Runner form without a style section: kind 0, both sizes the dimension (0.25 x 10 x 3).
    CBEALineData lines;
    CPipeData pipes;
    SurfacePtr runner(tool.ReadPg2File(dir.Wide("b.pg2"), lines, pipes));
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->m_VertexArray.size(), 3u);
    ASSERT_EQ(lines.m_ElementArray.GetSize(), 1);
    const BEASUBDATA& e = lines.m_ElementArray[0];
    EXPECT_EQ(e.m_ElementKind, 0);
    ASSERT_EQ(e.m_SizeCount, 1);
    EXPECT_DOUBLE_EQ(e.m_StartSize[0], 7.5);
    EXPECT_DOUBLE_EQ(e.m_EndSize[0], 7.5);
    EXPECT_DOUBLE_EQ(pipes.CalCulateCorrespondingDim(0), 7.5);
    // Points are taken from the beam's ends, so node 4, which has a gate but no beam, is not among
    // them. Node 3 is also a corner of the triangle and gets flag 1; node 5 lies at 5 x 20 = 100.
    ASSERT_EQ(lines.m_PointArray.GetSize(), 2);  // nodes 3 and 5
    EXPECT_EQ(lines.m_SurfaceFlagArray[0], 1);
    EXPECT_EQ(lines.m_SurfaceFlagArray[1], 0);
    EXPECT_EQ(lines.m_PointArray[1], Vec3f(0, 100, 0));
    EXPECT_EQ(runner->m_GateArray[1].m_GateDirection, Vec3f(0, 0, 1));

    // Without beam lines the line data stays as given.
    iotest::WriteBytes(dir.Path("s.pg2"), pg2test::Golden("single.pg2"));
    CBEALineData fresh;
    CPipeData freshPipes;
    SurfacePtr plain(tool.ReadPg2File(dir.Wide("s.pg2"), fresh, freshPipes));
    ASSERT_TRUE(plain);
    EXPECT_EQ(fresh.m_bLoaded, 0);
    EXPECT_EQ(fresh.m_PointArray.GetSize(), 0);
    EXPECT_EQ(freshPipes.m_PipeArray.GetSize(), 0);
}

// PartRunner needs element indices that refer to the surface's node vector. It replaces them by
// indices into a new point array and leaves 1-based file numbers in the attach words.
TEST(Pg2Read, PartRunnerTakesTheBeamPointsOutOfTheNodeNumbering) {
    CDataFileImplement tool;
    // Nodes 0-3 the square, 4 and 5 above its corner 3; elements 3-4 and 4-5 by node index.
    SurfacePtr s = pg2test::Square();
    s->m_VertexArray.push_back(new CVertexData(10, 10, 20));
    s->m_VertexArray.push_back(new CVertexData(10, 10, 40));
    CBEALineData lines;
    CPipeData pipes;
    for (int i = 0; i < 2; ++i) {
        BEASUBDATA e;
        e.m_StartIndex = 3 + i;
        e.m_EndIndex = 4 + i;
        lines.m_ElementArray.Add(e);
        pipes.m_PipeArray.Add(CPiecePipeData());
    }
    // The broken index goes into a copy, because the valid elements are needed for the last call.
    CBEALineData bad = lines;
    // The surface has six nodes, 0 to 5, so 6 is the first index that names none.
    bad.m_ElementArray[1].m_EndIndex = 6;
    tool.PartRunner(s.get(), bad, pipes);  // names no node: nothing changes
    EXPECT_EQ(bad.m_PointArray.GetSize(), 0);
    // Still -1, so the indices are checked before the first node is numbered. A check made along
    // the way would leave the surface half numbered.
    EXPECT_EQ(s->m_VertexArray[0]->m_AttachData, -1);
    // A null surface must leave the lines untouched: the point count of 3 checked after the next
    // call would show anything added here.
    tool.PartRunner(nullptr, lines, pipes);

    tool.PartRunner(s.get(), lines, pipes);
    for (size_t i = 0; i < s->m_VertexArray.size(); ++i)
        EXPECT_EQ(s->m_VertexArray[i]->m_AttachData, int64_t(i) + 1);
    // Two elements have four ends, but node 4 is shared and is taken once. The points are nodes 3,
    // 4 and 5 in that order.
    ASSERT_EQ(lines.m_PointArray.GetSize(), 3);
    EXPECT_EQ(lines.m_PointArray[2], Vec3f(10, 10, 40));
    EXPECT_EQ(pipes.m_PointArray[0], Vec3f(10, 10, 0));
    EXPECT_EQ(lines.m_SurfaceFlagArray[0], 1);
    EXPECT_EQ(lines.m_SurfaceFlagArray[1], 0);
    // The second element was 4-5 and becomes 1-2, in the lines and in the pipes alike.
    EXPECT_EQ(lines.m_ElementArray[1].m_StartIndex, 1);
    EXPECT_EQ(lines.m_ElementArray[1].m_EndIndex, 2);
    EXPECT_EQ(pipes.m_PipeArray[1].m_StartIndex, 1);
    EXPECT_EQ(pipes.m_PipeArray[1].m_EndIndex, 2);
}

// Each text breaks one thing, and the reader has to name it. The pieces below are valid alone, so
// a case can swap a single line.
TEST(Pg2Read, MalformedFilesAreRefusedWithNothingChanged) {
    TempDir dir;
    CDataFileImplement tool;
    const std::string counts = "1 3   1.000000   1.000000\r\n";
    const std::string face = "1 1 2 3 0.000000 1 0 0 1.0\r\n";
    const std::string nodes = "1 0.0 0.0 0.0 -1\r\n2 1.0 0.0 0.0 -1\r\n3 0.0 1.0 0.0 -1\r\n";
    const std::string runner = std::string(kHeader) + "2 4   1.000000   1.000000\r\n" + face +
                               "2 3 4 0 0.5\t1\t0\t0\r\n" + nodes + "4 0.0 0.0 5.0 -1\r\n";
    // The first letter of what matters: the loop below uses it to pick out the cases that the
    // runner overload alone has to refuse.
    struct Case {
        const char* what;
        std::string text;
        const char* says;  // in the reason of the refusal
    } cases[] = {
        {"empty", "", "empty"},
        {"header only", kHeader, "at line 2"},
        {"counts missing", std::string(kHeader) + "1\r\n", "truncated at line 2"},
        {"negative count", std::string(kHeader) + "-1 3   1.0 1.0\r\n" + face + nodes,
         "a negative count at line 2"},
        {"count beyond the file", std::string(kHeader) + "1 3000000000   1.0 1.0\r\n" + face,
         "more than the file's"},
        {"cut short", (std::string(kHeader) + counts + face + nodes).substr(0, 120), "line 4"},
        {"node number 0", std::string(kHeader) + counts + "1 0 2 3 0.0 1 0 0 1.0\r\n" + nodes,
         "node number 0 outside 1..3 at line 3"},
        {"node number above N", std::string(kHeader) + counts + "1 1 2 4 0.0\r\n" + nodes,
         "node number 4 outside 1..3 at line 3"},
        {"face field not a number", std::string(kHeader) + counts + "1 1 x 3 0.0\r\n" + nodes,
         "not an element line"},
        {"node line twice",
         std::string(kHeader) + counts + face + "1 0 0 0 -1\r\n1 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "node 1 given twice at line 5"},
        {"node line number above N",
         std::string(kHeader) + counts + face + "1 0 0 0 -1\r\n4 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "node number 4 outside 1..3 at line 5"},
        {"coordinate missing", std::string(kHeader) + counts + face + "1 0 0 -1\r\n", "at line 4"},
        {"coordinate not finite",
         std::string(kHeader) + counts + face + "1 nan 0 0 -1\r\n2 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "line 4"},
        {"coordinate beyond range after scaling",
         std::string(kHeader) + "1 3   1.0 1e308\r\n" + face + nodes,
         "not finite in single precision"},
        {"gate values cut short",
         std::string(kHeader) + counts + face + "1 0 0 0 2 1.0 2.0\r\n2 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "gate values"},
        {"gate value not finite",
         std::string(kHeader) + counts + face +
             "1 0 0 0 2 1 2 inf 4 5\r\n2 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "gate values"},
        {"gate value with a decimal comma",
         std::string(kHeader) + counts + face +
             "1 0 0 0 2 1,5 2 3 4 5\r\n2 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "gate values"},
        {"gate kind out of range",
         std::string(kHeader) + counts + face + "1 0 0 0 300\r\n2 1 0 0 -1\r\n3 0 1 0 -1\r\n",
         "gate kind 300 at line 4"},
        {"beam point above N",
         std::string(kHeader) + "2 3   1.0 1.0\r\n" + face + "2 3 9 0 0.5\r\n" + nodes,
         "node number 9 outside 1..3 at line 4"},
        {"style code 7", runner + "[Runner_Style]\r\n1 7 0 1.0 1.0\r\n", "style code 7 outside"},
        {"style code 0", runner + "[Runner_Style]\r\n1 0 0 1.0 1.0\r\n", "style code 0 outside"},
        {"style lines missing", runner + "[Runner_Style]\r\n", "[Runner_Style] line 1 missing"},
        {"style sizes cut short", runner + "[Runner_Style]\r\n1 4 1.5 1.0 1.0 2.0\r\n",
         "fewer sizes"},
    };
    // Both overloads read the same file, the runner one last, so the reason compared further down
    // is that of the runner read.
    for (const Case& c : cases) {
        iotest::WriteBytes(dir.Path("bad.pg2"), c.text);
        SurfacePtr plain(tool.ReadPg2File(dir.Wide("bad.pg2")));
        CBEALineData lines;
        // A point put in beforehand must survive the refusal, so the caller's data may change only
        // once the whole file has been accepted.
        lines.m_PointArray.Add(Vec3f(1, 2, 3));
        CPipeData pipes;
        SurfacePtr withRunner(tool.ReadPg2File(dir.Wide("bad.pg2"), lines, pipes));
        // True for names starting with b or s, the beam and style cases, for which nothing is
        // asked of the plain overload. A new case with such a name skips the plain check, so name
        // it accordingly.
        const bool beamCase = c.what[0] == 'b' || c.what[0] == 's';  // runner reader only
        if (!beamCase) {
            EXPECT_FALSE(plain) << c.what;
        }
        EXPECT_FALSE(withRunner) << c.what;
        EXPECT_NE(trellis::LastReadFailure().find(c.says), std::string::npos)
            << c.what << ": " << trellis::LastReadFailure();
        EXPECT_EQ(lines.m_bLoaded, 0) << c.what;
        EXPECT_EQ(lines.m_PointArray.GetSize(), 1) << c.what;
        EXPECT_EQ(pipes.m_PipeArray.GetSize(), 0) << c.what;
    }
    SurfacePtr missing(tool.ReadPg2File(dir.Wide("none.pg2")));
    EXPECT_FALSE(missing);
    EXPECT_EQ(trellis::LastReadFailure(), "the file cannot be opened");

    // The runner file the broken cases start from is good.
    iotest::WriteBytes(dir.Path("good.pg2"), runner + "[Runner_Style]\r\n1 4 1.5 1 2 3 4\r\n");
    CBEALineData lines;
    CPipeData pipes;
    SurfacePtr good(tool.ReadPg2File(dir.Wide("good.pg2"), lines, pipes));
    ASSERT_TRUE(good);
    ASSERT_EQ(lines.m_ElementArray.GetSize(), 1);
    // The style code in the file is one more than the kind in memory: code 4 gives kind 3. This is
    // why code 0 is refused above.
    EXPECT_EQ(lines.m_ElementArray[0].m_ElementKind, 3);
    // The four sizes are two for the start and two for the end. The last one, 4, is multiplied by
    // 10 at a scale of 1, which gives 40.
    EXPECT_EQ(lines.m_ElementArray[0].m_EndSize[1], 40.0);
}

}  // namespace
