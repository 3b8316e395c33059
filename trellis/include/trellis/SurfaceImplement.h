// CSurfaceImplement: the operations on surface mesh objects. The class holds no state; its
// methods take the objects by pointer and are reached through the tool object
// m_DataSurfaceTool. Null arguments give a null, false or zero result and change nothing.
//
// Relation protocol: an algorithm that needs adjacency calls BuildRelationship, works, then
// calls RemoveAllRelation (or rebuilds the display arrays).
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"

class CBEALineData;

class CSurfaceImplement {
public:
    /// \name Relations (SurfaceImplement_Relations.cpp)
    /// Builds the edges of the surface: slot i of each face holds the edge joining its nodes i
    /// and i + 1; an edge runs as in the first face (in face-vector order) that uses its node
    /// pair; every node lists its edges once. With `removeFirst` the old relations are removed
    /// first; otherwise the caller guarantees there are none. With `showProgress` a progress bar
    /// (host text 812) runs over the faces. Returns the surface, null for null.
    CSurfaceData* BuildRelationship(bool removeFirst, CSurfaceData* surface, bool showProgress);
    /// As BuildRelationship, finding edges through a node-pair table; each edge then runs from
    /// the node with the greater key to the other, a node's key being its rank in order of
    /// first use by the faces. The nodes' attach words are restored afterwards.
    CSurfaceData* BuildRelationship_New(bool removeFirst, CSurfaceData* surface,
                                        bool showProgress);
    /// Frees every edge and empties every relation link. Returns the surface, null for null.
    CSurfaceData* RemoveAllRelation(CSurfaceData* surface);
    /// A new set of the distinct edges in the face slots (value: all bits set); the caller
    /// destroys it. Null for null.
    GHashTable* Surface_Edge(CSurfaceData* surface);
    /// Fills `edges` with the distinct edges in order of first appearance (face, then slot).
    void Surface_Edge_Array(CSurfaceData* surface, std::vector<CEdgeData*>& edges);
    /// The number of distinct edges in the face slots.
    int Number_Edge(CSurfaceData* surface);
    /// Refills the node vector with the nodes the faces use, each once, as the faces first
    /// meet them; returns how many.
    int Number_Vertex(CSurfaceData* surface);
    /// The edge in a's list joining a and b (either direction); null when none.
    CEdgeData* TwoVertexIsEdge(CVertexData* a, CVertexData* b);

    /// \name Scratch-field reset callbacks, for g_hash_table_foreach over a face set
    /// (face as key; value and user data are ignored)
    /// Clears the mark and attach word of the face, its nodes and its edges.
    static void ResetAllFlagsAndAttach(gpointer face, gpointer value, gpointer data);
    /// Clears the marks of the face, its nodes and its edges.
    static void SetAllFlagsToFalse(gpointer face, gpointer value, gpointer data);
    /// Clears the face's mark.
    static void SearchAllattachdata(gpointer face, gpointer value, gpointer data);

    /// \name Units (SurfaceImplement_Units.cpp): coordinates of the face nodes, each node once,
    /// about the origin; normals, box and display arrays are left for the caller to refresh
    void Scale(CSurfaceData* surface, double factor);
    /// Codes: 0 mm, 1 cm, 2 m, 3 inch, 4 foot, 5 micrometre; any other code scales by 1.
    void ApplyUnit(CSurfaceData* surface, int unitCode);
    /// Inches to millimetres.
    void ConverTo_MatricUnit(CSurfaceData* surface);
    /// Millimetres to inches.
    void ConverToNon_MatricUnit(CSurfaceData* surface);

    /// \name Progress counters of code that sends its own step messages
    void SetProcess_Bar_int(int value);
    void SetProcess_Bar_step(int value);

    /// \name Point queries (SurfaceImplement_EdgeQueries.cpp)
    /// The node of the node vector nearest to `point` (the first on ties); `distance2`
    /// receives its squared distance. Null and the largest double for a surface without
    /// nodes or a null surface.
    CVertexData* FindCloseVertex(CSurfaceData* surface, const Vec3f& point, double& distance2);
    /// The n-ring of the start nodes (the values of `seeds`): ring 1 is every face on an edge
    /// of a seed with its corners, ring k + 1 adds the faces around the nodes gathered so far.
    /// With `faceFilter` given, a face whose CAD face tag is not -1 is taken only when it is a
    /// key of the filter. Faces go into `faceSet` and their corners into `nodeSet` (pointer
    /// keys, key = value); each set is created when the caller's pointer is null and
    /// something is added, and the caller destroys both. Needs built relations. Nothing
    /// happens for n < 1 or a null or empty seed table.
    void GetVerticesNRingTriVertices(int n, GHashTable* faceFilter, GHashTable* seeds,
                                     GHashTable*& nodeSet, GHashTable*& faceSet);

    /// \name Domains (SurfaceImplement_Domains.cpp)
    /// Domain kinds: 0 part cavity (codes -99..-1, runners included), 1 insert (-199..-100),
    /// 4 heater (201..299), 3 mould block (0 and larger even codes), 2 cooling channel (odd
    /// codes from 1), -1 none (-200 and below). A usable surface has a face and state 0 or 2.
    /// The kind of a domain code.
    int GetDomainCorrespondIndex(int code);
    /// The kind of the surface's domain code; -1 for null.
    int GetDomainCorrespondIndex(CSurfaceData* surface);
    /// The colour word (0x00BBGGRR) of a code from the data model's colour tables. `runner` and
    /// `coldRunner` matter only for part-cavity codes: a hot runner takes the runner table, a
    /// cold runner the single cold-runner colour. A code of no kind takes the first cavity
    /// colour.
    uint32_t GetDomainCorrespondColor(int code, bool runner, bool coldRunner);
    /// The colour of the surface: its code, its runner flag, cold = not a hot runner. The bool
    /// has no effect. Null gives the colour of no kind.
    uint32_t GetDomainCorrespondColor(CSurfaceData* surface, bool unused);
    /// Counts part-cavity, insert, cooling and mould codes (heaters and codes of no kind are
    /// not counted); the counters are reset first.
    void CalculateEveryDomainCount(CArray<int, int&>& codes, int& cavity, int& insert,
                                   int& cooling, int& mould);
    /// The same over surfaces: mode 0 counts visible surfaces not waiting for meshing, mode 1
    /// every visible surface, any other mode nothing. Null entries are skipped.
    void CalculateEveryDomainCount(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int& cavity,
                                   int& insert, int& cooling, int& mould, int mode);
    /// True for a non-null surface of kind 0.
    bool IsCavityDomain(CSurfaceData* surface);
    /// True when a usable surface has a part-cavity code.
    bool IsHaveCavityDomain(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// True when a usable surface is of the given kind.
    bool IsThisDomainExist(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int kind);
    /// True when a surface not waiting for meshing has a positive odd code (odd heater codes
    /// included).
    bool HaveCoolantDomain(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// 1 when a visible, displayed surface not waiting for meshing has a face that is not
    /// hidden, else 0.
    int HaveMeshData(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// True when the surface holds a quadrangle; false for null.
    bool HaveQData(CSurfaceData* surface);
    /// False when a visible surface is a CAD object not yet meshed; true otherwise (and for an
    /// empty array).
    bool CheckAllInputSurfaceAreMesh(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// True when some face carries the overlap mark on a meshed CAD object whose code is a part
    /// cavity's or an insert's.
    bool CheckCavityInsertDomainOverlap(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// The situation code (1 to 4) of the faces in the face set, 255 when none has one; when
    /// several have one, the last created of them decides. `hasHidden` tells whether a face is
    /// hidden. Null gives 255 and false.
    unsigned char CheckNowSurfaceSituation(CSurfaceData* surface, bool& hasHidden);
    /// True when every gate point has a node within the squared distance `toleranceSquared`
    /// (and when there are no gates); false when there are gates but no nodes, and for null.
    bool GateIsCorrespond(CSurfaceData* surface, double toleranceSquared);

    /// \name Ordering for output (SurfaceImplement_Ordering.cpp)
    /// Node and face vectors are permuted in place; nothing is created or freed unless said.
    /// Node order is the space-point order of GtsBasicTools (x, then y, then z), so the same
    /// mesh always renumbers the same way whatever order it was built in.
    /// Sorts the nodes into space-point order, each node's attach word receiving its new
    /// 0-based position; rotates each face cyclically (nodes and edge slots together, so built
    /// relations stay valid) to start at its highest-numbered node; then orders the faces by
    /// the numbers of nodes 0, 1 and 2. Meant for triangle meshes. Returns the surface, null
    /// for null.
    CSurfaceData* SortData(CSurfaceData* surface);
    /// As SortData, with all triangles first and then all quadrangles, each ordered by all
    /// their node numbers. Returns the surface, null for null.
    CSurfaceData* SortDataTorQ(CSurfaceData* surface);
    /// Rebuilds the node vector from the nodes the faces use, in space-point order (nodes that
    /// no face uses are freed), and orders the faces, unrotated, by the numbers of nodes 0, 1
    /// and 2. The attach words of the face nodes are 0 afterwards. Returns the surface, null
    /// for null.
    CSurfaceData* SortSurfaceData(CSurfaceData* surface);
    /// Fills `sorted` with the non-null surfaces of `surfaces` grouped as part cavities and
    /// inserts (negative codes, by |code|), cooling (positive odd codes outside 201..299),
    /// moulds (0 and positive even codes outside 201..299), heaters (201..299), each group by
    /// ascending key; then drops surfaces without faces or without nodes.
    void SortSurfaceWithDomain_Index_PCM(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                         CArray<CSurfaceData*, CSurfaceData*>& sorted);
    /// As SortSurfaceWithDomain_Index_PCM with the groups part, mould, cooling, heater, and
    /// keeping surfaces without faces or nodes.
    void SortSurfaceWithDomain_Index_PMC(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                         CArray<CSurfaceData*, CSurfaceData*>& sorted);
    /// Triangles first, then quadrangles; each grouped by ascending CAD face tag, faces of one
    /// tag in their given order. Null entries are dropped.
    void SortTriQurdangleBywhichPatch(std::vector<CTriangleData*>& faces);

    /// \name Measures (SurfaceImplement_Measures.cpp)
    /// Sum of the face areas (triangle of nodes 0, 1, 2 of each face); 0.0 for null or no face.
    static double CalSurfMeshArea(CSurfaceData* surface);
    /// Mean length of the distinct edges in the face slots (relations must be built); 0.0
    /// when there is none or for null.
    double CalculateEverageEdgeLength(CSurfaceData* surface);
    /// The shortest non-zero length among the distinct edges in the face slots, the surface's
    /// usual length scale. Without any edge (relations not built): 0.03 times the diagonal of
    /// FindMinMax's box. All edges of zero length: sqrt of the largest double. The largest
    /// double for null or a surface without faces.
    double FindMinEdge(CSurfaceData* surface);
    /// The axis-aligned box of the nodes of the faces, or of the stored box corners for a CAD
    /// object waiting for meshing (state 1): the maximum corner into `maxCorner`, the minimum
    /// into `minCorner` (the order the surface stores its own box in). Without faces, or for
    /// null, the corners of an empty box (maximum -largest double, minimum +largest double).
    void FindMinMax(Vec3f& maxCorner, Vec3f& minCorner, CSurfaceData* surface);
    /// Numbers of triangles and of quadrangles in the face vector; both 0 for null.
    void FindTriangleQuadNum(int& triangles, int& quadrangles, CSurfaceData* surface);

    /// \name Face and node editing (SurfaceImplement_Editing.cpp)
    /// Local edits of a surface whose relations are built. They keep the relation invariants
    /// (slot i joins nodes i and i + 1, each face is in the face list of each of its edges,
    /// each edge in the lists of both its nodes) and change the face set only: the caller
    /// rebuilds the vectors with HastableUpdataVector before walking them (also before the
    /// surface is destroyed, as freed nodes may still sit in the node vector). New faces are
    /// triangles entered in the face set, which is created when absent.
    /// The face that already has the three edges, else a new triangle on them: nodes 0, 1 are
    /// e0's ends in its direction, node 2 the third node; its edges are set to run as it does,
    /// and it is then oriented to agree with the last face found on e2 (else e1, else e0).
    /// Null for a null surface or edges that do not bound a triangle.
    CTriangleData* AddFace_T(CEdgeData* e0, CEdgeData* e1, CEdgeData* e2, CSurfaceData* surface);
    /// A new triangle on the three edges as they are: nodes 0, 1 are e0's ends in its
    /// direction, node 2 the third node; no existing-face test, no edge is redirected and the
    /// face is not oriented. `reference` is not used. Null for a null surface or edges that do
    /// not bound a triangle.
    CTriangleData* AddFace_T(CEdgeData* e0, CEdgeData* e1, CEdgeData* e2, CSurfaceData* surface,
                             CTriangleData* reference);
    /// A new triangle (x, y, z) on the existing edges of its node pairs, new ones (x to y, y to
    /// z, z to x) where missing; always a new face. Null for a null surface or node, or when a
    /// node repeats.
    CTriangleData* AddFace_WithVertex(CVertexData* x, CVertexData* y, CVertexData* z,
                                      CSurfaceData* surface);
    /// Unlinks the face and frees it with each of its edges left without faces and each node
    /// then left without edges; the face leaves the face set. Returns the surface (null for
    /// null; unchanged for a null face).
    CSurfaceData* RemoveFace(CTriangleData* face, CSurfaceData* surface);
    /// As RemoveFace, but the face is only taken out of the face set (its slots unchanged; the
    /// caller owns it) and no node is freed: a node left without edges is handed back through
    /// `first` when reached as an edge's first node, through `second` otherwise (both reset
    /// to null first; a later one replaces an earlier one; others stay reachable through the
    /// face's node slots).
    CSurfaceData* RemoveFace(CTriangleData* face, CSurfaceData* surface, CVertexData*& first,
                             CVertexData*& second);
    /// As RemoveFace, entering each node and edge it frees as a key of `freedNodes` and
    /// `freedEdges` (either may be null); the keys are freed objects, never to be dereferenced.
    CSurfaceData* RemoveFace(CTriangleData* face, CSurfaceData* surface, GHashTable* freedNodes,
                             GHashTable* freedEdges);
    /// Cuts a quadrangle N0..N3 into two triangles: mode 0 along N0-N2 (it becomes (N0, N1,
    /// N2), the new face (N2, N3, N0)), mode 1 along N1-N3 ((N0, N1, N3) and (N1, N2, N3)),
    /// mode -1 along the longer diagonal (mode 0 when equal). The new face takes the
    /// quadrangle's body index, CAD face tag, bit byte, shared-face bytes and situation value;
    /// both normals are recomputed. A triangle, another mode, a null face or a quadrangle
    /// whose sides have no edges leaves the surface unchanged. Returns the surface, null for
    /// null.
    CSurfaceData* SplitQuadToTwoTriangles(CTriangleData* quad, int mode, CSurfaceData* surface);
    /// Links the faces that are the values of `faces` (in creation order) into the existing
    /// relations, creating the edges their node pairs lack (node i to node i + 1), recomputes
    /// their normals and destroys the table: the caller gives it up with the call. The face
    /// set is not touched. A null surface does nothing (the table stays the caller's).
    void UdataRelation_with_InputFacetable(GHashTable* faces, CSurfaceData* surface);

    /// \name Display arrays (SurfaceImplement_Display.cpp)
    /// The surface's drawing data: up to three display lists, client arrays of its shown
    /// triangles (CDsplayDataProject) and, with m_is_vbo_use, buffer objects made from them
    /// in the current OpenGL context. Null surfaces are ignored.
    /// Rebuilds the client arrays after an edit. With buffers in use they become four buffer
    /// objects (m_VboId[0] front normals, [1] back normals, [2] front corners, [3] back
    /// corners) and the client arrays are released; when a buffer cannot be made (no current
    /// context) the client arrays stay and no buffer id is kept.
    void UpDataDrawArrayFunction(CSurfaceData* surface);
    /// Releases the client arrays and, with buffers in use, the eight buffer objects; sets the
    /// triangle count to 0. Display lists are not touched.
    void DeleteDisplayArrayFunction(CSurfaceData* surface);
    /// Hands the non-zero display lists to m_next_run_to_delete (first, third, second) for
    /// the view to delete, and sets all three ids to 0; no OpenGL call is made.
    void DeleteDisplayListFunction(CSurfaceData* surface);
    /// Shows only the faces inside the box spanned by the corners (a1, a3, a5) and (a2, a4,
    /// a6), bounds included: node marks = 1 inside, 0 outside; every face's region flags are
    /// cleared and a face with a node outside is hidden. The client arrays are released so
    /// that the next rebuild shows the change.
    void ExtractWithInputRangeDisplayMesh(CSurfaceData* surface, double a1, double a2,
                                          double a3, double a4, double a5, double a6);
    /// A new set (key = value = node) of the nodes of the shown faces of the face set; the
    /// caller destroys it. Null when the surface has no face set.
    GHashTable* GetVertexShowTable(CSurfaceData* surface);
    /// True when the surface is visible, not a CAD object waiting for meshing (state 1), and
    /// the data model displays its mesh (CDsplayDataProject::IsMeshDataDisplay).
    bool IsThisSurfaceDisplay(CSurfaceData* surface);
    /// True when `id` names a buffer object of the current context; false for 0 and while
    /// the buffer entry points are not loaded (lpfnGLIsBufferARB null), without a GL call.
    bool IsVBO(unsigned int id);

    /// \name Node merging and mesh cleaning (SurfaceImplement_Merging.cpp)
    /// The clean-up after surface meshing: MergeTooCloseNode, BuildRelationship (remove first,
    /// no progress), RemoveUn_UsedNodeData, then Remove_Repeat. Nodes that a merge leaves
    /// without faces stay in the node vector (RemoveUn_UsedNodeData frees them). An empty
    /// surface passes every operation unchanged; null gives null or nothing.
    /// Merges the repeated nodes that CDataFileImplement::ProcessRepeatNode finds (within one
    /// twentieth of the shortest edge): face corners move to the surviving node and the
    /// repeats are freed. Faces whose corners now coincide stay. Leaves the surface without
    /// relations and the vectors rebuilt. Returns the surface.
    CSurfaceData* MergeTooCloseNode(CSurfaceData* surface);
    /// Merges nodes closer than `tolerance` (mm): in node order each node not yet in a group
    /// starts one with every node within the tolerance, and a grouped node within the
    /// tolerance of a later group-starting node moves to that group; faces move to the group
    /// starters, and a face that reached a merged node and now repeats a node is freed. The
    /// nodes' attach words keep their 1-based group number. Relations are removed first and
    /// not rebuilt. A negative tolerance changes nothing. Returns the surface.
    CSurfaceData* MergeToocloseNode(CSurfaceData* surface, double tolerance);
    /// The same for every surface in order (null entries skipped), each with its relations
    /// rebuilt afterwards by BuildRelationship_New with progress.
    void MergeToocloseNode(CArray<CSurfaceData*, CSurfaceData*>& surfaces, double tolerance);
    /// Frees the nodes of the node vector that no face uses; rebuilds the face set from the
    /// face vector and both vectors from the set. Relations are kept.
    void RemoveUn_UsedNodeData(CSurfaceData* surface);
    /// Removes repeated faces: in face order, a face not yet marked marks each neighbour
    /// across an edge that has all its corners among the face's corners, and each neighbour it
    /// meets across two edges; marked faces are removed (RemoveFace) and the vectors rebuilt.
    /// Needs built relations and keeps them. Nothing happens with `skip` set or for a CAD
    /// object waiting for meshing (state 1).
    void Remove_Repeat(CSurfaceData* surface, bool skip);
    /// Remove_Repeat without skipping for every surface not in state 1 (null entries skipped).
    void Remove_Repeat(CArray<CSurfaceData*, CSurfaceData*>& surfaces);

    /// \name Surface construction (SurfaceImplement_Construction.cpp)
    /// Builders of new surfaces (owned by the caller) that merge coinciding nodes through
    /// kd-trees. Quadrangles of the inputs become two triangles (0, 1, 2) and (2, 3, 0) where
    /// a builder makes triangles.
    /// One surface of all faces of `surfaces`, nodes within sqrt(d2 / 50) merged, d2 the
    /// smallest squared corner distance of all faces; each new triangle keeps its face's body
    /// index and CAD face tag; faces collapsed by the merge stay. No relations; face set and
    /// vectors in step. The array is emptied; with `deleteInputs` the inputs are freed. Null
    /// when the inputs hold no node.
    CSurfaceData* CombineAllTo_One(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                   bool deleteInputs);
    /// A surface from a triangle soup: points[3k..3k+2] make triangle k (count / 3 of them);
    /// points within one hundredth of the shortest corner distance (0-1, 0-2 of each triangle)
    /// become one node. With `removeDegenerate` faces repeating a node and nodes without faces
    /// are freed. Relations built, no progress. Null for null points or a negative count.
    CSurfaceData* CreateMeshFormInputVec3f(Vec3f* points, int count, bool removeDegenerate);
    /// A surface from the parts 0..lastPart of the host's arrays whose `selection` entry is
    /// negative: nodeCounts[d] nodes at coordinates[d][j] (x, y, z, times m_AddInDisplayScale),
    /// triCounts[d] triangles triangles[d][k] and quadCounts[d] quadrangles quadrangles[d][k]
    /// of 1-based node numbers within the part. Nodes closer than 1e-9 to a node of an earlier
    /// part are merged into it; faces of the same kind on the same merged nodes (the walls two
    /// parts share) are dropped in pairs, so the result is the skin of the union. Relations
    /// built with progress; the face set in step. Null, with nothing allocated, when the
    /// selection array is shorter than lastPart + 1, a taken part has a negative count, a
    /// missing array or a corner number outside 1..its node count.
    CSurfaceData* BuildMesh(int lastPart, int* nodeCounts, double*** coordinates, int* triCounts,
                            int*** triangles, int* quadCounts, int*** quadrangles,
                            CArray<int, int&>& selection);
    /// The box spanned by corners a and b as 12 triangles on its 8 corners, numbered as the
    /// hexahedron's nodes so that each face of the hexahedron face table splits into two
    /// triangles along its first diagonal. No normals, no relations; the face set in step.
    CSurfaceData* BuildBoxMesh(Vec3f a, Vec3f b);

    /// \name Surface copying and conversion (SurfaceImplement_ConstructionCopies.cpp)
    /// A new surface (state 0, domain code -1) with one node per mesh vertex and one triangle
    /// per mesh triangle with its normal; relations built without progress; face set in step.
    /// Null for null or a triangle whose vertex number is outside the mesh.
    CSurfaceData* ConvertMeshToSurfaceData(class Mesh* mesh);
    /// A new view-library mesh of the surfaces not in state 1 (null entries skipped), their
    /// vectors rebuilt first: per surface, the nodes that are not repeats (ProcessRepeatNode;
    /// attach word = 1-based mesh number) and one triangle per triangle face, two per
    /// quadrangle, each corner replaced by its surviving node. Nodes of different surfaces are
    /// never merged. The caller deletes the mesh.
    class Mesh* ConvertSurfaceToMeshData(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Replaces the mesh of `target` (created when null) by triangles copied from `source`:
    /// corners 0..2 of each face (nodes copied with position and attach word), normal, body
    /// index and CAD face tag; no relations. The target's old faces, nodes and edges are freed.
    /// With `deleteSource` the source is freed. `number` and `table` are not used. A null
    /// source changes nothing.
    void CopyTriangularMeshOnly_Fcx(int32_t number, GHashTable* table, CSurfaceData*& target,
                                    CSurfaceData* source, bool deleteSource);
    /// A new deep copy without relations: the faces of the face vector with their flags,
    /// normal, body index and CAD face tag, on copies of their nodes (position, mark, overlap
    /// byte, attach word), listed in the source's node order (nodes no face uses are not
    /// copied); the object attributes, selection arrays, face areas and gates. Display data,
    /// the out-of-memory flag and the flow-link table are not copied. Null for null.
    CSurfaceData* Copy_Without_Relationship(CSurfaceData* surface);
    /// Frees every face of the face set with its edges and nodes, releases the face set (left
    /// absent), clears both vectors, hands the display lists to m_next_run_to_delete and frees
    /// the display arrays. Without a face set only the vectors are cleared. The object stays.
    /// Returns the surface, null for null.
    CSurfaceData* DeleteMeshData(CSurfaceData* surface);

    /// \name Inside tests (SurfaceImplement_Inside.cpp)
    /// Winding-number test: true as soon as one edge-connected group of faces reached from
    /// the given ones (GetGroupTriangle; a group may hold faces outside the list) winds
    /// around the point, i.e. the signed solid angles of its faces (a quadrangle as its
    /// triangles (0, 1, 2) and (2, 3, 0)) sum to at least half a sphere in magnitude: inside a
    /// closed group whichever way it is oriented, the generalised winding number for an open
    /// one. Relations must be built. False for an empty list.
    bool Vec3f_Is_InsideorOut(CArray<CTriangleData*, CTriangleData*>& faces, Vec3f& point);
    bool Vec3f_Is_InsideorOut(std::vector<CTriangleData*>& faces, Vec3f& point);
    /// Ray-parity test over a face tree (CGtsDataTool::GetDataSurfaceBBTree): the crossings of
    /// the ray from the point towards +x with the faces whose boxes it stabs, a quadrangle
    /// counted as its triangles (0, 1, 2) and (2, 3, 0); true when odd, or when even with
    /// `isOpen`. False for a null tree.
    bool point_is_inside_surface(Vec3f point, GNode* tree, bool isOpen);

    /// \name Connectivity (SurfaceImplement_Connectivity.cpp)
    /// Pieces grow over the relations (edge face lists, node edge lists): without built
    /// relations every face is a piece of its own. Face sets are new GLib sets (key = value =
    /// face, direct hashing) that the caller frees with g_hash_table_destroy.
    /// Every face reachable from the face over shared edges (non-manifold edges crossed), the
    /// face included. Null for null.
    GHashTable* GetGroupTriangle(CTriangleData* face);
    /// Every face reachable from the face over shared nodes, the face included. Null for null.
    GHashTable* GetGroupTriangle_With_ConnectNode(CTriangleData* face);
    /// The number of edge-connected pieces, numbered in order of their first face in the face
    /// vector; `pieces` is resized to the face count and element i receives the 1-based piece
    /// of face i. Face marks and attach words are 0 afterwards. 0 for null (array untouched).
    int CheckHowManyMeshWithInputMesh(CArray<int, int&>& pieces, CSurfaceData* surface);
    /// The number of edge-connected pieces; every face's mark is 1 afterwards. 0 for null.
    int CheckHowManyMeshWithInputMesh(CSurfaceData* surface);
    /// The number of node-connected pieces, numbered as above; element i of `pieces` (resized
    /// to the face count) receives the 0-based piece of face i. 0 for null (array untouched).
    int CheckHowManyMeshWithInputMesh_WithNode_Connect(CArray<int, int&>& pieces,
                                                       CSurfaceData* surface);
    /// The number of node-connected pieces; 0 for null.
    int CheckHowManyMeshWithInputMesh_WithNode_Connect(CSurfaceData* surface);
    /// Consumes the surface: `pieces` is emptied (the objects it held are not freed) and
    /// receives one new surface per node-connected piece, in order of their first face, with
    /// the piece's faces, nodes and edges, vectors in step with the face set, the input's
    /// domain code and, when the first face's body index b is positive, host body index b - 1.
    /// Relations are built first when the faces lack them. The input object is freed with
    /// whatever no piece took (nodes without faces). Returns the number of new surfaces; 0
    /// and nothing done for null.
    int GroupInputSurface(CSurfaceData* surface, CArray<CSurfaceData*, CSurfaceData*>& pieces);
    /// True when a node of `a` lies within distance / 10 (mm) of a node of `b`; false when
    /// either is null or b has no nodes.
    bool Is_Two_Mesh_Have_Connect(CSurfaceData* a, CSurfaceData* b, double distance);
    /// True when the segment p-q meets a face of the face tree (CGtsDataTool::
    /// GetDataSurfaceBBTree), tested as the triangle of its nodes 0, 1, 2, collinear ones
    /// skipped. The surface is not used. False for a null tree.
    bool Check_Mesh_Line_Intersect(GNode* tree, Vec3f p, Vec3f q, CSurfaceData* unused);
    /// The flow-domain check before an analysis: true when the part-cavity surfaces form one
    /// domain. Phase 1: the first part-cavity surface with faces not waiting for meshing, and
    /// every later part-cavity surface in state 0 or 2, must each be one piece (node-connected
    /// for the first, edge-connected for the others) and, when there are several, each must
    /// have a node within sqrt(0.9) times the shortest edge of all of them of a node of
    /// another. Phase 2, when such a surface has a flow-link table (keys GINT_TO_POINTER of
    /// 1-based array positions): the groups grown in array order over the tables must be
    /// exactly one. Needs built relations. Null entries are skipped.
    bool CheckSurfaceConnect_ForFlowDomain(CArray<CSurfaceData*, CSurfaceData*>& surfaces);

    /// \name Enclosed volume and orientation (SurfaceImplement_Orientation.cpp)
    /// Orientation spreads from a starting face, which is turned over; every face reached
    /// across a shared edge is then turned to agree with the face it was reached from
    /// (Adjust_Ori_InputFaceData), so a region that was consistent ends turned over whole. Needs built relations and keeps them. The result is a new set (key = value =
    /// face) of the region that the caller frees with g_hash_table_destroy. A null surface or
    /// a null seed gives null and changes nothing. With `progress`, one Stepit per face
    /// reached (to the main view).
    /// Enclosed volume of the face vector (a quadrangle split along p0-p2), never below 0.0;
    /// 0.0 for null or no face. Faces counter-clockwise from outside give a closed surface a
    /// positive volume.
    double CalCulMeshVolume_ForAutoReversecNormal(CSurfaceData* surface);
    /// Signed enclosed volume of the faces that are the values of the set (negative: the faces
    /// point inward); 0.0 for null or empty.
    double CalCulMeshVolume_ForAutoReversecNormal(GHashTable* faces);
    /// True when every edge with exactly two faces is run in opposite directions by them;
    /// false for null or a CAD object not yet meshed (state 1).
    bool CheckMeshOrientable(CSurfaceData* surface);
    /// The flood, never crossing an edge of three or more faces.
    GHashTable* ReversedMeshOri_WithInputFace(CTriangleData* seed, CSurfaceData* surface,
                                              bool progress);
    /// As above; every face of the region is also entered in `collect` (key = value).
    GHashTable* ReversedMeshOri_WithInputFace(CTriangleData* seed, GHashTable* collect,
                                              CSurfaceData* surface, bool progress);
    /// The flood across every edge, non-manifold ones included, recording in `undo` (made with
    /// code 12 when null) a sub-record of the surface whose face table holds the seed and
    /// every face the flood reversed; an earlier entry of the surface is released and replaced.
    GHashTable* ReversedMeshOri_WithInputFace(CTriangleData* seed, CSurfaceDataUndo*& undo,
                                              CSurfaceData* surface, bool progress);
    /// Orients every edge-connected region outward: flood from its lowest face, then reverse
    /// the region when its signed volume is negative (a zero volume keeps the flood's
    /// orientation). Progress bar (host text 585) over 2 x face count steps with `progress`.
    /// Drops the display lists. Nothing for null, a CAD object not yet meshed or no face.
    void ReversedMeshOri_WithInputFace_Auto(CSurfaceData* surface, bool progress);
    /// As above, always with a progress bar, also numbering the regions: `regions` is resized
    /// to the face count and element i receives the region of face i (1 for the region of
    /// face 0, then 2, 3, ... in order of each region's lowest face). Every face's attach word
    /// is 0 afterwards, face 0's 1. Nothing for null; no face empties the array.
    void ReversedMeshOri_WithInputFace_Auto(CArray<int, int&>& regions, CSurfaceData* surface);
    /// True when every edge has at least two faces; false for null or an empty edge slot.
    bool Check_Surface_IsClose(CSurfaceData* surface);
    /// True when every edge of every face i with domains[i] == domain has exactly two faces
    /// (also when no face has that domain); false for null or an array not of the face count.
    bool Check_Surface_IsClose_With_Input_DomainData(CArray<int, int&>& domains, int domain,
                                                     CSurfaceData* surface);
    /// True when no edge has more than two faces (boundary edges pass); false for null.
    bool CheckAllEdgeIsManifold(CSurfaceData* surface);

    /// \name Node insertion (SurfaceImplement_NodeInsertion.cpp)
    /// Adds a node to a surface with built relations. The face nearest the point (the first in
    /// face-vector order on ties) decides: its nearest corner moves onto the point when close
    /// enough; otherwise the point splits that face, or one of its edges with the faces on it,
    /// into triangles oriented like the faces they replace. A new face copies the body index
    /// and CAD face tag of the face it replaces; the undo variants copy nothing and keep the
    /// replaced faces detached but alive, for the caller's undo record. A null surface gives null
    /// and changes nothing. The corner moved when it lies closer than L / 5 (L the shortest edge,
    /// FindMinEdge), else the face form. Null for a surface without faces or when the face form
    /// refuses.
    CVertexData* InsertOneNode(Vec3f point, CSurfaceData* surface);
    /// The same with `length` in place of L.
    CVertexData* InsertOneNode(double length, Vec3f point, CSurfaceData* surface);
    /// The point projected into the face (CBasicMeshTool::ItWillProjectOnEdge): on or beyond a
    /// side, a new node at the projection goes onto that edge (InsertOneNodeToEdgeTriangle);
    /// inside, a new node at the point splits the face in three. Vectors rebuilt. The new node;
    /// null, with nothing changed, for a null or quadrangular face or when the side has no
    /// edge (relations not built).
    CVertexData* InsertOneNode(CTriangleData* face, Vec3f point, CSurfaceData* surface);
    /// The face form through the undo variants below.
    CVertexData* InsertOneNodeForNewUndoData(CTriangleData* face, Vec3f point,
                                             CSurfaceData* surface);
    /// Splits the triangle (N0, N1, N2) into (N0, N1, v), (N2, N0, v), (N1, N2, v), each
    /// following the face's orientation and prepended to `newFaces` (a list the caller frees),
    /// and removes the face (freed). Vectors left to the caller. The surface; null for null
    /// arguments or a quadrangle (nothing changed).
    CSurfaceData* InsertOneNodeAndAddThreeTriangle(CTriangleData* face, CVertexData* node,
                                                   GSList*& newFaces, CSurfaceData* surface);
    /// As above; the new faces keep default body index and CAD face tag, and the face is
    /// detached (RemoveFace's node-returning form), not freed.
    CSurfaceData* InsertOneNodeAndAddThreeTriangleForUndoData(CTriangleData* face,
                                                              CVertexData* node,
                                                              GSList*& newFaces,
                                                              CSurfaceData* surface);
    /// Puts the node on the edge: every face g of the edge becomes the triangles (corner i,
    /// corner i + 1, node) of its sides other than the edge (by its own node count), and g is
    /// freed. Vectors rebuilt. The face argument is not used. The surface; null for a null
    /// surface, node or edge.
    CSurfaceData* InsertOneNodeToEdgeTriangle(CTriangleData* face, CVertexData* node,
                                              CEdgeData* edge, CSurfaceData* surface);
    /// As above without copying body index and CAD face tag; the old faces are detached, not
    /// freed.
    CSurfaceData* InsertOneNodeToEdgeTriangleWithNewUndoData(CTriangleData* face,
                                                             CVertexData* node, CEdgeData* edge,
                                                             CSurfaceData* surface);
    /// `inserted` := true; the nearest corner is moved onto the point (`inserted` := false)
    /// when it lies closer than a hundredth of the nearest face's shortest edge (of the
    /// surface's when the face has no edges); else the face form. Null for a surface without
    /// faces or when the face form refuses.
    CVertexData* InsertOneNodeWithoutMoveNode(Vec3f point, CSurfaceData* surface,
                                              bool& inserted);
    /// As InsertOneNodeWithoutMoveNode, but when no corner is moved a point farther from the
    /// nearest face than 3 % of the diagonal of the box of the surface's face nodes is refused:
    /// null, nothing changed, `inserted` left true.
    CVertexData* InsertOneNodeWithoutMoveNodeWithDistance(Vec3f point, CSurfaceData* surface,
                                                          bool& inserted);

    /// \name Fairing (SurfaceImplement_Fairing.cpp)
    /// Nodes move, connectivity never changes; the relations must be built. The keys of the
    /// fixed-node set are the fixed nodes, which never move (a null set fixes none). A node
    /// whose faces have no area keeps its position.
    /// One fairing pass: every free node moves by the part, tangent to the mean plane of its
    /// faces, of its displacement towards the area-weighted centroid of its faces (evaluated
    /// after one plain centroid step of all nodes), unless AfterAdjustMeshPoint refuses the
    /// move. Face areas and normals are refreshed first. The double is not used. Returns the
    /// surface, null for null.
    CSurfaceData* FairMeshSmooth(CSurfaceData* surface, double unused, GHashTable* fixed);
    /// The same pass with each node's faces taken from `nodeFaces` (node to a GSList of its
    /// faces, owned by the caller).
    CSurfaceData* FairMeshSmooth(CSurfaceData* surface, double unused, GHashTable* fixed,
                                 GHashTable* nodeFaces);
    /// Passes until the nodes stop moving (largest move below 0.0001) or `maxIterations`
    /// passes have run (at least one), with the feature nodes at `angle` degrees and the nodes
    /// of `keep` fixed; a node that moved less than sqrt(1e-13) in a pass is fixed from then
    /// on. A progress bar (host texts 704 and 348 or 819) counts the passes. Returns the
    /// surface, null for null.
    CSurfaceData* FairMeshSmooth_Control_ForRemesh(CSurfaceData* surface, double angle,
                                                   CArray<CVertexData*, CVertexData*>& keep,
                                                   int maxIterations);
    /// A new set (key = value = node) of both ends of every edge with other than two faces or
    /// whose two faces meet at more than `angle` degrees (their normals are refreshed); the
    /// caller destroys it. Null for null.
    GHashTable* MarkFearturNode(CSurfaceData* surface, double angle);

    /// \name Subdivision through the adaptive remesher (SurfaceImplement_Subdivision.cpp)
    /// The faces whose mark byte is set (the region) are remeshed by the outside remesher with
    /// sizes `sizeFactor` times smaller than the surface's mean edge length at each node; the
    /// rest of the surface, and the nodes at injection gates, stay as they are. The surface
    /// must be of triangles with its relations built. The surface is first renumbered
    /// (SortData). Failures show host text 706 and leave the region in place: no free work
    /// name, exchange files that cannot be written, a remesher that fails or leaves no result,
    /// or a result that cannot be read. The work files are deleted in every case. Returns the
    /// surface (with the region replaced when the remesher succeeded); null for a null
    /// surface, or when the result stopped reading after the region was taken out. A surface
    /// of quadrangles, or a size factor below 1, is returned unchanged.
    /// The form without undo: the region is first widened (BeforeExecuteSubdivision_
    /// MustExecute); relations are rebuilt on success.
    CSurfaceData* ExecuteSubdivision(CSurfaceData* surface, int sizeFactor);
    /// The form with undo: the region is not widened and the relations are kept up to date;
    /// the region's faces go to the entry's removed-face table and the nodes left without
    /// edges to its node table (both created when missing), so the entry owns what it keeps.
    CSurfaceData* ExecuteSubdivision(CSurfaceData* surface, CSurfaceDataUndo_Sub* undo,
                                     int sizeFactor);
    /// Widens the region: a marked face without a marked neighbour (FindFaceNeighborFace)
    /// marks its neighbours, so a single marked face becomes itself and its neighbours.
    void BeforeExecuteSubdivision_MustExecute(CSurfaceData* surface);

    /// \name Flow domain with beam runner lines (SurfaceImplement_FlowDomainBeams.cpp)
    /// The flow-domain check when the runners are beam lines: every free end of the lines
    /// (a point of one element end) closer to a surface face than the attach threshold (a
    /// tenth of the mean element end size, compared with the squared distance) is attached;
    /// every runner group must have an attached point; with other than one part-cavity
    /// surface, no polyline element (kind 7) without an attached end may cross the surfaces;
    /// the node-connected cavity pieces must all be reached from the touched ones through
    /// pieces with nodes within a tenth of the tolerance (a tenth of the shortest cavity
    /// edge), and GetMeshRunnerGrpNum_ForFlowDomain must count one group. The check replaces
    /// the lines' surface flags (one per point, 1 when attached) and node face array (the
    /// face each attached end touches). Lines without elements: the check without lines.
    bool CheckSurfaceConnect_ForFlowDomain(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                           CBEALineData& lines);
    /// The number of flow groups among the visible part-cavity surfaces in state 0 or 2:
    /// surfaces join when a node of one lies within `tolerance` / 10 of a node of the other,
    /// or when one runner group touches both (through the lines' node face array). 0 when
    /// there is no such surface, no runner group, or no node face array of the lines' point
    /// count (the check above fills it).
    int GetMeshRunnerGrpNum_ForFlowDomain(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                          CBEALineData& lines, double tolerance);

    // Capability sections are added above this line, one per source file.
};
