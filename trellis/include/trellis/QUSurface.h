// CQUSurface: a quad-dominant surface mesh (every face a triangle or a quadrangle). It owns its
// faces and, through them, the edges and vertices they reference.
//
// Three views of one mesh: m_FaceTable, the set of live faces that editing changes;
// m_FaceArray, the ordered list that builders, converters and writers walk
// (HastableUpdataVector brings it in step after edits); m_VertexArray (Number_Vertex rebuilds
// it). A trailing surface or face argument that is null means this. Lists returned are GLib
// lists freed by the caller with g_slist_free.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "corvane/Vec3f.h"
#include "mfc/Array.h"
#include "trellis/QEDGE.h"
#include "trellis/QFACE.h"
#include "trellis/QVertex.h"

class Mesh;
typedef struct _GtsSurface GtsSurface;

class CQUSurface {
public:
    /// \name Fields
    std::vector<CQFACE*> m_FaceArray;
    std::vector<CQVertex*> m_VertexArray;
    /// Live faces (key = value = face); null until UpdataHastable.
    GHashTable* m_FaceTable = nullptr;

    CQUSurface() = default;
    /// Deletes the faces of the face vector with every edge and vertex they reference, and
    /// the face table.
    ~CQUSurface();
    // A surface owns its elements: a shallow copy would free them twice. Copy_Without_
    // Relationship gives a deep copy.
    CQUSurface(const CQUSurface&) = delete;
    CQUSurface& operator=(const CQUSurface&) = delete;

    /// \name Validity
    /// Checks the invariants of the live faces (the face table when there is one, else the
    /// face vector): slots filled by kind, distinct corners; and, when relations are built,
    /// the edge slot rule, every edge listing its faces once and listed by both ends, at most
    /// one edge between two vertices. With `why`, the first broken invariant is described
    /// there.
    bool IsValid(std::string* why = nullptr) const;

    /// \name Building and relations
    /// A new surface from the host's arrays of domains 0..last (node numbers from 1), of the
    /// domains whose code is below 0, positions times m_AddInDisplayScale; coincident nodes of
    /// later domains are welded and faces that two domains share are removed (the skin of the
    /// union). Relations are built; the face table is null. Throws CInvalidArgException for a
    /// node number out of range or too few domain codes (nothing is leaked).
    static CQUSurface* BuildMesh(int last, const int* nodeCounts, double*** coordinates,
                                 const int* triangleCounts, int*** triangles, const int* quadCounts,
                                 int*** quadrangles, CArray<int>& domainCodes);
    /// Builds edges, the faces of each edge and the edges of each vertex; with `removeFirst`
    /// the old relations are removed first. Recomputes every normal.
    CQUSurface* BuildRelationship(bool removeFirst, CQUSurface* surface = nullptr);
    /// Deletes every edge and empties the vertices' edge vectors; faces and vertices stay.
    CQUSurface* RemoveAllRelation(CQUSurface* surface = nullptr);

    /// \name Editing (changes the face table; relations and a face table needed)
    /// The triangle on three edges that join three vertices in a cycle, at least one already
    /// carrying a face (its orientation reference): the existing face when one stands on all
    /// three, else a new face in the face table. Null, with nothing changed, when the edges do
    /// not form a triangle or none carries a face.
    CQFACE* AddFace_T(CQEDGE* e1, CQEDGE* e2, CQEDGE* e3, CQUSurface* surface = nullptr);
    /// Takes the face out of its edges and the face table and deletes it, with every edge left
    /// without faces and every vertex left without edges (which also leaves m_VertexArray).
    CQUSurface* RemoveFace(CQFACE* face, CQUSurface* surface = nullptr);
    /// Splits a triangle into three around the new vertex p; the new faces are prepended to
    /// `newFaces`. Refused (nothing changed) for a quadrangle, a null p, or a triangle an edge
    /// of which carries no other face.
    CQUSurface* InsertOneNodeAndAddThreeTriangle(CQFACE* triangle, CQVertex* p, GSList*& newFaces,
                                                 CQUSurface* surface = nullptr);
    /// Splits a quadrangle along P0P2 (mode 0), P1P3 (mode 1) or, for mode -1, P1P3 when it
    /// is the longer diagonal and P0P2 otherwise; other modes and triangles are left alone.
    CQUSurface* SplitQuadToTwoTriangles(CQFACE* quad, int mode, CQUSurface* surface = nullptr);
    /// Rebuilds the face table from the face vector.
    void UpdataHastable(CQUSurface* surface = nullptr);
    /// Brings the face vector in step with the face table.
    void HastableUpdataVector(CQUSurface* surface = nullptr);
    /// Relates the faces of `table` (not yet in their edges) and destroys the table.
    void UdataRelation_with_InputFacetable(GHashTable* table, CQUSurface* surface = nullptr);
    /// Orders vertices in space-point order and faces by their vertex numbers.
    CQUSurface* SortSurfaceData(CQUSurface* surface = nullptr);
    /// The number of distinct edges in the faces' edge slots.
    int Number_Edge();
    /// Rebuilds the vertex vector from the faces (order of first use) and returns its size.
    int Number_Vertex();

    /// \name Conversions
    /// The view library's triangle mesh (quadrangles split along P0P2), completed by it.
    Mesh* ConverteMesh(CQUSurface* surface = nullptr);
    /// The same without the view library's completion; the caller deletes it.
    Mesh* ConverteMesh_WithoutRelationShip(CQUSurface* surface = nullptr);
    /// A new GTS surface of triangles (quadrangles split along the diagonal through the
    /// larger corner angles); each GTS face's reserved pointer holds its CQFACE.
    GtsSurface* ConverteQmeshToGts(CQUSurface* surface = nullptr);
    /// A deep copy of faces and vertices, without edges or face table.
    CQUSurface* Copy_Without_Relationship(CQUSurface* surface = nullptr);
    /// Positions times 25.4 (inches to millimetres).
    void ConverTo_MatricUnit();
    /// Positions times 0.03937099128961563.
    void ConverToNon_MatricUnit();

    /// \name Orientation and checks (relations needed)
    /// Reverses the seed and makes its piece agree with it; returns the table of the faces
    /// reached (g_hash_table_destroy), each also put in `collect` when given.
    GHashTable* ReversedMeshOri_WithInputFace(CQFACE* seed, CQUSurface* surface = nullptr);
    GHashTable* ReversedMeshOri_WithInputFace(CQFACE* seed, GHashTable* collect,
                                              CQUSurface* surface = nullptr);
    /// Orients every piece consistently and outward; `components` receives the piece number
    /// (from 1) of each face of the face vector.
    void ReversedMeshOri_WithInputFace_Auto(CArray<int>& components, CQUSurface* surface = nullptr);
    void ReversedMeshOri_WithInputFace_Auto(CQUSurface* surface = nullptr);
    /// The signed enclosed volume of the face vector (positive: outward).
    double CalCulMeshVolume_ForAutoReversecNormal(CQUSurface* surface = nullptr);
    /// The signed enclosed volume of a face table; 0 for null.
    double CalCulMeshVolume_ForAutoReversecNormal(GHashTable* faces);
    /// True when every edge of every face carries exactly two faces.
    bool Check_Surface_IsClose(CQUSurface* surface = nullptr);
    /// The same over the faces whose domain entry is `code`; false for a domain array whose
    /// size is not the face count.
    bool Check_Surface_IsClose_With_Input_DomainData(CArray<int>& domains, int code,
                                                     CQUSurface* surface = nullptr);
    /// True when no edge carries more than two faces.
    bool CheckAllEdgeIsManifold(CQUSurface* surface = nullptr);
    /// The number of connected pieces; `components` receives each face's piece (from 1).
    int CheckHowManyMeshWithInputMesh(CArray<int>& components, CQUSurface* surface = nullptr);
    int CheckHowManyMeshWithInputMesh(CQUSurface* surface = nullptr);
    /// Merges pairs of triangles within `angle` degrees into convex quadrangles; the face
    /// table, when there is one, is rebuilt.
    CQUSurface* MergeTriangle_To_Quad(double angle, CQUSurface* surface = nullptr);

    /// \name Box and counts
    void FindMinMax(Vec3f& lowest, Vec3f& highest);
    bool HaveQData(CQUSurface* surface = nullptr);
    void FindTriangleQuadNum(int& triangles, int& quadrangles);
    static void SetProcess_Bar_step(int value);
    static void SetProcess_Bar_int(int value);

    /// \name Table callbacks (g_hash_table_foreach over a face table; key = face)
    static void SearchAllattachdata(gpointer key, gpointer value, gpointer data);
    static void SetAllFlagsToFalse(gpointer key, gpointer value, gpointer data);
};
