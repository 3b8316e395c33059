// Node matching between two objects of the legacy road: snapping close node pairs onto one
// position, and flagging the faces of the first object that the second one has as well.
#include <gts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corvane/EdgeData.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyMeshMerge.h"
#include "legacy/internal/LegacyObjectPairs.h"
#include "lumivex/ANNTtool.h"
#include "surfacemesh/internal/FcxRequiredPoints.h"
#include "trellis/Progress.h"

namespace {

using legacy_internal::AttachedNodePosition;
using legacy_internal::NearestSquared;
using legacy_internal::StepProgressTo;
using legacy_internal::TablePosition;

// Pairs up the nodes of two objects through nearest-neighbour searches over the second object, B.
// The two snapping entry points differ only in the radius function they hand to SnapPairs, which
// moves nodes and sets overlap flags. The two face matchers both translate a face of A into B node
// numbers, gather candidate B faces, and mark the A face once all three of its edges have been
// found; one walks B's own connectivity, the other asks a GTS bounding-box tree. Both matchers
// hold the shared LegacyKdSearch while they run and must release it before returning.
void LogLine(const std::string& text) {
    WriteLogToFCPFromView(CString(("Legacy node matching: " + text).c_str()));
}

// Objects a and b of the array, or false (logged) when either is missing.
bool PickPair(CArray<CSurfaceData*>& objects, int a, int b, const char* what, CSurfaceData*& A,
              CSurfaceData*& B) {
    return legacy_internal::PickObjectPair(
        objects, a, b, (std::string("Legacy node matching: ") + what).c_str(), A, B);
}

// Snapping with the radius of node i of A given by `radius`.
template <class Radius>
void SnapPairs(CSurfaceData* A, CSurfaceData* B, const Radius& radius) {
    const std::vector<CVertexData*>& a = A->m_VertexArray;
    const std::vector<CVertexData*>& b = B->m_VertexArray;
    if (b.empty()) return;
    ANNTree* tree = ANNTtool::MakeAnnTool(b);
    if (tree == nullptr) return;
    const size_t total = a.size() + b.size();
    std::vector<double> best(b.size(), std::numeric_limits<double>::max());
    std::vector<int> partner(b.size(), -1);
    // Nothing moves in this pass, so all distances refer to the original positions. Each A node
    // proposes itself to its single nearest B node, and each B node keeps its closest proposer:
    // with A node 0 at distance 0.4 and A node 3 at 0.3 from the same B node, best goes from 0.16
    // to 0.09 and partner ends as 3. Node 0 gets no second choice and stays unpaired.
    for (size_t i = 0; i < a.size(); ++i) {
        StepProgressTo(static_cast<int>(100 * i / total));
        if (a[i] == nullptr) continue;
        const double r = radius(a[i]);
        int j = -1;
        const double d2 = NearestSquared(tree, a[i]->m_Position, j);
        if (j < 0) continue;
        // Squared lengths are compared, and the radius itself is excluded: with r = 1, a distance
        // of 0.9 pairs (0.81) but 1.0 does not. A radius of zero therefore pairs nothing, not even
        // coincident nodes.
        const size_t k = static_cast<size_t>(j);
        // Strict: of equally near A nodes the first keeps the B node.
        if (r * r > d2 && d2 < best[k]) best[k] = d2, partner[k] = static_cast<int>(i);
    }
    ANNTtool::DestroyANNkdtree(tree);
    for (size_t j = 0; j < b.size(); ++j) {
        // Continues the percentage of the first loop and ends at 100: with 60 A nodes and 40 B
        // nodes, that loop reports 0 to 59 and this one 61 to 100.
        StepProgressTo(static_cast<int>(100 * (a.size() + 1 + j) / total));
        if (partner[j] < 0) continue;
        CVertexData* nodeA = a[static_cast<size_t>(partner[j])];
        CVertexData* nodeB = b[j];
        const uint8_t flagB = nodeB->m_OverlapFlag, flagA = nodeA->m_OverlapFlag;
        // A node already flagged as overlapping stays where it is and the unflagged one moves onto
        // it. When neither is flagged, B moves onto A. When both are flagged, or a flag holds a
        // value other than 0 or 1, the pair is left alone, so earlier snaps are not pulled apart.
        if (flagB == 1 && flagA == 0) {
            nodeA->m_Position = nodeB->m_Position;
            nodeA->m_OverlapFlag = 1;
        } else if (flagB == 0 && (flagA == 0 || flagA == 1)) {
            nodeB->m_Position = nodeA->m_Position;
            nodeB->m_OverlapFlag = 1;
            nodeA->m_OverlapFlag = 1;
        }
    }
}

// The three edges of face f of A looked for among B's faces, by B node numbers.
struct FaceMatch {
    // B node numbers matched to the corners of A's face; -1 means not matched yet.
    int m[3] = {-1, -1, -1};
    // Gathers over every B face noted, so the three edges may come from different B faces.
    bool found[3] = {false, false, false};

    // Notes the edges of A's face that B's face of node numbers (g0, g1, g2) has.
    void Note(const int g[3]) { legacy_internal::NoteMatchedEdges(g, m, found); }
    bool All() const { return found[0] && found[1] && found[2]; }
};

using legacy_internal::AllNodesOverlap;

// Builds LegacyKdSearch over B's nodes; false (logged) when another operation holds it.
bool HoldKdSearch(const CSurfaceData* B, const char* what) {
    // A true result obliges the caller to call LegacyKdSearch.Release() on every later way out.
    return legacy_internal::HoldLegacyKdSearch(
        B, (std::string("Legacy node matching: ") + what).c_str());
}

}  // namespace

void COCCGeometry::MapTwoObjectVertices(CArray<CSurfaceData*>& objects, int a, int b, double size,
                                        GHashTable* sizes) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!PickPair(objects, a, b, "snapping", A, B)) return;
    SnapPairs(A, B, [sizes, size](CVertexData* node) {
        // The table is keyed by node pointer and holds pointers to double; a node without an entry
        // falls back to `size`. A size of 5 gives a snapping radius of 0.5.
        const auto* local = sizes != nullptr
                                ? static_cast<const double*>(g_hash_table_lookup(sizes, node))
                                : nullptr;
        return (local != nullptr ? *local : size) / 10.0;
    });
}

void COCCGeometry::MapTwoObjectVerticesFixedSize(CArray<CSurfaceData*>& objects, int a, int b,
                                                 double size) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!PickPair(objects, a, b, "snapping", A, B)) return;
    SnapPairs(A, B, [size](CVertexData*) { return size / 10.0; });
}

void COCCGeometry::MatchTwoObjectVertices(CArray<CSurfaceData*>& objects,
                                          CArray<GHashTable*>& /*faceTables*/,
                                          CArray<GHashTable*>& nodeTables, int a, int b,
                                          double size) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!PickPair(objects, a, b, "face matching", A, B)) return;
    // Both tables are checked before the search is held, so this early return has nothing to
    // release.
    if (a >= nodeTables.GetSize() || b >= nodeTables.GetSize() || nodeTables[a] == nullptr ||
        nodeTables[b] == nullptr) {
        LogLine("face matching: a node table of objects " + std::to_string(a) + " and " +
                std::to_string(b) + " is missing; nothing changed");
        return;
    }
    // The emptiness test comes first, so an empty B returns without taking the search.
    if (B->m_VertexArray.empty() || !HoldKdSearch(B, "face matching")) return;
    const std::vector<CVertexData*>& nodesA = A->m_VertexArray;
    const std::vector<CVertexData*>& nodesB = B->m_VertexArray;
    const size_t faces = A->m_FaceArray.size();
    for (size_t f = 0; f < faces; ++f) {
        StepProgressTo(static_cast<int>(100 * (f + 1) / faces));
        CTriangleData* face = A->m_FaceArray[f];
        if (face == nullptr || !AllNodesOverlap(face)) continue;
        CVertexData* nodes[3];
        bool known = true;
        // Stops at the first corner without a valid position, leaving the rest of `nodes` unset;
        // the `!known` test below must stay ahead of MatchFaceNodes for that reason.
        for (int k = 0; k < 3 && known; ++k) {
            const int p = TablePosition(nodeTables[a], face->m_Vertex[k]);
            known = p >= 0 && static_cast<size_t>(p) < nodesA.size();
            if (known) nodes[k] = nodesA[static_cast<size_t>(p)];
        }
        FaceMatch match;
        // The tolerance is half the snapping radius for the same size: size 10 gives 0.5 here
        // against 1.0 there.
        if (!known || !legacy_internal::MatchFaceNodes(nodes, size / 20.0, match.m)) continue;
        // Candidates are the B faces reached through the edges of each matched corner. A face can
        // be met through two edges of the same node and is then simply noted again. The search
        // ends early only between corners, once all three edges are known.
        for (int k = 0; k < 3 && !match.All(); ++k) {
            const CVertexData* m = nodesB[static_cast<size_t>(match.m[k])];
            for (const CEdgeData* edge : m->m_EdgeArray) {
                for (const CTriangleData* g : edge->m_FaceArray) {
                    int numbers[3];
                    bool whole = true;
                    // A B face with a corner that has no valid position is passed over whole, so
                    // Note receives only numbers that index nodesB.
                    for (int c = 0; c < 3 && whole; ++c) {
                        numbers[c] = TablePosition(nodeTables[b], g->m_Vertex[c]);
                        whole = numbers[c] >= 0 && static_cast<size_t>(numbers[c]) < nodesB.size();
                    }
                    if (whole) match.Note(numbers);
                }
            }
        }
        if (match.All()) legacy_internal::MarkSharedFace(face);
    }
    LegacyKdSearch.Release();
}

void COCCGeometry::MatchTwoObjectVerticesGts(CArray<CSurfaceData*>& objects, int a, int b,
                                             double size) {
    CSurfaceData *A = nullptr, *B = nullptr;
    if (!PickPair(objects, a, b, "face matching", A, B)) return;
    const std::vector<CVertexData*>& nodesA = A->m_VertexArray;
    const std::vector<CVertexData*>& nodesB = B->m_VertexArray;
    if (nodesB.empty() || !HoldKdSearch(B, "face matching")) return;

    // B's faces as a GTS surface, each GTS face holding its B face's position.
    GtsSurface* surface = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(),
                                          gts_vertex_class());
    // One bucket per 20 nodes, but at least one: 250 nodes give 12, while 15 would otherwise give
    // 0.
    const int bucketCount = std::max(1, static_cast<int>(nodesB.size() / 20));
    std::vector<GSList*> buckets(static_cast<size_t>(bucketCount), nullptr);
    for (size_t g = 0; g < B->m_FaceArray.size(); ++g) {
        const CTriangleData* face = B->m_FaceArray[g];
        int n[3];
        bool whole = face != nullptr;
        for (int c = 0; c < 3 && whole; ++c) {
            n[c] =
                face->m_Vertex[c] != nullptr ? AttachedNodePosition(face->m_Vertex[c], nodesB) : -1;
            whole = n[c] >= 0;
        }
        // The index g goes along with the face, so skipped faces do not shift the positions read
        // back later.
        if (whole)
            AddTriangleToGtsSurface(objects, b, static_cast<int>(g), n[0], n[1], n[2],
                                    buckets.data(), bucketCount, surface);
    }
    // Frees only the list cells; the vertices stay in use by the surface. The buckets are needed
    // until the last face has been added.
    for (GSList* bucket : buckets) g_slist_free(bucket);
    GNode* tree = gts_bb_tree_surface(surface);

    for (CTriangleData* face : A->m_FaceArray) {
        if (face == nullptr || !AllNodesOverlap(face)) continue;
        CVertexData* nodes[3];
        bool known = true;
        for (int k = 0; k < 3 && known; ++k) {
            const int p = AttachedNodePosition(face->m_Vertex[k], nodesA);
            known = p >= 0;
            if (known) nodes[k] = nodesA[static_cast<size_t>(p)];
        }
        FaceMatch match;
        if (!known || !legacy_internal::MatchFaceNodes(nodes, size / 20.0, match.m)) continue;
        // With a null tree no candidate is noted, All() stays false and the face remains unmarked.
        for (int k = 0; k < 3 && !match.All() && tree != nullptr; ++k) {
            GtsPoint* at = gts_point_new(gts_point_class(), nodes[k]->m_Position.x,
                                         nodes[k]->m_Position.y, nodes[k]->m_Position.z);
            // Returns the boxes that may hold the face closest to the corner, so these are
            // candidates rather than confirmed neighbours; Note decides by node numbers.
            GSList* boxes = gts_bb_tree_point_closest_bboxes(tree, at);
            gts_object_destroy(GTS_OBJECT(at));
            for (GSList* i = boxes; i != nullptr; i = i->next) {
                const void* reserved = GTS_OBJECT(GTS_BBOX(i->data)->bounded)->reserved;
                if (reserved == nullptr) continue;
                int32_t position = -1;
                std::memcpy(&position, reserved, sizeof position);
                if (position < 0 || static_cast<size_t>(position) >= B->m_FaceArray.size())
                    continue;
                const CTriangleData* g = B->m_FaceArray[static_cast<size_t>(position)];
                int numbers[3];
                // Needs no check for missing corners, because only faces whose three corners were
                // all found in nodesB entered the surface.
                for (int c = 0; c < 3; ++c)
                    numbers[c] = AttachedNodePosition(g->m_Vertex[c], nodesB);
                match.Note(numbers);
            }
            // The boxes belong to the tree, so only the list cells are freed here.
            g_slist_free(boxes);
        }
        if (match.All()) legacy_internal::MarkSharedFace(face);
    }

    if (tree != nullptr) gts_bb_tree_destroy(tree, TRUE);
    // Must run before the surface is destroyed, since that takes the faces away and with them the
    // pointers to their reserved data.
    gts_surface_foreach_face(surface, FreeGtsFaceReserved, nullptr);
    gts_object_destroy(GTS_OBJECT(surface));
    LegacyKdSearch.Release();
}
