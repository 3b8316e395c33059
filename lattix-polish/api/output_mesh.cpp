// The output mesh: the live part of the working mesh copied into a new core mesh.
#include <algorithm>
#include <cstdio>

#include "api/OutputMesh.h"
#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "engine/Timers.h"
#include "engine/WorkMesh.h"
#include "messages/Messages.h"

namespace polish {
namespace {

// Copies the elements that pass the filter, with their vertices, edges and normals, into a new
// mesh whose numbers run from 1 without gaps. A first pass resets scratch marks and gives each
// used vertex its output number in ball_triangle; later steps translate corners through it.
// Triangles and quadrangles have their own numbering, element and edge steps but share those for
// vertices, dangling edges and normals. The steps pass totals along in Counts, so elements must be
// written before edges and normals. A failed step ends the build, and the partly filled mesh is
// deleted.
constexpr int OUTPUT_CODE = 7500;
// The deleted bit doubles as the "not written" mark: it is set on every slot at the start and
// cleared on the vertices in use, so its earlier value is lost.
constexpr std::uint8_t SKIP = VERTEX_DELETED;
// Any one of these bits makes a vertex singular. Its normals are then written per element corner
// rather than once for the vertex.
constexpr std::uint8_t SINGULAR = VERTEX_CORNER | FLAG_RIDGE | FLAG_NON_MANIFOLD;

// The error of a failed set-call; false so that callers can return it.
bool set_failed(PolishSession* session, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s\n", PRODUCT_NAME, what);
    interface_error(session, OUTPUT_CODE, text);
    return false;
}

void warn(PolishSession* session, const char* text) {
    exit_code = OUTPUT_CODE;
    // 7500 / 100 + 100 gives status 175. The output carries on: only the recorded status and the
    // message tell of the trouble.
    exe_status = OUTPUT_CODE / 100 + 100;
    session->last_status = OUTPUT_CODE;
    emit_message(session, CATALOGUE_BASE + OUTPUT_CODE, text);
}

// The numbering, element, edge and normal passes must use this same test, or their counts and
// numbers would drift apart. With save_component 3 only component 3 passes; zero or a negative
// value lets every component through.
bool passes(const WorkMesh* mesh, const WorkTriangle& t) {
    return t.v[0] > 0 && t.quality >= engine_constants.quality_floor &&
           (mesh->save_component <= 0 || t.component == mesh->save_component);
}

// Both ends are tested, because mark_dangling and write_edge_header use them as vertex indices.
bool live_dangling(const WorkEdge& e) { return e.v[0] > 0 && e.v[1] > 0; }

// An edge of triangle t (local side i, opposite corner i) that the output writes: tagged or
// flagged, written from the lower-numbered of its triangles.
bool writes_side(const WorkTriangle& tri, int t, int i) {
    // If triangles 4 and 9 share a side, 4 sees neighbour 9 and writes it, while 9 sees 4 and
    // skips it. A neighbour of 0 means there is none, so the side is written here.
    return (tri.edge_tag[i] != 0 || tri.edge_flags[i] != 0) && (tri.adj[i] == 0 || tri.adj[i] >= t);
}

// The mid-edge vertex the quadratic conversion recorded for (a, b) in the edge hash, or 0
// after error 502.
int mid_vertex(int t, int side, int a, int b) {
    // Added in 64 bits so that two large vertex numbers cannot overflow before the range test.
    const std::int64_t sum = std::int64_t{a} + b;
    // The sum picks the chain and the smaller end tells its edges apart: (3, 7) and (4, 6) both
    // start at 10, with keys 3 and 4. The order of a and b does not matter.
    const int key = a < b ? a : b;
    if (edge_hash.records != nullptr && sum >= 0 && sum < edge_hash.hash_capacity) {
        // An empty first record, key 0, ends the search at once; otherwise the links are followed
        // until one is 0.
        for (std::int32_t r = static_cast<std::int32_t>(sum); edge_hash.records[r].key != 0;) {
            if (edge_hash.records[r].key == key) return edge_hash.records[r].local_edge;
            r = edge_hash.records[r].next;
            if (r == 0) break;
        }
    }
    message_args.ints[0] = a;
    message_args.ints[1] = b;
    // t and side play no part in the search; they only tell the error message where the edge was
    // wanted.
    message_args.ints[2] = t;
    message_args.ints[3] = side;
    prierr(KIND_ERROR, 502, -1);
    return 0;
}

// Filled step by step: the numbering sets the elements, dangling edges and vertices, the element
// writer the edges, corners and marks. The library is told each total before the items themselves
// are written.
struct Counts {
    int triangles = 0;  ///< output elements: triangles, or quadrangles
    int dangling = 0;
    int vertices = 0;
    // Output vertices with no singular bit; at 0, write_normals sets no vertex normals.
    int regular = 0;
    // Element sides only; dangling edges are counted apart and added in write_edge_header.
    int edges = 0;
    // Counted per element corner, not per vertex: one ridge vertex shared by five triangles adds
    // 5.
    int singular_corners = 0;
    // Distinct normals met on written elements; at 0 the whole normals step is left out.
    int normal_marks = 0;
    int tangent_marks = 0;
};

// The live dangling edges are written too: counted, and their vertices kept.
void mark_dangling(WorkMesh* mesh, Counts& c) {
    // Dangling edges belong to 3D meshes only; in any other dimension c.dangling stays 0 and
    // write_edge_header never reads the edge array.
    if (mesh->dimension != 3 || mesh_stats.dangling_edge_count <= 0 || mesh->edges == nullptr) {
        return;
    }
    for (int e = 1; e <= mesh->edge_count; ++e) {
        const WorkEdge& edge = mesh->edges[e];
        if (!live_dangling(edge)) continue;
        ++c.dangling;
        // An end that no element uses would otherwise keep its skip mark and get no output number.
        // This must therefore run after the reset and before the numbering.
        mesh->vertices[edge.v[0]].flags &= ~SKIP;
        mesh->vertices[edge.v[1]].flags &= ~SKIP;
    }
}

// An element corner: counts a singular vertex, and marks its normal and its vertex's
// tangent for output the first time they are met.
void mark_corner(WorkMesh* mesh, const WorkVertex& vertex, int normal, Counts& c) {
    if (vertex.flags & SINGULAR) ++c.singular_corners;
    if (normal > 0 && mesh->normals[normal].output_mark == 0) {
        // Marks start at 1, which leaves 0 free to mean not met yet.
        mesh->normals[normal].output_mark = ++c.normal_marks;
    }
    // The index is checked against the array first, as a vertex without a tangent may hold a value
    // outside 1 to tangent_capacity.
    if (vertex.tangent >= 1 && vertex.tangent <= mesh->tangent_capacity &&
        mesh->tangents[vertex.tangent].output_mark == 0) {
        mesh->tangents[vertex.tangent].output_mark = ++c.tangent_marks;
    }
}

// The highest vertex slot ever used: the slots above were never written.
int top_slot(const WorkMesh* mesh) { return std::max(mesh->vertex_ready, mesh->vertex_count); }

// The output's scratch, reset on every slot a vertex ever took and on every tangent. The normals'
// marks are reset as the elements are walked, on the normals they use: only those are read, and the
// rest of the array stays untouched.
void reset_scratch(WorkMesh* mesh) {
    // Starts at slot 0, although numbering starts at 1, so that no slot keeps old marks.
    for (int s = 0, top = top_slot(mesh); s <= top; ++s) {
        WorkVertex& v = mesh->vertices[s];
        v.flags |= SKIP;
        // From here on the field holds the output number, with 0 for none; what it held before is
        // overwritten.
        v.ball_triangle = 0;
        // write_normals sets this once a regular vertex has its normal.
        v.written = 0;
        v.mark = 0;
    }
    for (int s = 0; s <= mesh->tangent_capacity; ++s) mesh->tangents[s].output_mark = 0;
}

// The corners of a written element: its vertices kept, its normals' marks cleared.
void use_corners(WorkMesh* mesh, const std::int32_t* v, const std::int32_t* normal, int n) {
    for (int k = 0; k < n; ++k) {
        // Clearing is harmless when repeated, so a vertex shared by several elements needs no
        // test.
        mesh->vertices[v[k]].flags &= ~SKIP;
        // The clearing walk has to finish before mark_corner starts. Mixed together, a normal
        // shared by two elements would be cleared after its first mark and counted twice.
        if (normal[k] > 0) mesh->normals[normal[k]].output_mark = 0;
    }
}

// 1. to 4. Scratch reset, used vertices and their numbers.
bool number_vertices(WorkMesh* mesh, Counts& c) {
    reset_scratch(mesh);
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& tri = mesh->triangles[t];
        if (!passes(mesh, tri)) continue;
        ++c.triangles;
        use_corners(mesh, tri.v, tri.corner_normal, 3);
    }
    mark_dangling(mesh, c);
    // Gives the next number, starting at 1, and counts the vertex as regular when it has no
    // singular bit.
    auto give_number = [&](WorkVertex& v) {
        v.ball_triangle = ++c.vertices;
        if (!(v.flags & SINGULAR)) ++c.regular;
    };
    // Corner vertices and dangling ends are numbered in slot order, the same order in which
    // write_vertices walks them.
    for (int s = 1, top = top_slot(mesh); s <= top; ++s) {
        if (!(mesh->vertices[s].flags & SKIP)) give_number(mesh->vertices[s]);
    }
    // Without quadratic output there are no mid-edge vertices, and the numbering is complete.
    if (engine_options.split_edges != 1) return true;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& tri = mesh->triangles[t];
        if (!passes(mesh, tri)) continue;
        for (int i = 0; i < 3; ++i) {
            // Here side i joins corners i and i + 1, unlike the tagged sides, where side i lies
            // opposite corner i.
            const int m = mid_vertex(t, i, tri.v[i], tri.v[(i + 1) % 3]);
            if (m == 0) return false;
            WorkVertex& v = mesh->vertices[m];
            v.flags &= ~SKIP;
            // A side shared by two triangles leads to the same vertex twice, and only the first
            // visit numbers it.
            if (v.ball_triangle == 0) give_number(v);
        }
    }
    return true;
}

// 5. and 6. Vertices in output order.
bool write_vertices(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, const Counts& c) {
    // Must precede the coordinates, since the vertices are then filled by position within this
    // count.
    if (lattix_mesh_set_vertex_count(out, c.vertices) == -1) {
        return set_failed(s, "unable to set output mesh vertex count");
    }
    int position = 0;
    for (int k = 1, top = top_slot(mesh); k <= top; ++k) {
        const WorkVertex& v = mesh->vertices[k];
        if (v.flags & SKIP) continue;
        // Mid-edge vertices must follow the corners in the order they were numbered.
        if (++position != v.ball_triangle) return set_failed(s, "unable to set vertex count");
        const double xyz[3] = {v.x, v.y, v.z};
        // These are masked bits, so a set property is passed as a nonzero value, not necessarily
        // 1.
        const int corner = v.flags & VERTEX_CORNER, required = v.flags & FLAG_REQUIRED;
        if (lattix_mesh_set_vertex_coordinates(out, position, xyz) == -1) {
            return set_failed(s, "unable to set output mesh vertex coordinates");
        }
        if (lattix_mesh_set_vertex_tag(out, position, &v.tag) == -1) {
            return set_failed(s, "unable to set output mesh vertex tag");
        }
        if (lattix_mesh_set_vertex_corner_property(out, position, &corner) == -1) {
            return set_failed(s, "unable to set output mesh vertex corner property");
        }
        if (lattix_mesh_set_vertex_required_property(out, position, &required) == -1) {
            return set_failed(s, "unable to set output mesh vertex required property");
        }
    }
    return true;
}

// 7. and 8. Triangles, and the counts the edges and normals need.
bool write_triangles(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, Counts& c) {
    if (lattix_mesh_set_triangle_count(out, c.triangles) == -1) {
        return set_failed(s, "unable to set output mesh triangle count");
    }
    int number = 0;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        WorkTriangle& tri = mesh->triangles[t];
        if (!passes(mesh, tri)) continue;
        // Counts passing triangles only, so the output numbers have no gaps and end at the count
        // set above.
        ++number;
        int v[3];
        // Turns slot numbers into output numbers; every corner has one, as the numbering used the
        // same filter.
        for (int k = 0; k < 3; ++k) v[k] = mesh->vertices[tri.v[k]].ball_triangle;
        // A negative save_component writes the component number in place of the triangle's own
        // tag.
        const int tag = mesh->save_component < 0 ? tri.component : tri.tag;
        if (lattix_mesh_set_triangle_vertices(out, number, v) == -1) {
            return set_failed(s, "unable to set surface triangle vertices");
        }
        if (lattix_mesh_set_triangle_tag(out, number, &tag) == -1) {
            return set_failed(s, "unable to set surface triangle tag");
        }
        for (int j = 0; j < 3; ++j) {
            mark_corner(mesh, mesh->vertices[tri.v[j]], tri.corner_normal[j], c);
            // Counted now because write_edge_header has to announce the total before the first
            // edge is written.
            if (writes_side(tri, t, j)) ++c.edges;
        }
        if (engine_options.split_edges == 1) {
            int mid[3];
            for (int i = 0; i < 3; ++i) {
                const int m = mid_vertex(t, i, tri.v[i], tri.v[(i + 1) % 3]);
                if (m == 0) return false;
                // Mid-edge vertices go out in side order: between corners 0 and 1, then 1 and 2,
                // then 2 and 0.
                mid[i] = mesh->vertices[m].ball_triangle;
            }
            if (lattix_mesh_set_triangle_extra_vertices(out, number, 3, mid) == -1) {
                return set_failed(s, "unable to set surface triangle extra vertices");
            }
        }
    }
    return true;
}

// One written edge: vertices, tag, required and ridge properties.
bool write_edge(lattix_mesh_t* out, PolishSession* s, int e, const int v[2], int tag, int flags,
                bool dangling) {
    // dangling changes only the wording of the errors below; both kinds of edge are written alike.
    const int required = flags & FLAG_REQUIRED, ridge = flags & FLAG_RIDGE;
    if (lattix_mesh_set_edge_vertices(out, e, v) == -1) {
        return set_failed(s, dangling ? "unable to set surface dangling edge vertices"
                                      : "unable to set surface edge vertices");
    }
    if (lattix_mesh_set_edge_tag(out, e, &tag) == -1) {
        return set_failed(s, dangling ? "unable to set surface dangling edge tag"
                                      : "unable to set surface edge tag");
    }
    if (lattix_mesh_set_edge_required_property(out, e, &required) == -1) {
        return set_failed(s, dangling ? "unable to set surface dangling edge required property"
                                      : "unable to set surface edge required property");
    }
    if (lattix_mesh_set_edge_ridge_property(out, e, &ridge) == -1) {
        return set_failed(s, dangling ? "unable to set surface dangling edge ridge property"
                                      : "unable to set surface edge ridge property");
    }
    return true;
}

// The edge count, zero tangents with extended output, then the live dangling edges as
// edges 1..; e is left at the last number given. True when nothing is to be written.
bool write_edge_header(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, const Counts& c,
                       int& e) {
    const int total = c.dangling + c.edges;
    // Returns true without setting a count, so callers test the same sum again before walking the
    // sides.
    if (total == 0) return true;
    if (lattix_mesh_set_edge_count(out, total) == -1) {
        return set_failed(s, "unable to set output mesh edge count");
    }
    if ((mesh->option_bits & OPT_EXTENDED_FILE) && mesh->dimension == 3) {
        // Every edge end starts with a zero tangent. write_end_tangents later replaces only those
        // it has a direction for, and dangling edges keep zero.
        const double zero[3] = {0, 0, 0};
        for (int k = 1; k <= total; ++k) {
            for (int j = 1; j <= 2; ++j) {
                if (lattix_mesh_set_edge_vertex_tangent_coordinates(out, k, j, zero) == -1) {
                    return set_failed(s,
                                      "unable to set output mesh edge vertex tangent coordinates");
                }
            }
        }
    }
    if (c.dangling == 0) return true;
    for (int k = 1; k <= mesh->edge_count; ++k) {
        const WorkEdge& edge = mesh->edges[k];
        if (!live_dangling(edge)) continue;
        const int v[2] = {mesh->vertices[edge.v[0]].ball_triangle,
                          mesh->vertices[edge.v[1]].ball_triangle};
        // With 2 dangling edges and 5 sides, these take numbers 1 and 2, e comes back as 2, and
        // the sides go on from 3 to 7.
        if (!write_edge(out, s, ++e, v, edge.tag, edge.flags, true)) return false;
    }
    return true;
}

// The tangents at the ends of edge e that lie on a line (singular but not corners).
bool write_end_tangents(const WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, int e,
                        const int ends[2]) {
    for (int j = 0; j < 2; ++j) {
        const WorkVertex& end = mesh->vertices[ends[j]];
        // A corner is left out, as is a regular vertex, and both keep the zero tangent from
        // write_edge_header.
        const bool singular_line = (end.flags & SINGULAR) && !(end.flags & VERTEX_CORNER);
        // A mark of 0 means mark_corner never met this tangent on a written element.
        if (!singular_line || end.tangent < 1 || end.tangent > mesh->tangent_capacity ||
            mesh->tangents[end.tangent].output_mark == 0) {
            continue;
        }
        // The library numbers edge ends 1 and 2, hence j + 1.
        if (lattix_mesh_set_edge_vertex_tangent_coordinates(out, e, j + 1,
                                                            mesh->tangents[end.tangent].t) == -1) {
            return set_failed(s, "unable to set output mesh edge vertex tangent coordinates");
        }
    }
    return true;
}

// 9. Edges: dangling ones, then the tagged or flagged sides.
bool write_edges(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, const Counts& c) {
    int e = 0;
    if (!write_edge_header(mesh, out, s, c, e)) return false;
    // The header also returns true when it has nothing to write, and no edge count was set in that
    // case.
    if (c.dangling + c.edges == 0) return true;
    const bool extended = (mesh->option_bits & OPT_EXTENDED_FILE) && mesh->dimension == 3;
    for (int t = 1; t <= mesh->triangle_count; ++t) {
        const WorkTriangle& tri = mesh->triangles[t];
        if (!passes(mesh, tri)) continue;
        for (int i = 0; i < 3; ++i) {
            // The same filter and side test as in write_triangles, so the edges written match the
            // count announced.
            if (!writes_side(tri, t, i)) continue;
            // Side i lies opposite corner i: side 0 joins corners 1 and 2, side 2 joins corners 0
            // and 1.
            const int ends[2] = {tri.v[(i + 1) % 3], tri.v[(i + 2) % 3]};
            const int v[2] = {mesh->vertices[ends[0]].ball_triangle,
                              mesh->vertices[ends[1]].ball_triangle};
            if (!write_edge(out, s, ++e, v, tri.edge_tag[i], tri.edge_flags[i], false))
                return false;
            if (extended && c.tangent_marks > 0 && !write_end_tangents(mesh, out, s, e, ends)) {
                return false;
            }
            if (engine_options.split_edges == 1) {
                // Looked up by the two ends, because the side numbers here and in write_triangles
                // differ. Both lookups find the same vertex, so edge and triangle share it.
                const int m = mid_vertex(t, i, ends[0], ends[1]);
                if (m == 0) return false;
                const int mid = mesh->vertices[m].ball_triangle;
                if (lattix_mesh_set_edge_extra_vertices(out, e, 1, &mid) == -1) {
                    return set_failed(s, "unable to set surface edge extra vertices");
                }
            }
        }
    }
    return true;
}

// Quadrangle results: a quadrangle passes like a triangle; a negative save_component keeps
// them all, tagged by component number, as the triangle output does.
bool passes_quad(const WorkMesh* mesh, const WorkQuad& q) {
    return q.v[0] > 0 && q.quality >= engine_constants.quality_floor &&
           (mesh->save_component <= 0 || q.component == mesh->save_component);
}

// Side i of a quadrangle joins corners i and i + 1; written once, from the lower-numbered
// quadrangle.
bool writes_quad_side(const WorkQuad& q, int n, int i) {
    // A side without a neighbour has 0 and is written by its only quadrangle.
    return (q.edge_tag[i] != 0 || q.edge_flags[i] != 0) && (q.adj[i] == 0 || q.adj[i] >= n);
}

// 1. to 3. of the quadrangle output: scratch reset, used vertices and their numbers.
void number_quad_vertices(WorkMesh* mesh, Counts& c) {
    reset_scratch(mesh);
    for (int n = 1; n <= mesh->quad_count; ++n) {
        const WorkQuad& q = mesh->quads[n];
        if (!passes_quad(mesh, q)) continue;
        // The field counts quadrangles here; write_normals relies on it as the number of elements.
        ++c.triangles;
        use_corners(mesh, q.v, q.corner_normal, 4);
    }
    mark_dangling(mesh, c);
    for (int s = 1; s <= mesh->vertex_count; ++s) {
        WorkVertex& v = mesh->vertices[s];
        if (v.flags & SKIP) continue;
        // Numbers follow slot order, which the position check in write_vertices expects.
        v.ball_triangle = ++c.vertices;
        if (!(v.flags & SINGULAR)) ++c.regular;
    }
}

// 6. and 7. Quadrangles, and the counts the edges and normals need.
bool write_quads(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, Counts& c) {
    if (lattix_mesh_set_quadrangle_count(out, c.triangles) == -1) {
        return set_failed(s, "unable to set output mesh quadrangle count");
    }
    int number = 0;
    for (int n = 1; n <= mesh->quad_count; ++n) {
        const WorkQuad& q = mesh->quads[n];
        if (!passes_quad(mesh, q)) continue;
        ++number;
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = mesh->vertices[q.v[k]].ball_triangle;
        if (lattix_mesh_set_quadrangle_vertices(out, number, v) == -1) {
            return set_failed(s, "unable to set surface quadrangle vertices");
        }
        const int tag = mesh->save_component < 0 ? q.component : q.tag;
        if (lattix_mesh_set_quadrangle_tag(out, number, &tag) == -1) {
            return set_failed(s, "unable to set surface quadrangle tag");
        }
        for (int j = 0; j < 4; ++j) {
            // Must happen before the edges and normals steps, which depend on the marks and totals
            // gathered here.
            mark_corner(mesh, mesh->vertices[q.v[j]], q.corner_normal[j], c);
            if (writes_quad_side(q, n, j)) ++c.edges;
        }
    }
    return true;
}

// 8. Edges of a quadrangle result: dangling ones, then the tagged or flagged sides.
bool write_quad_edges(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, const Counts& c) {
    int e = 0;
    if (!write_edge_header(mesh, out, s, c, e)) return false;
    if (c.dangling + c.edges == 0) return true;
    const bool extended = (mesh->option_bits & OPT_EXTENDED_FILE) && mesh->dimension == 3;
    for (int n = 1; n <= mesh->quad_count; ++n) {
        const WorkQuad& q = mesh->quads[n];
        if (!passes_quad(mesh, q)) continue;
        for (int i = 0; i < 4; ++i) {
            if (!writes_quad_side(q, n, i)) continue;
            // Side i joins corners i and i + 1, so side 3 closes the loop from corner 3 to corner
            // 0.
            const int ends[2] = {q.v[i], q.v[(i + 1) % 4]};
            const int v[2] = {mesh->vertices[ends[0]].ball_triangle,
                              mesh->vertices[ends[1]].ball_triangle};
            if (!write_edge(out, s, ++e, v, q.edge_tag[i], q.edge_flags[i], false)) return false;
            if (extended && c.tangent_marks > 0 && !write_end_tangents(mesh, out, s, e, ends)) {
                return false;
            }
        }
    }
    return true;
}

// The element kinds the normals pass walks: their count, records, filter and corner setter.
struct TriangleKind {
    using Element = WorkTriangle;
    static constexpr int corners = 3;
    static constexpr const char* init_text =
        "unable to init output mesh triangle vertex normal coordinates";
    static constexpr const char* set_text =
        "unable to set output mesh triangle vertex normal coordinates";
    static int count(const WorkMesh* mesh) { return mesh->triangle_count; }
    static const Element& at(const WorkMesh* mesh, int i) { return mesh->triangles[i]; }
    static bool pass(const WorkMesh* mesh, const Element& e) { return passes(mesh, e); }
    // e is the output element number and corner counts from 1, unlike the zero-based corners of
    // the working mesh.
    static int set_corner(lattix_mesh_t* out, int e, int corner, const double n[3]) {
        return lattix_mesh_set_triangle_vertex_normal_coordinates(out, e, corner, n);
    }
};
// Offers the same members as TriangleKind, so write_normals can be built for either kind with no
// test at run time.
struct QuadKind {
    using Element = WorkQuad;
    static constexpr int corners = 4;
    static constexpr const char* init_text =
        "unable to init output mesh quadrangle vertex normal coordinates";
    static constexpr const char* set_text =
        "unable to set output mesh quadrangle vertex normal coordinates";
    static int count(const WorkMesh* mesh) { return mesh->quad_count; }
    static const Element& at(const WorkMesh* mesh, int i) { return mesh->quads[i]; }
    static bool pass(const WorkMesh* mesh, const Element& e) { return passes_quad(mesh, e); }
    static int set_corner(lattix_mesh_t* out, int e, int corner, const double n[3]) {
        return lattix_mesh_set_quadrangle_vertex_normal_coordinates(out, e, corner, n);
    }
};

// Last step of both outputs. Normals of the extended output: one per regular vertex, one per
// singular corner; c.triangles counts the elements written, whatever their kind.
template <class Kind>
bool write_normals(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* s, const Counts& c) {
    // The marks are counted while elements are written, so this step has to come after them.
    if (!(mesh->option_bits & OPT_EXTENDED_FILE) || mesh->dimension == 2 || c.normal_marks == 0) {
        return true;
    }
    const double zero[3] = {0, 0, 0};
    // Normals start at zero, both per vertex and per element corner, so those not set below hold a
    // known value.
    for (int i = 1; i <= c.vertices; ++i) {
        if (lattix_mesh_set_vertex_normal_coordinates(out, i, zero) == -1) {
            return set_failed(s, "unable to init output mesh vertex normal coordinates");
        }
    }
    for (int e = 1; e <= c.triangles; ++e) {
        for (int j = 1; j <= Kind::corners; ++j) {
            if (Kind::set_corner(out, e, j, zero) == -1) return set_failed(s, Kind::init_text);
        }
    }
    int number = 0;
    for (int n = 1; n <= Kind::count(mesh); ++n) {
        const typename Kind::Element& element = Kind::at(mesh, n);
        if (!Kind::pass(mesh, element)) continue;
        // Advances under the same filter as the element writer, so number is the element's number
        // in the output.
        ++number;
        for (int j = 0; j < Kind::corners; ++j) {
            WorkVertex& v = mesh->vertices[element.v[j]];
            const int k = element.corner_normal[j];
            // A corner without a normal keeps the zero set above.
            if (k <= 0 || mesh->normals[k].output_mark == 0) continue;
            if (!(v.flags & SINGULAR)) {
                // The first passing element decides: a regular vertex shared by six triangles gets
                // its normal from the first one that carries it, and the other five are skipped.
                if (c.regular == 0 || v.written) continue;
                if (lattix_mesh_set_vertex_normal_coordinates(out, v.ball_triangle,
                                                              mesh->normals[k].n) == -1) {
                    return set_failed(s, "unable to set output mesh vertex normal coordinates");
                }
                v.written = 1;
            } else if (c.singular_corners > 0 &&
                       Kind::set_corner(out, number, j + 1, mesh->normals[k].n) == -1) {
                return set_failed(s, Kind::set_text);
            }
        }
    }
    return true;
}

// Copies the input's tag system onto out; failures only warn.
void copy_tag_system(PolishSession* session, lattix_mesh_t* out) {
    lattix_tag_system_t* tags = nullptr;
    if (lattix_mesh_get_tag_system(session->params->input_mesh, &tags) == -1) {
        warn(session, "unable to get skin tag system");
        return;
    }
    // An input without a tag system is normal and gives no warning.
    if (tags == nullptr) return;
    // The output gets a copy, so the input mesh keeps its own tag system.
    lattix_tag_system_t* copy = lattix_tag_system_clone(tags);
    if (copy == nullptr) {
        warn(session, "unable to clone skin tag system");
        return;
    }
    if (lattix_mesh_set_tag_system(out, copy) == -1)
        warn(session, "unable to set output mesh tag system");
}

}  // namespace

int outmsh(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* session) {
    routine_stack_push("outmsh");
    Counts c;
    // The chain stops at the first failure, and its order matters: numbers before vertices, and
    // triangles before the edges and normals that use their counts.
    if (!number_vertices(mesh, c) || !write_vertices(mesh, out, session, c) ||
        !write_triangles(mesh, out, session, c) || !write_edges(mesh, out, session, c) ||
        !write_normals<TriangleKind>(mesh, out, session, c)) {
        return -1;
    }
    routine_stack_pop();
    return 0;
}

int outmsh_q(WorkMesh* mesh, lattix_mesh_t* out, PolishSession* session) {
    routine_stack_push("outmsh_q");
    Counts c;
    // Stands outside the chain below because it has no result to test.
    number_quad_vertices(mesh, c);
    if (!write_vertices(mesh, out, session, c) || !write_quads(mesh, out, session, c) ||
        !write_quad_edges(mesh, out, session, c) ||
        !write_normals<QuadKind>(mesh, out, session, c)) {
        return -1;
    }
    routine_stack_pop();
    return 0;
}

lattix_mesh_t* output_mesh_build(lattix_context_t* context, WorkMesh* mesh,
                                 PolishSession* session) {
    // Tested before the timer starts, so this return has nothing to stop.
    if (context == nullptr || mesh == nullptr || session == nullptr || session->params == nullptr ||
        session->params->input_mesh == nullptr) {
        return nullptr;
    }
    timer_start(T_SCANNING);
    lattix_mesh_t* out = lattix_mesh_new_in_memory(context);
    if (out == nullptr) {
        set_failed(session, "unable to create output mesh");
        // Every return after the start stops the timer first.
        timer_stop(T_SCANNING);
        return nullptr;
    }
    // Problems here only warn, so a mesh without its tag system is still returned.
    copy_tag_system(session, out);
    const bool quads = (mesh->option_bits & OPT_QUAD_OUTPUT) != 0;
    const int filled = quads ? outmsh_q(mesh, out, session) : outmsh(mesh, out, session);
    if (filled != 0) {
        // The mesh may be partly filled by now, so it is deleted and the caller gets null.
        lattix_mesh_delete(out);
        timer_stop(T_SCANNING);
        return nullptr;
    }
    timer_stop(T_SCANNING);
    // No reference is kept here; from now on the mesh is the caller's to manage.
    return out;
}

}  // namespace polish
