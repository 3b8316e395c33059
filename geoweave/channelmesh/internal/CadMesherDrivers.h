// The CAD-surface mesher drivers of the channel stages: a set of Open CASCADE faces (a connector
// shell, a cap face, the faces of a runner or cavity solid) described to the CAD-surface mesher
// as a CAD model read back through evaluation callbacks, with nodes pinned at given points of
// given edges (fixed edge discretisations), element sizes and parameters by name; the result
// comes back as a new CSurfaceData.
//
// Numbering shared with the restrict-point finders (connectors/internal/ConnectorFreeEdges.h):
// - face number: position from 1 in the exploration of the shape's faces, repeats counted (a
//   face met again is skipped but uses up its number); it is the CAD face id;
// - edge number: position from 1 in the exploration of one face's edges, degenerated included;
// - edge id: index in the run's edge map (first met, first numbered); an edge shared by two
//   faces is one edge id and one CAD edge per face; it is the CAD edge id.
//
// Lengths are millimetres. Every driver returns a new surface (the caller frees it with
// DeleteCsurfaceData) or null; a run releases everything it made on every way out.
#pragma once

#include <NCollection_IndexedMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <vector>

#include "connectors/internal/ConnectorRestrictPoint.h"
#include "lattix/facetor.h"

class CSurfaceData;
class PipeMeshBuilder;

/// Edges indexed 1..n in insertion order, keyed by underlying shape and location.
using CadMesherEdgeMap = NCollection_IndexedMap<TopoDS_Shape, TopTools_ShapeMapHasher>;

/// The input of MeshShapesByCadMesher and RemeshShapesByCadMesher. The caller fills it on its
/// stack; the drivers only read it.
struct CadMesherInput {
    /// \name Fixed discretisations
    /// Edges that, when no restrict point lies on them, are cut at their two end points only.
    CadMesherEdgeMap EndPointEdges;
    /// Edges that carry restrict points; entry i - 1 of EdgePointIndices lists the 0-based
    /// indices into RestrictPoints of the points on edge i.
    CadMesherEdgeMap PointEdges;
    std::vector<std::vector<int32_t>> EdgePointIndices;
    std::vector<ConnectorRestrictPoint> RestrictPoints;  ///< only records in State 1 are used
    /// \name Sizes
    /// Edges with their own element size: edge i of SizedEdges at EdgeSizes[i - 1] (local mode).
    /// An edge listed at its own length or more is kept whole, as an end-point edge is.
    CadMesherEdgeMap SizedEdges;
    std::vector<double> EdgeSizes;
    int32_t PhysicalSizeMode = 1;   ///< 0 none, 1 one global size, 2 size maps per edge and face
    int32_t GeometricSizeMode = 0;  ///< 0 none, other values global geometric sizing
    double PhysicalSize = 2.5;      ///< the element size of the run
    double Gradation = 1.2;
    int32_t RelaxSize = 0;  ///< "relax_size"
    /// \name Options
    bool UseSewing = false;  ///< pass SewingTolerance (RemeshShapesByCadMesher only)
    double SewingTolerance = 0.05;
    bool QuadDominant = false;
    int32_t RespectTags = 1;      ///< see the parameter sets of the two drivers
    int32_t RespectGeometry = 0;  ///< 0 sends "respect_geometry" "0"
    int32_t RespectTopology = 0;  ///< 0 sends "respect_topology"
    int32_t RemoveNanoEdges = 0;  ///< 1 removes edges shorter than NanoEdgeLength
    double NanoEdgeLength = 1e-6;
    int32_t RemoveSlivers = 0;  ///< 1 removes slivers below SliverEpsilon
    double SliverEpsilon = 1000.0;
    int32_t TagMode = 0;  ///< 1 "ignore", 2 "respect", else "clear" (MeshShapesByCadMesher)

    CadMesherInput() = default;
    CadMesherInput(const CadMesherInput&) = delete;
    CadMesherInput& operator=(const CadMesherInput&) = delete;
};

/// \name Drivers (channelmesh/CadMesherDrivers.cpp)
/// Null, at once and without a message, for a null shape or one of wire level or below.
/// Otherwise null when the shape has no face or edge (message box), an edge has no p-curve on
/// its face or not two vertex occurrences, the mesher refuses a pinned vertex, fails (negative
/// status) or makes no mesh, or the result names a vertex it does not have.
///
/// Any shape: CAD face tags 1, CAD edge tags the edge ids, restrict points of PointEdges,
/// end-point edges of EndPointEdges, element size PhysicalSize, per-edge sizes in local mode.
CSurfaceData* MeshShapesByCadMesher(const TopoDS_Shape& shape, const CadMesherInput& input);
/// The same input with the parameters of a re-mesh: every tag 1, sewing when UseSewing.
CSurfaceData* RemeshShapesByCadMesher(const TopoDS_Shape& shape, const CadMesherInput& input);
/// A junction connector's faces: restrict points matched to edges by their face and edge
/// numbers; end-point edges named by (faceNumbers[k], edgeNumbers[k]) pairs (equal lengths);
/// CAD face tags the face numbers.
CSurfaceData* MeshConnectorFacesByCadMesher(const TopoDS_Shape& shape,
                                            const std::vector<ConnectorRestrictPoint>& points,
                                            const std::vector<int32_t>& faceNumbers,
                                            const std::vector<int32_t>& edgeNumbers, double size,
                                            bool sewing, int32_t physicalSizeMode,
                                            int32_t geometricSizeMode, double gradation,
                                            bool quadDominant);
/// The connector of node `nodeIndex` of ChannelNodeTable (a valid index): its ConnectorShape,
/// its restrict points (*ConnectorPoints, matched by face and edge numbers; left unchanged),
/// element size MaxSectionSize * 6.2831852 / RingCutNumber * 0.5 and the builder's options.
/// Degenerated edges are given to the mesher.
CSurfaceData* MeshSolidPipeConnectorByCadMesher(const PipeMeshBuilder& builder, int nodeIndex,
                                                bool sewing);

/// \name Fixed discretisations
/// The parameters of the pinned vertices of an edge over [first, last] that carries the
/// restrict-point parameters `params`: sorted, completed by `last` and `first` where the
/// extremes are not exactly those, equal values kept apart. Empty for no parameter (the edge
/// is left to the mesher).
std::vector<double> CadMesherEdgeParameters(std::vector<double> params, double first, double last);

/// \name Result reader (channelmesh/CadMesherResult.cpp)
/// A new surface of the mesher's result: nodes in vertex order, then the triangles and the
/// quadrangles (m_bTriangle false) in mesher order with their tags (m_CadFaceTag) and unit
/// normals (a quadrangle: the mean of its two halves' unit normals, not normalised again; a
/// degenerate face the zero vector). The attach word of every node a face uses holds the
/// address of the node's own entry in m_VertexArray. Relations are built. Null, with a log
/// line, when an element names a vertex outside 1..vertex count; null for a null mesh.
CSurfaceData* ReadCadMesherResult(lattix_mesh_t* mesh);

/// \name Callbacks (channelmesh/CadMesherCallbacks.cpp); each returns 0
/// P-curve at t; user data: the edge's `const Geom2d_Curve*` on its face. Fills every non-null
/// output (point, first and second derivatives).
int CadMesherPCurveCallback(double t, double uv[2], double dt[2], double dtt[2], void* curve);
/// Surface at uv; user data: the face's `const Geom_Surface*` (location applied). With all three
/// second-derivative outputs one D2 evaluation writes them, the point when asked and the first
/// derivatives only when both are asked; else with both first-derivative outputs one D1;
/// else the point alone when asked.
int CadMesherSurfaceCallback(const double uv[2], double xyz[3], double du[3], double dv[3],
                             double duu[3], double duv[3], double dvv[3], void* surface);
/// Writes "Facetor message : <text>" to the log (a FILE*, may be null); a text that holds
/// "error for patch" (taken up to its first '%' after a non-'%' character) appends to
/// FailedFaceIdList the number read after its last 's' (0 when none). Under the lock of every
/// mesher message callback, as the mesher may call from several threads.
int CadMesherMessageCallback(lattix_message_t* message, void* log);
