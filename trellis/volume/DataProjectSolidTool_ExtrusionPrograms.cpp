// The extrusion program's run and its result: two layers of right-handed hexahedra whose
// corners may coincide, read back as the cells their distinct corners make.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/MainView.h"
#include "lumivex/PG3Data.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/Progress.h"
#include "trellis/RightHandedCells.h"
#include "trellis/SolidMesh.h"
#include "volume/internal/WorkFolder.h"
#include "win/ChildProcess.h"
#include "win/WinApi.h"

namespace {

// One progress step to the host's main view, when there is one.
void ProgressStep() {
    if (m_mainframwindows_view != nullptr)
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

std::string Native(const CString& path) { return win::NativePath(path.str()); }

void RemoveFile(const CString& file) { std::remove(Native(file).c_str()); }

std::string Real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

// The result as read, node numbers from 0 in file numbering.
struct ExtrusionFile {
    std::vector<Vec3f> points;
    std::vector<std::array<int, 4>> tetrahedra;
    std::vector<std::array<int, 8>> hexahedra;
};

// Reads `count` entries of `width` integers each, the rest of each line skipped; false when
// the file ends first or a number lies outside 1..points.
template <size_t N>
bool ReadCells(std::istream& in, int count, size_t points, std::vector<std::array<int, N>>& to) {
    for (int c = 0; c < count; ++c) {
        std::array<int, N> cell;
        for (int& n : cell) {
            long number = 0;
            if (!(in >> number) || number < 1 || size_t(number) > points) return false;
            n = int(number - 1);
        }
        std::string rest;
        std::getline(in, rest);
        to.push_back(cell);
    }
    return true;
}

// Parses the blocks the reader acts on; false for a truncated or inconsistent file.
bool ParseExtrusionFile(std::istream& in, ExtrusionFile& file) {
    for (std::string line; std::getline(in, line);) {
        const bool vertices = line.find("Vertices") != std::string::npos;
        const bool hexahedra = line.find("Hexahedra") != std::string::npos;
        const bool tetrahedra = line.find("Tetrahedra") != std::string::npos;
        if (!vertices && !hexahedra && !tetrahedra) continue;
        int count = 0;
        if (!(in >> count) || count < 0) return false;
        if (vertices) {
            for (int p = 0; p < count; ++p) {
                double x, y, z;
                if (!(in >> x >> y >> z)) return false;
                std::string rest;
                std::getline(in, rest);
                file.points.emplace_back(x, y, z);
            }
        } else if (tetrahedra) {
            if (!ReadCells(in, count, file.points.size(), file.tetrahedra)) return false;
        } else if (!ReadCells(in, count, file.points.size(), file.hexahedra)) {
            return false;
        }
    }
    return true;
}

// Merges points closer than a hundred-thousandth of the box diagonal, walking them in file
// order; returns each file point's node number and leaves the kept points in `points`.
std::vector<int> MergeClosePoints(std::vector<Vec3f>& points) {
    std::vector<int> map(points.size(), -1);
    if (points.empty()) return map;
    Vec3f low = points[0], high = points[0];
    for (const Vec3f& p : points) {
        low = Vec3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vec3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const double diagonal = (high - low).length() / 100000.0;
    const double squaredTolerance = diagonal * diagonal;
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    std::vector<int> found(2);
    const std::vector<Vec3f> original = points;
    int kept = 0;
    for (size_t p = 0; p < original.size(); ++p) {
        if (map[p] >= 0) continue;
        int hits = ANNTtool::AnnSearchClosePt(tree, original[p], squaredTolerance,
                                              int(found.size()), found.data(), nullptr);
        if (hits > int(found.size())) {
            found.resize(size_t(hits));
            hits = ANNTtool::AnnSearchClosePt(tree, original[p], squaredTolerance, hits,
                                              found.data(), nullptr);
        }
        for (int h = 0; h < hits; ++h) map[size_t(found[size_t(h)])] = kept;
        map[p] = kept;  // a point always keeps its own number, whatever the search returned
        points[size_t(kept)] = original[p];
        ++kept;
    }
    points.resize(size_t(kept));
    ANNTtool::DestroyANNkdtree(tree);
    return map;
}

double Det(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    return (b - a).cross(c - a).dot(d - a);
}

// Six times the right-handed volume of the corners `r` (4, 5, 6 or 8 of them), as a sum of
// tetrahedra.
double RightHandedVolume(const std::vector<Vec3f>& pts, const int* r, int count) {
    auto t = [&](int a, int b, int c, int d) {
        return Det(pts[size_t(r[a])], pts[size_t(r[b])], pts[size_t(r[c])], pts[size_t(r[d])]);
    };
    switch (count) {
        case 4:
            return t(0, 1, 2, 3);
        case 5:
            return t(0, 1, 2, 4) + t(0, 2, 3, 4);
        case 6:
            return t(0, 1, 2, 3) + t(1, 2, 3, 4) + t(2, 3, 4, 5);
        default: {
            const int a[6] = {r[0], r[1], r[2], r[4], r[5], r[6]};
            const int b[6] = {r[0], r[2], r[3], r[4], r[6], r[7]};
            return RightHandedVolume(pts, a, 6) + RightHandedVolume(pts, b, 6);
        }
    }
}

// Six times the volume of a cell in table order: positive for a valid cell.
double TableVolume(const std::vector<Vec3f>& pts, const int* table, int count) {
    int r[8];
    trellis::RenumberRightHanded(table, r, count);
    return RightHandedVolume(pts, r, count);
}

// The pyramid of a hexahedron with five distinct merged corners, in table order, or false
// when it has no apex. The apex is the first merged node met twice among the distinct file
// corners; the base is the first quadrilateral prism face (over those corners) that misses
// the apex (its corners reversed), or else the hexahedron face of four distinct nodes
// without it; either way the base runs counter-clockwise seen from outside.
bool PyramidOf(const std::array<int, 8>& fileCorners, const std::vector<int>& map, int* table) {
    std::vector<int> files;
    for (int c : fileCorners)
        if (std::find(files.begin(), files.end(), c) == files.end()) files.push_back(c);
    int apex = -1;
    std::vector<int> seen;
    for (int f : files) {
        const int node = map[size_t(f)];
        if (std::find(seen.begin(), seen.end(), node) != seen.end()) {
            apex = node;
            break;
        }
        seen.push_back(node);
    }
    if (apex < 0) return false;
    bool based = false;
    for (int face = 2; face <= 4 && !based && files.size() >= 6; ++face) {
        const int* row = PG3Data::m_PrisamFaceIndex[face];
        int base[4];
        for (int k = 0; k < 4; ++k) base[k] = map[size_t(files[size_t(row[3 - k])])];
        if (std::find(base, base + 4, apex) != base + 4) continue;
        std::copy(base, base + 4, table);
        based = true;
    }
    // When every prism face holds the apex, the base is the hexahedron face of four distinct
    // nodes without it (first appearance would cross the base of a side-face collapse).
    int hexTable[8], merged[8];
    for (int k = 0; k < 8; ++k) merged[k] = map[size_t(fileCorners[size_t(k)])];
    trellis::RenumberRightHanded(merged, hexTable, 8);
    for (int face = 0; face < 6 && !based; ++face) {
        int base[4];
        for (int k = 0; k < 4; ++k) base[k] = hexTable[PG3Data::m_HexFaceIndex[face][k]];
        bool usable = std::find(base, base + 4, apex) == base + 4;
        for (int a = 0; a < 4 && usable; ++a)
            for (int b = a + 1; b < 4; ++b) usable = usable && base[a] != base[b];
        if (!usable) continue;
        std::copy(base, base + 4, table);
        based = true;
    }
    if (!based) return false;
    table[4] = apex;
    return true;
}

// Builds the solid's cells from the parsed file; flat cells and five-corner collapses
// without an apex are dropped with a log line.
void BuildCells(const ExtrusionFile& file, const std::vector<int>& map, CSolidDataNew* solid) {
    const std::vector<Vec3f>& pts = *solid->m_VertexDataVector;
    int dropped = 0;
    auto keep = [&](const int* table, int count) {
        if (TableVolume(pts, table, count) > 0) return true;
        ++dropped;
        return false;
    };
    auto add = [&](auto& cells, const int* table, int count) {
        if (!keep(table, count)) return;
        cells.emplace_back();
        std::copy(table, table + count, cells.back().GetNodeIndices());
    };
    for (const auto& t : file.tetrahedra) {
        int merged[4], table[4];
        for (int k = 0; k < 4; ++k) merged[k] = map[size_t(t[size_t(k)])];
        trellis::RenumberRightHanded(merged, table, 4);
        add(*solid->m_TetrahedralDataVector, table, 4);
    }
    for (const auto& h : file.hexahedra) {
        std::vector<int> distinct;
        for (int c : h) {
            const int node = map[size_t(c)];
            if (std::find(distinct.begin(), distinct.end(), node) == distinct.end())
                distinct.push_back(node);
        }
        const int count = int(distinct.size());
        int table[8];
        if (count == 5) {
            if (!PyramidOf(h, map, table)) {
                WriteLogToFCPFromView(
                    L"extrusion result: a five-corner cell without apex or base dropped");
                continue;
            }
            add(*solid->m_PyramidDataVector, table, 5);
            continue;
        }
        if (count != 4 && count != 6 && count != 8) continue;
        // The distinct corners of a right-handed hexahedron, in first appearance, are the
        // right-handed cell of their count.
        trellis::RenumberRightHanded(distinct.data(), table, count);
        if (count == 4) add(*solid->m_TetrahedralDataVector, table, 4);
        if (count == 6) add(*solid->m_PrismDataVector, table, 6);
        if (count == 8) add(*solid->m_HexahedralDataVector, table, 8);
    }
    if (dropped > 0)
        WriteLogToFCPFromView(L"extrusion result: " + CString(std::to_wstring(dropped).c_str()) +
                              L" flat cells dropped");
}

}  // namespace

std::vector<std::string> CDataProjectSolidTool::Pressa3ProgramArguments(const CString& base,
                                                                        double firstHeight) {
    return {"--extrude",
            "--in",
            Native(base + L".mesh"),
            "--h",
            Real(firstHeight),
            "--growth_rate",
            Real(1.2 * firstHeight),
            "--nblayer",
            "2",
            "--out",
            Native(base + L"Q.mesh")};
}

CSolidDataNew* CDataProjectSolidTool::ExecutePressa3(CString base, double firstHeight) {
    const CString input = base + L".mesh";
    const CString output = base + L"Q.mesh";
    RemoveFile(output);
    win::ChildRequest request;
    request.program = win::KilnboxProgram("Pressa3d_V0.2-3.exe");
    request.arguments = Pressa3ProgramArguments(base, firstHeight);
    std::string line;
    for (const std::string& word : request.arguments) line += word + " ";
    WriteLogToFCPFromView(L"extrusion program: " + CString::FromUtf8(line));
    request.workingFolder = win::LibraryFolder();
    ProgressStep();
    // The output is caught: a refusal's "ERROR n: text" line is the only reason the caller
    // can give for a run without layers.
    std::string printed;
    win::ChildOutcome outcome;
    {
        [[maybe_unused]] CWaitCursor wait;
        outcome = win::RunChildProcessCaptured(request, &printed,
                                               trellis_internal::ProgramTimeLimit());
    }
    CSolidDataNew* solid = nullptr;
    if (outcome.end != win::ChildEnd::NotStarted && trellis_internal::PathExists(output)) {
        if (!ReadPressa3DReslut(output, solid))
            WriteLogToFCPFromView(L"extrusion program: the result " + output + L" is refused");
    } else if (outcome.end != win::ChildEnd::NotStarted) {
        const std::string reason = trellis_internal::ProgramErrorLine(printed);
        if (!reason.empty()) AfxMessageBox(CString::FromUtf8(reason).GetString(), MB_OK);
    }
    RemoveFile(input);
    RemoveFile(output);
    ProgressStep();
    // The base itself is the run's claim: it goes with the run's files.
    DeleteusedFile(base);
    return solid;
}

bool CDataProjectSolidTool::ReadPressa3DReslut(CString file, CSolidDataNew*& solid) {
    std::ifstream in(Native(file));
    if (!in) return false;
    solid = InitialSolidDataNew(1);
    ExtrusionFile parsed;
    if (!ParseExtrusionFile(in, parsed)) {
        DeleteSolidDataNew(solid, true);
        solid = nullptr;
        return false;
    }
    const std::vector<int> map = MergeClosePoints(parsed.points);
    *solid->m_VertexDataVector = parsed.points;
    BuildCells(parsed, map, solid);
    return true;
}
