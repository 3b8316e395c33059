// CQEDGE: an edge of a quad surface (CQUSurface). Plain record, owned by the surface whose
// faces use it.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

class CQFACE;
class CQVertex;

class CQEDGE {
public:
    /// \name Fields
    /// End vertices, the start first as the face or call that made the edge ran it.
    CQVertex* m_Vertex[2] = {nullptr, nullptr};
    /// The faces on the edge, in registration order; a boundary edge has fewer than two.
    std::vector<CQFACE*> m_FaceArray;
    intptr_t m_AttachData = 0;
    bool m_Flag = false;

    CQEDGE() = default;
    /// Takes the edge out of the edge vectors of both ends (first occurrence; a null end is
    /// skipped). Deletes no face or vertex.
    ~CQEDGE();
    // An edge is registered by address in its vertices and faces; a copy would be a stranger
    // to both, so copying is not offered.
    CQEDGE(const CQEDGE&) = delete;
    CQEDGE& operator=(const CQEDGE&) = delete;

    /// \name Queries (an edge argument that is null means this)
    double EdgeLength(CQEDGE* edge = nullptr);
    double EdgeLengthSquared(CQEDGE* edge = nullptr);
    /// True when fewer than two faces use the edge.
    bool IsBoundaryEdge(CQEDGE* edge = nullptr);
    /// The first edge of a's edge vector with b as an end, or null.
    static CQEDGE* FindConnectEdge(CQVertex* a, CQVertex* b);
    /// Puts `replacement` in every face slot and vertex entry that holds the edge. Faces are
    /// not moved between face vectors and nothing is deleted.
    void ReplaceEdge(CQEDGE* replacement, CQEDGE* edge = nullptr);
    /// For each face f of the edge: an edge g at the vertex of f opposite the edge, not one of
    /// f's edges, whose faces together hold both ends of the edge; null when none.
    CQEDGE* CheckEdgeOppositeNodeEdgeFaceNodeHaveMark(CQEDGE* edge = nullptr);

    /// \name Editing
    /// The edge between a and b: the existing one, or a new one (first end a) registered at a
    /// and then b, without faces. Null when a or b is null or they are the same vertex.
    static CQEDGE* AddEdge(CQVertex* a, CQVertex* b);
    /// Flips an edge shared by exactly two triangles of `surface` (a CQUSurface*; null: none
    /// given, which is refused): the two faces are replaced by two on the other diagonal and the
    /// face vector is refreshed. Returns the new edge; null, with nothing changed, for an edge
    /// without exactly two triangle faces, or whose opposite vertices coincide or are already
    /// joined.
    CQEDGE* SwapEdge(void* surface, CQEDGE* edge = nullptr);

    /// \name Table callbacks (g_hash_table_foreach over a face table; key = face)
    static void SetResetFlags(gpointer key, gpointer value, gpointer data);
    static void SetReset_AttacAndhFlags(gpointer key, gpointer value, gpointer data);
};
