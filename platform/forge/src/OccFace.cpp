#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <gp_Lin.hxx>

#include "forge/ForgeMathPoint.h"
#include "forge/ForgeMathVector.h"
#include "internal/MathObjects.h"
#include "internal/OccGeometry.h"

namespace forge_internal {
namespace {

// Writes a model point and its (u, v) as five host values.
void WriteFive(const gp_Pnt& p, double u, double v, double scale, double* out) {
    WriteHostPoint(p, scale, out);
    out[3] = u * scale;
    out[4] = v * scale;
}

// Points that stand for a face when it is compared with another: its vertices, the middle of
// its edges and up to nine points inside it (triangle centres of its tessellation moved onto
// the face).
std::vector<gp_Pnt> FaceSamples(const OccTopology& topo, const OccFaceData& face) {
    std::vector<gp_Pnt> samples;
    for (int e : face.edges) {
        const OccEdgeData& edge = topo.edges[size_t(e)];
        samples.push_back(edge.curve->Value(0.5 * (edge.t0 + edge.t1)));
        for (int v : {edge.start, edge.end})
            if (v >= 0) samples.push_back(topo.vertices[size_t(v)].point);
    }
    const size_t triangles = face.triangles.size() / 9;
    const size_t step = std::max<size_t>(1, triangles / 9);
    for (size_t t = 0; t < triangles; t += step) {
        const float* c = &face.triangles[9 * t];
        const gp_Pnt centre((c[0] + c[3] + c[6]) / 3.0, (c[1] + c[4] + c[7]) / 3.0,
                            (c[2] + c[5] + c[8]) / 3.0);
        gp_Pnt onFace;
        double u, v;
        if (ClosestPointOnFace(topo, face, centre, &onFace, &u, &v)) samples.push_back(onFace);
    }
    return samples;
}

// True when every sample lies within tol of the face.
bool SamplesOnFace(const std::vector<gp_Pnt>& samples, const OccTopology& topo,
                   const OccFaceData& face, double tol) {
    for (const gp_Pnt& p : samples) {
        gp_Pnt nearest;
        double u, v;
        if (!ClosestPointOnFace(topo, face, p, &nearest, &u, &v) || p.Distance(nearest) > tol)
            return false;
    }
    return true;
}

}  // namespace

const OccFaceData& OccFace::Data() const { return Doc()->Topology().faces[size_t(Index())]; }

const std::vector<gp_Pnt>& OccFace::Samples() const {
    std::call_once(samplesOnce_, [this] { samples_ = FaceSamples(Doc()->Topology(), Data()); });
    return samples_;
}

bool OccFace::GetPersistKey(PersistKey* key) const {
    *key = {KEY_FACE, Data().body, Data().local};
    return true;
}

HRESULT OccFace::GetSense(VARIANT_BOOL* reversed) {
    if (!reversed) return E_POINTER;
    *reversed = ToVariantBool(Data().reversed);
    return S_OK;
}

HRESULT OccFace::GetSurface(IForgeSurface** surface) {
    return HandOut<IForgeSurface>(Doc()->Surface(Index()), surface);
}

HRESULT OccFace::GetBody(IForgeBody** body) {
    return HandOut<IForgeBody>(Doc()->Body(Data().body), body);
}

HRESULT OccFace::GetLoopCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(Data().loops.size());
    return S_OK;
}

HRESULT OccFace::GetLoops(LONG count, IForgeLoop** loops) {
    std::vector<OccLoop*> list;
    for (int l : Data().loops) list.push_back(Doc()->Loop(l));
    return FillList(list, count, loops);
}

HRESULT OccFace::EnumLoops(IForgeEnumLoops** loops) {
    std::vector<OccLoop*> list;
    for (int l : Data().loops) list.push_back(Doc()->Loop(l));
    return MakeEnum(list, loops);
}

HRESULT OccFace::GetEdgeCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(Data().edges.size());
    return S_OK;
}

HRESULT OccFace::GetEdges(LONG count, IForgeEdge** edges) {
    return FillList(Doc()->Edges(Data().edges), count, edges);
}

HRESULT OccFace::GetBox(double* box) {
    if (!box) return E_POINTER;
    const std::array<double, 6>& own = Data().box->Get(Data().face);
    for (int i = 0; i < 6; ++i) box[i] = own[size_t(i)] * Doc()->Scale();
    return S_OK;
}

HRESULT OccFace::GetEnclosingBox(double* box) {
    if (!box) return E_POINTER;
    return Guarded([&] {
        Bnd_Box enclosing;
        BRepBndLib::Add(Data().face, enclosing, false);
        if (enclosing.IsVoid()) return GetBox(box);
        enclosing.Get(box[0], box[1], box[2], box[3], box[4], box[5]);
        for (int i = 0; i < 6; ++i) box[i] *= Doc()->Scale();
        return S_OK;
    });
}

HRESULT OccFace::GetUVBounds(double* uv) {
    if (!uv) return E_POINTER;
    for (int i = 0; i < 4; ++i) uv[i] = Data().uv[i] * Doc()->Scale();
    return S_OK;
}

HRESULT OccFace::GetArea(double* area) {
    if (!area) return E_POINTER;
    return Guarded([&] {
        *area = Data().area->Get(Data().face) * Doc()->Scale() * Doc()->Scale();
        return S_OK;
    });
}

HRESULT OccFace::GetParametersAtPoint(const double* point, double* uv) {
    if (!point || !uv) return E_POINTER;
    return Guarded([&] {
        const double scale = Doc()->Scale();
        gp_Pnt foot;
        double u, v;
        if (!ProjectOnFaceSurface(Doc()->Topology(), Data(), ModelPoint(point, scale), &foot, &u,
                                  &v))
            return E_FAIL;
        uv[0] = u * scale;
        uv[1] = v * scale;
        return S_OK;
    });
}

HRESULT OccFace::ProjectPointOnSurface(const double* point, double* result) {
    if (!point || !result) return E_POINTER;
    return Guarded([&] {
        const double scale = Doc()->Scale();
        gp_Pnt foot;
        double u, v;
        if (!ProjectOnFaceSurface(Doc()->Topology(), Data(), ModelPoint(point, scale), &foot, &u,
                                  &v))
            return E_FAIL;
        WriteFive(foot, u, v, scale, result);
        return S_OK;
    });
}

HRESULT OccFace::GetClosestPoint(const double* point, double* result) {
    if (!point || !result) return E_POINTER;
    return Guarded([&] {
        const double scale = Doc()->Scale();
        gp_Pnt nearest;
        double u, v;
        if (!ClosestPointOnFace(Doc()->Topology(), Data(), ModelPoint(point, scale), &nearest, &u,
                                &v))
            return E_FAIL;
        WriteFive(nearest, u, v, scale, result);
        return S_OK;
    });
}

HRESULT OccFace::IntersectRay(IForgeMathPoint* origin, IForgeMathVector* direction,
                              IForgeMathPoint** hit) {
    if (!hit) return E_POINTER;
    *hit = nullptr;
    if (!origin || !direction) return E_POINTER;
    double o[3], d[3];
    if (FAILED(origin->GetCoordinates(o)) || FAILED(direction->GetCoordinates(d))) return E_FAIL;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0) || !std::isfinite(length)) return E_INVALIDARG;
    return Guarded([&] {
        const double scale = Doc()->Scale();
        const double tol = 1e-7;  // model units, as the face's own precision
        IntCurvesFace_Intersector intersector(Data().face, tol);
        const gp_Lin line(ModelPoint(o, scale), gp_Dir(d[0], d[1], d[2]));
        intersector.Perform(line, -tol, RealLast());
        if (!intersector.IsDone() || intersector.NbPnt() == 0) return S_FALSE;
        int best = 1;
        for (int i = 2; i <= intersector.NbPnt(); ++i)
            if (intersector.WParameter(i) < intersector.WParameter(best)) best = i;
        double xyz[3];
        WriteHostPoint(intersector.Pnt(best), scale, xyz);
        *hit = NewMathPoint(xyz);
        return S_OK;
    });
}

HRESULT OccFace::CompareWith(IForgeFace* other, double tolerance, LONG* result) {
    if (!result) return E_POINTER;
    const int otherIndex = Doc()->FaceIndexOf(other);
    if (otherIndex < 0) return E_INVALIDARG;
    if (!(tolerance >= 0)) return E_INVALIDARG;
    if (otherIndex == Index()) {
        *result = FORGE_FACES_COINCIDE;
        return S_OK;
    }
    return Guarded([&] {
        const OccTopology& topo = Doc()->Topology();
        const OccFaceData& mine = Data();
        const OccFaceData& theirs = topo.faces[size_t(otherIndex)];
        const double tol = tolerance / Doc()->Scale();
        const bool same = SamplesOnFace(Samples(), topo, theirs, tol) &&
                          SamplesOnFace(Doc()->Face(otherIndex)->Samples(), topo, mine, tol);
        *result = same ? FORGE_FACES_COINCIDE : FORGE_FACES_DIFFER;
        return S_OK;
    });
}

HRESULT OccFace::GetTessellationTriangleCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(Data().triangles.size() / 9);
    return S_OK;
}

HRESULT OccFace::GetTessellationTriangles(LONG count, float* xyz) {
    if (count < 0 || size_t(count) > Data().triangles.size() / 9) return E_INVALIDARG;
    if (count > 0 && !xyz) return E_POINTER;
    const double scale = Doc()->Scale();
    for (size_t i = 0; i < size_t(count) * 9; ++i) xyz[i] = float(Data().triangles[i] * scale);
    return S_OK;
}

}  // namespace forge_internal
