// The wanted edge length at each place of the CAD, from the session's parameters, its size
// maps and (geometric modes) the curvature of the surfaces.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "facetor/FacetorParameters.h"
#include "facetor/FeatureIndex.h"
#include "facetor/SurfaceMesh.h"

struct lattix_sizemap_t;

namespace lattix::facetor {

/// Geometric criteria of one face (the four outputs of a type-5 map).
struct FaceGeometry {
    double angleDegrees = 8.0;
    double chordal = 0.0;  // 0: the session's
    double minSize = 0.0;  // 0: the session's
    double maxSize = 0.0;  // 0: no bound
};

/// The feature sizes of cad below wanted: each edge shorter than wanted (but not than least)
/// asks for its length at its ends; a face narrower than wanted (the distance from an edge to
/// the edges of the face that do not touch it) asks for its width along that edge, and for
/// least where it is narrower than that; along a strip (a width even within a factor two
/// along the edge) for one and a half times its width, measured all along the edge, and no
/// less than a quarter of wanted; widths below ignoreBelow (edges lying on one another,
/// faces of no area) ask for nothing. Sizes below an eighth of wanted, or at their floor,
/// spread faster than the plain pace (their growth is set), the others at it (growth 0).
std::vector<FeatureSize> featureSizes(const lattix_cad_t& cad, double wanted, double least,
                                      double ignoreBelow);

class SizeField {
public:
    /// Reads the parameters and size maps for a CAD whose box diagonal is diagonal. Map
    /// callbacks are called here, once per entity, never while meshing.
    SizeField(const FacetorParameters& parameters, const lattix_cad_t& cad, double diagonal,
              const std::vector<lattix_sizemap_t*>& sizemaps);

    /// The wanted length at xyz on face (at uv); curvature is read from the surface when a
    /// geometric mode is on.
    double onFace(const lattix_cad_face_t* face, const Vec2& uv, const Vec3& xyz) const {
        return onFace(face, uv, xyz, featureAt(xyz));
    }
    /// The wanted length at xyz on an edge id, with its local curvature (0: straight).
    double onEdge(int edgeId, const Vec3& xyz, double curvature) const {
        return onEdge(edgeId, xyz, curvature, featureAt(xyz));
    }
    /// The size the CAD's short edges and narrow faces ask for at xyz (infinity: none), and
    /// the two lengths above given it: a place asked about on an edge and on each of its faces
    /// searches the features once.
    double featureAt(const Vec3& xyz) const { return features_.at(xyz); }
    double onFace(const lattix_cad_face_t* face, const Vec2& uv, const Vec3& xyz,
                  double feature) const;
    double onEdge(int edgeId, const Vec3& xyz, double curvature, double feature) const;
    /// The smallest length any criterion may ask for.
    double minimum() const { return minimum_; }
    /// The global length (no local criterion).
    double global() const { return global_; }
    /// Edges up to this length are closed up, and faces up to this width (0: none): with
    /// "remove_tiny_edges", a fifth of the smallest length any criterion may ask for.
    double tinyLength() const { return tiny_; }

private:
    double clampSize(double h) const;
    double spaceSize(const Vec3& xyz, double feature) const;
    double curvatureSize(double curvature, const FaceGeometry* geometry) const;
    // The size a bend of this curvature asks for (turn > 0: also turn / curvature, near a
    // feature), clamped as onFace clamps it, before the bend limit.
    double bendSize(double curvature, double turn, const FaceGeometry* geometry) const;
    // The curvature at uv as a patch of the size it asks for shows it (see kShownShare in
    // Sizing.cpp): across, the (u, v) step of unit length across the bend; flat, the size
    // without the curvature.
    double shownCurvature(const lattix_cad_face_t* face, const Vec2& uv, double curvature,
                          const Vec2& across, double turn, const FaceGeometry* geometry,
                          double flat) const;

    FacetorParameters parameters_;
    double global_ = 1.0;
    double minimum_ = 0.0;
    double tiny_ = 0.0;
    // The least length a bend asks for (see kBendFloor in Sizing.cpp).
    double bendFloor_ = 0.0;
    double growth_ = 0.3;              // gradation - 1
    std::map<int, double> faceSizes_;  // by face tag
    std::map<int, double> edgeSizes_;  // by edge tag (already lowered to its faces')
    std::map<int, FaceGeometry> faceGeometry_;
    std::vector<std::pair<Vec3, double>> pointSizes_;  // CAD vertices with a size
    std::vector<std::function<double(const double*)>> spaceMaps_;
    std::map<const lattix_cad_face_t*, int> faceTags_;
    // Feature sizes spreading at least as fast as the gradation asks.
    FeatureIndex features_;
    // Edges of faces bent tighter than the least feature size, at their radius (geometric
    // modes): like the bend limit itself, below the minimum size.
    FeatureIndex bends_;
    // Ids of the faces that are fillets or blends (see blendFaces in Sizing.cpp).
    std::set<int> blendFaces_;
};

}  // namespace lattix::facetor
