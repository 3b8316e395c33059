// The exchange folder: the process's private root ("drive c") and making the folder afresh;
// folders are emptied by the platform layer, which never follows a symbolic link.
#include <sys/stat.h>

#include <mutex>
#include <string>

#include "facade/internal/OCCGeometry.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/AfxHost.h"
#include "win/ProcessCleanup.h"
#include "win/WinApi.h"

namespace {

constexpr char kFolderName[] = "MolvexMVTemp";
// The process's private root folder, made on first use (and again when it has gone) and
// removed with its content at exit.
class PrivateRoot {
public:
    ~PrivateRoot() {
        if (!m_path.empty() && win::IsOwnPrivateFolder(m_path)) win::RemoveFolderTree(m_path);
    }

    // The root's native path; empty when none can be made.
    std::string Path() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_path.empty() || !win::IsOwnPrivateFolder(m_path))
            m_path = win::MakePrivateTemporaryFolder();
        return m_path;
    }

private:
    std::mutex m_mutex;
    std::string m_path;
};

PrivateRoot& Root() {
    static PrivateRoot root;
    return root;
}

// The native path of the exchange folder of `drive`; empty when there is none.
std::string NativeFolder(char drive) {
    if (drive != CCADFileExchange::kExchangeDrive) return std::string();
    const std::string root = Root().Path();
    return root.empty() ? root : root + "/" + kFolderName;
}

// Makes the exchange folder of `drive` afresh: created, or emptied, removed and created again.
bool MakeFolderAfresh(char drive) {
    const std::string folder = NativeFolder(drive);
    if (folder.empty()) return false;
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    win::RemoveFolderTree(folder);
    return ::mkdir(folder.c_str(), 0700) == 0;
}

// The first letter from `first` to z whose folder can be made, or 0; `drive` (when given)
// receives every letter tried.
char MakeFolderFromLetter(char first, CString* drive) {
    for (char letter = first; letter <= 'z'; ++letter) {
        if (drive) *drive = CString(static_cast<wchar_t>(letter));
        if (MakeFolderAfresh(letter)) return letter;
    }
    return 0;
}

}  // namespace

char CCADFileExchange::GetExchangeDrive() { return kExchangeDrive; }

char CCADFileExchange::CreateExchangeFolder(CString& drive) {
    const char letter = MakeFolderFromLetter('c', &drive);
    if (letter != 0) return letter;
    AfxMessageBox(L"Error: Create MolvexMVTemp Fold.", MB_OK);
    return '0';
}

char CCADFileExchange::MakeExchangeFolder() { return MakeFolderFromLetter('a', nullptr); }

void CCADFileExchange::RemoveExchangeFolder(char drive) {
    if (drive != kExchangeDrive) return;
    const std::string root = Root().Path();
    if (root.empty()) return;
    win::RemoveFolderTree(root + "/" + kFolderName);
}

void CCADFileExchange::DeleteFolderContents(CString folder) {
    win::EmptyFolder(win::NativePath(folder.str()));
}

CString CCADFileExchange::ExchangeFolderPath(char drive) {
    return CString::FromUtf8(NativeFolder(drive));
}

CString CCADFileExchange::ExchangeFilePath(char drive, const wchar_t* name) {
    const CString folder = ExchangeFolderPath(drive);
    if (folder.IsEmpty() || !name) return CString();
    return folder + L"/" + name;
}

char IGES_GUI::OpenMolvexMVTempFold() { return CCADFileExchange().GetExchangeDrive(); }

char IGES_GUI::OpenMolvexMVTempFold_Brindle(CString& drive) {
    CCADFileExchange exchange;
    return exchange.CreateExchangeFolder(drive);
}

char IGES_GUI::OpenMolvexMVTempFold_Tarn(CString& drive) {
    CCADFileExchange exchange;
    return exchange.CreateExchangeFolder(drive);
}

void COCCGeometry::DeleteFolderContents(CString folder) {
    win::EmptyFolder(win::NativePath(folder.str()));
}
