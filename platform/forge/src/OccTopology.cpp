// Building the topology tables of an Open CASCADE document.
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <cmath>

#include "internal/OccModel.h"

namespace forge_internal {
namespace {

// The bodies of a shape: its solids, then shells outside solids, then faces outside shells.
std::vector<TopoDS_Shape> BodyShapes(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> bodies;
    for (TopExp_Explorer x(shape, TopAbs_SOLID); x.More(); x.Next()) bodies.push_back(x.Current());
    for (TopExp_Explorer x(shape, TopAbs_SHELL, TopAbs_SOLID); x.More(); x.Next())
        bodies.push_back(x.Current());
    for (TopExp_Explorer x(shape, TopAbs_FACE, TopAbs_SHELL); x.More(); x.Next())
        bodies.push_back(x.Current());
    return bodies;
}

// The surface without rectangular trims: the trim keeps the parameters, and the host gives the
// whole surface with its periodicity and unbounded sides.
Handle(Geom_Surface) BareSurface(Handle(Geom_Surface) surface) {
    while (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface))
        surface = trimmed->BasisSurface();
    return surface;
}

// The face's triangles in model coordinates, turned with the face's orientation.
std::vector<float> FaceTriangles(const TopoDS_Face& face) {
    std::vector<float> out;
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
    if (mesh.IsNull()) return out;
    const gp_Trsf trsf = location.Transformation();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    out.reserve(size_t(mesh->NbTriangles()) * 9);
    for (int i = 1; i <= mesh->NbTriangles(); ++i) {
        int n[3];
        mesh->Triangle(i).Get(n[0], n[1], n[2]);
        if (reversed) std::swap(n[1], n[2]);
        for (int k = 0; k < 3; ++k) {
            const gp_Pnt p = mesh->Node(n[k]).Transformed(trsf);
            out.push_back(float(p.X()));
            out.push_back(float(p.Y()));
            out.push_back(float(p.Z()));
        }
    }
    return out;
}

// Samples along an edge at which its parameter curve is held against its 3D curve.
constexpr int kPCurveChecks = 16;

// The edge's parameter curve on the face when it follows the edge's curve: over the edge's
// own parameter range, and at every sample within the largest tolerance the file gives the
// edge and its ends (files often give an edge less than the real gap of its curves, which its
// vertices' tolerances cover; a curve a period off or on another parameterisation misses by
// the part's size). Null otherwise, and for a seam, whose two curves one (edge, face)
// question cannot tell apart.
opencascade::handle<Geom2d_Curve> FollowingPCurve(const TopoDS_Edge& edge, const OccFaceData& face,
                                                  const OccEdgeData& data) {
    if (data.curve.IsNull() || face.surface.IsNull()) return nullptr;
    try {
        if (BRep_Tool::IsClosed(edge, face.face)) return nullptr;
        double a = 0, b = 0;
        Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face.face, a, b);
        const double slack =
            Precision::PConfusion() * (1 + std::max(std::abs(data.t0), std::abs(data.t1)));
        if (pcurve.IsNull() || std::abs(a - data.t0) > slack || std::abs(b - data.t1) > slack)
            return nullptr;
        double tol = BRep_Tool::Tolerance(edge);
        TopoDS_Vertex first, last;
        TopExp::Vertices(edge, first, last);
        for (const TopoDS_Vertex& v : {first, last})
            if (!v.IsNull()) tol = std::max(tol, BRep_Tool::Tolerance(v));
        for (int i = 0; i <= kPCurveChecks; ++i) {
            const double t = data.t0 + (data.t1 - data.t0) * i / kPCurveChecks;
            const gp_Pnt2d uv = pcurve->Value(t);
            if (!(face.surface->Value(uv.X(), uv.Y()).Distance(data.curve->Value(t)) <= tol))
                return nullptr;
        }
        return pcurve;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

// Builds the tables of one body.
class BodyBuilder {
public:
    BodyBuilder(OccTopology& topo, int body) : topo_(topo), body_(body) {}

    void Build(const TopoDS_Shape& shape) {
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(shape, TopAbs_FACE, faces);
        for (int i = 1; i <= faces.Extent(); ++i) AddFace(TopoDS::Face(faces(i)));
        FinishEdges();
    }

private:
    void AddFace(const TopoDS_Face& face) {
        const int f = int(topo_.faces.size());
        topo_.faces.emplace_back();
        OccFaceData& data = topo_.faces.back();
        data.face = face;
        data.surface = BareSurface(BRep_Tool::Surface(face));
        data.body = body_;
        data.local = int(Body().faces.size());
        data.reversed = face.Orientation() == TopAbs_REVERSED;
        BRepTools::UVBounds(face, data.uv[0], data.uv[1], data.uv[2], data.uv[3]);
        data.triangles = FaceTriangles(face);
        Body().faces.push_back(f);

        const TopoDS_Wire outer = BRepTools::OuterWire(face);
        if (!outer.IsNull())
            AddLoop(f, TopoDS::Wire(outer.Oriented(WireOrientation(face, outer))), true);
        for (TopExp_Explorer x(face, TopAbs_WIRE); x.More(); x.Next())
            if (!x.Current().IsSame(outer)) AddLoop(f, TopoDS::Wire(x.Current()), false);
    }

    // The orientation a wire has when met inside the face (OuterWire gives it bare).
    static TopAbs_Orientation WireOrientation(const TopoDS_Face& face, const TopoDS_Wire& wire) {
        for (TopExp_Explorer x(face, TopAbs_WIRE); x.More(); x.Next())
            if (x.Current().IsSame(wire)) return x.Current().Orientation();
        return wire.Orientation();
    }

    void AddLoop(int f, const TopoDS_Wire& wire, bool outer) {
        const int l = int(topo_.loops.size());
        topo_.loops.push_back({f, outer, {}});
        for (BRepTools_WireExplorer x(wire, topo_.faces[size_t(f)].face); x.More(); x.Next()) {
            const TopoDS_Edge& edge = x.Current();
            if (BRep_Tool::Degenerated(edge)) continue;  // the host has no edges of no length
            const int e = EdgeIndex(edge);
            const int c = int(topo_.coedges.size());
            topo_.coedges.push_back(
                {l, e, edge.Orientation() != TopAbs_REVERSED,
                 FollowingPCurve(edge, topo_.faces[size_t(f)], topo_.edges[size_t(e)])});
            topo_.loops[size_t(l)].coedges.push_back(c);
            OccEdgeData& data = topo_.edges[size_t(e)];
            data.coedges.push_back(c);
            if (std::find(data.faces.begin(), data.faces.end(), f) == data.faces.end())
                data.faces.push_back(f);
            auto& faceEdges = topo_.faces[size_t(f)].edges;
            if (std::find(faceEdges.begin(), faceEdges.end(), e) == faceEdges.end())
                faceEdges.push_back(e);
        }
        topo_.faces[size_t(f)].loops.push_back(l);
    }

    // The table index of an edge of this body, made on first sight.
    int EdgeIndex(const TopoDS_Edge& edge) {
        const int known = edgeMap_.FindIndex(edge);
        if (known > 0) return edgeOffset_ + known - 1;
        edgeMap_.Add(edge);
        OccEdgeData data;
        data.edge = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
        data.curve = BRep_Tool::Curve(data.edge, data.t0, data.t1);
        data.body = body_;
        data.local = int(Body().edges.size());
        TopoDS_Vertex first, last;
        TopExp::Vertices(data.edge, first, last);
        if (!first.IsNull() && !last.IsNull() && !first.IsSame(last)) {
            data.start = VertexIndex(first);
            data.end = VertexIndex(last);
        }
        const int e = int(topo_.edges.size());
        topo_.edges.push_back(std::move(data));
        Body().edges.push_back(e);
        return e;
    }

    int VertexIndex(const TopoDS_Vertex& vertex) {
        const int known = vertexMap_.FindIndex(vertex);
        if (known > 0) return vertexOffset_ + known - 1;
        vertexMap_.Add(vertex);
        OccVertexData data;
        data.point = BRep_Tool::Pnt(vertex);
        data.body = body_;
        data.local = int(Body().vertices.size());
        topo_.vertices.push_back(data);
        Body().vertices.push_back(int(topo_.vertices.size()) - 1);
        return int(topo_.vertices.size()) - 1;
    }

    // Vertex faces and the open-edge count, once all faces are in.
    void FinishEdges() {
        for (int e : Body().edges) {
            const OccEdgeData& edge = topo_.edges[size_t(e)];
            if (edge.coedges.size() == 1) ++Body().openEdges;
            for (int v : {edge.start, edge.end}) {
                if (v < 0) continue;
                auto& faces = topo_.vertices[size_t(v)].faces;
                for (int f : edge.faces)
                    if (std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
            }
        }
    }

    OccBodyData& Body() { return topo_.bodies[size_t(body_)]; }

    OccTopology& topo_;
    int body_;
    TopTools_IndexedMapOfShape edgeMap_, vertexMap_;
    int edgeOffset_ = int(topo_.edges.size());
    int vertexOffset_ = int(topo_.vertices.size());
};

}  // namespace

OccTopology BuildOccTopology(const TopoDS_Shape& shape, double scale) {
    OccTopology topo;
    topo.scale = scale;
    for (int k = 0; k <= kMaxDerivativeOrder; ++k) topo.factors[k] = std::pow(scale, 1.0 - k);
    const std::vector<TopoDS_Shape> bodies = BodyShapes(shape);
    topo.bodies.resize(bodies.size());
    for (size_t b = 0; b < bodies.size(); ++b) BodyBuilder(topo, int(b)).Build(bodies[b]);
    return topo;
}

}  // namespace forge_internal
