// The caller's side of the reader helper: the limits, the start with posix_spawn (through
// win::ChildProcess) and the answer read back from a memory file. What the helper prints goes
// to a memory file of its own and is dropped: Open CASCADE's trace is no message of the load.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cad/internal/CadRead.h"
#include "geoweave/CadReader.h"
#include "win/ChildProcess.h"

namespace {

constexpr const char* kProgramName = "molvex-cadread";
constexpr double kTimeFloor = 300.0;          // seconds
constexpr double kSecondsPerMegabyte = 10.0;  // a sound file reads at over 1 MB/s
constexpr double kMegabyte = 1024.0 * 1024.0;
// The helper's exit status when it ran out of memory (see the helper).
constexpr int kOutOfMemoryStatus = 5;

CadReaderScope* innermost = nullptr;

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

const char* KindName(cad_internal::CadFileKind kind) {
    switch (kind) {
        case cad_internal::CadFileKind::kStep:
            return "step";
        case cad_internal::CadFileKind::kIges:
            return "iges";
        case cad_internal::CadFileKind::kBrep:
            break;
    }
    return "brep";
}

// A number of seconds or megabytes as the messages show it.
std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The limits of this read: the innermost scope's, defaults where it has none.
void EffectiveLimits(const char* file, double* seconds, double* megabytes) {
    const CadReaderLimits limits =
        CadReaderScope::Current() ? CadReaderScope::Current()->Limits() : CadReaderLimits();
    struct stat st {};
    const uint64_t bytes = ::stat(file, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    *seconds = limits.timeLimit < 0 ? DefaultCadReadTimeLimit(bytes) : limits.timeLimit;
    *megabytes = limits.memoryLimit < 0 ? DefaultCadReadMemoryLimit() : limits.memoryLimit;
}

// What ended a helper that gave no answer, in words.
std::string Reason(const win::ChildOutcome& ended, double megabytes) {
    switch (ended.end) {
        case win::ChildEnd::Exited:
            if (ended.exitCode == kOutOfMemoryStatus) {
                return "out of memory at its limit of " + Figure(megabytes) + " MB";
            }
            return ended.exitCode == 0 ? "its answer is malformed"
                                       : "it exited with status " + std::to_string(ended.exitCode) +
                                             " without an answer";
        case win::ChildEnd::NotStarted:
        case win::ChildEnd::Signalled:
        case win::ChildEnd::TimeLimit:
            break;
    }
    return ended.reason;
}

}  // namespace

double DefaultCadReadTimeLimit(uint64_t bytes) {
    return std::max(kTimeFloor, kSecondsPerMegabyte * std::ceil(bytes / kMegabyte));
}

double DefaultCadReadMemoryLimit() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    return std::floor(static_cast<double>(info.totalram) * info.mem_unit / kMegabyte / 2);
}

CadReaderScope::CadReaderScope(const CadReaderLimits& limits)
    : m_limits(limits), m_previous(innermost) {
    innermost = this;
}

CadReaderScope::~CadReaderScope() { innermost = m_previous; }

void CadReaderScope::NoteFailure(const std::string& reason) {
    if (m_failure.empty()) m_failure = reason;
}

CadReaderScope* CadReaderScope::Current() { return innermost; }

namespace cad_internal {

bool RunCadReader(CadFileKind kind, const char* file, CadShapeRead* result, std::string* failure) {
    double seconds = 0, megabytes = 0;
    EffectiveLimits(file, &seconds, &megabytes);
    const Descriptor answer(::memfd_create("molvex-cadread-answer", MFD_CLOEXEC));
    const Descriptor log(::memfd_create("molvex-cadread-log", MFD_CLOEXEC));
    win::ChildOutcome ended;
    if (answer.Get() < 0 || log.Get() < 0) {
        ended.reason = std::string("no memory file for the reader: ") + std::strerror(errno);
    } else {
        // The answer on descriptor 3; the file, its kind and the memory limit as arguments.
        win::ChildRequest start;
        start.program = win::KilnboxProgram(kProgramName);
        start.arguments = {KindName(kind), file, Figure(megabytes)};
        start.descriptors = {
            {STDOUT_FILENO, log.Get()}, {STDERR_FILENO, log.Get()}, {3, answer.Get()}};
        ended = win::RunChildProcess(start, seconds);
        // A whole answer counts whatever the exit status (a leak checker of a sanitised build
        // may change it after the answer was written); a cut one never does.
        if ((ended.end == win::ChildEnd::Exited && ended.exitCode != kOutOfMemoryStatus) &&
            ReadCadReadAnswer(answer.Get(), result)) {
            return true;
        }
    }
    *result = CadShapeRead();
    *failure = Reason(ended, megabytes);
    if (CadReaderScope* scope = CadReaderScope::Current()) scope->NoteFailure(*failure);
    return false;
}

}  // namespace cad_internal
