// Extra points of adaptive hexahedra: the hanging nodes that finer neighbours put on the faces
// and edges of a coarse hexahedron, found within one solid or between touching solids.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/BasicMeshTool.h"
#include "lumivex/PG3Data.h"
#include "solid/internal/SolidCells.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

constexpr int kSearchSlots = 30;
constexpr int kMouldKind = 3;
constexpr int kFaces = 6;
constexpr int kEdges = 12;
// Copies of nodes a solid already had are fused back within this distance.
constexpr double kSamePosition = 1e-6;

// The corner point `local` of the hexahedron.
const Vec3f& Corner(const std::vector<Vec3f>& points, const CHexahedralDataNew& h, int local) {
    return points[static_cast<size_t>(h.m_NodeIndex[local])];
}

Vec3f FaceCentre(const std::vector<Vec3f>& points, const CHexahedralDataNew& h, int f) {
    Vec3f c(0, 0, 0);
    for (int q : PG3Data::m_HexFaceIndex[f]) c = c + Corner(points, h, q);
    return c * 0.25;
}

Vec3f EdgeMiddle(const std::vector<Vec3f>& points, const CHexahedralDataNew& h, int e) {
    return (Corner(points, h, PG3Data::m_HexSecondCenterEdgeIndex[e][0]) +
            Corner(points, h, PG3Data::m_HexSecondCenterEdgeIndex[e][1])) *
           0.5;
}

// Distance from p to the quadrangle face as two triangles q0 q1 q2 and q2 q3 q0.
double FaceDistance(const std::vector<Vec3f>& points, const CHexahedralDataNew& h, int f,
                    const Vec3f& p) {
    const int* q = PG3Data::m_HexFaceIndex[f];
    const Vec3f &a = Corner(points, h, q[0]), &b = Corner(points, h, q[1]),
                &c = Corner(points, h, q[2]), &d = Corner(points, h, q[3]);
    return std::sqrt(std::min(CBasicMeshTool::PointtriangleDistance2(p, a, b, c),
                              CBasicMeshTool::PointtriangleDistance2(p, c, d, a)));
}

// The node nearest edge e of the hexahedron among the nodes within half the edge of its
// middle, its ends left out; -1 when the nearest lies farther than `tolerance`.
int NearestEdgeNode(ANNKdTree_Vexel_Base& tree, const std::vector<Vec3f>& points,
                    const CHexahedralDataNew& h, int e, double tolerance) {
    const int a = h.m_NodeIndex[PG3Data::m_HexSecondCenterEdgeIndex[e][0]];
    const int b = h.m_NodeIndex[PG3Data::m_HexSecondCenterEdgeIndex[e][1]];
    const Vec3f& pa = points[static_cast<size_t>(a)];
    const Vec3f& pb = points[static_cast<size_t>(b)];
    const Vec3f m = (pa + pb) * 0.5;
    std::vector<int> found;
    std::vector<double> d2;
    tree.SearchANNNearPoint_basedOnDistance(m, found, d2, (pa - m).length(), kSearchSlots);
    int best = -1;
    double bestDistance = DBL_MAX;
    for (int n : found) {
        if (n == a || n == b) continue;
        Vec3f foot;
        const double d = dist3D_Point_to_Segment(points[static_cast<size_t>(n)], pa, pb, foot);
        if (d < bestDistance) bestDistance = d, best = n;
    }
    return bestDistance <= tolerance ? best : -1;
}

// Marks every node that lies on some hexahedron edge near its middle: such a node belongs to
// an edge and never stands for a face centre.
std::vector<char> EdgeNodes(ANNKdTree_Vexel_Base& tree, const std::vector<Vec3f>& points,
                            const std::vector<CHexahedralDataNew>& hexahedra, double tolerance) {
    std::vector<char> onEdge(points.size(), 0);
    for (const CHexahedralDataNew& h : hexahedra)
        for (int e = 0; e < kEdges; ++e) {
            const int n = NearestEdgeNode(tree, points, h, e, tolerance);
            if (n >= 0) onEdge[static_cast<size_t>(n)] = 1;
        }
    return onEdge;
}

// The node nearest free face f among those inside its circumsphere that are neither corners
// of the face nor edge nodes; -1 when it lies farther than `tolerance`.
int NearestFaceNode(ANNKdTree_Vexel_Base& tree, const std::vector<Vec3f>& points,
                    const CHexahedralDataNew& h, int f, const std::vector<char>& onEdge,
                    double tolerance) {
    const Vec3f c = FaceCentre(points, h, f);
    double r = 0.0;
    for (int q : PG3Data::m_HexFaceIndex[f]) r = std::max(r, (Corner(points, h, q) - c).length());
    std::vector<int> found;
    std::vector<double> d2;
    tree.SearchANNNearPoint_basedOnDistance(c, found, d2, r, kSearchSlots);
    int best = -1;
    double bestDistance = DBL_MAX;
    for (int n : found) {
        if (onEdge[static_cast<size_t>(n)]) continue;
        bool corner = false;
        for (int q : PG3Data::m_HexFaceIndex[f]) corner = corner || h.m_NodeIndex[q] == n;
        if (corner) continue;
        const double d = FaceDistance(points, h, f, points[static_cast<size_t>(n)]);
        if (d < bestDistance) bestDistance = d, best = n;
    }
    return bestDistance <= tolerance ? best : -1;
}

// True when the solid holds hexahedra only and its cells name its own nodes.
bool PureHexahedra(CSolidDataNewImplement& tool, CSolidDataNew* solid) {
    if (!solid || !solid->m_HexahedralDataVector || !solid->m_VertexDataVector) return false;
    CArray<CSolidDataNew*> one;
    one.Add(solid);
    return tool.IsAllPureSolidMesh(one) == CSolidBasicCell::kHexahedron &&
           solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), false);
}

// One slot of a hexahedron waiting for the node number of its pool point.
struct SlotRecord {
    size_t cell;
    int slot;
};

// The pool point nearest `p` within the tolerance, or -1.
int NearestPoolPoint(ANNTree* tree, const Vec3f& p, double tolerance) {
    int index = -1;
    const double d = ANNTtool::AnnSearchClosedis(tree, p, index);
    return d <= tolerance ? index : -1;
}

// Points of free hexahedron faces of the solid, in node order, each once.
void AddFreeFacePoints(const CSolidDataNew& s, std::vector<Vec3f>& pool) {
    std::vector<char> onFace(s.m_VertexDataVector->size(), 0);
    for (const CHexahedralDataNew& h : *s.m_HexahedralDataVector)
        for (int f = 0; f < kFaces; ++f)
            if (!h.m_Neighbor[f])
                for (int q : PG3Data::m_HexFaceIndex[f])
                    onFace[static_cast<size_t>(h.m_NodeIndex[q])] = 1;
    for (size_t n = 0; n < onFace.size(); ++n)
        if (onFace[n]) pool.push_back((*s.m_VertexDataVector)[n]);
}

// Gives the solid's free faces and their edges the pool points nearest their centres and
// middles; the points taken become nodes of the solid.
void TakePoolPoints(CSolidDataNew& s, ANNTree* tree, const std::vector<Vec3f>& pool,
                    double tolerance) {
    std::vector<Vec3f>& points = *s.m_VertexDataVector;
    std::vector<CHexahedralDataNew>& hexahedra = *s.m_HexahedralDataVector;
    std::vector<std::vector<SlotRecord>> records(pool.size());
    for (size_t c = 0; c < hexahedra.size(); ++c) {
        CHexahedralDataNew& h = hexahedra[c];
        bool edgeFlag[kEdges] = {};
        auto take = [&](const Vec3f& at, int slot) {
            const int p = NearestPoolPoint(tree, at, tolerance);
            if (p < 0) return false;
            h.AllocateExtraNodes()[slot] = p;
            records[static_cast<size_t>(p)].push_back({c, slot});
            return true;
        };
        for (int f = 0; f < kFaces; ++f)
            if (!h.m_Neighbor[f] &&
                take(FaceCentre(points, h, f), PG3Data::m_HexSecondCenterFaceNode[f]))
                for (int e : PG3Data::m_HexSecondCenterEdgeFaceNode[f]) edgeFlag[e] = true;
        for (int e = 0; e < kEdges; ++e)
            if (edgeFlag[e]) take(EdgeMiddle(points, h, e), PG3Data::m_HexSecondCenterEdgeNode[e]);
    }
    // Used points become nodes in pool order; their slots get the new numbers.
    for (size_t p = 0; p < pool.size(); ++p) {
        if (records[p].empty()) continue;
        const auto number = static_cast<int32_t>(points.size());
        points.push_back(pool[p]);
        for (const SlotRecord& r : records[p]) hexahedra[r.cell].m_pExtraNode[r.slot] = number;
    }
    points.shrink_to_fit();
}

// Keeps the solid's second-order flag true to its cells: set while a hexahedron has extra
// points.
void NoteSecondOrder(CSolidDataNew& s) {
    if (std::any_of(s.m_HexahedralDataVector->begin(), s.m_HexahedralDataVector->end(),
                    [](const CHexahedralDataNew& h) { return h.m_pExtraNode != nullptr; }))
        s.m_bSecondOrder = 1;
}

}  // namespace

void CSolidDataNewImplement::AddAdaptiveNeighborPoint(CSolidDataNew* solid, CView*) {
    if (!PureHexahedra(*this, solid)) return;
    const std::vector<Vec3f>& points = *solid->m_VertexDataVector;
    const double tolerance = 0.01 * FindMinEdge(solid);
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(points, kSearchSlots);
    std::vector<CHexahedralDataNew>& hexahedra = *solid->m_HexahedralDataVector;
    const std::vector<char> onEdge = EdgeNodes(tree, points, hexahedra, tolerance);
    for (CHexahedralDataNew& h : hexahedra) {
        bool edgeFlag[kEdges] = {};
        for (int f = 0; f < kFaces; ++f) {
            if (h.m_Neighbor[f]) continue;
            const int n = NearestFaceNode(tree, points, h, f, onEdge, tolerance);
            if (n < 0) continue;
            h.AllocateExtraNodes()[PG3Data::m_HexSecondCenterFaceNode[f]] = n;
            for (int e : PG3Data::m_HexSecondCenterEdgeFaceNode[f]) edgeFlag[e] = true;
        }
        for (int e = 0; e < kEdges; ++e) {
            if (!edgeFlag[e]) continue;
            const int n = NearestEdgeNode(tree, points, h, e, tolerance);
            if (n >= 0) h.AllocateExtraNodes()[PG3Data::m_HexSecondCenterEdgeNode[e]] = n;
        }
    }
    NoteSecondOrder(*solid);
}

void CSolidDataNewImplement::AddAdaptiveNeighborPointFromOtherData(CArray<CSolidDataNew*>& solids,
                                                                   CView*) {
    // 1. The solids with hexahedra, and the tolerance over all of them.
    std::vector<CSolidDataNew*> taken;
    double least = DBL_MAX;
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* s = solids[i];
        if (!s || !s->m_HexahedralDataVector || s->m_HexahedralDataVector->empty() ||
            !s->m_VertexDataVector ||
            !solid_internal::NodeIndicesInRange(*s, solid_internal::NodeCount(*s), true))
            continue;
        taken.push_back(s);
        least = std::min(least, FindMinEdge(s));
    }
    if (taken.size() < 2) return;
    const double tolerance = 0.01 * least;
    // 2. The pool of free-face points of all of them; it holds each solid's own points too,
    //    so hanging nodes inside one solid are found as well.
    std::vector<Vec3f> pool;
    for (CSolidDataNew* s : taken) AddFreeFacePoints(*s, pool);
    ANNTree* tree = ANNTtool::MakeAnnTool(pool);
    if (!tree) return;
    // 3. Each solid takes its points, keeps complete faces only and fuses its copies back.
    for (CSolidDataNew* s : taken) {
        TakePoolPoints(*s, tree, pool, tolerance);
        CheckAdaptiveHexExtraPointComplete(s, true);
        SearchFilterSamePositionPoint(s, kSamePosition);
        NoteSecondOrder(*s);
    }
    ANNTtool::DestroyANNkdtree(tree);
}

void CSolidDataNewImplement::CheckAdaptiveHexExtraPointComplete_Hex(CHexahedralDataNew* cell,
                                                                    bool apply) {
    if (!cell || !cell->m_pExtraNode) return;
    int32_t kept[CHexahedralDataNew::kExtraNodeCount];
    std::fill(kept, kept + CHexahedralDataNew::kExtraNodeCount, -1);
    bool any = false;
    for (int f = 0; f < kFaces; ++f) {
        const int faceSlot = PG3Data::m_HexSecondCenterFaceNode[f];
        bool complete = cell->m_pExtraNode[faceSlot] != -1;
        for (int e : PG3Data::m_HexSecondCenterEdgeFaceNode[f])
            complete = complete && cell->m_pExtraNode[PG3Data::m_HexSecondCenterEdgeNode[e]] != -1;
        if (!complete) continue;
        any = true;
        kept[faceSlot] = cell->m_pExtraNode[faceSlot];
        for (int e : PG3Data::m_HexSecondCenterEdgeFaceNode[f]) {
            const int slot = PG3Data::m_HexSecondCenterEdgeNode[e];
            kept[slot] = cell->m_pExtraNode[slot];
        }
    }
    if (!apply) return;
    if (!any) {
        delete[] cell->m_pExtraNode;
        cell->m_pExtraNode = nullptr;
        return;
    }
    std::copy(kept, kept + CHexahedralDataNew::kExtraNodeCount, cell->m_pExtraNode);
}

void CSolidDataNewImplement::CheckAdaptiveHexExtraPointComplete(CSolidDataNew* solid, bool apply) {
    if (!solid || !solid->m_HexahedralDataVector) return;
    for (CHexahedralDataNew& h : *solid->m_HexahedralDataVector)
        CheckAdaptiveHexExtraPointComplete_Hex(&h, apply);
}

bool CSolidDataNewImplement::CanDoAdaptSkinHex(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) {
        const CSolidDataNew* s = solids[i];
        if (!s || GetDomainCorrespondIndex(s->m_DomainCode) == kMouldKind ||
            !s->m_HexahedralDataVector)
            continue;
        if (std::none_of(s->m_HexahedralDataVector->begin(), s->m_HexahedralDataVector->end(),
                         [](const CHexahedralDataNew& h) { return h.m_pExtraNode != nullptr; }))
            return true;
    }
    return false;
}
