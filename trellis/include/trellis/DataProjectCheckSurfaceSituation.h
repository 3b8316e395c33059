// CDataProjectCheckSurfaceSituation: faces that cut through other faces (of one surface, of
// several, across domain kinds), Z folds and their repair, connected face groups and the
// aspect-ratio table. The class holds no data; construct it on the stack.
//
// Result bits in a face's attach word (OR-ed into its previous value read as signed 32-bit):
//   kOwnSurfaceBit (1)  crosses a face of its own surface
//   kRefoldBit     (4)  made by a fold-repair swap and still folded against a neighbour
//   kCollisionBit  (8)  found by a mutual, cross-domain or interface check
// The single-surface check instead sets the whole word to 1 on every face that was hit.
//
// Faces are tested as triangles (their first three nodes and edges), except that an edge is
// tested against a quadrangle as against its two triangles (0, 1, 2) and (2, 3, 0). The
// two-face tests need relations (edges) built. Every check that resets clears the marks and
// attach words of the faces, their nodes and edges first.
#pragma once

#include <glib.h>
#include <gts.h>

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"
#include "mfc/Array.h"

/// A caller's record per face, pointed to by the face's attach word in the variants that work
/// with records: word[3] receives the face's group number. Made with `new`; the fold repair
/// deletes the records of the faces it repairs.
struct SituationInfo {
    int32_t word[4] = {0, 0, 0, 0};
};

class CDataProjectCheckSurfaceSituation {
public:
    static constexpr int kOwnSurfaceBit = 1;
    static constexpr int kRefoldBit = 4;
    static constexpr int kCollisionBit = 8;
    /// Situation code of a fold face in a situation table (face -> GINT_TO_POINTER(code)).
    static constexpr int kFoldCode = 3;

    /// \name Pair tests (DataProjectCheckSurfaceSituation_Pairs.cpp)
    /// True when the edge crosses the face, its boundary included (GTS's segment-triangle
    /// test on Shewchuk's orientation predicate with simulation of simplicity), or when an
    /// end lies too close to it (CheckEdgeNodeTooClose). False for null arguments.
    static bool segment_triangle_intersection(CEdgeData* edge, CTriangleData* face);
    /// True when the squared distance from either end of the edge to the face is below
    /// G_TooClose_Tolerance squared (strictly).
    static bool CheckEdgeNodeTooClose(CEdgeData* edge, CTriangleData* face);
    /// True when an edge of f2 (slots 0, 1, 2) that has no node of f1 crosses f1 or passes too
    /// close to it (segment_triangle_intersection). False for the same face twice or a face
    /// without its corners.
    static bool FaceEdgeCrossesFace(CTriangleData* f1, CTriangleData* f2);
    /// Box-tree pair callback; `array` is a GPtrArray*. Tests the edges of box 2's face that
    /// share no node with box 1's face against box 1's face; at the first crossing appends
    /// box 1's face, then box 2's.
    static void CheckSelfIntersection(GtsBBox* box1, GtsBBox* box2, gpointer array);
    /// The same test; `flag` is an int* set to 1 at a crossing; nothing is tested once set.
    static void CheckSelfIsIntersection(GtsBBox* box1, GtsBBox* box2, gpointer flag);

    /// \name Intersection checks (DataProjectCheckSurfaceSituation_Checks.cpp)
    /// True when a face pair of the surface crosses; the attach words of hit faces become 1,
    /// all others 0. The candidate pairs are the faces whose boxes meet, searched in a flat box
    /// tree, a large surface's in parts side by side within the calling thread's budget
    /// (GetThreadBudget; one thread inside an OpenMP team): the marks are the same at any
    /// budget. False for null or a surface without faces.
    bool CheckSurfaceSituation_IntersectionMain(CSurfaceData* surface);
    /// The same over the caller's face tree (kept), without the reset.
    bool CheckSurfaceSituation_IntersectionMain(CSurfaceData* surface, GNode* tree);
    /// Yes/no form: stops at the first crossing and marks nothing (words are reset).
    bool CheckSurfaceSituation_Is_IntersectionMain(CSurfaceData* surface);
    /// Self, mutual and cross-domain check over the visible surfaces that are not waiting for
    /// meshing: part cavities and inserts, cooling channels and moulds each checked among
    /// themselves, then the three kinds against each other. Marks faces with kOwnSurfaceBit
    /// and kCollisionBit; faces with an overlap-region node never get kCollisionBit from the
    /// combined passes. Heaters are reset but not tested.
    void CheckInputSurfaceIntersectionAndCollisionDection(
        CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Pairs of tree 1 against tree 2: ORs `bit` into every hit face, once each, unless one of
    /// its nodes carries the overlap-region flag.
    void CheckInputSurfaceIntersectionAndCollisionDection_SUB1(GNode* tree1, GNode* tree2, int bit);
    /// Self pairs of one tree: ORs `bit` into every hit face.
    void CheckInputSurfaceIntersectionAndCollisionDection_SUB(GNode* tree, int bit);
    /// Each box of `boxes` against the tree, in parallel (OpenMP, static schedule, one result
    /// array per thread of the team); only the edges of the boxes' faces are tested. ORs
    /// `bit` into every hit face on the calling thread afterwards.
    void CheckInputSurfaceIntersectionAndCollisionDection_SUB(GNode* tree, int bit,
                                                              std::vector<GtsBBox*>& boxes);

    /// \name Groups and quality (DataProjectCheckSurfaceSituation_Groups.cpp)
    /// Edge-connected face groups, seeds in face-vector order. Each face gets the running
    /// number `group` (incremented after each group) in its SituationInfo's word[3] (every
    /// face must point to one); `counts` and `closed` (every edge of the group has exactly two
    /// faces) get one entry per group. Returns the number of groups; 0 for null.
    int CheckGroupSurface(CSurfaceData* surface, int& group, CArray<int, int>& counts,
                          CArray<BYTE, BYTE>& closed);
    /// The same with the group number written into the attach word itself.
    int CheckGroupSurface_WithoutSituation_INFO(CSurfaceData* surface, int& group,
                                                CArray<int, int>& counts,
                                                CArray<BYTE, BYTE>& closed);
    /// A new table face -> aspect ratio (circumradius over inradius, 2 for an equilateral
    /// triangle) of every face of the face vector; destroying the table frees the values.
    /// Null for null.
    GHashTable* CheckSurfaceQuality(CSurfaceData* surface);

    /// \name Folds (DataProjectCheckSurfaceSituation_Folds.cpp)
    /// Empties `folded` (a set, key = value = face) and enters both faces of every edge
    /// whose two faces meet at over 170 degrees in a Z fold, or at over 175 degrees. True when
    /// any face was entered.
    bool GetZSituationTriangle(CSurfaceData* surface, GHashTable* folded);
    /// Repairs the fold faces (code kFoldCode) of the situation table by swapping the edge
    /// they share with neither qualifying neighbour, releasing the three faces' records; then
    /// deletes every face still in the table and rebuilds the vectors. Always true.
    bool fix_Z_Situation(CSurfaceData* surface, GHashTable* situations);
    /// The same with attach words in place of records, and a re-check of the faces made by
    /// the swaps (kRefoldBit, further faces to delete). Always true.
    bool fix_Z_Situation_Without_Situation_INFO(CSurfaceData* surface, GHashTable* situations);
    /// Kept for callers of the exported set: changes nothing and returns true.
    bool fix_Z_Situation_New(CSurfaceData* surface, GHashTable* situations);
};
