// The checks before a mould model is volume-meshed: every domain closed, the domains a model
// needs present, one mould block around everything, no faces crossing within or between the
// domain groups (crossings confined to overlap regions tolerated), then the nesting of the
// domains recorded in the surfaces.
#include <glib.h>
#include <gts.h>

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "mfc/Wnd.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/DataProjectProcessOverlapRegion.h"
#include "trellis/DataProjectRayCasting.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/GtsDataTool.h"
#include "trellis/InsideTests.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"
#include "volume/internal/DomainNesting.h"

namespace trellis_internal {

// Decides by the first node alone, so a surface reaching partly out of the block gets the answer
// of that one node. The surface must have nodes; the classification step keeps surfaces without
// nodes out of the groups.
bool InsideBlock(const GroupedSurface& block, const GroupedSurface& surface,
                 const NestingState& state) {
    const auto tree = state.trees.find(block.surface);
    // A block with no tree of its own counts as holding the surface. GroupTree stores no tree for
    // a surface without faces.
    if (tree == state.trees.end() || tree->second == nullptr) return true;
    const CVertexData* first = surface.surface->m_VertexArray.front();
    return CheckPointInsideOrOutside(tree->second, first->m_Position, 1e-6) == 1;
}

// Goes once through the mould blocks in list order and gives each accepted block the next level,
// with the block accepted before it as parent. The levels list must not be empty on entry, because
// its last entry becomes the first parent; the caller has put the outermost block there.
void NestDomains(const DomainGroups& groups, NestingState& state, bool levelForChannels) {
    // Compares squared box diagonals, which order the same way as the lengths. For equal boxes it
    // is false both ways round, so neither block counts as the larger.
    const auto larger = [](const GroupedSurface& m, const GroupedSurface& n) {
        return m.box.Diagonal_Length_Square() > n.box.Diagonal_Length_Square();
    };
    for (const GroupedSurface& m : groups.moulds) {
        // 1.-2.
        if (m.surface->m_NestLevel != 0 || state.placed.count(m.surface) != 0) continue;
        // Findings are gathered here first and written to the surfaces after the test in step 7,
        // so a refused block leaves parents, levels and the state as they were.
        std::vector<CSurfaceData*> children, outsideChannels, sideBlocks;
        bool contentsInside = true, blocksFit = true, heatersInside = true, allCooling = true;
        // 3. Cavities, then inserts.
        for (const auto* list : {&groups.cavities, &groups.inserts}) {
            for (const GroupedSurface& s : *list) {
                if (InsideBlock(m, s, state))
                    children.push_back(s.surface);
                else
                    contentsInside = false;
            }
        }
        // 4. Cooling channels not yet locked.
        for (const GroupedSurface& c : groups.cooling) {
            // A locked channel already got its parent when it was found outside an earlier block,
            // and later blocks must not claim it.
            if (state.locked.count(c.surface) != 0) continue;
            if (InsideBlock(m, c, state)) {
                children.push_back(c.surface);
                continue;
            }
            allCooling = false;
            // A channel whose first node is outside while its box still overlaps the block's goes
            // on neither list and keeps the parent it has.
            if (!m.box.boxareoverlappingthis(c.box)) outsideChannels.push_back(c.surface);
        }
        // 5. Other blocks not yet placed.
        for (const GroupedSurface& n : groups.moulds) {
            if (n.surface == m.surface || state.placed.count(n.surface) != 0) continue;
            if (InsideBlock(m, n, state)) {
                // A block inside this one that is not smaller by its diagonal is neither a child
                // nor a hindrance.
                if (larger(m, n)) children.push_back(n.surface);
            } else if (larger(m, n)) {
                sideBlocks.push_back(n.surface);
            } else {
                // Another block that is outside and at least as large shows that this one is not
                // next in the nesting, so it gets no level in this pass.
                blocksFit = false;
            }
        }
        // 6. Heaters.
        for (const GroupedSurface& h : groups.heaters) {
            if (InsideBlock(m, h, state))
                children.push_back(h.surface);
            else
                heatersInside = false;
        }
        // 7. The block takes the next level.
        const bool holdsAll = contentsInside && heatersInside;
        // An ill-fitting neighbour block refuses the level in either mode. Otherwise every cavity,
        // insert and heater must be inside, unless levelForChannels is set and the model has
        // cooling channels. Without that flag, one heater outside is enough to refuse the block.
        if (!blocksFit || (!holdsAll && !(levelForChannels && !groups.cooling.empty()))) continue;
        // The level equals the block's index in the levels list, so it must be read before the
        // block is appended. With the outermost block at index 1 the list has 2 entries, and the
        // first nested block gets level 2.
        const int64_t level = int64_t(state.levels.size());
        CSurfaceData* previous = state.levels.back();
        m.surface->m_NestLevel = level;
        m.surface->m_pParent = previous;
        state.placed.insert(m.surface);
        state.levels.push_back(m.surface);
        // When the level was granted for the channels' sake, children with another domain index
        // keep their former parent, since the block does not hold all the contents.
        for (CSurfaceData* child : children)
            if (holdsAll || m_DataSurfaceTool.GetDomainCorrespondIndex(child) == 2)
                child->m_pParent = m.surface;
        if (!allCooling) {
            for (CSurfaceData* c : outsideChannels) {
                if (!state.locked.insert(c).second) continue;
                c->m_pParent = previous;
            }
        }
        // Smaller blocks beside this one become its siblings under the previous level. Marking
        // them as placed makes the outer loop pass them by, so they get no level of their own.
        for (CSurfaceData* b : sideBlocks) {
            if (!state.placed.insert(b).second) continue;
            b->m_pParent = previous;
        }
    }
}

void ProgressStep() {
    if (m_mainframwindows_view != nullptr)
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

BBox3f NodeBox(const CSurfaceData* s) {
    BBox3f box;
    for (const CVertexData* v : s->m_VertexArray)
        if (v != nullptr) box.Update(v->m_Position);
    return box;
}

}  // namespace trellis_internal

namespace {

using trellis_internal::DomainGroups;
using trellis_internal::GroupedSurface;
using trellis_internal::NestingState;
using trellis_internal::NodeBox;
using trellis_internal::ProgressStep;

// Result codes of BeforSolidChckSituation.
enum Code : int {
    kNotClosed = 0,
    kNoCavity = 1,
    kNoChannelNorBlock = -2,
    kChannelsWithoutBlock = 2,
    kNoOutermostBlock = 3,
    kCavitiesCross = 4,
    kChannelsCross = 5,
    kBlocksCross = 6,
    kCavitiesCrossChannels = 7,
    kBlocksCrossChannels = 8,
    kBlocksCrossCavities = 9,
    kHeatersCross = 11,
    kHeatersCrossCavities = 12,
    kHeatersCrossChannels = 13,
    // Success is -1 and 0 is a failure, so a caller has to compare with this value and not test
    // for zero or for a negative number (-2 is a failure too).
    kPassed = -1,
};

enum class Group { Cavity, Insert, Heater, Mould, Cooling, None };

// The heater range must be tested before the even/odd rule: 250 is a heater, while 200 and 300 are
// mould blocks and 301 is a cooling channel. Code 0 is a mould block; codes below -199 belong to
// no group.
Group GroupOf(int32_t code) {
    if (code >= -99 && code <= -1) return Group::Cavity;
    if (code >= -199 && code <= -100) return Group::Insert;
    if (code >= 201 && code <= 299) return Group::Heater;
    if (code >= 0) return code % 2 == 0 ? Group::Mould : Group::Cooling;
    return Group::None;
}

// The working trees of one call: one per grouped surface (owning its boxes) and one per group
// (over the same boxes, not owning them). All destroyed with it.
struct TreeSet {
    NestingState nesting;
    std::vector<GNode*> groupTrees;
    ~TreeSet() {
        // FALSE leaves the boxes alive, because the surface trees destroyed next share them;
        // freeing them here as well would free them twice.
        for (GNode* t : groupTrees)
            if (t != nullptr) gts_bb_tree_destroy(t, FALSE);
        for (auto& entry : nesting.trees) CGtsDataTool::DestroyBBtree(entry.second);
    }
    // The group tree over the surfaces' face boxes, each surface's own tree made on the way;
    // null when the group has no face.
    GNode* GroupTree(const std::vector<const std::vector<GroupedSurface>*>& lists) {
        CGtsDataTool gts;
        GSList* all = nullptr;
        for (const auto* list : lists) {
            for (const GroupedSurface& g : *list) {
                GSList* boxes = gts.GetBoxList(g.surface);
                if (boxes == nullptr) continue;
                nesting.trees[g.surface] = gts_bb_tree_new(boxes);
                // The surface's tree has to be built before this, as the concatenation links the
                // list cells into the common list. From here on they are freed once, through that
                // list.
                all = g_slist_concat(all, boxes);
            }
        }
        GNode* tree = all != nullptr ? gts_bb_tree_new(all) : nullptr;
        g_slist_free(all);
        groupTrees.push_back(tree);
        return tree;
    }
};

// The crossing pairs of two trees (faces of both, collected by the pair callback).
bool RealCrossing(GNode* a, GNode* b) {
    // A null tree stands for a group without faces, which can cross nothing.
    if (a == nullptr || b == nullptr) return false;
    GPtrArray* faces = g_ptr_array_new();
    gts_bb_tree_traverse_overlapping(a, b, CDataProjectCheckSurfaceSituation::CheckSelfIntersection,
                                     faces);
    const bool real = faces->len > 0 && CDataProjectSolidTool::CheckOverlapTriangleArray(faces);
    // TRUE releases the array's pointer storage; the faces it points to still belong to their
    // surfaces.
    g_ptr_array_free(faces, TRUE);
    return real;
}

// Any crossing pair at all between the trees (no overlap-region filter).
bool AnyCrossing(GNode* a, GNode* b) {
    // Both trees must be non-null; the callers here check that first.
    GPtrArray* faces = g_ptr_array_new();
    gts_bb_tree_traverse_overlapping(a, b, CDataProjectCheckSurfaceSituation::CheckSelfIntersection,
                                     faces);
    const bool any = faces->len > 0;
    g_ptr_array_free(faces, TRUE);
    return any;
}

// A tree over the face boxes of both surfaces (it owns them); null when neither has faces.
GNode* JointTree(CSurfaceData* a, CSurfaceData* b) {
    CGtsDataTool gts;
    GSList* boxes = g_slist_concat(gts.GetBoxList(a), gts.GetBoxList(b));
    GNode* tree = boxes != nullptr ? gts_bb_tree_new(boxes) : nullptr;
    g_slist_free(boxes);
    return tree;
}

// The faces of the tree whose boxes the ray from p along +x stabs (optionally only faces of
// `owner`), as a list of CTriangleData* the caller frees with g_slist_free.
GSList* StabbedFaces(GNode* tree, const Vec3f& p, const CSurfaceData* owner) {
    GtsPoint* point = gts_point_new(gts_point_class(), p.x, p.y, p.z);
    GSList* boxes = gts_bb_tree_stabbed(tree, point);
    gts_object_destroy(GTS_OBJECT(point));
    GSList* faces = nullptr;
    for (GSList* i = boxes; i != nullptr; i = i->next) {
        auto* face = static_cast<CTriangleData*>(GTS_BBOX(i->data)->bounded);
        // In a joint tree the other surface's faces can be stabbed too and would spoil the
        // crossing count, hence the filter by owner.
        if (owner == nullptr || g_hash_table_contains(owner->m_FaceTable, face))
            faces = g_slist_prepend(faces, face);
    }
    // Frees the list cells alone, since the boxes are still part of the tree.
    g_slist_free(boxes);
    return g_slist_reverse(faces);
}

}  // namespace

// Returns the code of the first check that fails, so the order of the steps decides which of
// several problems is reported. The surfaces are changed even on failure: levels are reset at
// once, and from step 4 on nodes may be moved and parents set.
int CDataProjectSolidTool::BeforSolidChckSituation(CArray<CSurfaceData*>& surfaces) {
    // 1. Classification.
    DomainGroups groups;
    std::vector<GroupedSurface> withoutNodes;
    bool allClosed = true;
    bool anyCavity = false, anyCooling = false, anyMould = false;
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (s == nullptr || s->m_State == 1 || !s->m_bVisible) continue;
        s->m_NestLevel = 0;
        s->HastableUpdataVector(nullptr);
        // The call stands left of the && so that the closure check runs for each surface, even
        // after an earlier one was found open. Surfaces of no group are checked as well.
        allClosed = m_DataSurfaceTool.Check_Surface_IsClose(s) && allClosed;
        const Group group = GroupOf(s->m_DomainCode);
        if (group == Group::None) continue;
        for (CVertexData* v : s->m_VertexArray)
            if (v != nullptr) v->m_Flag = 0;
        // Noted before surfaces without nodes are dropped, so such a surface still counts as
        // present in steps 2 and 3.
        anyCavity = anyCavity || group == Group::Cavity;
        anyCooling = anyCooling || group == Group::Cooling;
        anyMould = anyMould || group == Group::Mould;
        // A surface without nodes has no place in the box and nesting tests.
        const GroupedSurface g{s, NodeBox(s)};
        if (s->m_VertexArray.empty()) continue;
        std::vector<GroupedSurface>* list = group == Group::Cavity   ? &groups.cavities
                                            : group == Group::Insert ? &groups.inserts
                                            : group == Group::Heater ? &groups.heaters
                                            : group == Group::Mould  ? &groups.moulds
                                                                     : &groups.cooling;
        list->push_back(g);
    }
    // 2.-3. Closure and presence.
    if (!allClosed) return kNotClosed;
    ProgressStep();
    if (!anyCavity) return kNoCavity;
    if (!anyCooling && !anyMould) return kNoChannelNorBlock;
    if (!anyMould) return kChannelsWithoutBlock;
    // 4. Coincident nodes snapped and flagged over the whole array.
    CArray<CSurfaceData*, CSurfaceData*> snapped;
    // Unlike the classification, this takes in hidden surfaces and those in state 1. It must come
    // before the crossing tests, whose filter reads the overlap flags of the nodes.
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i] != nullptr) snapped.Add(surfaces[i]);
    CDataProjectProcessOverlapRegion().UniformOverlapNodeCoordinate(snapped);
    ProgressStep();
    // 5. The outermost mould block: the first whose box holds every other grouped box.
    TreeSet trees;
    NestingState& nesting = trees.nesting;
    const std::vector<const std::vector<GroupedSurface>*> all = {
        &groups.cavities, &groups.inserts, &groups.cooling, &groups.moulds, &groups.heaters};
    for (const GroupedSurface& m : groups.moulds) {
        bool qualifies = true;
        for (const auto* list : all)
            for (const GroupedSurface& o : *list)
                if (o.surface != m.surface && m.box.box_is_inside_box(o.box) != 1)
                    qualifies = false;
        if (!qualifies) continue;
        m.surface->m_NestLevel = 1;
        m.surface->m_pParent = nullptr;
        // Every other grouped surface starts as a direct child of the outermost block; NestDomains
        // later moves those that belong to an inner one.
        for (const auto* list : all)
            for (const GroupedSurface& o : *list)
                if (o.surface != m.surface && m.box.box_is_inside_box(o.box) == 1)
                    o.surface->m_pParent = m.surface;
        nesting.placed.insert(m.surface);
        nesting.levels.push_back(m.surface);
        break;
    }
    ProgressStep();
    // Relies on the levels list starting with one entry, so that a block found above makes it two
    // and sits at index 1, its level.
    if (nesting.levels.size() < 2) return kNoOutermostBlock;
    // 6. Crossings within the groups.
    GNode* contents = trees.GroupTree({&groups.cavities, &groups.inserts});
    if (RealCrossing(contents, contents)) return kCavitiesCross;
    ProgressStep();
    GNode* cooling = trees.GroupTree({&groups.cooling});
    if (RealCrossing(cooling, cooling)) return kChannelsCross;
    ProgressStep();
    GNode* heaters = trees.GroupTree({&groups.heaters});
    if (RealCrossing(heaters, heaters)) return kHeatersCross;
    ProgressStep();
    // This call also stores each block's own tree, which InsideBlock needs in step 8. Without it
    // every block would seem to hold everything.
    GNode* moulds = trees.GroupTree({&groups.moulds});
    if (RealCrossing(moulds, moulds)) return kBlocksCross;
    ProgressStep();
    // 7. Crossings between the groups (heaters never against blocks).
    const std::pair<std::pair<GNode*, GNode*>, int> pairs[] = {
        {{contents, cooling}, kCavitiesCrossChannels},
        {{moulds, cooling}, kBlocksCrossChannels},
        {{moulds, contents}, kBlocksCrossCavities},
        {{heaters, contents}, kHeatersCrossCavities},
        {{heaters, cooling}, kHeatersCrossChannels}};
    // The first crossing pair sets the code. A model without heaters passes the last two pairs, as
    // their tree is null.
    for (const auto& [trees2, code] : pairs) {
        if (RealCrossing(trees2.first, trees2.second)) return code;
        ProgressStep();
    }
    // 8. The nesting.
    trellis_internal::NestDomains(groups, nesting);
    return kPassed;
}

// True means a real crossing: at least one listed face has no node flagged as overlapping. Faces
// are judged singly, not in pairs, so if one face of a crossing pair touches an overlap region and
// the other does not, the result is true. The flags must have been set beforehand.
bool CDataProjectSolidTool::CheckOverlapTriangleArray(GPtrArray* faces) {
    if (faces == nullptr) return false;
    std::unordered_set<const CTriangleData*> seen;
    for (guint i = 0; i < faces->len; ++i) {
        const auto* f = static_cast<const CTriangleData*>(g_ptr_array_index(faces, i));
        // A face that crosses several others can be listed several times; one look at it is
        // enough.
        if (f == nullptr || !seen.insert(f).second) continue;
        const int nodes = CTriangleDataImplement::GetFaceNodeNum(f);
        if (nodes < 1) return true;
        bool touches = false;
        for (int k = 0; k < nodes; ++k)
            touches = touches || (f->m_Vertex[k] != nullptr && f->m_Vertex[k]->m_OverlapFlag != 0);
        if (!touches) return true;
    }
    return false;
}

// Returns true when the surfaces do not cross, the reverse of what the name suggests. Given both
// trees, it uses them and leaves treeOut null; otherwise it builds a joint tree, which the caller
// must destroy.
bool CDataProjectSolidTool::SurfaceHaveIntersection(CSurfaceData* a, CSurfaceData* b,
                                                    GNode*& treeOut, GNode* treeA, GNode* treeB) {
    treeOut = nullptr;
    if (treeA != nullptr && treeB != nullptr) return !AnyCrossing(treeA, treeB);
    treeOut = JointTree(a, b);
    // The joint tree is tested against itself, so a crossing within one of the surfaces counts
    // too. With no faces at all the answer is true.
    return treeOut == nullptr || !AnyCrossing(treeOut, treeOut);
}

// Returns 1 for inside, 0 for crossing, and -1 for outside or when it cannot be decided. Once
// crossings are ruled out, one node of the inner surface can stand for the whole, and a ray from
// it along +x is counted against the outer surface's faces.
char CDataProjectSolidTool::SurfaceIsInSideOrNot(CSurfaceData* outer, CSurfaceData* inner,
                                                 GNode* treeOuter, GNode* treeInner) {
    if (outer == nullptr || inner == nullptr || inner->m_VertexArray.empty()) return -1;
    const Vec3f p = inner->m_VertexArray.front()->m_Position;
    GSList* candidates = nullptr;
    if (treeOuter != nullptr && treeInner != nullptr) {
        GNode* unused = nullptr;
        if (!SurfaceHaveIntersection(outer, inner, unused, treeOuter, treeInner)) return 0;
        candidates = StabbedFaces(treeOuter, p, nullptr);
    } else {
        GNode* joint = JointTree(outer, inner);
        if (joint == nullptr) return -1;
        if (AnyCrossing(joint, joint)) {
            CGtsDataTool::DestroyBBtree(joint);
            return 0;
        }
        candidates = StabbedFaces(joint, p, outer);
        // The candidate list holds faces, not boxes, so it outlives the tree.
        CGtsDataTool::DestroyBBtree(joint);
    }
    if (candidates == nullptr) return -1;
    Vec3f highest, lowest;
    m_DataSurfaceTool.FindMinMax(highest, lowest, outer);
    // The box diagonal is at least as long as any side, so a ray from a point within the box gets
    // past its far side: a box of 3 x 4 x 12 gives 13.
    const double d = (highest - lowest).length();
    Vec3f crossing;
    int count = 0;
    CDataProjectRayCasting().SurfaceRayIntersection_TriangleAttachWithoutBboxData(
        candidates, p, p + Vec3f(d, 0, 0), 1e-7, crossing, count);
    g_slist_free(candidates);
    // An odd number of crossings means the ray started inside: 1 or 3 give 1, while 0 or 2 give
    // -1.
    return count % 2 == 1 ? 1 : -1;
}

// Returns true when no real crossing is found, also when there are no faces to test. One tree
// holds the faces of all surfaces taken, so crossings within and between them come out in a single
// pass. Hidden surfaces are included, and the nodes' overlap flags are used as they stand.
bool CDataProjectSolidTool::Supply_To_Check_Situation2_Intersection(
    CArray<CSurfaceData*>& surfaces) {
    CGtsDataTool gts;
    GSList* boxes = nullptr;
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i] != nullptr && surfaces[i]->m_State != 1)
            boxes = g_slist_concat(boxes, gts.GetBoxList(surfaces[i]));
    if (boxes == nullptr) return true;
    GNode* tree = gts_bb_tree_new(boxes);
    g_slist_free(boxes);
    GPtrArray* faces = g_ptr_array_new();
    gts_bb_tree_traverse_overlapping(
        tree, tree, CDataProjectCheckSurfaceSituation::CheckSelfIntersection, faces);
    const bool real = faces->len > 0 && CheckOverlapTriangleArray(faces);
    g_ptr_array_free(faces, TRUE);
    CGtsDataTool::DestroyBBtree(tree);
    return !real;
}
