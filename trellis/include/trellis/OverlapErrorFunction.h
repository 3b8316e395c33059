// COverlapErrorFunction: where surface objects of one model touch, their meshes must share the
// touching region node for node, edge for edge and face for face. The overlap relation says
// which node, edge and face of one object coincides with which of the others; the element
// checks are the small geometric tests of the edge-swap passes. All members are static.
//
// Surfaces are given as an array; a surface's place in it is its surface index (from 0).
// Surfaces whose state is CSurfaceData::kCadNotMeshed take no part: none of their nodes, edges
// or faces enters a record and their attach words are left alone.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/Wnd.h"
#include "trellis/OverlapMapData.h"

/// The view the passes of the overlap repair report to; each public pass stores its view
/// argument here when it starts. Null at load.
extern CView* g_pOverlapView;

class COverlapErrorFunction {
public:
    using VertexRecords = std::vector<COverlapMapData<CVertexData>>;
    using EdgeRecords = std::vector<COverlapMapData<CEdgeData>>;
    using FaceRecords = std::vector<COverlapMapData<CTriangleData>>;

    /// \name Overlap relations (OverlapErrorFunction_Relations.cpp)
    /// After a build, a node's, edge's or face's attach word is the number of its record, or
    /// -1; a node in a record has its overlap-region flag set, every other node of a taking
    /// part surface has it clear. The relation is valid until the next change of any element.
    ///
    /// The vertex, edge and face relations in that order, appended to the (empty) vectors.
    static void CreateAllOverlapRelation(CArray<CSurfaceData*>& surfaces, VertexRecords& vertices,
                                         EdgeRecords& edges, FaceRecords& faces);
    /// Pairs the nodes within 1e-6 of each other: taking the nodes in surface and node-vector
    /// order, an unpaired node opens a record and the nearest node within the radius of each
    /// other surface not yet paired joins it. Nodes of one surface never share a record.
    static void CalculateOverlapeVertexReleation_fix(CArray<CSurfaceData*>& surfaces,
                                                     VertexRecords& vertices);
    /// The same over the nodes whose overlap-region flag is set when it is called; the others
    /// get attach word -1.
    static void CalculateOverlapeVertexReleation(CArray<CSurfaceData*>& surfaces,
                                                 VertexRecords& vertices);
    /// Edges whose end nodes are paired with the ends of an edge of another surface (needs the
    /// vertex relation just built). `surfaceEdges[s]` receives the distinct edges of surface s.
    static void CreateOverlapEdgeRelation(CArray<CSurfaceData*>& surfaces, VertexRecords& vertices,
                                          std::vector<std::vector<void*>>& surfaceEdges,
                                          EdgeRecords& edges);
    /// Faces that share a paired edge (their first edge) and whose corner opposite it is paired
    /// too (needs the vertex and edge relations just built). A face's pairing flag
    /// (m_SharedFace2) says that every edge of it has an edge record and it found a partner.
    static void CreateOverlapTriangleRelation(CArray<CSurfaceData*>& surfaces,
                                              VertexRecords& vertices, EdgeRecords& edges,
                                              FaceRecords& faces);
    /// Marks with kBoundaryStatus the vertex records that bound an overlap region: one of the
    /// first member's edges leads to an unpaired node or to a record of other surfaces.
    static void CalculateBoundaryOverlapVertex(CArray<CSurfaceData*>& surfaces,
                                               VertexRecords& vertices);
    /// Empties `table` and fills it with every node of a face of the surfaces' face tables
    /// (node as key and value). Nothing for an empty array, a null surface or a null table.
    static void CSurfaceRemainVertexTable(CArray<CSurfaceData*>& surfaces, GHashTable* table);
    static void CSurfaceRemainVertexTable(CSurfaceData* surface, GHashTable* table);
    /// Builds the relation and gives, per surface, a new table of its faces that lie in a face
    /// record (face as key and value). The caller destroys the tables; pass an empty vector.
    static void FindOverlapTriangle(CArray<CSurfaceData*>& surfaces,
                                    std::vector<GHashTable*>& tables);

    /// \name Element checks (OverlapErrorFunction_ElementChecks.cpp)
    /// The interior angle of the face at the node (degrees or radians); 0.0 when the node is
    /// not one of the face's first three.
    static double CalculateTriangleCornerAngle(CTriangleData* face, CVertexData* node,
                                               bool degrees);
    /// CTriangleDataImplement::CheckElementQuality capped at 1e6.
    static double CheckElementQuality(CTriangleData* face);
    /// True when swapping the edge passes the angle test: exactly two faces, whose normals
    /// differ by at most `faceAngleLimit` degrees, and at each end node the two faces' corner
    /// angles sum to at most `cornerSumLimit` degrees.
    static bool CheckSwapEdgeAngle(CEdgeData* edge, double faceAngleLimit, double cornerSumLimit);
    /// True when the swap of the edge must be refused: a null edge, one without exactly two
    /// faces, an outline edge of the two faces' quadrilateral without exactly two faces, or a
    /// new triangle whose normal differs from its neighbour's across an outline edge by more
    /// than `foldAngleLimit` degrees.
    static bool CheckSwapEdgeIntersecNeiTri(CEdgeData* edge, double foldAngleLimit);
};
