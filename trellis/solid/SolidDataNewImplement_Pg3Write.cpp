// The PG3 family writer: solids of every domain as one text file in centimetres, with the
// boundary faces, neighbours and optional sections the analysis reads, and its wrappers that
// merge the solids of one domain first and add the companion files.
#include <glib.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "io/internal/ReplacingFile.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "mfc/Exceptions.h"
#include "solid/internal/FileText.h"
#include "solid/internal/Pg3Sections.h"
#include "solid/internal/SolidCells.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/WireSweepImplement.h"

using solid_internal::Pg3Entry;
using solid_internal::Pg3Plan;

namespace {

constexpr UINT kWritingTitle = 711;
constexpr int kPartCavityKind = 0;
constexpr int kCoolingKind = 2;

// Missing cell vectors are created empty: the file and the companions read all four.
void CreateMissingCellVectors(CSolidDataNew& s) {
    if (!s.m_HexahedralDataVector) s.m_HexahedralDataVector = new std::vector<CHexahedralDataNew>;
    if (!s.m_PrismDataVector) s.m_PrismDataVector = new std::vector<CPrismDataNew>;
    if (!s.m_PyramidDataVector) s.m_PyramidDataVector = new std::vector<CPyramidDataNew>;
    if (!s.m_TetrahedralDataVector)
        s.m_TetrahedralDataVector = new std::vector<CTetrahedralDataNew>;
    if (!s.m_VertexDataVector) s.m_VertexDataVector = new std::vector<Vec3f>;
}

// True when nothing the writer indexes can fall outside its table: no null solid, every node
// of every cell (extra nodes included) in its solid, mirror masks empty or one per cell, every
// beam element naming beam points.
bool Writable(CArray<CSolidDataNew*>& solids, const CBEALineData* beam) {
    if (solids.IsEmpty()) return false;
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        if (!s || !solid_internal::NodeIndicesInRange(*s, solid_internal::NodeCount(*s), true))
            return false;
        if (!s->m_MirrorFaceMask.empty() &&
            static_cast<int64_t>(s->m_MirrorFaceMask.size()) != solid_internal::CellCount(*s))
            return false;
    }
    if (!beam) return true;
    const int points = beam->m_PointArray.GetSize();
    for (int j = 0; j < beam->m_ElementArray.GetSize(); ++j) {
        const BEASUBDATA& e = beam->m_ElementArray[j];
        if (e.m_StartIndex < 0 || e.m_StartIndex >= points || e.m_EndIndex < 0 ||
            e.m_EndIndex >= points)
            return false;
    }
    return true;
}

// Sort key of the writing order: negative codes first by absolute value, then the others.
long long OrderKey(int code) {
    return code < 0 ? -static_cast<long long>(code) : (1LL << 32) + code;
}

// The solids in writing order with their kinds and written domain numbers.
std::vector<Pg3Entry> WritingOrder(CArray<CSolidDataNew*>& solids, bool sort) {
    std::vector<Pg3Entry> entries;
    for (int i = 0; i < solids.GetSize(); ++i) {
        Pg3Entry e;
        e.solid = solids[i];
        e.kind = GetDomainCorrespondIndex(e.solid->m_DomainCode);
        entries.push_back(std::move(e));
    }
    if (sort)
        std::stable_sort(entries.begin(), entries.end(), [](const Pg3Entry& a, const Pg3Entry& b) {
            return OrderKey(a.solid->m_DomainCode) < OrderKey(b.solid->m_DomainCode);
        });
    // Each kind counts its distinct codes in writing order, a new one at every change.
    int group[5] = {-1, -1, -1, -1, -1};
    const CSolidDataNew* last[5] = {};
    for (Pg3Entry& e : entries) {
        if (e.kind < 0) continue;
        if (!last[e.kind] || last[e.kind]->m_DomainCode != e.solid->m_DomainCode) ++group[e.kind];
        last[e.kind] = e.solid;
        // part -1, -2...; insert -100, -101...; cooling 1, 3...; mould 0, 2...; heater 201...
        const int g = group[e.kind];
        const int domain[5] = {-(g + 1), -100 - g, 2 * g + 1, 2 * g, 201 + g};
        e.domain = domain[e.kind];
    }
    return entries;
}

// The merge length: the smallest cell extent over the solids, squared after scaling by 0.05;
// 0 (identical points only) when no solid has a cell.
double SquaredMergeRadius(CSolidDataNewImplement& tool, const std::vector<Pg3Entry>& entries) {
    double least = DBL_MAX;
    for (const Pg3Entry& e : entries) least = std::min(least, tool.MinDialogLength(e.solid));
    if (least == DBL_MAX) return 0.0;
    const double r = 0.05 * least;
    return r * r;
}

// Numbers the nodes of all solids (writing order, node order) from 1, a node within the merge
// radius of an earlier numbered one sharing its number; returns the node count.
int NumberNodes(std::vector<Pg3Entry>& entries, double squaredRadius) {
    std::vector<Vec3f> pool;
    for (Pg3Entry& e : entries)
        pool.insert(pool.end(), e.solid->m_VertexDataVector->begin(),
                    e.solid->m_VertexDataVector->end());
    std::vector<int> number(pool.size(), 0);
    ANNTree* tree = ANNTtool::MakeAnnTool(pool);
    int k = std::max(1, static_cast<int>(entries.size()));
    std::vector<int> found(static_cast<size_t>(k));
    int n = 0;
    for (size_t p = 0; p < pool.size(); ++p) {
        Stepit(nullptr);
        if (number[p] != 0) continue;
        int hits =
            ANNTtool::AnnSearchClosePt(tree, pool[p], squaredRadius, k, found.data(), nullptr);
        if (hits > k) {
            k = hits;
            found.resize(static_cast<size_t>(k));
            hits =
                ANNTtool::AnnSearchClosePt(tree, pool[p], squaredRadius, k, found.data(), nullptr);
        }
        number[p] = n + 1;  // the point itself, also should the search miss it
        for (int h = 0; h < std::min(hits, k); ++h)
            if (found[h] >= 0 && number[found[h]] == 0) number[found[h]] = n + 1;
        ++n;
    }
    ANNTtool::DestroyANNkdtree(tree);
    size_t at = 0;
    for (Pg3Entry& e : entries) {
        const size_t count = e.solid->m_VertexDataVector->size();
        e.numbers.assign(number.begin() + at, number.begin() + at + count);
        at += count;
    }
    return n;
}

// The boundary faces of a solid over the whole box: one mask per cell, tetrahedra first, and
// its triangle and quadrangle counts.
std::vector<uint32_t> BoundaryFaces(CSolidDataNewImplement& tool, CSolidDataNew* solid,
                                    int& triangles, int& quads) {
    GHashTable* cellIndex = nullptr;
    CArray<uint8_t> nodeMarks, cellMarks;
    CArray<uint32_t> masks;
    tool.Pre_ExtractDisplayMesh(solid, 100, 0, 100, 0, 100, 0, cellIndex, nodeMarks, cellMarks,
                                masks, triangles, quads);
    if (cellIndex) g_hash_table_destroy(cellIndex);
    return std::vector<uint32_t>(masks.GetData(), masks.GetData() + masks.GetSize());
}

// The mould clean-up with the file's node numbers as node groups: nodes written once are
// one node for the mould too.
void ClearMouldFacesInside(CSolidDataNewImplement& tool, Pg3Plan& plan) {
    CArray<CSolidDataNew*> ordered;
    CArray<CArray<uint32_t>> masks;
    CArray<int> counts;
    GHashTable* groups = g_hash_table_new(nullptr, nullptr);
    for (Pg3Entry& e : plan.entries) {
        ordered.Add(e.solid);
        CArray<uint32_t> m;
        m.SetSize(static_cast<int>(e.masks.size()));
        std::copy(e.masks.begin(), e.masks.end(), m.GetData());
        masks.Add(m);
        std::vector<Vec3f>& points = *e.solid->m_VertexDataVector;
        for (size_t k = 0; k < points.size(); ++k)
            g_hash_table_insert(groups, &points[k], GINT_TO_POINTER(e.numbers[k]));
    }
    for (int c : plan.faceCounts) counts.Add(c);
    tool.RemoveMoldInsideSurface(ordered, counts, masks, groups);
    g_hash_table_destroy(groups);
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        CArray<uint32_t>& m = masks[static_cast<int>(i)];
        plan.entries[i].masks.assign(m.GetData(), m.GetData() + m.GetSize());
    }
    for (int i = 0; i < counts.GetSize(); ++i) plan.faceCounts[i] = counts[i];
}

// Builds everything the file needs before it is opened: order, masks, counts, node numbers.
Pg3Plan MakePlan(CSolidDataNewImplement& tool, CArray<CSolidDataNew*>& solids, bool sort) {
    Pg3Plan plan;
    plan.entries = WritingOrder(solids, sort);
    plan.squaredRadius = SquaredMergeRadius(tool, plan.entries);
    int progressTotal = 0;
    for (Pg3Entry& e : plan.entries) {
        int triangles = 0, quads = 0;
        e.masks = BoundaryFaces(tool, e.solid, triangles, quads);
        plan.faceCounts.push_back(triangles);
        plan.faceCounts.push_back(quads);
        if (e.kind < 0) continue;
        const int cells = tool.Solid_AllElement_Count(e.solid);
        (e.kind <= 1 ? plan.partCells : e.kind == 3 ? plan.mouldCells : plan.coolingCells) += cells;
        progressTotal += cells + static_cast<int>(e.solid->m_VertexDataVector->size());
    }
    CString title;
    title.LoadString(kWritingTitle);
    SetProgessBar(CString(L"PG3 ") + title, 3 * progressTotal, nullptr);
    plan.nodeCount = NumberNodes(plan.entries, plan.squaredRadius);
    ClearMouldFacesInside(tool, plan);
    return plan;
}

// Whether this path records source indices under the tool's index mode.
bool RecordsSourceIndices(const CString& path, uint32_t mode) {
    const std::string p = path.ToUtf8();
    auto has = [&p](const char* s) { return p.find(s) != std::string::npos; };
    if (mode == 0) return has(".pg3") || has(".PG3");
    if (mode == 1) return has(".pg3h") || has(".PG3H") || has(".pg3H") || has(".PG3h");
    return false;
}

// The grouped array of the wrappers: each solid not yet taken with every later solid of the
// same runner flag and domain code, merged when the group has more than one. `merged`
// receives the solids made here, which the caller frees.
bool GroupSolids(CSolidDataNewImplement& tool, CArray<CSolidDataNew*>& solids,
                 CArray<CSolidDataNew*>& grouped, std::vector<CSolidDataNew*>& merged) {
    const int n = solids.GetSize();
    std::vector<char> taken(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        if (!solids[i]) return false;
        if (taken[i]) continue;
        CArray<CSolidDataNew*> group;
        group.Add(solids[i]);
        for (int j = i + 1; j < n; ++j)
            if (!taken[j] && solids[j] && solids[j]->m_bRunner == solids[i]->m_bRunner &&
                solids[j]->m_DomainCode == solids[i]->m_DomainCode) {
                group.Add(solids[j]);
                taken[j] = 1;
            }
        if (group.GetSize() == 1) {
            grouped.Add(solids[i]);
            continue;
        }
        CSolidDataNew* combined = tool.Combine_Solid(group, true);
        if (!combined) return false;
        combined->m_bRunner = solids[i]->m_bRunner;
        combined->m_HotRunnerTemp = solids[i]->m_HotRunnerTemp;
        combined->m_bSolidCooling = solids[i]->m_bSolidCooling;
        merged.push_back(combined);
        grouped.Add(combined);
    }
    return true;
}

// One write of the wrappers: the grouped array, the solids merged for it and the two maps,
// all freed with it.
struct WrapperWrite {
    CArray<CSolidDataNew*> grouped;
    std::vector<CSolidDataNew*> merged;
    GHashTable* nodeMap = nullptr;
    GHashTable* elementMap = nullptr;

    WrapperWrite() = default;
    WrapperWrite(const WrapperWrite&) = delete;
    WrapperWrite& operator=(const WrapperWrite&) = delete;
    ~WrapperWrite() {
        for (CSolidDataNew* s : merged) delete s;
        if (nodeMap) g_hash_table_destroy(nodeMap);
        if (elementMap) g_hash_table_destroy(elementMap);
    }

    // The CG3 companion, when the pipes have elements and every cooling solid of the input
    // is meshed as a solid: one flag per cell of the grouped solids.
    void WriteCoolingCorrespondence(CSolidDataNewImplement& tool, const CString& path,
                                    CArray<CSolidDataNew*>& solids, CPipeData& pipes) {
        for (int i = 0; i < solids.GetSize(); ++i)
            if (solids[i] && GetDomainCorrespondIndex(solids[i]->m_DomainCode) == kCoolingKind &&
                !solids[i]->m_bSolidCooling)
                return;
        if (pipes.m_PipeArray.GetSize() == 0) return;
        std::vector<bool> cellFlags;
        for (int i = 0; i < grouped.GetSize(); ++i)
            cellFlags.insert(cellFlags.end(),
                             static_cast<size_t>(tool.Solid_AllElement_Count(grouped[i])),
                             grouped[i]->m_bSolidCooling != 0);
        tool.WriteCG3File(path, grouped, pipes, elementMap, cellFlags);
    }

    // Groups the solids and writes them; the basic writer's result, 0 when grouping fails.
    char Write(CSolidDataNewImplement& tool, const CString& path, CArray<CSolidDataNew*>& solids,
               CArray<int>& elementIndex, bool sort, CBEALineData* beam) {
        if (solids.IsEmpty() || !GroupSolids(tool, solids, grouped, merged)) return 0;
        return tool.WritePG3FileBasic(path, grouped, elementIndex, nodeMap, elementMap, sort, beam);
    }
};

}  // namespace

CSolidDataNewImplement::~CSolidDataNewImplement() {
    if (m_ElementIndexTable) g_hash_table_destroy(m_ElementIndexTable);
}

char CSolidDataNewImplement::WritePG3FileBasic(CString path, CArray<CSolidDataNew*>& solids,
                                               CArray<int>& elementIndex, GHashTable*& nodeMap,
                                               GHashTable*& elementMap, bool sort,
                                               CBEALineData* beam) {
    nodeMap = elementMap = nullptr;
    if (!Writable(solids, beam)) return 0;
    char result = 1;
    for (int i = 0; i < solids.GetSize(); ++i) {
        CreateMissingCellVectors(*solids[i]);
        if (!solids[i]->m_MirrorFaceMask.empty()) result = 3;
    }
    Pg3Plan plan = MakePlan(*this, solids, sort);
    plan.recordIndices = RecordsSourceIndices(path, m_IndexMode);
    plan.skin = solids[0]->m_pSkinSurface != nullptr;

    trellis_internal::ReplacingFile out;
    if (!out.Open(path)) return 0;
    solid_internal::Pg3Output written;
    solid_internal::WritePg3Sections(*this, out.Stream(), plan, elementIndex, beam, written);
    if (!out.Commit()) {
        written.Release();
        return 0;
    }
    if (plan.recordIndices && !written.sourceIndices.empty()) {
        if (!m_ElementIndexTable) m_ElementIndexTable = g_hash_table_new(nullptr, nullptr);
        for (const auto& [element, source] : written.sourceIndices)
            if (!g_hash_table_contains(m_ElementIndexTable, GINT_TO_POINTER(element)))
                g_hash_table_insert(m_ElementIndexTable, GINT_TO_POINTER(element),
                                    GUINT_TO_POINTER(source));
    }
    CArray<CSolidDataNew*> ordered;
    CArray<CArray<uint32_t>> masks;
    for (const Pg3Entry& e : plan.entries) {
        ordered.Add(e.solid);
        CArray<uint32_t> m;
        for (uint32_t v : e.masks) m.Add(v);
        masks.Add(m);
    }
    if (written.cellFlags)
        WriteBC3File(path, ordered, written.elementMap, masks, written.cellFlags);
    nodeMap = written.nodeMap;
    elementMap = written.elementMap;
    written.nodeMap = written.elementMap = nullptr;
    written.Release();
    return result;
}

bool CSolidDataNewImplement::WritePG3File(CString path, CArray<CSolidDataNew*>& solids,
                                          CArray<int>& elementIndex, bool sort) {
    WrapperWrite w;
    const char result = w.Write(*this, path, solids, elementIndex, sort, nullptr);
    StepEnd(nullptr);
    return (result & 1) != 0;
}

char CSolidDataNewImplement::WritePG3File(CString path, CArray<CSolidDataNew*>& solids,
                                          CPipeData& pipes, CArray<int>& elementIndex, bool sort,
                                          CBEALineData* beam) {
    WrapperWrite w;
    const char result = w.Write(*this, path, solids, elementIndex, sort, beam);
    if (result != 0) w.WriteCoolingCorrespondence(*this, path, solids, pipes);
    StepEnd(nullptr);
    return result;
}

bool CSolidDataNewImplement::WritePG3File(CString path, CArray<CSolidDataNew*>& solids,
                                          CPipeData& pipes, CArray<int>& elementIndex,
                                          CBEALineData& beam, bool sort) {
    try {
        WrapperWrite w;
        const char result = w.Write(*this, path, solids, elementIndex, sort, nullptr);
        if (result == 0) {
            StepEnd(nullptr);
            return false;
        }
        w.WriteCoolingCorrespondence(*this, path, solids, pipes);
        StepEnd(nullptr);
        // The beam correspondence belongs to the one part cavity; the first other solid is
        // where the wires start (none: each wire starts at its first end).
        CSolidDataNew* part = nullptr;
        CSolidDataNew* start = nullptr;
        int parts = 0;
        for (int i = 0; i < w.grouped.GetSize(); ++i) {
            if (GetDomainCorrespondIndex(w.grouped[i]->m_DomainCode) == kPartCavityKind) {
                part = w.grouped[i];
                ++parts;
            } else if (!start) {
                start = w.grouped[i];
            }
        }
        if (parts == 1) {
            const CString lg3 = solid_internal::CompanionPath(path, L".LG3");
            // An old file must not pass for this write's should the correspondence fail.
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::u8path(lg3.ToUtf8()), ignored);
            CWireSweepImplement().FindBeamCenterNodeCorrespond(part, start, beam, lg3,
                                                               w.elementMap);
            StepEnd(nullptr);
        }
        return true;
    } catch (const CException&) {
        StepEnd(nullptr);
        return false;
    }
}

int CSolidDataNewImplement::GetHotRunnerCellCount(CSolidDataNew* solid) {
    if (!solid) return 0;
    const int64_t cells = solid_internal::CellCount(*solid);
    if (solid->IsHotRunner()) return static_cast<int>(cells);
    int hot = 0;
    solid_internal::ForEachCell(*solid, solid_internal::KindOrder::kTetrahedraFirst,
                                [&hot](CSolidBasicCell& c, const int32_t*, int) {
                                    if (c.IsHotRunner()) ++hot;
                                });
    return hot;
}

void CSolidDataNewImplement::MergeBeamRunnerNodesFromPG3Vectex(CBEALineData& beam,
                                                               std::vector<Vec3f>& points,
                                                               std::vector<int>& matches,
                                                               double squaredRadius) {
    const int beamPoints = beam.m_PointArray.GetSize();
    if (points.empty() || beamPoints == 0) return;
    ANNTree* tree = ANNTtool::MakeAnnTool(points);
    if (!tree) return;
    // A free end is named by exactly one element.
    const std::vector<std::vector<int>> uses = beam.BuildEveryNodeNeiElemData();
    for (int i = 0; i < beamPoints; ++i) {
        const bool flagged =
            i < beam.m_SurfaceFlagArray.GetSize() && beam.m_SurfaceFlagArray[i] != 0;
        if (uses[static_cast<size_t>(i)].size() != 1 || !flagged) continue;
        int nearest = -1;  // the search lists the nearest first
        if (ANNTtool::AnnSearchClosePt(tree, beam.m_PointArray[i], squaredRadius, 1, &nearest,
                                       nullptr) < 1 ||
            nearest < 0 || nearest >= static_cast<int>(points.size()))
            continue;
        beam.m_PointArray[i] = points[nearest];
        if (matches.size() > static_cast<size_t>(i)) matches[i] = nearest;
    }
    ANNTtool::DestroyANNkdtree(tree);
}
