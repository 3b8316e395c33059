#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "internal/OccGeometry.h"
#include "internal/SoleUser.h"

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

// The point and the derivatives d^(i+j)/du^i dv^j, i, j <= 3, of one evaluation (model units).
struct SurfaceDerivatives {
    gp_Pnt point;
    gp_Vec at[4][4];
};

// The derivatives up to (nu, nv) at (u, v), with the first ones always (the normal needs them):
// one D1, D2 or D3 call gives every triple up to total order 3, so that a B-spline locates its
// span and evaluates its basis once; only the triples of higher total order take a DN each.
template <class Evaluator>
SurfaceDerivatives EvaluateDerivatives(const Evaluator& surface, double u, double v, int nu,
                                       int nv) {
    SurfaceDerivatives d;
    gp_Vec(&a)[4][4] = d.at;
    const int order = std::min(std::max(nu + nv, 1), 3);
    if (order == 1) {
        surface.D1(u, v, d.point, a[1][0], a[0][1]);
    } else if (order == 2) {
        surface.D2(u, v, d.point, a[1][0], a[0][1], a[2][0], a[0][2], a[1][1]);
    } else {
        surface.D3(u, v, d.point, a[1][0], a[0][1], a[2][0], a[0][2], a[1][1], a[3][0], a[0][3],
                   a[2][1], a[1][2]);
    }
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i)
            if (i + j > order) a[i][j] = surface.DN(u, v, i, j);
    return d;
}

// The evaluators of one thread. A GeomAdaptor_Surface keeps the polynomial of the B-spline span
// it evaluated last (and of a swept surface's basis curve), so that the mesher's many
// evaluations in one span skip the span search and the basis functions; it writes that cache
// on every evaluation, hence one per thread. A thread meshes one face at a time but meets its
// neighbours along shared edges: a few slots, reused in turn. Each slot holds its surface, so
// that the address it is found by cannot be taken by another surface while it is there.
class SurfaceEvaluators {
public:
    const GeomAdaptor_Surface& For(const Handle(Geom_Surface) & surface) {
        for (const Slot& slot : slots_)
            if (slot.surface == surface) return *slot.adaptor;
        auto adaptor = std::make_unique<GeomAdaptor_Surface>(surface);
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % kSlots;
        slot.adaptor = std::move(adaptor);
        slot.surface = surface;
        return *slot.adaptor;
    }

private:
    static constexpr size_t kSlots = 4;
    struct Slot {
        Handle(Geom_Surface) surface;
        std::unique_ptr<GeomAdaptor_Surface> adaptor;
    };
    std::array<Slot, kSlots> slots_;
    size_t next_ = 0;
};

// The last second-order evaluation of one thread. The mesher asks for the second derivatives
// at a point in three rectangles of total order 2, (1, 1), (2, 0) and (0, 2), one after the
// other: one evaluation answers all three, and gives each exactly what its own would give.
class LastSecondOrder {
public:
    const SurfaceDerivatives* Find(const Handle(Geom_Surface) & surface, double u, double v) const {
        return surface.get() == surface_.get() && u == u_ && v == v_ ? &d_ : nullptr;
    }
    void Keep(const Handle(Geom_Surface) & surface, double u, double v,
              const SurfaceDerivatives& d) {
        surface_ = surface;
        u_ = u;
        v_ = v;
        d_ = d;
    }

private:
    Handle(Geom_Surface) surface_;  // held, so that its address names no other surface
    double u_ = 0, v_ = 0;
    SurfaceDerivatives d_;
};

// The evaluators one thread keeps for one document's surfaces.
struct SurfaceEvaluations {
    SurfaceEvaluators adaptors;
    LastSecondOrder last;
    SoleUser user;  // one thread at a time in the adaptors
};

namespace {

// The derivatives of EvaluateDerivatives. An elementary surface evaluates in closed form, where
// an adaptor would only pass it on and keeping an answer would cost about as much as making it;
// for other surfaces a second-order answer is taken from the thread's last when it was at the
// same point of the same surface.
SurfaceDerivatives Derivatives(const OccTopology& topo, const Handle(Geom_Surface) & surface,
                               double u, double v, int nu, int nv) {
    if (surface->IsKind(STANDARD_TYPE(Geom_ElementarySurface)))
        return EvaluateDerivatives(*surface, u, v, nu, nv);
    SurfaceEvaluations& mine = topo.evaluations->Mine();
    const SoleUser::Use one(mine.user, "surface evaluator");
    const GeomAdaptor_Surface& adaptor = mine.adaptors.For(surface);
    if (nu + nv != 2) return EvaluateDerivatives(adaptor, u, v, nu, nv);
    LastSecondOrder& last = mine.last;
    if (const SurfaceDerivatives* kept = last.Find(surface, u, v)) return *kept;
    const SurfaceDerivatives d = EvaluateDerivatives(adaptor, u, v, nu, nv);
    last.Keep(surface, u, v, d);
    return d;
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
        const SurfaceDerivatives d =
            Derivatives(doc_->Topology(), surface, mu, mv, int(nu), int(nv));
        // Triple (i, j) at position j (nu + 1) + i; a derivative of order k in host units is
        // the model's times scale^(1 - k).
        for (LONG j = 0; j <= nv; ++j) {
            for (LONG i = 0; i <= nu; ++i) {
                double* out = values + 3 * (j * (nu + 1) + i);
                if (i == 0 && j == 0) {
                    WriteHostPoint(d.point, scale, out);
                    continue;
                }
                const gp_Vec& dij = d.at[i][j];
                const double factor = doc_->Topology().factors[i + j];
                out[0] = dij.X() * factor;
                out[1] = dij.Y() * factor;
                out[2] = dij.Z() * factor;
            }
        }
        const gp_Vec n = d.at[1][0].Crossed(d.at[0][1]);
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
