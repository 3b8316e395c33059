// Runs of the hexahedral mesher programs and their results: the current program with its
// output read through a pipe (its own error line shown on failure), the older one started as
// the tetrahedral programs are, and the GMF results read into one solid per domain.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gmf/BinaryMeshIO.h"
#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/RightHandedCells.h"
#include "trellis/SolidMesh.h"
#include "volume/internal/WorkFolder.h"
#include "win/ChildProcess.h"
#include "win/ShellStart.h"
#include "win/WinApi.h"

namespace {

// One progress step to the host's main view, when there is one.
void ProgressStep() {
    if (m_mainframwindows_view != nullptr)
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

std::string Native(const CString& path) { return win::NativePath(path.str()); }

// The caller's options split at blanks, one argument each (no shell reads them).
std::vector<std::string> SplitOptions(const CString& options) {
    std::vector<std::string> words;
    std::istringstream in(options.ToUtf8());
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A result mesh as read: points, and per hexahedron its corners (from 0, table order) and
// reference.
struct HexaResult {
    std::vector<Vec3f> points;
    std::vector<std::array<int32_t, 8>> cells;
    std::vector<int> references;
};

// Reads a GMF result (text or binary by its name). False when it cannot be opened or is
// truncated or inconsistent (a short line, a node number outside the points); nothing is
// kept then.
bool ReadResult(const CString& file, HexaResult& result) {
    int version = 0, dimension = 0;
    const int index = BinaryMeshIO::GmfOpenMesh(file, GmfRead, &version, &dimension);
    if (index == 0) return false;
    struct Closer {
        int index;
        ~Closer() { BinaryMeshIO::GmfCloseMesh(index); }
    } closer{index};
    if (dimension != 3) return false;
    const int points = BinaryMeshIO::GmfStatKwd(index, GmfVertices);
    result.points.resize(size_t(points));
    if (points > 0 && BinaryMeshIO::GmfGotoKwd(index, GmfVertices) != 0) return false;
    for (Vec3f& p : result.points) {
        int reference = 0;
        if (version == 1) {
            float x, y, z;
            if (BinaryMeshIO::GmfGetLin(index, GmfVertices, &x, &y, &z, &reference) != 1)
                return false;
            p = Vec3f(x, y, z);
        } else {
            double x, y, z;
            if (BinaryMeshIO::GmfGetLin(index, GmfVertices, &x, &y, &z, &reference) != 1)
                return false;
            p = Vec3f(x, y, z);
        }
    }
    const int cells = BinaryMeshIO::GmfStatKwd(index, GmfHexahedra);
    result.cells.resize(size_t(cells));
    result.references.resize(size_t(cells));
    if (cells > 0 && BinaryMeshIO::GmfGotoKwd(index, GmfHexahedra) != 0) return false;
    for (int c = 0; c < cells; ++c) {
        int v[8];
        if (BinaryMeshIO::GmfGetLin(index, GmfHexahedra, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                    &v[6], &v[7], &result.references[size_t(c)]) != 1)
            return false;
        for (int& n : v) {
            if (n < 1 || n > points) return false;
            --n;
        }
        // The programs write right-handed cells.
        trellis::RenumberRightHanded(v, result.cells[size_t(c)].data(), 8);
    }
    return true;
}

// A new solid of the given hexahedra, their points numbered from 0 in first use.
CSolidDataNew* SolidOf(const HexaResult& result, const std::vector<size_t>& cells) {
    CSolidDataNew* solid = InitialSolidDataNew(1);
    std::map<int, int> number;
    solid->m_HexahedralDataVector->resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        int32_t* to = (*solid->m_HexahedralDataVector)[i].GetNodeIndices();
        for (int k = 0; k < 8; ++k) {
            const auto [it, added] =
                number.emplace(result.cells[cells[i]][size_t(k)], int(number.size()));
            (void)added;
            to[k] = it->second;
        }
    }
    solid->m_VertexDataVector->resize(number.size());
    for (const auto& [point, index] : number)
        (*solid->m_VertexDataVector)[size_t(index)] = result.points[size_t(point)];
    return solid;
}

// The result split into one solid per distinct hexahedron reference, ascending, appended to
// the caller's array.
void AddSolidsByReference(const HexaResult& result, CArray<CSolidDataNew*>& solids) {
    std::map<int, std::vector<size_t>> byReference;
    for (size_t c = 0; c < result.cells.size(); ++c) byReference[result.references[c]].push_back(c);
    for (const auto& entry : byReference) {
        CSolidDataNew* solid = SolidOf(result, entry.second);
        for (auto& cell : *solid->m_HexahedralDataVector) cell.m_Attribute = uint32_t(entry.first);
        solids.Add(solid);
    }
}

// Reads the result into the array; false (array untouched) when it cannot be read.
bool ReadIntoArray(const CString& file, CArray<CSolidDataNew*>& solids) {
    HexaResult result;
    if (!ReadResult(file, result)) return false;
    AddSolidsByReference(result, solids);
    return true;
}

// Frees and empties the caller's array.
void ClearSolids(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) DeleteSolidDataNew(solids[i], true);
    solids.RemoveAll();
}

// Reads a present result for a launcher: true with the solids added when it holds a
// hexahedron; otherwise false, the array left empty and one log line.
bool TakeResult(const CString& file, CArray<CSolidDataNew*>& solids) {
    if (ReadIntoArray(file, solids) && solids.GetSize() > 0) return true;
    ClearSolids(solids);
    WriteLogToFCPFromView(L"hexahedral mesher program: the result " + file +
                          L" cannot be read or holds no hexahedron");
    return false;
}

void RemoveFile(const CString& file) { std::remove(Native(file).c_str()); }

}  // namespace

std::vector<std::string> CDataProjectSolidTool::CubixProgramArguments(const CString& base,
                                                                      const CString& options) {
    std::vector<std::string> arguments =
        options.IsEmpty() ? std::vector<std::string>{"-v", "1"} : SplitOptions(options);
    arguments.insert(arguments.end(), {"--in", Native(base + L".meshb"), "--out",
                                       Native(base + L"Q.meshb"), "--max_number_of_threads",
                                       std::to_string(CLattixTools::GetLattixMaxThreadNum())});
    return arguments;
}

CString CDataProjectSolidTool::CubixProgramMessage(const std::string& output) {
    const std::string line = trellis_internal::ProgramErrorLine(output);
    return line.empty() ? CString(L"Empty hex-mesh") : CString::FromUtf8(line);
}

bool CDataProjectSolidTool::ExecuteCubix2012_VexelModify(CString base,
                                                         CArray<CSolidDataNew*>& solids,
                                                         CString options) {
    const CString input = base + L".meshb";
    const CString output = base + L"Q.meshb";
    RemoveFile(output);
    win::ChildRequest request;
    request.program = win::KilnboxProgram("Win7/lattix-brick.exe");
    request.arguments = CubixProgramArguments(base, options);
    ProgressStep();
    std::string printed;
    win::ChildOutcome outcome;
    {
        [[maybe_unused]] CWaitCursor wait;
        outcome =
            win::RunChildProcessCaptured(request, &printed, trellis_internal::ProgramTimeLimit());
    }
    if (outcome.end == win::ChildEnd::NotStarted) return false;
    bool success = false;
    if (trellis_internal::PathExists(output)) {
        success = TakeResult(output, solids);
    } else {
        AfxMessageBox(CubixProgramMessage(printed), MB_OK);
    }
    RemoveFile(input);
    RemoveFile(output);
    ProgressStep();
    DeleteusedFile(input);
    DeleteusedFile(base + L"sol");
    DeleteusedFile(base);
    return success;
}

bool CDataProjectSolidTool::ExecuteCubix2012(CString base, CArray<CSolidDataNew*>& solids,
                                             CString options) {
    return ExecuteCubix2012_VexelModify(base, solids, options);
}

namespace {

// The older program's run up to its result: true when the result file is there.
bool RunOlderCubix(const CString& base, const CString& options) {
    const CString output = base + L"Q.mesh";
    RemoveFile(output);
    win::ShellStartRequest request;
    request.program = win::KilnboxProgram("cubix-1.0.exe");
    request.arguments =
        options.IsEmpty() ? std::vector<std::string>{"-v", "1"} : SplitOptions(options);
    request.arguments.insert(request.arguments.end(),
                             {"-in", Native(base + L".mesh"), "-out", Native(output)});
    request.workingFolder = win::LibraryFolder();
    request.timeLimit = trellis_internal::ProgramTimeLimit();
    ProgressStep();
    [[maybe_unused]] CWaitCursor wait;
    const win::ChildOutcome outcome = win::ShellStartAndWait(request);
    return outcome.end != win::ChildEnd::NotStarted && trellis_internal::PathExists(output);
}

// The older program's clean-up: its input and result, then the files of the base and its
// claim.
void CleanUpOlderCubix(const CString& base) {
    RemoveFile(base + L".mesh");
    RemoveFile(base + L"Q.mesh");
    ProgressStep();
    CDataProjectSolidTool::DeleteusedFile(base);
}

}  // namespace

CSolidDataNew* CDataProjectSolidTool::ExecuteCubix(CString base, CString options) {
    CSolidDataNew* solid = nullptr;
    if (RunOlderCubix(base, options) &&
        (!ReadCubixReslut(base + L"Q.mesh", solid) || solid->m_HexahedralDataVector->empty())) {
        DeleteSolidDataNew(solid, true);
        solid = nullptr;
        WriteLogToFCPFromView(L"hexahedral mesher program: the result " + base +
                              L"Q.mesh cannot be read or holds no hexahedron");
    }
    CleanUpOlderCubix(base);
    return solid;
}

bool CDataProjectSolidTool::ExecuteCubix(CString base, CArray<CSolidDataNew*>& solids,
                                         CString options) {
    const bool success = RunOlderCubix(base, options) && TakeResult(base + L"Q.mesh", solids);
    CleanUpOlderCubix(base);
    return success;
}

bool CDataProjectSolidTool::ReadCubixReslut(CString file, CSolidDataNew*& solid) {
    solid = nullptr;
    HexaResult result;
    if (!ReadResult(file, result)) return false;
    solid = InitialSolidDataNew(1);
    solid->m_VertexDataVector->assign(result.points.begin(), result.points.end());
    solid->m_HexahedralDataVector->resize(result.cells.size());
    for (size_t c = 0; c < result.cells.size(); ++c)
        std::copy(result.cells[c].begin(), result.cells[c].end(),
                  (*solid->m_HexahedralDataVector)[c].GetNodeIndices());
    return true;
}

bool CDataProjectSolidTool::ReadCubixReslut(CString file, CArray<CSolidDataNew*>& solids) {
    return ReadIntoArray(file, solids);
}

bool CDataProjectSolidTool::ReadCubix_B_Reslut(CString file, CArray<CSolidDataNew*>& solids) {
    return ReadIntoArray(file, solids);
}
