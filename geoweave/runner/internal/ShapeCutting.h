// Shape queries and cuts that the pipe surfaces, connectors, runners and mould sections share:
// the face closest to an edge, the free boundary edges of a face set, and the cut of a face set
// along its section with a tool shape into two groups. Model units throughout (millimetres).
#pragma once

#include <NCollection_IndexedMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

/// Edges indexed 1..n, compared by underlying shape and location (orientation ignored).
using ShapeEdgeMap = NCollection_IndexedMap<TopoDS_Shape, TopTools_ShapeMapHasher>;

/// \name Closest face and free boundary edges (runner/ShapeQueries.cpp)

/// Picks the face of `shape` with the smallest summed distance to the vertices of `edge` (every
/// vertex occurrence counts, so a closed edge counts its vertex twice; on equal sums the face
/// met later wins). Writes the face and the edge's parameter range on it (`first`, `last`;
/// left unchanged when the edge has no curve on that face). False, nothing written, when
/// `shape` has no face.
bool FindFaceClosestToVertices(const TopoDS_Shape& edge, const TopoDS_Shape& shape,
                               TopoDS_Face& face, double& first, double& last);

/// Clears `edges` and fills it with the free boundary edges of the faces of `shape` (edges met
/// once in the walk over its faces: a seam met twice and a shared edge are left out), without
/// degenerated edges, indexed in the space-point order of their centres of mass (the order of
/// CSurfaceImplement::SortData). A shape of wire level or below leaves `edges` untouched.
void MapShapeEdgesByFace(const TopoDS_Shape& shape, ShapeEdgeMap& edges);

/// \name Section imprint (runner/SectionImprint.cpp)

/// A copy of `shape` scaled by `factor` about `centre`; the input is not changed.
TopoDS_Shape ScaleShapeAboutPoint(const TopoDS_Shape& shape, const gp_Pnt& centre, double factor);

/// Cuts the faces of `faces` along their section with `tool` and divides the split faces into
/// `seedSide` (the region, joined across every edge but the cut edges, that holds one face) and
/// `otherSide` (all other faces), as compounds. True when both are non-empty.
///
/// The shapes must touch (least distance at most 1e-5) or the call returns false at once. A
/// cut that does not divide is retried on copies scaled by 0.5 about the origin (results scaled
/// back); at most six attempts are made in one call, counted in `*attemptCounter` when given
/// (one more per attempt, including the refused seventh: false at once when it is above 5 on
/// entry). `reverseEdges` adds each section edge reversed; `carriedFlag` changes nothing;
/// `halfScale` makes the first attempt a half-scale one. On false the outputs hold what the last
/// completed attempt wrote, or are untouched when no attempt completed (shapes apart, a split
/// that failed or gave no face).
bool ImprintSectionsOnFaces(const TopoDS_Shape& faces, const TopoDS_Shape& tool,
                            TopoDS_Shape& seedSide, TopoDS_Shape& otherSide, bool reverseEdges,
                            bool carriedFlag, bool halfScale, int* attemptCounter);
