// The nesting of a mould model's domains recorded without the checks before volume meshing:
// surfaces reordered, coincident nodes snapped, the outermost mould block found, then the
// nesting pass that the checks share.
#include <glib.h>
#include <gts.h>

#include "trellis/DataProjectProcessOverlapRegion.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/GtsDataTool.h"
#include "trellis/ToolObjects.h"
#include "volume/internal/DomainNesting.h"

namespace {

using trellis_internal::DomainGroups;
using trellis_internal::GroupedSurface;
using trellis_internal::NestingState;
using trellis_internal::ProgressStep;

// Domain kinds of CSurfaceImplement::GetDomainCorrespondIndex.
enum Kind { kCavity = 0, kInsert = 1, kCooling = 2, kMould = 3, kHeater = 4 };

// States whose surfaces take no part in the nesting: a CAD object not meshed yet (1) and the
// states 5, 6 and 8 of objects the host keeps out of volume meshing.
bool Skipped(const CSurfaceData* s) {
    const uint8_t state = s->m_State;
    return state == 1 || state == 5 || state == 6 || state == 8 || !s->m_bVisible;
}

// The per-surface face trees of one call, destroyed with it.
struct Trees {
    NestingState nesting;
    ~Trees() {
        for (auto& entry : nesting.trees) CGtsDataTool::DestroyBBtree(entry.second);
    }
    void Add(const std::vector<GroupedSurface>& list) {
        CGtsDataTool gts;
        for (const GroupedSurface& g : list) {
            GSList* boxes = gts.GetBoxList(g.surface);
            if (boxes == nullptr) continue;
            nesting.trees[g.surface] = gts_bb_tree_new(boxes);
            g_slist_free(boxes);
        }
    }
};

// Step 2: clears the enclosing surfaces and outer-mould flags and groups the surfaces that
// take part.
DomainGroups Group(CArray<CSurfaceData*>& surfaces) {
    DomainGroups groups;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (s == nullptr) continue;
        s->m_pParent = nullptr;
        const int kind = m_DataSurfaceTool.GetDomainCorrespondIndex(s);
        if (kind == kMould) s->m_bOuterMold = 0;
        if (Skipped(s)) continue;
        s->m_NestLevel = 0;
        if (kind < 0) continue;
        for (CVertexData* v : s->m_VertexArray)
            if (v != nullptr) v->m_Flag = 0;
        // A surface without nodes has no place in the box and inside tests.
        if (s->m_VertexArray.empty()) continue;
        const GroupedSurface g{s, trellis_internal::NodeBox(s)};
        switch (kind) {
            case kCavity:
                groups.cavities.push_back(g);
                break;
            case kInsert:
                groups.inserts.push_back(g);
                break;
            case kHeater:
                groups.heaters.push_back(g);
                break;
            case kMould:
                groups.moulds.push_back(g);
                break;
            default:
                groups.cooling.push_back(g);
                break;
        }
    }
    return groups;
}

// Step 4: the first mould block whose box holds every other grouped box, channels aside (a
// channel it holds still takes it as enclosing surface).
void PlaceOutermostBlock(const DomainGroups& groups, NestingState& nesting) {
    const std::vector<const std::vector<GroupedSurface>*> judged = {
        &groups.cavities, &groups.inserts, &groups.moulds, &groups.heaters};
    for (const GroupedSurface& m : groups.moulds) {
        bool qualifies = true;
        for (const auto* list : judged)
            for (const GroupedSurface& o : *list)
                if (o.surface != m.surface && m.box.box_is_inside_box(o.box) != 1)
                    qualifies = false;
        if (!qualifies) continue;
        m.surface->m_NestLevel = 1;
        m.surface->m_pParent = nullptr;
        m.surface->m_bOuterMold = 1;
        for (const auto* list :
             {&groups.cavities, &groups.inserts, &groups.cooling, &groups.moulds, &groups.heaters})
            for (const GroupedSurface& o : *list)
                if (o.surface != m.surface && m.box.box_is_inside_box(o.box) == 1)
                    o.surface->m_pParent = m.surface;
        nesting.placed.insert(m.surface);
        nesting.levels.push_back(m.surface);
        return;
    }
}

}  // namespace

void CDataProjectSolidTool::SortDomain(CArray<CSurfaceData*>& surfaces, CView*) {
    // 1. Sorted numbering: the inside tests probe the first node of the sorted order.
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i] != nullptr) m_DataSurfaceTool.SortData(surfaces[i]);
    // 2. Grouping, without a closure test.
    const DomainGroups groups = Group(surfaces);
    ProgressStep();
    // 3. Coincident nodes snapped over the whole array.
    CArray<CSurfaceData*, CSurfaceData*> snapped;
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i] != nullptr) snapped.Add(surfaces[i]);
    CDataProjectProcessOverlapRegion().UniformOverlapNodeCoordinate(snapped);
    ProgressStep();
    // 4. The outermost block; without one the pass starts from level 0.
    Trees trees;
    PlaceOutermostBlock(groups, trees.nesting);
    ProgressStep();
    // 5. Face trees per surface only: no crossing checks.
    trees.Add(groups.cavities);
    trees.Add(groups.inserts);
    ProgressStep();
    trees.Add(groups.heaters);
    trees.Add(groups.cooling);
    ProgressStep();
    trees.Add(groups.moulds);
    ProgressStep();
    // 6. The nesting pass, blocks around channels levelled too.
    trellis_internal::NestDomains(groups, trees.nesting, true);
}
