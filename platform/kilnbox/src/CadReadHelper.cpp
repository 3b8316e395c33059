// molvex-cadread: reads one STEP, IGES or BREP file for the CAD exchange of the geometry
// library, which starts it as `molvex-cadread KIND FILE MEGABYTES` (KIND step, iges or brep;
// MEGABYTES the address space the read may add, 0 for no limit). The read, the transfer, the
// healing and the shape check run here, so that Open CASCADE crashing, looping or growing
// without bound on a damaged file ends only this program (the caller kills it at its time
// limit). The answer goes to descriptor 3 (a memory file of the caller); what Open CASCADE
// prints goes to standard output and error, which the caller drops. Exit status 0 once the
// answer is written (a file that does not read is answered too), 2 for wrong arguments, 3 when
// the answer cannot be written, 5 when the read ran out of memory.
//
// Tests only: MOLVEX_TEST_CADREAD_FAULT set to "crash", "hang", "garbage" or "grow" makes the
// helper end by a signal, hang, answer nonsense, or take memory until its limit refuses it
// instead of reading, so that the caller's handling of each can be reached.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Standard_OutOfMemory.hxx>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cad/internal/CadRead.h"

namespace {

using cad_internal::CadFileKind;

constexpr int kAnswerDescriptor = 3;
constexpr int kBadArguments = 2;
constexpr int kNoAnswer = 3;
constexpr int kOutOfMemory = 5;

bool ParseKind(const char* text, CadFileKind* kind) {
    if (std::strcmp(text, "step") == 0) {
        *kind = CadFileKind::kStep;
    } else if (std::strcmp(text, "iges") == 0) {
        *kind = CadFileKind::kIges;
    } else if (std::strcmp(text, "brep") == 0) {
        *kind = CadFileKind::kBrep;
    } else {
        return false;
    }
    return true;
}

// Lets the process map `megabytes` more than it has mapped now (libraries, and a sanitizer's
// reserved shadow, are mapped already). Without its own size the process stays unlimited.
void LimitAddressSpace(double megabytes) {
    if (megabytes <= 0) return;
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return;
    const bool known = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    if (!known) return;
    const double limit = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) +
                         megabytes * 1024.0 * 1024.0;
    rlimit bound{};
    bound.rlim_cur = bound.rlim_max = limit >= 1.8e19 ? RLIM_INFINITY : static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_AS, &bound);
}

// The fault a test asks for, if any.
void MakeFault() {
    const char* fault = std::getenv("MOLVEX_TEST_CADREAD_FAULT");
    if (fault == nullptr) return;
    if (std::strcmp(fault, "crash") == 0) {
        // A signal as a wild pointer would give, without undefined behaviour; the default
        // action is restored first so that no handler turns it into an exit.
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
        _exit(4);
    }
    if (std::strcmp(fault, "hang") == 0) {
        for (;;) pause();
    }
    if (std::strcmp(fault, "garbage") == 0) {
        static const char kNonsense[] = "MVCR not an answer";
        (void)!write(kAnswerDescriptor, kNonsense, sizeof kNonsense);
        _exit(0);
    }
    if (std::strcmp(fault, "grow") == 0) {
        // Touched blocks, as a runaway reader takes them; at most 1 GB, so that a limit that
        // does not hold shows as a missing answer and not as a machine out of memory.
        constexpr size_t kBlock = size_t{64} << 20;
        std::vector<std::unique_ptr<char[]>> taken;
        for (int k = 0; k < 16; ++k) {
            taken.emplace_back(new char[kBlock]);
            std::memset(taken.back().get(), 1, kBlock);
        }
        _exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    CadFileKind kind = CadFileKind::kStep;
    char* end = nullptr;
    const double megabytes = argc == 4 ? std::strtod(argv[3], &end) : -1;
    if (argc != 4 || !ParseKind(argv[1], &kind) || end == argv[3] || *end != '\0' ||
        !(megabytes >= 0)) {
        std::fprintf(stderr, "usage: molvex-cadread step|iges|brep FILE MEGABYTES\n");
        return kBadArguments;
    }
    LimitAddressSpace(megabytes);
    // The trace of a large file costs time and nobody reads it.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    cad_internal::CadShapeRead result;
    try {
        MakeFault();
        result = cad_internal::ReadCadShape(kind, argv[2]);
    } catch (const Standard_OutOfMemory&) {
        return kOutOfMemory;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return cad_internal::WriteCadReadAnswer(kAnswerDescriptor, result) ? 0 : kNoAnswer;
}
