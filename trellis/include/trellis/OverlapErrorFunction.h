// COverlapErrorFunction: where surface objects of one model touch, their meshes must share the
// touching region node for node, edge for edge and face for face. The overlap relation says
// which node, edge and face of one object coincides with which of the others; the element
// checks are the small geometric tests of the edge-swap passes; the repair passes collect the
// faces in error, refresh the overlap status, and replace, merge and swap until both sides
// agree. All members are static.
//
// Surfaces are given as an array; a surface's place in it is its surface index (from 0).
// Surfaces whose state is CSurfaceData::kCadNotMeshed take no part: none of their nodes, edges
// or faces enters a record and their attach words are left alone. Null entries take no part
// either.
//
// Undo: the passes record into the caller's CUndo_CSurfaceData (null records nothing) and
// never close a stage. Passes that change several surfaces at once give each surface a
// record of its own and append those steps in surface order, so the steps do not depend on
// the number of threads. Every visit order follows the face and node vectors (or the
// creation order of faces), never the order of a pointer-keyed table.
#pragma once

#include <glib.h>

#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/String.h"
#include "mfc/Wnd.h"
#include "trellis/OverlapMapData.h"
#include "trellis/Undo_CSurfaceData.h"

/// The view the passes of the overlap repair report to; each public pass stores its view
/// argument here when it starts. Null at load.
extern CView* g_pOverlapView;
/// The working folder of the remesher runs of the local remeshing (with a trailing
/// separator); empty at load, set by the remeshing passes. The work files themselves always
/// lie in the private work folder (CDataProjectGristTool).
extern CString g_RemeshWorkFolder;

class COverlapErrorFunction {
public:
    using VertexRecords = std::vector<COverlapMapData<CVertexData>>;
    using EdgeRecords = std::vector<COverlapMapData<CEdgeData>>;
    using FaceRecords = std::vector<COverlapMapData<CTriangleData>>;
    /// Per surface index: the error faces of the surface, or their nodes.
    using ErrorFaceLists = std::vector<std::vector<CTriangleData*>>;
    using ErrorNodeLists = std::vector<std::vector<CVertexData*>>;
    /// Per surface index: four node entries per new face of that surface (the fourth null
    /// for a triangle; an entry is null where a node has no partner on the surface).
    using NewFaceNodeLists = std::vector<std::vector<CVertexData*>>;

    /// Crossing mark of a face in its attach word, set by the status refresh.
    static constexpr int64_t kCrossingBit = 8;
    /// The whole flag byte of a face that a replacement is to remove.
    static constexpr uint8_t kReplacedFace = 0x6F;

    /// \name Overlap relations (OverlapErrorFunction_Relations.cpp)
    /// After a build, a node's, edge's or face's attach word is the number of its record, or
    /// -1; a node in a record has its overlap-region flag set, every other node of a taking
    /// part surface has it clear. The relation is valid until the next change of any element.
    ///
    /// The vertex, edge and face relations in that order, appended to the (empty) vectors.
    static void CreateAllOverlapRelation(CArray<CSurfaceData*>& surfaces, VertexRecords& vertices,
                                         EdgeRecords& edges, FaceRecords& faces);
    /// Pairs the nodes within 1e-6 of each other: taking the nodes in surface and node-vector
    /// order, an unpaired node opens a record and the nearest node within the radius of each
    /// other surface not yet paired joins it. Nodes of one surface never share a record.
    static void CalculateOverlapeVertexReleation_fix(CArray<CSurfaceData*>& surfaces,
                                                     VertexRecords& vertices);
    /// The same over the nodes whose overlap-region flag is set when it is called; the others
    /// get attach word -1.
    static void CalculateOverlapeVertexReleation(CArray<CSurfaceData*>& surfaces,
                                                 VertexRecords& vertices);
    /// Edges whose end nodes are paired with the ends of an edge of another surface (needs the
    /// vertex relation just built). `surfaceEdges[s]` receives the distinct edges of surface s.
    static void CreateOverlapEdgeRelation(CArray<CSurfaceData*>& surfaces, VertexRecords& vertices,
                                          std::vector<std::vector<void*>>& surfaceEdges,
                                          EdgeRecords& edges);
    /// Faces that share a paired edge (their first edge) and whose corner opposite it is paired
    /// too (needs the vertex and edge relations just built). A face's pairing flag
    /// (m_SharedFace2) says that every edge of it has an edge record and it found a partner.
    static void CreateOverlapTriangleRelation(CArray<CSurfaceData*>& surfaces,
                                              VertexRecords& vertices, EdgeRecords& edges,
                                              FaceRecords& faces);
    /// Marks with kBoundaryStatus the vertex records that bound an overlap region: one of the
    /// first member's edges leads to an unpaired node or to a record of other surfaces.
    static void CalculateBoundaryOverlapVertex(CArray<CSurfaceData*>& surfaces,
                                               VertexRecords& vertices);
    /// Empties `table` and fills it with every node of a face of the surfaces' face tables
    /// (node as key and value). Nothing for an empty array, a null surface or a null table.
    static void CSurfaceRemainVertexTable(CArray<CSurfaceData*>& surfaces, GHashTable* table);
    static void CSurfaceRemainVertexTable(CSurfaceData* surface, GHashTable* table);
    /// Builds the relation and gives, per surface, a new table of its faces that lie in a face
    /// record (face as key and value). The caller destroys the tables; pass an empty vector.
    static void FindOverlapTriangle(CArray<CSurfaceData*>& surfaces,
                                    std::vector<GHashTable*>& tables);

    /// \name Element checks (OverlapErrorFunction_ElementChecks.cpp)
    /// The face's inner angle at the node (degrees or radians); 0.0 for a node outside the
    /// face's first three corners.
    static double CalculateTriangleCornerAngle(CTriangleData* face, CVertexData* node,
                                               bool degrees);
    /// CTriangleDataImplement::CheckElementQuality capped at 1e6.
    static double CheckElementQuality(CTriangleData* face);
    /// True when swapping the edge passes the angle test: exactly two faces, whose normals
    /// differ by at most `faceAngleLimit` degrees, and at each end node the two faces' corner
    /// angles sum to at most `cornerSumLimit` degrees.
    static bool CheckSwapEdgeAngle(CEdgeData* edge, double faceAngleLimit, double cornerSumLimit);
    /// True when the swap of the edge must be refused: a null edge, one without exactly two
    /// faces, an outline edge of the two faces' quadrilateral without exactly two faces, or a
    /// new triangle whose normal differs from its neighbour's across an outline edge by more
    /// than `foldAngleLimit` degrees.
    static bool CheckSwapEdgeIntersecNeiTri(CEdgeData* edge, double foldAngleLimit);

    /// \name Duplicates and the matched-face test (OverlapErrorFunction_Duplicates.cpp)
    /// In every surface of the array (any state): nodes within 1e-6 of the first node of
    /// their group are merged into it (ReplaceCVertexDataInCSurfaceData, refused at corner
    /// angles of 170 degrees or more), faces that then use a node twice are removed, and the
    /// vectors and relations are rebuilt. A group is the nodes near its first node only: two
    /// nodes each near a third but not near each other do not all merge. Node attach words
    /// are left holding the node-vector position of their group's first node.
    static void CheckDuplicateTriangle(CArray<CSurfaceData*>& surfaces, CUndo_CSurfaceData* undo);
    /// True when every distinct node of the faces (keys of `faces`) lies within half their box
    /// diagonal (capped at `lengthCap`) of a face of the other surface's face tree whose
    /// normal opposes the node's (angle of 90 degrees or more). False for a null tree or
    /// table, or an empty table. Recomputes the faces' normals.
    static bool CheckAllTriangleMatched(GNode* otherTree, GHashTable* faces, double lengthCap);

    /// \name Overlap status (OverlapErrorFunction_Status.cpp)
    /// Rebuilds the relations of every meshed surface; with two meshed surfaces or more, also
    /// rewrites every face's overlap-region bit (attach words then 0), clears the marks of
    /// faces, nodes and edges and sets kCrossingBit on faces that cross a face of another
    /// surface. With fewer, bits, attach words and marks are left as they were.
    static void UpdateOverlapStatus(CArray<CSurfaceData*>& surfaces);

    /// \name Error regions (OverlapErrorFunction_ErrorRegions.cpp)
    /// An error face has the overlap-region bit in its flag byte, or kCrossingBit in an attach
    /// word that holds a status value: a negative word (-1: never refreshed, or no record) is
    /// no crossing mark. A region is a table of faces of one surface (face -> face); a
    /// boundary set a table of vertex record numbers (GINT_TO_POINTER, number -> number).
    /// Per meshed surface, its error faces in face-vector order and their distinct nodes in
    /// order of first use; empty lists for other surfaces. Node marks end clear.
    static void CreateErrorTriangleVertexArray(CArray<CSurfaceData*>& surfaces,
                                               ErrorFaceLists& errorFaces,
                                               ErrorNodeLists& errorNodes);
    /// The vertex records of the region's boundary: walking the faces connected to the
    /// region's first-created face, an edge to a face outside the region is a boundary edge
    /// (its mark set); every member of the boundary nodes' records gets its mark set. A new
    /// set the caller destroys; null for an empty region or when a boundary node has no
    /// vertex record (border edges of the mesh are no boundary).
    static GHashTable* FindErrorRegionTriangleBoundaryVertex(GHashTable* region,
                                                             VertexRecords& vertices);
    /// The first marked face of `faces` (not in `exclude`) with an edge between two marked
    /// nodes that has an edge record whose member on another surface borders a face of
    /// `target` turning the same way (angle below `angleLimit` degrees between the directions
    /// from each edge into its face). Without `best`, that edge must also have exactly one
    /// marked face; with it, the face of the smallest angle. Null when none.
    static CTriangleData* FindFirstMatchTriangle(std::vector<CTriangleData*>& faces,
                                                 GHashTable* exclude, GHashTable* target,
                                                 EdgeRecords& edges, bool best, double angleLimit);
    /// Grows `region` (emptied first) from the first marked face of `faces` at the rim of the
    /// marked area, across edges that do not join two marked nodes; emptied again when it
    /// outgrows `faces` or its boundary differs from `boundary`. The first argument is not
    /// read.
    static void FindMatchBoundaryErrorRegion(GHashTable* unused, std::vector<CTriangleData*>& faces,
                                             GHashTable* region, GHashTable* exclude,
                                             GHashTable* boundary, VertexRecords& vertices);
    /// As FindMatchBoundaryErrorRegion, seeded by FindFirstMatchTriangle against `target` and
    /// growing across unmarked edges, without a size limit.
    static void FindMatchBoundaryErrorRegion_CheckEdge(std::vector<CTriangleData*>& faces,
                                                       GHashTable* region, GHashTable* exclude,
                                                       GHashTable* boundary,
                                                       VertexRecords& vertices, GHashTable* target,
                                                       EdgeRecords& edges);

    /// \name Partner regions (OverlapErrorFunction_PartnerRegions.cpp)
    /// Keeps the region of surface a (target b), or with `byQuality` the region of lower mean
    /// aspect ratio (a on ties); gives every node of the kept region a partner node on the
    /// target (new nodes and vertex records where missing), appends each kept face's four
    /// partners to `newFaces[target]` (resized to cover both indices), gives every face of
    /// the other region kReplacedFace and mark 0, clears the kept faces' marks, and enters
    /// the faces of both regions in `output`. Regions are visited in face creation order.
    static void CreateNewOverlapRegionWithSameBoundary(int a, int b, GHashTable* regionA,
                                                       GHashTable* regionB, VertexRecords& vertices,
                                                       NewFaceNodeLists& newFaces,
                                                       GHashTable* output, bool byQuality);
    /// Chooses by quality and lists existing partners only (null where a node has none);
    /// creates no node or record and fills no table.
    static void CreateNewOverlapRegionWithSameVertexSize(int a, int b, GHashTable* regionA,
                                                         GHashTable* regionB,
                                                         VertexRecords& vertices,
                                                         NewFaceNodeLists& newFaces);
    /// Mean CTriangleDataImplement::AspectRatio of the region's faces; 0.0 when empty.
    static double MeanRegionAspectRatio(GHashTable* region);

    /// \name Region replacement passes (OverlapErrorFunction_ReplaceRegions.cpp)
    /// An error region of a surface whose boundary nodes are shared with a region of a later
    /// surface is made identical to it: the better region stays, the other is replaced by a
    /// copy of it (node order reversed, so the copy faces the receiving surface's way). The
    /// last surface never supplies a region. With `updateFirst` the status is refreshed before
    /// the pass, otherwise after it.
    /// Vertex records of flagged nodes only, no undo, no progress; refreshes at its end.
    static void OverlapFunction_ReplaceErrorRegion_BoundaryMatch(CArray<CSurfaceData*>& surfaces,
                                                                 CView* view);
    /// Regions enclosed by paired edges, matched through an edge test and accepted when the
    /// match lies on the region with opposed normals (CheckAllTriangleMatched). Progress of
    /// 7 steps.
    static void OverlapFunction_ReplaceErrorRegion_FindMatchBoundary(
        CArray<CSurfaceData*>& surfaces, CView* view, bool updateFirst, CUndo_CSurfaceData* undo);
    /// Replaces the patch of surface B holding face B by a copy of the patch of surface A
    /// holding face A, both bounded by the loop's edges (keys of `loopEdges`, all paired with
    /// edges of surface B). Face indices are positions in the face vectors. Changes nothing
    /// when an index lies outside its array, A equals B, the table is null, a loop edge has
    /// no partner, or a patch is empty or covers its surface; a bad argument also writes a
    /// log line. Progress of 8 steps.
    static void OverlapFunction_ReplaceTwoPatch(CArray<CSurfaceData*>& surfaces,
                                                GHashTable* loopEdges, const int& surfaceA,
                                                const int& faceA, const int& surfaceB,
                                                const int& faceB, CView* view, bool updateFirst,
                                                CUndo_CSurfaceData* undo);

    /// \name Near-vertex replacement (OverlapErrorFunction_NearVertex.cpp)
    /// At the rims of the error regions: apexes of faces on paired edges are moved together,
    /// and nodes within `tolerance` of an overlap-region node or a node of another surface are
    /// moved onto it or merged into a node of their own surface (refused at corner angles of
    /// 170 degrees or more; a node merges at most once per call). A tolerance above half the
    /// largest double is unset: the threshold is then a running minimum of a fifth of the mean
    /// edge length of the faces visited so far, so it depends on the visit order (surfaces in
    /// index order, error faces in face-vector order). True when a surface got an apex move
    /// or a merge. Progress of 9 steps with `showProgress`.
    static bool OverlapFunction_ReplaceNonOverlapVertex(CArray<CSurfaceData*>& surfaces,
                                                        CView* view, bool updateFirst,
                                                        double tolerance, CUndo_CSurfaceData* undo,
                                                        bool showProgress);

    /// \name Edge swaps (OverlapErrorFunction_SwapEdges.cpp)
    /// Swaps every unpaired edge between two triangles whose four corners are overlap-region
    /// nodes when another surface has the opposite diagonal there and the swap passes
    /// CheckSwapEdgeAngle (fold limit, corner limit brought into 0..180 degrees); the new
    /// diagonal is paired with that edge. Refreshes the status at its end. True when an edge
    /// was swapped. Progress of 6 steps.
    static bool OverlapFunction_SwapNonOverlapEdge(CArray<CSurfaceData*>& surfaces,
                                                   double cornerLimit, double foldLimit,
                                                   CView* view, CUndo_CSurfaceData* undo);
    /// Faces whose capped quality lies strictly between `lower` and `upper` (and that are not
    /// keys of `exclude`) swap their best edge when that makes both new triangles better than
    /// the face; an edge paired across exactly two surfaces is swapped on both or neither.
    /// Candidates are visited in surface and face-vector order. Ends with
    /// CheckDuplicateTriangle; no status refresh. The flag is not used.
    static void OverlapFunction_ModifyTriangleQuality_SwapEdge(CArray<CSurfaceData*>& surfaces,
                                                               double upper, double lower,
                                                               CView* view, bool unused,
                                                               CUndo_CSurfaceData* undo,
                                                               GHashTable* exclude);

    /// \name Feature lines and corners (OverlapErrorFunction_FeatureLines.cpp)
    /// A feature edge has exactly two faces whose unit normals make `featureAngle` degrees or
    /// more.
    /// A new table (caller destroys) mapping every node of a feature edge of the taking-part
    /// surfaces to GINT_TO_POINTER of the number of the first feature edge that reaches it
    /// (feature edges numbered 1, 2, ... per surface in edge order: faces, then slots). Face
    /// normals are recomputed; a node where two feature edges of different numbers meet gets
    /// its mark byte set (a corner), and feature edges keep their mark byte set; attach words
    /// are put back. `secondAngle` is accepted for the callers' sake and not used.
    static GHashTable* FindCornerVertex(CArray<CSurfaceData*>& surfaces, double featureAngle,
                                        double secondAngle);
    /// A new table (node -> node, caller destroys) of the end nodes of every edge without
    /// exactly two faces or whose faces make `featureAngle` degrees or more, with every
    /// member of their vertex records (a vertex relation built just before).
    static GHashTable* FindFeatureVertex(CArray<CSurfaceData*>& surfaces, double featureAngle,
                                         VertexRecords& vertices);
    /// The largest, over the members of the node's vertex record (or the node alone without
    /// one), of the sum of the face-to-face angles (degrees) of its edges with two faces or
    /// more; 0.0 at least. `unused` is accepted for the callers' sake and not used.
    static double CreateCVertexDataFeatureAngle(CVertexData* node, VertexRecords& vertices,
                                                bool unused);
    /// Sends MSG_SHOW_POINT to g_pOverlapView with a copy of the point and the record {1, 1};
    /// nothing without a view.
    static void SendOverlapDebugPoint(Vec3f point);

    /// \name Close-edge merging (OverlapErrorFunction_MergeEdges.cpp)
    /// `edges` maps an edge to the surface holding it.
    /// Collapses the edge a-b onto b: the faces on it go, a's edges and faces move to b, and
    /// the side edges at a merge into those at b and leave `edges` (so does the collapsed
    /// edge). Nothing for null arguments, a equal to b or no edge between them; refused, with
    /// one log line and nothing changed, when a side edge of a face on the edge has no other
    /// face or a has no face besides those on the edge. Vectors left to the caller.
    static void CollapseEdgeToNode(CVertexData* a, CVertexData* b, CSurfaceData* surface,
                                   GHashTable* edges);
    /// Collapses every edge of `edges` no longer than `distance`, shortest first (equal
    /// lengths in surface and edge order), removing each from the table; coincident nodes of
    /// other surfaces (vertex records of flagged nodes) collapse with it. Rebuilds vectors and
    /// relations; refreshes the status before the work with `updateFirst`, else after it.
    static void OverlapFunction_MergeCloseEdge(CArray<CSurfaceData*>& surfaces, GHashTable* edges,
                                               double distance, CView* view, bool updateFirst);
    /// Node-wise: each end node of the table's edges (in surface and node order) is merged
    /// with its first neighbour in the table within `distance`, by the angle-guarded node
    /// replacement (170 degrees), together with the coincident nodes of other surfaces; a
    /// merged node is not looked at again. Sweeps repeat while the last attempt of a sweep
    /// succeeded. Undo steps into `undo`; the status is refreshed at the end with
    /// `updateStatus`; progress of 5 steps on the view with `showProgress`.
    static void OverlapFunction_MergeCloseEdge_fix(CArray<CSurfaceData*>& surfaces,
                                                   GHashTable* edges, double distance, CView* view,
                                                   bool updateStatus, CUndo_CSurfaceData* undo,
                                                   bool showProgress);

    /// \name Imprinting boundary points and edge crossings (OverlapErrorFunction_Imprint.cpp)
    /// `edges` maps a border edge to the surface holding it; edges of the target are ignored.
    /// A target index that names no surface writes a log line and changes nothing. Points go
    /// in by point insertion (a node of the face within a tenth of the shortest edge is
    /// reused and moved); vectors are rebuilt; the status is refreshed at the end with
    /// `updateStatus`; progress with `showProgress` (9 and 8 steps).
    /// The end nodes of the table's edges are imprinted into the target (first onto its
    /// nearest edges with `snap`); each new node takes its source node's position, and with
    /// `move` the source node is first moved onto the target (recorded).
    static void OverlapFunction_InsertAllEdgePoint(CArray<CSurfaceData*>& surfaces,
                                                   GHashTable* edges, const int& target, bool snap,
                                                   bool move, CView* view, bool updateStatus,
                                                   CUndo_CSurfaceData* undo, bool showProgress);
    /// Near-vertex mode: every target node closer than `distance` to an edge of the table (the
    /// first such edge) is projected onto it, the foot inserted into that edge's surface (or
    /// the surfaces of its edge record); the node (and its coincident nodes) then moves to the
    /// foot, or with `keepTarget` the new node takes the node's position. Edge-section mode:
    /// the closest points of each source and target edge pair closer than `distance`
    /// (strictly), both farther than 0.001 squared from their edges' ends, go into both sides.
    static void OverlapFunction_InsertNearEdgePointAndEdge(
        CArray<CSurfaceData*>& surfaces, GHashTable* edges, const int& target, double distance,
        bool edgeSections, bool keepTarget, CView* view, bool updateStatus,
        CUndo_CSurfaceData* undo, bool showProgress);
    /// The points where edges of error faces cross faces of other surfaces (at least
    /// min(0.001 x smallest shortest edge, 1e-6) from the edge's ends) split the nearest face
    /// of both surfaces in three. Relations rebuilt and the status refreshed. No undo.
    static void OverlapFunction_InsertEdgeFaceSection(CArray<CSurfaceData*>& surfaces, CView* view);

    /// \name Feature-edge projection onto the cavity (OverlapErrorFunction_ProjectFeatures.cpp)
    /// The feature edges of surface `source` (two faces, one in error, meeting at
    /// `featureAngle` degrees or more) whose two ends lie nearer surface `target` than any
    /// other shown surface, the sum of the two distances within `tolerance`, are imprinted
    /// into the target: their end points, near nodes and near edge sections, then short edges
    /// merged. Nothing for a pair of equal indices or a hidden or CAD-not-meshed surface; an
    /// index outside the array writes a log line and changes nothing.
    static void ProjectEdgeToCavity(CArray<CSurfaceData*>& surfaces, int source, int target,
                                    double featureAngle, double tolerance, CView* view,
                                    CUndo_CSurfaceData* undo);
    /// ProjectEdgeToCavity for every ordered pair of surfaces, one progress step per pair
    /// (pairs of a surface with itself included).
    static void AutoProjectFeatureEdgeToCavity(CArray<CSurfaceData*>& surfaces, double featureAngle,
                                               double tolerance, CView* view,
                                               CUndo_CSurfaceData* undo);

    /// \name Quality passes through local remeshing (OverlapErrorFunction_LocalRemeshing.cpp)
    /// Regions of faces whose capped quality lies strictly between `lower` and `upper` are
    /// cut out, remeshed by the adaptive remesher program and the new faces sewn in (kind 2
    /// steps for new faces, kind 1 for removed ones). A region the remesher gives nothing
    /// for, or whose new border does not match, stays as it was. Surfaces, regions and
    /// patches are handled in surface, face-vector and creation order. No progress, no status
    /// refresh; both end with CheckDuplicateTriangle.
    /// Per surface, outside the paired faces: the last seed of the surface (not a key of
    /// `exclude`) grown by up to 5 rings across edges to unpaired faces. The flag is not used.
    static void OverlapFunction_ModifyTriangleQuality_MeshAdapter2(CArray<CSurfaceData*>& surfaces,
                                                                   double upper, double lower,
                                                                   CView* view, bool unused,
                                                                   CUndo_CSurfaceData* undo,
                                                                   GHashTable* exclude);
    /// Per overlap group (connected paired faces of one surface whose face records share the
    /// same surfaces): the bad faces grown by up to 4 rings within the group, remeshed once and
    /// put into both surfaces of the group (reversed on the second); the old faces of both
    /// go. A patch whose border nodes do not all map onto nodes of both surfaces is dropped
    /// with a log line. `exclude` and the flag are not used.
    static void OverlapFunction_ModifyTriangleQuality_MeshAdapter2_Overlap(
        CArray<CSurfaceData*>& surfaces, double upper, double lower, CView* view, bool unused,
        CUndo_CSurfaceData* undo, GHashTable* exclude);
    /// The uniform-size form: every connected region of faces above `threshold` (with one
    /// ring of neighbours) is remeshed to its mean edge length; the patch keeps its own nodes
    /// along the region border (they are not merged with the surface's). Relations rebuilt.
    /// The flag and the undo record are not used.
    static void OverlapFunction_ModifyTriangleQuality_MeshAdapter(CArray<CSurfaceData*>& surfaces,
                                                                  double threshold, CView* view,
                                                                  bool unused,
                                                                  CUndo_CSurfaceData* undo);

    /// \name Triangle quality sequence (OverlapErrorFunction_TriangleQuality.cpp)
    /// Faces are bad when their capped quality lies strictly between the bounds and they are
    /// no keys of `exclude` (may be null); the third double and the flag are not read.
    /// The sequence, 7 progress steps on the view (title host text 543): merging (up to 3
    /// runs), edge swaps, local remeshing per surface, local remeshing of the overlap groups,
    /// merging (up to 3 runs), edge swaps. The passes get the bounds as (upper, lower).
    static void OverlapFunction_ModifyTriangleQuality(CArray<CSurfaceData*>& surfaces, double lower,
                                                      double upper, double unused, CView* view,
                                                      bool flag, CUndo_CSurfaceData* undo,
                                                      GHashTable* exclude);
    /// Collapses the shortest edge of each bad face onto the end of larger feature angle
    /// (the edge's first node goes on ties), together with the coincident nodes of the other
    /// surfaces; a group whose member on one surface is refused (corner of 170 degrees or a
    /// turned face) is taken back on all surfaces. A node a merge touched takes part in no
    /// further merge of the call. True when a merge succeeded in this call, also when it was
    /// taken back later with its group: the sequence calls this at most 3 times in a row, so
    /// the extra run costs little. Duplicate faces are removed before and after.
    static bool OverlapFunction_ModifyTriangleQuality_MergeMinAngle(CArray<CSurfaceData*>& surfaces,
                                                                    double upper, double lower,
                                                                    CView* view, bool unused,
                                                                    CUndo_CSurfaceData* undo,
                                                                    GHashTable* exclude);

    /// \name Vertex fairing (OverlapErrorFunction_Fairing.cpp)
    /// Nodes near bad faces move to the area-weighted centroid of their surrounding faces,
    /// pulled back onto the nearest of those faces; a node with a vertex record moves with
    /// every member of it (each recorded on its own surface). Ring levels are found with the
    /// attach words saved and put back; afterwards node attach words hold vertex record
    /// numbers (the records are rebuilt at the start of each pass).
    /// Bad faces: capped quality above `limit`. Two rings deep, outermost level first; a group
    /// of coincident nodes is moved once per call (its record then has status -9999 and grows
    /// no ring). A node of a record of status kBoundaryStatus grows no ring either and is
    /// moved along its two border edges instead (no pass of this class marks such records
    /// before fairing). The flag is not read.
    static void OverlapFunction_ModifyTriangleQuality_FairVertex(CArray<CSurfaceData*>& surfaces,
                                                                 double limit, CView* view,
                                                                 bool unused,
                                                                 CUndo_CSurfaceData* undo);
    /// Bad faces: capped quality strictly between `lower` and `upper`. Four rings deep, feature
    /// nodes (FindFeatureVertex at `featureAngle`) never move; the faces touched are swept
    /// again, at most `repeats` + 1 sweeps per surface.
    static void OverlapFunction_ModifyTriangleQuality_FairVertex2(CArray<CSurfaceData*>& surfaces,
                                                                  double upper, double lower,
                                                                  double featureAngle, CView* view,
                                                                  int repeats,
                                                                  CUndo_CSurfaceData* undo);

    /// \name Max-angle insertion (OverlapErrorFunction_MaxAngle.cpp)
    /// Split the edge opposite a flat obtuse corner at the corner's foot, on every surface that
    /// shares the edge. They act on faces that the aspect-ratio classification marks with type
    /// 2 (InsertMaxAngle) or 3 (InsertParallelMaxAngle); it marks none, so on their own they
    /// only rebuild the overlap records and every surface's vectors and relations. The flag is
    /// not read.
    static void OverlapFunction_ModifyTriangleQuality_InsertMaxAngle(
        CArray<CSurfaceData*>& surfaces, double limit, CView* view, bool unused,
        CUndo_CSurfaceData* undo);
    static void OverlapFunction_ModifyTriangleQuality_InsertParallelMaxAngle(
        CArray<CSurfaceData*>& surfaces, double limit, CView* view, bool unused,
        CUndo_CSurfaceData* undo);

    /// \name Distance-only and wrong-link passes (OverlapErrorFunction_NearContacts.cpp)
    /// Neither is run by the repair driver; neither records undo steps; both refresh the
    /// status at their end and show no progress.
    /// Near contacts of error faces become nodes: a node lying within tol of another surface
    /// is inserted there, and where edges of two surfaces pass within tol of each other (away
    /// from their ends, faces between 10 and 170 degrees apart unless `skipAngle`) the middle
    /// of their closest points goes into both. tol is min(1e-6, 0.001 x the smallest shortest
    /// edge).
    static void OverlapFunction_OnlyNearDistance(CArray<CSurfaceData*>& surfaces, bool skipAngle,
                                                 CView* view);
    /// Regions of error faces whose nodes are all shared with another surface, but whose faces
    /// link them differently there, are replaced by the partner's triangulation of the same
    /// nodes (the better region by aspect ratio stays). A pair whose sides use different node
    /// counts is left alone; a face takes part in one replacement per call.
    static void OverlapFunction_OnlyWrongEdgeLink(CArray<CSurfaceData*>& surfaces, CView* view);

private:
    /// \name Remesher runs (OverlapErrorFunction_LocalRemeshing.cpp)
    /// The faces (keys of `faces`, relations built) remeshed by the adaptive remesher: a new
    /// surface the caller frees, or null (the input is never changed). MeshAdapter keeps the
    /// set's boundary edges and aims at its mean edge length; MeshAdapter2 keeps the marked
    /// edges and faces and aims at smoothed local edge lengths, and may run from several
    /// threads at once.
    static CSurfaceData* MeshAdapter(GHashTable* faces);
    static CSurfaceData* MeshAdapter2(GHashTable* faces);

    /// \name Bad-face classifications (OverlapErrorFunction_TriangleQuality.cpp)
    /// See overlap_internal::ClassifyForMerging and ClassifyByAspectRatio.
    static void OverlapFunction_CheckCTriangleAspectRatioType2(
        CArray<CSurfaceData*>& surfaces, double upper, double lower, VertexRecords& vertices,
        EdgeRecords& edges, std::vector<CTriangleData*>& faces,
        std::vector<CSurfaceData*>& faceSurfaces, std::vector<int32_t>& pairs, GHashTable* exclude);
    static void OverlapFunction_CheckCTriangleAspectRatioType(
        CArray<CSurfaceData*>& surfaces, double limit, VertexRecords& vertices, EdgeRecords& edges,
        std::vector<CTriangleData*>& faces, std::vector<CSurfaceData*>& faceSurfaces,
        std::vector<int32_t>& pairs);
};
