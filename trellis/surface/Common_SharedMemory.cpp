// CMolvexWrapperUtility: named shared memory and the running test of analysis programs.
#include <cstring>

#include "mfc/Thread.h"
#include "surface/internal/SharedMemoryNames.h"
#include "trellis/MolvexWrapperUtility.h"
#include "win/KernelObjects.h"
#include "win/WinApi.h"

const wchar_t* const CMolvexWrapperUtility::kShareMemoryBase =
    L"Halyard_ShareMem_B0487B11+_FCPAPI_SHARE_MEM_NO_";
const wchar_t* const CMolvexWrapperUtility::kAnalyzeStatusSuffix = L"analyze_running_status";
const wchar_t* const CMolvexWrapperUtility::kSubFileMapSuffix = L"_sub_file_map";

namespace {

// A memory-backed read-write mapping of that name; `existed` tells whether it was there
// before.
HANDLE CreateMapping(const std::wstring& name, int size, bool& existed) {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), name.c_str());
    existed = mapping && GetLastError() == ERROR_ALREADY_EXISTS;
    return mapping;
}

}  // namespace

// A failed creation or an existing mapping moves on to the next number; the bound keeps a
// machine whose names are all taken from searching forever.
HANDLE trellis_internal::CreateMappingUnderFreeName(const std::wstring& base, int lastNumber,
                                                    const wchar_t* suffix, int size,
                                                    std::wstring& name) {
    if (size < 0) return nullptr;
    for (int n = 0; n <= lastNumber; ++n) {
        const std::wstring candidate = base + std::to_wstring(n) + suffix;
        bool existed = false;
        HANDLE mapping = CreateMapping(candidate, size, existed);
        if (!mapping) continue;
        if (existed) {
            CloseHandle(mapping);
            continue;
        }
        name = candidate;
        return mapping;
    }
    return nullptr;
}

namespace {

// The first free generated name of the machine-wide range.
HANDLE CreateUnderFreeName(std::wstring& name, int size, const wchar_t* suffix) {
    return trellis_internal::CreateMappingUnderFreeName(CMolvexWrapperUtility::kShareMemoryBase,
                                                        CMolvexWrapperUtility::kLastNameNumber,
                                                        suffix, size, name);
}

}  // namespace

HANDLE CMolvexWrapperUtility::CreateShareMemoryCopyData(Name& name, int size, void* data) {
    if (size < 1) return nullptr;
    HANDLE mapping = nullptr;
    std::wstring used = name;
    if (name.empty()) {
        mapping = CreateUnderFreeName(used, size, L"");
    } else {
        bool existed = false;
        mapping = CreateMapping(name, size, existed);
    }
    if (!mapping) return nullptr;
    // An existing mapping keeps its own size: copying `size` bytes into a smaller one would
    // write past its end.
    if (win::FileMappingSize(mapping) < size) {
        CloseHandle(mapping);
        return nullptr;
    }
    if (data) {
        void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        if (!view) {
            CloseHandle(mapping);
            return nullptr;
        }
        std::memcpy(view, data, static_cast<size_t>(size));
    }
    name = used;
    return mapping;
}

HANDLE CMolvexWrapperUtility::GetSharedSysMemory(Name& name, int size) {
    return CreateUnderFreeName(name, size, L"");
}

HANDLE CMolvexWrapperUtility::CreateShareMemoryForAnalyzeStatus(Name& name, int size) {
    return CreateUnderFreeName(name, size, kAnalyzeStatusSuffix);
}

HANDLE CMolvexWrapperUtility::GetSharedSysMemory_Sub(int size, Name& name) {
    if (size < 0) return nullptr;
    bool existed = false;
    return CreateMapping(name + kSubFileMapSuffix, size, existed);
}

int CMolvexWrapperUtility::OpenShareMemoryCopyData(Name& name, int size, void* data) {
    if (name.empty() || !data || size < 0) return 0;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (!mapping) return 0;
    int copied = 0;
    if (win::FileMappingSize(mapping) >= size) {
        if (void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) {
            std::memcpy(view, data, static_cast<size_t>(size));
            UnmapViewOfFile(view);
            copied = 1;
        }
    }
    CloseHandle(mapping);
    return copied;
}

int CMolvexWrapperUtility::GetAnalyzeRunnungStatus(HANDLE process) {
    if (!process) return 0;
    WaitForSingleObject(process, 3000);
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return 0;
    return code == STILL_ACTIVE ? 1 : 0;
}
