#include "internal/OccGeometry.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Extrema_ExtPC.hxx>
#include <Extrema_ExtPS.hxx>
#include <Extrema_GenLocateExtPS.hxx>
#include <Extrema_POnCurv.hxx>
#include <Extrema_POnSurf.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "internal/SoleUser.h"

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

}  // namespace

// Set-ups of one thread, one per recently used surface and range. Setting
// up a projection costs far more than running it (a surface's is sampled on a grid, and an
// adaptor evaluates a spline from a span's cached polynomial); the mesher asks run after run of
// points about the face it is working on, so a few slots per thread keep almost every
// setup. Each slot holds its object, so an object's address is never reused while a slot names
// it; and threads never share a slot, whose adaptors keep scratch state (ProjectionSetups).
template <class Object, class Setup, int Slots>
class RecentSetups {
public:
    using Key = std::array<double, 5>;

    // The set-up of the object over the key's range, made on first use.
    Setup& Get(const Handle(Object) & object, const Key& key) {
        Slot* chosen = &slots_[0];
        for (Slot& slot : slots_) {
            if (slot.object == object && slot.key == key) {
                slot.used = ++clock_;
                return slot.setup;
            }
            if (slot.used < chosen->used) chosen = &slot;
        }
        // The least recently used slot takes the new object; it names the object only once
        // its set-up is made, so a set-up that throws leaves no half-made slot behind.
        chosen->object.Nullify();
        chosen->setup.Init(object, key);
        chosen->object = object;
        chosen->key = key;
        chosen->used = ++clock_;
        return chosen->setup;
    }

    SoleUser user;  // one thread at a time in the set-ups

private:
    struct Slot {
        Handle(Object) object;
        Key key = {0, 0, 0, 0, 0};
        uint64_t used = 0;
        Setup setup;
    };
    Slot slots_[Slots];
    uint64_t clock_ = 0;
};

// The surface's own projection over (u0, u1, v0, v1).
struct SurfaceProjector {
    GeomAPI_ProjectPointOnSurf projector;
    void Init(const Handle(Geom_Surface) & surface, const std::array<double, 5>& r) {
        projector.Init(surface, r[0], r[1], r[2], r[3]);
    }
};

// Every extremum of the distance to the surface within (u0, u1, v0, v1), found as the solid
// modeller's own point-to-face distance finds them: its tolerances are taken from the face's
// tolerance (r[4]), bounded by the modeller's confusion.
struct SurfaceExtrema {
    GeomAdaptor_Surface adaptor;
    Extrema_ExtPS extrema;  // keeps the address of adaptor: a slot never moves
    void Init(const Handle(Geom_Surface) & surface, const std::array<double, 5>& r) {
        adaptor.Load(surface, r[0], r[1], r[2], r[3]);
        const double tol = std::min(r[4], Precision::Confusion());
        extrema.Initialize(adaptor, r[0], r[1], r[2], r[3],
                           std::max(adaptor.UResolution(tol), Precision::PConfusion()),
                           std::max(adaptor.VResolution(tol), Precision::PConfusion()));
    }
};

// The surface over (u0, u1, v0, v1), for searches from a seed.
struct SurfaceAdaptor {
    GeomAdaptor_Surface adaptor;
    void Init(const Handle(Geom_Surface) & surface, const std::array<double, 5>& r) {
        adaptor.Load(surface, r[0], r[1], r[2], r[3]);
    }
};

// The set-ups one thread keeps for one document's projections.
struct ProjectionSetups {
    RecentSetups<Geom_Surface, SurfaceAdaptor, 16> seeded;  // searches from a seed
    RecentSetups<Geom_Surface, SurfaceProjector, 8> projections;
    RecentSetups<Geom_Surface, SurfaceExtrema, 8> extrema;  // closest points of faces
};

namespace {

// Every extremum of the distance to the curve within (t0, t1).
struct CurveExtrema {
    GeomAdaptor_Curve adaptor;
    Extrema_ExtPC extrema;  // keeps the address of adaptor
    void Init(const Handle(Geom_Curve) & curve, const std::array<double, 5>& r) {
        adaptor.Load(curve, r[0], r[1]);
        extrema.Initialize(adaptor, r[0], r[1]);
    }
};

// The nearest extremum of the curve strictly inside (t0, t1) (the ends are the vertices'),
// when nearer than *best; true when one was taken.
bool NearerOnCurve(const FaceBoundaryEdge& edge, const gp_Pnt& p, double eps, double* best,
                   gp_Pnt* nearest) {
    // Made per call: curve set-ups kept per thread outlived their curves' owners in the threads
    // of a pool (their curves' parts were reported lost at exit).
    CurveExtrema search;
    search.Init(edge.curve, {edge.t0, edge.t1, 0, 0, 0});
    Extrema_ExtPC& extrema = search.extrema;
    extrema.Perform(p);
    if (!extrema.IsDone()) return false;
    const double endTol = Precision::PConfusion();
    bool taken = false;
    for (int i = 1; i <= extrema.NbExt(); ++i) {
        const Extrema_POnCurv& at = extrema.Point(i);
        if (at.Parameter() - edge.t0 <= endTol || edge.t1 - at.Parameter() <= endTol) continue;
        const double d = std::sqrt(extrema.SquareDistance(i));
        if (d < *best - eps) {
            *best = d;
            *nearest = at.Value();
            taken = true;
        }
    }
    return taken;
}

// Distance from p to a box (min x, y, z, max x, y, z); 0 inside.
double BoxDistance(const double* box, const gp_Pnt& p) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
        const double c = p.Coord(k + 1);
        const double out = std::max({box[k] - c, 0.0, c - box[k + 3]});
        sum += out * out;
    }
    return std::sqrt(sum);
}

// (u, v) of p by a Newton search started at the nearest sample of the face. Taken only when
// the point found is no farther from p than Reach() and the surface has a normal there: any
// closer point would need the face to fold back that near, so searching the whole surface
// would give the same answer. Near a pole, or for p farther off the surface, the
// whole-surface search answers instead.
bool ProjectFromSeed(ProjectionSetups& setups, const OccFaceData& face, const SurfaceSeeds& seeds,
                     const std::array<double, 5>& range, const gp_Pnt& p, double* u, double* v) {
    const SoleUser::Use one(setups.seeded.user, "surface adaptor");
    const GeomAdaptor_Surface& surface = setups.seeded.Get(face.surface, range).adaptor;
    double u0, v0;
    seeds.Nearest(p, &u0, &v0);
    double su, sv;
    try {
        Extrema_GenLocateExtPS search(surface);
        search.Perform(p, u0, v0);
        if (!search.IsDone() || !(search.SquareDistance() <= seeds.Reach() * seeds.Reach()))
            return false;
        search.Point().Parameter(su, sv);
        if (su < range[0] || su > range[1] || sv < range[2] || sv > range[3]) return false;
        gp_Pnt at;
        gp_Vec du, dv;
        surface.D1(su, sv, at, du, dv);
        if (!(du.Crossed(dv).Magnitude() > 1e-6 * du.Magnitude() * dv.Magnitude())) return false;
    } catch (const Standard_Failure&) {
        return false;  // the whole-surface search decides
    }
    *u = su;
    *v = sv;
    return true;
}

// (u, v) of p by the surface's own projection over the face's range widened by a tenth on
// each side, which keeps the answer on the face's sheet of a periodic surface.
bool ProjectNearFace(ProjectionSetups& setups, const OccFaceData& face, const gp_Pnt& p, double* u,
                     double* v) {
    const double du = 0.1 * (face.uv[1] - face.uv[0]), dv = 0.1 * (face.uv[3] - face.uv[2]);
    const std::array<double, 5> range = {face.uv[0] - du, face.uv[1] + du, face.uv[2] - dv,
                                         face.uv[3] + dv, 0};
    const SurfaceSeeds& seeds = face.seeds->Get(face.face, face.surface, face.uv);
    if (seeds.Usable() && ProjectFromSeed(setups, face, seeds, range, p, u, v)) return true;
    const SoleUser::Use one(setups.projections.user, "surface projection");
    GeomAPI_ProjectPointOnSurf& projection = setups.projections.Get(face.surface, range).projector;
    projection.Perform(p);
    if (!projection.IsDone() || projection.NbPoints() == 0) return false;
    projection.LowerDistanceParameters(*u, *v);
    return true;
}

// The modeller's own point-to-face distance, which builds its boundary search anew each call:
// for faces whose edges have no curve in space.
bool ClosestPointByModeller(const OccTopology& topo, const OccFaceData& face, const gp_Pnt& p,
                            gp_Pnt* nearest, double* u, double* v) {
    BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), face.face);
    if (!distance.IsDone() || distance.NbSolution() == 0) return false;
    *nearest = distance.PointOnShape2(1);
    if (distance.SupportTypeShape2(1) == BRepExtrema_IsInFace) {
        distance.ParOnFaceS2(1, *u, *v);
        return true;
    }
    gp_Pnt foot;
    return ProjectOnFaceSurface(topo, face, *nearest, &foot, u, v);
}

}  // namespace

bool ProjectOnFaceSurface(const OccTopology& topo, const OccFaceData& face, const gp_Pnt& p,
                          gp_Pnt* foot, double* u, double* v) {
    if (!ProjectNearFace(topo.projections->Mine(), face, p, u, v)) {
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

bool ClosestPointOnFace(const OccTopology& topo, const OccFaceData& face, const gp_Pnt& p,
                        gp_Pnt* nearest, double* u, double* v) {
    const FaceQuery& query = face.query->Get(face.face);
    if (!query.Complete()) return ClosestPointByModeller(topo, face, p, nearest, u, v);
    // Vertices, then edges, then the inside, each taking over only when nearer by more than
    // the modeller's confusion: a point as near as a vertex or an edge is given on that
    // vertex or edge, as the modeller's own point-to-face distance gives it.
    const double eps = Precision::Confusion();
    double best = HUGE_VAL;
    for (const gp_Pnt& vertex : query.Vertices()) {
        const double d = p.Distance(vertex);
        if (d < best - eps) {
            best = d;
            *nearest = vertex;
        }
    }
    for (const FaceBoundaryEdge& edge : query.Edges())
        if (BoxDistance(edge.box, p) < best - eps) NearerOnCurve(edge, p, eps, &best, nearest);

    RecentSetups<Geom_Surface, SurfaceExtrema, 8>& searches = topo.projections->Mine().extrema;
    const SoleUser::Use one(searches.user, "extremum search");
    Extrema_ExtPS& extrema =
        searches
            .Get(face.surface, {face.uv[0], face.uv[1], face.uv[2], face.uv[3], query.Tolerance()})
            .extrema;
    extrema.Perform(p);
    bool inside = false;
    for (int i = 1; extrema.IsDone() && i <= extrema.NbExt(); ++i) {
        const double d = std::sqrt(extrema.SquareDistance(i));
        if (!(d < best - eps)) continue;
        const Extrema_POnSurf& at = extrema.Point(i);
        double pu, pv;
        at.Parameter(pu, pv);
        if (query.Classify(pu, pv) == TopAbs_OUT) continue;
        best = d;
        *nearest = at.Value();
        *u = pu;
        *v = pv;
        inside = true;
    }
    if (inside) return true;
    if (!(best < HUGE_VAL)) return false;
    // On an edge or a vertex: the parameters of that point on the surface.
    gp_Pnt foot;
    return ProjectOnFaceSurface(topo, face, *nearest, &foot, u, v);
}

bool ClosestPointOnCurve(const Handle(Geom_Curve) & curve, double t0, double t1, const gp_Pnt& p,
                         gp_Pnt* nearest, double* t) {
    if (curve.IsNull()) return false;
    // The ends compete with the inner extrema.
    *t = p.SquareDistance(curve->Value(t0)) <= p.SquareDistance(curve->Value(t1)) ? t0 : t1;
    double best = p.SquareDistance(curve->Value(*t));
    CurveExtrema search;
    search.Init(curve, {t0, t1, 0, 0, 0});
    Extrema_ExtPC& extrema = search.extrema;
    extrema.Perform(p);
    for (int i = 1; extrema.IsDone() && i <= extrema.NbExt(); ++i) {
        const Extrema_POnCurv& at = extrema.Point(i);
        const double d = p.SquareDistance(at.Value());
        if (d < best) {
            best = d;
            *t = at.Parameter();
        }
    }
    *nearest = curve->Value(*t);
    return true;
}

HRESULT EvaluateCurveToHost(const Handle(Geom_Curve) & curve, double hostT, LONG derivatives,
                            const OccTopology& topo, double* values) {
    if (!values) return E_POINTER;
    if (curve.IsNull()) return E_FAIL;
    if (derivatives < 0 || derivatives > 3) return E_INVALIDARG;
    return Guarded([&] {
        const double scale = topo.scale;
        const double t = hostT / scale;
        WriteHostPoint(curve->Value(t), scale, values);
        // The k-th derivative in host units: model value times scale^(1 - k).
        for (LONG k = 1; k <= derivatives; ++k) {
            const gp_Vec d = curve->DN(t, k);
            const double factor = topo.factors[k];
            values[3 * k] = d.X() * factor;
            values[3 * k + 1] = d.Y() * factor;
            values[3 * k + 2] = d.Z() * factor;
        }
        return S_OK;
    });
}

}  // namespace forge_internal
