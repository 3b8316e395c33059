// The sections of a PG3 family file (see Pg3Sections.h).
#include "solid/internal/Pg3Sections.h"

#include <string>

#include "lumivex/BEALineData.h"
#include "solid/internal/FileText.h"
#include "solid/internal/SolidCells.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"

namespace solid_internal {

namespace {

constexpr double kCentimetres = 0.1;
constexpr char kPlainBanner[] = "//* 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//\n";
constexpr char kIndexedBanner[] =
    "//* Molvex_Vantor 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//\n";
constexpr char kSkinBanner[] =
    "//* Molvex_S_Vantor 200601 Molvex K-Forma Full 3D Geometry Data-PRMC-N-XYZ *//\n";
constexpr uint32_t kNoSourceIndex = 0xFFFFFFFFu;
constexpr int kMouldKind = 3;

// The element number of a cell, 0 when it has none.
int ElementOf(GHashTable* elementMap, const void* cell) {
    return GPOINTER_TO_INT(g_hash_table_lookup(elementMap, cell));
}

// Appends " n" for every corner of the cell through the file node numbers.
void AppendCorners(std::string& line, const int32_t* corners, int count,
                   const std::vector<int>& numbers) {
    for (int k = 0; k < count; ++k) AppendFormatted(line, " %d", {numbers[corners[k]]});
}

// The state of the element pass.
struct ElementPass {
    std::FILE* f;
    Pg3Output& out;
    const Pg3Plan& plan;
    int next = 1;
    std::string line;  // kept from line to line: a line costs no allocation
};

// Writes one element line and records the cell's number (and source index).
void WriteElement(ElementPass& pass, const Pg3Entry& e, CSolidBasicCell& cell, int type,
                  uint32_t mask) {
    static const char* const kAllFaces[4] = {"   f\n", "  1f\n", "  1f\n", "  3f\n"};
    const int element = pass.next++;
    const int32_t* corners = cell.GetNodeIndices();
    static const int kCornerCount[4] = {4, 5, 6, 8};
    const int cornerCount = kCornerCount[type - 5];
    int domain = e.domain;
    if (e.kind == 2 && e.solid->m_pMarkedCellTable &&
        g_hash_table_contains(e.solid->m_pMarkedCellTable, &cell))
        domain += 1000;
    const int32_t* extra =
        type == 8 ? static_cast<CHexahedralDataNew&>(cell).m_pExtraNode : nullptr;
    std::string& line = pass.line;
    line.clear();
    AppendFormatted(line, "%d %d", {element, extra ? 26 : type});
    AppendCorners(line, corners, cornerCount, e.numbers);
    for (int k = 0; extra && k < CHexahedralDataNew::kExtraNodeCount; ++k)
        AppendFormatted(line, " %d", {extra[k] == -1 ? 0 : e.numbers[extra[k]]});
    AppendFormatted(line, " %d %x", {domain, mask});
    line += kAllFaces[type - 5];
    std::fwrite(line.data(), 1, line.size(), pass.f);
    g_hash_table_insert(pass.out.elementMap, &cell, GINT_TO_POINTER(element));
    if (pass.plan.recordIndices && cell.m_Attribute != kNoSourceIndex)
        pass.out.sourceIndices.emplace_back(element, cell.m_Attribute);
    Stepit(nullptr);
}

// The element pass: kinds in file order, each solid's hexahedra, prisms, pyramids, then
// tetrahedra; the mask of a cell is found through its place in the tetrahedra-first order.
void WriteElements(ElementPass& pass) {
    ForEachEntryInKindOrder(pass.plan, [&](size_t i) {
        const Pg3Entry& e = pass.plan.entries[i];
        CSolidDataNew& s = *e.solid;
        const size_t tets = s.m_TetrahedralDataVector->size();
        const size_t pyramids = s.m_PyramidDataVector->size();
        const size_t prisms = s.m_PrismDataVector->size();
        for (size_t h = 0; h < s.m_HexahedralDataVector->size(); ++h)
            WriteElement(pass, e, (*s.m_HexahedralDataVector)[h], 8,
                         e.masks[tets + pyramids + prisms + h]);
        for (size_t p = 0; p < prisms; ++p)
            WriteElement(pass, e, (*s.m_PrismDataVector)[p], 7, e.masks[tets + pyramids + p]);
        for (size_t p = 0; p < pyramids; ++p)
            WriteElement(pass, e, (*s.m_PyramidDataVector)[p], 6, e.masks[tets + p]);
        for (size_t t = 0; t < tets; ++t)
            WriteElement(pass, e, (*s.m_TetrahedralDataVector)[t], 5, e.masks[t]);
    });
}

// The cells with mirror faces (hexahedra, prisms, pyramids, tetrahedra in mask order); null
// when no solid has any.
GHashTable* MirrorCells(const Pg3Plan& plan) {
    GHashTable* table = nullptr;
    for (const Pg3Entry& e : plan.entries) {
        const std::vector<uint32_t>& flags = e.solid->m_MirrorFaceMask;
        if (flags.empty()) continue;
        if (!table) table = g_hash_table_new(nullptr, nullptr);
        size_t at = 0;
        ForEachCell(*e.solid, KindOrder::kHexahedraFirst,
                    [&](CSolidBasicCell& cell, const int32_t*, int) {
                        if (flags[at] != 0)
                            g_hash_table_insert(table, &cell, GUINT_TO_POINTER(flags[at]));
                        ++at;
                    });
    }
    return table;
}

// The node pass: each number once, at its first occurrence, which keeps them ascending.
std::vector<Vec3f> WriteNodes(std::FILE* f, const Pg3Plan& plan, GHashTable* nodeMap) {
    std::vector<Vec3f> written;
    int last = 0;
    for (const Pg3Entry& e : plan.entries) {
        std::vector<Vec3f>& nodes = *e.solid->m_VertexDataVector;
        for (size_t k = 0; k < nodes.size(); ++k) {
            g_hash_table_insert(nodeMap, &nodes[k], GINT_TO_POINTER(e.numbers[k]));
            Stepit(nullptr);
            if (e.numbers[k] <= last) continue;
            last = e.numbers[k];
            const Vec3f& p = nodes[k];
            WriteFormatted(f, "%d\t%.8le\t%.8le\t%.8le\t-1\n",
                           {last, p.x * kCentimetres, p.y * kCentimetres, p.z * kCentimetres});
            written.push_back(p);
        }
    }
    return written;
}

// One boundary face line in the layout of its cell kind.
void WriteFace(std::FILE* f, int number, int type, const int c[4], int count, int element) {
    if (count == 3 && type == 7)
        WriteFormatted(f, "%d\t3\t%d\t%d\t%d %d\t-1\n", {number, c[0], c[1], c[2], element});
    else if (count == 3)
        WriteFormatted(f, "%d\t3\t%d\t%d\t%d\t%d\t-1\n", {number, c[0], c[1], c[2], element});
    else if (type == 6)
        WriteFormatted(f, "%d\t4\t%d\t%d\t%d\t%d %d\t-1\n",
                       {number, c[0], c[1], c[2], c[3], element});
    else
        WriteFormatted(f, "%d 4 %d %d %d %d %d\t-1\n", {number, c[0], c[1], c[2], c[3], element});
}

// "[Surface_Data_3]": the counts by kind group, then every set mask bit as a face line.
void WriteSurface(std::FILE* f, const Pg3Plan& plan, GHashTable* elementMap) {
    int counts[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < plan.entries.size(); ++i)
        if (plan.entries[i].kind >= 0)
            counts[plan.entries[i].kind] += plan.faceCounts[2 * i] + plan.faceCounts[2 * i + 1];
    WriteFormatted(f, "[Surface_Data_3]\n%d\t%d %d %d\n",
                   {counts[0] + counts[1], 0, counts[3], counts[2] + counts[4]});
    int number = 0;
    ForEachEntryInKindOrder(plan, [&](size_t i) {
        const Pg3Entry& e = plan.entries[i];
        ForEachCellInMaskOrder(
            *e.solid, [&](CSolidBasicCell& cell, const int32_t* corners, int type, size_t index) {
                Stepit(nullptr);
                const uint32_t mask = e.masks[index];
                for (int face = 0; mask && face < FaceCountOf(type); ++face) {
                    if (!(mask & (1u << face))) continue;
                    int row[4], c[4];
                    const int count = LocalFace(type, face, row);
                    for (int k = 0; k < count; ++k) c[k] = e.numbers[corners[row[k]]];
                    WriteFace(f, ++number, type, c, count, ElementOf(elementMap, &cell));
                }
            });
    });
}

// "[Neighboring_Elem_Data_2]": a line per cell of every kind but mould.
void WriteNeighbours(CSolidDataNewImplement& tool, std::FILE* f, const Pg3Plan& plan,
                     GHashTable* elementMap) {
    std::fputs("[Line_Data]\n[Neighboring_Elem_Data_2]\n", f);
    std::string line;
    ForEachEntryInKindOrder(plan, [&](size_t i) {
        if (plan.entries[i].kind == kMouldKind) return;
        ForEachCell(*plan.entries[i].solid, KindOrder::kHexahedraFirst,
                    [&](CSolidBasicCell& cell, const int32_t*, int) {
                        Stepit(nullptr);
                        line.clear();
                        AppendFormatted(
                            line, "%d %d",
                            {ElementOf(elementMap, &cell), tool.CalNeighborCount(&cell)});
                        for (int face = 0; face < cell.GetFaceCount(); ++face)
                            if (cell.m_Neighbor[face])
                                AppendFormatted(line, " %d",
                                                {ElementOf(elementMap, cell.m_Neighbor[face])});
                        for (GSList* l = cell.m_pExtraNeighbor; l; l = l->next)
                            AppendFormatted(line, " %d", {ElementOf(elementMap, l->data)});
                        line += '\n';
                        std::fwrite(line.data(), 1, line.size(), f);
                    });
    });
}

// True for the runner solids the runner sections cover: runner-flagged part cavities and
// inserts (the only kinds their counts include).
bool RunnerEntry(const Pg3Entry& e) { return e.solid->m_bRunner && (e.kind == 0 || e.kind == 1); }

// "[Solid_Runner_Data]" and "[Solid_Hot_Runner_Data]", each only when its count is not 0.
void WriteRunnerSections(CSolidDataNewImplement& tool, std::FILE* f, const Pg3Plan& plan,
                         GHashTable* elementMap) {
    int cells = 0, hot = 0;
    for (const Pg3Entry& e : plan.entries)
        if (RunnerEntry(e)) {
            cells += tool.Solid_AllElement_Count(e.solid);
            hot += CSolidDataNewImplement::GetHotRunnerCellCount(e.solid);
        }
    std::vector<CSolidBasicCell*> all;
    if (cells != 0) {
        WriteFormatted(f, "[Solid_Runner_Data]\n%d\n", {cells});
        for (const Pg3Entry& e : plan.entries) {
            if (!RunnerEntry(e)) continue;
            tool.Save_All_Element_To_Array(e.solid, all);
            for (CSolidBasicCell* c : all) WriteFormatted(f, "%d\n", {ElementOf(elementMap, c)});
        }
    }
    if (hot == 0) return;
    WriteFormatted(f, "[Solid_Hot_Runner_Data]\n%d\n", {hot});
    for (const Pg3Entry& e : plan.entries) {
        if (!RunnerEntry(e)) continue;
        const bool wholeSolid = e.solid->IsHotRunner();
        tool.Save_All_Element_To_Array(e.solid, all);
        for (CSolidBasicCell* c : all)
            if (wholeSolid || c->IsHotRunner())
                WriteFormatted(f, "%d %f\n",
                               {ElementOf(elementMap, c),
                                wholeSolid ? e.solid->m_HotRunnerTemp : c->m_Temperature});
    }
}

// Size `k` of a size array, 0 past its end.
double Size(const double* sizes, int count, int k) {
    return sizes && k < count ? sizes[k] * kCentimetres : 0.0;
}

// "[Solid_Beam_Runner_Element]": beam nodes with their matched file nodes, then elements in
// the layout of their section shape.
void WriteBeam(CSolidDataNewImplement& tool, std::FILE* f, CBEALineData& beam,
               std::vector<Vec3f>& written, double squaredRadius) {
    const int points = beam.m_PointArray.GetSize();
    const int elements = beam.m_ElementArray.GetSize();
    std::vector<int> matches(static_cast<size_t>(points), -2);
    tool.MergeBeamRunnerNodesFromPG3Vectex(beam, written, matches, squaredRadius);
    WriteFormatted(f, "[Solid_Beam_Runner_Element]\n%d %d\n", {points, elements});
    for (int i = 0; i < points; ++i) {
        const Vec3f& p = beam.m_PointArray[i];
        WriteFormatted(
            f, "%8d %8d %.8le %.8le %.8le\n",
            {i + 1, matches[i] + 1, p.x * kCentimetres, p.y * kCentimetres, p.z * kCentimetres});
    }
    std::string line;
    for (int j = 0; j < elements; ++j) {
        const BEASUBDATA& e = beam.m_ElementArray[j];
        const int s = static_cast<uint8_t>(e.m_ElementKind);
        const double* a = e.m_StartSize;
        const double* b = e.m_EndSize;
        const int n = e.m_SizeCount;
        line.clear();
        AppendFormatted(line, "%8d %8d %8d %12.3lf %8d",
                        {j + 1, e.m_StartIndex + 1, e.m_EndIndex + 1, e.m_Temperature, s + 1});
        const double parameter = e.m_SectionParameter;
        if (s == 0 || s > 5)
            AppendFormatted(line, " %8d %14.5lf %14.5lf\n", {0, Size(a, n, 0), Size(b, n, 0)});
        else if (s == 1)
            AppendFormatted(line, " %10.2f %14.5lf %14.5lf\n",
                            {parameter, Size(a, n, 0), Size(b, n, 0)});
        else if (s == 2)
            AppendFormatted(line, " %12.3lf %14.5lf %14.5lf\n",
                            {parameter, Size(a, n, 0), Size(b, n, 0)});
        else if (s == 3 || s == 5)
            AppendFormatted(
                line, " %12.3lf %14.5lf %14.5lf %14.5lf %14.5lf\n",
                {parameter, Size(a, n, 0), Size(a, n, 1), Size(b, n, 0), Size(b, n, 1)});
        else
            AppendFormatted(line, " %12.3lf %14.5lf %14.5lf %14.5lf %14.5lf %14.5lf %14.5lf\n",
                            {parameter, Size(a, n, 0), Size(a, n, 1), Size(a, n, 2), Size(b, n, 0),
                             Size(b, n, 1), Size(b, n, 2)});
        std::fwrite(line.data(), 1, line.size(), f);
        Stepit(nullptr);
    }
}

}  // namespace

void Pg3Output::Release() {
    for (GHashTable** t : {&nodeMap, &elementMap, &cellFlags}) {
        if (*t) g_hash_table_destroy(*t);
        *t = nullptr;
    }
}

void WritePg3Sections(CSolidDataNewImplement& tool, std::FILE* f, const Pg3Plan& plan,
                      CArray<int>& elementIndex, CBEALineData* beam, Pg3Output& out) {
    out.nodeMap = g_hash_table_new(nullptr, nullptr);
    out.elementMap = g_hash_table_new(nullptr, nullptr);
    std::fputs(elementIndex.IsEmpty() ? kPlainBanner : plan.skin ? kSkinBanner : kIndexedBanner, f);
    WriteFormatted(f, "%d %d %d %d %d   1.000000   1.000000   1.000000   1.000000\n",
                   {plan.partCells, 0, plan.mouldCells, plan.coolingCells, plan.nodeCount});
    ElementPass pass{f, out, plan, 1, {}};
    WriteElements(pass);
    out.cellFlags = MirrorCells(plan);
    std::vector<Vec3f> written = WriteNodes(f, plan, out.nodeMap);
    WriteSurface(f, plan, out.elementMap);
    WriteNeighbours(tool, f, plan, out.elementMap);
    const int elements = pass.next - 1;
    if (!elementIndex.IsEmpty() && elementIndex.GetSize() == elements) {
        std::fputs("[PG3H_Index]\n", f);
        for (int i = 0; i < elements; ++i) WriteFormatted(f, "%d %d\n", {i + 1, elementIndex[i]});
    }
    WriteRunnerSections(tool, f, plan, out.elementMap);
    std::fputs("[Gate_Info]\n", f);
    if (beam && beam->m_ElementArray.GetSize() > 0 && beam->m_PointArray.GetSize() > 0)
        WriteBeam(tool, f, *beam, written, plan.squaredRadius);
    std::fputs("[EOF]\n", f);
}

}  // namespace solid_internal
