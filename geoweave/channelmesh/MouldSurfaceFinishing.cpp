// Finishing a mould block's surface after its section patches: the optimiser remeshes it whole
// (cooling) or near its borders (runners), and the box edges that remeshing bends are put back
// on straight axis-parallel lines.
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "channelmesh/internal/MouldSurface.h"
#include "corvane/DataModel.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/LXPolishParameter.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

namespace channelmesh_internal {
namespace {

// A dihedral angle from this many degrees up makes a feature edge of the block.
constexpr double kFeatureAngleDegrees = 60.0;
// A feature line further than this from an axis is not a box edge and keeps its nodes.
constexpr double kAxisToleranceDegrees = 1.0;
// Edge rings around the borders that the local remesh may change.
constexpr int kGrowPasses = 3;
// Section faces are recognised in their plane within this distance (mm).
constexpr double kSectionPlaneTolerance = 1e-6;

void LogFinishing(const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Mould surface: " + text));
}

// The optimiser settings both remeshes use.
CLXPolishParameter MouldPolishParameter(bool hausdorffLike) {
    return CLXPolishParameter(true, 0, hausdorffLike, false, 1.3, 0, 0, -1.0, false);
}

// Hands the faces of the optimiser's result to the surface, whose old mesh is freed, and frees
// the emptied result.
void TakeOverRemeshedFaces(CSurfaceData* surface, CSurfaceData* remeshed) {
    m_DataSurfaceTool.DeleteMeshData(surface);
    surface->m_FaceArray = remeshed->m_FaceArray;
    surface->UpdateHashTable(nullptr);
    surface->HastableUpdataVector(nullptr);
    m_DataSurfaceTool.BuildRelationship(true, surface, false);
    remeshed->m_FaceArray.clear();
    remeshed->m_VertexArray.clear();
    DeleteCsurfaceData(remeshed, false, true);
}

// Remeshes with the marks the caller set; false (logged) when the optimiser gives nothing.
bool RemeshMarked(CSurfaceData* surface, bool hausdorffLike) {
    CSurfaceData* remeshed =
        CLattixTools::RemeshCSurfaceData(surface, MouldPolishParameter(hausdorffLike));
    if (!remeshed) {
        LogFinishing("the optimiser gave no surface; the mould keeps its faces");
        return false;
    }
    TakeOverRemeshedFaces(surface, remeshed);
    return true;
}

bool InsideAnyOutline(const CTriangleData* face, const SectionOutlines& sections) {
    const Vec3f centre = (face->m_Vertex[0]->m_Position + face->m_Vertex[1]->m_Position +
                          face->m_Vertex[2]->m_Position) *
                         (1.0 / 3.0);
    for (const std::vector<Vec3f>& outline : sections)
        if (InsideSectionOutline(centre, outline)) return true;
    return false;
}

// Node positions of `surface` in a tree, with the query "exactly one node within the matching
// radius", the only match node matching accepts.
class UniqueNodeMatcher {
public:
    explicit UniqueNodeMatcher(const std::vector<CVertexData*>& nodes) : m_nodes(nodes) {
        m_tree.CreateANNKdTree(nodes, 1);
    }
    CVertexData* Match(const Vec3f& p) {
        std::vector<int> found;
        std::vector<double> distances;
        if (!m_tree.SearchANNNearPoint_basedOnDistance(p, found, distances,
                                                       std::sqrt(kMouldMatchRadiusSquared), 1))
            return nullptr;
        return found.size() == 1 ? m_nodes[size_t(found[0])] : nullptr;
    }

private:
    const std::vector<CVertexData*>& m_nodes;
    ANNKdTree_Vexel_Base m_tree;
};

bool ShareFace(const CEdgeData* a, const CEdgeData* b) {
    for (CTriangleData* f : a->m_FaceArray)
        if (std::find(b->m_FaceArray.begin(), b->m_FaceArray.end(), f) != b->m_FaceArray.end())
            return true;
    return false;
}

GHashTable* NewEdgeSet() { return g_hash_table_new(g_direct_hash, g_direct_equal); }

void AddEdge(GHashTable*& set, CEdgeData* e) {
    if (!set) set = NewEdgeSet();
    g_hash_table_insert(set, e, e);
}

bool HasEdge(GHashTable* set, CEdgeData* e) { return set && g_hash_table_contains(set, e); }

int CountFeatureEdges(const CVertexData* v) {
    int n = 0;
    for (const CEdgeData* e : v->m_EdgeArray) n += e->m_Flag == 1 ? 1 : 0;
    return n;
}

// Walks the feature line leaving corner K along e and moves its nodes onto the axis-parallel
// line through K; false when the line is not within the axis tolerance (nothing moves).
bool StraightenLineFrom(CVertexData* corner, CEdgeData* first) {
    std::unordered_set<CVertexData*> visited{corner};
    std::vector<CVertexData*> line;
    const Vec3f k = corner->m_Position;
    double sx = 0, sy = 0, sz = 0;
    const auto canVisit = [&](CVertexData* v) { return !visited.count(v) && v->m_AttachData == 2; };
    for (CEdgeData* e = first; e != nullptr;) {
        CVertexData* next = canVisit(e->m_Vertex[0])   ? e->m_Vertex[0]
                            : canVisit(e->m_Vertex[1]) ? e->m_Vertex[1]
                                                       : nullptr;
        if (!next) break;
        visited.insert(next);
        line.push_back(next);
        sx += std::fabs(next->m_Position.x - k.x);
        sy += std::fabs(next->m_Position.y - k.y);
        sz += std::fabs(next->m_Position.z - k.z);
        CEdgeData* current = e;
        e = nullptr;
        for (CEdgeData* candidate : next->m_EdgeArray)
            if (candidate != current && candidate->m_Flag == 1) {
                e = candidate;
                break;
            }
    }
    // Axis of the line: x when it leads strictly, else z unless y leads strictly.
    int axis = 1;
    if (sx > sy && sx > sz)
        axis = 0;
    else if (!(sy > sx && sy > sz))
        axis = 2;
    const double along = axis == 0 ? sx : axis == 1 ? sy : sz;
    const double across = std::hypot(axis == 0 ? sy : sx, axis == 2 ? sy : sz);
    if (along == 0.0 && across == 0.0) return true;
    // A line of the block that is not a box edge would be flattened onto a wrong line.
    if (std::atan2(across, along) * 180.0 / M_PI > kAxisToleranceDegrees) return false;
    for (CVertexData* v : line) {
        Vec3f& p = v->m_Position;
        if (axis != 0) p.x = k.x;
        if (axis != 1) p.y = k.y;
        if (axis != 2) p.z = k.z;
    }
    return true;
}

}  // namespace

// The winding angle of the outline about p, in the outline's plane.
bool InsideSectionOutline(const Vec3f& p, const std::vector<Vec3f>& outline) {
    const size_t n = outline.size();
    if (n < 3) return false;
    // Newell's normal, robust for any planar polygon.
    Vec3f normal(0, 0, 0);
    for (size_t k = 0; k < n; ++k) {
        const Vec3f& a = outline[k];
        const Vec3f& b = outline[(k + 1) % n];
        normal = normal + (a - Vec3f(0, 0, 0)).cross(b - Vec3f(0, 0, 0));
    }
    if (normal.normalize() == 0.0) return false;
    if (std::fabs((p - outline[0]).dot(normal)) > kSectionPlaneTolerance) return false;
    double turn = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Vec3f a = outline[k] - p, b = outline[(k + 1) % n] - p;
        turn += std::atan2(a.cross(b).dot(normal), a.dot(b));
    }
    return std::fabs(turn) > M_PI;
}

bool RemeshMouldSurface(CSurfaceData* surface, bool hausdorffLike,
                        const SectionOutlines* sections) {
    if (!surface || surface->m_FaceArray.empty()) return false;
    m_DataSurfaceTool.SortData(surface);
    for (CVertexData* v : surface->m_VertexArray) {
        v->m_AttachData = 0;
        v->m_Flag = 0;
    }
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
    for (CEdgeData* e : edges) {
        e->m_AttachData = 0;
        e->m_Flag = e->m_FaceArray.size() != 2 ? 1 : 0;
    }
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const long faceCount = long(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < faceCount; ++i) faces[size_t(i)]->m_Flag = 0;
    // The sections a channel shares with the mould must come back exactly as they are.
    if (sections && !sections->empty())
        for (CTriangleData* f : faces)
            if (InsideAnyOutline(f, *sections)) {
                f->m_Flag = 1;
                for (int i = 0; i < 3; ++i) f->m_Edge[i]->m_Flag = 1;
            }
    return RemeshMarked(surface, hausdorffLike);
}

bool RemeshMouldNearBorders(CSurfaceData* surface, GHashTable* heaterEdges, bool hausdorffLike) {
    if (!surface || surface->m_FaceArray.empty()) return false;
    m_DataSurfaceTool.SortData(surface);
    for (CVertexData* v : surface->m_VertexArray) {
        v->m_AttachData = 0;
        v->m_Flag = 0;
    }
    GHashTable* required = MatchEdgesOnSurface(surface, heaterEdges);
    GHashTable* grow = nullptr;
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
    std::vector<CEdgeData*> front;
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() != 2) {
            AddEdge(required, e);
            AddEdge(grow, e);
            front.push_back(e);
        }
    for (int pass = 0; pass < kGrowPasses && !front.empty(); ++pass) {
        std::vector<CEdgeData*> next;
        for (CEdgeData* e : front)
            for (CVertexData* v : e->m_Vertex)
                for (CEdgeData* around : v->m_EdgeArray)
                    if (!HasEdge(required, around) && !HasEdge(grow, around)) {
                        AddEdge(grow, around);
                        next.push_back(around);
                    }
        front.swap(next);
    }
    for (CEdgeData* e : edges) {
        if (HasEdge(required, e) && grow) g_hash_table_remove(grow, e);
    }
    for (CEdgeData* e : edges) {
        e->m_AttachData = 0;
        e->m_Flag = HasEdge(grow, e) ? 0 : 1;
    }
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const long faceCount = long(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < faceCount; ++i) faces[size_t(i)]->m_Flag = 0;
    const bool done = RemeshMarked(surface, hausdorffLike);
    if (required) g_hash_table_destroy(required);
    if (grow) g_hash_table_destroy(grow);
    return done;
}

int StraightenMouldFeatureLines(CSurfaceData* surface) {
    if (!surface || surface->m_VertexArray.empty() || surface->m_FaceArray.empty()) return 0;
    const std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    const long faceCount = long(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < faceCount; ++i) m_DataTriangleTool.CalCulate_Face_Normal(faces[size_t(i)]);
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
    for (CEdgeData* e : edges) {
        e->m_Flag = 0;
        if (e->m_FaceArray.size() == 2 &&
            AngleOf2Vector(e->m_FaceArray[0]->m_Normal, e->m_FaceArray[1]->m_Normal, true) >=
                kFeatureAngleDegrees)
            e->m_Flag = 1;
    }
    std::vector<CVertexData*> corners;
    for (CVertexData* v : surface->m_VertexArray) {
        v->m_AttachData = CountFeatureEdges(v);
        if (v->m_AttachData == 3) corners.push_back(v);
    }
    int left = 0;
    for (CVertexData* corner : corners)
        for (CEdgeData* e : corner->m_EdgeArray)
            if (e->m_Flag == 1 && !StraightenLineFrom(corner, e)) ++left;
    if (left > 0)
        LogFinishing(std::to_string(left) +
                     " feature line(s) off the axes left as they are, not straightened");
    for (CEdgeData* e : edges) e->m_Flag = 0;
    for (CVertexData* v : surface->m_VertexArray) v->m_AttachData = 0;
    return left;
}

GHashTable* CollectHeaterContactEdges(CSurfaceData* mould,
                                      CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    if (!mould) return nullptr;
    GHashTable* contacts = nullptr;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* heater = surfaces[s];
        if (!heater || heater == mould || heater->m_VertexArray.empty() ||
            m_DataSurfaceTool.GetDomainCorrespondIndex(heater) != 4)
            continue;
        UniqueNodeMatcher match(heater->m_VertexArray);
        for (CTriangleData* f : mould->m_FaceArray) {
            CVertexData* h[3];
            bool matched = true;
            for (int i = 0; i < 3 && matched; ++i)
                matched = (h[i] = match.Match(f->m_Vertex[i]->m_Position)) != nullptr;
            if (!matched) continue;
            CEdgeData* e[3];
            for (int i = 0; i < 3 && matched; ++i)
                matched =
                    (e[i] = m_DataSurfaceTool.TwoVertexIsEdge(h[i], h[(i + 1) % 3])) != nullptr;
            if (!matched || !ShareFace(e[0], e[1]) || !ShareFace(e[1], e[2]) ||
                !ShareFace(e[2], e[0]))
                continue;
            for (CEdgeData* edge : e) AddEdge(contacts, edge);
        }
    }
    return contacts;
}

GHashTable* MatchEdgesOnSurface(CSurfaceData* surface, GHashTable* edges) {
    if (!surface || !edges) return nullptr;
    UniqueNodeMatcher match(surface->m_VertexArray);
    GHashTable* matched = nullptr;
    GHashTableIter it;
    gpointer key = nullptr;
    g_hash_table_iter_init(&it, edges);
    while (g_hash_table_iter_next(&it, &key, nullptr)) {
        const auto* e = static_cast<const CEdgeData*>(key);
        CVertexData* a = match.Match(e->m_Vertex[0]->m_Position);
        CVertexData* b = a ? match.Match(e->m_Vertex[1]->m_Position) : nullptr;
        CEdgeData* own = b ? m_DataSurfaceTool.TwoVertexIsEdge(a, b) : nullptr;
        if (own) AddEdge(matched, own);
    }
    return matched;
}

}  // namespace channelmesh_internal
