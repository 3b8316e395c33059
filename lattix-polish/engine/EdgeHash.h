// The engine's edge hash (which vertex pairs are edges of the working mesh, and which
// triangles lie on them) and the ball of triangles around a vertex.
//
// Edge (a, b) lives in bucket a + b under the key min(a, b); further edges of the same sum
// are chained through overflow records taken from the free chain. The table itself is the
// EdgeHash record of WorkMesh.h, created and grown by zaldy2.
#pragma once

#include <cstdint>

#include "engine/WorkMesh.h"

namespace polish {

/// \name Edges by their two vertices
/// A key out of range (a + b not inside the table) answers 0; find, remove and the
/// adjacency insertion then leave error 1015 pending in message_args (nothing is sent).

/// Empties the table for a mesh of vertex capacity n (creating it when there is none):
/// every record zeroed, buckets 0..2n-1, the free chain from 2n to the last record.
/// Returns 1, or 0 when the table cannot be had or is too small for n.
int edge_hash_reset(int n);
/// Forgets the element of every edge (triangle and local edge 0), keeping the edges.
void edge_hash_clear_elements();
/// 1 when the edge is present afterwards; 0 for a key out of range or a failed growth.
int edge_hash_insert(int a, int b);
/// 1 when the edge is present.
int edge_hash_find(int a, int b);
/// The record that holds the edge, or null when it is absent or out of range.
EdgeHashRecord* edge_hash_record(int a, int b);
/// 1 when the edge was present and is removed.
int edge_hash_remove(int a, int b);
/// Records side i = (a, b) of triangle t and pairs t with the triangle recorded before on
/// that edge; a third or later triangle joins the cycle of a non-manifold edge (0x40 on every
/// side). Returns 1; 0 for a key out of range, a failed growth, or a triangle that repeats
/// one already on the edge (same opposite vertex).
int edge_hash_insert_adjacent(WorkMesh* mesh, int a, int b, int t, int i);
/// The same for side i = (a, b) of quadrangle q (side i joins corners i and i + 1), without
/// the repeated-element check: 1, or 0 for a key out of range or a failed growth.
int edge_hash_insert_adjacent_quad(WorkMesh* mesh, int a, int b, int q, int i);

/// \name Vertex ball
constexpr int BALL_MAX = 512;

/// Triangles around a vertex at positions 1..count (position 0 unused).
struct VertexBall {
    std::int32_t triangle[BALL_MAX + 1];
    std::uint8_t vertex_index[BALL_MAX + 1];  ///< the vertex's local index 0..2 there
    std::int32_t count;
    std::int32_t closed;  ///< 1 when the walk came round to the start across an open edge
};

/// Whether the walk stops at ridge sides (on by default) and at reference-line sides (off).
extern int ball_stops_at_ridges;
extern int ball_stops_at_lines;

/// Lists the triangles around vertex t.v[k] by walking through adjacency: forward from t
/// across its side k + 1, then backward across its side k + 2. Returns the count (at least
/// 1), or -1 when more than BALL_MAX triangles lie on the walk.
int collect_vertex_ball(const WorkMesh* mesh, int t, int k, VertexBall* ball);

}  // namespace polish
