// What the closest-point queries of one face keep between calls: the classifier of its (u, v)
// domain and its boundary (edges with their boxes, vertices). Made on the face's first query
// and only read afterwards, so that threads share it without a lock; everything that keeps a
// scratch state while it works (surface and curve adaptors, extremum searches) is made per
// thread instead (OccGeometry.cpp).
#pragma once

#include <BRepGProp.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>
#include <memory>
#include <mutex>
#include <vector>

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

    // IN, ON or OUT of the face for a point of its (u, v) range.
    TopAbs_State Classify(double u, double v) const;

    // False when an edge has no curve in space: the boundary cannot be searched here.
    bool Complete() const { return complete_; }
    double Tolerance() const { return tolerance_; }
    const std::vector<FaceBoundaryEdge>& Edges() const { return edges_; }
    const std::vector<gp_Pnt>& Vertices() const { return vertices_; }

private:
    double tolerance_;  // the face's own
    bool complete_ = true;
    BRepTopAdaptor_FClass2d classifier_;
    std::vector<FaceBoundaryEdge> edges_;  // distinct, without degenerated ones
    std::vector<gp_Pnt> vertices_;         // distinct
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

}  // namespace forge_internal
