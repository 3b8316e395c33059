// The junction stub between a cut runner and the cavity: a loft from the runner ring to a ring
// pushed a little past the runner's footprint on the gate patch, cut back to the patch, meshed
// with its boundary edges kept whole, and cleaned of short edges on its gate-side loop.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateOverlapSteps.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/EdgeDataImplement.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/HashTableUtils.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace runner_internal {

namespace {

// A full turn written as twice 3.1415926, as the ring spacing estimate has always used.
constexpr double kFullTurn = 6.2831852;
// A push vector this close to the runner axis counts as straight along it.
constexpr double kStraightAngle = 1e-6;
constexpr double kLargestPush = 2.0;
constexpr double kSmallestPush = 1.1;
// Boundary edges of the gate loop this much shorter than their mean are collapsed.
constexpr double kShortEdgeShare = 0.3;
// Merges that would leave a face corner of this many degrees or more are refused.
constexpr double kCornerLimit = 170.0;
constexpr int kCollapsePasses = 5;

gp_Pnt ToPnt(const Vec3f& p) { return gp_Pnt(p.x, p.y, p.z); }

// The least distance between `shape` and `point`; 0 when it cannot be measured.
double DistanceToPoint(const TopoDS_Shape& shape, const Vec3f& point) {
    BRepExtrema_DistShapeShape dist(shape, BRepBuilderAPI_MakeVertex(ToPnt(point)).Vertex(),
                                    Extrema_ExtFlag_MINMAX);
    if (!dist.IsDone() || dist.NbSolution() == 0) return 0.0;
    return dist.Value();
}

// The positions of the first `count` section nodes in SolidMeshUnderConstruction; false when
// the section or the solid cannot provide them.
bool RunnerRingPositions(const SectionNodeList& section, int count, std::vector<Vec3f>& ring) {
    if (SolidMeshUnderConstruction == nullptr ||
        SolidMeshUnderConstruction->m_VertexDataVector == nullptr || count < 1 ||
        section.size() < static_cast<size_t>(count))
        return false;
    const std::vector<Vec3f>& nodes = *SolidMeshUnderConstruction->m_VertexDataVector;
    for (int i = 0; i < count; ++i) {
        const int32_t node = section[static_cast<size_t>(i)].first;
        if (node < 0 || static_cast<size_t>(node) >= nodes.size()) return false;
        ring.push_back(nodes[static_cast<size_t>(node)]);
    }
    return true;
}

// The mean length of the shape's edges (each counted once per face that uses it); 0 without
// any.
double MeanEdgeLength(const TopoDS_Shape& shape) {
    double sum = 0.0;
    int count = 0;
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        GProp_GProps props;
        BRepGProp::LinearProperties(edge, props);
        sum += props.Mass();
        ++count;
    }
    return count == 0 ? 0.0 : sum / count;
}

// One size for the whole stub, with every free boundary edge kept as one segment, so that the
// runner-side loop runs through the runner ring's nodes. Sized by each boundary edge's own
// length, the short pieces the patch cuts off spread their size over the stub and filled the
// gate with cells far finer than the runner's and the part's.
void FillStubMesherSizes(const TopoDS_Shape& stub, double size, CadMesherInput& input) {
    MapShapeEdgesByFace(stub, input.EndPointEdges);
    input.PhysicalSize = size;
    input.PhysicalSizeMode = 1;
    input.RespectTags = 1;
}

// The patch with the faces of one plane merged, for the stub's cut only: the cavity's triangle
// edges are no features of the stub, and each one its gate-side loop crossed became a boundary
// edge of its own, some of them hundredths of a millimetre long.
TopoDS_Shape MergedPatch(const TopoDS_Shape& gatePatch) {
    try {
        ShapeUpgrade_UnifySameDomain unify(gatePatch, true, true, false);
        unify.Build();
        if (!unify.Shape().IsNull() && ShapeHasFace(unify.Shape())) return unify.Shape();
    } catch (const Standard_Failure&) {
    }
    return gatePatch;
}

// The loop of `loops` whose mean vertex position lies nearest `point` (the later on ties);
// null when no loop has vertices.
const Boundary_Loop_Verex* LoopNearest(const std::vector<Boundary_Loop_Verex>& loops,
                                       const Vec3f& point) {
    const Boundary_Loop_Verex* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (const Boundary_Loop_Verex& loop : loops) {
        const int n = loop.Vertex_Num();
        if (n == 0) continue;
        Vec3f mean;
        for (int i = 1; i <= n; ++i)
            if (const CVertexData* v = loop.GetVertex(i)) mean = mean + v->m_Position;
        const double d = (mean / n - point).lengthSquared();
        if (d <= bestDistance) best = &loop, bestDistance = d;
    }
    return best;
}

// True when a and b (both alive) share an edge with one face.
bool JoinedByBorderEdge(const CVertexData* a, const CVertexData* b) {
    for (const CEdgeData* e : a->m_EdgeArray)
        if (e->m_FaceArray.size() == 1 && (e->m_Vertex[0] == b || e->m_Vertex[1] == b)) return true;
    return false;
}

// The angle at `v` between its first two edges with one face; false when it has fewer.
bool BoundaryAngle(const CVertexData* v, double& angle) {
    const CVertexData* other[2] = {nullptr, nullptr};
    int found = 0;
    for (const CEdgeData* e : v->m_EdgeArray) {
        if (e->m_FaceArray.size() != 1) continue;
        other[found++] = e->m_Vertex[0] == v ? e->m_Vertex[1] : e->m_Vertex[0];
        if (found == 2) break;
    }
    if (found < 2) return false;
    angle = AngleOf2Vector(other[0]->m_Position - v->m_Position,
                           other[1]->m_Position - v->m_Position, false);
    return true;
}

// One pass of the collapse on the loop nearest `gatePoint` (relations built); the number of
// merges made.
int CollapseOnePass(CSurfaceData* surface, const Vec3f& gatePoint) {
    std::vector<Boundary_Loop_Verex> loops;
    FindAllBoundaryVertexLoop(loops, surface, false);
    const Boundary_Loop_Verex* target = LoopNearest(loops, gatePoint);
    int merges = 0;
    if (target != nullptr) {
        GHashTable* edgeTable = m_DataSurfaceTool.Surface_Edge(surface);
        std::vector<void*> edges;
        get_all_hash_table_value(edgeTable, edges, true);  // the table's keys are the edges
        SortEdgeData_fix(surface, edges);
        // The gate-loop edges with their ends and lengths, in chain order. A merge can free
        // edges and nodes beyond the removed vertex, so an edge is looked up by its ends again
        // before it is collapsed, and every node a merge frees counts as removed.
        struct LoopEdge {
            CVertexData* a;
            CVertexData* b;
            double length;
        };
        std::vector<LoopEdge> kept;
        double sum = 0.0;
        for (void* p : edges) {
            CEdgeData* e = static_cast<CEdgeData*>(p);
            if (e->m_FaceArray.size() != 1 || !target->Contains(e->m_Vertex[0]) ||
                !target->Contains(e->m_Vertex[1]))
                continue;
            kept.push_back({e->m_Vertex[0], e->m_Vertex[1], CEdgeDataImplement().EdgeLength(e)});
            sum += kept.back().length;
        }
        const double threshold = kept.empty() ? 0.0 : kShortEdgeShare * sum / kept.size();
        std::unordered_set<const CVertexData*> removed;
        for (const LoopEdge& edge : kept) {
            CVertexData* a = edge.a;
            CVertexData* b = edge.b;
            if (edge.length > threshold || removed.count(a) || removed.count(b) ||
                !JoinedByBorderEdge(a, b))
                continue;
            double angleA = 0.0, angleB = 0.0;
            if (!BoundaryAngle(a, angleA) || !BoundaryAngle(b, angleB)) continue;
            // The straighter end goes; on a tie the second.
            CVertexData* gone = angleA > angleB ? a : b;
            CVertexData* stays = gone == a ? b : a;
            std::vector<CVertexData*> freed;
            if (!ReplaceCVertexDataInCSurfaceData(gone, stays, surface, nullptr, kCornerLimit,
                                                  &freed))
                continue;
            removed.insert(gone);
            removed.insert(freed.begin(), freed.end());
            ++merges;
        }
        g_hash_table_destroy(edgeTable);
        surface->HastableUpdataVector(nullptr);
    }
    for (Boundary_Loop_Verex& loop : loops) loop.Destroy();
    return merges;
}

}  // namespace

CSurfaceData* MeshRunnerJunctionStub(const TopoDS_Shape& gatePatch, GateNode* gate,
                                     const SectionNodeList& section, std::vector<Vec3f>& ringPoints,
                                     int* count) {
    return MeshRunnerJunctionStub(gatePatch, gate, section, ringPoints, count,
                                  MeshShapesByCadMesher);
}

CSurfaceData* MeshRunnerJunctionStub(const TopoDS_Shape& gatePatch, GateNode* gate,
                                     const SectionNodeList& section, std::vector<Vec3f>& ringPoints,
                                     int* count, const CadMesherRun& mesher) {
    if (gate == nullptr || count == nullptr) return nullptr;
    // 1.-3. The runner ring, and the footprint it is lofted to.
    std::vector<Vec3f> runnerRing;
    if (!RunnerRingPositions(section, *count, runnerRing)) return nullptr;
    std::vector<int> map;
    std::vector<Vec3f> footprint;
    if (!TraceRunnerFootprint(gatePatch, map, ringPoints, footprint, gate, count)) return nullptr;

    // 4.-6. The runner-side piece of the loft.
    const TopoDS_Shape stub = LoftRunnerJunctionStub(gatePatch, runnerRing, footprint, map, gate);
    if (stub.IsNull()) return nullptr;
    return MeshRunnerJunctionStubPiece(stub, gate, StubSize(runnerRing, gatePatch), mesher);
}

double StubSize(const std::vector<Vec3f>& runnerRing, const TopoDS_Shape& gatePatch) {
    double ring = 0.0;
    const size_t n = runnerRing.size();
    for (size_t i = 0; i < n; ++i) ring += runnerRing[i].distance(runnerRing[(i + 1) % n]);
    if (n > 0) ring /= static_cast<double>(n);
    return std::max(ring, MeanEdgeLength(gatePatch));
}

CSurfaceData* MeshRunnerJunctionStubPiece(TopoDS_Shape stub, const GateNode* gate, double size,
                                          const CadMesherRun& mesher) {
    if (gate == nullptr || stub.IsNull()) return nullptr;
    // An empty piece would only trip every sewing and the mesher in turn, so it ends here with
    // one line.
    if (!ShapeHasFace(stub)) {
        LogWithGatePoint("the runner junction stub has no face at the gate", gate->GatePoint);
        return nullptr;
    }
    stub = SortAndSewFaces(stub);

    // 7. Sew again.
    PipeMeshBuilder::SewConnectorFaces(stub, 0.1);
    stub = SortAndSewFaces(stub);

    // 8.-9. Mesh at the one size, every boundary edge kept whole.
    CadMesherInput input;
    FillStubMesherSizes(stub, size, input);
    CSurfaceData* mesh = mesher(stub, input);
    m_DataSurfaceTool.RemoveAllRelation(mesh);

    // 10. Clean the gate-side loop.
    CollapseShortEdgesOnGateLoop(mesh, gate, kCollapsePasses);
    return mesh;
}

bool PushedStubPoint(const Vec3f& ringPoint, const Vec3f& footprintPoint, const Vec3f& axis,
                     double ringRadius, Vec3f& pushed) {
    const Vec3f v = footprintPoint - ringPoint;
    const double length = v.length();
    if (!(length > 0.0)) return false;
    const double angle = AngleOf2Vector(v, axis * -1.0, false);
    const double raw = angle <= kStraightAngle ? 2.0 : (ringRadius / std::tan(angle)) / length;
    double factor = (raw - 1.0) * 0.5 + 1.0;
    factor = std::min(factor, kLargestPush);
    if (factor <= kSmallestPush) factor = kSmallestPush;
    pushed = ringPoint + v * factor;
    return true;
}

TopoDS_Shape LoftRunnerJunctionStub(const TopoDS_Shape& gatePatch,
                                    const std::vector<Vec3f>& runnerRing,
                                    const std::vector<Vec3f>& footprint,
                                    const std::vector<int>& map, const GateNode* gate) {
    const size_t n = runnerRing.size();
    if (gate == nullptr || n < 2 || map.size() < n) return TopoDS_Shape();
    // 1.-2. The runner ring's wire; neighbours closer than the edge tolerance cannot make one.
    const double tolerance = std::min(0.001 * gate->RingRadius, 1e-5);
    for (size_t i = 0; i < n; ++i)
        if ((runnerRing[i] - runnerRing[(i + 1) % n]).length() < tolerance) return TopoDS_Shape();
    TopoDS_Wire runnerWire;
    if (!MakeClosedPolygonWire(runnerRing, static_cast<int>(n), Vec3f(), runnerWire))
        return TopoDS_Shape();

    // 4.-5. The pushed ring, each point past its footprint point by its own factor.
    const double ringRadius = (runnerRing[0] - runnerRing[1]).length() / (kFullTurn / n);
    std::vector<Vec3f> pushed(n);
    for (size_t k = 0; k < n; ++k) {
        const int at = map[k];
        if (at < 0 || static_cast<size_t>(at) >= footprint.size() ||
            !PushedStubPoint(runnerRing[k], footprint[static_cast<size_t>(at)], gate->Axis,
                             ringRadius, pushed[k]))
            return TopoDS_Shape();
    }
    for (size_t i = 0; i < n; ++i)
        if ((pushed[i] - pushed[(i + 1) % n]).length() < tolerance) return TopoDS_Shape();
    TopoDS_Wire pushedWire;
    if (!MakeClosedPolygonWire(pushed, static_cast<int>(n), Vec3f(), pushedWire))
        return TopoDS_Shape();

    // 6.-8. Loft, cut by the patch, and keep the piece nearer the runner ring.
    const TopoDS_Shape loft = LoftWires(runnerWire, pushedWire);
    if (loft.IsNull()) return TopoDS_Shape();
    TopoDS_Shape g0, g1;
    ImprintSectionsOnFaces(loft, MergedPatch(gatePatch), g0, g1, false, true, false, nullptr);
    if (g0.IsNull() || g1.IsNull()) return TopoDS_Shape();
    const double d0 = DistanceToPoint(g0, runnerRing[0]);
    const double d1 = DistanceToPoint(g1, runnerRing[0]);
    return d1 <= d0 ? g1 : g0;
}

void CollapseShortEdgesOnGateLoop(CSurfaceData* surface, const GateNode* gate, int passes) {
    if (surface == nullptr || gate == nullptr) return;
    surface->UpdateHashTable(nullptr);
    m_DataSurfaceTool.BuildRelationship(false, surface, false);
    for (int pass = 0; pass < passes; ++pass)
        if (CollapseOnePass(surface, gate->GatePoint) == 0) break;
    m_DataSurfaceTool.RemoveAllRelation(surface);
}

}  // namespace runner_internal
