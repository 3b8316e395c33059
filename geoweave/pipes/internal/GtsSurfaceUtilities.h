// Small operations on GTS surfaces kept beside the channel code: surfaces built triangle by
// triangle with vertices shared through a coordinate hash, face copies, marks and the global
// tables they are collected into, boundary zipping of two open surfaces, a three-ray inside
// test and the conversion into a CSurfaceData.
//
// Marks: a GTS object is "marked" when it carries our mark bit (legacy_internal::
// kLegacyGtsMark), never GTS's own bits. A vertex's class (1 or 2) lives in
// GtsVertexClassTable, so that the reserved pointer only ever holds heap integers (face
// numbers on faces, counters or point numbers on vertices) that FreeGtsFaceReserved and
// FreeGtsVertexReserved can free.
//
// The callbacks take (object, data) and return 0 so that the GTS visitors go on; their data
// layouts are given one by one.
#pragma once

#include <gts.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mfc/Array.h"

class CSurfaceData;

/// \name Coordinate hash
/// The bucket of (x, y, z) among `n` (> 0): the key ((3 y + x) + 5 z) n brought into the
/// 32-bit range (the remainder modulo 2^31 - 1, or modulo 2^31 below zero), truncated toward
/// zero, |key| mod n. A non-finite key goes to bucket 0, so the bucket is always in 0..n-1.
int GtsCoordinateBucket(double x, double y, double z, int n);

/// \name Surface building
/// The first segment of a's list that ends at b, or a new edge (a, b) of the surface's class.
GtsEdge* FindOrCreateGtsEdge(GtsSurface* surface, GtsVertex* a, GtsVertex* b);
/// Adds the triangle (p1, p2, p3) to `surface`, its corners resolved exactly through the
/// `n` bucket lists of `buckets` (new vertices prepended to their bucket). Nothing is added
/// when two corners resolve to one vertex. The caller frees the lists and the array.
void AddTriangleToGtsSurface(GtsSurface* surface, GtsPoint* p1, GtsPoint* p2, GtsPoint* p3,
                             GSList** buckets, int n);
/// The triangle of points p[0..2] as the copies add it: corners rounded to single precision,
/// exact lookup; a new vertex carries numbers[k] as a heap int on its reserved pointer. Returns
/// false when two corners fall together (nothing added; a corner made for it may stay without
/// segments in its bucket).
bool AddRoundedTriangleToGtsSurface(GtsSurface* surface, const double p[3][3], const int numbers[3],
                                    GSList** buckets, int n);
/// Data of the two exact face copies: {target surface, int* n, GSList** buckets}.
/// Corners are rounded to single precision; a new vertex takes the source vertex's mark.
gint CopyGtsFaceKeepFlags(gpointer face, gpointer data);
/// As CopyGtsFaceKeepFlags; a new vertex gets a heap counter set to 0 on its reserved pointer
/// (the one there reused) instead of the mark.
gint CopyGtsFaceWithCounter(gpointer face, gpointer data);
/// Data: {GSList** buckets, int* n, target surface, double* tolerance}. Copies the face with
/// its corners merged into a vertex of their own bucket within the tolerance; skipped when
/// each corner has class 1 or 2 and not all three class 1.
gint CopyOutsideGtsFace(gpointer face, gpointer data);
/// Fills the empty `target` with one triangle per face of `surface` and one node per distinct
/// GTS vertex (no edges, no relations). Nothing for a null surface.
void ConvertGtsSurfaceToSurfaceData(GtsSurface* surface, CSurfaceData* target);

/// \name Marks and global tables
/// Points collected from marked vertices; the table owns its points and grows as needed.
/// Callers empty it (Clear) before a pass.
struct MarkedPointTableState {
    int32_t Count = 0;
    std::vector<std::array<double, 3>> Points;
    void Clear() {
        Count = 0;
        Points.clear();
    }
};
extern MarkedPointTableState MarkedPointTable;

/// Pairs (face number, caller's number): entry i of each list belongs together. Read by the
/// curve and surface intersections as (face number, shape index).
struct CrossingFaceTableState {
    CArray<int32_t> FaceNumbers;
    CArray<int32_t> Numbers;
    void Clear() {
        FaceNumbers.RemoveAll();
        Numbers.RemoveAll();
    }
    /// Appends the pair unless an equal one is listed.
    void AddUnique(int32_t face, int32_t number);
    bool Contains(int32_t face, int32_t number) const;
};
extern CrossingFaceTableState CrossingFaceTable;

/// Triangles found nearest to marked vertices, entry i for vertex i.
struct NearestTriangleTableState {
    std::vector<GtsTriangle*> Triangles;
    std::vector<GtsVertex*> Vertices;
    void Clear() {
        Triangles.clear();
        Vertices.clear();
    }
};
extern NearestTriangleTableState NearestTriangleTable;

/// Classes of vertices (1 or 2) by vertex; absent means no class. Callers empty it when the
/// vertices it names are destroyed.
extern std::unordered_map<const GtsVertex*, int> GtsVertexClassTable;
int GtsVertexClassOf(const GtsVertex* vertex);

bool IsGtsMarked(gpointer object);
void SetGtsMark(gpointer object, bool on);

/// The points of a CollectGtsVertexPoint walk; grows as needed.
struct CollectedGtsPoints {
    std::vector<std::array<double, 3>> Points;
    int32_t Count = 0;
};
/// Data: CollectedGtsPoints*. Writes the vertex's point at index Count and counts it.
gint CollectGtsVertexPoint(gpointer vertex, gpointer data);
/// Any GTS object: a marked one adds one to MarkedPointTable.Count. Data not read.
gint CountMarkedGtsObject(gpointer object, gpointer data);
/// A marked vertex's point goes to MarkedPointTable at index Count, which then counts it.
gint CollectMarkedGtsVertex(gpointer vertex, gpointer data);
/// Data: GtsSurface**. A boundary edge of that surface is marked with both its vertices.
gint MarkBoundaryGtsEdge(gpointer edge, gpointer data);
/// Data: int32_t**. A face with an edge joining a marked and an unmarked vertex and a face
/// number >= 1 adds (face number, *number) to CrossingFaceTable unless listed.
gint RecordMixedGtsFace(gpointer face, gpointer data);
/// Data: GNode** (a tree of GTS triangles). For a marked vertex the nearest triangle of the
/// tree goes with it into NearestTriangleTable.
gint RecordNearestGtsTriangle(gpointer vertex, gpointer data);
/// Data: GNode** (tree of the other surface, taken as closed). An inside vertex is marked and
/// gets class 2 unless it has class 1.
gint ClassifyInsideGtsPoint(gpointer vertex, gpointer data);
/// True unless `surface` has an edge between the points a and b (exact coordinates, either
/// order) with exactly two faces.
bool IsGtsEdgeOpen(GtsPoint* a, GtsPoint* b, GtsSurface* surface);
/// Edge visit of IsGtsEdgeOpen; data: {GtsPoint* a, GtsPoint* b, bool* open}.
gint TestClosedGtsEdge(gpointer edge, gpointer data);
/// Crossing counts of the rays from p along +x, +y and +z over the tree's triangles: a closed
/// surface holds p when at least two counts are odd, an open one when at most one is.
/// 1 inside, 0 outside (and for a null point or tree).
int point_is_inside_surface_three_axes(GtsPoint* p, GNode* tree, bool isOpen);

/// \name Boundary zipping
/// Closes the gap between the open boundaries of `a` and `b` with a strip of triangles added
/// to `target` (vertices through the given hash); `treeA` is a box tree over a's faces. Pairs
/// farther apart than 2 x tolerance are not joined. Nothing when a or b is null. Leaves the
/// boundary edges and their vertices of a and b marked as the walk left them.
void ZipGtsSurfaceBoundaries(GtsSurface* a, GtsSurface* b, GSList** buckets, int n,
                             double tolerance, GtsSurface* target, GNode* treeA);
/// The walk's start: the closest unmarked boundary ends of b and a, the first triangle, then
/// ZipBoundaryStep until it stops.
void ZipFromClosestBoundaryPair(GtsSurface* a, GtsSurface* b, GSList** buckets, int n,
                                double tolerance, GtsSurface* target, GNode* treeA);
/// One step from the pair (va, vb): adds the nearest triangle over an open edge at va or vb
/// and writes the next pair; `more` false when the walk stops.
void ZipBoundaryStep(GtsVertex* va, GtsVertex* vb, GSList** buckets, int n, double tolerance,
                     GtsSurface* target, bool& more, GtsVertex*& nextA, GtsVertex*& nextB);

/// \name Route labelling as a thread procedure
/// Runs LabelRoutesThenClearLines with `handle` (as void**) and returns 0.
unsigned int LabelRoutesThenClearLinesProc(void* handle);
