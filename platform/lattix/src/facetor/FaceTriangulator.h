// Meshing of one face in its parameter space.
#pragma once

#include <functional>
#include <vector>

#include "facetor/Sizing.h"
#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

/// The face's parameter space as the triangulation sees it: (u, v) scaled by the mean
/// lengths of the surface's derivatives, so that distances there resemble distances in space.
struct FaceFrame {
    double uScale = 1.0;
    double vScale = 1.0;
    bool valid = false;
};

/// A required point of the face with its shared mesh vertex.
struct RequiredPlace {
    Vec2 uv{0.0, 0.0};
    int node = 0;
    int id = 0;  // the required point's id
};

/// Everything the triangulation of one face reads.
struct FaceInput {
    const lattix_cad_face_t* face = nullptr;
    FaceFrame frame;
    std::vector<BoundaryChain> chains;
    std::vector<RequiredPlace> required;
    std::vector<int> lostRequired;  // ids of required points the surface cannot evaluate
    const std::vector<MeshNode>* nodes = nullptr;  // the shared vertices (read only)
    const SizeField* sizes = nullptr;
    std::function<bool()> interrupted;  // polled now and then
};

/// The frame of face from its derivatives at the samples (places of its boundary: the surface
/// is only ever evaluated inside the trimmed domain); invalid when it cannot be evaluated
/// at any of them.
FaceFrame computeFrame(const lattix_cad_face_t* face, const std::vector<Vec2>& samples);

/// Constrained Delaunay triangulation of the face's trimmed domain, refined until its
/// triangles measured in space match the sizes, then improved in space (flips and
/// smoothing on the surface). Never throws: a face that cannot be meshed comes back failed.
/// Required points outside the domain or on its boundary get no vertex: their ids are
/// listed in the result's lostRequired.
FaceMesh triangulateFace(const FaceInput& input);

}  // namespace lattix::facetor
