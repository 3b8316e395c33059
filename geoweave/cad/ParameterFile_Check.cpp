// Meshing-parameter file: version checks and the listed CAD files.
#include <algorithm>

#include "cad/internal/ParameterFile.h"
#include "facade/internal/ModelState.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/AfxHost.h"

using namespace cad_internal;

namespace {

// The first line of the file at `path`; false when the file cannot be opened.
bool ReadFirstLine(const CString& path, CString& line) {
    CTextFileRead reader(path.GetString());
    if (!reader.IsOpen()) return false;
    reader.ReadLine(line);
    return true;
}

// The version number of a first line such as "<<Version 1.8>>": the characters of
// "<<Version " stripped from its start, '>' from its end; 0.0 when no number follows.
double VersionOf(CString line) {
    line.TrimLeft(L"<Version ");
    line.TrimRight(L'>');
    return LeadingNumber(line);
}

// A file of a version the edition does not accept is treated as absent and left untouched:
// deleting it would lose the user's settings.
bool AcceptsUpTo(const CString& path, double maximum, double* versionFound) {
    CString line;
    if (!ReadFirstLine(path, line)) return false;
    const double version = VersionOf(line);
    if (versionFound) *versionFound = version;
    return version <= maximum;
}

// True when the first line contains "<<Version 1.6>>".
bool AcceptsVersion16(const CString& path) {
    CString line;
    return ReadFirstLine(path, line) && line.Find(kVersion16Line) >= 0;
}

}  // namespace

bool IGES_GUI::CheckMeshingParameterDataExist(CString& path) {
    return AcceptsUpTo(path, 1.8, nullptr);
}

bool IGES_GUI::CheckMeshingParameterDataExist_Brindle(CString& path) {
    return AcceptsVersion16(path);
}

bool IGES_GUI::CheckMeshingParameterDataExist_Tarn(CString& path) { return AcceptsVersion16(path); }

bool IGES_GUI::CheckMeshingParameterDataExist_Halyard(CString& path, double* maxVersion,
                                                      double* versionFound) {
    if (!maxVersion) return AcceptsVersion16(path);
    return AcceptsUpTo(path, *maxVersion, versionFound);
}

bool IGES_GUI::CheckAllFileExist(CString& path, CString& folder) {
    ParameterLines lines(path);
    if (!lines.IsOpen()) return false;
    CString line;
    do {
        if (!lines.Next(line)) return true;
    } while (line.Find(kObjectNumberKey) < 0);
    lines.Next(line);
    double countValue = 0.0;
    const int32_t count = ValueScanner(line).Double(countValue) ? TruncateToInt(countValue) : 0;
    // Entries are checked as far as the file holds them.
    for (int32_t i = 0; i < count; ++i) {
        CString name;
        if (!lines.Next(line) || !lines.Next(name)) break;
        CString cadPath = folder + L"\\" + FileNamePart(name);
        if (!CheckCADFileExist(cadPath)) {
            CString message;
            message.Format(L"-- !! Error !! The CAD file ( %s ) can't be opened !! --",
                           cadPath.GetString());
            AfxMessageBox(message.GetString(), MB_OK);
            return false;
        }
        lines.Next(line);
        lines.Next(line);
    }
    return true;
}

bool IGES_GUI::CheckCADFileExist(CString& path) {
    CTextFileRead reader(path.GetString());
    const bool open = reader.IsOpen();
    reader.Close();
    return open;
}
