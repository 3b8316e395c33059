#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "lumivex/WriteFileMesh.h"

namespace {

TEST(BEALineData, SizeArraysAreOwnedAndCopiedDeep) {
    CBEALineData lines;
    BEASUBDATA e;
    const double start[3] = {1.0, 2.0, 3.0}, end[3] = {4.0, 5.0, 6.0};
    e.SetSizes(3, start, end);
    e.m_ElementKind = 4;
    e.m_PolylinePoints = {{0, 0, 0}, {1, 2, 3}};
    lines.m_ElementArray.Add(e);
    lines.m_ElementArray.Add(e);
    e.FreeSizes();
    ASSERT_EQ(lines.m_ElementArray[1].m_SizeCount, 3);
    EXPECT_NE(lines.m_ElementArray[0].m_StartSize, lines.m_ElementArray[1].m_StartSize);
    EXPECT_EQ(lines.m_ElementArray[1].m_EndSize[2], 6.0);
    lines.m_ElementArray.SetSize(40);  // moves the records; LSan sees any lost array
    EXPECT_EQ(lines.m_ElementArray[0].m_StartSize[1], 2.0);
    EXPECT_EQ(lines.m_ElementArray[0].m_PolylinePoints.size(), 2u);  // copied and moved along
    EXPECT_EQ(lines.m_ElementArray[1].m_PolylinePoints[1].z, 3.0);
    for (int kind : {0, 1, 2, 6}) EXPECT_EQ(BEASUBDATA::RunnerSizeCount(kind), 1);
    EXPECT_EQ(BEASUBDATA::RunnerSizeCount(3), 2);
    EXPECT_EQ(BEASUBDATA::RunnerSizeCount(4), 3);
    EXPECT_EQ(BEASUBDATA::RunnerSizeCount(5), 2);
    lines.m_NodeFaceArray.assign(3, nullptr);
    lines.clearall();
    EXPECT_EQ(lines.m_ElementArray.GetSize(), 0);
    EXPECT_TRUE(lines.m_NodeFaceArray.empty());
}

// Two runner groups (a Y of three elements and a single element), an unused point and an
// element whose end lies outside the point array.
TEST(BEALineData, NodeElementListsAndRunnerGroups) {
    CBEALineData lines;
    lines.m_PointArray.SetSize(8);
    const int ends[5][2] = {{0, 1}, {1, 2}, {3, 1}, {5, 6}, {6, 9}};
    for (const auto& e : ends) {
        BEASUBDATA element;
        element.m_StartIndex = e[0];
        element.m_EndIndex = e[1];
        lines.m_ElementArray.Add(element);
    }
    const std::vector<std::vector<int>> uses = lines.BuildEveryNodeNeiElemData();
    ASSERT_EQ(uses.size(), 8u);
    EXPECT_EQ(uses[1], (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(uses[0], (std::vector<int>{0}));
    EXPECT_EQ(uses[6], (std::vector<int>{3, 4}));  // the end past the array still counts here
    EXPECT_TRUE(uses[4].empty());
    // Element 4 leaves the point array: it joins nothing, so node 6 groups with 5 only.
    EXPECT_EQ(lines.GroupEveryNode(), (std::vector<int>{1, 1, 1, 1, 0, 2, 2, 0}));
}

TEST(PipeData, UsageCountsAndDimensions) {
    CPipeData pipes;
    pipes.m_PointArray.SetSize(4);
    const int ends[3][2] = {{0, 1}, {1, 2}, {1, 3}};
    for (const auto& s : ends) {
        CPiecePipeData piece;
        piece.m_StartIndex = s[0];
        piece.m_EndIndex = s[1];
        const double size = 2.5 * (s[1]);
        piece.SetSizes(1, &size);
        pipes.m_PipeArray.Add(piece);
    }
    EXPECT_EQ(pipes.CalCulEveryNodeBeUsedTimes(), (std::vector<int>{1, 3, 1, 1}));
    EXPECT_EQ(pipes.CalCulateCorrespondingDim(2), 7.5);
    EXPECT_EQ(pipes.CalCulateCorrespondingDim(3), 0.0);
    EXPECT_EQ(pipes.CalCulateCorrespondingDim(-1), 0.0);
    EXPECT_TRUE(pipes.SegmentsInRange());
    pipes.m_PipeArray[1].m_EndIndex = 4;
    EXPECT_FALSE(pipes.SegmentsInRange());
    pipes.m_PipeArray[1].m_EndIndex = -1;
    EXPECT_FALSE(pipes.SegmentsInRange());
}

TEST(WriteFileMesh, CgxFileAndFailure) {
    CBEALineData lines;
    CPipeData pipes;
    lines.m_PointArray.Add(Vec3f(0, 0, 0));
    lines.m_PointArray.Add(Vec3f(10, 0, 0));
    BEASUBDATA e;
    e.m_EndIndex = 1;
    const double size = 3.0;
    e.SetSizes(1, &size, &size);
    lines.m_ElementArray.Add(e);
    CPiecePipeData piece;
    piece.m_EndIndex = 1;
    piece.SetSizes(1, &size);
    pipes.m_PipeArray.Add(piece);
    const std::string path = ::testing::TempDir() + "lumivex_cgx_test.CG2";
    WriteFileMesh writer;
    ASSERT_TRUE(writer.WriteCGXFile(CString::FromUtf8(path), lines, pipes));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "CGX 1 2 1\n0.00000000e+00 0.00000000e+00 0.00000000e+00\n"
              "1.00000000e+01 0.00000000e+00 0.00000000e+00\n"
              "0 1 0 0 0.000000 1 3.00000000e+00 3.00000000e+00\n0 1 3.00000000e+00\n");
    std::remove(path.c_str());
    EXPECT_FALSE(writer.WriteCGXFile(CString::FromUtf8("/nonexistent-dir/x.CG2"), lines, pipes));
}

}  // namespace

namespace {

TEST(BEALineData, AddedElementsShareTheirPointsAndKeepTheirLineData) {
    CBEALineData lines;
    BEASUBDATA e;
    const double start[1] = {4.0}, end[1] = {5.0};
    e.SetSizes(1, start, end);
    e.m_VolumeLineIndex = 2;
    e.m_HeatingKind = 2;
    e.m_HeatDims = {1.0, 2.0};
    e.m_BubblerInletDirection[2] = 1.0;
    lines.Addelement(Vec3f(0, 0, 0), Vec3f(10, 0, 0), e);
    lines.Addelement(Vec3f(10, 0, 5e-8), Vec3f(20, 0, 0), e);  // within 1e-7: shared
    lines.Addelement(Vec3f(20, 0, 2e-7), Vec3f(0, 0, 0), e);   // beyond it: a new point
    ASSERT_EQ(lines.m_PointArray.GetSize(), 4);
    ASSERT_EQ(lines.m_SurfaceFlagArray.GetSize(), 4);
    const int ends[3][2] = {{0, 1}, {1, 2}, {3, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines.m_ElementArray[i].m_StartIndex, ends[i][0]);
        EXPECT_EQ(lines.m_ElementArray[i].m_EndIndex, ends[i][1]);
    }
    // Copies carry every member, lists included.
    const BEASUBDATA copy = lines.m_ElementArray[2];
    EXPECT_EQ(copy.m_VolumeLineIndex, 2);
    EXPECT_EQ(copy.m_HeatDims, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(copy.m_BubblerInletDirection[2], 1.0);
    EXPECT_EQ(copy.m_StartSize[0], 4.0);
}

TEST(BEALineData, CoilDrawingRunsInSquareTurnsAlongTheElement) {
    BEASUBDATA e;
    const double size[1] = {2.0};
    e.SetSizes(1, size, size);
    e.CreateHeatCoilDrawRectangularhelix(Vec3f(0, 0, 0), Vec3f(0, 0, 10));
    ASSERT_EQ(e.m_HeatCoilDrawPoints.size(), 4u * 5 + 1);  // five turns of side 2
    for (const Vec3f& p : e.m_HeatCoilDrawPoints) {
        EXPECT_NEAR(std::fabs(p.x), 1.0, 1e-12);  // on the square of half side 1
        EXPECT_NEAR(std::fabs(p.y), 1.0, 1e-12);
    }
    EXPECT_NEAR(e.m_HeatCoilDrawPoints.back().z, 10.0, 1e-12);
    e.CreateHeatCoilDrawRectangularhelix(Vec3f(1, 1, 1), Vec3f(1, 1, 1));
    EXPECT_TRUE(e.m_HeatCoilDrawPoints.empty());
}

}  // namespace
