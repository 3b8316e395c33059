// The per-face work shared by the two-object triangulation merges
// (legacy/internal/LegacyMeshMerge.h).
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pnt.hxx>

#include "facade/internal/OCCGeometry.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "legacy/internal/LegacyMeshMerge.h"
#include "legacy/internal/LegacyObjectPairs.h"

namespace legacy_internal {

namespace {

// Whether the face of node numbers `g` holds node n.
bool Holds(const int g[3], int n) { return g[0] == n || g[1] == n || g[2] == n; }

// The unit normal of the triangle (k0, k1, k2) from its two unit sides at k0; false when a
// side or the area is zero.
bool UnitNormal(const Vec3f& k0, const Vec3f& k1, const Vec3f& k2, Vec3f& normal) {
    Vec3f e1 = k1 - k0, e2 = k2 - k0;
    const double l1 = e1.length(), l2 = e2.length();
    if (l1 == 0.0 || l2 == 0.0) return false;
    e1 = e1 * (1.0 / l1), e2 = e2 * (1.0 / l2);
    normal = e1.cross(e2);
    const double ln = normal.length();
    if (ln == 0.0) return false;
    normal = normal * (1.0 / ln);
    return true;
}

// The area vector of the triangle of node numbers t.
Vec3f AreaVector(const MergeReader& reader, const int t[3]) {
    return (reader.At(t[1]) - reader.At(t[0])).cross(reader.At(t[2]) - reader.At(t[0]));
}

// Reverses `t` when its normal points away from `side`.
void OrientTowards(const MergeReader& reader, const Vec3f& side, int t[3]) {
    if (AreaVector(reader, t).dot(side) < 0.0) std::swap(t[1], t[2]);
}

// Whether the B edge from node r to node x crosses A's edge; an edge the builder refuses
// crosses nothing.
bool Crosses(const MergeReader& reader, const TopoDS_Edge& aEdge, int r, int x, double size) {
    const TopoDS_Edge edge = SegmentEdge(reader.At(r), reader.At(x));
    return !edge.IsNull() && COCCGeometry().CheckTwoEdgesCross(aEdge, edge, size);
}

void AddOnce(std::vector<int>& list, int value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

int MergeReader::NodeOf(const CVertexData* node) const {
    if (node == nullptr) return -1;
    const int n = nodeTable_ != nullptr ? TablePosition(nodeTable_, node)
                                        : AttachedNodePosition(node, object_->m_VertexArray);
    return n >= 0 && static_cast<size_t>(n) < object_->m_VertexArray.size() ? n : -1;
}

bool MergeReader::FaceNodes(int slot, int out[3]) const {
    if (slot < 0 || slot >= FaceCount()) return false;
    const CTriangleData* face = object_->m_FaceArray[static_cast<size_t>(slot)];
    if (face == nullptr) return false;
    for (int k = 0; k < 3; ++k)
        if ((out[k] = NodeOf(face->m_Vertex[k])) < 0) return false;
    return true;
}

bool IsCreaseEdgeOf(const MergeReader& reader, int p, int q) {
    // 1. The first two faces holding both nodes.
    int found[2], count = 0;
    int g[3];
    for (int s = 0; s < reader.FaceCount() && count < 2; ++s)
        if (reader.FaceNodes(s, g) && Holds(g, p) && Holds(g, q)) found[count++] = s;
    if (count < 2) return true;
    // 2. and 3. Their unit normals and the angle between them. Exact pi and a small margin,
    // so that a dihedral of 10 or 170 degrees counts as the limit it is.
    Vec3f normal[2];
    for (int i = 0; i < 2; ++i) {
        reader.FaceNodes(found[i], g);
        if (!UnitNormal(reader.At(g[0]), reader.At(g[1]), reader.At(g[2]), normal[i])) return true;
    }
    const double angle = std::acos(std::clamp(normal[0].dot(normal[1]), -1.0, 1.0)) / M_PI * 180.0;
    constexpr double kMargin = 1e-9;
    return angle > 10.0 + kMargin && angle < 170.0 - kMargin;
}

bool ComputeEdgeSwapOf(const MergeReader& reader, CArray<CSurfaceData*>& objects, int object,
                       int faceA, int faceB, int p, int q, int first[3], int second[3]) {
    // 1. The other node of each face.
    int ga[3], gb[3];
    if (!reader.FaceNodes(faceA, ga) || !reader.FaceNodes(faceB, gb)) return false;
    if (!Holds(ga, p) || !Holds(ga, q) || !Holds(gb, p) || !Holds(gb, q)) return false;
    int k = -1, l = -1;
    for (int c = 0; c < 3; ++c) {
        if (ga[c] != p && ga[c] != q) k = ga[c];
        if (gb[c] != p && gb[c] != q) l = gb[c];
    }
    if (k < 0 || l < 0) return false;
    // 2. and 3. Convexity by areas: neither new triangle may exceed the old pair.
    COCCGeometry worker;
    const double a1 = worker.CalculateNodeTriangleArea(objects, object, ga[0], ga[1], ga[2]);
    const double a2 = worker.CalculateNodeTriangleArea(objects, object, gb[0], gb[1], gb[2]);
    const double a3 = worker.CalculateNodeTriangleArea(objects, object, k, l, p);
    const double a4 = worker.CalculateNodeTriangleArea(objects, object, k, l, q);
    if (a3 > a1 + a2 || a4 > a1 + a2) return false;
    // 4.
    first[0] = k, first[1] = l, first[2] = p;
    second[0] = k, second[1] = l, second[2] = q;
    return true;
}

TopoDS_Edge SegmentEdge(const Vec3f& from, const Vec3f& to) {
    try {
        BRepBuilderAPI_MakeEdge maker(gp_Pnt(from.x, from.y, from.z), gp_Pnt(to.x, to.y, to.z));
        if (maker.IsDone()) return maker.Edge();
    } catch (const Standard_Failure&) {
    }
    return TopoDS_Edge();
}

bool FindOneMissingEdge(const bool has[3], const int m[3], MissingEdge& out) {
    if (has[0] + has[1] + has[2] != 2) return false;
    // Edge e joins corners e and e + 1; the apex is the third corner.
    for (int e = 0; e < 3; ++e) {
        if (has[e]) continue;
        out.from = e;
        out.to = (e + 1) % 3;
        out.p = m[out.from];
        out.q = m[out.to];
        out.r = m[(e + 2) % 3];
    }
    return true;
}

CrossingScan ScanCrossings(const MergeReader& reader, const TopoDS_Edge& aEdge,
                           const std::vector<int>& candidates, int r, double size) {
    CrossingScan scan;
    for (int slot : candidates) {
        int g[3];
        if (!reader.FaceNodes(slot, g) || !Holds(g, r)) continue;
        int others[2], n = 0;
        for (int c = 0; c < 3; ++c) {
            if (g[c] == r || n == 2) continue;
            others[n++] = g[c];
            if (Crosses(reader, aEdge, r, g[c], size)) {
                AddOnce(scan.nodes, g[c]);
                AddOnce(scan.faces, slot);
            }
        }
        if (n == 2 && Crosses(reader, aEdge, others[0], others[1], size)) scan.opposite = true;
    }
    return scan;
}

MergeFix PlanMergeFix(const MergeReader& reader, CArray<CSurfaceData*>& objects, int b,
                      const int m[3], const MissingEdge& missing, const CrossingScan& scan) {
    MergeFix fix;
    const size_t faces = scan.faces.size(), nodes = scan.nodes.size();
    if (faces == 2 && nodes == 1 && !scan.opposite) {
        // Two-face fix: A's triangle reversed, and the triangle beyond the missing edge.
        const int x = scan.nodes[0];
        if (IsCreaseEdgeOf(reader, missing.r, x)) return fix;
        fix.count = 2;
        const int t1[3] = {m[1], m[0], m[2]};
        const int t2[3] = {missing.p, missing.q, x};
        std::copy(t1, t1 + 3, fix.triangles[0]);
        std::copy(t2, t2 + 3, fix.triangles[1]);
        fix.marksA = true;
    } else if (faces == 3 && nodes == 2) {
        // Three-face fix: one crossing edge swapped away, then the triangle beyond the missing
        // edge and A's own triangle.
        int s[3], unused[3], other = -1;
        bool swapped = false;
        for (size_t i = 0; i < 2 && !swapped; ++i) {
            const int x = scan.nodes[i];
            int g1 = -1, g2 = -1;
            for (int slot : scan.faces) {
                int g[3];
                if (!reader.FaceNodes(slot, g) || !Holds(g, x) || !Holds(g, missing.r)) continue;
                if (g1 < 0)
                    g1 = slot;
                else
                    g2 = slot;
            }
            if (g1 < 0 || g2 < 0) continue;
            if (ComputeEdgeSwapOf(reader, objects, b, g1, g2, x, missing.r, s, unused)) {
                swapped = true;
                other = scan.nodes[1 - i];
            }
        }
        if (!swapped) return fix;
        fix.count = 3;
        const int u[3] = {missing.p, missing.q, other};
        std::copy(s, s + 3, fix.triangles[0]);
        std::copy(u, u + 3, fix.triangles[1]);
        std::copy(m, m + 3, fix.triangles[2]);
        // Each new triangle takes the side of the faces it replaces, so B stays oriented.
        Vec3f side;
        for (int slot : scan.faces) {
            int g[3];
            if (reader.FaceNodes(slot, g)) side = side + AreaVector(reader, g);
        }
        for (auto& t : fix.triangles) OrientTowards(reader, side, t);
    } else {
        return fix;
    }
    // Coincident choices (a node in two roles) would give a face without area: no fix.
    for (int i = 0; i < fix.count; ++i) {
        const int* t = fix.triangles[i];
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return MergeFix();
    }
    for (int i = 0; i < fix.count; ++i) fix.slots[i] = scan.faces[static_cast<size_t>(i)];
    return fix;
}

bool MergePassRule::RunAnother() {
    if (fixes_ == previous_) {
        if (repeats_ >= 3) return false;
        ++repeats_;
    } else {
        repeats_ = 0;
        previous_ = fixes_;
    }
    return true;
}

bool MergePassRule::Record(int fixes) {
    fixes_ = fixes;
    return fixes != 0;
}

bool AllNodesOverlap(const CTriangleData* face) {
    for (int k = 0; k < 3; ++k)
        if (face->m_Vertex[k] == nullptr || face->m_Vertex[k]->m_OverlapFlag != 1) return false;
    return true;
}

bool MatchFaceNodes(CVertexData* const nodes[3], double limit, int m[3]) {
    for (int k = 0; k < 3; ++k) {
        int j = -1;
        const double d2 = NearestSquared(LegacyKdSearch.Tree, nodes[k]->m_Position, j);
        if (j < 0 || !(std::sqrt(d2) < limit)) return false;
        m[k] = j;
    }
    return true;
}

void NoteMatchedEdges(const int g[3], const int m[3], bool has[3]) {
    for (int e = 0; e < 3; ++e)
        if (Holds(g, m[e]) && Holds(g, m[(e + 1) % 3])) has[e] = true;
}

}  // namespace legacy_internal
