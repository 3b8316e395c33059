// Files and folders for the host's tests: a private temporary folder, a file's text and the
// whole content of a folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace host_test {

/// A new folder under the temporary folder, removed with everything in it at the end.
struct Folder {
    std::filesystem::path path;
    /// `prefix`: the start of the folder's name, for telling leftovers apart.
    explicit Folder(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

/// The file's bytes; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Every entry under `root` (hidden ones too) by its relative path, with its content, or
/// "<folder>" for a folder.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        entries[std::filesystem::relative(e.path(), root).string()] =
            e.is_directory() ? std::string("<folder>") : Slurp(e.path());
    return entries;
}

}  // namespace host_test
