#include "internal/OccGeometry.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <cmath>
#include <cstdint>

namespace forge_internal {
namespace {

// Moves a parameter of a periodic direction by whole periods to the place nearest to the
// face's range [lo, hi].
double IntoRange(double x, double lo, double hi, double period) {
    if (!(period > 0)) return x;
    const double mid = 0.5 * (lo + hi);
    const double shifted = x - period * std::round((x - mid) / period);
    // Both ends of the range are the same place on a full period: keep the value inside.
    if (shifted < lo && shifted + period <= hi + 1e-12 * period) return shifted + period;
    if (shifted > hi && shifted - period >= lo - 1e-12 * period) return shifted - period;
    return shifted;
}

// Projectors of one thread, one per recently used surface and range. Setting a projector up
// samples the surface on a grid, which costs far more than a projection; the mesher projects
// run after run of points onto the face it is meshing, so a few slots per thread keep almost
// every setup. Each slot holds its surface, so a surface's address is never reused while a
// slot names it.
class ProjectorCache {
public:
    // The projector of the surface over [u0, u1] x [v0, v1], set up on first use.
    GeomAPI_ProjectPointOnSurf& Get(const Handle(Geom_Surface) & surface, double u0, double u1,
                                    double v0, double v1) {
        Slot* chosen = &slots_[0];
        for (Slot& slot : slots_) {
            if (slot.surface == surface && slot.range[0] == u0 && slot.range[1] == u1 &&
                slot.range[2] == v0 && slot.range[3] == v1) {
                slot.used = ++clock_;
                return slot.projector;
            }
            if (slot.used < chosen->used) chosen = &slot;
        }
        // The least recently used slot takes the new surface; it names the surface only once
        // its projector is set up, so a setup that throws leaves no half-made slot behind.
        chosen->surface.Nullify();
        chosen->projector.Init(surface, u0, u1, v0, v1);
        chosen->surface = surface;
        chosen->range[0] = u0;
        chosen->range[1] = u1;
        chosen->range[2] = v0;
        chosen->range[3] = v1;
        chosen->used = ++clock_;
        return chosen->projector;
    }

private:
    static constexpr int kSlots = 8;
    struct Slot {
        Handle(Geom_Surface) surface;
        double range[4] = {0, 0, 0, 0};
        uint64_t used = 0;
        GeomAPI_ProjectPointOnSurf projector;
    };
    Slot slots_[kSlots];
    uint64_t clock_ = 0;
};

// (u, v) of p by the surface's own projection over the face's range widened by a tenth on
// each side, which keeps the answer on the face's sheet of a periodic surface.
bool ProjectNearFace(const OccFaceData& face, const gp_Pnt& p, double* u, double* v) {
    thread_local ProjectorCache cache;
    const double du = 0.1 * (face.uv[1] - face.uv[0]), dv = 0.1 * (face.uv[3] - face.uv[2]);
    GeomAPI_ProjectPointOnSurf& projection =
        cache.Get(face.surface, face.uv[0] - du, face.uv[1] + du, face.uv[2] - dv, face.uv[3] + dv);
    projection.Perform(p);
    if (!projection.IsDone() || projection.NbPoints() == 0) return false;
    projection.LowerDistanceParameters(*u, *v);
    return true;
}

}  // namespace

double DerivativeFactor(double scale, int k) {
    // Evaluations ask for these with the same scale call after call, and pow costs as much as
    // evaluating a plane: keep the factors of the last scale per thread.
    thread_local double last = std::nan("");
    thread_local double factors[kMaxDerivativeOrder + 1];
    if (scale != last) {
        for (int i = 0; i <= kMaxDerivativeOrder; ++i)
            factors[i] = std::pow(scale, 1.0 - double(i));
        last = scale;
    }
    return factors[k];
}

bool ProjectOnFaceSurface(const OccFaceData& face, const gp_Pnt& p, gp_Pnt* foot, double* u,
                          double* v) {
    if (!ProjectNearFace(face, p, u, v)) {
        GeomAPI_ProjectPointOnSurf projection(p, face.surface);
        if (projection.IsDone() && projection.NbPoints() > 0) {
            projection.LowerDistanceParameters(*u, *v);
        } else {
            // Near singular points the extremum search may give nothing; the healing
            // library's inversion always answers.
            ShapeAnalysis_Surface analysis(face.surface);
            const gp_Pnt2d uv = analysis.ValueOfUV(p, 1e-9);
            *u = uv.X();
            *v = uv.Y();
        }
    }
    if (face.surface->IsUPeriodic())
        *u = IntoRange(*u, face.uv[0], face.uv[1], face.surface->UPeriod());
    if (face.surface->IsVPeriodic())
        *v = IntoRange(*v, face.uv[2], face.uv[3], face.surface->VPeriod());
    *foot = face.surface->Value(*u, *v);
    return true;
}

bool ClosestPointOnFace(const OccFaceData& face, const gp_Pnt& p, gp_Pnt* nearest, double* u,
                        double* v) {
    BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), face.face);
    if (!distance.IsDone() || distance.NbSolution() == 0) return false;
    *nearest = distance.PointOnShape2(1);
    if (distance.SupportTypeShape2(1) == BRepExtrema_IsInFace) {
        distance.ParOnFaceS2(1, *u, *v);
        return true;
    }
    // On an edge or a vertex: the parameters of that point on the surface.
    gp_Pnt foot;
    return ProjectOnFaceSurface(face, *nearest, &foot, u, v);
}

bool ClosestPointOnCurve(const Handle(Geom_Curve) & curve, double t0, double t1, const gp_Pnt& p,
                         gp_Pnt* nearest, double* t) {
    if (curve.IsNull()) return false;
    // The ends compete with the inner extrema.
    *t = p.SquareDistance(curve->Value(t0)) <= p.SquareDistance(curve->Value(t1)) ? t0 : t1;
    double best = p.SquareDistance(curve->Value(*t));
    GeomAPI_ProjectPointOnCurve projection(p, curve, t0, t1);
    for (int i = 1; i <= projection.NbPoints(); ++i) {
        const double d = p.SquareDistance(projection.Point(i));
        if (d < best) {
            best = d;
            *t = projection.Parameter(i);
        }
    }
    *nearest = curve->Value(*t);
    return true;
}

HRESULT EvaluateCurveToHost(const Handle(Geom_Curve) & curve, double hostT, LONG derivatives,
                            double scale, double* values) {
    if (!values) return E_POINTER;
    if (curve.IsNull()) return E_FAIL;
    if (derivatives < 0 || derivatives > 3) return E_INVALIDARG;
    return Guarded([&] {
        const double t = hostT / scale;
        WriteHostPoint(curve->Value(t), scale, values);
        // The k-th derivative in host units: model value times scale^(1 - k).
        for (LONG k = 1; k <= derivatives; ++k) {
            const gp_Vec d = curve->DN(t, k);
            const double factor = DerivativeFactor(scale, int(k));
            values[3 * k] = d.X() * factor;
            values[3 * k + 1] = d.Y() * factor;
            values[3 * k + 2] = d.Z() * factor;
        }
        return S_OK;
    });
}

}  // namespace forge_internal
