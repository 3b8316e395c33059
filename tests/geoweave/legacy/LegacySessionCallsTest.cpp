// The session calls of a legacy run pass through the recording seam: parameters, size maps
// and the compute in order, and a scripted compute reports a face the way the mesher does.
#include "LegacyRunFixture.h"
#include "SessionRecorder.h"

using namespace legacy_test;

TEST(LegacySessionCalls, RunRecordsParametersMapsAndCompute) {
    surfacemesh_test::HostScope host;
    ObjectArray array;
    SessionRecorder recorder;
    ASSERT_TRUE(RunLegacyMesher(array.objects, Box10()));
    EXPECT_EQ(g_SessionLog,
              (std::vector<std::string>{"physical_size_mode=local", "global_physical_size=4.000000",
                                        "data_set_sizemap", "data_set_sizemap", "compute"}));
    EXPECT_TRUE(IsClosed(array.object()));
}

TEST(LegacySessionCalls, ScriptedComputeReportsAFaceThroughTheMessageCallback) {
    surfacemesh_test::HostScope host;
    SessionRecorder recorder;
    g_ComputeScript.realCompute = false;
    g_ComputeScript.reportFaces = {3};
    g_ComputeScript.status = -1;
    FailedFaceIdList.RemoveAll();
    {
        LegacyFacetorRunScope scope;
        ASSERT_TRUE(CreateLegacyFacetorContext(FcxMesherMessageCallback, true, false));
        ResetLegacyFacetorMaps(Box10(), true);
        ASSERT_TRUE(DescribeLegacyShape(Box10(), LegacyDescribeOptions()));
        ASSERT_TRUE(OpenLegacyFacetorSession());
        ASSERT_TRUE(AttachLegacySizeCallbacks());
        EXPECT_EQ(ComputeLegacyFacetorMesh(), -1);
    }
    ASSERT_EQ(FailedFaceIdList.GetSize(), 1);
    EXPECT_EQ(FailedFaceIdList[0], 3);
    EXPECT_EQ(g_SessionLog, (std::vector<std::string>{"iso_cad_face", "iso_cad_edge", "compute"}));
    FailedFaceIdList.RemoveAll();
    ExpectEmptyWorkingState();
}
