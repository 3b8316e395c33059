// The Near3D session: how thick the solid bounded by a surface mesh is near each vertex, read
// from a tetrahedral mesh of the solid that keeps the surface as its boundary. Tetrahedra that
// reach across the inside from a vertex to an opposite triangle or vertex, where the two sides'
// normals point at each other, give a thickness; every vertex keeps the least of those it
// belongs to.
//
// Messages of the session carry the prefix "LX-NEAR3D"; its own errors are numbered
// -99000nnn. Vertex numbers are 1-based, as the core library's.
#pragma once

#include "lattix/core.h"
#include "lattix/tetra.h"

namespace polish {

/// Surface triangles as unordered vertex triples; entries 1..count (entry 0 unused).
struct HashTri {
    int count;
    int capacity;
    int bucket_count;
    int* entries;  ///< 3 per entry
    int* heads;    ///< first entry of each bucket, 0 = empty
    int* next;     ///< next entry of the chain, 0 = end
};

/// A new zeroed hash sized by hashtri_resize; null when memory is short.
HashTri* hashtri_new(int bucket_count, int capacity);
/// Re-sizes the buckets (non-zero bucket_count) and the entries (non-zero capacity); 0, or
/// -5 when memory is short.
int hashtri_resize(HashTri* hash, int bucket_count, int capacity);
/// The entry holding the triple in any order, added when absent; 0 on failure.
int hashtri_add(HashTri* hash, const int triple[3]);
/// The entry holding the triple in any order, or 0.
int hashtri_find(const HashTri* hash, const int triple[3]);
void hashtri_delete(HashTri* hash);

struct Near3DData {
    lattix_mesh_t* surface_mesh;
    int verbose;
    int debug;
    int warning;
    char accelerator;  ///< 'T': through a tetrahedral session
    int before_boundary_integrity;
    lattix_tetra_session_t* volume_session;
    lattix_mesh_t* volume_mesh;  ///< lent by volume_session, goes with it
    double* vertex_size;         ///< 0..vertex_size_count-1: thickness, no_gap, or -1 marked
    int vertex_size_count;
    int surface_vertex_count;
    int surface_triangle_count;
    int volume_vertex_count;
    double* normals;  ///< 3 per surface vertex, from index 3
    HashTri* triangle_hash;
    double no_gap;
    double divisor;
    double hmax;
    int nb_layers;
    double gradation;
    int holes;
    double cosangle;
    int mark_intersections;
};

struct Near3DSession {
    lattix_context_t* context;
    lattix_interrupt_callback_t interrupt_callback;
    void* interrupt_user_data;
    lattix_message_callback_t message_callback;
    void* message_user_data;
    Near3DData* data;
};

/// The values a new session starts with.
void near3d_data_init(Near3DData* data);

/// Sets a parameter, recognised by the key's first letter ("nbLayers" = "nb_layers"). 0, or
/// -1 after message -99000436 (bad value) or -99000429 (unknown key).
int lattix_proximity_set_param(Near3DSession* session, const char* key, const char* value);
/// The thickness-to-size divisor from nb_layers and gradation. Returns 0.
int lattix_proximity_compute_divisor(Near3DSession* session);
/// The thicknesses. 0, or -1 after a message of the session (what was made stays for the
/// teardown).
int lattix_proximity_compute_tetra(Near3DSession* session);
/// Sends text as message number of the session. Returns 0.
int lattix_proximity_send_message(Near3DSession* session, int number, const char* text);
/// Message callback of the volume session (user data: the Near3D session). Returns 0.
int lattix_proximity_volume_message_callback(lattix_message_t* message, void* session);
/// Frees the session and all it holds (the volume session too).
void lattix_proximity_session_destroy(void* session);

/// Euclidean distance of two points.
double point_distance(const double a[3], const double b[3]);
/// Distance from p to triangle abc and where it was taken: 0 the foot inside, 2, 3 or 4 the
/// vertex a, b or c.
double point_triangle_distance(const double p[3], const double a[3], const double b[3],
                               const double c[3], int* code);
/// unit((c - a) x (b - a)), or out unchanged when that is zero.
void triangle_unit_normal(const double a[3], const double b[3], const double c[3], double out[3]);

}  // namespace polish
