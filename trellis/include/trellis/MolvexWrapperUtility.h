// CMolvexWrapperUtility: named shared memory through which the host exchanges data with the
// analysis programs, and a test whether such a program still runs. Nothing in the engine calls
// it; the host alone decides what goes into the mappings.
//
// Mappings are memory-backed, read-write and named; handles are returned as untyped pointers
// (null on failure) that the caller owns and closes with CloseHandle (win/KernelObjects.h).
// Sizes are byte counts; a negative size is refused by every member.
//
// Generated names are kShareMemoryBase + n (n = 0, 1, 2 ... in decimal); the search takes the
// first n whose mapping is new and gives up after n = 4095 (null, nothing created). A name
// that exists already, in this process or another, or that another user holds, counts as
// taken.
//
// Unlike at home, closing the handle that created a mapping removes its name: the data lives
// on while a view or another handle holds it, but the name can no longer be opened, and a
// later search may hand it out again. Keep the creating handle open for as long as peers must
// find the mapping.
#pragma once

#include <string>

#include "win/WinTypes.h"

class CMolvexWrapperUtility {
public:
    using Name = std::basic_string<wchar_t>;
    /// The fixed start of the generated names.
    static const wchar_t* const kShareMemoryBase;
    /// The suffix of the analysis-status names (after the number).
    static const wchar_t* const kAnalyzeStatusSuffix;
    /// The suffix of GetSharedSysMemory_Sub's names.
    static const wchar_t* const kSubFileMapSuffix;
    /// The last n the name search tries.
    static constexpr int kLastNameNumber = 4095;

    /// \name Mappings
    /// Puts `size` bytes of `data` into a mapping: with a non-empty name, that mapping
    /// (created, or the existing one of that name opened); with an empty name, the first free
    /// generated name, written back into `name`. With data, a read-write view of the whole
    /// mapping receives the bytes and stays mapped for the life of the process (a peer may
    /// rely on the data outliving the handle). Null for a size below 1, when no mapping can be
    /// made, or when an existing mapping of that name is smaller than `size` (nothing
    /// written; the name is left as it was).
    static HANDLE CreateShareMemoryCopyData(Name& name, int size, void* data);
    /// A new mapping of `size` bytes under the first free generated name (written into
    /// `name`); no view. Null when none could be made (`name` untouched).
    static HANDLE GetSharedSysMemory(Name& name, int size);
    /// The same with the names kShareMemoryBase + n + kAnalyzeStatusSuffix.
    static HANDLE CreateShareMemoryForAnalyzeStatus(Name& name, int size);
    /// The mapping `name` + kSubFileMapSuffix (created, or the existing one opened). Null on
    /// failure.
    static HANDLE GetSharedSysMemory_Sub(int size, Name& name);
    /// Copies `size` bytes of `data` into the existing mapping `name` through a view that is
    /// unmapped again; the handle is closed. 1 when the bytes were copied; 0 for an empty name,
    /// null data, a negative size, no mapping of that name, a mapping smaller than `size`
    /// (nothing written), or no view.
    static int OpenShareMemoryCopyData(Name& name, int size, void* data);

    /// \name Analysis programs
    /// Waits up to 3 seconds for the process to end; 1 when it still runs then (exit code
    /// STILL_ACTIVE), 0 when it has ended or the handle is null or no process handle.
    static int GetAnalyzeRunnungStatus(HANDLE process);
};
