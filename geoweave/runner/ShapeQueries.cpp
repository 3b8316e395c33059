// Shape look-ups of the runner: which face lies nearest an edge's vertices, and which edges of
// a face set bound it freely.
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <limits>
#include <memory>
#include <vector>

#include "connectors/internal/ConnectorFreeEdges.h"
#include "corvane/SurfaceData.h"
#include "runner/internal/ShapeCutting.h"
#include "trellis/SurfaceImplement.h"

namespace {

// Summed least distances from `face` to each vertex; a vertex without a solution adds nothing.
double SummedDistance(const TopoDS_Shape& face, const std::vector<TopoDS_Shape>& vertices) {
    double sum = 0.0;
    for (const TopoDS_Shape& v : vertices) {
        BRepExtrema_DistShapeShape dist(face, v, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad);
        if (dist.IsDone() && dist.NbSolution() > 0) sum += dist.Value();
    }
    return sum;
}

}  // namespace

bool FindFaceClosestToVertices(const TopoDS_Shape& edge, const TopoDS_Shape& shape,
                               TopoDS_Face& face, double& first, double& last) {
    std::vector<TopoDS_Shape> vertices;
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next())
        vertices.push_back(v.Current());
    double best = std::numeric_limits<double>::max();
    TopoDS_Face chosen;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const double sum = SummedDistance(f.Current(), vertices);
        if (sum <= best) {  // ties go to the later face
            best = sum;
            chosen = TopoDS::Face(f.Current());
        }
    }
    if (chosen.IsNull()) return false;
    face = chosen;
    if (edge.ShapeType() == TopAbs_EDGE) {
        double f = 0.0, l = 0.0;
        if (!BRep_Tool::CurveOnSurface(TopoDS::Edge(edge), chosen, f, l).IsNull()) {
            first = f;
            last = l;
        }
    }
    return true;
}

void MapShapeEdgesByFace(const TopoDS_Shape& shape, ShapeEdgeMap& edges) {
    if (shape.IsNull() || shape.ShapeType() > TopAbs_FACE) return;
    ShapeEdgeMap free;
    CollectShapeFacesAndEdges(shape, free);
    // Order by centre of mass with the mesh's own space-point order, so edge maps and meshes
    // number alike.
    CSurfaceData scratch;
    std::vector<std::unique_ptr<CVertexData>> nodes;
    for (int k = 1; k <= free.Extent(); ++k) {
        GProp_GProps props;
        BRepGProp::LinearProperties(free(k), props, Standard_False, Standard_False);
        const gp_Pnt c = props.CentreOfMass();
        nodes.push_back(std::make_unique<CVertexData>(c.X(), c.Y(), c.Z()));
        scratch.m_VertexArray.push_back(nodes.back().get());
    }
    CSurfaceImplement().SortData(&scratch);
    scratch.m_VertexArray.clear();  // the nodes are ours
    std::vector<TopoDS_Shape> slots(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k)
        slots[static_cast<size_t>(nodes[k]->m_AttachData)] = free(static_cast<int>(k) + 1);
    edges.Clear();
    for (const TopoDS_Shape& e : slots) edges.Add(e);
}
