/*
 * Finds where the nodes and faces of several surfaces coincide, joins the remaining faces into one
 * surface of copies, checks that surface for defects and writes the verdict on the source faces.
 * Control runs from Prepare, which numbers coincident nodes, through PairFaces and BuildMerged to
 * CheckMerged. These steps hand data on through attach words: a node carries its group number, a
 * copied face the address of its source, and a source face ends with 1 when it is marked. The
 * order is therefore fixed, and callers must read the marks before the next run clears them. When
 * nothing coincides, the steps after Prepare are skipped.
 */
#include "trellis/DataProjectProcessOverlapRegion.h"

#include <gts.h>

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/GtsDataTool.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

namespace {

using Surfaces = CArray<CSurfaceData*, CSurfaceData*>;

// What distinguishes the operations.
struct Options {
    // Half the edge of the search box around a node, applied to x, y and z separately; it is not a
    // radius.
    double tolerance = 1e-8;
    bool rebuildVectors = true;
    bool clearSharedBytes = false;
    // Must be off when seedFlaggedOnly is on, or the flags would be wiped before they pick the
    // seeds.
    bool clearNodeFlags = true;
    bool setNodeFlags = true;
    // Nodes without the overlap flag start no group, though the box of a flagged node still
    // collects them.
    bool seedFlaggedOnly = false;
    // When off, a pair leaves its trace only in m_SharedFace1 of the face met first.
    bool bothSharedBytes = false;
    // Leaves out of the merged surface the faces without a coincident corner.
    bool bandOnly = false;
    bool bandChecks = false;  // fold and pocket checks, total volume
    bool progress = false;    // the caller's flag for the relation build
};

// Codes from -198 to -1 count, both ends included; 0, positive codes and -199 are refused, and so
// is null.
bool IsTaken(const CSurfaceData* s) {
    return s && s->m_State != CSurfaceData::kCadNotMeshed && s->m_DomainCode >= -198 &&
           s->m_DomainCode <= -1;
}

std::vector<CSurfaceData*> Taken(Surfaces& surfaces) {
    std::vector<CSurfaceData*> taken;
    for (CSurfaceData* s : surfaces)
        if (IsTaken(s)) taken.push_back(s);
    return taken;
}

// Node coincidence groups over a GTS kd-tree: group numbers go into the attach words; nodes
// that share a box with another are entered into `representative` (the seed of their box).
class Coincidence {
public:
    std::unordered_map<CVertexData*, CVertexData*> representative;

    // All the work happens here: the GTS points and the tree are gone when the constructor ends,
    // and the results stay in the nodes and in `representative`.
    Coincidence(const std::vector<CVertexData*>& nodes, double tolerance, bool setFlags,
                bool seedFlaggedOnly, bool moveOntoSeed) {
        GPtrArray* points = g_ptr_array_new();
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Vec3f& p = nodes[i]->m_Position;
            GtsPoint* point = gts_point_new(gts_point_class(), p.x, p.y, p.z);
            // Leads from a point the tree returns back to its node.
            GTS_OBJECT(point)->reserved = nodes[i];
            index_[point] = i;
            g_ptr_array_add(points, point);
        }
        done_.assign(nodes.size(), 0);
        for (size_t i = 0; i < nodes.size(); ++i)
            if (seedFlaggedOnly && !nodes[i]->m_OverlapFlag) done_[i] = 1;
        // gts_kdtree_new reorders the array it is given, so the node order is copied first. It
        // keeps order[i] in step with done_[i] and makes the earliest node of a box its seed.
        std::vector<GtsPoint*> order(reinterpret_cast<GtsPoint**>(points->pdata),
                                     reinterpret_cast<GtsPoint**>(points->pdata) + points->len);
        // Without nodes there is no tree, and the loop below does not run either.
        GNode* tree = points->len ? gts_kdtree_new(points, nullptr) : nullptr;
        int group = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (done_[i]) continue;
            done_[i] = 1;
            // Single nodes get a number too, starting at 1, so a number alone does not show that a
            // node is shared; the map does.
            ++group;
            GtsPoint* seed = order[i];
            GtsBBox* box = gts_bbox_new(
                gts_bbox_class(), nullptr, seed->x - tolerance, seed->y - tolerance,
                seed->z - tolerance, seed->x + tolerance, seed->y + tolerance, seed->z + tolerance);
            GSList* found = gts_kdtree_range(tree, box, nullptr);
            gts_object_destroy(GTS_OBJECT(box));
            auto* seedNode = static_cast<CVertexData*>(GTS_OBJECT(seed)->reserved);
            const Vec3f seedPosition = seedNode->m_Position;
            // The search also returns the seed itself, so only a second entry means coincidence.
            const bool shared = found && found->next;
            for (GSList* l = found; l; l = l->next) {
                auto* p = static_cast<GtsPoint*>(l->data);
                auto* node = static_cast<CVertexData*>(GTS_OBJECT(p)->reserved);
                node->m_AttachData = group;
                if (!shared) continue;
                // The seed is entered as its own representative, and emplace keeps the entry a
                // node got first.
                representative.emplace(node, seedNode);
                // A collected node starts no box of its own: three nodes at one place give one
                // group, not three.
                done_[index_[p]] = 1;
                if (setFlags) node->m_OverlapFlag = 1;
                // The tree searches the coordinates stored in the GTS points, so moving a node
                // does not disturb later searches.
                if (moveOntoSeed) node->m_Position = seedPosition;
            }
            g_slist_free(found);
        }
        if (tree) gts_kdtree_destroy(tree);
        // Freeing the pointer array does not free the points, so they are destroyed one by one,
        // after the tree that refers to them.
        for (GtsPoint* p : order) gts_object_destroy(GTS_OBJECT(p));
        g_ptr_array_free(points, TRUE);
    }

private:
    std::unordered_map<GtsPoint*, size_t> index_;
    std::vector<char> done_;
};

// The order matters: where nodes of two surfaces coincide, the one from the earlier surface
// becomes the representative.
std::vector<CVertexData*> NodesOf(const std::vector<CSurfaceData*>& surfaces) {
    std::vector<CVertexData*> nodes;
    for (CSurfaceData* s : surfaces)
        nodes.insert(nodes.end(), s->m_VertexArray.begin(), s->m_VertexArray.end());
    return nodes;
}

// Meaningful only after Coincidence has numbered the node and until the attach words are cleared.
int GroupOf(const CVertexData* v) { return static_cast<int32_t>(v->m_AttachData); }

// Leaves the overlap flags and the shared bytes alone, as these are results and not scratch.
void ClearScratch(const std::vector<CSurfaceData*>& surfaces) {
    for (CSurfaceData* s : surfaces) {
        for (CTriangleData* f : s->m_FaceArray) f->m_AttachData = 0, f->m_Flag = 0;
        for (CVertexData* v : s->m_VertexArray) v->m_AttachData = 0, v->m_Flag = 0;
    }
}

// Steps 1 and 2: preparation and coincidence groups.
std::unordered_map<CVertexData*, CVertexData*> Prepare(const std::vector<CSurfaceData*>& taken,
                                                       const Options& o, double* totalVolume) {
    for (CSurfaceData* s : taken) {
        if (o.rebuildVectors) s->HastableUpdataVector(nullptr);
        for (CTriangleData* f : s->m_FaceArray) {
            f->m_Flag = 0;
            f->m_AttachData = 0;
            if (o.clearSharedBytes) f->m_SharedFace1 = f->m_SharedFace2 = 0;
        }
        for (CVertexData* v : s->m_VertexArray) {
            v->m_Flag = 0;
            if (o.clearNodeFlags) v->m_OverlapFlag = 0;
        }
        // Only adds, so the caller must start from zero.
        if (totalVolume)
            *totalVolume += m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(s);
    }
    // The temporary object goes, but its group numbers stay in the nodes, where PairFaces reads
    // them. No node is moved here.
    return Coincidence(NodesOf(taken), o.tolerance, o.setNodeFlags, o.seedFlaggedOnly, false)
        .representative;
}

// Step 4: shared pairs; returns the faces that go to the merged surface, in order.
std::vector<CTriangleData*> PairFaces(const std::vector<CSurfaceData*>& taken,
                                      const std::unordered_map<CVertexData*, CVertexData*>& map,
                                      const Options& o) {
    // The key is the sum of the corner group numbers. Equal sums only narrow the search: corners
    // 1, 2, 6 and 2, 3, 4 both give 9, so the corners are still compared below.
    std::map<long, std::vector<CTriangleData*>> byKey;
    std::unordered_map<CTriangleData*, long> keyOf;
    for (CSurfaceData* s : taken)
        for (CTriangleData* f : s->m_FaceArray) {
            f->m_Flag = 0;
            bool all = true;
            long key = 0;
            for (int i = 0; i < f->GetNodeCount(); ++i) {
                all = all && map.count(f->m_Vertex[i]);
                key += GroupOf(f->m_Vertex[i]);
            }
            // One corner without a coincident node rules the face out as half of a pair.
            if (!all) continue;
            f->m_Flag = 1;
            byKey[key].push_back(f);
            keyOf[f] = key;
        }
    std::vector<CTriangleData*> merged;
    std::unordered_set<CTriangleData*> partners;
    for (CSurfaceData* s : taken)
        for (CTriangleData* f : s->m_FaceArray) {
            if (!f->m_Flag) {
                merged.push_back(f);
                continue;
            }
            // Neither face of a pair reaches the merged surface. Two closed boxes of 12 triangles
            // each that share a side of two matching triangles give 24 - 4 = 20 faces.
            if (partners.count(f)) continue;
            CTriangleData* pair = nullptr;
            for (CTriangleData* g : byKey[keyOf[f]]) {
                // Only triangles pair up; other faces go to the merged surface even when all their
                // corners coincide.
                if (g == f || !f->m_bTriangle || !g->m_bTriangle) continue;
                int count = 0;
                // Compares groups in any corner order, so two faces that look in opposite
                // directions still match.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (GroupOf(f->m_Vertex[i]) == GroupOf(g->m_Vertex[j])) {
                            ++count;
                            break;
                        }
                if (count == 3) {
                    pair = g;
                    break;
                }
            }
            if (!pair) {
                merged.push_back(f);
                continue;
            }
            f->m_SharedFace1 = 1;
            if (o.bothSharedBytes) f->m_SharedFace2 = pair->m_SharedFace1 = pair->m_SharedFace2 = 1;
            partners.insert(pair);
        }
    return merged;
}

// Valid only for copies made by BuildMerged, whose attach word holds an address.
CTriangleData* SourceOf(const CTriangleData* copy) {
    return reinterpret_cast<CTriangleData*>(copy->m_AttachData);
}

// Step 5: copies of the merged faces on fresh nodes, coincident nodes made one.
CSurfaceData* BuildMerged(const std::vector<CSurfaceData*>& taken,
                          const std::vector<CTriangleData*>& faces,
                          const std::unordered_map<CVertexData*, CVertexData*>& map,
                          const Options& o) {
    auto* merged = new CSurfaceData;
    // Keyed by the representative, so all nodes of a box share one copy, placed where the
    // representative is.
    std::unordered_map<CVertexData*, CVertexData*> copyOf;
    for (CTriangleData* f : faces) {
        const int n = f->GetNodeCount();
        bool overlap = false;
        CVertexData* corners[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int i = 0; i < n; ++i) {
            auto it = map.find(f->m_Vertex[i]);
            overlap = overlap || it != map.end();
            corners[i] = it != map.end() ? it->second : f->m_Vertex[i];
        }
        if (o.bandOnly && !overlap) continue;
        bool repeated = false;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) repeated = repeated || corners[i] == corners[j];
        if (repeated) continue;  // collapsed by the merge: no face
        auto* copy = new CTriangleData;
        copy->m_bTriangle = f->m_bTriangle;
        for (int i = 0; i < n; ++i) {
            auto [it, fresh] = copyOf.emplace(corners[i], nullptr);
            // On a copied node the overlap flag means that a second merged face uses it, which
            // differs from its meaning on source nodes.
            if (fresh)
                it->second = new CVertexData(corners[i]->m_Position);
            else
                it->second->m_OverlapFlag = 1;
            copy->m_Vertex[i] = it->second;
        }
        copy->m_Normal = f->m_Normal;
        // The way back to the source. It must stay intact until CheckMerged has finished, since
        // the marks are written through it.
        copy->m_AttachData = reinterpret_cast<int64_t>(f);
        merged->m_FaceArray.push_back(copy);
        g_hash_table_add(merged->m_FaceTable, copy);
    }
    // Runs over the source faces only, so the links in the copies survive. It has to come after
    // the pairing and before CheckMerged, whose marks it would otherwise wipe.
    for (CSurfaceData* s : taken)
        g_hash_table_foreach(s->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
    merged->HastableUpdataVector(nullptr);
    // CheckMerged reads the edges of the copies, and the copy loop above sets none.
    m_DataSurfaceTool.BuildRelationship(false, merged, o.progress);
    return merged;
}

// Writes to the source and leaves the link in the copy, so marking a face several times does no
// harm.
void MarkSource(CTriangleData* copy) { SourceOf(copy)->m_AttachData = 1; }

// Step 6: folds, crossings, non-manifold edges and small closed pockets.
void CheckMerged(CSurfaceData* merged, const Options& o, double totalVolume) {
    for (CTriangleData* f : merged->m_FaceArray) {
        // Without the band checks the list is null and the fold test is skipped. The test marks
        // only f; a neighbour is tested on its own turn.
        GSList* around = o.bandChecks ? m_DataTriangleTool.FindFaceNeighborFace(f) : nullptr;
        for (GSList* l = around; l; l = l->next)
            if (m_DataTriangleTool.Face_And_Face_Angle(f, static_cast<CTriangleData*>(l->data)) >
                170.0)
                MarkSource(f);
        g_slist_free(around);
    }
    // The tree is traversed against itself. The hits are copies, and MarkSource passes the result
    // on to their sources.
    if (GNode* tree = CGtsDataTool().GetDataSurfaceBBTree(merged)) {
        GPtrArray* hits = g_ptr_array_new();
        gts_bb_tree_traverse_overlapping(
            tree, tree, CDataProjectCheckSurfaceSituation::CheckSelfIntersection, hits);
        for (guint i = 0; i < hits->len; ++i)
            MarkSource(static_cast<CTriangleData*>(g_ptr_array_index(hits, i)));
        g_ptr_array_free(hits, TRUE);
        CGtsDataTool::DestroyBBtree(tree);
    }
    // When three faces meet at an edge, all three are marked, because each looks at its own edges.
    // An open edge with one face is not marked here.
    for (CTriangleData* f : merged->m_FaceArray)
        for (int i = 0; i < f->GetNodeCount(); ++i)
            if (f->m_Edge[i] && f->m_Edge[i]->m_FaceArray.size() > 2) MarkSource(f);
    // The merging operations stop here, so the total volume of 0.0 they pass is not used.
    if (!o.bandChecks) return;
    CArray<BYTE, BYTE> closed;
    GHashTable* groups = CDataProjectProcessOverlapRegion().CheckGroupSurface(merged, closed);
    std::vector<char> visited(closed.GetSize(), 0);
    // Walks a copy of the vector, so the loop holds even if the orientation calls change the face
    // list of the merged surface.
    for (CTriangleData* f : std::vector<CTriangleData*>(merged->m_FaceArray)) {
        // Group numbers start at 1 and `closed` at 0, so group 1 reads closed[0]; a face missing
        // from the table gives -1 and is skipped.
        const int g = GPOINTER_TO_INT(g_hash_table_lookup(groups, f)) - 1;
        if (g < 0 || visited[g] || !closed[g]) continue;
        visited[g] = 1;
        GHashTable* region = m_DataSurfaceTool.ReversedMeshOri_WithInputFace(f, merged, true);
        double volume = m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(region);
        // A negative volume leads to one more orientation call and a new measurement. The first
        // table is freed before the second replaces it.
        if (volume < 0) {
            g_hash_table_destroy(region);
            region = m_DataSurfaceTool.ReversedMeshOri_WithInputFace(f, merged, true);
            volume = m_DataSurfaceTool.CalCulMeshVolume_ForAutoReversecNormal(region);
        }
        // A single node without the overlap flag spares the whole pocket.
        bool allFlagged = true;
        GHashTableIter it;
        gpointer key;
        g_hash_table_iter_init(&it, region);
        while (g_hash_table_iter_next(&it, &key, nullptr)) {
            auto* r = static_cast<CTriangleData*>(key);
            for (int i = 0; i < r->GetNodeCount(); ++i)
                allFlagged = allFlagged && r->m_Vertex[i]->m_OverlapFlag;
        }
        // With a total volume of 5000, a pocket below 5 is marked and one of exactly 5 is not.
        if (volume < totalVolume / 1000.0 && allFlagged) {
            g_hash_table_iter_init(&it, region);
            while (g_hash_table_iter_next(&it, &key, nullptr))
                MarkSource(static_cast<CTriangleData*>(key));
        }
        g_hash_table_destroy(region);
    }
    g_hash_table_destroy(groups);
}

// A surface listing the taken surfaces' own faces (no copies): the merging operations' answer
// when nothing coincides.
CSurfaceData* OwnFaces(const std::vector<CSurfaceData*>& taken) {
    // Removes the group numbers, so no attach word can pass for a mark. The new surface gets only
    // its face table filled, with faces that the taken surfaces still list.
    ClearScratch(taken);
    auto* s = new CSurfaceData;
    for (CSurfaceData* t : taken)
        for (CTriangleData* f : t->m_FaceArray) g_hash_table_add(s->m_FaceTable, f);
    return s;
}

// The two merging operations with their progress display (seven stages).
CSurfaceData* MergeWithProgress(Surfaces& surfaces, const Options& o) {
    CString title;
    title.LoadString(CDataProjectProcessOverlapRegion::kProgressTitleText);
    SetProgessBar(title, 7, nullptr);
    // Ends the progress display on every return, including the early one after two of the seven
    // steps.
    struct End {
        ~End() { StepEnd(nullptr); }
    } end;
    const std::vector<CSurfaceData*> taken = Taken(surfaces);
    Stepit(nullptr);
    const auto map = Prepare(taken, o, nullptr);
    Stepit(nullptr);
    if (map.empty()) return OwnFaces(taken);
    const std::vector<CTriangleData*> faces = PairFaces(taken, map, o);
    Stepit(nullptr);
    CSurfaceData* merged = BuildMerged(taken, faces, map, o);
    Stepit(nullptr);
    Stepit(nullptr);
    CheckMerged(merged, o, 0.0);
    Stepit(nullptr);
    Stepit(nullptr);
    return merged;
}

// Sets every surface's domain code to -1 for its lifetime, restoring them on every exit.
class PartCavityScope {
public:
    // The value -1 lies inside the range IsTaken accepts, so every meshed surface takes part,
    // whatever its own code.
    explicit PartCavityScope(Surfaces& surfaces) {
        for (CSurfaceData* s : surfaces)
            if (s) saved_.emplace_back(s, s->m_DomainCode), s->m_DomainCode = -1;
    }
    ~PartCavityScope() {
        for (auto& [s, code] : saved_) s->m_DomainCode = code;
    }
    // A copy would write the saved codes back a second time.
    PartCavityScope(const PartCavityScope&) = delete;
    PartCavityScope& operator=(const PartCavityScope&) = delete;

private:
    std::vector<std::pair<CSurfaceData*, int32_t>> saved_;
};

}  // namespace

// Null means that nothing coincides. Otherwise the caller owns the returned surface, and the
// findings are in the attach words of the source faces.
CSurfaceData*
CDataProjectProcessOverlapRegion::ConvertAllCavityDomainToSurfaceWithRelation_ForOverlapRegion(
    Surfaces& surfaces, bool progress) {
    Options o;
    o.tolerance = 1e-6;
    o.clearSharedBytes = o.bothSharedBytes = o.bandOnly = o.bandChecks = true;
    o.progress = progress;
    const std::vector<CSurfaceData*> taken = Taken(surfaces);
    double total = 0.0;
    const auto map = Prepare(taken, o, &total);
    if (map.empty()) {
        StepEnd(nullptr);
        ClearScratch(taken);
        return nullptr;
    }
    CSurfaceData* merged = BuildMerged(taken, PairFaces(taken, map, o), map, o);
    CheckMerged(merged, o, total);
    return merged;
}

// Keeps faces away from the contact as well, and uses the default tolerance without the fold and
// pocket checks.
CSurfaceData* CDataProjectProcessOverlapRegion::ConvertAllCavityDomainToSurfaceWithRelation(
    Surfaces& surfaces) {
    Options o;
    o.progress = true;
    return MergeWithProgress(surfaces, o);
}

// Relies on overlap flags set by an earlier operation, so it neither clears nor sets them on the
// source nodes. If no node is flagged, the map is empty and the surfaces' own faces are returned.
CSurfaceData* CDataProjectProcessOverlapRegion::WithoutCheckOverlapNode(Surfaces& surfaces) {
    Options o;
    o.rebuildVectors = o.clearNodeFlags = o.setNodeFlags = false;
    o.seedFlaggedOnly = o.bandOnly = o.progress = true;
    return MergeWithProgress(surfaces, o);
}

// The result is the overlap flags of the nodes and the shared bytes of the faces; the list
// PairFaces returns is dropped. After a match the group numbers stay in the nodes.
void CDataProjectProcessOverlapRegion::OnlyToCheckOverlapRegionAndMarkFlags(Surfaces& surfaces) {
    Options o;
    o.tolerance = 1e-5;
    o.clearSharedBytes = o.bothSharedBytes = true;
    const std::vector<CSurfaceData*> taken = Taken(surfaces);
    const auto map = Prepare(taken, o, nullptr);
    if (map.empty()) {
        ClearScratch(taken);
        return;
    }
    PairFaces(taken, map, o);
}

// Takes every surface that is not null, whatever its state or domain code. Nodes at x = 0 and x =
// 5e-9 with equal y and z both end at the position of the one listed first.
void CDataProjectProcessOverlapRegion::UniformOverlapNodeCoordinate(Surfaces& surfaces) {
    std::vector<CSurfaceData*> all;
    for (CSurfaceData* s : surfaces)
        if (s) all.push_back(s);
    const std::vector<CVertexData*> nodes = NodesOf(all);
    for (CVertexData* v : nodes) v->m_OverlapFlag = 0;
    Coincidence(nodes, 1e-8, true, false, true);
}

// True when no face was marked, which includes an empty list.
bool CDataProjectProcessOverlapRegion::CheckOverlapFunction(Surfaces& surfaces, bool progress) {
    std::vector<CSurfaceData*> checked;
    {
        // The inner block restores the domain codes before the marks are counted.
        PartCavityScope asCavities(surfaces);
        for (CSurfaceData* s : surfaces)
            if (s && s->m_State != CSurfaceData::kCadNotMeshed) {
                g_hash_table_foreach(s->m_FaceTable,
                                     CTriangleDataImplement::ResetOverlapregionFlags, nullptr);
                checked.push_back(s);
            }
        // The merged surface is needed only for the checks; the marks lie on the source faces and
        // outlive it. Deleting null is harmless when nothing coincides.
        delete ConvertAllCavityDomainToSurfaceWithRelation_ForOverlapRegion(surfaces, progress);
    }
    int flagged = 0;
    for (CSurfaceData* s : checked)
        for (CTriangleData* f : s->m_FaceArray) {
            // Turns the passing mark into a lasting region flag, then frees the attach word for
            // other uses.
            if (f->m_AttachData != 0) {
                f->m_RegionFlag |= CTriangleData::kOverlapRegion;
                ++flagged;
            }
            f->m_AttachData = 0;
        }
    return flagged == 0;
}

// The caller destroys the returned table, which is null for a null surface. Each group adds one
// byte to `closed`, in the order of the group numbers.
GHashTable* CDataProjectProcessOverlapRegion::CheckGroupSurface(CSurfaceData* surface,
                                                                CArray<BYTE, BYTE>& closed) {
    closed.RemoveAll();
    if (!surface) return nullptr;
    GHashTable* groups = g_hash_table_new(g_direct_hash, g_direct_equal);
    int group = 0;
    for (CTriangleData* seed : surface->m_FaceArray) {
        // A face reached from an earlier seed already has its group, so only the first face of a
        // group starts a fill.
        if (g_hash_table_contains(groups, seed)) continue;
        ++group;
        g_hash_table_insert(groups, seed, GINT_TO_POINTER(group));
        bool isClosed = true;
        std::vector<CTriangleData*> layer{seed};
        while (!layer.empty()) {
            std::vector<CTriangleData*> next;
            for (CTriangleData* f : layer) {
                // One edge without exactly two faces opens the whole group. A cube of 12 triangles
                // is closed; without one of them, three edges have a single face and the byte is
                // 0.
                for (int i = 0; i < f->GetNodeCount(); ++i)
                    if (!f->m_Edge[i] || f->m_Edge[i]->m_FaceArray.size() != 2) isClosed = false;
                GSList* around = m_DataTriangleTool.FindFaceNeighborFace(f);
                for (GSList* l = around; l; l = l->next)
                    if (!g_hash_table_contains(groups, l->data)) {
                        // Entered when found and not when visited, so a face next to several faces
                        // of the layer is queued once.
                        g_hash_table_insert(groups, l->data, GINT_TO_POINTER(group));
                        next.push_back(static_cast<CTriangleData*>(l->data));
                    }
                g_slist_free(around);
            }
            layer.swap(next);
        }
        closed.Add(isClosed ? 1 : 0);
    }
    return groups;
}
