// The mould section joiner: for each mould block a channel crosses, the channel side (classify,
// carve, cut, refill) and the block side (section patches, finishing) of one join, in that
// order, with the channel's nodes, relations and box tidied after each block.
#include "geoweave/CoolMoldSection.h"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "channelmesh/internal/MouldSection.h"
#include "channelmesh/internal/MouldSurface.h"
#include "lumivex/BBox3f.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace channelmesh_internal;

// The host's view of the last call; nothing draws through it.
CView* g_joinView = nullptr;
// What the last call did, for LastResult.
CoolMoldSectionResult g_lastResult;

enum class JoinKind { kCooling, kRunner };

// Owns the mould copies that the outside counts are measured against.
struct MouldCopies {
    std::vector<CSurfaceData*> copies;
    ~MouldCopies() {
        for (CSurfaceData* c : copies) DeleteCsurfaceData(c, true, true);
    }
};

// Owns a GLib table created for one join.
struct TableGuard {
    GHashTable* table;
    ~TableGuard() {
        if (table) g_hash_table_destroy(table);
    }
};

bool IsMouldKind(CSurfaceData* s) { return m_DataSurfaceTool.GetDomainCorrespondIndex(s) == 3; }

// The mould blocks of one call, in array order; each is sorted, has its relations built and
// leaves a copy without relations.
std::vector<CSurfaceData*> SelectMoulds(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                        JoinKind kind, MouldCopies& copies) {
    std::vector<CSurfaceData*> moulds;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || !s->m_bVisible || !IsMouldKind(s)) continue;
        // The patch and the finishing work on faces and their relations: an empty block has
        // nothing to join (also for runner joins).
        if (s->m_VertexArray.empty() || s->m_FaceArray.empty()) continue;
        if (kind == JoinKind::kRunner && s->m_State == CSurfaceData::kHeatingPart) continue;
        m_DataSurfaceTool.SortData(s);
        if (kind == JoinKind::kCooling && s->m_State == CSurfaceData::kPlainMesh)
            m_DataSurfaceTool.FindMinMax(s->m_MaxPoint, s->m_MinPoint, s);
        copies.copies.push_back(m_DataSurfaceTool.Copy_Without_Relationship(s));
        moulds.push_back(s);
    }
    return moulds;
}

// The volume mesh's box may reach the block's: not when it lies wholly inside the block's box.
bool BoxesCross(CSurfaceData* mould, CSolidDataNew* solid) {
    const BBox3f mouldBox(mould->m_MinPoint, mould->m_MaxPoint);
    const BBox3f solidBox(solid->m_MinPoint, solid->m_MaxPoint);
    return mouldBox.box_is_inside_box(solidBox) != 1 && mouldBox.boxareoverlappingthis(solidBox);
}

void RefreshRelationAndBox(CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    tool.RemoveBuildRelation(solid);
    tool.BuildRelation_New(solid, false);
    tool.FindMaxMin(solid, solid->m_MaxPoint, solid->m_MinPoint);
}

void LogFailedSection(CSurfaceData* mould, const Vec3f& at) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Mould join: block %p section at (%.3f, %.3f, %.3f) failed; the channel keeps "
                  "its cells and the block its faces there",
                  static_cast<void*>(mould), at.x, at.y, at.z);
    WriteLogToFCPFromView(CString::FromUtf8(text));
}

// The block side of one join: the sections patched in, the surface finished.
void FinishBlock(CSurfaceData* mould, const std::vector<CarvedGroup>& carved,
                 const std::vector<std::vector<CVertexData*>>& loops, JoinKind kind,
                 CArray<CSurfaceData*, CSurfaceData*>& surfaces, std::vector<Vec3f>& failedAt) {
    m_DataSurfaceTool.BuildRelationship(true, mould, false);
    // The block closes each section with the channel's own triangles there.
    std::vector<SectionFaces> sections;
    for (size_t i = 0; i < loops.size() && i < carved.size(); ++i)
        sections.push_back(SectionFacesOf(carved[i].Surface, loops[i]));
    if (kind == JoinKind::kCooling) {
        PatchMouldAtCoolingSections(mould, loops, &failedAt, &sections);
        return;
    }
    TableGuard heaterEdges{CollectHeaterContactEdges(mould, surfaces)};
    PatchMouldAtRunnerSections(mould, loops, &failedAt, &sections);
    RemeshMouldNearBorders(mould, heaterEdges.table, false);
}

// Steps 2 to 12 of one join of one volume mesh with one block; false when the block was not
// touched.
bool JoinOneBlock(CSurfaceData* mould, CSolidDataNew* solid, JoinKind kind,
                  CArray<CSurfaceData*, CSurfaceData*>& surfaces, CoolMoldBlockResult& result) {
    if (!BoxesCross(mould, solid)) return false;
    std::vector<uint8_t> sides, nearFlags;
    ClassifyNodesAgainstSurface(mould, MeanSquaredSkinEdgeLength(solid), sides, nearFlags,
                                *solid->m_VertexDataVector);
    if (!HasCellAcrossSurface(solid, sides)) return false;
    TableGuard removed{CollectMixedSideCells(solid, sides)};
    if (!removed.table) return false;
    GrowCellSetOverNearNodes(removed.table, nearFlags);
    std::vector<std::vector<CSolidBasicCell*>> groups;
    SplitCellSetIntoGroups(removed.table, groups);

    TableGuard kept{g_hash_table_new(g_direct_hash, g_direct_equal)};
    std::vector<CarvedGroup> carved;
    std::vector<int32_t> interfaceNodes;
    CarveCellGroups(mould, groups, removed.table, solid, carved, interfaceNodes, kept.table);
    std::vector<std::vector<CVertexData*>> loops;
    MouldFillReport report;
    FillCarvedGroups(carved, mould, loops, solid, interfaceNodes, kept.table, report);
    std::vector<Vec3f> failedAt = report.FailedSections;
    // The loops live on the carved groups' surfaces, which must outlive the patch.
    FinishBlock(mould, carved, loops, kind, surfaces, failedAt);
    carved.clear();
    if (kind == JoinKind::kCooling) StraightenMouldFeatureLines(mould);

    DeleteCSolidDataNewUnUsedPoint_Multi(solid);
    RefreshRelationAndBox(solid);

    result.Mould = mould;
    result.Sections = report.Sections - int32_t(failedAt.size() - report.FailedSections.size());
    result.CellsCarved = report.CellsCarved;
    result.TetrahedraFilled = report.TetrahedraFilled;
    result.FailedSections = failedAt;
    for (const Vec3f& at : failedAt) LogFailedSection(mould, at);
    return true;
}

int32_t CountCellsOutsideAll(CSolidDataNew* solid, int moulds) {
    if (!solid || moulds == 0) return 0;
    int32_t n = 0;
    const auto count = [&](const auto* cells) {
        if (!cells) return;
        for (const auto& c : *cells) n += c.m_OutsideMouldCount == moulds ? 1 : 0;
    };
    count(solid->m_TetrahedralDataVector);
    count(solid->m_PyramidDataVector);
    count(solid->m_PrismDataVector);
    count(solid->m_HexahedralDataVector);
    return n;
}

void Connect(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CSolidDataNew* solid,
             GHashTable*& joinedMoulds, CView* view, JoinKind kind) {
    g_joinView = view;
    if (!solid) return;
    MouldCopies copies;
    const std::vector<CSurfaceData*> moulds = SelectMoulds(surfaces, kind, copies);
    if (moulds.empty()) return;
    for (CSurfaceData* mould : moulds) {
        CoolMoldBlockResult result;
        if (!JoinOneBlock(mould, solid, kind, surfaces, result)) continue;
        g_lastResult.Blocks.push_back(result);
        if (!joinedMoulds) joinedMoulds = g_hash_table_new(g_direct_hash, g_direct_equal);
        g_hash_table_insert(joinedMoulds, mould, mould);
    }
    // Counted on every path: a block that meets no channel still has every cell outside it.
    CountCellsOutsideMoulds(solid, copies.copies);
    g_lastResult.CellsOutsideEveryMould += CountCellsOutsideAll(solid, int(copies.copies.size()));
}

CSolidDataNew* SolidOf(GHashTable* solidTable, CSurfaceData* s) {
    return solidTable ? static_cast<CSolidDataNew*>(g_hash_table_lookup(solidTable, s)) : nullptr;
}

void TidyAfterJoin(CSolidDataNew* solid) {
    CSolidDataNewImplement tool;
    tool.RemoveBuildRelation(solid);
    tool.Remove_UnusedNode(solid);
    tool.BuildRelation_New(solid, false);
}

}  // namespace

int32_t CoolMoldSectionResult::FailedSections() const {
    int32_t n = 0;
    for (const CoolMoldBlockResult& b : Blocks) n += int32_t(b.FailedSections.size());
    return n;
}

const CoolMoldSectionResult& CCoolMoldSection::LastResult() { return g_lastResult; }

void CCoolMoldSection::BeforeExecute(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                     GHashTable*& solidTable, GHashTable*& joinedMoulds,
                                     CView* view) {
    g_lastResult = CoolMoldSectionResult();
    std::vector<CSolidDataNew*> solids;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || !s->m_bVisible || m_DataSurfaceTool.GetDomainCorrespondIndex(s) != 2) continue;
        if (CSolidDataNew* solid = SolidOf(solidTable, s)) solids.push_back(solid);
    }
    for (CSolidDataNew* solid : solids) {
        Connect(surfaces, solid, joinedMoulds, view, JoinKind::kCooling);
        TidyAfterJoin(solid);
    }
}

void CCoolMoldSection::BeforeExecuteForRunerAndOtherMold(
    CArray<CSurfaceData*, CSurfaceData*>& surfaces, GHashTable*& solidTable,
    GHashTable*& joinedMoulds, CView* view) {
    g_lastResult = CoolMoldSectionResult();
    std::vector<CSolidDataNew*> solids;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || !s->m_bVisible || s->m_State != CSurfaceData::kHeatingPart ||
            m_DataSurfaceTool.GetDomainCorrespondIndex(s) != 0)
            continue;
        CSolidDataNew* solid = SolidOf(solidTable, s);
        if (!solid) continue;
        TidyAfterJoin(solid);
        CSolidDataNewImplement().FindMaxMin(solid, solid->m_MaxPoint, solid->m_MinPoint);
        solids.push_back(solid);
    }
    for (CSolidDataNew* solid : solids) {
        Connect(surfaces, solid, joinedMoulds, view, JoinKind::kRunner);
        TidyAfterJoin(solid);
    }
}

void CCoolMoldSection::ConnectSolidCoolToMold(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                              CSolidDataNew* solid, GHashTable*& joinedMoulds,
                                              CView* view) {
    g_lastResult = CoolMoldSectionResult();
    Connect(surfaces, solid, joinedMoulds, view, JoinKind::kCooling);
}

void CCoolMoldSection::ConnectSolidRunnerToOtherMold(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                                     CSolidDataNew* solid,
                                                     GHashTable*& joinedMoulds, CView* view) {
    g_lastResult = CoolMoldSectionResult();
    Connect(surfaces, solid, joinedMoulds, view, JoinKind::kRunner);
}
