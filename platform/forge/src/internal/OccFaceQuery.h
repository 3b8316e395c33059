// What the closest-point queries of one face keep between calls: the classifiers of its (u, v)
// domain and its boundary (edges with their boxes, vertices). The boundary is made on the
// face's first query and only read afterwards, so that threads share it without a lock. A
// classifier keeps scratch state while it works (its adaptors and, for points near the
// boundary, a whole-face classification): each is lent to one thread at a time, and a thread
// that finds none free makes its own. Everything else that keeps a scratch state (surface and
// curve adaptors, extremum searches) is made per thread too (OccGeometry.cpp).
#pragma once

#include <BRepGProp.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <array>
#include <gp_Pnt.hxx>
#include <memory>
#include <mutex>
#include <vector>

#include "internal/SoleUser.h"

namespace forge_internal {

// A boundary edge of a face in model units: its curve over [t0, t1] and its box.
struct FaceBoundaryEdge {
    Handle(Geom_Curve) curve;
    double t0 = 0, t1 = 0;
    double box[6] = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z
};

class FaceQuery {
public:
    // Throws Standard_Failure when the face's boundary cannot be classified against.
    explicit FaceQuery(const TopoDS_Face& face);

    // IN, ON or OUT of the face for a point of its (u, v) range. Safe to call from several
    // threads at once.
    TopAbs_State Classify(double u, double v) const;

    // False when an edge has no curve in space: the boundary cannot be searched here.
    bool Complete() const { return complete_; }
    double Tolerance() const { return tolerance_; }
    const std::vector<FaceBoundaryEdge>& Edges() const { return edges_; }
    const std::vector<gp_Pnt>& Vertices() const { return vertices_; }

private:
    // A classifier and the check that one thread at a time uses it.
    struct Lent {
        Lent(const TopoDS_Face& face, double tolerance) : classifier(face, tolerance) {}
        BRepTopAdaptor_FClass2d classifier;
        SoleUser user;
    };
    using Classifier = std::unique_ptr<Lent>;
    Classifier Borrow() const;
    void GiveBack(Classifier classifier) const;

    TopoDS_Face face_;
    double tolerance_;  // the face's own
    bool complete_ = true;
    mutable std::mutex lock_;               // guards idle_
    mutable std::vector<Classifier> idle_;  // classifiers no thread is using
    std::vector<FaceBoundaryEdge> edges_;   // distinct, without degenerated ones
    std::vector<gp_Pnt> vertices_;          // distinct
};

// A face's query data, made once by the first thread that asks.
class LazyFaceQuery {
public:
    const FaceQuery& Get(const TopoDS_Face& face) const {
        std::call_once(once_, [&] { query_ = std::make_unique<FaceQuery>(face); });
        return *query_;
    }

private:
    mutable std::once_flag once_;
    mutable std::unique_ptr<FaceQuery> query_;
};

// A face's area in model units, integrated once by the first thread that asks: over a curved
// face the integration costs as much as meshing a small one, and the sizing asks for it several
// times.
class LazyFaceArea {
public:
    // An area the caller integrated already for this very face.
    void Set(double area) {
        std::call_once(once_, [&] { area_ = area; });
    }

    double Get(const TopoDS_Face& face) const {
        std::call_once(once_, [&] {
            GProp_GProps props;
            BRepGProp::SurfaceProperties(face, props);
            area_ = props.Mass();
        });
        return area_;
    }

private:
    mutable std::once_flag once_;
    mutable double area_ = 0.0;
};

// A face's bounding box in model units, made once by the first thread that asks: the optimal
// box of a curved face is a search over its surface, and a lone body never asks for it.
class LazyFaceBox {
public:
    const std::array<double, 6>& Get(const TopoDS_Face& face) const;

private:
    mutable std::once_flag once_;
    mutable std::array<double, 6> box_{};
};

// Points of a face's surface on a grid over the face's (u, v) range, for surfaces whose
// projection is a search (splines, offsets, most swept surfaces): a projection of a point on the
// face starts a Newton search from the nearest of them. The surface's own search measures the
// distance to every point of a finer grid for each point asked, which over the mesher's many
// questions about the points of a face's edges cost more than the meshing itself.
class SurfaceSeeds {
public:
    SurfaceSeeds(const TopoDS_Face& face, const Handle(Geom_Surface) & surface, const double uv[4]);

    // False for surfaces projected in closed form (planes, quadrics, tori, extrusions of
    // conics and lines), and for a surface that cannot be evaluated over the face's range.
    bool Usable() const { return !points_.empty(); }
    // The (u, v) of the grid point nearest to p.
    void Nearest(const gp_Pnt& p, double* u, double* v) const;
    // How far from the surface a point may lie for a search from a seed to be taken: the face's
    // and its edges' tolerance, bounded by a thousandth of the face's extent.
    double Reach() const { return reach_; }

private:
    static constexpr int kSteps = 16;  // intervals per direction
    double uv_[4];
    double reach_ = 0;
    std::vector<gp_Pnt> points_;  // (kSteps + 1)^2, u fastest
};

// A face's seeds, made once by the first thread that asks.
class LazySurfaceSeeds {
public:
    const SurfaceSeeds& Get(const TopoDS_Face& face, const Handle(Geom_Surface) & surface,
                            const double uv[4]) const {
        std::call_once(once_, [&] { seeds_ = std::make_unique<SurfaceSeeds>(face, surface, uv); });
        return *seeds_;
    }

private:
    mutable std::once_flag once_;
    mutable std::unique_ptr<SurfaceSeeds> seeds_;
};

}  // namespace forge_internal
