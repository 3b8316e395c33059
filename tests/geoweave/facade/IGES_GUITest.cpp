// The facade object: initial values, the model shared by every facade object, what a
// destruction empties, copies, and the busy flag's guard.
#include <cfloat>
#include <memory>
#include <stdexcept>

#include "forge/ForgeBody.h"
#include "forge/ForgePartDoc.h"
#include "forge/OccForge.h"
#include "geoweave/facade/ModelFixture.h"

namespace {

using geoweave_test::ModelTest;

// A facade box is empty when every maximum is -DBL_MAX and every minimum +DBL_MAX.
bool IsEmpty(const double box[6]) {
    return box[0] == -DBL_MAX && box[1] == DBL_MAX && box[2] == -DBL_MAX && box[3] == DBL_MAX &&
           box[4] == -DBL_MAX && box[5] == DBL_MAX;
}

using FacadeLife = ModelTest;

TEST_F(FacadeLife, StartsWithTheListedInitialValues) {
    IGES_GUI gui;
    EXPECT_EQ(gui.m_PickMode, 0);
    const bool viewFlags[5] = {false, true, false, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gui.m_ViewFlags[i], viewFlags[i]) << i;
    EXPECT_TRUE(IsEmpty(gui.m_BoxPart));
    EXPECT_TRUE(IsEmpty(gui.m_BoxChannel));
    EXPECT_TRUE(IsEmpty(gui.m_BoxMold));
    EXPECT_TRUE(IsEmpty(gui.m_BoxChannelCopy));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(gui.m_ProjectPoint[c], 1e7);
    EXPECT_EQ(gui.m_ProjectNormal[2], 1.0);
    EXPECT_EQ(gui.m_ProjectObject, -1);
    EXPECT_EQ(gui.m_ProjectFace, -1);
    EXPECT_EQ(gui.m_ForgeApp, nullptr);
    EXPECT_FALSE(gui.m_ParameterFileLoaded);
    EXPECT_FALSE(gui.m_CadFileRead);

    const MeshingParameterBlock& p = gui.m_Param;
    EXPECT_EQ(p.MinTriSizeRatioCavity, 0.3);
    EXPECT_EQ(p.MinTriSizeRatioHeater, 0.3);
    EXPECT_EQ(p.TetKindCavityCoolMold[0], 1);
    EXPECT_EQ(p.TetKindCavityCoolMold[1], 0);
    EXPECT_EQ(p.TetMinThicknessCavityCoolMold[2], 0.1);
    EXPECT_EQ(p.TetGradationPosCavityCoolMold[1], 5);
    EXPECT_EQ(p.HexMeshingSize, 0.1);
    EXPECT_EQ(p.HexXYZNum[2], 1);
    EXPECT_EQ(p.VolumeChannelProperty.Value1[1], 3);
    EXPECT_EQ(p.VolumeChannelProperty.Value5[0], 1.3);
    EXPECT_EQ(p.VolumeChannelProperty.Value8[1], 0.5);
    EXPECT_EQ(p.m_Spare3[0], 2);
    EXPECT_TRUE(p.ObjectRunnerFlags.empty());
}

TEST_F(FacadeLife, DomainSettingsPointAtTheOwnersGroups) {
    IGES_GUI gui;
    gui.GeometryFlagMold = 4;
    gui.PhysicalDefineHeater[1] = 2.5;
    EXPECT_EQ(*gui.m_Param.DomainSettings[kDomainMold].GeometryFlag, 4);
    EXPECT_EQ(gui.m_Param.DomainSettings[kDomainHeater].PhysicalDefine[1], 2.5);
    EXPECT_EQ(gui.m_Param.DomainSettings[kDomainCavity].LocalRefinementFlag,
              &gui.LocalRefinementFlagCavity);
}

TEST_F(FacadeLife, CopiesKeepTheirOwnDomainSettingsAndDeepVectors) {
    auto source = std::make_unique<IGES_GUI>();
    source->GradationCooler = 1.7;
    source->m_Param.CubixAssignSizes = {1.0, 2.0};
    source->m_WarnMsgInfo.SetWarnMsg(1);
    EXPECT_EQ(IGES_GUI().m_WarnMsgInfo.GetStatus(), 0);
    IGES_GUI copy(*source);
    IGES_GUI assigned;
    assigned = *source;
    source.reset();
    for (IGES_GUI* gui : {&copy, &assigned}) {
        EXPECT_EQ(gui->m_Param.DomainSettings[kDomainCooler].Gradation, &gui->GradationCooler);
        EXPECT_EQ(*gui->m_Param.DomainSettings[kDomainCooler].Gradation, 1.7);
        ASSERT_EQ(gui->m_Param.CubixAssignSizes.size(), 2u);
        EXPECT_EQ(gui->m_WarnMsgInfo.GetStatus(), 1);
    }
}

TEST_F(FacadeLife, TwoObjectsShareOneModelAndEitherDestructionEmptiesIt) {
    IGES_GUI first;
    auto second = std::make_unique<IGES_GUI>();
    first.AddAssignTriangleSizeFace(objects, 0, 3, 1.5, 0.2);
    EXPECT_EQ(second->GetAssignTriangleSizeNum(), 1);
    int object = -9, face = -9, edge = -9;
    double size = 0, param = 0, x = 0, y = 0, z = 0;
    ASSERT_TRUE(second->GetAssignTriangleSizeData(0, object, face, edge, size, param, x, y, z));
    EXPECT_EQ(face, 3);
    EXPECT_EQ(size, 1.5);

    AddBox(0, 0, 0, 1, 1, 1);
    FreeEdgeMap.Add(ObjectEdgeMapTable[0].FindKey(1));
    FreeEdgePropertyFlags.Add(0);
    second.reset();
    EXPECT_EQ(first.GetAssignTriangleSizeNum(), 0);
    EXPECT_EQ(first.GetFreeEdgeNumber(), 0);
    EXPECT_EQ(FreeEdgePropertyFlags.GetSize(), 0);
    // Shapes and objects belong to the model and the caller, not to a facade object.
    EXPECT_EQ(ObjectShapeTable.GetSize(), 1);
}

TEST_F(FacadeLife, DestructionReleasesTheHostBodies) {
    CForgeDocument* document = CreateOccForgeDocument(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
    ASSERT_NE(document, nullptr);
    CComPtr<IForgePartDoc> part;
    ASSERT_EQ(document->QueryInterface(IForgePartDoc::kIid, reinterpret_cast<void**>(&part)), S_OK);
    IForgeBody* body = nullptr;
    ASSERT_EQ(part->GetBodies(1, &body), S_OK);
    // AddRef answers the new count; the pair leaves it as it was.
    const auto references = [body] {
        const ULONG count = body->AddRef();
        body->Release();
        return count - 1;
    };
    const ULONG held = references();
    {
        IGES_GUI gui;
        ForgecadBodyTable[0].Add(body);
        ForgecadBodyTable[1].Add(body);
        EXPECT_EQ(references(), held + 2);
    }
    EXPECT_TRUE(ForgecadBodyTable[0].IsEmpty());
    EXPECT_TRUE(ForgecadBodyTable[1].IsEmpty());
    EXPECT_EQ(references(), held);
    body->Release();
    part.Release();
    document->Release();
}

TEST_F(FacadeLife, ConstructionHidesTheMouldBox) {
    IGES_GUI first;
    first.SetMoldDisplay(true);
    EXPECT_TRUE(MoldDisplayFlag);
    IGES_GUI second;
    EXPECT_FALSE(MoldDisplayFlag);
}

TEST_F(FacadeLife, BusyScopeClearsTheFlagOnEveryWayOut) {
    {
        FacetorBusyScope busy;
        EXPECT_TRUE(FacetorBusy);
    }
    EXPECT_FALSE(FacetorBusy);
    try {
        FacetorBusyScope busy;
        throw std::runtime_error("mesher failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(FacetorBusy);
}

}  // namespace
