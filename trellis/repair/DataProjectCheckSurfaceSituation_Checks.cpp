#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/FaceCrossings.h"
#include "trellis/FlatBoxTree.h"
#include "trellis/GtsDataTool.h"
#include "trellis/ThreadBudget.h"
#include "trellis/ToolObjects.h"

namespace {

using Checks = CDataProjectCheckSurfaceSituation;

// A GPtrArray freed on every exit path.
struct PtrArray {
    GPtrArray* a = g_ptr_array_new();
    ~PtrArray() { g_ptr_array_free(a, TRUE); }
    CTriangleData* at(guint i) const {
        return static_cast<CTriangleData*>(g_ptr_array_index(a, i));
    }
};

void OrBit(CTriangleData* f, int bit) {
    f->m_AttachData = static_cast<int32_t>(f->m_AttachData) | bit;
}

void ResetSurface(CSurfaceData* s) {
    if (s->m_FaceTable)
        g_hash_table_foreach(s->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
}

bool HasOverlapNode(const CTriangleData* f) {
    for (int i = 0; i < f->GetNodeCount(); ++i)
        if (f->m_Vertex[i] && f->m_Vertex[i]->m_OverlapFlag) return true;
    return false;
}

// The faces of the surface that have all their nodes, in face-vector order, and their boxes in
// a flat tree (item i is faces[i]).
FlatBoxTree FaceTree(const CSurfaceData* s, std::vector<CTriangleData*>& faces) {
    std::vector<FlatBoxTree::Box> boxes;
    boxes.reserve(s->m_FaceArray.size());
    faces.reserve(s->m_FaceArray.size());
    for (CTriangleData* f : s->m_FaceArray) {
        FlatBoxTree::Box b;
        if (!FaceCornerBox(f, b)) continue;
        boxes.push_back(b);
        faces.push_back(f);
    }
    return FlatBoxTree(std::move(boxes));
}

// Builds a tree over the boxes without taking the list (the boxes stay in it).
GNode* TreeOver(GSList* boxes) { return boxes ? gts_bb_tree_new(boxes) : nullptr; }

// The combined tree of one domain list: each surface checked with itself (bit 1 on its hit
// faces) and its boxes added to `all`, widened by `margin` on every side when given.
GSList* SelfCheckAndCollect(const std::vector<CSurfaceData*>& list, GSList* all) {
    CGtsDataTool gts;
    for (CSurfaceData* s : list) {
        GSList* boxes = gts.GetBoxList(s);
        if (!boxes) continue;
        GNode* tree = gts_bb_tree_new(boxes);
        PtrArray hits;
        gts_bb_tree_traverse_overlapping(tree, tree, Checks::CheckSelfIntersection, hits.a);
        for (guint i = 0; i < hits.a->len; ++i) OrBit(hits.at(i), Checks::kOwnSurfaceBit);
        gts_bb_tree_destroy(tree, FALSE);
        all = g_slist_concat(all, boxes);
    }
    return all;
}

}  // namespace

bool FaceCornerBox(const CTriangleData* f, FlatBoxTree::Box& b) {
    const int n = f->GetNodeCount();
    if (n <= 0 || !std::all_of(f->m_Vertex, f->m_Vertex + n,
                               [](const CVertexData* v) { return v != nullptr; }))
        return false;
    const Vec3f& p0 = f->m_Vertex[0]->m_Position;
    b.lo[0] = b.hi[0] = p0.x, b.lo[1] = b.hi[1] = p0.y, b.lo[2] = b.hi[2] = p0.z;
    for (int i = 1; i < n; ++i) {
        const Vec3f& p = f->m_Vertex[i]->m_Position;
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], c[k]);
            b.hi[k] = std::max(b.hi[k], c[k]);
        }
    }
    return true;
}

bool FacesCross(CTriangleData* a, CTriangleData* b) {
    return Checks::FaceEdgeCrossesFace(a, b) || Checks::FaceEdgeCrossesFace(b, a);
}

void MarkCrossingPairs(const FlatBoxTree& tree, const std::vector<CTriangleData*>& faces,
                       std::vector<std::atomic<char>>& hit) {
    // Faces whose boxes one task searches at least (below this a thread's start costs more
    // than its share), and tasks per thread: boxes of a dense region cost more than those of
    // a flat one, and smaller tasks even out the threads' loads.
    constexpr size_t kFacesPerTask = 256;
    constexpr size_t kTasksPerThread = 8;
    const size_t n = faces.size();
    const size_t threads = omp_in_parallel() ? 1 : GetThreadBudget();
    const size_t tasks =
        std::max<size_t>(1, std::min(threads * kTasksPerThread, n / kFacesPerTask));
    const auto search = [&](unsigned int task) {
        tree.ForEachMeetingPairOfPart(task, tasks, [&](size_t i, size_t j) {
            if ((hit[i].load(std::memory_order_relaxed) &&
                 hit[j].load(std::memory_order_relaxed)) ||
                !FacesCross(faces[i], faces[j]))
                return;
            hit[i].store(1, std::memory_order_relaxed);
            hit[j].store(1, std::memory_order_relaxed);
        });
    };
    if (tasks == 1 || threads == 1) {
        for (unsigned int task = 0; task < tasks; ++task) search(task);
        return;
    }
    RunSideBySide(static_cast<unsigned int>(tasks), search);
}

bool CDataProjectCheckSurfaceSituation::CheckSurfaceSituation_IntersectionMain(
    CSurfaceData* surface) {
    if (!surface) return false;
    ResetSurface(surface);
    std::vector<CTriangleData*> faces;
    const FlatBoxTree tree = FaceTree(surface, faces);
    std::vector<std::atomic<char>> hit(faces.size());
    MarkCrossingPairs(tree, faces, hit);
    bool found = false;
    for (size_t i = 0; i < faces.size(); ++i)
        if (hit[i].load(std::memory_order_relaxed)) {
            faces[i]->m_AttachData = 1;
            found = true;
        }
    return found;
}

bool CDataProjectCheckSurfaceSituation::CheckSurfaceSituation_IntersectionMain(
    CSurfaceData* surface, GNode* tree) {
    if (!surface || !tree) return false;
    PtrArray hits;
    gts_bb_tree_traverse_overlapping(tree, tree, CheckSelfIntersection, hits.a);
    for (guint i = 0; i < hits.a->len; ++i) hits.at(i)->m_AttachData = 1;
    return hits.a->len > 0;
}

bool CDataProjectCheckSurfaceSituation::CheckSurfaceSituation_Is_IntersectionMain(
    CSurfaceData* surface) {
    if (!surface) return false;
    ResetSurface(surface);
    std::vector<CTriangleData*> faces;
    const FlatBoxTree tree = FaceTree(surface, faces);
    bool found = false;
    tree.ForEachMeetingPair([&](size_t i, size_t j) {
        if (!found && FacesCross(faces[i], faces[j])) found = true;
    });
    return found;
}

void CDataProjectCheckSurfaceSituation::CheckInputSurfaceIntersectionAndCollisionDection(
    CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    // 1. Reset and sort by domain kind: cavities and inserts, cooling, moulds.
    std::vector<CSurfaceData*> cavities, inserts, cooling, moulds;
    for (CSurfaceData* s : surfaces) {
        if (!s || !s->m_bVisible || s->m_State == CSurfaceData::kCadNotMeshed) continue;
        ResetSurface(s);
        switch (m_DataSurfaceTool.GetDomainCorrespondIndex(s)) {
            case 0:
                cavities.push_back(s);
                break;
            case 1:
                inserts.push_back(s);
                break;
            case 2:
                cooling.push_back(s);
                break;
            case 3:
                moulds.push_back(s);
                break;
            default:
                break;
        }
    }
    // 2./3. Cavities then inserts: self checks, then one widened tree over all their faces,
    // so that faces which only touch are still paired.
    GSList* list1 = SelfCheckAndCollect(inserts, SelfCheckAndCollect(cavities, nullptr));
    for (GSList* i = list1; i; i = i->next) {
        GtsBBox* b = static_cast<GtsBBox*>(i->data);
        b->x1 -= 0.001, b->y1 -= 0.001, b->z1 -= 0.001;
        b->x2 += 0.001, b->y2 += 0.001, b->z2 += 0.001;
    }
    GNode* tree1 = TreeOver(list1);
    if (tree1) CheckInputSurfaceIntersectionAndCollisionDection_SUB1(tree1, tree1, kCollisionBit);
    // 4. Cooling and moulds, without margin.
    GSList* list2 = SelfCheckAndCollect(cooling, nullptr);
    GNode* tree2 = TreeOver(list2);
    if (tree2) CheckInputSurfaceIntersectionAndCollisionDection_SUB1(tree2, tree2, kCollisionBit);
    GSList* list3 = SelfCheckAndCollect(moulds, nullptr);
    GNode* tree3 = TreeOver(list3);
    if (tree3) CheckInputSurfaceIntersectionAndCollisionDection_SUB1(tree3, tree3, kCollisionBit);
    // 5. Across kinds.
    if (tree1 && tree2)
        CheckInputSurfaceIntersectionAndCollisionDection_SUB1(tree1, tree2, kCollisionBit);
    if (tree3 && tree2)
        CheckInputSurfaceIntersectionAndCollisionDection_SUB1(tree3, tree2, kCollisionBit);
    if (tree3 && tree1)
        CheckInputSurfaceIntersectionAndCollisionDection_SUB1(tree3, tree1, kCollisionBit);
    // 6. The trees own their boxes; the lists only hold them.
    for (GNode* t : {tree1, tree2, tree3}) CGtsDataTool::DestroyBBtree(t);
    for (GSList* l : {list1, list2, list3}) g_slist_free(l);
}

void CDataProjectCheckSurfaceSituation::CheckInputSurfaceIntersectionAndCollisionDection_SUB1(
    GNode* tree1, GNode* tree2, int bit) {
    if (!tree1 || !tree2) return;
    PtrArray hits;
    gts_bb_tree_traverse_overlapping(tree1, tree2, CheckSelfIntersection, hits.a);
    GHashTable* seen = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (guint i = 0; i < hits.a->len; ++i) {
        CTriangleData* f = hits.at(i);
        if (!g_hash_table_add(seen, f)) continue;
        if (!HasOverlapNode(f)) OrBit(f, bit);
    }
    g_hash_table_destroy(seen);
}

void CDataProjectCheckSurfaceSituation::CheckInputSurfaceIntersectionAndCollisionDection_SUB(
    GNode* tree, int bit) {
    if (!tree) return;
    PtrArray hits;
    gts_bb_tree_traverse_overlapping(tree, tree, CheckSelfIntersection, hits.a);
    for (guint i = 0; i < hits.a->len; ++i) OrBit(hits.at(i), bit);
}

void CDataProjectCheckSurfaceSituation::CheckInputSurfaceIntersectionAndCollisionDection_SUB(
    GNode* tree, int bit, std::vector<GtsBBox*>& boxes) {
    if (!tree) return;
    // One array per thread the team can have (not per processor: the team may be larger).
    const int threads = omp_get_max_threads();
    std::vector<GPtrArray*> perThread(threads);
    for (GPtrArray*& a : perThread) a = g_ptr_array_new();
    const long n = static_cast<long>(boxes.size());
#pragma omp parallel for schedule(static) num_threads(threads)
    for (long i = 0; i < n; ++i) {
        GPtrArray* mine = perThread[omp_get_thread_num()];
        GSList* leaves = gts_bb_tree_overlap(tree, boxes[i]);
        for (GSList* l = leaves; l; l = l->next)
            CheckSelfIntersection(static_cast<GtsBBox*>(l->data), boxes[i], mine);
        g_slist_free(leaves);
    }
    for (GPtrArray* a : perThread) {
        for (guint i = 0; i < a->len; ++i)
            OrBit(static_cast<CTriangleData*>(g_ptr_array_index(a, i)), bit);
        g_ptr_array_free(a, TRUE);
    }
}
