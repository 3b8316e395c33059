// Shape services of the gate code: faces sewn in a fixed order, shapes meshed at their longest
// edge with one retry, and points moved onto a shape along a gate's axis.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "channelmesh/internal/CadMesherDrivers.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/GateServices.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/Progress.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

namespace runner_internal {

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
// The first mesh must be of good shape; the retry only has to be whole. Its caller reads no
// more than the boundary, and a patch of coarse facets cut by the runner's ring leaves slivers
// at the ring that no retry removes (such a retry, held to the first limit, failed the gate).
constexpr double kFirstQualityLimit = 50.0;
constexpr double kRetryQualityLimit = 100000.0;

// The faces of `shape` in the space-point order of their centres of mass.
std::vector<TopoDS_Shape> FacesInSpaceOrder(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> faces;
    CSurfaceData scratch;
    std::vector<std::unique_ptr<CVertexData>> centres;
    std::unordered_map<const CVertexData*, size_t> faceOfCentre;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(f.Current(), props);
        const gp_Pnt c = props.CentreOfMass();
        centres.push_back(std::make_unique<CVertexData>(c.X(), c.Y(), c.Z()));
        faceOfCentre[centres.back().get()] = faces.size();
        scratch.m_VertexArray.push_back(centres.back().get());
        faces.push_back(f.Current());
    }
    CSurfaceImplement().SortData(&scratch);
    std::vector<TopoDS_Shape> ordered;
    ordered.reserve(faces.size());
    for (CVertexData* v : scratch.m_VertexArray) ordered.push_back(faces[faceOfCentre.at(v)]);
    scratch.m_VertexArray.clear();  // the centres are ours
    return ordered;
}

// A mesh of MeshShapeByEdgeLength when it passes at `qualityLimit`, else null (the mesh
// deleted).
CSurfaceData* SortedIfValid(CSurfaceData* mesh, double qualityLimit) {
    if (mesh == nullptr) return nullptr;
    m_DataSurfaceTool.SortData(mesh);
    if (IsSurfaceMeshValid(mesh, qualityLimit) == 1) return mesh;
    DeleteCsurfaceData(mesh, true, true);
    return nullptr;
}

}  // namespace

void LogWithGatePoint(const std::string& what, const Vec3f& gatePoint) {
    char point[96];
    std::snprintf(point, sizeof point, " (%g, %g, %g)", gatePoint.x, gatePoint.y, gatePoint.z);
    WriteLogToFCPFromView(CString::FromUtf8(what + point));
}

void FoldEdgeLengths(const TopoDS_Shape& shape, double& shortest, double& longest) {
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(e.Current());
        if (edge.IsNull() || BRep_Tool::Degenerated(edge)) continue;
        GProp_GProps props;
        BRepGProp::LinearProperties(edge, props);
        shortest = std::min(shortest, props.Mass());
        longest = std::max(longest, props.Mass());
    }
}

double FaceSewingTolerance(const TopoDS_Shape& shape) {
    double shortest = kLargest, longest = 0.0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        FoldEdgeLengths(f.Current(), shortest, longest);
    return shortest == kLargest ? 0.1 : std::min(0.01 * shortest, 0.1);
}

TopoDS_Shape SortAndSewFaces(const TopoDS_Shape& shape) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& face : FacesInSpaceOrder(shape)) builder.Add(compound, face);
    TopoDS_Shape sewn = compound;
    PipeMeshBuilder::SewConnectorFaces(sewn, FaceSewingTolerance(shape));
    return sewn;
}

CSurfaceData* MeshShapeByEdgeLength(const TopoDS_Shape& shape, bool fixedBoundary) {
    return MeshShapeByEdgeLength(shape, fixedBoundary, MeshShapesByCadMesher);
}

CSurfaceData* MeshShapeByEdgeLength(const TopoDS_Shape& shape, bool fixedBoundary,
                                    const CadMesherRun& mesher) {
    // 1. Sizes from the edges; the shortest only scales the nano-edge length of the retry.
    double shortest = kLargest, longest = 0.0;
    FoldEdgeLengths(shape, shortest, longest);
    shortest = std::min(shortest, 0.01);

    // 2. One global size, tags respected; free boundary edges pinned at their end points.
    CadMesherInput input;
    input.PhysicalSize = longest;
    input.RespectTags = 1;
    input.TagMode = 2;
    if (fixedBoundary) MapShapeEdgesByFace(shape, input.EndPointEdges);

    // 3. A first mesh that is null ends here; one that fails the test is retried once with
    // nano edges removed, and that mesh is tested as well.
    CSurfaceData* first = mesher(shape, input);
    if (first == nullptr) return nullptr;
    if (CSurfaceData* mesh = SortedIfValid(first, kFirstQualityLimit)) return mesh;
    input.RemoveNanoEdges = 1;
    input.NanoEdgeLength = 0.001 * shortest;
    return SortedIfValid(mesher(shape, input), kRetryQualityLimit);
}

void ProjectPointsAlongGateAxis(const TopoDS_Shape& target, std::vector<GatePoint>& points,
                                const GateNode* gate) {
    const Vec3f& axis = gate->Axis;
    const gp_Vec reach = 200.0 * gate->Radius * gp_Vec(axis.x, axis.y, axis.z);
    // A zero reach makes no edge; every point then stays.
    if (reach.Magnitude() <= gp::Resolution()) return;
    for (GatePoint& p : points) {
        const gp_Pnt at(p.x, p.y, p.z);
        BRepBuilderAPI_MakeEdge line(at.Translated(reach), at.Translated(-reach));
        if (!line.IsDone()) continue;
        BRepExtrema_DistShapeShape dist;
        dist.SetFlag(Extrema_ExtFlag_MINMAX);
        dist.LoadS1(target);
        dist.LoadS2(line.Edge());
        if (!dist.Perform() || dist.NbSolution() < 1) continue;
        gp_Pnt best = dist.PointOnShape1(1);
        for (int k = 2; k <= dist.NbSolution(); ++k) {
            const gp_Pnt q = dist.PointOnShape1(k);
            if (q.SquareDistance(at) < best.SquareDistance(at)) best = q;  // ties: earlier
        }
        p = {best.X(), best.Y(), best.Z()};
    }
}

}  // namespace runner_internal
