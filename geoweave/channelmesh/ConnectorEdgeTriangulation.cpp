// The fallback surface of a junction connector whose CAD-surface mesh failed: the free boundary
// of the connector shape sampled at its edge ends and at the restrict points, joined into one
// polygon by walking the edges end to end, and closed with triangles by the hole filler.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <vector>

#include "channelmesh/internal/ConnectorCore.h"
#include "channelmesh/internal/PipeMeshBuilder.h"
#include "connectors/internal/ConnectorFreeEdges.h"
#include "corvane/DataModel.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/DataProjectDFS_Algorithm.h"

namespace {

// One boundary edge: its curve, and the parameters to sample (first and last, then the
// restrict points on it).
struct SampledEdge {
    Handle(Geom_Curve) curve;
    std::vector<double> params;
};

// The edges' curves and end points: end 2i at the first parameter of edge i, 2i + 1 at its
// last. False when an edge has no 3D curve.
bool ReadEdges(const CadMesherEdgeMap& edges, std::vector<SampledEdge>& sampled,
               std::vector<gp_Pnt>& ends) {
    for (int i = 1; i <= edges.Extent(); ++i) {
        double first = 0.0, last = 0.0;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edges(i)), first, last);
        if (curve.IsNull()) return false;
        sampled.push_back(SampledEdge{curve, {first, last}});
        ends.push_back(curve->Value(first));
        ends.push_back(curve->Value(last));
    }
    return true;
}

// The end after end x along the boundary: of its two nearest ends, the one that is not x.
int NextEnd(ANNKdTree_Vexel_Base& tree, const gp_Pnt& at, int x) {
    std::vector<int> nearest;
    std::vector<double> distances;
    if (!tree.SearchANNNearPoint_FindKNearstPoint(Vec3f(at.X(), at.Y(), at.Z()), nearest, distances,
                                                  2))
        return -1;
    return nearest[0] != x ? nearest[0] : nearest[1];
}

// The entry end of every edge in walking order, from end 0: each edge is entered through the
// end nearest the previous edge's exit. Empty when the walk meets an edge twice or its last
// exit does not lead back to end 0: the boundary is not one simple loop.
std::vector<int> WalkChain(const std::vector<gp_Pnt>& ends) {
    const int edgeCount = int(ends.size() / 2);
    ANNKdTree_Vexel_Base tree;
    channelmesh_internal::CreateANNKdTree(tree, ends, 30);
    std::vector<int> chain{0};
    std::vector<bool> visited(size_t(edgeCount), false);
    visited[0] = true;
    for (int i = 1; i < edgeCount; ++i) {
        const int exit = chain.back() ^ 1;
        const int next = NextEnd(tree, ends[size_t(exit)], exit);
        if (next < 0 || visited[size_t(next / 2)]) return {};
        visited[size_t(next / 2)] = true;
        chain.push_back(next);
    }
    const int exit = chain.back() ^ 1;
    if (NextEnd(tree, ends[size_t(exit)], exit) != 0) return {};
    return chain;
}

// Files the parameter of every restrict point whose nearest place on the boundary lies inside
// an edge under that edge; points nearest an edge end add nothing.
void AddRestrictParameters(const std::vector<ConnectorRestrictPoint>& points,
                           const CadMesherEdgeMap& edges, std::vector<SampledEdge>& sampled) {
    TopoDS_Compound boundary;
    TopoDS_Builder builder;
    builder.MakeCompound(boundary);
    for (int i = 1; i <= edges.Extent(); ++i) builder.Add(boundary, edges(i));
    for (const ConnectorRestrictPoint& p : points) {
        const TopoDS_Vertex vertex =
            BRepBuilderAPI_MakeVertex(gp_Pnt(p.Point[0], p.Point[1], p.Point[2])).Vertex();
        BRepExtrema_DistShapeShape distance(boundary, vertex);
        if (!distance.IsDone() || distance.NbSolution() < 1 ||
            distance.SupportTypeShape1(1) != BRepExtrema_IsOnEdge)
            continue;
        const int k = edges.FindIndex(distance.SupportOnShape1(1));
        if (k < 1) continue;
        double t = 0.0;
        distance.ParOnEdgeS1(1, t);
        sampled[size_t(k - 1)].params.push_back(t);
    }
}

// The polygon's points in chain order: an edge entered at its first end gives its sorted
// parameters but the last, one entered at its last end the same in reverse but the first, so
// that the next edge supplies the shared corner.
std::vector<gp_Pnt> SamplePolygon(const std::vector<int>& chain,
                                  const std::vector<SampledEdge>& sampled) {
    std::vector<gp_Pnt> points;
    for (int entry : chain) {
        const SampledEdge& edge = sampled[size_t(entry / 2)];
        const std::vector<double>& l = edge.params;
        if (entry % 2 == 0) {
            for (size_t j = 0; j + 1 < l.size(); ++j) points.push_back(edge.curve->Value(l[j]));
        } else {
            for (size_t j = l.size() - 1; j >= 1; --j) points.push_back(edge.curve->Value(l[j]));
        }
    }
    return points;
}

// A surface of the polygon's vertices and sides, the sides as the hole filler reads a hole:
// side j runs from vertex j to vertex j + 1, and the list goes backwards from the closing
// side.
CSurfaceData* PolygonSurface(const std::vector<gp_Pnt>& points, GSList*& sides) {
    auto* surface = new CSurfaceData();
    for (const gp_Pnt& p : points) {
        auto* v = new CVertexData(p.X(), p.Y(), p.Z());
        v->m_EdgeArray.reserve(2);
        surface->m_VertexArray.push_back(v);
    }
    const size_t m = points.size();
    for (size_t j = 0; j < m; ++j) {
        CVertexData* a = surface->m_VertexArray[j];
        CVertexData* b = surface->m_VertexArray[(j + 1) % m];
        auto* side = new CEdgeData(a, b);
        a->m_EdgeArray.push_back(side);
        b->m_EdgeArray.push_back(side);
        sides = g_slist_prepend(sides, side);
    }
    return surface;
}

}  // namespace

CSurfaceData* PipeMeshBuilder::TriangulateConnectorFromEdges(
    const TopoDS_Shape& shape, const std::vector<ConnectorRestrictPoint>& points) {
    // 1. The free boundary edges and their ends.
    CadMesherEdgeMap edges;
    CollectShapeFacesAndEdges(shape, edges);
    if (edges.Extent() == 0) return nullptr;
    std::vector<SampledEdge> sampled;
    std::vector<gp_Pnt> ends;
    if (!ReadEdges(edges, sampled, ends)) return nullptr;

    // 2. One loop through every edge, or nothing.
    const std::vector<int> chain = WalkChain(ends);
    if (chain.empty()) return nullptr;

    // 3. The restrict points on their edges, then the samples in chain order.
    AddRestrictParameters(points, edges, sampled);
    for (SampledEdge& edge : sampled) std::sort(edge.params.begin(), edge.params.end());
    const std::vector<gp_Pnt> polygon = SamplePolygon(chain, sampled);
    if (polygon.size() < 3) return nullptr;

    // 4. The polygon closed by ear cutting; we opened it, so the filler must not stop to ask.
    GSList* sides = nullptr;
    CSurfaceData* surface = PolygonSurface(polygon, sides);
    const std::vector<CVertexData*> vertices = surface->m_VertexArray;
    surface->UpdateHashTable(nullptr);
    GSList* made = nullptr;
    CDataProjectDFS_Algorithm().Fill_Triangle_With_Input_Main(sides, surface, made, false);
    g_slist_free(made);
    // The filler rebuilt the node vector from its faces; every sample stays the surface's own.
    surface->m_VertexArray = vertices;
    return surface;
}
