// CQDFS_Algorithm: finds the closed loop of boundary edges around one hole of a quad surface
// (CQUSurface) by a depth-first walk from a boundary edge. Where holes touch at a vertex, a
// walk across the fan of faces around it keeps the search on the hole it started on.
//
// A loop is a GLib list of CQEDGE* (g_slist_free by the caller), read as closed. Every edge on
// it runs along its own face, and the list goes backwards along the edges: each entry starts
// where the entry after it ends.
//
// Scratch fields: a search claims the marks of edges, vertices and faces and the attach words
// of edges and vertices over the whole face table; it leaves boundary edges it met turned and
// marked, and every attach word of a vertex cleared. One search per surface at a time, on the
// host's thread.
#pragma once

#include <glib.h>

#include <list>

class CQEDGE;
class CQUSurface;
class CQVertex;

class CQDFS_Algorithm {
public:
    /// \name Search
    /// The loop of the hole that the boundary edge `start` lies on, the closing edge first and
    /// `start` last; null for an edge with two or more faces or none, or when the walk finds
    /// no way back to the start.
    GSList* SearchHoleWithDFS_Algorithm_Main(CQEDGE* start, CQUSurface* surface);
    /// SearchHoleWithDFS_Algorithm_Main started at the vertex's first boundary edge (in its edge
    /// list order); null for a vertex on no boundary edge.
    GSList* FindOneHoleLoopWithInputNode(CQUSurface* surface, CQVertex* vertex);

    /// \name Steps of the search
    /// The boundary edges that may follow `incoming` out of v (oriented and marked on the
    /// way), in the order of v's edge list; of several, only those the fan walk cannot reach
    /// from `incoming`. Null when there is none; the caller frees the list.
    GSList* FindBoundWithFanAndDirection(CQVertex* v, CQUSurface* surface, CQEDGE* incoming);
    /// True when `candidate` is reached from `incoming` by walking across the faces around v,
    /// starting on incoming's first face. Clears and sets the marks of the faces around v.
    bool CheckFanIsBoundEdge(CQVertex* v, CQEDGE* incoming, CQEDGE* candidate, CQUSurface* surface);
    /// Sets the edge to run as it runs in the first of its faces that has it as a side; false,
    /// with the edge unchanged, when none has.
    bool Adjust_Edge_direction(CQEDGE* edge);
    /// One back-up step on the walk's path (top at the front): pops edges until one leaves a
    /// vertex W that holds a candidate list, drops that edge from W's list and hands out the
    /// list's next candidate in `edge` and its far end in `vertex` (null when that end is
    /// marked). W's list is freed and its word cleared when no candidate is left; both outputs
    /// are null when the path empties first. Returns the popped edges in popping order.
    GSList* DivideLoop(std::list<CQEDGE*>& path, CQVertex** vertex, CQEDGE** edge);
    /// True when the second vertices of the two edges differ.
    bool DFS_CheckEdge_Is_TheSame_Direction(CQEDGE* a, CQEDGE* b);
};
