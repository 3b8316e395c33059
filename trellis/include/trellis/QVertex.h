// CQVertex: a vertex of a quad surface (CQUSurface). Plain record: the quad tools read and
// write its fields directly. Owned by the surface whose faces use it.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"

class CQEDGE;

class CQVertex {
public:
    /// \name Fields
    Vec3f m_Position;
    /// The edges that end here, in the order they were registered.
    std::vector<CQEDGE*> m_EdgeArray;
    /// Scratch word, owned by the operation that runs (0 between operations).
    intptr_t m_AttachData = 0;
    /// Scratch flag, owned by the operation that runs.
    bool m_Flag = false;

    CQVertex() = default;
    explicit CQVertex(const Vec3f& position) : m_Position(position) {}
    /// Frees the edge vector; deletes no edge.
    ~CQVertex() = default;
    // Vertices are identified by address: a copy would stand nowhere in the relations.
    CQVertex(const CQVertex&) = delete;
    CQVertex& operator=(const CQVertex&) = delete;

    /// \name Queries (a vertex argument that is null means this)
    /// The first edge of the vertex's edge vector with `other` as an end, or null.
    CQEDGE* FindConnectEdge(CQVertex* other, CQVertex* vertex = nullptr);
    /// The far ends of the vertex's edges, one per edge, last edge first (g_slist_free).
    GSList* FindConnectVertex(CQVertex* vertex = nullptr);
    /// The distinct faces of the vertex's edges, the last found first (g_slist_free).
    GSList* FindVertexNeighborFace(CQVertex* vertex = nullptr);
    /// The mean of the recomputed normals of the vertex's faces (not renormalised); the zero
    /// vector for a vertex without faces.
    Vec3f CalPtNormal(CQVertex* vertex = nullptr);
    /// The mean length of the vertex's edges; 0 for a vertex without edges.
    double CalculateVertexSurroundAverageLength(CQVertex* vertex = nullptr);

    /// \name Table callbacks (g_hash_table_foreach over a face table; key = face)
    static void ResetFlags(gpointer key, gpointer value, gpointer data);
    static void ResetAttachdata(gpointer key, gpointer value, gpointer data);
    static void ResetFlags_Attachdata(gpointer key, gpointer value, gpointer data);
};
