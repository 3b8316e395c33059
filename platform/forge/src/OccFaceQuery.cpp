#include "internal/OccFaceQuery.h"

#include <Adaptor3d_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pnt2d.hxx>

namespace forge_internal {
namespace {

// True when the surface's own projection searches a grid of its points for every point asked:
// splines, offsets, surfaces of revolution (solved in closed form only when the profile is a
// line or a conic in a plane through the axis, which imported parts rarely keep exactly) and
// extrusions of a free-form profile.
bool ProjectedBySearch(const Handle(Geom_Surface) & surface) {
    const GeomAdaptor_Surface adaptor(surface);
    switch (adaptor.GetType()) {
        case GeomAbs_BezierSurface:
        case GeomAbs_BSplineSurface:
        case GeomAbs_OffsetSurface:
        case GeomAbs_OtherSurface:
        case GeomAbs_SurfaceOfRevolution:
            return true;
        case GeomAbs_SurfaceOfExtrusion:
            switch (adaptor.BasisCurve()->GetType()) {
                case GeomAbs_Line:
                case GeomAbs_Circle:
                case GeomAbs_Ellipse:
                case GeomAbs_Hyperbola:
                case GeomAbs_Parabola:
                    return false;
                default:
                    return true;
            }
        default:
            return false;
    }
}

}  // namespace

const std::array<double, 6>& LazyFaceBox::Get(const TopoDS_Face& face) const {
    std::call_once(once_, [&] {
        Bnd_Box box;
        BRepBndLib::AddOptimal(face, box, false, false);
        if (!box.IsVoid()) box.Get(box_[0], box_[1], box_[2], box_[3], box_[4], box_[5]);
    });
    return box_;
}

FaceQuery::FaceQuery(const TopoDS_Face& face)
    : face_(face), tolerance_(BRep_Tool::Tolerance(face)) {
    // The first classifier is made here, so that a boundary it cannot take fails the query
    // at once, as before any thread asks.
    idle_.push_back(std::make_unique<Lent>(face_, tolerance_));
    TopTools_IndexedMapOfShape seen;
    for (TopExp_Explorer x(face, TopAbs_EDGE); x.More(); x.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(x.Current());
        // A degenerated edge is a vertex listed below; a seam is met twice.
        if (BRep_Tool::Degenerated(edge)) continue;
        const int known = seen.Extent();
        if (seen.Add(edge) <= known) continue;
        FaceBoundaryEdge boundary;
        boundary.curve = BRep_Tool::Curve(edge, boundary.t0, boundary.t1);
        if (boundary.curve.IsNull()) {
            complete_ = false;
            continue;
        }
        // The box of the curve itself, not of its tessellation, which may cut its bulges.
        Bnd_Box box;
        BRepBndLib::AddOptimal(edge, box, false, false);
        box.Enlarge(Precision::Confusion());
        box.Get(boundary.box[0], boundary.box[1], boundary.box[2], boundary.box[3], boundary.box[4],
                boundary.box[5]);
        edges_.push_back(boundary);
    }
    seen.Clear();
    for (TopExp_Explorer x(face, TopAbs_VERTEX); x.More(); x.Next()) {
        const int known = seen.Extent();
        if (seen.Add(x.Current()) > known)
            vertices_.push_back(BRep_Tool::Pnt(TopoDS::Vertex(x.Current())));
    }
}

FaceQuery::Classifier FaceQuery::Borrow() const {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!idle_.empty()) {
            Classifier c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
    }
    // Made outside the lock: sampling the boundary costs far more than a classification.
    return std::make_unique<Lent>(face_, tolerance_);
}

void FaceQuery::GiveBack(Classifier classifier) const {
    const std::lock_guard<std::mutex> hold(lock_);
    idle_.push_back(std::move(classifier));
}

TopAbs_State FaceQuery::Classify(double u, double v) const {
    Classifier classifier = Borrow();
    // Given back on every way out: a classification may throw.
    struct Lease {
        const FaceQuery& owner;
        Classifier& held;
        ~Lease() { owner.GiveBack(std::move(held)); }
    } lease{*this, classifier};
    const SoleUser::Use one(classifier->user, "face classifier");
    // The point comes from a search bounded by the face's own (u, v) range: no period to
    // bring it into.
    return classifier->classifier.Perform(gp_Pnt2d(u, v), false);
}

SurfaceSeeds::SurfaceSeeds(const TopoDS_Face& face, const Handle(Geom_Surface) & surface,
                           const double uv[4])
    : uv_{uv[0], uv[1], uv[2], uv[3]} {
    if (!ProjectedBySearch(surface)) return;
    if (!(uv[1] > uv[0]) || !(uv[3] > uv[2])) return;
    points_.reserve((kSteps + 1) * (kSteps + 1));
    Bnd_Box box;
    try {
        for (int j = 0; j <= kSteps; ++j) {
            const double v = uv[2] + (uv[3] - uv[2]) * j / kSteps;
            for (int i = 0; i <= kSteps; ++i) {
                points_.push_back(surface->Value(uv[0] + (uv[1] - uv[0]) * i / kSteps, v));
                box.Add(points_.back());
            }
        }
    } catch (const Standard_Failure&) {
        points_.clear();  // the whole-surface search answers alone
        return;
    }
    double tolerance = BRep_Tool::Tolerance(face);
    for (TopExp_Explorer x(face, TopAbs_EDGE); x.More(); x.Next())
        tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Edge(x.Current())));
    const double extent = std::sqrt(box.SquareExtent());
    reach_ = std::min(std::max(2 * tolerance, Precision::Confusion()), 1e-3 * extent);
}

void SurfaceSeeds::Nearest(const gp_Pnt& p, double* u, double* v) const {
    size_t best = 0;
    double nearest = HUGE_VAL;
    for (size_t k = 0; k < points_.size(); ++k) {
        const double d = p.SquareDistance(points_[k]);
        if (d < nearest) {
            nearest = d;
            best = k;
        }
    }
    const int i = static_cast<int>(best % (kSteps + 1)), j = static_cast<int>(best / (kSteps + 1));
    *u = uv_[0] + (uv_[1] - uv_[0]) * i / kSteps;
    *v = uv_[2] + (uv_[3] - uv_[2]) * j / kSteps;
}

}  // namespace forge_internal
