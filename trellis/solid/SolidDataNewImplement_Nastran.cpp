// NASTRAN bulk-data decks of volume meshes: one GRID card per distinct node (coincident nodes
// of different solids share it), then CHEXA, CPENTA, CPYRAM and CTETRA cards for the cells,
// in free-field or large-field form. Cards number their corners right-handed, as every reader
// of the format expects.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "io/internal/FreeFieldCard.h"
#include "io/internal/ReplacingFile.h"
#include "io/internal/TextLine.h"
#include "lumivex/ANNTtool.h"
#include "solid/internal/SolidCells.h"
#include "trellis/Progress.h"
#include "trellis/RightHandedCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

using solid_internal::ForEachCell;
using solid_internal::KindOrder;
using trellis_internal::FreeFieldCard;
using trellis_internal::IntField;
using trellis_internal::RealField;
using trellis_internal::TextLine;
using Align = TextLine::Align;

namespace {

// Host text of the writing progress bar, after "NASTRAN ".
constexpr UINT kWritingTitle = 711;
// Nodes closer than 1e-4 (squared distance 1e-8) share one GRID card.
constexpr double kMergeRadius2 = 1e-8;
// Width of a large-field data field, and the continuation marks around a line break.
constexpr int kLargeField = 16;
constexpr char kLargeBreak[] = "*       \n*       ";

enum class CardForm { kFree, kLarge };

// The nodes of all solids in array order, with their GRID ids (0 until given).
struct NodeTable {
    std::vector<Vec3f> points;
    std::vector<size_t> first;  // per array entry: position of its first node
    std::vector<int64_t> ids;
};

// True when every solid's cells name nodes it has and all its coordinates are finite.
bool Writable(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        if (!s) continue;
        if (!solid_internal::NodeIndicesInRange(*s, solid_internal::NodeCount(*s), false))
            return false;
        if (s->m_VertexDataVector)
            for (const Vec3f& p : *s->m_VertexDataVector)
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

NodeTable CollectNodes(CArray<CSolidDataNew*>& solids) {
    NodeTable table;
    for (int i = 0; i < solids.GetSize(); ++i) {
        table.first.push_back(table.points.size());
        CSolidDataNew* s = solids[i];
        if (s && s->m_VertexDataVector)
            table.points.insert(table.points.end(), s->m_VertexDataVector->begin(),
                                s->m_VertexDataVector->end());
    }
    table.ids.assign(table.points.size(), 0);
    return table;
}

// The progress range: the cells of the solids of a domain kind, and twice the node count.
int ProgressRange(CArray<CSolidDataNew*>& solids, size_t nodeCount) {
    int64_t range = 2 * static_cast<int64_t>(nodeCount);
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        const int kind = s ? m_DataSurfaceTool.GetDomainCorrespondIndex(s->m_DomainCode) : -1;
        if (kind >= 0 && kind <= 4) range += solid_internal::CellCount(*s);
    }
    return static_cast<int>(std::min<int64_t>(range, INT_MAX));
}

// `fields` is the caller's scratch list, kept from card to card so that a card costs no
// allocation.
void GridCard(TextLine& line, std::vector<std::string>& fields, CardForm form, int64_t id,
              const Vec3f& p) {
    if (form == CardForm::kFree) {
        // Coordinate-system field 0: the basic system, the only one the deck defines. The
        // "%.8le" reals are wider than a small field: the card takes the large-field form.
        fields.clear();
        fields.push_back(IntField(id));
        fields.emplace_back("0");
        for (int k = 0; k < 3; ++k) fields.push_back(RealField(p[k], 8, true));
        fields.insert(fields.end(), 3, std::string());  // CD, PS, SEID
        FreeFieldCard(line, "GRID", fields);
        return;
    }
    line.Text("GRID*   ").Int(id, kLargeField, Align::kLeft).Blanks(kLargeField);
    line.Scientific(p.x, 6, kLargeField, Align::kLeft);
    line.Scientific(p.y, 6, kLargeField, Align::kLeft).Text(kLargeBreak);
    line.Scientific(p.z, 6, kLargeField, Align::kRight).Blanks(3 * kLargeField).Text("\n");
}

// The card of a cell with `count` corners whose GRID ids are `grid`; `fields` as for GridCard.
void CellCard(TextLine& line, std::vector<std::string>& fields, CardForm form, int64_t element,
              int64_t property, const int64_t* grid, int count) {
    const char* name = count == 8   ? "CHEXA"
                       : count == 6 ? "CPENTA"
                       : count == 5 ? "CPYRAM"
                                    : "CTETRA";
    if (form == CardForm::kFree) {
        // A closing blank field; the hexahedron's last two nodes on a continuation line.
        fields.clear();
        fields.push_back(IntField(element));
        fields.push_back(IntField(property));
        for (int k = 0; k < count; ++k) fields.push_back(IntField(grid[k]));
        fields.emplace_back();
        FreeFieldCard(line, name, fields, count == 8 ? 8 : 0);
        return;
    }
    line.Text(name).Text("*").Blanks(7 - static_cast<int>(std::char_traits<char>::length(name)));
    line.Int(element, kLargeField, Align::kLeft).Int(property, kLargeField, Align::kLeft);
    for (int k = 0; k < count; ++k) {
        if (k == 2 || k == 6) line.Text(kLargeBreak);
        line.Int(grid[k], kLargeField, Align::kLeft);
    }
    line.Text("\n");
}

// Gives every node an id and writes the GRID cards: a node without an id takes the next one
// and passes it to every node found within the merge radius.
bool WriteGrids(NodeTable& nodes, int solidCount, CardForm form, std::FILE* out) {
    ANNTree* tree = ANNTtool::MakeAnnTool(nodes.points);
    std::vector<int> found(static_cast<size_t>(std::max(solidCount, 1)));
    TextLine line;
    std::vector<std::string> fields;
    bool ok = true;
    int64_t next = 0;
    for (size_t g = 0; g < nodes.points.size() && ok; ++g) {
        Stepit(nullptr);
        if (nodes.ids[g] != 0) continue;
        const int64_t id = nodes.ids[g] = ++next;
        GridCard(line, fields, form, id, nodes.points[g]);
        ok = !line.Overflowed() && line.Write(out);
        const Vec3f& p = nodes.points[g];
        int k = static_cast<int>(found.size());
        int hits = ANNTtool::AnnSearchClosePt(tree, p, kMergeRadius2, k, found.data(), nullptr);
        if (hits > k) {
            found.resize(static_cast<size_t>(hits));
            k = hits;
            hits = ANNTtool::AnnSearchClosePt(tree, p, kMergeRadius2, k, found.data(), nullptr);
        }
        for (int h = 0; h < std::min(hits, k); ++h)
            if (found[h] >= 0) nodes.ids[static_cast<size_t>(found[h])] = id;
    }
    ANNTtool::DestroyANNkdtree(tree);
    return ok;
}

// The element cards, solid by solid; property id = position in the array + 1.
bool WriteCells(CArray<CSolidDataNew*>& solids, const NodeTable& nodes, CardForm form,
                std::FILE* out) {
    TextLine line;
    std::vector<std::string> fields;
    bool ok = true;
    int64_t element = 0;
    for (int i = 0; i < solids.GetSize() && ok; ++i) {
        if (!solids[i]) continue;
        const size_t first = nodes.first[static_cast<size_t>(i)];
        ForEachCell(*solids[i], KindOrder::kHexahedraFirst,
                    [&](CSolidBasicCell&, const int32_t* corners, int count) {
                        if (!ok) return;
                        Stepit(nullptr);
                        // Cards number their corners right-handed.
                        int32_t ordered[8];
                        trellis::RenumberRightHanded(corners, ordered, count);
                        int64_t grid[8];
                        for (int k = 0; k < count; ++k)
                            grid[k] = nodes.ids[first + static_cast<size_t>(ordered[k])];
                        CellCard(line, fields, form, ++element, i + 1, grid, count);
                        ok = !line.Overflowed() && line.Write(out);
                    });
    }
    return ok;
}

// Both writers: checks, progress, the deck under a temporary name, then the rename.
bool WriteDeck(const CString& path, CArray<CSolidDataNew*>& solids, CardForm form) {
    if (!Writable(solids)) return false;
    trellis_internal::ReplacingFile file;
    if (!file.Open(path)) return false;
    NodeTable nodes = CollectNodes(solids);
    CString title;
    title.LoadString(kWritingTitle);
    SetProgessBar(CString(L"NASTRAN ") + title, ProgressRange(solids, nodes.points.size()),
                  nullptr);
    std::FILE* out = file.Stream();
    bool ok = std::fputs("BEGIN BULK\n", out) >= 0;
    ok = ok && WriteGrids(nodes, solids.GetSize(), form, out);
    ok = ok && WriteCells(solids, nodes, form, out);
    StepEnd(nullptr);
    ok = ok && std::fputs("ENDDATA\n", out) >= 0;
    return ok && file.Commit();
}

}  // namespace

bool CSolidDataNewImplement::WriteNastranFile(CString path, CArray<CSolidDataNew*>& solids) {
    return WriteDeck(path, solids, CardForm::kFree);
}

bool CSolidDataNewImplement::WriteNastranFile2013(CString path, CArray<CSolidDataNew*>& solids) {
    return WriteDeck(path, solids, CardForm::kLarge);
}
