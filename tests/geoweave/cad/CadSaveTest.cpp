// Writing through the exchange folder: volume lines as IGES and STEP edges, one shape as a
// STEP file; the target is replaced whole or not at all.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <filesystem>
#include <string>

#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"
#include "geoweave/cad/CadTestSupport.h"

namespace {

namespace fs = std::filesystem;
using cadtest::ReadBytes;
using cadtest::TempDir;
using cadtest::WriteBytes;

bool ExchangeFolderGone() {
    return !fs::exists(CCADFileExchange::ExchangeFolderPath('c').ToUtf8());
}

// The number of sub-shapes of `kind` in what the file's reader transfers.
int CountRead(const std::string& path, bool iges, TopAbs_ShapeEnum kind) {
    TopoDS_Shape shape;
    if (iges) {
        IGESControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
        reader.TransferRoots();
        shape = reader.OneShape();
    } else {
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
        reader.TransferRoots();
        shape = reader.OneShape();
    }
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, kind, map);
    return map.Extent();
}

struct Points {
    CArray<double> x, y, z;
    explicit Points(int n) {
        for (int k = 0; k < n; ++k) x.Add(k * 10.0), y.Add(k % 2), z.Add(-k);
    }
};

TEST(CadSave, VolumeLinesBecomePairsOfPoints) {
    TempDir dir;
    CCADFileExchange exchange;
    Points five(5);
    const CString igs = CString::FromUtf8(dir.Path("lines.igs"));
    const CString stp = CString::FromUtf8(dir.Path("lines.step"));
    EXPECT_TRUE(exchange.SaveVolumeLinesToIGES(igs, five.x, five.y, five.z));
    EXPECT_TRUE(ExchangeFolderGone());
    EXPECT_TRUE(exchange.SaveVolumeLinesToSTEP(stp, five.x, five.y, five.z));
    EXPECT_TRUE(ExchangeFolderGone());
    // Points 0-1 and 2-3 make two edges that do not join; point 4 is left out.
    EXPECT_EQ(CountRead(igs.ToUtf8(), true, TopAbs_EDGE), 2);
    EXPECT_EQ(CountRead(igs.ToUtf8(), true, TopAbs_VERTEX), 4);
    EXPECT_EQ(CountRead(stp.ToUtf8(), false, TopAbs_EDGE), 2);
}

TEST(CadSave, BadLinesWriteNothing) {
    TempDir dir;
    CCADFileExchange exchange;
    const CString target = CString::FromUtf8(dir.Path("old.igs"));
    WriteBytes(target.ToUtf8(), "previous");
    Points uneven(4);
    uneven.z.RemoveAt(3);
    Points coinciding(2);
    coinciding.x[1] = coinciding.x[0], coinciding.y[1] = coinciding.y[0];
    coinciding.z[1] = coinciding.z[0];
    for (Points* p : {&uneven, &coinciding}) {
        EXPECT_FALSE(exchange.SaveVolumeLinesToIGES(target, p->x, p->y, p->z));
        EXPECT_FALSE(exchange.SaveVolumeLinesToSTEP(target, p->x, p->y, p->z));
    }
    EXPECT_EQ(ReadBytes(target.ToUtf8()), "previous");
    EXPECT_TRUE(ExchangeFolderGone());
}

TEST(CadSave, FacadeEntryPointsAnswerWhatTheWritersAnswer) {
    TempDir dir;
    Points four(4), uneven(4);
    uneven.z.RemoveAt(3);
    const CString igs = CString::FromUtf8(dir.Path("runner.igs"));
    const CString stp = CString::FromUtf8(dir.Path("runner.step"));
    IGES_GUI gui;
    EXPECT_TRUE(gui.SaveIGES_ForVolumeLines(igs, four.x, four.y, four.z));
    EXPECT_TRUE(gui.SaveSTEP_ForVolumeLines(stp, four.x, four.y, four.z));
    EXPECT_EQ(CountRead(igs.ToUtf8(), true, TopAbs_EDGE), 2);
    EXPECT_EQ(CountRead(stp.ToUtf8(), false, TopAbs_EDGE), 2);
    const CString none = CString::FromUtf8(dir.Path("none.igs"));
    EXPECT_FALSE(gui.SaveIGES_ForVolumeLines(none, uneven.x, uneven.y, uneven.z));
    EXPECT_FALSE(gui.SaveSTEP_ForVolumeLines(none, uneven.x, uneven.y, uneven.z));
    EXPECT_FALSE(fs::exists(none.ToUtf8()));
    EXPECT_TRUE(ExchangeFolderGone());
}

TEST(CadSave, ShapeToStepFileReplacesTheFileWithTheExtension) {
    TempDir dir;
    WriteBytes(dir.Path("Cooling Channel1.step"), "stale");
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(1, 2, 3)).Shape();
    EXPECT_TRUE(CCADFileExchange().SaveShapeToSTEPFile(
        CString::FromUtf8(dir.Path("Cooling Channel1")), box));
    EXPECT_TRUE(ExchangeFolderGone());
    EXPECT_FALSE(CCADFileExchange().SaveShapeToSTEPFile(
        CString::FromUtf8(dir.Path("missing/Cooling Channel1")), box));
    EXPECT_FALSE(CCADFileExchange().SaveShapeToSTEPFile(
        CString::FromUtf8(dir.Path("Cooling Channel2")), TopoDS_Shape()));
    EXPECT_FALSE(fs::exists(dir.Path("Cooling Channel2.step")));
    EXPECT_FALSE(fs::exists(dir.Path("Cooling Channel1")));
    EXPECT_EQ(CountRead(dir.Path("Cooling Channel1.step"), false, TopAbs_SOLID), 1);
}

}  // namespace
