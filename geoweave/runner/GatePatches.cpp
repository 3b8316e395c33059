// Gate patches on the cavity surface: the cavity triangles a runner end replaces, chosen by a
// flood fill from a seed face near the gate, and their planar kernel faces.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <cmath>
#include <memory>
#include <vector>

#include "channelmesh/internal/GeometryHelpers.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateServices.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

namespace runner_internal {

namespace {

// 60 degrees from pi taken as 3.1415926.
constexpr double kPatchTurnLimit = 1.0471975333333332;

gp_Pnt PointOf(const Vec3f& p) { return gp_Pnt(p.x, p.y, p.z); }

// The closed wire of the three edges p0 p1, p1 p2, p2 p0; false when an edge is degenerate or
// the wire does not close.
bool TriangleWire(const Vec3f p[3], TopoDS_Wire& wire) {
    TopoDS_Vertex v[3];
    for (int k = 0; k < 3; ++k) v[k] = BRepBuilderAPI_MakeVertex(PointOf(p[k])).Vertex();
    BRepBuilderAPI_MakeWire make;
    for (int k = 0; k < 3; ++k) {
        BRepBuilderAPI_MakeEdge edge(v[k], v[(k + 1) % 3]);
        if (!edge.IsDone() || BRep_Tool::Degenerated(edge.Edge())) return false;
        make.Add(edge.Edge());
    }
    if (!make.IsDone()) return false;
    wire = make.Wire();
    return true;
}

// The planar face on the triangle p0 p1 p2; false when it cannot be made.
bool PlanarTriangle(const Vec3f p[3], TopoDS_Shape& shape) {
    TopoDS_Wire wire;
    if (!TriangleWire(p, wire)) return false;
    BRepBuilderAPI_MakeFace face(wire, Standard_True);
    if (!face.IsDone()) return false;
    shape = face.Face();
    return true;
}

// The triangle as the kernel shape measured by TriangleNearAxis; false when none can be made.
bool TriangleMeasureShape(const Vec3f p[3], TopoDS_Shape& shape) {
    bool same[3];  // same[k]: nodes k and k + 1 coincide
    int pairs = 0;
    for (int k = 0; k < 3; ++k) {
        same[k] = p[k].distance(p[(k + 1) % 3]) < kGateNodeCoincidence;
        pairs += same[k] ? 1 : 0;
    }
    if (pairs == 0) return PlanarTriangle(p, shape);
    if (pairs == 1) {
        // The pair (k, k + 1) leaves node k + 2; its edge runs on to node k.
        const int k = same[0] ? 0 : same[1] ? 1 : 2;
        BRepBuilderAPI_MakeEdge edge(PointOf(p[(k + 2) % 3]), PointOf(p[k]));
        if (!edge.IsDone()) return false;
        shape = edge.Edge();
        return true;
    }
    shape = BRepBuilderAPI_MakeVertex(PointOf(p[0])).Vertex();
    return true;
}

void NodesOf(const CTriangleData* face, Vec3f p[3]) {
    for (int k = 0; k < 3; ++k) p[k] = face->m_Vertex[k]->m_Position;
}

// The faces across the three edges of `face` whose attach word is still -1.
void PushUnvisitedNeighbours(const CTriangleData* face, std::vector<CTriangleData*>& stack) {
    for (int k = 0; k < 3; ++k) {
        const CEdgeData* edge = face->m_Edge[k];
        if (edge == nullptr) continue;
        for (CTriangleData* other : edge->m_FaceArray)
            if (other != face && other->m_AttachData == -1) stack.push_back(other);
    }
}

// Whether one face joins the patch: near the axis, turned less than 60 degrees from the
// starting face's normal, and near the gate point or the axis line.
bool AcceptsFace(const GateNode& gate, CTriangleData* face, double distanceFactor) {
    const double nearRadius = 2.0 * gate.Radius;
    if (!TriangleNearAxis(gate.GatePoint, gate.Axis, face, &nearRadius)) return false;
    Vec3f p[3], normal;
    NodesOf(face, p);
    channelmesh_internal::TriangleNormalOfPoints(p[0], p[1], p[2], normal);
    if (!(AngleOf2Vector(normal, gate.FaceNormal, false) < kPatchTurnLimit)) return false;
    const double reach = distanceFactor * gate.Radius;
    CVertexData at(gate.GatePoint.x, gate.GatePoint.y, gate.GatePoint.z);
    if (std::sqrt(m_DataTriangleTool.PointtriangleDistance2(&at, face)) <= reach) return true;
    Vec3f lo = gate.GatePoint - 1000.0 * gate.Axis, hi = gate.GatePoint + 1000.0 * gate.Axis;
    Vec3f crossing;
    if (intersect_EdgeTriangle(lo, hi, face, crossing) == 1) return true;
    for (int k = 0; k < 3; ++k)
        if (dist3D_Segment_to_Segment(lo, hi, p[k], p[(k + 1) % 3]) <= reach) return true;
    return false;
}

// Labels 2, 3, ... on the parts of the unlabelled (-1) faces, in face-vector order; returns
// the label of the last part with more than `patchSize` faces, 1 when none has.
int64_t LabelRemainingParts(CSurfaceData* cavity, size_t patchSize) {
    int64_t label = 1, kept = 1;
    std::vector<CTriangleData*> stack;
    for (CTriangleData* start : cavity->m_FaceArray) {
        if (start->m_AttachData != -1) continue;
        ++label;
        size_t count = 0;
        start->m_AttachData = label;
        stack.assign(1, start);
        while (!stack.empty()) {
            CTriangleData* face = stack.back();
            stack.pop_back();
            ++count;
            for (int k = 0; k < 3; ++k) {
                if (face->m_Edge[k] == nullptr) continue;
                for (CTriangleData* other : face->m_Edge[k]->m_FaceArray)
                    if (other->m_AttachData == -1) {
                        other->m_AttachData = label;
                        stack.push_back(other);
                    }
            }
        }
        if (count > patchSize) kept = label;
    }
    return kept;
}

// The compound of the planar faces of the patch triangles, made on a sorted copy so that the
// same patch always gives the same face order.
TopoDS_Compound PatchCompound(GHashTable* patch) {
    CSurfaceData lender;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, patch);
    while (g_hash_table_iter_next(&it, &key, nullptr))
        lender.m_FaceArray.push_back(static_cast<CTriangleData*>(key));
    lender.UpdateHashTable(nullptr);
    lender.HastableUpdataVector(nullptr);
    std::unique_ptr<CSurfaceData> copy(m_DataSurfaceTool.Copy_Without_Relationship(&lender));
    // The lender only borrowed the cavity's faces and nodes.
    lender.m_FaceArray.clear();
    lender.m_VertexArray.clear();
    g_hash_table_remove_all(lender.m_FaceTable);

    m_DataSurfaceTool.SortData(copy.get());
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (CTriangleData* face : copy->m_FaceArray) {
        TopoDS_Shape planar;
        if (MakeFaceFromTriangle(face, planar)) builder.Add(compound, planar);
    }
    return compound;
}

}  // namespace

bool TriangleNearAxis(const Vec3f& point, const Vec3f& direction, CTriangleData* face,
                      const double* radius) {
    const gp_Vec reach = 200.0 * *radius * gp_Vec(direction.x, direction.y, direction.z);
    if (reach.Magnitude() <= gp::Resolution()) return false;
    BRepBuilderAPI_MakeEdge axis(PointOf(point).Translated(reach),
                                 PointOf(point).Translated(-reach));
    Vec3f p[3];
    NodesOf(face, p);
    TopoDS_Shape shape;
    if (!axis.IsDone() || !TriangleMeasureShape(p, shape)) return false;
    BRepExtrema_DistShapeShape dist(axis.Edge(), shape, Extrema_ExtFlag_MINMAX,
                                    Extrema_ExtAlgo_Grad);
    return dist.IsDone() && dist.NbSolution() > 0 && dist.Value() <= *radius;
}

bool MakeFaceFromTriangle(CTriangleData* face, TopoDS_Shape& shape) {
    Vec3f p[3];
    NodesOf(face, p);
    for (int k = 0; k < 3; ++k)
        if (p[k].distance(p[(k + 1) % 3]) < kGateNodeCoincidence) return false;
    return PlanarTriangle(p, shape);
}

GHashTable* PlaceGatePatch(TopoDS_Shape& compound, GateNode* gate, CTriangleData* seed,
                           GHashTable* forbidden, double distanceFactor) {
    CSurfaceData* cavity = gate->Cavity;
    // 1. Every cavity face starts unvisited; the gate's normal is the starting triangle's.
    for (CTriangleData* face : cavity->m_FaceArray) face->m_AttachData = -1;
    channelmesh_internal::TriangleNormal(*seed, gate->FaceNormal);

    // 2. Flood fill over shared edges through the faces that pass the tests. A rejected face
    // stays unvisited and is tested again when reached from another side.
    GHashTable* patch = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CTriangleData*> stack{seed};
    PushUnvisitedNeighbours(seed, stack);
    while (!stack.empty()) {
        CTriangleData* face = stack.back();
        stack.pop_back();
        if (face->m_AttachData == 1 || !AcceptsFace(*gate, face, distanceFactor)) continue;
        if (forbidden != nullptr && g_hash_table_contains(forbidden, face)) {
            LogWithGatePoint("node gate is too close ~!!", gate->GatePoint);
            g_hash_table_destroy(patch);
            return nullptr;
        }
        g_hash_table_add(patch, face);
        face->m_AttachData = 1;
        PushUnvisitedNeighbours(face, stack);
    }

    // 3. Holes: every part of the rest but the last one larger than the patch joins it.
    const int64_t kept = LabelRemainingParts(cavity, g_hash_table_size(patch));
    for (CTriangleData* face : cavity->m_FaceArray)
        if (face->m_AttachData != kept && !g_hash_table_contains(patch, face))
            g_hash_table_add(patch, face);

    compound = PatchCompound(patch);
    return patch;
}

}  // namespace runner_internal
