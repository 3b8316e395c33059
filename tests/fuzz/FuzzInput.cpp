#include "FuzzInput.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fuzz {

namespace {

// The private folder of this process, removed at a normal exit.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/molvex-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace

CString WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = (Folder() / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) std::abort();
    return CString::FromUtf8(path);
}

CString WriteInput(const std::string& name, const std::string& text) {
    return WriteInput(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void RemoveInput(const std::string& name) { ::unlink((Folder() / name).c_str()); }

std::vector<std::string> SplitInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t mark = text.find("\n~~~\n", start);
        if (mark == std::string::npos) break;
        parts.push_back(text.substr(start, mark + 1 - start));
        start = mark + 5;
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace fuzz
