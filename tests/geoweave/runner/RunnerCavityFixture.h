// A box cavity loaded as a CAD object beside straight runner lines made into runner objects by
// the pipe-body request, every model and line table emptied around each test, and the log of
// the host view recorded.
#pragma once

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>
#include <string>

#include "../../common/HostViewScope.h"
#include "../cad/CadTestSupport.h"
#include "../channels/ChannelFixture.h"
#include "../facade/ModelFixture.h"
#include "corvane/SurfaceData.h"
#include "geoweave/IGES_GUI.h"
#include "pipes/internal/RouteShells.h"
#include "runner/internal/RunnerCavity.h"

namespace geoweave_test {

class RunnerCavityTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        for (CSurfaceData* object : objects) delete object;
        objects.RemoveAll();
        Reset();
    }
    static void Reset() {
        ResetModel();
        ResetVolumeLines();
        RouteShellTable.RemoveAll();
        RouteSewingShape.Nullify();
        RunnerSewingShape.Nullify();
        HighlightEdgeTable.RemoveAll();
        FacetorRestrictPtTable.RemoveAll();
    }

    /// The box cavity of side 100 from `corner` (domain code -1); returns its object.
    CSurfaceData* AddCavity(const gp_Pnt& corner = gp_Pnt(0, 0, 0)) {
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(corner, 100.0, 100.0, 100.0).Shape();
        double b[6];
        CArray<int> none;
        COCCGeometry().ImportShapeObjects(objects, box, b[0], b[1], b[2], b[3], b[4], b[5], -1,
                                          false, none, none, false);
        return objects[objects.GetUpperBound()];
    }
    /// A straight runner line of radius r (not yet a runner object).
    void AddRunnerLine(Vec3f a, Vec3f b, double r = 5.0) {
        COCCGeometry().BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, r, r, r, r, r, r, 1.0, false,
                                         0, 0.0, false, 0, 0.0, 0.0, Vec3f(), 0, CString(),
                                         ChannelDraftPara());
    }
    /// The runner objects (domain code -200) of every line added, through the pipe-body request.
    void MakeRunnerObjects() {
        ASSERT_TRUE(
            gui.BuildVolumeLinesToPiples(objects, CString::FromUtf8(dir.Path("runner.bea"))));
    }
    /// A mode-0 surface-meshing request of global size `size` (h = size / 5).
    bool MeshPart(double size) {
        double unused[6] = {};
        return gui.DoFacetor(objects, unused[0], unused[1], unused[2], unused[3], unused[4],
                             unused[5], 0, 2, size, 0, 0, 2, size, 0, 0, 2, size, 0, 0, 2, size, 0,
                             0, false, false, 0.0);
    }
    /// Log lines containing `text`.
    int LogLines(const std::string& text) const {
        int n = 0;
        for (const CRecordingView::Message& m : host.view.Messages())
            if (m.text.ToUtf8().find(text) != std::string::npos) ++n;
        return n;
    }
    static int CountOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
        int n = 0;
        for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) ++n;
        return n;
    }

    HostViewScope host;
    cadtest::TempDir dir;
    CArray<CSurfaceData*> objects;
    /// One facade object for the test: a facade object empties the volume lines when it goes.
    IGES_GUI gui;
};

}  // namespace geoweave_test
