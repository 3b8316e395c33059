#include "OutputSet.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "win/FileKinds.h"
#include "win/ProcessCleanup.h"

namespace {

namespace fs = std::filesystem;

// The folder inside the private one that keeps the previous versions of replaced files until
// the Commit has ended.
constexpr char kPrevious[] = "previous";

// The start of the private folders' names; the process id and mkdtemp's six letters follow,
// so that a later run can tell whether their process still runs.
constexpr char kPrivatePrefix[] = ".molvex-output";

// The system's reason for the last failed call.
std::string LastError() { return std::strerror(errno); }

// Keeps a second name for the file at `target` under `copy`: a hard link, or a copy where the
// file system has none. Never a folder: a link to one fails, and so does a copy.
bool KeepPrevious(const fs::path& target, const fs::path& copy) {
    if (::link(target.c_str(), copy.c_str()) == 0) return true;
    std::error_code ec;
    return fs::is_regular_file(target, ec) && fs::copy_file(target, copy, ec);
}

}  // namespace

COutputSet::COutputSet(std::string folder) : m_folder(std::move(folder)) {}

COutputSet::~COutputSet() {
    if (!m_private.empty()) {
        win::ForgetPrivateFolder(m_private);
        win::RemoveFolderTree(m_private);
    }
    // Only an empty folder goes: rmdir refuses any other.
    for (const std::string& folder : m_created) ::rmdir(folder.c_str());
}

bool COutputSet::Open() {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path at = fs::path(m_folder).lexically_normal();
         !at.empty() && !fs::exists(fs::symlink_status(at, ec)); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    fs::create_directories(m_folder, ec);
    for (const fs::path& folder : missing)
        if (fs::is_directory(fs::symlink_status(folder, ec))) m_created.push_back(folder.string());
    if (!fs::is_directory(m_folder, ec)) return false;
    win::RemoveStalePrivateFolders(m_folder, kPrivatePrefix);
    return true;
}

std::string COutputSet::Target(const std::string& name) const {
    return (fs::path(m_folder) / name).string();
}

std::string COutputSet::Blocked(const std::string& name) const {
    return win::NotReplaceable(Target(name));
}

std::string COutputSet::Stage(const std::string& name, std::string* error) {
    if (m_private.empty()) {
        // An interrupt removes it with the host's other private folders.
        std::string folder = win::MakePrivateFolderIn(
            m_folder, std::string(kPrivatePrefix) + "-" + std::to_string(::getpid()));
        if (folder.empty()) {
            *error = "cannot make a private folder in " + m_folder + ": " + LastError();
            return {};
        }
        m_private = std::move(folder);
    }
    return (fs::path(m_private) / name).string();
}

bool COutputSet::Commit(std::string* error) {
    if (m_private.empty()) return true;
    // From here the folder keeps the previous versions of replaced files: an interrupt
    // leaves it rather than take them.
    win::ForgetPrivateFolder(m_private);
    // The staged files in name order, so that a failure is met at the same file every time.
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_private, ec))
        if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
    if (ec) {
        *error = "cannot list " + m_private + ": " + ec.message();
        return false;
    }
    std::sort(names.begin(), names.end());

    const fs::path previous = fs::path(m_private) / kPrevious;
    std::vector<std::string> placed, kept;
    for (const std::string& name : names) {
        const std::string target = Target(name);
        std::string why = Blocked(name);
        if (why.empty() && fs::exists(fs::symlink_status(target, ec))) {
            if (kept.empty()) fs::create_directory(previous, ec);
            if (KeepPrevious(target, previous / name))
                kept.push_back(name);
            else
                why = "its previous version cannot be kept aside";
        }
        if (why.empty() && std::rename((fs::path(m_private) / name).c_str(), target.c_str()) != 0)
            why = LastError();
        if (!why.empty()) {
            Undo(placed, kept);
            *error = "cannot write " + target + ": " + why;
            return false;
        }
        placed.push_back(name);
    }
    return true;
}

void COutputSet::Undo(const std::vector<std::string>& placed,
                      const std::vector<std::string>& kept) {
    const fs::path previous = fs::path(m_private) / kPrevious;
    for (auto name = placed.rbegin(); name != placed.rend(); ++name) {
        const std::string target = Target(*name);
        if (std::find(kept.begin(), kept.end(), *name) != kept.end())
            std::rename((previous / *name).c_str(), target.c_str());
        else
            std::remove(target.c_str());
    }
}
