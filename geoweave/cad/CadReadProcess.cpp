// The caller's side of the reader helper: the limits, the start with posix_spawn (through
// win::ChildProcess) and the answer read back from a memory file. What the helper prints goes
// to a memory file of its own, read only for the first line of a helper that gave no answer.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "cad/internal/CadRead.h"
#include "geoweave/CadReader.h"
#include "win/ChildProcess.h"

namespace {

constexpr const char* kProgramName = "molvex-cadread";
// A sound file reads at 5 to 7 s per MB in the sanitizer build (the corpus's largest: a 1.8 MB
// STEP file in 9 s, a 1.3 MB IGES file in 6 s, a 3.8 MB BREP file in 2.3 s), several times
// faster in a release build; small files in well under a second. The limits keep three times
// that or more, so that a damaged small file holds the user half a minute, not five.
constexpr double kTimeFloor = 30.0;  // seconds
constexpr double kSecondsPerMegabyte = 20.0;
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

// The first line the helper printed that says something (a sanitizer's headline, without
// its process number; a C++ runtime's last words), at most 160 characters; empty when none.
std::string FirstLine(int logFd) {
    char text[4096];
    const ssize_t n = ::pread(logFd, text, sizeof text - 1, 0);
    std::istringstream lines(std::string(text, static_cast<size_t>(std::max<ssize_t>(n, 0))));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("==", 0) == 0 && line.find("==", 2) != std::string::npos) {
            line.erase(0, line.find("==", 2) + 2);
        }
        const auto letter = std::find_if(line.begin(), line.end(),
                                         [](unsigned char c) { return std::isalpha(c) != 0; });
        if (letter != line.end()) return line.substr(line.find_first_not_of(" \t"), 160);
    }
    return {};
}

// What ended a helper that gave no answer, in words.
std::string Reason(const win::ChildOutcome& ended, double megabytes, int logFd) {
    if (ended.end == win::ChildEnd::Exited && ended.exitCode == kOutOfMemoryStatus) {
        return "out of memory at its limit of " + Figure(megabytes) + " MB";
    }
    std::string reason = ended.reason;
    if (ended.end == win::ChildEnd::Exited) {
        reason = ended.exitCode == 0 ? "its answer is malformed"
                                     : "it exited with status " + std::to_string(ended.exitCode) +
                                           " without an answer";
        const std::string said = FirstLine(logFd);
        if (!said.empty()) reason += ": " + said;
    }
    return reason;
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

bool CadReaderScope::Refuses(const std::vector<TopoDS_Shape>& bodies) {
    if (!m_bodiesCheck) return false;
    const std::string why = m_bodiesCheck(bodies);
    if (why.empty()) return false;
    if (m_refusal.empty()) m_refusal = why;
    return true;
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
    *failure = Reason(ended, megabytes, log.Get());
    if (CadReaderScope* scope = CadReaderScope::Current()) scope->NoteFailure(*failure);
    return false;
}

}  // namespace cad_internal
