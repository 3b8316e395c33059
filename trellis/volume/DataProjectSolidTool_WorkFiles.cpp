// Names of the volume mesher programs' work files: a free base name claimed in the private
// work folder, the deletion of one base's files, and the clean-up of stale ones at start-up.
#include "trellis/DataProjectSolidTool.h"
#include "volume/internal/WorkFolder.h"
#include "win/ChildProcess.h"
#include "win/WinApi.h"

namespace {

// Numbers tried after the bare base name, 0 to this value.
constexpr int kLastNumber = 98;

// The base of `prefix` with `number` (-1: none).
CString NumberedBase(const CString& folder, const wchar_t* prefix, int number) {
    CString base = folder + prefix;
    if (number >= 0) base.AppendFormat(L"%d", number);
    return base;
}

// True when a file of the base's own name or one of its extensions exists.
bool AnyFileOfBase(const CString& base) {
    const CString native = CString::FromUtf8(win::NativePath(base.str()));
    const int slash = native.ReverseFind(L'/');
    const CString folder = native.Left(slash + 1), name = native.Mid(slash + 1);
    if (trellis_internal::PathExists(native)) return true;
    return trellis_internal::AnyFileWithSuffix(folder, name);
}

}  // namespace

CString CDataProjectSolidTool::GetProgramName() {
    std::string folder = win::LibraryFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return CString::FromUtf8(folder);
}

bool CDataProjectSolidTool::GetSaveFileName_Sub(const CString& candidate) {
    return !AnyFileOfBase(candidate) && !AnyFileOfBase(candidate + L"Q");
}

CString CDataProjectSolidTool::GetExecuteName() {
    const CString folder = trellis_internal::WorkFolder();
    if (folder.IsEmpty()) return CString();
    for (int number = -1; number <= kLastNumber; ++number) {
        const CString base = NumberedBase(folder, L"solidmesh", number);
        // The exclusive creation decides: a name another caller claimed in between fails it.
        if (GetSaveFileName_Sub(base) && trellis_internal::CreateFileExclusive(base)) {
            trellis_internal::DeleteFilesOfBase(folder, base.Mid(folder.GetLength()), true);
            trellis_internal::DeleteFilesOfBase(folder, base.Mid(folder.GetLength()) + L"Q", false);
            return base;
        }
    }
    return CString();
}

void CDataProjectSolidTool::DeleteusedFile(const CString& base) {
    const CString native = CString::FromUtf8(win::NativePath(base.str()));
    const int slash = native.ReverseFind(L'/');
    // A base without its folder would follow the current directory.
    if (slash < 0) return;
    const CString folder = native.Left(slash + 1);
    const CString name = native.Mid(slash + 1);
    trellis_internal::DeleteFilesOfBase(folder, name, false);
    trellis_internal::DeleteFilesOfBase(folder, name + L"Q", false);
}

void CDataProjectSolidTool::WhenProgramStart() {
    const CString folder = trellis_internal::WorkFolder();
    if (folder.IsEmpty()) return;
    for (const wchar_t* prefix : {L"solidmesh", L"mesh"}) {
        for (int number = -1; number <= kLastNumber; ++number) {
            const CString base = NumberedBase(folder, prefix, number);
            if (trellis_internal::IsClaimOfRunningProcess(base)) continue;
            const CString name = base.Mid(folder.GetLength());
            trellis_internal::DeleteFilesOfBase(folder, name, false);
            trellis_internal::DeleteFilesOfBase(folder, name + L"Q", false);
        }
    }
}
