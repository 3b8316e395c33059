#include "trellis/KilnboxPrograms.h"

#include "win/ChildProcess.h"

CString GetKilnboxProgramPath(const char* name) {
    return CString::FromUtf8(win::KilnboxProgram(name));
}
