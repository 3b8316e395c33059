// Open CASCADE shapes described to the CAD-surface mesher through evaluation callbacks, and
// the read-back and checks of its result meshes.
#pragma once

#include <TopoDS_Shape.hxx>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "lattix/facetor.h"

namespace lattix_test {

/// A CAD description of a shape's faces on a context, with the geometry the callbacks read.
/// The shape's p-curves are first repaired in place as the shape import repairs them.
/// Face ids and tags are 1, 2, ... in exploration order; edges and vertices are numbered by
/// the shape's maps of edges and vertices. Degenerate edges (poles) are described like the
/// others, with their p-curves and the same vertex at both ends.
class OccCad {
public:
    OccCad(lattix_context_t* context, const TopoDS_Shape& shape);
    ~OccCad();
    OccCad(const OccCad&) = delete;
    OccCad& operator=(const OccCad&) = delete;

    lattix_cad_t* cad() const { return cad_; }
    /// The CAD edge uses made for edge id (one per face that uses it).
    std::vector<lattix_cad_edge_t*> uses(int edgeId) const;
    lattix_cad_face_t* face(int id) const { return faces_.at(static_cast<size_t>(id - 1)); }
    int faceCount() const { return static_cast<int>(faces_.size()); }
    /// Makes the surface callback of face id fail everywhere.
    void breakFace(int id);
    /// Moves the p-curve of an edge use made here by (du, dv) in its face's parameters.
    void shiftPCurve(lattix_cad_edge_t* use, double du, double dv);

    struct SurfaceRecord;
    struct CurveRecord;

private:
    lattix_cad_t* cad_ = nullptr;
    std::vector<lattix_cad_face_t*> faces_;
    std::multimap<int, lattix_cad_edge_t*> uses_;
    std::deque<std::unique_ptr<SurfaceRecord>> surfaces_;
    std::deque<std::unique_ptr<CurveRecord>> curves_;
};

/// A result mesh copied out through the family's getters.
struct TriangleMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<int> vertexTags;
    std::vector<std::array<int, 3>> triangles;  // 0-based
    std::vector<int> triangleTags;
    std::vector<std::array<int, 2>> edges;  // 0-based
    std::vector<int> edgeTags;

    static TriangleMesh read(lattix_mesh_t* mesh);
    /// Empty when every side is shared by exactly two triangles that run it in opposite
    /// directions (a closed, consistently oriented surface); else what is wrong.
    std::string closedProblem() const;
    /// Volume enclosed (positive for outward normals).
    double volume() const;
    /// Lengths of all distinct sides.
    std::vector<double> sideLengths(int tag = 0) const;
    /// Smallest angle of each triangle, degrees.
    std::vector<double> minAngles() const;
    /// Unit normal of triangle t.
    std::array<double, 3> normal(size_t t) const;
};

/// Meshes cad with the parameters (name, value) and returns the status; the mesh is read
/// into out when the status is 0 or 1.
int meshCad(lattix_context_t* context, lattix_cad_t* cad,
            const std::vector<std::pair<std::string, std::string>>& parameters, TriangleMesh* out,
            const std::vector<lattix_sizemap_t*>& sizemaps = {});

/// The share of values inside [low, high].
double shareWithin(const std::vector<double>& values, double low, double high);

}  // namespace lattix_test
