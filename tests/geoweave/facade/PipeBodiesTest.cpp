// The pipe-body request: one STEP body and one CAD object per route, the channel boxes, and
// the refusals that build nothing.
#include <STEPControl_Reader.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <cfloat>
#include <string>

#include "RouteRequestFixture.h"

namespace geoweave_test {
namespace {

/// The shell read back from a STEP file; null when the file cannot be read.
TopoDS_Shape ReadStep(const std::string& path) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return TopoDS_Shape();
    reader.TransferRoots();
    return reader.OneShape();
}

using PipeBodiesTest = RouteRequestTest;

TEST_F(PipeBodiesTest, EveryRouteBecomesAStepBodyAndAnObject) {
    // Route 1: a cooling bend; route 2: a runner line (a mixed domain).
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 100, 0));
    Line(Vec3f(300, 0, 0), Vec3f(350, 0, 0));
    VolumeLineTable[2].Cooler = false;
    // One earlier object: the tables stay index-aligned.
    const int n = ObjectShapeTable.Add(TopoDS_Shape()) + 1;
    ObjectFaceMapTable.Add(TopTools_IndexedMapOfShape());
    ObjectEdgeMapTable.Add(TopTools_IndexedMapOfShape());
    ASSERT_TRUE(gui.BuildVolumeLinesToPiples(objects, PathIn("part7.bea")));
    ASSERT_EQ(objects.GetSize(), 2);
    double union6[6] = {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const CSurfaceData& o = *objects[k];
        const std::string file = dir.Path("Cooling Channel" + std::to_string(k + 1) + ".step");
        EXPECT_EQ(o.m_Name.ToUtf8(), file);
        const TopoDS_Shape read = ReadStep(file);
        EXPECT_EQ(CountOf(read, TopAbs_SHELL), 1);
        EXPECT_GT(EnclosedVolume(read), 0.9 * o.m_Volume);
        EXPECT_EQ(o.m_State, CSurfaceData::kCadNotMeshed);
        EXPECT_EQ(o.m_GroupNumber, 1);
        EXPECT_EQ(o.m_SourceKind, 4);
        EXPECT_EQ(o.m_DomainCode, k == 0 ? 1 : -200);
        EXPECT_EQ(o.m_RouteNumber, k + 1);
        EXPECT_EQ(o.m_PipeBodyMark, 1);
        EXPECT_EQ(o.m_ShapeIndex, n + k);
        double sum = 0.0;
        for (int f = 0; f < o.m_FaceAreaList.GetSize(); ++f) sum += o.m_FaceAreaList[f];
        EXPECT_NEAR(sum, o.m_Area, 1e-9 * o.m_Area);
        EXPECT_EQ(o.m_FaceSelectedCount, ObjectFaceMapTable[o.m_ShapeIndex].Extent());
        EXPECT_EQ(o.m_EdgeSelectedCount, ObjectEdgeMapTable[o.m_ShapeIndex].Extent());
        const double own[6] = {o.m_MaxPoint.x, o.m_MinPoint.x, o.m_MaxPoint.y,
                               o.m_MinPoint.y, o.m_MaxPoint.z, o.m_MinPoint.z};
        for (int c = 0; c < 6; ++c)
            union6[c] = c % 2 == 0 ? std::max(union6[c], own[c]) : std::min(union6[c], own[c]);
    }
    EXPECT_NEAR(objects[1]->m_Volume, kPi * 25 * 50, 1.0);
    // The channel boxes are exactly the union of the new boxes.
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(gui.m_BoxChannel[c], union6[c]);
        EXPECT_EQ(gui.m_BoxChannelCopy[c], union6[c]);
    }
    // A second request sews and exports fresh shells.
    const TopoDS_Shape firstShell = TopoDS_Iterator(ObjectShapeTable[n]).Value();
    ASSERT_TRUE(gui.BuildVolumeLinesToPiples(objects, PathIn("part7.bea")));
    ASSERT_EQ(objects.GetSize(), 4);
    EXPECT_FALSE(TopoDS_Iterator(ObjectShapeTable[n + 2]).Value().IsSame(firstShell));
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"Cooling Channel1.step", "Cooling Channel2.step"}));
}

TEST_F(PipeBodiesTest, RefusalsBuildNothing) {
    // No lines: false, nothing else changes.
    GeometryProgressPercent = 37;
    EXPECT_FALSE(gui.BuildVolumeLinesToPiples(objects, PathIn("part7.bea")));
    EXPECT_EQ(GeometryProgressPercent, 37);
    Line(Vec3f(0, 0, 0), Vec3f(50, 0, 0));
    // Lines without routes (the second form keeps the records' own): true and nothing.
    double box[6] = {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX};
    EXPECT_TRUE(occ.BuildVolumeLinesToPiples2(objects, PathIn("part7.bea"), &box[0], &box[1],
                                              &box[2], &box[3], &box[4], &box[5]));
    // A path without a folder, a folder that does not exist.
    EXPECT_FALSE(gui.BuildVolumeLinesToPiples(objects, CString(L"part7.bea")));
    EXPECT_FALSE(gui.BuildVolumeLinesToPiples(objects, PathIn("missing/part7.bea")));
    EXPECT_EQ(objects.GetSize(), 0);
    EXPECT_EQ(ObjectShapeTable.GetSize(), 0);
    EXPECT_TRUE(dir.Entries().empty());
    EXPECT_EQ(gui.m_BoxChannel[0], -DBL_MAX);
}

TEST_F(PipeBodiesTest, ARouteShorterThanItsSetBacksIsRefusedAndTheOthersExported) {
    // Route 1 has an 8 mm line between two bends set back 5.5 mm each: longer than either
    // set-back, shorter than the two together.
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(100, 0, 0), Vec3f(100, 8, 0));
    Line(Vec3f(100, 8, 0), Vec3f(0, 8, 0));
    Line(Vec3f(300, 0, 0), Vec3f(350, 0, 0));
    EXPECT_FALSE(gui.BuildVolumeLinesToPiples(objects, PathIn("part7.bea")));
    ASSERT_EQ(objects.GetSize(), 1);
    EXPECT_EQ(objects[0]->m_RouteNumber, 2);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Cooling Channel2.step"});
}

}  // namespace
}  // namespace geoweave_test
