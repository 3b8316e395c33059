#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>
#include <cmath>
#include <limits>

#include "internal/OccGeometry.h"

namespace forge_internal {
namespace {

// The kind codes of a surface: its own kind, then those of the surface an offset is built on.
std::vector<LONG> KindCodes(Handle(Geom_Surface) surface) {
    std::vector<LONG> codes;
    while (!surface.IsNull()) {
        if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
            surface = trimmed->BasisSurface();
            continue;
        }
        if (auto offset = Handle(Geom_OffsetSurface)::DownCast(surface)) {
            codes.push_back(FORGE_SURF_OFFSET);
            surface = offset->BasisSurface();
            continue;
        }
        if (surface->IsKind(STANDARD_TYPE(Geom_Plane)))
            codes.push_back(FORGE_SURF_PLANE);
        else if (surface->IsKind(STANDARD_TYPE(Geom_CylindricalSurface)))
            codes.push_back(FORGE_SURF_CYLINDER);
        else if (surface->IsKind(STANDARD_TYPE(Geom_ConicalSurface)))
            codes.push_back(FORGE_SURF_CONE);
        else if (surface->IsKind(STANDARD_TYPE(Geom_SphericalSurface)))
            codes.push_back(FORGE_SURF_SPHERE);
        else if (surface->IsKind(STANDARD_TYPE(Geom_ToroidalSurface)))
            codes.push_back(FORGE_SURF_TORUS);
        else if (surface->IsKind(STANDARD_TYPE(Geom_BSplineSurface)) ||
                 surface->IsKind(STANDARD_TYPE(Geom_BezierSurface)))
            codes.push_back(FORGE_SURF_BSPLINE);
        else if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfRevolution)))
            codes.push_back(FORGE_SURF_REVOLUTION);
        else if (surface->IsKind(STANDARD_TYPE(Geom_SurfaceOfLinearExtrusion)))
            codes.push_back(FORGE_SURF_EXTRUSION);
        else
            codes.push_back(FORGE_SURF_OTHER);
        break;
    }
    return codes;
}

// One bound of the parameterisation: its host value and kind.
void SetBound(double value, bool isMax, double scale, double* out, LONG* kind) {
    if (Precision::IsInfinite(value)) {
        *out = isMax ? std::numeric_limits<double>::infinity()
                     : -std::numeric_limits<double>::infinity();
        *kind = FORGE_BOUND_UNBOUNDED;
    } else {
        *out = value * scale;
        *kind = FORGE_BOUND_FINITE;
    }
}

}  // namespace

HRESULT OccSurface::GetParameterization(ForgeSurfaceParameterization* record) {
    if (!record) return E_POINTER;
    return Guarded([&] {
        const Handle(Geom_Surface)& surface = doc_->Topology().faces[size_t(face_)].surface;
        const double scale = doc_->Scale();
        *record = ForgeSurfaceParameterization{};
        double b[4];
        surface->Bounds(b[0], b[1], b[2], b[3]);
        for (int i = 0; i < 4; ++i)
            SetBound(b[i], i % 2 == 1, scale, &record->bounds[i], &record->boundKinds[i]);
        if (surface->IsUPeriodic())
            record->uProperties[record->uPropertyCount++] = FORGE_PARAM_PERIODIC;
        else if (surface->IsUClosed())
            record->uProperties[record->uPropertyCount++] = FORGE_PARAM_CLOSED;
        if (surface->IsVPeriodic())
            record->vProperties[record->vPropertyCount++] = FORGE_PARAM_PERIODIC;
        else if (surface->IsVClosed())
            record->vProperties[record->vPropertyCount++] = FORGE_PARAM_CLOSED;
        return S_OK;
    });
}

HRESULT OccSurface::Evaluate(double u, double v, LONG nu, LONG nv, double* values) {
    if (!values) return E_POINTER;
    if (nu < 0 || nv < 0 || nu > 3 || nv > 3) return E_INVALIDARG;
    return Guarded([&] {
        const Handle(Geom_Surface)& surface = doc_->Topology().faces[size_t(face_)].surface;
        const double scale = doc_->Scale();
        const double mu = u / scale, mv = v / scale;
        // Triple (i, j) at position j (nu + 1) + i; a derivative of order k in host units is
        // the model's times scale^(1 - k).
        for (LONG j = 0; j <= nv; ++j) {
            for (LONG i = 0; i <= nu; ++i) {
                double* out = values + 3 * (j * (nu + 1) + i);
                if (i == 0 && j == 0) {
                    WriteHostPoint(surface->Value(mu, mv), scale, out);
                    continue;
                }
                const gp_Vec d = surface->DN(mu, mv, i, j);
                const double factor = doc_->Topology().factors[i + j];
                out[0] = d.X() * factor;
                out[1] = d.Y() * factor;
                out[2] = d.Z() * factor;
            }
        }
        gp_Pnt p;
        gp_Vec du, dv;
        surface->D1(mu, mv, p, du, dv);
        const gp_Vec n = du.Crossed(dv);
        const double length = n.Magnitude();
        double* normal = values + 3 * (nu + 1) * (nv + 1);
        for (int k = 0; k < 3; ++k)
            normal[k] = length > gp::Resolution() ? n.Coord(k + 1) / length : 0.0;
        return S_OK;
    });
}

HRESULT OccSurface::GetKindCodeCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = LONG(KindCodes(doc_->Topology().faces[size_t(face_)].surface).size());
    return S_OK;
}

HRESULT OccSurface::GetKindCode(LONG index, LONG* code) {
    if (!code) return E_POINTER;
    const std::vector<LONG> codes = KindCodes(doc_->Topology().faces[size_t(face_)].surface);
    if (index < 0 || size_t(index) >= codes.size()) return DISP_E_BADINDEX;
    *code = codes[size_t(index)];
    return S_OK;
}

}  // namespace forge_internal
