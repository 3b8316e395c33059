// The runner's footprint on the gate patch: the curve where a tube through the runner ring meets
// the patch, read back from a mesh of the cut-out piece as a closed polyline matched to the ring
// points. Also the straight polygon tubes and the box measure that the gate cuts share.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <algorithm>
#include <cmath>

#include "channelmesh/internal/GeometryHelpers.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateOverlapSteps.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/SolidMesh.h"

namespace runner_internal {

namespace {

// Three quarters of a half turn, with the turn written as 3.1415926.
constexpr double kCornerAngle = 2.3561944500000003;
// Neighbours closer than this (squared) give no direction for the corner test.
constexpr double kCoincidentSquared = 1e-10;
constexpr int kTreeSlots = 30;
constexpr double kLoftPrecision = 1e-6;

gp_Pnt ToPnt(const Vec3f& p) { return gp_Pnt(p.x, p.y, p.z); }

// One point of the resampled loop: its position, its ring index or -1, and its place along
// the loop.
struct LoopSample {
    Vec3f position;
    int tag = -1;
    double parameter = 0.0;
};

// The positions of the first boundary loop of `mesh`; false when it has none or a position
// lacks its vertex.
bool FirstLoopPositions(CSurfaceData* mesh, std::vector<Vec3f>& loop) {
    std::vector<Boundary_Loop_Verex> loops;
    FindAllBoundaryVertexLoop(loops, mesh, true);
    bool ok = !loops.empty() && loops.front().Vertex_Num() > 0;
    if (ok) {
        for (int i = 1; i <= loops.front().Vertex_Num(); ++i) {
            const CVertexData* v = loops.front().GetVertex(i);
            if (v == nullptr) {
                ok = false;
                break;
            }
            loop.push_back(v->m_Position);
        }
    }
    for (Boundary_Loop_Verex& l : loops) l.Destroy();
    return ok;
}

// The mean side length over every face of `mesh` (0 without faces).
double MeanEdgeLength(const CSurfaceData* mesh) {
    double sum = 0.0;
    for (const CTriangleData* f : mesh->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            sum += (f->m_Vertex[k]->m_Position - f->m_Vertex[(k + 1) % 3]->m_Position).length();
    return mesh->m_FaceArray.empty() ? 0.0 : sum / (3.0 * mesh->m_FaceArray.size());
}

// Tags corners (-99) of the closed loop: vertices whose turn leaves at most kCornerAngle
// between the two directions to their neighbours.
void TagCorners(const std::vector<Vec3f>& loop, std::vector<int>& tags) {
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        Vec3f u = loop[(i + n - 1) % n] - loop[i];
        Vec3f w = loop[(i + 1) % n] - loop[i];
        if (u.lengthSquared() < kCoincidentSquared || w.lengthSquared() < kCoincidentSquared)
            continue;
        u.normalize();
        w.normalize();
        if (channelmesh_internal::AngleBetweenVectors(u, w) <= kCornerAngle) tags[i] = -99;
    }
}

}  // namespace

bool MakeClosedPolygonWire(const std::vector<Vec3f>& points, int count, const Vec3f& offset,
                           TopoDS_Wire& wire) {
    if (count < 1 || static_cast<size_t>(count) > points.size()) return false;
    std::vector<TopoDS_Vertex> vertices;
    for (int i = 0; i < count; ++i)
        vertices.push_back(BRepBuilderAPI_MakeVertex(ToPnt(points[i] + offset)).Vertex());
    BRepBuilderAPI_MakeWire maker;
    for (int i = 0; i < count; ++i) {
        BRepBuilderAPI_MakeEdge edge(vertices[i], vertices[(i + 1) % count]);
        if (!edge.IsDone()) return false;
        maker.Add(edge.Edge());
    }
    if (!maker.IsDone()) return false;
    wire = maker.Wire();
    return true;
}

TopoDS_Shape LoftWires(const TopoDS_Wire& first, const TopoDS_Wire& second) {
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, kLoftPrecision);
    loft.AddWire(first);
    loft.AddWire(second);
    loft.Build();
    if (!loft.IsDone()) return TopoDS_Shape();
    return SortAndSewFaces(loft.Shape());
}

TopoDS_Shape LoftGateTube(const std::vector<Vec3f>& ring, int count, const Vec3f& axis,
                          double halfLength) {
    TopoDS_Wire ahead, behind;
    if (!MakeClosedPolygonWire(ring, count, axis * halfLength, ahead) ||
        !MakeClosedPolygonWire(ring, count, axis * -halfLength, behind))
        return TopoDS_Shape();
    return LoftWires(ahead, behind);
}

bool ShapeHasFace(const TopoDS_Shape& shape) {
    return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_FACE).More();
}

double GroupBoxMeasure(const TopoDS_Shape& group) {
    if (group.IsNull()) return -1.0;
    Bnd_Box box;
    BRepBndLib::Add(group, box, Standard_True);
    if (box.IsVoid()) return -1.0;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return std::fabs((x1 - x0 + 1.0) * (y1 - y0 + 1.0) * (z1 - z0 + 1.0));
}

bool TraceRunnerFootprint(const TopoDS_Shape& gatePatch, std::vector<int>& map,
                          std::vector<Vec3f>& ringPoints, std::vector<Vec3f>& footprint,
                          GateNode* gate, int* count) {
    return TraceRunnerFootprint(gatePatch, map, ringPoints, footprint, gate, count,
                                [](const TopoDS_Shape& piece, bool fixedBoundary) {
                                    return MeshShapeByEdgeLength(piece, fixedBoundary);
                                });
}

bool TraceRunnerFootprint(const TopoDS_Shape& gatePatch, std::vector<int>& map,
                          std::vector<Vec3f>& ringPoints, std::vector<Vec3f>& footprint,
                          GateNode* gate, int* count, const PieceMesherRun& mesher) {
    // A tube needs a polygon: without ring points there is nothing to trace.
    if (gate == nullptr || count == nullptr || *count < 3 ||
        ringPoints.size() < static_cast<size_t>(*count))
        return false;

    // 1.-3. The tube, twice the ring's radius either way of the gate point.
    const double halfLength = 2.0 * (ringPoints[0] - gate->GatePoint).length();
    const TopoDS_Shape tube = LoftGateTube(ringPoints, *count, gate->Axis, halfLength);
    if (tube.IsNull()) return false;

    // 4.-5. Cut the patch; the smaller piece lies inside the tube. A failed cut leaves an empty
    // piece whose box cannot be measured, so it ends the trace here.
    TopoDS_Shape g0, g1;
    if (!ImprintSectionsOnFaces(gatePatch, tube, g0, g1, false, true, false, nullptr) ||
        !ShapeHasFace(g0) || !ShapeHasFace(g1))
        return false;
    const TopoDS_Shape piece =
        SortAndSewFaces(GroupBoxMeasure(g1) <= GroupBoxMeasure(g0) ? g1 : g0);

    // 6.-7. Mesh the piece and read its first boundary loop.
    CSurfaceData* mesh = mesher(piece, gate->RingRadius < 0.1);
    if (mesh == nullptr) return false;
    std::vector<Vec3f> loop;
    const bool haveLoop = FirstLoopPositions(mesh, loop);
    const double mean = haveLoop ? MeanEdgeLength(mesh) : 0.0;
    DeleteCsurfaceData(mesh, false, true);
    if (!haveLoop) return false;

    // 8.-9. Tags: plain, corner, or the ring point matched to the vertex.
    std::vector<int> tags(loop.size(), -1);
    TagCorners(loop, tags);

    // 10.-11. Ring points onto the patch, then each to its nearest loop vertex; a later ring
    // point takes a vertex from an earlier one.
    ProjectPointsAlongGateAxis(gatePatch, ringPoints, gate);
    {
        ANNKdTree_Vexel_Base tree;
        tree.CreateANNKdTree(loop, kTreeSlots);
        for (size_t j = 0; j < ringPoints.size(); ++j) {
            int nearest = -1;
            if (tree.SearchANNNearPoint_FindKNearstPoint(ringPoints[j], nearest))
                tags[static_cast<size_t>(nearest)] = static_cast<int>(j);
        }
    }

    // 12. Resample: keep the marked vertices, fill each gap at about the mean edge length
    // (always at least one point, so neighbouring marks never share an edge).
    std::vector<LoopSample> marked;
    for (size_t i = 0; i < loop.size(); ++i)
        if (tags[i] != -1) marked.push_back({loop[i], tags[i], static_cast<double>(marked.size())});
    std::vector<LoopSample> samples = marked;
    const size_t m = marked.size();
    for (size_t i = 0; i < m; ++i) {
        const Vec3f& a = marked[i].position;
        const Vec3f& b = marked[(i + 1) % m].position;
        const double gaps = mean > 0.0 ? std::min((a - b).length() / mean, 1e6) : 0.0;
        const int k = std::max(1, static_cast<int>(gaps));
        for (int j = 1; j <= k; ++j) {
            const double t = static_cast<double>(j) / (k + 1);
            samples.push_back({a + (b - a) * t, -1, static_cast<double>(i) + t});
        }
    }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const LoopSample& x, const LoopSample& y) {
                         return x.parameter < y.parameter;
                     });

    // 13. Map, orientation, outputs.
    const int n = static_cast<int>(samples.size());
    const size_t ringCount = ringPoints.size();
    std::vector<int> matched(ringCount, 0);
    for (int p = 0; p < n; ++p)
        if (samples[static_cast<size_t>(p)].tag >= 0)
            matched[static_cast<size_t>(samples[static_cast<size_t>(p)].tag)] = p;
    size_t falling = 0;
    for (size_t j = 0; j < ringCount; ++j)
        if (matched[(j + 1) % ringCount] < matched[j]) ++falling;
    if (falling > ringCount - falling) {
        std::reverse(samples.begin(), samples.end());
        for (int& e : matched) e = n - 1 - e;
    }
    for (size_t j = 0; j < ringCount; ++j)
        ringPoints[j] = samples[static_cast<size_t>(matched[j])].position;
    const int start = matched[0];
    footprint.clear();
    for (int k = 0; k < n; ++k) footprint.push_back(samples[static_cast<size_t>((start + k) % n)].position);
    for (int& e : matched) e = (e - start + n) % n;
    map = std::move(matched);
    return true;
}

}  // namespace runner_internal
