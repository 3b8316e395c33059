#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CadTestSupport.h"
#include "geoweave/MVMeshRequestData.h"

namespace {

using cadtest::TempDir;
using cadtest::Utf16Le;
using cadtest::WriteBytes;

// A request as the host writes it: two injection locations (one with its face id first), three
// assigned sizes, a runner layout, existing gates (one of them short of a number), excluded
// faces, and lines between sections that must be ignored. "[EOF] " with a trailing blank does
// not end the second size section, so its later MeshSize line still counts.
const std::vector<std::wstring> kRequest = {
    L"; mesh request",
    L"[MeshRequest_InjectionLocation]",
    L"Position: 1.5 -2 30",
    L"Diameter: 2.5",
    L"FcxPID: face-17",
    L"[EOF]",
    L"[MeshRequest_MeshCtrl_AssignMeshSize]",
    L"FcxPID: 101",
    L"MeshSize: 1.25",
    L"[EOF]",
    L"[MeshRequest_InjectionLocation]",
    L"FcxPID:  face-3 ",
    L"Position: 4 5 6",
    L"Diameter: 0.8",
    L"[EOF]",
    L"[MeshRequest_MeshCtrl_AssignMeshSize]",
    L"FcxPID: 102",
    L"MeshSize: 9",
    L"[EOF] ",
    L"MeshSize: 2.5",
    L"[EOF]",
    L"[MeshRequest_MeshCtrl_AssignMeshSize]",
    L"MeshSize: 3",
    L"FcxPID: 103",
    L"[EOF]",
    L"[MeshRequest_MeshCtrl_AssignMeshSize]",
    L"FcxPID: 104",
    L"MeshSize: 0",
    L"[EOF]",
    L"[MeshRequest_Symmetrical_Runner]",
    L"SymmetricalRunnerType: 2",
    L"SymmetricalRunnerCount: 4",
    L"SymmetricalRunnerMirror: 1",
    L"[EOF]",
    L"[Auto_Injection_Location]",
    L"ExistGatePt: 1 2 3",
    L"ExistGatePt: 7 8",
    L"ExistGatePt: 4,5,6",
    L"ExcludeFace: 55",
    L"ExcludeFace:",
    L"[EOF]",
};

std::string Utf8Bytes(const std::vector<std::wstring>& lines, const std::string& end) {
    std::string bytes;
    for (const std::wstring& line : lines) bytes += CString(line).ToUtf8() + end;
    return bytes;
}

std::string Utf16Bytes(const std::vector<std::wstring>& lines) {
    std::string bytes = "\xFF\xFE";
    for (const std::wstring& line : lines) bytes += Utf16Le(line + L"\r\n");
    return bytes;
}

void ExpectRequest(const mvMeshRequestData& d) {
    ASSERT_EQ(d.InjectionLocations.size(), 2u);
    EXPECT_EQ(d.InjectionLocations[0].Diameter, 2.5);
    EXPECT_EQ(d.InjectionLocations[0].Position.x, 1.5);
    EXPECT_EQ(d.InjectionLocations[0].Position.y, -2.0);
    EXPECT_EQ(d.InjectionLocations[0].Position.z, 30.0);
    EXPECT_EQ(d.InjectionLocations[0].FaceId, L"face-17");
    EXPECT_EQ(d.InjectionLocations[1].Diameter, 0.8);
    EXPECT_EQ(d.InjectionLocations[1].Position.z, 6.0);
    EXPECT_EQ(d.InjectionLocations[1].FaceId, L"face-3");
    ASSERT_EQ(d.AssignedSizes.size(), 3u);
    EXPECT_EQ(d.AssignedSizes[0].FaceId, L"101");
    EXPECT_EQ(d.AssignedSizes[0].MeshSize, 1.25);
    EXPECT_EQ(d.AssignedSizes[1].FaceId, L"102");
    EXPECT_EQ(d.AssignedSizes[1].MeshSize, 2.5);
    EXPECT_EQ(d.AssignedSizes[2].FaceId, L"103");
    EXPECT_EQ(d.AssignedSizes[2].MeshSize, 3.0);
    EXPECT_EQ(d.SymmetryFaceExist, 0);
    EXPECT_EQ(d.SymmetricalRunnerType, 2);
    EXPECT_EQ(d.SymmetricalRunnerCount, 4);
    EXPECT_EQ(d.SymmetricalRunnerMirror, 1);
    EXPECT_EQ(d.ExistGatePoints, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(d.ExcludedFaces.size(), 2u);
    EXPECT_EQ(d.ExcludedFaces[0], L"55");
    EXPECT_TRUE(d.ExcludedFaces[1].IsEmpty());
}

}  // namespace

TEST(MVMeshRequestData, OneRequestReadsAlikeInUtf16AndEightBitText) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf16.txt", Utf16Bytes(kRequest)},
        {"crlf.txt", Utf8Bytes(kRequest, "\r\n")},
        {"lf.txt", Utf8Bytes(kRequest, "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path(c.name), c.bytes);
        mvMeshRequestData data;
        CMVMeshRequestData::ReadMVMeshRequest(dir.Wide(c.name), data);
        ExpectRequest(data);
        EXPECT_EQ(CMVMeshRequestData::IsMVMeshRequestFileExist(dir.Wide(c.name)), 1);
    }
}

TEST(MVMeshRequestData, SymmetryKeyCountsOnlyWithALineEnd) {
    TempDir dir;
    const struct {
        std::string bytes;
        int flag;
    } cases[] = {
        {"[MeshRequest_SymmetryFaceExist]\n", 1},
        {"x\n[MeshRequest_SymmetryFaceExist]\n[EOF]\n", 1},
        {"x\n[MeshRequest_SymmetryFaceExist]", 0},
        {"\xFF\xFE" + Utf16Le(L"x\r\n[MeshRequest_SymmetryFaceExist]"), 0},
        {"\xFF\xFE" + Utf16Le(L"x\r\n[MeshRequest_SymmetryFaceExist]\r\n"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteBytes(dir.Path("s.txt"), c.bytes);
        EXPECT_EQ(CMVMeshRequestData::IsMVSymmetryFaceExist(dir.Wide("s.txt")), c.flag);
    }
}

TEST(MVMeshRequestData, ReadingAgainKeepsOnlyTheNewFileAndAMissingFileLeavesNothing) {
    TempDir dir;
    WriteBytes(dir.Path("full.txt"),
               Utf8Bytes(kRequest, "\n") + "[MeshRequest_SymmetryFaceExist]\n");
    WriteBytes(dir.Path("small.txt"),
               "[MeshRequest_MeshCtrl_AssignMeshSize]\nFcxPID: 9\nMeshSize: 4\n[EOF]\n");
    mvMeshRequestData data;
    CMVMeshRequestData::ReadMVMeshRequest(dir.Wide("full.txt"), data);
    EXPECT_EQ(data.SymmetryFaceExist, 1);
    CMVMeshRequestData::ReadMVMeshRequest(dir.Wide("small.txt"), data);
    EXPECT_TRUE(data.InjectionLocations.empty());
    ASSERT_EQ(data.AssignedSizes.size(), 1u);
    EXPECT_EQ(data.AssignedSizes[0].FaceId, L"9");
    EXPECT_EQ(data.SymmetryFaceExist, 0);
    EXPECT_EQ(data.SymmetricalRunnerMirror, 0);
    EXPECT_TRUE(data.ExistGatePoints.empty());
    EXPECT_TRUE(data.ExcludedFaces.empty());

    CMVMeshRequestData::ReadMVMeshRequest(dir.Wide("missing.txt"), data);
    EXPECT_TRUE(data.AssignedSizes.empty());
    EXPECT_EQ(CMVMeshRequestData::IsMVSymmetryFaceExist(dir.Wide("missing.txt")), 0);
    EXPECT_EQ(CMVMeshRequestData::IsMVMeshRequestFileExist(dir.Wide("missing.txt")), 0);
}

TEST(MVMeshRequestData, InjectionSectionWithoutPositionOrDiameterStoresNothing) {
    TempDir dir;
    WriteBytes(dir.Path("r.txt"),
               "[MeshRequest_InjectionLocation]\nFcxPID: 1\nDiameter: 2\n[EOF]\n"
               "[MeshRequest_InjectionLocation]\nPosition: 1 2 3\n[EOF]\n"
               "[MeshRequest_InjectionLocation]\nPosition: 1 2 3\nDiameter: 2\n[EOF]\n");
    mvMeshRequestData data;
    CMVMeshRequestData::ReadMVMeshRequest(dir.Wide("r.txt"), data);
    ASSERT_EQ(data.InjectionLocations.size(), 1u);
    EXPECT_TRUE(data.InjectionLocations[0].FaceId.IsEmpty());
}
