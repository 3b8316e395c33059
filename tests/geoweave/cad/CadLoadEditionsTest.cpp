// The editions' STEP loads: the question through the host view or a message box, the
// edition's meshing-parameter file applied to the new objects in order, copies kept in the
// private exchange folder and gone after the load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/HostViewScope.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"
#include "geoweave/cad/CadModelFixture.h"
#include "geoweave/cad/CadTestSupport.h"
#include "geoweave/facade/ModelFixture.h"

namespace {

namespace fs = std::filesystem;
using cadtest::TempDir;

constexpr UINT kQuestion = 1357;

enum class Edition { kBrindle, kTarn, kHalyard, kZask };

class EditionLoadTest : public geoweave_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        m_VANTOR_AUTO_MESH = false;
        path = dir.Path("part.step");
        ASSERT_TRUE(cadtest::WriteStep(cadtest::Compound(cadtest::ModelBodies()), path));
    }
    void TearDown() override {
        m_VANTOR_AUTO_MESH = false;
        ModelTest::TearDown();
    }

    bool Load(Edition edition, bool askUser = true, bool defaultYes = false) {
        int* n = i;
        double* v = d;
        CString wide = CString::FromUtf8(path);
        CString parameters = CString::FromUtf8(dir.Path("part.mdata"));
        switch (edition) {
            case Edition::kBrindle:
                return gui.LoadSTEP_ForBrindle(objects, wide, b[0], b[1], b[2], b[3], b[4], b[5],
                                               &host.view, n[0], n[1], n[2], v[0], v[1], v[2], n[3],
                                               n[4], n[5], v[3], v[4], v[5], n[6], n[7], n[8], v[6],
                                               v[7], v[8]);
            case Edition::kTarn:
                return gui.LoadSTEP_ForTarn(objects, wide, b[0], b[1], b[2], b[3], b[4], b[5],
                                            &host.view, n[0], n[1], n[2], v[0], v[1], v[2], n[3],
                                            n[4], n[5], v[3], v[4], v[5], n[6], n[7], n[8], v[6],
                                            v[7], v[8], n[9], n[10], n[11], v[9], v[10], v[11]);
            case Edition::kHalyard:
                return gui.LoadSTEP_ForHalyard(
                    objects, path.data(), parameters, CString(), b[0], b[1], b[2], b[3], b[4], b[5],
                    n[0], n[1], n[2], v[0], v[1], v[2], n[3], n[4], n[5], v[3], v[4], v[5], n[6],
                    n[7], n[8], v[6], v[7], v[8], n[9], n[10], n[11], v[9], v[10], v[11]);
            default:
                return gui.LoadSTEP_ForHalyard_Zask(
                    objects, path.data(), parameters, CString(), b[0], b[1], b[2], b[3], b[4], b[5],
                    n[0], n[1], n[2], v[0], v[1], v[2], n[3], n[4], n[5], v[3], v[4], v[5], n[6],
                    n[7], n[8], v[6], v[7], v[8], n[9], n[10], n[11], v[9], v[10], v[11], askUser,
                    defaultYes);
        }
    }

    // Saves the edition's file for four objects with codes 3, -1, 6 and -2 and a local size
    // of objects 1 and 5 (no such object), then empties the model.
    void SaveSettings(Edition edition) {
        ASSERT_FALSE(Load(Edition::kZask, false, false));
        ASSERT_EQ(objects.GetSize(), 4);
        const int codes[] = {3, -1, 6, -2};
        for (int k = 0; k < 4; ++k) {
            gui.SetMultiObjectType(objects, k, codes[k]);
            objects[k]->m_MeshSize = 2.0 + k;
        }
        gui.AddAssignTriangleSizeFace(objects, 1, 2, 0.5, 0.1);
        gui.AddAssignTriangleSizeFace(objects, 5, 1, 0.5, 0.1);
        CString cad = CString::FromUtf8(path);
        int z = 0;
        double w = 0.0;
        if (edition == Edition::kTarn) {
            gui.SaveFacetorMeshingParameter_Tarn(objects, cad, z, z, z, w, w, w, z, z, z, w, w, w,
                                                 z, z, z, w, w, w, z, z, z, w, w, w);
        } else {
            gui.SaveFacetorMeshingParameter_Halyard_2013NEW(objects, cad, z, z, z, w, w, w, z, z, z,
                                                            w, w, w, z, z, z, w, w, w, z, z, z, w,
                                                            w, w);
        }
        for (CSurfaceData* o : objects) delete o;
        objects.RemoveAll();
        geoweave_test::ResetModel();
        for (double* box : {gui.m_BoxPart, gui.m_BoxChannel, gui.m_BoxChannelCopy, gui.m_BoxMold}) {
            facade_internal::ResetBox(box);
        }
        host.view.Clear();
    }

    void ExpectAppliedInOrder() {
        ASSERT_EQ(objects.GetSize(), 4);
        const int codes[] = {3, -1, 6, -2};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(objects[k]->m_DomainCode, codes[k]);
            EXPECT_DOUBLE_EQ(objects[k]->m_MeshSize, 2.0 + k);
            EXPECT_EQ(objects[k]->m_SourceKind, 2);
        }
        // Only the local size of an object that exists came along.
        ASSERT_EQ(AssignTriangleSizeTable.GetSize(), 1);
        EXPECT_EQ(AssignTriangleSizeTable[0].ObjectIndex, 1);
        EXPECT_EQ(LoadedAssignTriangleSizeTable.GetSize(), 0);
        EXPECT_TRUE(gui.m_ParameterFileLoaded);
        EXPECT_TRUE(gui.m_CadFileRead);
        EXPECT_FALSE(facade_internal::IsEmptyBox(gui.m_BoxChannel));
        EXPECT_FALSE(facade_internal::IsEmptyBox(gui.m_BoxMold));
    }

    HostViewScope host;
    IGES_GUI gui;
    TempDir dir;
    std::string path;
    int i[12] = {};
    double d[12] = {};
    double b[6] = {};
};

bool ExchangeFolderGone() {
    return !fs::exists(CCADFileExchange::ExchangeFolderPath('c').ToUtf8());
}

TEST_F(EditionLoadTest, TarnAsksThroughTheViewAndAppliesInOrder) {
    SaveSettings(Edition::kTarn);
    host.view.questionAnswer = IDNO;
    EXPECT_FALSE(Load(Edition::kTarn));
    ASSERT_EQ(host.view.Count(kQuestion), 1);
    EXPECT_EQ(host.view.Messages()[0].number, 675u);
    EXPECT_EQ(objects.GetSize(), 4);
    EXPECT_EQ(objects[0]->m_DomainCode, -1);
    EXPECT_TRUE(gui.m_CadFileRead);
    EXPECT_FALSE(facade_internal::IsEmptyBox(gui.m_BoxPart));
    EXPECT_TRUE(ExchangeFolderGone());
    for (CSurfaceData* o : objects) delete o;
    objects.RemoveAll();
    geoweave_test::ResetModel();

    host.view.questionAnswer = IDYES;
    EXPECT_TRUE(Load(Edition::kTarn));
    ExpectAppliedInOrder();
    EXPECT_TRUE(ExchangeFolderGone());
}

TEST_F(EditionLoadTest, BrindleAsksNothingWhileTheAutoMeshSwitchIsSet) {
    SaveSettings(Edition::kTarn);  // the Brindle check accepts the same version line
    m_VANTOR_AUTO_MESH = true;
    host.view.questionAnswer = IDYES;
    EXPECT_FALSE(Load(Edition::kBrindle));
    EXPECT_EQ(host.view.Count(kQuestion), 0);
    EXPECT_EQ(objects.GetSize(), 4);
    EXPECT_TRUE(gui.m_CadFileRead);
    EXPECT_TRUE(ExchangeFolderGone());
}

TEST_F(EditionLoadTest, HalyardLoadsAskByMessageBoxOrTakeTheDefault) {
    SaveSettings(Edition::kHalyard);
    host.view.messageBoxAnswer = IDYES;
    EXPECT_TRUE(Load(Edition::kHalyard));
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    ExpectAppliedInOrder();
    for (CSurfaceData* o : objects) delete o;
    objects.RemoveAll();
    geoweave_test::ResetModel();

    host.view.Clear();
    EXPECT_TRUE(Load(Edition::kZask, /*askUser=*/false, /*defaultYes=*/true));
    EXPECT_TRUE(host.view.Messages().empty());
    ExpectAppliedInOrder();
    EXPECT_TRUE(gui.m_Param.ObjectRunnerFlags.empty());
}

TEST_F(EditionLoadTest, AStepFileThatDoesNotReadIsReportedAndAddsNothing) {
    cadtest::WriteBytes(path, "ISO-10303-21;\r\nHEADER;\r\nENDSEC;\r\nDATA;\r\n#1=GARBAGE(");
    EXPECT_FALSE(Load(Edition::kZask, false, false));
    EXPECT_FALSE(gui.m_CadFileRead);
    EXPECT_EQ(objects.GetSize(), 0);
    EXPECT_TRUE(facade_internal::IsEmptyBox(gui.m_BoxPart));
    ASSERT_EQ(host.view.Count(CRecordingView::kMessageBox), 1);
    EXPECT_EQ(host.view.Messages()[0].text, L"The STEP file is error");
}

}  // namespace
