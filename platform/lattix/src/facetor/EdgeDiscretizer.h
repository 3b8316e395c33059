// Discretisation of the CAD edges, once per edge id, shared by every use of the id.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "facetor/FaceTriangulator.h"
#include "facetor/Sizing.h"
#include "facetor/SurfaceMesh.h"

namespace lattix::facetor {

/// The shared vertices of the CAD vertices, closed edges and edge ends, created on demand.
class VertexTable {
public:
    VertexTable(std::vector<MeshNode>& nodes, const lattix_cad_t& cad, double tolerance)
        : nodes_(nodes), cad_(cad), tolerance_(tolerance) {}

    /// The vertex at end 0 (tmin) or 1 (tmax) of an edge use placed at xyz.
    int endVertex(const lattix_cad_edge_t* use, int end, const Vec3& xyz);
    /// A new vertex.
    int add(const Vec3& xyz, int tag);
    /// Makes CAD vertices a and b, at atA and atB unless declared, one vertex (at the place of
    /// the first of their groups) when their groups' places lie within tolerance; true when
    /// they are one. The faces are triangulated with each at its own place; mergedNodes then
    /// says which mesh vertices become one.
    bool merge(int a, const Vec3& atA, int b, const Vec3& atB, double tolerance);
    /// The merges made so far, to go back to with restore.
    std::pair<std::map<int, int>, std::map<int, Vec3>> merges() const {
        return {mergedInto_, mergedAt_};
    }
    void restore(const std::pair<std::map<int, int>, std::map<int, Vec3>>& merges) {
        std::tie(mergedInto_, mergedAt_) = merges;
    }
    /// The CAD vertex id standing for id (itself unless merged).
    int representative(int id) const;
    /// The mesh vertex each merged CAD vertex's vertex becomes (that of its group's first).
    std::map<int, int> mergedNodes() const;

private:
    std::vector<MeshNode>& nodes_;
    const lattix_cad_t& cad_;
    double tolerance_;
    std::map<int, int> byVertexId_;
    std::map<int, int> mergedInto_;  // CAD vertex id -> the id it was merged into
    std::map<int, Vec3> mergedAt_;   // the place of each group merged into
    std::map<int, int> byClosedEdge_;
    std::vector<int> looseEnds_;
};

/// The wanted lengths at the ends of the edges, by place: an edge's division grades from the
/// finest end that meets it at a corner, so that a long edge beside a finely divided one does
/// not leave the triangle in the corner with one side of each.
class CornerSizes {
public:
    /// The end at xyz wants h.
    void add(const Vec3& xyz, double h) { ends_.push_back({xyz, h}); }
    /// Readies the lookups; call once all ends are added.
    void close();
    /// The least length wanted by the ends within tolerance of xyz (infinite for none).
    double at(const Vec3& xyz, double tolerance) const;

private:
    struct End {
        Vec3 xyz;
        double h;
    };
    std::vector<End> ends_;  // by x once closed
};

/// Everything edge discretisation reads.
struct EdgeContext {
    const SizeField* sizes = nullptr;
    const lattix_dcad_t* dcad = nullptr;
    const std::map<const lattix_cad_face_t*, FaceFrame>* frames = nullptr;
    double diagonal = 1.0;
    const CornerSizes* corners = nullptr;  // none: each edge by its own sizes alone
};

/// The wanted lengths at both ends of each edge whose uses are given (by edge id), over the
/// edge and its faces.
CornerSizes cornerSizes(const std::map<int, std::vector<const lattix_cad_edge_t*>>& uses,
                        const EdgeContext& context);

/// Discretises the edge whose uses are given (first use first); false when its curve cannot
/// be evaluated. refused is set when a given discretisation could not be used (the edge is
/// then discretised as if none were given).
bool discretizeEdge(const std::vector<const lattix_cad_edge_t*>& uses, const EdgeContext& context,
                    VertexTable& vertices, EdgeDiscretization* out, bool* refused);

/// The length of the use's curve (a polyline of steps segments); negative when it cannot be
/// evaluated.
double edgeLength(const lattix_cad_edge_t* use, int steps);

/// The discretisation of an edge as one segment between its end vertices; false when its ends
/// cannot be evaluated.
bool discretizeAsOneSegment(const lattix_cad_edge_t* reference, VertexTable& vertices,
                            EdgeDiscretization* out);

/// True when the edge uses a and b (of different edges) lie on one another: every place of
/// each is within tolerance of the other.
bool liesOn(const lattix_cad_edge_t* a, const lattix_cad_edge_t* b, double tolerance);

/// The places of an edge use at which edges are compared with one another (liesOn): a
/// polyline of evenly spaced parameters; false when one cannot be evaluated.
bool comparisonPlaces(const lattix_cad_edge_t* use, std::vector<Vec3>* places);

/// Largest distance from the points a to the polyline b (0 when a is empty, infinite when b
/// is).
double farthestFrom(const std::vector<Vec3>& a, const std::vector<Vec3>& b);

/// The discretisation of the edge whose uses are given that shares the vertices of onto, an
/// edge lying on it: each vertex of onto at its nearest place on the edge; first and last,
/// when not negative, are its own end vertices (at tmin and tmax) taken instead of onto's.
/// False when the edge's curve cannot be evaluated.
bool discretizeOnto(const std::vector<const lattix_cad_edge_t*>& uses,
                    const EdgeDiscretization& onto, const std::vector<MeshNode>& nodes, int first,
                    int last, EdgeDiscretization* out);

/// The chain of an edge use in its face's parameter space; false when its p-curve fails.
bool chainOf(const lattix_cad_edge_t* use, const EdgeDiscretization& edge,
             const lattix_dcad_t* dcad, BoundaryChain* chain);

}  // namespace lattix::facetor
