// The runner and cavity rebuild: which runner ends touch a cavity, where the runner end moves,
// and whole surface-meshing requests with a box cavity and straight runners.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS.hxx>
#include <cfloat>
#include <cmath>

#include "RunnerCavityFixture.h"
#include "pipes/internal/RouteSewing.h"

namespace geoweave_test {
namespace {

using namespace runner_internal;

// The face of `shape` whose plane is z = `z`, counted.
int FacesAtHeight(const TopoDS_Shape& shape, double z) {
    int n = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(f.Current(), box);
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        if (std::fabs(z0 - z) < 1e-3 && std::fabs(z1 - z) < 1e-3) ++n;
    }
    return n;
}

TEST(RunnerEndRules, NewEndDistanceKeepsOneRadiusFromTheOpeningWhenThereIsRoom) {
    const struct {
        double g, r, L;
    } cases[] = {{9.0, 5.0, 9.0}, {10.0, 5.0, 5.0}, {50.0, 5.0, 45.0}, {0.0, 5.0, 0.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(NewRunnerEndDistance(c.g, c.r), c.L) << c.g;
}

TEST_F(RunnerCavityTest, RunnerEndingOnTheCavityOpensItAndJoinsTheShells) {
    CSurfaceData* cavity = AddCavity();
    AddRunnerLine(Vec3f(50, 50, 150), Vec3f(50, 50, 100));
    MakeRunnerObjects();
    const int before = objects.GetSize();
    CSurfaceData* runner = objects[before - 1];
    ASSERT_EQ(runner->m_DomainCode, -200);
    const int topFacesBefore = FacesAtHeight(ObjectShapeTable[cavity->m_ShapeIndex], 100.0);
    ASSERT_EQ(topFacesBefore, 1);

    ASSERT_TRUE(MeshPart(5.0));

    // The cavity's top face is replaced by the face with the opening.
    const TopoDS_Shape opened = ObjectShapeTable[cavity->m_ShapeIndex];
    EXPECT_EQ(CountOf(opened, TopAbs_FACE), 6);
    // The runner end moved back by one radius: the pipe now ends at z = 105.
    const VolumeLines& rec = VolumeLineTable[0];
    EXPECT_NEAR(rec.TrimSectionCircles[1].Location().Z(), 105.0, 1e-6);
    EXPECT_FALSE(rec.EndPieceMeshed);
    // One new object of domain -1 holding a closed shell.
    ASSERT_EQ(objects.GetSize(), before + 1);
    const CSurfaceData* imported = objects[before];
    EXPECT_EQ(imported->m_DomainCode, -1);
    EXPECT_EQ(pipes_internal::CountFreeEdges(ObjectShapeTable[imported->m_ShapeIndex]), 0);
    EXPECT_EQ(runner->m_DomainCode, -1);
    EXPECT_EQ(cavity->m_DomainCode, -1);
    EXPECT_EQ(LogLines("free edges"), 0);
}

}  // namespace
}  // namespace geoweave_test
