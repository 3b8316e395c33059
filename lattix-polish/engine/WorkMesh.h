// The one working surface mesh of the engine and its element records.
//
// Arrays count from 1, so that the number 0 can mean "none": elements 1..count sit in slots
// of the same number, slot 0 is allocated but unused, and capacity C takes C + 1 slots.
// A triangle whose first vertex is 0 (or negative) is deleted; a vertex whose flags byte has
// its top bit (VERTEX_DELETED) set is unused or deleted. A triangle's side i faces its
// vertex i and runs (v[(i+1) % 3], v[(i+2) % 3]).
//
// The records are plain data: the mesh and its arrays are allocated zeroed through the
// pointer table (PointerTable.h) and freed by release_work_memory.
#pragma once

#include <cstdint>

namespace polish {

/// \name Flag bits of vertices (`flags`) and triangle sides (`edge_flags`, `WorkEdge::flags`)
constexpr std::uint8_t VERTEX_CORNER = 0x01;
constexpr std::uint8_t FLAG_REFERENCE = 0x02;  ///< on a tagged (reference) line
constexpr std::uint8_t FLAG_RIDGE = 0x04;
constexpr std::uint8_t FLAG_REQUIRED = 0x08;  ///< may not move or disappear
constexpr std::uint8_t FLAG_NON_MANIFOLD = 0x40;
constexpr std::uint8_t VERTEX_DELETED = 0x80;

/// \name Bits of WorkMesh::option_bits (set by inival, the option parser and the check)
constexpr std::uint32_t OPT_POINT_SMOOTHING = 0x1;
constexpr std::uint32_t OPT_MAPPING = 0x2;  ///< new points mapped onto the curved surface
constexpr std::uint32_t OPT_RIDGE_DETECTION = 0x4;
constexpr std::uint32_t OPT_QUAD_OUTPUT = 0x8;
constexpr std::uint32_t OPT_BINARY_FILE = 0x10;
constexpr std::uint32_t OPT_EXTENDED_FILE = 0x20;
constexpr std::uint32_t OPT_SAVE_SOLUTION = 0x40;  ///< save a ".bb" solution file
constexpr std::uint32_t OPT_ENRICHMENT = 0x80;     ///< set by the parameter check
constexpr std::uint32_t OPT_MSH2_OUTPUT = 0x100;
constexpr std::uint32_t OPT_OUTPUT_FILES = 0x400;
constexpr std::uint32_t OPT_VRML_OUTPUT = 0x800;
constexpr std::uint32_t OPT_SWAPS = 0x1000;
constexpr std::uint32_t OPT_DEFAULTS = 0x1417;

struct WorkVertex {
    double x, y, z;
    double size;  ///< target edge length; -1.0 = not set yet
    std::int32_t tangent;
    std::int16_t mark;           ///< pass stamp; also scratch of the input reading and adjacency
    std::int32_t tag;            ///< reference number from the input
    std::int32_t ball_triangle;  ///< start of a walk around the vertex; also a scratch number
    std::uint8_t flags;
    std::uint8_t fit_ok;   ///< 1 while a local quadric fit may be tried here
    std::uint8_t written;  ///< work byte of the identification and the output builders
};

// The fields the walks around a vertex and the passes read first come first, in 32 bytes, so
// that a visit mostly costs one cache line.
struct WorkTriangle {
    std::int32_t v[3];  ///< v[0] = 0 marks a deleted slot
    std::int32_t adj[3];
    std::uint8_t adj_edge[3];
    std::uint8_t edge_flags[3];
    std::uint8_t mark;
    std::uint8_t
        state;  ///< origin from the input (0 triangle, 1..4 quadrangle halves), later scratch
    double normal[3];
    double quality;
    double deviation;  ///< Hausdorff estimate; key of the triangle heap
    std::int32_t corner_normal[3];
    std::int32_t edge_tag[3];
    std::int32_t list_entry;  ///< heap position, or work-list storage in the swap passes
    std::int32_t tag;
    std::int16_t component;
};

struct WorkNormal {
    double n[3];
    double cone;  ///< cosine bound of the triangle normals using it; 1.0 when created
    std::int32_t output_mark;
};

struct WorkTangent {
    double t[3];
    std::int32_t output_mark;
};

/// One metric per vertex slot, stored m11, m12, m13, m22, m23, m33.
struct WorkMetric {
    double k1, k2;  ///< principal curvature estimates; -1.0 = not computed
    double m[6];
};

struct WorkEdge {
    std::int32_t v[2];  ///< v[0] = 0 marks a discarded edge
    std::int32_t tag;
    std::int32_t flags;
};

struct ProximityRecord {
    double distance;  ///< -1.0 = none
    double dx, dy, dz;
};

/// A quadrangle of a quad-dominant result; side i runs from corner i to corner i+1.
struct WorkQuad {
    double quality;
    double normal[3];  ///< unit normal (mean of the corner normals at corners 0 and 2)
    std::int32_t v[4];
    std::int32_t adj[4];
    std::int32_t tag;
    std::int32_t edge_tag[4];
    std::int32_t corner_normal[4];
    std::int16_t component;
    std::uint8_t adj_edge[4];  ///< side of the neighbour across side i
    std::uint8_t edge_flags[4];
};

struct WorkMesh {
    std::int32_t dimension;
    std::uint32_t option_bits;
    std::int32_t save_component;  ///< the only component kept; 0 keeps all
    std::int32_t vertex_count;
    std::int32_t input_vertex_count;
    std::int32_t vertex_capacity;  ///< NPMAX
    /// Vertex and metric slots 0..vertex_ready hold their start records; the slots above it
    /// have never been used and are not read until take_vertex_slot gives them out.
    std::int32_t vertex_ready;
    std::int32_t triangle_count;
    std::int32_t input_triangle_count;
    std::int32_t triangle_capacity;  ///< NEMAX
    std::int32_t quad_count;
    std::int32_t normal_count;
    std::int32_t normal_reserve;
    std::int32_t normal_capacity;  ///< NNMAX
    std::int32_t edge_count;
    std::int32_t sizemap_vertex_count;
    std::int32_t tangent_count;
    std::int32_t tangent_capacity;  ///< NTMAX
    std::uint32_t stamp;
    std::int32_t work_list_size;
    std::int32_t* subdivision_kinds;     ///< one per triangle, uniform subdivision only
    std::int32_t* subdivision_vertices;  ///< three per triangle, uniform subdivision only
    char* input_name;                    ///< owned (malloc), from the legacy option syntax
    char* output_name;                   ///< owned (malloc)
    WorkVertex* vertices;
    WorkTriangle* triangles;
    WorkQuad* quads;
    WorkNormal* normals;
    WorkTangent* tangents;
    WorkMetric* metrics;        ///< null until a size map or metric is made
    WorkMetric metric_default;  ///< the start record of a metric slot, set by zaldy3
    WorkEdge* edges;
    double proximity_factor;
    ProximityRecord* proximity;  ///< null until the first surface-proximity run
};

/// The engine's edge hash: records {key vertex, next record, triangle, local edge}; records
/// 0..bucket_count-1 are bucket heads, the rest up to hash_capacity overflow records chained
/// into a free list from hash_free (a list ends at a record whose next is 0).
///
/// The table is sized for the vertex capacity, of which a run mostly uses a part, so only what
/// was touched is cleared: buckets from bucket_high on and records from overflow_high on are
/// all zero bytes since the table was made or reset, and those from overflow_high on are free
/// records whose links are implicit (record r links to r + 1 up to hash_capacity, which ends
/// the list) until the free list reaches them.
struct EdgeHashRecord {
    std::int32_t key;
    std::int32_t next;
    std::int32_t triangle;
    std::int32_t local_edge;
};

struct EdgeHash {
    EdgeHashRecord* records;  ///< null when there is no table
    std::int32_t bucket_count;
    std::int32_t hash_capacity;
    std::int32_t hash_free;
    std::int32_t bucket_high;
    std::int32_t overflow_high;
};

extern EdgeHash edge_hash;

/// \name Sizing and growth of the arrays (all through the pointer table)

/// The four capacities zaldy1 gives the arrays.
struct Capacities {
    std::int32_t triangles;  ///< NEMAX
    std::int32_t vertices;   ///< NPMAX
    std::int32_t normals;    ///< NNMAX
    std::int32_t tangents;   ///< NTMAX
};

/// Capacities for triangles, vertices and normals wanted, a memory budget in megabytes (below
/// 1: none), the optimisation level, the subdivision level, quadratic elements (split_edges)
/// and quadrangle output. False when a capacity would not fit a 32-bit slot number.
bool plan_capacities(std::int64_t triangles, std::int64_t vertices, std::int64_t normals,
                     int budget_mb, int level, int subdivision_level, bool split_edges,
                     bool quad_output, Capacities& out);

/// Sizes (first call) or re-sizes the triangle, vertex, normal and tangent arrays of mesh for
/// the counts wanted and initialises the new slots; slots in use keep their contents. Of the
/// vertex slots only those of the vertices wanted are initialised: the rest wait for
/// take_vertex_slot. Metrics that exist grow with the vertices. Returns 1, or 0 with the pending
/// message 2 (NOT ENOUGH MEMORY) when an array cannot be had; each capacity then still describes
/// its array.
int zaldy1(int triangles, int vertices, int normals, int budget_mb, WorkMesh* mesh, int level);

/// Takes the next vertex slot (vertex_count + 1, which the caller has checked is at most
/// vertex_capacity) and returns its number; a slot never used before starts as zaldy1 and
/// zaldy3 start theirs.
int take_vertex_slot(WorkMesh* mesh);

/// Creates the edge hash for n vertices, or grows it when it exists (n unused). Returns 1, or
/// 0 after error 25 (creation) or 24 (growth); a failed growth leaves the table as it was.
int zaldy2(int n);

/// kind 1 grows the normals, kind 2 the tangents (by 3/10), kind 3 creates the metrics at the
/// isotropic metric of max_size (the slots up to vertex_ready now, the others when taken);
/// other kinds do nothing. Returns 1, or 0 after error 26, 27 or 2; a failed growth leaves
/// the array and its capacity as they were.
int zaldy3(WorkMesh* mesh, int kind);

}  // namespace polish
