// The per-face work shared by the two-object triangulation merges: reading B's faces as node
// numbers, the crease and swap tests, the crossing scan against A's edge, the fix that brings
// A's triangle into B, and the stop rule of the repeated merge.
//
// Node numbers are positions in B's node vector; face slots positions in B's face vector.
#pragma once

#include <glib.h>

#include <TopoDS_Edge.hxx>
#include <vector>

#include "corvane/SurfaceData.h"
#include "mfc/Array.h"

namespace legacy_internal {

/// How a merge reads object B: node numbers through a node table (node -> position) or, when
/// the table is null, through the nodes' attach words.
class MergeReader {
public:
    MergeReader(CSurfaceData* object, GHashTable* nodeTable)
        : object_(object), nodeTable_(nodeTable) {}
    CSurfaceData* Object() const { return object_; }
    /// The node's number; -1 when it is not one of the object's nodes.
    int NodeOf(const CVertexData* node) const;
    /// The three node numbers of the face in `slot`; false for a slot outside the face vector,
    /// a null face or an unknown node.
    bool FaceNodes(int slot, int out[3]) const;
    const Vec3f& At(int node) const {
        return object_->m_VertexArray[static_cast<size_t>(node)]->m_Position;
    }
    int FaceCount() const { return static_cast<int>(object_->m_FaceArray.size()); }

private:
    CSurfaceData* object_;
    GHashTable* nodeTable_;
};

/// True when the edge p-q is a crease: its first two faces in face order have normals more
/// than 10 and less than 170 degrees apart, or it has fewer than two faces, or a face's normal
/// cannot be formed. The limits themselves are no crease (compared to 1e-9 degrees).
bool IsCreaseEdgeOf(const MergeReader& reader, int p, int q);

/// The swap of the edge p-q shared by the faces in slots faceA and faceB: first (K, L, p),
/// second (K, L, q), K and L their other nodes. False when a face lacks p or q, or when the
/// quadrilateral is not convex (a new triangle larger than the two old ones together).
bool ComputeEdgeSwapOf(const MergeReader& reader, CArray<CSurfaceData*>& objects, int object,
                       int faceA, int faceB, int p, int q, int first[3], int second[3]);

/// An Open CASCADE edge between two points; a null edge when the edge builder refuses them
/// (coincident points), so that no builder failure leaves a merge.
TopoDS_Edge SegmentEdge(const Vec3f& from, const Vec3f& to);

/// The one edge of A's matched triangle (m0, m1, m2) that B lacks (`has`: M0-M1, M1-M2,
/// M2-M0): its B nodes p, q, the apex r and the corners `from`, `to` of A's face at its ends.
struct MissingEdge {
    int p = -1, q = -1, r = -1;
    int from = 0, to = 1;
};
/// False unless exactly one edge is missing.
bool FindOneMissingEdge(const bool has[3], const int m[3], MissingEdge& out);

/// The B edges from the apex that cross A's edge, found among `candidates` (face slots, in
/// the order given): their far nodes, their faces (each once, in the order found), and
/// whether some candidate's edge opposite the apex crosses it too.
struct CrossingScan {
    std::vector<int> nodes;
    std::vector<int> faces;
    bool opposite = false;
};
CrossingScan ScanCrossings(const MergeReader& reader, const TopoDS_Edge& aEdge,
                           const std::vector<int>& candidates, int r, double size);

/// What a fix writes into B: the slots it takes over, in crossing-list order, and the
/// triangle (node numbers) for each; `marksA` when A's face is then B's.
struct MergeFix {
    int count = 0;  ///< 0 (no fix), 2 or 3
    int slots[3] = {-1, -1, -1};
    int triangles[3][3] = {};
    bool marksA = false;
};
/// The fix for `missing` after `scan`: the two-face fix when the scan found two faces, one
/// node and no crossing opposite edge, and the edge to that node is no crease; the three-face
/// fix when it found three faces and two nodes and one of them can be swapped away. The
/// three-face fix gives each new triangle the side of the faces it replaces.
MergeFix PlanMergeFix(const MergeReader& reader, CArray<CSurfaceData*>& objects, int b,
                      const int m[3], const MissingEdge& missing, const CrossingScan& scan);

/// The stop rule of the repeated merge: passes run while each makes fixes, and a run of
/// passes with the same number of fixes ends after three passes (one fix each) or five.
class MergePassRule {
public:
    /// Whether another pass runs; call before each pass.
    bool RunAnother();
    /// The fixes of the pass just run; false when it made none (the merge ends).
    bool Record(int fixes);

private:
    int previous_ = 1;
    int repeats_ = 0;
    int fixes_ = 1;
};

/// Sets both shared-face flags of A's face.
inline void MarkSharedFace(CTriangleData* face) {
    face->m_SharedFace1 = 1;
    face->m_SharedFace2 = 1;
}

/// A's face whose three nodes carry the overlap-region flag; null nodes count as lacking it.
bool AllNodesOverlap(const CTriangleData* face);

/// m[k]: the B node (LegacyKdSearch) nearest to nodes[k], strictly closer than `limit`;
/// false when one has none.
bool MatchFaceNodes(CVertexData* const nodes[3], double limit, int m[3]);

/// The edges M0-M1, M1-M2 and M2-M0 that B's face of node numbers `g` has, added to `has`.
void NoteMatchedEdges(const int g[3], const int m[3], bool has[3]);

}  // namespace legacy_internal
