// Reading PG3 family volume-mesh files into one solid per (runner or not, domain code) pair.
// The whole file is read and checked before anything of the caller's is touched, so a
// malformed file changes nothing; every count is checked against the lines actually there.
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumivex/PipeData.h"
#include "solid/internal/SolidCells.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidNewReadMapData.h"
#include "win/WinApi.h"

namespace {

constexpr UINT kReadTitle = 175;
constexpr char kIndexTag[] = "[PG3H_Index]";
constexpr int32_t kSecondOrderType = 26;
constexpr int32_t kDomainOffset = 1000;

// Owns a GLib hash table (or nothing).
struct TableDeleter {
    void operator()(GHashTable* t) const {
        if (t) g_hash_table_destroy(t);
    }
};
using TablePtr = std::unique_ptr<GHashTable, TableDeleter>;

// The numbers of one line, taken in order across white space; a token must end at white
// space or at the end of the line.
class LineNumbers {
public:
    explicit LineNumbers(const std::string& line)
        : m_p(line.data()), m_end(line.data() + line.size()) {}

    bool Int(int32_t& value) {
        if (!Start()) return false;
        const auto r = std::from_chars(m_p, m_end, value);
        return Finish(r.ec, r.ptr);
    }
    bool Real(double& value) {
        if (!Start()) return false;
        const auto r = std::from_chars(m_p, m_end, value, std::chars_format::general);
        return Finish(r.ec, r.ptr) && std::isfinite(value);
    }

private:
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool Start() {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
        if (m_p < m_end && *m_p == '+' && m_p + 1 < m_end && m_p[1] != '-') ++m_p;
        return m_p < m_end;
    }
    bool Finish(std::errc ec, const char* next) {
        if (ec != std::errc() || (next < m_end && !IsSpace(*next))) return false;
        m_p = next;
        return true;
    }
    const char* m_p;
    const char* m_end;
};

// The counts line.
struct Counts {
    int32_t nodes = 0;
    int32_t cells = 0;    // part + mould + cooling cells
    int32_t cooling = 0;  // also the CG3 correspondence count
    double scale[3] = {10.0, 10.0, 10.0};
};

// One cell line as parsed; type 0 gives no cell.
struct CellLine {
    int32_t type = 0;
    int32_t code = 0;
    uint32_t first = 0;  // its first node in the flat node list
};

// Everything a file holds, checked, before any solid is made.
struct FileContent {
    Counts counts;
    std::vector<CellLine> cells;
    std::vector<int32_t> cellNodes;  // 0-based, -1 for an absent second-order node
    std::vector<Vec3f> nodes;        // scaled
    TablePtr runners;
    TablePtr hot;
    std::vector<double> temperatures;
    std::vector<int> groups;  // by cell position - 1; empty without "[PG3H_Index]"
};

// Corner and second-order node counts of a cell line type; 0 corners for a type giving no
// cell.
void NodesOfType(int32_t type, int& corners, int& extra) {
    extra = type == kSecondOrderType ? CHexahedralDataNew::kExtraNodeCount : 0;
    switch (type) {
        case CSolidBasicCell::kTetrahedron:
            corners = 4;
            break;
        case CSolidBasicCell::kPyramid:
            corners = 5;
            break;
        case CSolidBasicCell::kPrism:
            corners = 6;
            break;
        case CSolidBasicCell::kHexahedron:
        case kSecondOrderType:
            corners = 8;
            break;
        default:
            corners = 0;
    }
}

// The counts line: five integers and three reals (anything after them is passed over).
bool ParseCounts(const std::string& line, Counts& counts) {
    LineNumbers n(line);
    int32_t part, unused, mould, cooling, nodes;
    double s[3];
    if (!n.Int(part) || !n.Int(unused) || !n.Int(mould) || !n.Int(cooling) || !n.Int(nodes) ||
        !n.Real(s[0]) || !n.Real(s[1]) || !n.Real(s[2]))
        return false;
    if (part < 0 || unused < 0 || mould < 0 || cooling < 0 || nodes < 0) return false;
    const int64_t cells = int64_t(part) + mould + cooling;
    if (cells > INT32_MAX) return false;
    counts.nodes = nodes;
    counts.cells = static_cast<int32_t>(cells);
    counts.cooling = cooling;
    for (int i = 0; i < 3; ++i) counts.scale[i] = 10.0 * s[i];
    return true;
}

// One node number of a cell line: 1 to `nodeCount`, or 0 where `zeroAllowed` (-1 stored).
bool ParseNode(LineNumbers& n, int32_t nodeCount, bool zeroAllowed, std::vector<int32_t>& out) {
    int32_t v = 0;
    if (!n.Int(v)) return false;
    if (v == 0 && zeroAllowed) {
        out.push_back(-1);
        return true;
    }
    if (v < 1 || v > nodeCount) return false;
    out.push_back(v - 1);
    return true;
}

// One cell line: number, type, then the type's node numbers and the domain code.
bool ParseCell(const std::string& line, int32_t nodeCount, FileContent& f) {
    LineNumbers n(line);
    int32_t number = 0;
    CellLine cell;
    if (!n.Int(number) || !n.Int(cell.type)) return false;
    int corners = 0, extra = 0;
    NodesOfType(cell.type, corners, extra);
    if (corners == 0) {
        cell.type = 0;
        f.cells.push_back(cell);
        return true;
    }
    cell.first = static_cast<uint32_t>(f.cellNodes.size());
    for (int k = 0; k < corners; ++k)
        if (!ParseNode(n, nodeCount, false, f.cellNodes)) return false;
    for (int k = 0; k < extra; ++k)
        if (!ParseNode(n, nodeCount, true, f.cellNodes)) return false;
    if (!n.Int(cell.code)) return false;
    if (cell.code > kDomainOffset) cell.code -= kDomainOffset;
    f.cells.push_back(cell);
    return true;
}

// The node lines: number (not used) and x, y, z, scaled.
bool ReadNodes(std::fstream& in, FileContent& f) {
    std::string line;
    for (int32_t i = 0; i < f.counts.nodes; ++i) {
        int32_t number = 0;
        double p[3];
        if (!std::getline(in, line)) return false;
        LineNumbers values(line);
        if (!values.Int(number) || !values.Real(p[0]) || !values.Real(p[1]) || !values.Real(p[2]))
            return false;
        f.nodes.emplace_back(p[0] * f.counts.scale[0], p[1] * f.counts.scale[1],
                             p[2] * f.counts.scale[2]);
        Stepit(nullptr);
    }
    return true;
}

// The "[PG3H_Index]" blocks after the nodes: a line containing the tag starts a block of one
// pair per cell position; the end of the file may cut it short (the rest stays 0), a line
// that is not a pair of numbers (the second not negative) is malformed.
bool ReadGroupIndex(std::fstream& in, FileContent& f) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(kIndexTag) == std::string::npos) continue;
        f.groups.assign(static_cast<size_t>(f.counts.cells), 0);
        for (int32_t i = 0; i < f.counts.cells && std::getline(in, line); ++i) {
            LineNumbers n(line);
            int32_t unused = 0, group = 0;
            if (!n.Int(unused) || !n.Int(group) || group < 0) return false;
            f.groups[static_cast<size_t>(i)] = group;
        }
    }
    return in.eof();
}

// The banner (never data) and the counts line.
bool ReadHead(std::fstream& in, Counts& counts) {
    std::string line;
    return std::getline(in, line) && std::getline(in, line) && ParseCounts(line, counts);
}

// Reads and checks the rest of the file; false for a malformed one.
bool ReadBody(CSolidDataNewImplement& tool, std::fstream& in, const CString& path, FileContent& f) {
    std::string line;
    for (int32_t i = 0; i < f.counts.cells; ++i) {
        if (!std::getline(in, line) || !ParseCell(line, f.counts.nodes, f)) return false;
        Stepit(nullptr);
        Stepit(nullptr);
    }
    f.runners.reset(tool.ReadPG3File_RunnerDomain_Sub(in, path));
    f.hot.reset(tool.ReadPG3File_HotRunner_Sub(in, path, f.temperatures));
    if (!in.good() || !ReadNodes(in, f)) return false;
    return ReadGroupIndex(in, f);
}

// Where the cells of one file went.
struct Placement {
    std::vector<CSolidDataNew*> solids;               // owned until handed out
    std::vector<CSolidNewReadMapData> records;        // by cell position - 1
    std::map<std::pair<bool, int32_t>, int> numbers;  // (runner, code) -> solid
    ~Placement() {
        for (CSolidDataNew* s : solids) delete s;
    }
};

// A new solid with its five vectors, empty.
CSolidDataNew* NewSolid(int32_t code, bool runner) {
    auto* s = new CSolidDataNew;
    s->m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    s->m_PrismDataVector = new std::vector<CPrismDataNew>;
    s->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    s->m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>;
    s->m_VertexDataVector = new std::vector<Vec3f>;
    s->m_DomainCode = code;
    s->m_bRunner = runner ? 1 : 0;
    return s;
}

// Kind code of a cell line type: 0 tetrahedra, 1 pyramids, 2 prisms, 3 hexahedra.
int KindOf(int32_t type) {
    return type == kSecondOrderType ? 3 : type - CSolidBasicCell::kTetrahedron;
}

// Numbers the solids by first occurrence of (runner, code) and sizes their cell vectors.
// `solidOf` receives each position's solid (-1 for a line giving no cell).
void MakeSolids(const FileContent& f, std::vector<int>& solidOf, Placement& out) {
    std::map<std::pair<bool, int32_t>, int>& numbers = out.numbers;
    std::vector<std::array<size_t, 4>> sizes;
    solidOf.assign(f.cells.size(), -1);
    for (size_t i = 0; i < f.cells.size(); ++i) {
        const CellLine& c = f.cells[i];
        if (c.type == 0) continue;
        const bool runner =
            f.runners && g_hash_table_contains(f.runners.get(), GINT_TO_POINTER(int(i) + 1));
        auto found = numbers.emplace(std::make_pair(runner, c.code), int(out.solids.size()));
        if (found.second) {
            out.solids.push_back(NewSolid(c.code, runner));
            sizes.push_back({0, 0, 0, 0});
        }
        solidOf[i] = found.first->second;
        ++sizes[size_t(solidOf[i])][size_t(KindOf(c.type))];
    }
    for (size_t s = 0; s < out.solids.size(); ++s) {
        out.solids[s]->m_TetrahedralDataVector->resize(sizes[s][0]);
        out.solids[s]->m_PyramidDataVector->resize(sizes[s][1]);
        out.solids[s]->m_PrismDataVector->resize(sizes[s][2]);
        out.solids[s]->m_HexahedralDataVector->resize(sizes[s][3]);
    }
}

// Gives every cell its type, node indices, second-order nodes and hot-runner temperature, in
// position order, and records where each position's cell went.
void FillCells(const FileContent& f, const std::vector<int>& solidOf, Placement& out) {
    std::vector<std::array<size_t, 4>> next(out.solids.size(), {0, 0, 0, 0});
    out.records.assign(f.cells.size(), CSolidNewReadMapData());
    for (size_t i = 0; i < f.cells.size(); ++i) {
        Stepit(nullptr);
        if (solidOf[i] < 0) continue;
        const CellLine& c = f.cells[i];
        const size_t at = size_t(solidOf[i]);
        CSolidDataNew* s = out.solids[at];
        const int kind = KindOf(c.type);
        CSolidBasicCell* cell = solid_internal::CellOfKind(*s, kind, next[at][size_t(kind)]++);
        cell->m_Type = static_cast<uint8_t>(kind == 3 ? CSolidBasicCell::kHexahedron : c.type);
        int corners = 0, extra = 0;
        NodesOfType(c.type, corners, extra);
        const int32_t* nodes = f.cellNodes.data() + c.first;
        std::copy(nodes, nodes + corners, cell->GetNodeIndices());
        if (extra > 0)
            std::copy(nodes + corners, nodes + corners + extra,
                      static_cast<CHexahedralDataNew*>(cell)->AllocateExtraNodes());
        gpointer slot = nullptr;
        if (s->m_bRunner && f.hot &&
            g_hash_table_lookup_extended(f.hot.get(), GINT_TO_POINTER(int(i) + 1), nullptr,
                                         &slot)) {
            const int j = GPOINTER_TO_INT(slot);
            if (j >= 1 && size_t(j) <= f.temperatures.size())
                cell->m_Temperature = f.temperatures[size_t(j) - 1];
        }
        out.records[i].m_pSolid = s;
        out.records[i].m_pCell = cell;
    }
}

// Gives each solid exactly the nodes its cells use, in file order from 0, renumbers its
// cells, and sets its second-order flag, box and used counts.
void TakeNodes(CSolidDataNewImplement& tool, const FileContent& f, Placement& out) {
    std::vector<int32_t> newNumber(f.nodes.size(), -1);
    std::vector<int32_t> used;
    const auto mark = [&](int32_t node) {
        if (node >= 0 && newNumber[size_t(node)] < 0) {
            newNumber[size_t(node)] = 0;
            used.push_back(node);
        }
    };
    for (CSolidDataNew* s : out.solids) {
        used.clear();
        solid_internal::ForEachCell(*s, solid_internal::KindOrder::kTetrahedraFirst,
                                    [&](CSolidBasicCell&, int32_t* corners, int count) {
                                        Stepit(nullptr);
                                        for (int k = 0; k < count; ++k) mark(corners[k]);
                                    });
        for (CHexahedralDataNew& h : *s->m_HexahedralDataVector) {
            if (!h.m_pExtraNode) continue;
            s->m_bSecondOrder = 1;
            for (int k = 0; k < CHexahedralDataNew::kExtraNodeCount; ++k) mark(h.m_pExtraNode[k]);
        }
        std::sort(used.begin(), used.end());
        s->m_VertexDataVector->reserve(used.size());
        for (size_t k = 0; k < used.size(); ++k) {
            newNumber[size_t(used[k])] = int32_t(k);
            s->m_VertexDataVector->push_back(f.nodes[size_t(used[k])]);
        }
        solid_internal::RenumberCellNodes(*s, newNumber);
        for (int64_t k = solid_internal::CellCount(*s); k > 0; --k) Stepit(nullptr);
        for (int32_t node : used) newNumber[size_t(node)] = -1;
        tool.FindMaxMin(s, s->m_MaxPoint, s->m_MinPoint);
        s->m_HexahedralCount = int32_t(s->m_HexahedralDataVector->size());
        s->m_PrismCount = int32_t(s->m_PrismDataVector->size());
        s->m_PyramidCount = int32_t(s->m_PyramidDataVector->size());
        s->m_TetrahedralCount = int32_t(s->m_TetrahedralDataVector->size());
        s->m_VertexDataVectorCount = int32_t(s->m_VertexDataVector->size());
    }
}

// The k-th group entry goes to the k-th cell of the walk over the solids, each solid's
// hexahedra, prisms, pyramids, then tetrahedra.
void AssignGroups(const std::vector<int>& groups, Placement& out) {
    if (groups.empty()) return;
    size_t k = 0;
    for (CSolidDataNew* s : out.solids) {
        const size_t counts[4] = {s->m_HexahedralDataVector->size(), s->m_PrismDataVector->size(),
                                  s->m_PyramidDataVector->size(),
                                  s->m_TetrahedralDataVector->size()};
        for (int g = 0; g < 4; ++g) {
            auto* v = new std::vector<int32_t>(counts[g]);
            for (int32_t& e : *v) e = groups[k++] - 1;
            s->m_pCellGroup[g] = v;
        }
    }
}

// Sets the solid-cooling flag on the solid named by each domain code with a cell in the
// correspondence set: the domain's non-runner solid, or its runner solid when it has no other.
void MarkCorresponding(const FileContent& f, GHashTable* corresponding, Placement& out) {
    for (size_t i = 0; i < f.cells.size(); ++i) {
        if (f.cells[i].type == 0 ||
            !g_hash_table_contains(corresponding, GINT_TO_POINTER(int(i) + 1)))
            continue;
        const int32_t code = f.cells[i].code;
        auto found = out.numbers.find({false, code});
        if (found == out.numbers.end()) found = out.numbers.find({true, code});
        out.solids[size_t(found->second)]->m_bSolidCooling = 1;
    }
}

// The companion CG3 path: the extension of the file name replaced by ".CG3".
CString CompanionPath(const CString& path) {
    std::wstring p = path.str();
    const size_t dot = p.rfind(L'.');
    const size_t folder = p.find_last_of(L"\\/");
    if (dot != std::wstring::npos && (folder == std::wstring::npos || dot > folder)) p.erase(dot);
    return CString(p + L".CG3");
}

// Ends the progress bar when the read ends, whichever way.
struct BarScope {
    ~BarScope() { StepEnd(nullptr); }
};

// Hands the solids, group numbers and cell records to the caller, replacing what was there.
void HandOut(const FileContent& f, Placement& placed, CArray<CSolidDataNew*>& solids,
             CArray<int>& groupIndex, GHashTable* cellTable) {
    for (CSolidDataNew* old : solids) delete old;
    solids.RemoveAll();
    for (CSolidDataNew* s : placed.solids) solids.Add(s);
    placed.solids.clear();
    groupIndex.RemoveAll();
    groupIndex.SetSize(int(f.groups.size()));
    std::copy(f.groups.begin(), f.groups.end(), groupIndex.GetData());
    const auto given = [](const CSolidNewReadMapData& r) { return r.m_pCell != nullptr; };
    if (!cellTable || std::none_of(placed.records.begin(), placed.records.end(), given)) return;
    auto* block = new CSolidNewReadMapData[placed.records.size()];
    std::copy(placed.records.begin(), placed.records.end(), block);
    for (size_t i = 0; i < placed.records.size(); ++i)
        if (block[i].m_pCell)
            g_hash_table_insert(cellTable, GINT_TO_POINTER(int(i) + 1), block + i);
}

// The reading common to the three entry points.
bool ReadPG3(CSolidDataNewImplement& tool, const CString& path, CArray<CSolidDataNew*>& solids,
             CArray<int>& groupIndex, GHashTable* cellTable, CPipeData* pipes) {
    if (cellTable) g_hash_table_remove_all(cellTable);
    std::fstream in(win::NativePath(path.str()), std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    FileContent f;
    if (!ReadHead(in, f.counts)) return false;
    CPipeData newPipes;
    GHashTable* corresponding = nullptr;
    if (pipes) tool.ReadCG3File(CompanionPath(path), newPipes, corresponding, f.counts.cooling);
    TablePtr correspondingOwner(corresponding);
    CString title;
    title.LoadString(kReadTitle);
    SetProgessBar(title,
                  int(std::min<int64_t>(INT_MAX, f.counts.nodes + 5 * int64_t(f.counts.cells))),
                  nullptr);
    BarScope bar;
    if (!ReadBody(tool, in, path, f)) return false;
    Placement placed;
    std::vector<int> solidOf;
    MakeSolids(f, solidOf, placed);
    FillCells(f, solidOf, placed);
    TakeNodes(tool, f, placed);
    AssignGroups(f.groups, placed);
    if (pipes) {
        if (corresponding) MarkCorresponding(f, corresponding, placed);
        pipes->m_PipeArray.Copy(newPipes.m_PipeArray);
        pipes->m_PointArray.Copy(newPipes.m_PointArray);
    }
    HandOut(f, placed, solids, groupIndex, cellTable);
    return true;
}

}  // namespace

bool CSolidDataNewImplement::ReadPG3File(CString path, CArray<CSolidDataNew*>& solids,
                                         CArray<int>& groupIndex) {
    return ReadPG3(*this, path, solids, groupIndex, nullptr, nullptr);
}

bool CSolidDataNewImplement::ReadPG3File(CString path, CArray<CSolidDataNew*>& solids,
                                         CArray<int>& groupIndex, GHashTable*& cellTable) {
    return ReadPG3(*this, path, solids, groupIndex, cellTable, nullptr);
}

bool CSolidDataNewImplement::ReadPG3File_WithCG3(CString path, CArray<CSolidDataNew*>& solids,
                                                 CArray<int>& groupIndex, CPipeData& pipes) {
    return ReadPG3(*this, path, solids, groupIndex, nullptr, &pipes);
}

void CSolidDataNewImplement::ReleasePG3CellRecords(GHashTable* cellTable) {
    if (!cellTable) return;
    CSolidNewReadMapData* block = nullptr;
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, cellTable);
    // Record i of the block belongs to position i + 1, so any entry finds the block's start.
    if (g_hash_table_iter_next(&it, &key, &value))
        block = static_cast<CSolidNewReadMapData*>(value) - (GPOINTER_TO_INT(key) - 1);
    g_hash_table_remove_all(cellTable);
    delete[] block;
}
