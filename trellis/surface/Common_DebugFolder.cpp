// The debug folder scope and the static file services.
#include <omp.h>

#include <cstdio>
#include <string>

#include "corvane/DataModelGlobals.h"
#include "trellis/FileR.h"
#include "trellis/MeshDebug.h"
#include "volume/internal/WorkFolder.h"
#include "win/WinApi.h"

namespace {

// The special folder of the common application data.
constexpr int kCommonAppData = 35;
// The buffer the current directory is read into, in wide characters.
constexpr DWORD kDirectoryBuffer = 2600;

// The native form of a path without trailing separators, so that equal folders compare equal.
std::string NativeFolder(const CString& path) {
    std::string native = win::NativePath(path.str());
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}

}  // namespace

// ---- CMeshDebug ----

CString CMeshDebug::DefaultFolder() {
    const CString root = SHGetFolderPathEx_V(kCommonAppData);
    // Without the special folder there is no debug folder (never one under the file system's
    // root).
    return root.IsEmpty() ? CString() : root + L"\\Molvex\\MeshDebug";
}

CMeshDebug::CMeshDebug(CString folder, bool switchNow)
    : m_SavedDirectory(GetCurDirectory()), m_Folder(folder) {
    if (switchNow) Perform(m_Folder);
}

CMeshDebug::~CMeshDebug() {
    if (m_bChanged) {
        SetCurrentDirectoryW(m_SavedDirectory.GetString());
        m_SavedDirectory.Empty();
        m_bChanged = false;
    }
}

CString CMeshDebug::GetCurDirectory() {
    wchar_t buffer[kDirectoryBuffer] = {};
    const DWORD length = GetCurrentDirectoryW(kDirectoryBuffer, buffer);
    return length > 0 && length < kDirectoryBuffer ? CString(buffer) : CString();
}

bool CMeshDebug::Perform(CString folder) {
    if (!folder.IsEmpty()) m_Folder = folder;
    if (m_Folder.IsEmpty()) return false;
    const std::string native = NativeFolder(m_Folder);
    if (native == NativeFolder(GetCurDirectory())) return true;
    // The current directory is the process's: OpenMP workers would see it change under them.
    if (omp_in_parallel()) return false;
    if (m_SavedDirectory.IsEmpty()) return false;  // nowhere to return to
    if (!trellis_internal::EnsurePrivateFolder(native)) return false;
    const CString sub = m_Folder + L"\\t";
    if (!CFileR::IsFileExist(sub) && !CFileR::CreateDirectoryW(sub, 1)) return false;
    if (!SetCurrentDirectoryW(m_Folder.GetString())) return false;
    m_bChanged = true;
    return true;
}

// ---- CFileR ----

BOOL CFileR::IsFileExist(CString path) {
    return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

BOOL CFileR::IsDirectoryExist(CString path) {
    const DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t CFileR::GetFileSize(CString path) {
    CFile file;
    if (!file.Open(path.GetString(), CFile::modeRead)) return 0;
    return file.GetLength();
}

BOOL CFileR::CopyFileW(CString source, CString target, int failIfExists) {
    if (!IsFileExist(source)) return FALSE;
    return ::CopyFileW(source.GetString(), target.GetString(), failIfExists);
}

BOOL CFileR::DeleteFileW(CString path, int throughLibrary) {
    if (!IsFileExist(path)) return FALSE;
    if (!throughLibrary) return ::DeleteFileW(path.GetString());
    CFile::Remove(path.GetString());
    return TRUE;
}

BOOL CFileR::CreateDirectoryW(CString path, int withParents) {
    if (path.IsEmpty()) return FALSE;
    if (withParents) {
        const int cut = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
        if (cut > 0) {
            const CString parent = path.Left(cut);
            if (!IsDirectoryExist(parent) && !CreateDirectoryW(parent, 1)) return FALSE;
        }
    }
    return ::CreateDirectoryW(path.GetString(), nullptr) || IsDirectoryExist(path);
}
