// The triangle mesh of a junction connector's sewn shell whose free boundary carries exactly one
// vertex where each pipe ring node will attach: the ring points are pinned on the shell's free
// edges, the shell is meshed by the CAD-surface mesher, and the other boundary vertices are
// merged into their nearer pinned neighbour along the loop.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <algorithm>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <unordered_set>
#include <vector>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/ConnectorShellMerge.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "connectors/internal/ConnectorFreeEdges.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceChecks.h"
#include "trellis/ToolObjects.h"

using network_internal::EndPointOf;
using network_internal::ToPnt;
using network_internal::ToVec;

namespace {

constexpr int64_t kInner = channelmesh_internal::kShellInnerVertex;
constexpr int64_t kBoundary = channelmesh_internal::kShellBoundaryVertex;
constexpr int64_t kPinned = channelmesh_internal::kShellPinnedVertex;

// The centre and the direction into the line of the ring circle at joined end `code`: the trim
// point and the chord on a straight line; on a curved line the curve point and tangent at the
// trim parameter when the end is set back, else at the curve's end.
void EndRingFrame(int code, gp_Pnt& centre, gp_Vec& direction) {
    const int line = code / 2, side = code % 2;
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[line];
    if (rec.LineType == 0) {
        centre = ToPnt(rec.TrimPoints[side]);
        direction = ToVec(EndPointOf(rec, 1 - side) - EndPointOf(rec, side));
        return;
    }
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = network_internal::LineCurve(line, first, last);
    const double t = rec.EndTrimmed[side] ? rec.TrimParameters[side] : side == 0 ? first : last;
    curve->D1(t, centre, direction);
    if (side == 1) direction.Reverse();
}

// Appends the n ring points of joined end `code`: evenly spaced on the circle of `radius`,
// from the point nearest the line's start reference.
void AppendEndRingPoints(int code, double radius, int n,
                         std::vector<ConnectorRestrictPoint>& points) {
    gp_Pnt centre;
    gp_Vec direction;
    EndRingFrame(code, centre, direction);
    const TopoDS_Edge circle =
        BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(centre, gp_Dir(direction)), radius)).Edge();
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(circle, first, last);
    const double t0 = channelmesh_internal::RingStartParameter(
        WorkingVolumeLineTable[code / 2].SectionStartReference.get(), circle, first);
    for (int k = 0; k < n; ++k) {
        double t = t0 + k * (last - first) / n;
        while (t > last) t -= last;
        const gp_Pnt p = curve->Value(t);
        ConnectorRestrictPoint record;
        record.Point[0] = p.X();
        record.Point[1] = p.Y();
        record.Point[2] = p.Z();
        points.push_back(record);
    }
}

// The mesh of the shell with relations built, its crossing fans unfolded; when it has not one
// loop per end, has a non-manifold edge or still crosses itself, the mesh of a second run that
// removes edges below a tenth of the size.
CSurfaceData* MeshShell(const TopoDS_Shape& shell, CadMesherInput& input, int endCount) {
    CSurfaceData* mesh = MeshShapesByCadMesher(shell, input);
    if (mesh == nullptr) return nullptr;
    m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    if (FindBoundaryNumber(mesh, false) == endCount && !CheckNonManifold(mesh, false) &&
        channelmesh_internal::UnfoldCrossingFans(mesh))
        return mesh;
    DeleteCsurfaceData(mesh, false, true);
    input.RemoveNanoEdges = 1;
    input.NanoEdgeLength = 0.1 * input.PhysicalSize;
    mesh = MeshShapesByCadMesher(shell, input);
    if (mesh != nullptr) {
        m_DataSurfaceTool.BuildRelationship(true, mesh, false);
        channelmesh_internal::UnfoldCrossingFans(mesh);
    }
    return mesh;
}

// Attach words 0 inside, -1 on the boundary, -199 at the vertex nearest each ring point; every
// mark byte cleared for the merge.
void MarkBoundary(CSurfaceData* mesh, const std::vector<ConnectorRestrictPoint>& points) {
    for (CVertexData* v : mesh->m_VertexArray) {
        v->m_AttachData = kInner;
        v->m_Flag = 0;
    }
    std::vector<CEdgeData*> edges;
    m_DataSurfaceTool.Surface_Edge_Array(mesh, edges);
    for (CEdgeData* e : edges)
        if (e->m_FaceArray.size() == 1)
            e->m_Vertex[0]->m_AttachData = e->m_Vertex[1]->m_AttachData = kBoundary;
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(mesh->m_VertexArray, 30);
    for (const ConnectorRestrictPoint& p : points) {
        int nearest = -1;
        if (tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(p.Point[0], p.Point[1], p.Point[2]),
                                                     nearest))
            mesh->m_VertexArray[size_t(nearest)]->m_AttachData = kPinned;
    }
}

// Destroys the loops on every way out.
struct LoopsGuard {
    std::vector<Boundary_Loop_Verex> loops;
    ~LoopsGuard() {
        for (Boundary_Loop_Verex& loop : loops) loop.Destroy();
    }
};

}  // namespace

namespace channelmesh_internal {

namespace {

// Whether the face runs from `a` straight to `b`.
bool RunsFromTo(const CTriangleData* face, const CVertexData* a, const CVertexData* b) {
    const int n = face->GetNodeCount();
    for (int k = 0; k < n; ++k)
        if (face->m_Vertex[k] == a && face->m_Vertex[(k + 1) % n] == b) return true;
    return false;
}

// The one face on the border edge from `a` to `b`, or null.
const CTriangleData* BorderFace(const CVertexData* a, const CVertexData* b) {
    for (const CEdgeData* e : a->m_EdgeArray)
        if ((e->m_Vertex[0] == b || e->m_Vertex[1] == b) && e->m_FaceArray.size() == 1)
            return e->m_FaceArray.front();
    return nullptr;
}

// Appends the triangle (a, b, c) to the face vector and set.
void AppendTriangle(CSurfaceData* mesh, CVertexData* a, CVertexData* b, CVertexData* c) {
    auto* face = new CTriangleData();
    face->m_Vertex[0] = a;
    face->m_Vertex[1] = b;
    face->m_Vertex[2] = c;
    mesh->m_FaceArray.push_back(face);
    if (mesh->m_FaceTable != nullptr) g_hash_table_insert(mesh->m_FaceTable, face, face);
}

}  // namespace

int CloseUnpinnedLoops(CSurfaceData* mesh, const std::vector<Boundary_Loop_Verex>& loops) {
    int closed = 0;
    for (const Boundary_Loop_Verex& loop : loops) {
        const int n = loop.Vertex_Num();
        if (n < 3) continue;
        std::vector<CVertexData*> ring;
        bool pinned = false;
        for (int q = 1; q <= n; ++q) {
            ring.push_back(loop.GetVertex(q));
            pinned = pinned || ring.back()->m_AttachData == kPinned;
        }
        const CTriangleData* face = BorderFace(ring[0], ring[1]);
        if (pinned || face == nullptr) continue;
        // The new faces cross the border edges the other way from the faces beside them.
        if (RunsFromTo(face, ring[0], ring[1])) std::reverse(ring.begin(), ring.end());
        if (n == 3) {
            AppendTriangle(mesh, ring[0], ring[1], ring[2]);
        } else {
            Vec3f g;
            for (const CVertexData* v : ring) g += v->m_Position;
            auto* centre = new CVertexData(g / n);
            centre->m_AttachData = kInner;
            centre->m_Flag = 0;
            mesh->m_VertexArray.push_back(centre);
            for (int q = 0; q < n; ++q) AppendTriangle(mesh, ring[q], ring[(q + 1) % n], centre);
        }
        ++closed;
    }
    return closed;
}

bool AimLoopAtPins(const Boundary_Loop_Verex& loop) {
    const int m = loop.Vertex_Num();
    const auto at = [&](int position) { return loop.GetVertex((position - 1) % m + 1); };
    for (int i = 1; i <= m; ++i) {
        CVertexData* v = at(i);
        if (v == nullptr) return false;
        if (v->m_AttachData != kPinned) continue;
        CVertexData* w = nullptr;
        for (int j = i + 1; w == nullptr || w->m_AttachData != kPinned; ++j)
            if ((w = at(j)) == nullptr) return false;
        for (int j = i + 1;; ++j) {
            CVertexData* u = at(j);
            if (u == nullptr) return false;
            if (u->m_AttachData != kBoundary) break;
            u->m_Flag = 1;
            CVertexData* target =
                u->m_Position.distance(v->m_Position) < u->m_Position.distance(w->m_Position) ? v
                                                                                              : w;
            u->m_AttachData = reinterpret_cast<int64_t>(target);
        }
    }
    return true;
}

namespace {

// The vertex an aimed vertex ends at.
CVertexData* MergeTarget(CVertexData* v) {
    while (v->m_Flag == 1) v = reinterpret_cast<CVertexData*>(v->m_AttachData);
    return v;
}

}  // namespace

void MergeAimedVertices(CSurfaceData* mesh) {
    if (mesh->m_FaceTable == nullptr)
        mesh->m_FaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    else
        g_hash_table_remove_all(mesh->m_FaceTable);
    for (CTriangleData* f : mesh->m_FaceArray) {
        const int n = f->GetNodeCount();
        bool replaced = false;
        for (int k = 0; k < n; ++k)
            if (f->m_Vertex[k]->m_Flag == 1) {
                f->m_Vertex[k] = MergeTarget(f->m_Vertex[k]);
                replaced = true;
            }
        bool repeated = false;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) repeated = repeated || f->m_Vertex[a] == f->m_Vertex[b];
        if (replaced && repeated)
            delete f;
        else
            g_hash_table_insert(mesh->m_FaceTable, f, f);
    }
    const std::vector<CVertexData*> before = mesh->m_VertexArray;
    mesh->HastableUpdataVector(nullptr);
    const std::unordered_set<CVertexData*> kept(mesh->m_VertexArray.begin(),
                                                mesh->m_VertexArray.end());
    for (CVertexData* v : before)
        if (kept.count(v) == 0) delete v;
}

bool UnfoldCrossingFans(CSurfaceData* mesh) {
    // Each round removes the fans it finds; one removal can bare the next fold beside it.
    constexpr int kRounds = 4;
    CDataProjectCheckSurfaceSituation checks;
    for (int round = 0; round < kRounds; ++round) {
        if (!checks.CheckSurfaceSituation_IntersectionMain(mesh)) return true;
        for (CVertexData* v : mesh->m_VertexArray) v->m_Flag = 0;
        // A merged vertex's neighbours stay in place this round, so no target is itself merged.
        std::unordered_set<const CVertexData*> held;
        bool aimed = false;
        for (CVertexData* v : mesh->m_VertexArray) {
            if (v->m_EdgeArray.size() != 3 || held.count(v) != 0) continue;
            bool inner = true, crossing = false;
            for (const CEdgeData* e : v->m_EdgeArray) {
                inner = inner && e->m_FaceArray.size() == 2;
                for (const CTriangleData* f : e->m_FaceArray)
                    crossing = crossing || f->m_AttachData == 1;
            }
            if (!inner || !crossing) continue;
            for (const CEdgeData* e : v->m_EdgeArray)
                held.insert(e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0]);
            const CEdgeData* first = v->m_EdgeArray.front();
            v->m_Flag = 1;
            v->m_AttachData = reinterpret_cast<int64_t>(
                first->m_Vertex[0] == v ? first->m_Vertex[1] : first->m_Vertex[0]);
            aimed = true;
        }
        if (!aimed) return false;
        m_DataSurfaceTool.RemoveAllRelation(mesh);
        MergeAimedVertices(mesh);
        m_DataSurfaceTool.BuildRelationship(true, mesh, false);
    }
    return !checks.CheckSurfaceSituation_Is_IntersectionMain(mesh);
}

}  // namespace channelmesh_internal

CSurfaceData* PipeMeshBuilder::MeshConnectorShell(const TopoDS_Shape& shell, const int& nodeIndex) {
    const ChannelNode& node = ChannelNodeTable[nodeIndex];
    const double r = node.MaxSectionSize;
    const int n = RingCutNumber;

    // 1. The ring points of every joined end, placed on the shell's free boundary.
    CadMesherInput input;
    input.RestrictPoints.reserve(node.JoinedEnds.size() * size_t(n));
    for (int code : node.JoinedEnds) AppendEndRingPoints(code, r, n, input.RestrictPoints);
    FindRestrictPointsOnConnectorSurface(shell, input);

    // 2. The mesh at three quarters of the ring's arc step, oriented outward.
    input.PhysicalSize = (2.0 * r * 3.1415926 / n) * 0.75;
    input.RespectTags = input.RespectGeometry = input.RespectTopology = 1;
    CSurfaceData* mesh = MeshShell(shell, input, int(node.JoinedEnds.size()));
    if (mesh == nullptr) return nullptr;
    m_DataSurfaceTool.ReversedMeshOri_WithInputFace_Auto(mesh, true);
    LoopsGuard guard;
    FindAllBoundaryVertexLoop(guard.loops, mesh, false);

    // 3. Pinned vertices nearest the ring points (placed on an edge or not), then every other
    // boundary vertex aimed at a pinned neighbour along its loop.
    MarkBoundary(mesh, input.RestrictPoints);
    channelmesh_internal::CloseUnpinnedLoops(mesh, guard.loops);
    for (const Boundary_Loop_Verex& loop : guard.loops)
        if (!channelmesh_internal::AimLoopAtPins(loop)) {
            DeleteCsurfaceData(mesh, true, true);
            return nullptr;
        }

    // 4. The merge, without relations.
    m_DataSurfaceTool.RemoveAllRelation(mesh);
    channelmesh_internal::MergeAimedVertices(mesh);
    return mesh;
}
