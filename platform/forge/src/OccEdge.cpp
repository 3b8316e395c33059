// Edges, their curves, vertices, loops and coedges of the Open CASCADE document.
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <cmath>
#include <cstring>

#include "internal/OccGeometry.h"

namespace forge_internal {

// --- edges -------------------------------------------------------------------------------

const OccEdgeData& OccEdge::Data() const { return Doc()->Topology().edges[size_t(Index())]; }

bool OccEdge::GetPersistKey(PersistKey* key) const {
    *key = {KEY_EDGE, Data().body, Data().local};
    return true;
}

HRESULT OccEdge::GetSenseOnFace(IForgeFace* face, VARIANT_BOOL* sense) {
    if (!sense) return E_POINTER;
    const int f = Doc()->FaceIndexOf(face);
    const OccTopology& topo = Doc()->Topology();
    for (int c : Data().coedges) {
        const OccCoEdgeData& coedge = topo.coedges[size_t(c)];
        if (topo.loops[size_t(coedge.loop)].face == f) {
            *sense = ToVariantBool(coedge.sense);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT OccEdge::GetCurve(IForgeCurve** curve) {
    return HandOut<IForgeCurve>(Doc()->Curve(Index()), curve);
}

HRESULT OccEdge::GetStartVertex(IForgeVertex** vertex) {
    const int v = Data().start;
    return HandOut<IForgeVertex>(v < 0 ? nullptr : Doc()->Vertex(v), vertex);
}

HRESULT OccEdge::GetEndVertex(IForgeVertex** vertex) {
    const int v = Data().end;
    return HandOut<IForgeVertex>(v < 0 ? nullptr : Doc()->Vertex(v), vertex);
}

HRESULT OccEdge::GetTwoAdjacentFaces(IForgeFace** first, IForgeFace** second) {
    if (!first || !second) return E_POINTER;
    const auto& faces = Data().faces;
    HandOut<IForgeFace>(faces.size() > 0 ? Doc()->Face(faces[0]) : nullptr, first);
    HandOut<IForgeFace>(faces.size() > 1 ? Doc()->Face(faces[1]) : nullptr, second);
    return S_OK;
}

HRESULT OccEdge::GetCurveParams(double* record) {
    if (!record) return E_POINTER;
    return Guarded([&] {
        const OccEdgeData& edge = Data();
        const double scale = Doc()->Scale();
        std::memset(record, 0, sizeof(double) * FORGE_CURVE_RECORD_SIZE);
        WriteHostPoint(edge.curve->Value(edge.t0), scale, record);
        WriteHostPoint(edge.curve->Value(edge.t1), scale, record + 3);
        record[6] = edge.t0 * scale;
        record[7] = edge.t1 * scale;
        const int16_t sense = 1;  // the edge runs along its curve
        std::memcpy(reinterpret_cast<BYTE*>(record) + FORGE_CURVE_SENSE_BYTE, &sense, 2);
        return S_OK;
    });
}

HRESULT OccEdge::Evaluate(double t, LONG derivatives, double* values) {
    return EvaluateCurveToHost(Data().curve, t, derivatives, Doc()->Topology(), values);
}

HRESULT OccEdge::GetClosestPoint(const double* point, double* result) {
    if (!point || !result) return E_POINTER;
    return Guarded([&] {
        const OccEdgeData& edge = Data();
        const double scale = Doc()->Scale();
        gp_Pnt nearest;
        double t;
        if (!ClosestPointOnCurve(edge.curve, edge.t0, edge.t1, ModelPoint(point, scale), &nearest,
                                 &t))
            return E_FAIL;
        WriteHostPoint(nearest, scale, result);
        result[3] = t * scale;
        return S_OK;
    });
}

HRESULT OccEdge::GetParametersOnFace(IForgeFace* face, double t, double* uv) {
    if (!uv) return E_POINTER;
    const int f = Doc()->FaceIndexOf(face);
    const OccTopology& topo = Doc()->Topology();
    const OccCoEdgeData* use = nullptr;
    for (int c : Data().coedges) {
        const OccCoEdgeData& coedge = topo.coedges[size_t(c)];
        if (topo.loops[size_t(coedge.loop)].face != f) continue;
        if (use != nullptr) return S_FALSE;  // the face meets the edge twice
        use = &coedge;
    }
    if (use == nullptr) return E_INVALIDARG;
    const OccEdgeData& edge = Data();
    const double scale = Doc()->Scale();
    // The host parameter comes back from metres with a rounding: ends within it are the ends.
    const double slack = 1e-9 * (edge.t1 - edge.t0);
    const double at = t / scale;
    if (use->pcurve.IsNull() || !(at >= edge.t0 - slack && at <= edge.t1 + slack)) return S_FALSE;
    return Guarded([&] {
        const gp_Pnt2d p = use->pcurve->Value(std::min(std::max(at, edge.t0), edge.t1));
        uv[0] = p.X() * scale;
        uv[1] = p.Y() * scale;
        return S_OK;
    });
}

// --- curves ------------------------------------------------------------------------------

HRESULT OccCurve::GetLength(double t0, double t1, double* length) {
    if (!length) return E_POINTER;
    return Guarded([&] {
        const double scale = doc_->Scale();
        GeomAdaptor_Curve adaptor(doc_->Topology().edges[size_t(edge_)].curve);
        const double a = std::min(t0, t1) / scale, b = std::max(t0, t1) / scale;
        *length = a == b ? 0.0 : GCPnts_AbscissaPoint::Length(adaptor, a, b) * scale;
        return S_OK;
    });
}

HRESULT OccCurve::Evaluate(double t, LONG derivatives, double* values) {
    return EvaluateCurveToHost(doc_->Topology().edges[size_t(edge_)].curve, t, derivatives,
                               doc_->Topology(), values);
}

HRESULT OccCurve::GetClosestPoint(const double* point, double* result) {
    if (!point || !result) return E_POINTER;
    return Guarded([&] {
        const OccEdgeData& edge = doc_->Topology().edges[size_t(edge_)];
        const double scale = doc_->Scale();
        const gp_Pnt p = ModelPoint(point, scale);
        GeomAPI_ProjectPointOnCurve projection(p, edge.curve);
        gp_Pnt nearest;
        double t;
        if (projection.NbPoints() > 0) {
            t = projection.LowerDistanceParameter();
            nearest = projection.NearestPoint();
        } else if (!ClosestPointOnCurve(edge.curve, edge.t0, edge.t1, p, &nearest, &t)) {
            return E_FAIL;
        }
        WriteHostPoint(nearest, scale, result);
        result[3] = t * scale;
        return S_OK;
    });
}

// --- vertices ----------------------------------------------------------------------------

bool OccVertex::GetPersistKey(PersistKey* key) const {
    const OccVertexData& vertex = Doc()->Topology().vertices[size_t(Index())];
    *key = {KEY_VERTEX, vertex.body, vertex.local};
    return true;
}

HRESULT OccVertex::GetPoint(double* xyz) {
    if (!xyz) return E_POINTER;
    WriteHostPoint(Doc()->Topology().vertices[size_t(Index())].point, Doc()->Scale(), xyz);
    return S_OK;
}

HRESULT OccVertex::GetAdjacentFaceCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(Doc()->Topology().vertices[size_t(Index())].faces.size());
    return S_OK;
}

HRESULT OccVertex::GetAdjacentFaces(LONG count, IForgeFace** faces) {
    return FillList(Doc()->Faces(Doc()->Topology().vertices[size_t(Index())].faces), count, faces);
}

// --- loops and coedges -------------------------------------------------------------------

std::vector<OccCoEdge*> OccLoop::CoEdges() const {
    std::vector<OccCoEdge*> list;
    for (int c : doc_->Topology().loops[size_t(index_)].coedges) list.push_back(doc_->CoEdge(c));
    return list;
}

HRESULT OccLoop::IsOuter(VARIANT_BOOL* outer) {
    if (!outer) return E_POINTER;
    *outer = ToVariantBool(doc_->Topology().loops[size_t(index_)].outer);
    return S_OK;
}

HRESULT OccLoop::GetFace(IForgeFace** face) {
    return HandOut<IForgeFace>(doc_->Face(doc_->Topology().loops[size_t(index_)].face), face);
}

HRESULT OccLoop::GetCoEdgeCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(doc_->Topology().loops[size_t(index_)].coedges.size());
    return S_OK;
}

HRESULT OccLoop::GetCoEdges(LONG count, IForgeCoEdge** coedges) {
    return FillList(CoEdges(), count, coedges);
}

HRESULT OccLoop::EnumCoEdges(IForgeEnumCoEdges** coedges) { return MakeEnum(CoEdges(), coedges); }

HRESULT OccLoop::GetEdgeCount(LONG* count) { return GetCoEdgeCount(count); }

HRESULT OccLoop::GetEdges(LONG count, IForgeEdge** edges) {
    std::vector<int> indices;
    for (int c : doc_->Topology().loops[size_t(index_)].coedges)
        indices.push_back(doc_->Topology().coedges[size_t(c)].edge);
    return FillList(doc_->Edges(indices), count, edges);
}

HRESULT OccCoEdge::GetEdge(IForgeEdge** edge) {
    return HandOut<IForgeEdge>(doc_->Edge(doc_->Topology().coedges[size_t(index_)].edge), edge);
}

HRESULT OccCoEdge::GetLoop(IForgeLoop** loop) {
    return HandOut<IForgeLoop>(doc_->Loop(doc_->Topology().coedges[size_t(index_)].loop), loop);
}

HRESULT OccCoEdge::GetSense(VARIANT_BOOL* sense) {
    if (!sense) return E_POINTER;
    *sense = ToVariantBool(doc_->Topology().coedges[size_t(index_)].sense);
    return S_OK;
}

}  // namespace forge_internal
