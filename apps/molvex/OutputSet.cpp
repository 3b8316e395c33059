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

#include "win/ProcessCleanup.h"

namespace {

namespace fs = std::filesystem;

// The folder inside the private one that keeps the previous versions of replaced files until
// the Commit has ended.
constexpr char kPrevious[] = "previous";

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
    if (m_private.empty()) return;
    win::ForgetPrivateFolder(m_private);
    std::error_code ec;
    fs::remove_all(m_private, ec);
}

std::string COutputSet::Target(const std::string& name) const {
    return (fs::path(m_folder) / name).string();
}

std::string COutputSet::Blocked(const std::string& name) const {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(Target(name), ec);
    if (!fs::exists(status) || fs::is_regular_file(status) || fs::is_symlink(status)) return {};
    return fs::is_directory(status) ? "a folder of that name is in the way"
                                    : "something that is not a file is in the way";
}

std::string COutputSet::Stage(const std::string& name, std::string* error) {
    if (m_private.empty()) {
        // An interrupt removes it with the host's other private folders.
        std::string folder = win::MakePrivateFolderIn(m_folder, ".molvex-output");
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
