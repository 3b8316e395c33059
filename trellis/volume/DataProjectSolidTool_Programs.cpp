// Runs of the tetrahedral programs: the program started hidden from the Kilnbox folder with an
// argument vector, a wait with an optional time limit, success by the result files, the result
// read back and the work files deleted on every path.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"
#include "trellis/DataFileImplement.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/ToolObjects.h"
#include "volume/internal/WorkFolder.h"
#include "win/ShellStart.h"
#include "win/WinApi.h"

namespace {

// The host's text for a result that exists but cannot be read.
constexpr UINT kUnreadableResultText = 145;

// Variables of the older program that must not reach it from the caller's environment.
const std::vector<std::string> kBlankedVariables = {"Volumex_MESSAGES", "Volumex_SRAC"};

// Result files of the tetrahedral programs, removed before a run so that only the run's own
// output can count as its success.
const wchar_t* const kResultSuffixes[] = {L".noboiteb8", L".noboiteb", L".noboite", L".bb",
                                          L".tet.meshb"};

std::atomic<double> g_programTimeLimit{0.0};

// One progress step to the host's main view, when there is one.
void ProgressStep() {
    if (m_mainframwindows_view != nullptr)
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

std::string Native(const CString& path) { return win::NativePath(path.str()); }

// "%lf" as the home platform's formatting gives it: six decimals.
std::string Decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

void RemoveStaleResults(const CString& base) {
    for (const wchar_t* suffix : kResultSuffixes) std::remove(Native(base + suffix).c_str());
}

// Starts the program (a path below the Kilnbox folder) and waits; true when it could be
// started, whatever its exit status (only its result files decide).
bool StartAndWait(const std::string& program, std::vector<std::string> arguments) {
    win::ShellStartRequest request;
    request.program = win::KilnboxProgram(program);
    request.arguments = std::move(arguments);
    request.workingFolder = win::LibraryFolder();
    request.blankedVariables = kBlankedVariables;
    request.timeLimit = g_programTimeLimit.load();
    ProgressStep();
    [[maybe_unused]] CWaitCursor wait;
    const win::ChildOutcome outcome = win::ShellStartAndWait(request);
    return outcome.end == win::ChildEnd::Exited || outcome.end == win::ChildEnd::Signalled;
}

// The older program's run up to its result probe; true when a result is there to read.
bool RunOlderProgram(const CString& base, double cpropa,
                     CDataProjectSolidTool::VolumexVersion version) {
    RemoveStaleResults(base);
    const char* program = version == CDataProjectSolidTool::VolumexVersion::V40 ? "volumexV4.0.exe"
                                                                                : "volumexV4.2.exe";
    return StartAndWait(program, {"-M", "0", "-f", Native(base), "-v", "2", "-c", "1", "-E", "-t",
                                  "-b", "-IPb", "-Dcpropa=" + Decimal(cpropa)}) &&
           CDataProjectSolidTool::CheckFileOK(base) == 1;
}

// The unreadable-result message.
void ReportUnreadableResult() {
    CString text;
    text.LoadString(kUnreadableResultText);
    AfxMessageBox(text, MB_OK);
}

}  // namespace

double trellis_internal::ProgramTimeLimit() { return g_programTimeLimit.load(); }

std::string trellis_internal::ProgramErrorLine(const std::string& output) {
    const size_t error = output.find("ERROR");
    const size_t end = error == std::string::npos ? error : output.find('\n', error);
    if (end == std::string::npos) return std::string();
    std::string line = output.substr(error, end - error);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

double CDataProjectSolidTool::SetProgramTimeLimit(double seconds) {
    return g_programTimeLimit.exchange(seconds > 0 ? seconds : 0.0);
}

int CDataProjectSolidTool::CheckFileOK(CString base) {
    if (trellis_internal::PathExists(base + L".tet.meshb")) return 1;
    if (!trellis_internal::PathExists(base + L".bb")) return 0;
    for (const wchar_t* suffix : {L".noboiteb", L".noboite", L".noboiteb8"})
        if (trellis_internal::PathExists(base + suffix)) return 1;
    return 0;
}

CSolidDataNew* CDataProjectSolidTool::ExecuteVolumex(CString base, double cpropa) {
    CSolidDataNew* solid = nullptr;
    if (RunOlderProgram(base, cpropa, VolumexVersion::V42)) {
        if (ReadNoBoB8File(base + L".noboiteb8", solid)) {
            ProgressStep();
        } else if (!ReadNoBoBFile(base + L".noboiteb", solid)) {
            ProgressStep();
            ReportUnreadableResult();
        }
    } else {
        ProgressStep();
    }
    DeleteusedFile(base);
    return solid;
}

bool CDataProjectSolidTool::ExecuteVolumex(CArray<PG3Cell_new>& cells, CArray<Vec3f>& points,
                                           CString base, double cpropa, VolumexVersion version) {
    bool read = false;
    if (RunOlderProgram(base, cpropa, version)) {
        if (ReadNoBoB8File(base + L".noboiteb8", cells, points)) {
            ProgressStep();
            read = true;
        } else if (ReadNoBoBFile(base + L".noboiteb", cells, points)) {
            read = true;
        } else {
            ProgressStep();
            ReportUnreadableResult();
        }
    } else {
        ProgressStep();
    }
    if (!read) {
        cells.RemoveAll();
        points.RemoveAll();
    }
    DeleteusedFile(base);
    return read;
}

CSolidDataNew* CDataProjectSolidTool::ExecuteVolumex_2012(CString base, double cpropa,
                                                          int proximityLayers,
                                                          bool noInternalPoints) {
    RemoveStaleResults(base);
    std::vector<std::string> arguments = {"-M",
                                          "0",
                                          "--in",
                                          Native(base + L".meshb"),
                                          "--out",
                                          Native(base + L".tet.meshb"),
                                          "-v",
                                          "2",
                                          "-c",
                                          "1",
                                          "-Dcpropa=" + Decimal(cpropa),
                                          "--pthreads_mode",
                                          "safe"};
    if (noInternalPoints)
        arguments.insert(arguments.end(), {"--no_internal_points", "--no_initial_central_point"});
    arguments.insert(arguments.end(), {"--max_number_of_threads",
                                       std::to_string(CLattixTools::GetLattixMaxThreadNum())});
    if (proximityLayers > 1)
        arguments.insert(arguments.end(),
                         {"--volume_proximity_layers", std::to_string(proximityLayers)});
    CSolidDataNew* solid = nullptr;
    if (StartAndWait("Win7/lattix-volume.exe", arguments) && CheckFileOK(base) == 1) {
        solid = m_DataFileTool.ReadMeshFile_b_Solid(base + L".tet.meshb");
        ProgressStep();
        if (solid == nullptr) ReportUnreadableResult();
    } else {
        ProgressStep();
    }
    DeleteusedFile(base);
    return solid;
}
