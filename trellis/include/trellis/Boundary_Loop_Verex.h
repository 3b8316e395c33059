// Boundary_Loop_Verex: one border loop of a surface as two tables, node to its 1-based
// position and position to node. Destroy frees the tables (the caller calls it for every
// loop); the nodes belong to the surface.
#pragma once

#include <glib.h>

class CVertexData;

class Boundary_Loop_Verex {
public:
    GHashTable* m_VertexToPosition = nullptr;
    GHashTable* m_PositionToVertex = nullptr;

    /// Creates both tables (direct hashing).
    void Init();
    /// Destroys the tables that exist and sets them to null.
    void Destroy();
    /// The node at position i (1-based); null outside 1..Vertex_Num().
    CVertexData* GetVertex(int i) const;
    /// The number of nodes; 0 without tables.
    int Vertex_Num() const;
    /// Appends the node at position Vertex_Num() + 1.
    void Append(CVertexData* node);
    /// True when the node is in the loop.
    bool Contains(const CVertexData* node) const;
};
