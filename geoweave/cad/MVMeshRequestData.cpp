// The mesh request file reader.
#include "geoweave/MVMeshRequestData.h"

#include <cwchar>

#include "geoweave/TextFileRead.h"
#include "quiver/StringRx.h"
#include "trellis/FileR.h"

namespace {

constexpr const wchar_t* kEndOfSection = L"[EOF]";

// The value right of the first colon, blanks around it trimmed.
CString ValueOf(const CString& line) {
    CString value = CStringRx(line).RightOf(L":");
    value.Trim();
    return value;
}

bool Holds(const CString& line, const wchar_t* key) { return line.Find(key) >= 0; }

// The next line of the section; false at its "[EOF]" line or at the end of the file.
bool NextSectionLine(CTextFileRead& file, CString& line) {
    return file.ReadLine(line) && line != kEndOfSection;
}

}  // namespace

void mvMeshRequestData::RemoveAll() {
    InjectionLocations.clear();
    AssignedSizes.clear();
    ExistGatePoints.clear();
    ExcludedFaces.clear();
    SymmetryFaceExist = SymmetricalRunnerType = SymmetricalRunnerCount = 0;
    SymmetricalRunnerMirror = 0;
}

int CMVMeshRequestData::IsMVMeshRequestFileExist(CString path) {
    return CFileR::IsFileExist(path) ? 1 : 0;
}

int CMVMeshRequestData::IsMVSymmetryFaceExist(CString path) {
    mvMeshRequestData data;
    ReadMVMeshRequest(path, data);
    return data.SymmetryFaceExist;
}

void CMVMeshRequestData::ReadMVMeshRequest(CString path, mvMeshRequestData& data) {
    data.RemoveAll();
    CTextFileRead file(path.GetString());
    if (!file.IsOpen()) return;
    CString line;
    while (file.ReadLine(line)) {
        if (file.IsEof()) break;
        if (Holds(line, L"[MeshRequest_InjectionLocation]"))
            ReadMVMeshRequest_InjectionPoint(file, data);
        else if (Holds(line, L"[MeshRequest_MeshCtrl_AssignMeshSize]"))
            ReadMVMeshRequest_AssigeSize(file, data);
        else if (Holds(line, L"[MeshRequest_SymmetryFaceExist]"))
            data.SymmetryFaceExist = 1;
        else if (Holds(line, L"[MeshRequest_Symmetrical_Runner]"))
            ReadMVMeshRequest_SymmetricalRunner(file, data);
        else if (Holds(line, L"[Auto_Injection_Location]"))
            ReadMVMeshRequest_AutoInjectionLocation(file, data);
    }
    file.Close();
}

void CMVMeshRequestData::ReadMVMeshRequest_InjectionPoint(CTextFileRead& file,
                                                          mvMeshRequestData& data) {
    mvInjectionLocation location;
    int positionScan = 0, diameterScan = 0, ids = 0;
    CString line;
    while (NextSectionLine(file, line)) {
        // A scan counts when it is not 0: a key with nothing after it gives EOF (-1), which
        // counts too, as the host's files were always read.
        if (Holds(line, L"Position:"))
            positionScan =
                std::swscanf(line.GetString(), L"Position: %lf %lf %lf", &location.Position.x,
                             &location.Position.y, &location.Position.z);
        else if (Holds(line, L"Diameter:"))
            diameterScan = std::swscanf(line.GetString(), L"Diameter: %lf", &location.Diameter);
        else if (Holds(line, L"FcxPID:")) {
            location.FaceId = ValueOf(line);
            if (!location.FaceId.IsEmpty()) ++ids;
        }
        if (positionScan != 0 && diameterScan != 0 && ids != 0) break;
    }
    if (positionScan != 0 && diameterScan != 0) data.InjectionLocations.push_back(location);
}

void CMVMeshRequestData::ReadMVMeshRequest_AssigeSize(CTextFileRead& file,
                                                      mvMeshRequestData& data) {
    mvAssignedMeshSize size;
    size.MeshSize = -1.0;
    CString line;
    while (NextSectionLine(file, line)) {
        if (Holds(line, L"FcxPID:"))
            size.FaceId = ValueOf(line);
        else if (Holds(line, L"MeshSize:"))
            size.MeshSize = CStringRx(ValueOf(line)).ToDouble();
    }
    if (!size.FaceId.IsEmpty() && size.MeshSize > 0.0) data.AssignedSizes.push_back(size);
}

void CMVMeshRequestData::ReadMVMeshRequest_SymmetricalRunner(CTextFileRead& file,
                                                             mvMeshRequestData& data) {
    data.SymmetricalRunnerType = 0;
    data.SymmetricalRunnerCount = 0;
    CString line;
    while (NextSectionLine(file, line)) {
        if (Holds(line, L"SymmetricalRunnerType:"))
            data.SymmetricalRunnerType = CStringRx(ValueOf(line)).ToInt();
        else if (Holds(line, L"SymmetricalRunnerCount:"))
            data.SymmetricalRunnerCount = CStringRx(ValueOf(line)).ToInt();
        else if (Holds(line, L"SymmetricalRunnerMirror:"))
            data.SymmetricalRunnerMirror = CStringRx(ValueOf(line)).ToInt();
    }
}

void CMVMeshRequestData::ReadMVMeshRequest_AutoInjectionLocation(CTextFileRead& file,
                                                                 mvMeshRequestData& data) {
    data.ExistGatePoints.clear();
    data.ExcludedFaces.clear();
    CString line;
    while (NextSectionLine(file, line)) {
        if (Holds(line, L"ExistGatePt:")) {
            const std::vector<CString> words = CStringRx(ValueOf(line)).Split();
            if (words.size() != 3) continue;
            for (const CString& word : words)
                data.ExistGatePoints.push_back(CStringRx(word).ToDouble());
        } else if (Holds(line, L"ExcludeFace:")) {
            data.ExcludedFaces.push_back(ValueOf(line));
        }
    }
}
