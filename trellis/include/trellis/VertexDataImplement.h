// CVertexDataImplement: node neighbourhoods and node queries of surface meshes, reached
// through the tool object m_DataVertexTool.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"

class CVertexDataImplement {
public:
    /// \name Neighbourhood (VertexDataImplement_Neighbourhood.cpp)
    /// The node queries read the relations: without them a node has no edges and the
    /// answers are empty. Lists are GLib lists the caller frees with g_slist_free; their
    /// nodes and faces stay owned by the surface.
    /// Mean of the unit normals of the faces around the node, each recomputed and stored
    /// first; not renormalised. (0, 0, 0) for null or a node without faces.
    Vec3f CalPtNormal(CVertexData* node);
    /// Mean length of the node's edges; 0.0 for null or a node without edges.
    double CalculateVertexSurroundAverageLength(CVertexData* node);
    /// Mean length of the node's edges whose other end has a non-null value in `nodeSet`;
    /// 0.0 when there is none, for a null node or a null set.
    double ConsiderVertexTable_CalculateVertexSurroundAverageLength(CVertexData* node,
                                                                    GHashTable* nodeSet);
    /// The first edge in b's list with a as an end; null when b is null or there is none.
    CEdgeData* FindConnectEdge(CVertexData* a, CVertexData* b);
    /// The other ends of the node's edges, in reverse edge order; null for a null node or a
    /// node without edges.
    GSList* FindConnectVertex(CVertexData* node);
    /// Empties `out` (releasing its storage) and fills it with the other ends of the node's
    /// edges in reverse edge order.
    static void FindNeighborVertex(CVertexData* node, std::vector<CVertexData*>& out);
    /// The distinct faces around the node, in reverse order of first discovery (edge order,
    /// then face-list order); null for a null node or a node without edges.
    GSList* FindVertexNeighborFace(CVertexData* node);
    /// True when a and b are joined by an edge (found in a's list); false when either is null.
    static bool IsNeighbor(CVertexData* a, CVertexData* b);
    /// Callbacks for g_hash_table_foreach over a face set (face as key): clear the attach
    /// word, the mark, or both, of each of the face's 3 or 4 nodes.
    static void ResetAttachdata(gpointer face, gpointer value, gpointer data);
    static void ResetFlags(gpointer face, gpointer value, gpointer data);
    static void ResetFlags_Attachdata(gpointer face, gpointer value, gpointer data);

    /// \name Drawing (VertexDataImplement_Drawing.cpp)
    /// Draws the gate's marker into the current OpenGL context: a filled cone (15 slices)
    /// with its tip on the gate point (times m_AddInDisplayScale), opening along the gate
    /// direction, 13.2 pixels long and 6.6 pixels in radius at any zoom (view.OnePixelLength).
    /// Cyan for an active gate, grey when its active byte is 0. Uses the caller's model-view
    /// matrix and leaves it as it was.
    void DrawGate(class GLConfig& view, CSurfaceGateData& gate);

    // Capability sections are added above this line, one per source file.
};
