// The flow-domain check when runners are beam lines: free line ends must touch the cavity
// surfaces, and the cavity pieces must be joined directly or through the runner groups.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <vector>

#include "lumivex/BEALineData.h"
#include "lumivex/BasicMeshTool.h"
#include "surface/internal/TreeQueries.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace {

using Surfaces = CArray<CSurfaceData*, CSurfaceData*>;
constexpr int8_t kPolylineElement = 7;

bool IsVisibleCavity(CSurfaceImplement& tool, CSurfaceData* s) {
    return s && s->m_bVisible && tool.IsCavityDomain(s);
}

// A visible cavity surface that is meshed (not a CAD object waiting for meshing).
bool IsMeshedCavity(CSurfaceImplement& tool, CSurfaceData* s) {
    return IsVisibleCavity(tool, s) && s->m_State != CSurfaceData::kCadNotMeshed;
}

// Step 2: a tenth of the shortest cavity edge, or a thousandth of the smallest box diagonal of
// a cavity surface met before any edge.
double FlowTolerance(CSurfaceImplement& tool, Surfaces& surfaces) {
    double shortest2 = DBL_MAX, smallestDiagonal = DBL_MAX;
    bool counted = false;
    for (CSurfaceData* s : surfaces) {
        if (!IsMeshedCavity(tool, s)) continue;
        if (!counted) {
            Vec3f hi, lo;
            tool.FindMinMax(hi, lo, s);
            smallestDiagonal = std::min(smallestDiagonal, hi.distance(lo));
        }
        std::set<CEdgeData*> seen;
        for (CTriangleData* f : s->m_FaceArray)
            for (int k = 0; k < 3; ++k)
                if (f->m_Edge[k] && seen.insert(f->m_Edge[k]).second) {
                    shortest2 = std::min(shortest2, m_DataEdgeTool.EdgeLengthSquared(f->m_Edge[k]));
                    counted = true;
                }
    }
    return counted ? std::sqrt(shortest2) / 10.0 : smallestDiagonal / 1000.0;
}

// Step 3: a tenth of the mean end size (the first size of each end).
double AttachThreshold(const CBEALineData& lines) {
    double sum = 0.0;
    const int count = lines.m_ElementArray.GetSize();
    for (const BEASUBDATA& e : lines.m_ElementArray)
        sum += (e.m_StartSize ? *e.m_StartSize : 0.0) + (e.m_EndSize ? *e.m_EndSize : 0.0);
    return sum / (2.0 * count) / 10.0;
}

bool HoldsFace(const CSurfaceData* s, CTriangleData* f) {
    return s->m_FaceTable && g_hash_table_contains(s->m_FaceTable, f);
}

bool InPoints(int index, int points) { return index >= 0 && index < points; }

// Step 5: free ends near a face are attached; the lines receive the flags and the faces.
void AttachFreeEnds(CBEALineData& lines, GNode* tree, double threshold) {
    const int points = lines.m_PointArray.GetSize();
    std::vector<int> valence(points, 0);
    for (const BEASUBDATA& e : lines.m_ElementArray)
        for (int end : {e.m_StartIndex, e.m_EndIndex})
            if (InPoints(end, points)) ++valence[end];
    lines.m_NodeFaceArray.assign(points, nullptr);
    lines.m_SurfaceFlagArray.SetSize(points);
    for (int i = 0; i < points; ++i) {
        lines.m_SurfaceFlagArray[i] = 0;
        if (valence[i] != 1 || !tree) continue;
        const Vec3f& p = lines.m_PointArray[i];
        CTriangleData* f = m_DataTriangleTool.BboxTree_FineClosetTriangle(tree, p);
        if (!f) continue;
        const double d2 = CBasicMeshTool::PointtriangleDistance2(
            p, f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position, f->m_Vertex[2]->m_Position);
        if (d2 < threshold) {
            lines.m_NodeFaceArray[i] = f;
            lines.m_SurfaceFlagArray[i] = 1;
        }
    }
}

bool IsAttached(const CBEALineData& lines, int i) {
    return InPoints(i, lines.m_SurfaceFlagArray.GetSize()) && lines.m_SurfaceFlagArray[i];
}

// Step 6: a polyline element with no attached end that passes through a surface.
bool AnyCrossingElement(CSurfaceImplement& tool, const CBEALineData& lines, GNode* tree) {
    for (const BEASUBDATA& e : lines.m_ElementArray) {
        if (e.m_ElementKind != kPolylineElement || IsAttached(lines, e.m_StartIndex) ||
            IsAttached(lines, e.m_EndIndex))
            continue;
        const std::vector<Vec3f>& path = e.m_PolylinePoints;
        for (size_t k = 0; k + 1 < path.size(); ++k)
            if (tool.Check_Mesh_Line_Intersect(tree, path[k], path[k + 1], nullptr)) return true;
    }
    return false;
}

// Step 7: every runner group that has points has an attached one.
bool EveryGroupAttached(const CBEALineData& lines, const std::vector<int>& groups) {
    const int count = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end());
    std::vector<bool> attached(count, false), present(count, false);
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] <= 0) continue;
        present[groups[i] - 1] = true;
        if (IsAttached(lines, static_cast<int>(i))) attached[groups[i] - 1] = true;
    }
    for (int g = 0; g < count; ++g)
        if (present[g] && !attached[g]) return false;
    return true;
}

// Step 9: the node-connected pieces of the meshed cavity surfaces; temporary pieces are
// state-1 surfaces over faces that stay their surface's (`temporary` lists them).
std::vector<CSurfaceData*> CavityPieces(CSurfaceImplement& tool, Surfaces& surfaces,
                                        std::vector<CSurfaceData*>& temporary) {
    std::vector<CSurfaceData*> pieces;
    for (CSurfaceData* s : surfaces) {
        if (!IsMeshedCavity(tool, s)) continue;
        CArray<int, int&> pieceOf;
        const int count = tool.CheckHowManyMeshWithInputMesh_WithNode_Connect(pieceOf, s);
        if (count <= 1) {
            pieces.push_back(s);
            continue;
        }
        const size_t first = pieces.size();
        for (int p = 0; p < count; ++p) {
            auto* piece = new CSurfaceData;
            piece->m_State = CSurfaceData::kCadNotMeshed;
            pieces.push_back(piece);
            temporary.push_back(piece);
        }
        for (size_t j = 0; j < s->m_FaceArray.size(); ++j)
            g_hash_table_add(pieces[first + pieceOf[static_cast<int>(j)]]->m_FaceTable,
                             s->m_FaceArray[j]);
        for (int p = 0; p < count; ++p) pieces[first + p]->HastableUpdataVector();
    }
    return pieces;
}

// Step 11: the temporary pieces let go of the faces and nodes they borrowed.
void ReleasePieces(std::vector<CSurfaceData*>& temporary) {
    for (CSurfaceData* piece : temporary) {
        piece->m_FaceArray.clear();
        piece->m_VertexArray.clear();
        g_hash_table_remove_all(piece->m_FaceTable);
        delete piece;
    }
    temporary.clear();
}

// Step 10: every piece touched by a line end or reached from a touched one.
bool PiecesJoined(CSurfaceImplement& tool, const std::vector<CSurfaceData*>& pieces,
                  const CBEALineData& lines, double tolerance) {
    const size_t n = pieces.size();
    std::vector<bool> reached(n, false);
    std::vector<size_t> current;
    for (size_t p = n; p-- > 0;) {
        for (CTriangleData* f : lines.m_NodeFaceArray)
            if (f && HoldsFace(pieces[p], f)) {
                reached[p] = true;
                current.push_back(p);
                break;
            }
    }
    while (!current.empty()) {
        std::vector<size_t> next;
        for (size_t p : current)
            for (size_t q = 0; q < n; ++q)
                if (!reached[q] && tool.Is_Two_Mesh_Have_Connect(pieces[p], pieces[q], tolerance)) {
                    reached[q] = true;
                    next.push_back(q);
                }
        current.swap(next);
    }
    return std::all_of(reached.begin(), reached.end(), [](bool r) { return r; });
}

}  // namespace

bool CSurfaceImplement::CheckSurfaceConnect_ForFlowDomain(Surfaces& surfaces, CBEALineData& lines) {
    // 1. Without elements the lines add nothing.
    if (lines.m_ElementArray.GetSize() == 0) return CheckSurfaceConnect_ForFlowDomain(surfaces);
    // 2-5. Tolerances, the face tree, the runner groups, the attached free ends.
    const double tolerance = FlowTolerance(*this, surfaces);
    const double threshold = AttachThreshold(lines);
    GNode* tree = trellis_internal::TreeFromList(CGtsDataTool().GetBoxList(surfaces));
    const std::vector<int> groups = lines.GroupEveryNode();
    AttachFreeEnds(lines, tree, threshold);
    // 6-8. Crossing elements matter only with other than one cavity surface.
    const bool crossing = AnyCrossingElement(*this, lines, tree);
    const bool connected = EveryGroupAttached(lines, groups);
    CGtsDataTool::DestroyBBtree(tree);
    const auto cavities = std::count_if(surfaces.begin(), surfaces.end(), [this](CSurfaceData* s) {
        return IsVisibleCavity(*this, s);
    });
    if (!connected || (cavities != 1 && crossing)) return false;
    // 9-11. The cavity pieces, joined directly or through touched pieces.
    std::vector<CSurfaceData*> temporary;
    const std::vector<CSurfaceData*> pieces = CavityPieces(*this, surfaces, temporary);
    const bool joined = PiecesJoined(*this, pieces, lines, tolerance);
    ReleasePieces(temporary);
    // 12. One flow group.
    return joined && GetMeshRunnerGrpNum_ForFlowDomain(surfaces, lines, tolerance) == 1;
}

int CSurfaceImplement::GetMeshRunnerGrpNum_ForFlowDomain(Surfaces& surfaces, CBEALineData& lines,
                                                         double tolerance) {
    if (static_cast<int>(lines.m_NodeFaceArray.size()) != lines.m_PointArray.GetSize() ||
        lines.m_NodeFaceArray.empty())
        return 0;
    // 1. The cavity list and the runner groups.
    std::vector<CSurfaceData*> cavity;
    for (CSurfaceData* s : surfaces)
        if (IsVisibleCavity(*this, s) &&
            (s->m_State == CSurfaceData::kPlainMesh || s->m_State == CSurfaceData::kCadMeshed))
            cavity.push_back(s);
    const std::vector<int> groups = lines.GroupEveryNode();
    const int groupCount = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end());
    if (cavity.empty() || groupCount <= 0) return 0;
    // 2. Surfaces that touch each other.
    const size_t n = cavity.size();
    std::vector<std::set<size_t>> adjacent(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (Is_Two_Mesh_Have_Connect(cavity[i], cavity[j], tolerance)) {
                adjacent[i].insert(j);
                adjacent[j].insert(i);
            }
    // 3-4. Surfaces touched by one runner group are joined through it.
    std::vector<std::set<size_t>> surfacesOfGroup(groupCount);
    for (size_t i = 0; i < groups.size(); ++i) {
        CTriangleData* f = lines.m_NodeFaceArray[i];
        if (groups[i] <= 0 || !f) continue;
        for (size_t k = 0; k < n; ++k)
            if (HoldsFace(cavity[k], f)) surfacesOfGroup[groups[i] - 1].insert(k);
    }
    for (const std::set<size_t>& touched : surfacesOfGroup)
        for (size_t k : touched)
            for (size_t m : touched)
                if (m != k) adjacent[k].insert(m);
    // 5. Connected components, depth first.
    std::vector<bool> visited(n, false);
    int components = 0;
    for (size_t start = 0; start < n; ++start) {
        if (visited[start]) continue;
        ++components;
        std::vector<size_t> stack{start};
        visited[start] = true;
        while (!stack.empty()) {
            const size_t k = stack.back();
            stack.pop_back();
            for (size_t m : adjacent[k])
                if (!visited[m]) {
                    visited[m] = true;
                    stack.push_back(m);
                }
        }
    }
    return components;
}
