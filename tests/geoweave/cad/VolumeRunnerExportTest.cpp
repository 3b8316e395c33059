// The volume lines' centre lines exported as a STEP file for the host, and the clearing of the
// volume-line tables.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "CadTestSupport.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"

namespace {

// Two volume lines (a straight runner of length 30 and a half circle of radius 5) and one
// free edge, cleared again after the test.
struct TwoVolumeLines : ::testing::Test {
    void SetUp() override {
        VolumeLines runner;
        runner.LinkNumber = 4;
        VolumeLines heater;
        heater.HeatFit = false;
        heater.HeatDims = {2.5, 3.0};
        VolumeLineTable.Add(runner);
        VolumeLineTable.Add(heater);
        VolumeLineEdgeMap.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0)).Edge());
        const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 10), gp_Dir(0, 0, 1)), 5.0);
        VolumeLineEdgeMap.Add(BRepBuilderAPI_MakeEdge(circle, 0.0, M_PI).Edge());
        FreeEdgeMap.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 1, 0)).Edge());
        FreeEdgePropertyFlags.Add(0);
    }
    void TearDown() override {
        COCCGeometry().ClearVolumeLinesData(false);
        SavedVolumeLineTable.RemoveAll();
        SavedVolumeLineEdgeMap.Clear();
        FreeEdgeMap.Clear();
        FreeEdgePropertyFlags.RemoveAll();
    }
};

// Lengths of the edges of a STEP file, sorted.
std::vector<double> EdgeLengths(const CString& path) {
    STEPControl_Reader reader;
    std::vector<double> lengths;
    if (reader.ReadFile(path.ToUtf8().c_str()) != IFSelect_RetDone) return lengths;
    reader.TransferRoots();
    for (TopExp_Explorer e(reader.OneShape(), TopAbs_EDGE); e.More(); e.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
        lengths.push_back(GCPnts_AbscissaPoint::Length(curve));
    }
    std::sort(lengths.begin(), lengths.end());
    return lengths;
}

}  // namespace

TEST_F(TwoVolumeLines, ExportWritesEveryCentreLineThenClearsLinesAndFreeEdges) {
    // A stale folder from an earlier export is emptied first.
    const CString folder =
        CCADFileExchange::ExchangeFolderPath(CCADFileExchange::kExchangeDrive) + L"2";
    ASSERT_FALSE(folder.IsEmpty());
    mkdir(folder.ToUtf8().c_str(), 0700);
    cadtest::WriteBytes(folder.ToUtf8() + "/stale.txt", "x");

    CString path = L"unchanged";
    ASSERT_TRUE(COCCGeometry().SaveSTEP_ForVolumeRunner(path));
    EXPECT_EQ(path, folder + L"/VolumeRunner.step");
    EXPECT_FALSE(gmftest::Exists(folder.ToUtf8() + "/stale.txt"));
    const std::vector<double> lengths = EdgeLengths(path);
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(lengths[0], 5.0 * M_PI, 1e-6);
    EXPECT_NEAR(lengths[1], 30.0, 1e-6);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
    EXPECT_EQ(FreeEdgeMap.Extent(), 0);
    EXPECT_EQ(FreeEdgePropertyFlags.GetSize(), 0);

    // Nothing is left to export the second time (the facade forwards to the same worker).
    CString again = L"unchanged";
    EXPECT_FALSE(IGES_GUI().SaveSTEP_ForVolumeRunner(again));
    EXPECT_EQ(again, CString(L"unchanged"));
    cadtest::WriteBytes(path.ToUtf8(), "");
}

TEST_F(TwoVolumeLines, WithoutVolumeLinesNothingChanges) {
    COCCGeometry().ClearVolumeLinesData(false);
    CString path = L"unchanged";
    EXPECT_FALSE(COCCGeometry().SaveSTEP_ForVolumeRunner(path));
    EXPECT_EQ(path, CString(L"unchanged"));
    EXPECT_EQ(FreeEdgeMap.Extent(), 1);
}

TEST_F(TwoVolumeLines, ClearingWithSaveKeepsADeepCopy) {
    VirtualVolumeLineTable.Add(VolumeLines());
    COCCGeometry().ClearVolumeLinesData(true);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VirtualVolumeLineTable.GetSize(), 0);
    ASSERT_EQ(SavedVolumeLineTable.GetSize(), 2);
    ASSERT_EQ(SavedVolumeLineEdgeMap.Extent(), 2);
    EXPECT_EQ(SavedVolumeLineTable[0].LinkNumber, 4);
    EXPECT_EQ(SavedVolumeLineTable[1].HeatDims, (std::vector<double>{2.5, 3.0}));
    // Clearing without save leaves the saved copy alone.
    COCCGeometry().ClearVolumeLinesData(false);
    EXPECT_EQ(SavedVolumeLineTable.GetSize(), 2);
}
