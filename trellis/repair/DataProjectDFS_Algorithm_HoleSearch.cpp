/*
 * Finds the loops of boundary edges around holes by walking from edge to edge, each leading into
 * the node where the next is looked up. Walk drives this: it asks FindBoundWithFanAndDirection for
 * the ways out of a node, and DivideLoop cuts off a sub-loop when the path meets itself. The steps
 * share marks kept on the mesh: m_Flag on edges, nodes and faces, and at forks a list of candidate
 * edges in the node's m_AttachData. These marks must therefore be cleared before a search starts.
 * Loops come back as GLib lists with the newest edge first, so the starting edge is last.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "repair/internal/HoleWalks.h"
#include "trellis/DataProjectDFS_Algorithm.h"
#include "trellis/ToolObjects.h"

namespace {

using DeadSet = std::unordered_set<CEdgeData*>;

// An edge with no face at all counts as boundary too, not just one with a single face.
bool IsBoundary(const CEdgeData* e) { return e && e->m_FaceArray.size() < 2; }

void SwapEnds(CEdgeData* e) { std::swap(e->m_Vertex[0], e->m_Vertex[1]); }

// A positive attach word is taken as a list pointer. A number left there by another algorithm,
// such as a node index, would be followed and freed as a list, so node attach words must be reset
// before a walk.
GSList* AlternativesAt(CVertexData* v) {
    return v->m_AttachData > 0 ? reinterpret_cast<GSList*>(v->m_AttachData) : nullptr;
}

void DropAlternatives(CVertexData* v) {
    g_slist_free(AlternativesAt(v));
    v->m_AttachData = 0;
}

// The node takes ownership of the list and frees the one it held, so a caller that goes on using
// its own list has to pass a copy.
void StoreAlternatives(CVertexData* v, GSList* list) {
    g_slist_free(AlternativesAt(v));
    v->m_AttachData = reinterpret_cast<int64_t>(list);
}

void ResetSurface(CSurfaceData* s) {
    if (s->m_FaceTable)
        g_hash_table_foreach(s->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
}

// The walk of the hole search; `dead` is null in the all-holes form, which also takes several
// candidates in reverse order and clears more on a dead end.
GSList* Walk(CDataProjectDFS_Algorithm& dfs, CEdgeData* e0, CSurfaceData* surface, DeadSet* dead) {
    // A flagged edge already belongs to a walk or a finished loop, so it cannot start another one.
    if (!IsBoundary(e0) || e0->m_Flag) return nullptr;
    e0->m_Flag = 1;
    // The edge must run as its face does, because the walk leaves through m_Vertex[1] and closes
    // at m_Vertex[0]. An edge without faces gives no direction and fails here, with its flag put
    // back. A nonzero attach word on the edge means its ends are used as they stand.
    if (e0->m_AttachData == 0 && !dfs.Adjust_Edge_direction(e0)) {
        e0->m_Flag = 0;
        return nullptr;
    }
    CVertexData* start = e0->m_Vertex[0];
    e0->m_Vertex[0]->m_Flag = e0->m_Vertex[1]->m_Flag = 1;
    std::list<CEdgeData*> path{e0};
    GSList* loop = nullptr;

    auto releaseEnds = [](CEdgeData* e) {
        for (CVertexData* v : e->m_Vertex) {
            v->m_Flag = 0;
            DropAlternatives(v);
        }
    };
    while (true) {
        CEdgeData* cur = path.front();
        CVertexData* v = cur->m_Vertex[1];
        // 1. Candidates, without the edges already set aside.
        GSList* candidates = dfs.FindBoundWithFanAndDirection(v, surface, cur);
        if (candidates && candidates->next) {
            // Prepending reverses the order, so the last candidate is tried first: e1, e2, e3
            // become e3, e2, e1 and the walk takes e3. If every candidate has been set aside the
            // list ends up null, which counts as a dead end below. A single candidate skips this
            // filter.
            GSList* kept = nullptr;
            for (GSList* l = candidates; l; l = l->next) {
                auto* e = static_cast<CEdgeData*>(l->data);
                if (!dead || !dead->count(e)) kept = g_slist_prepend(kept, e);
            }
            g_slist_free(candidates);
            candidates = kept;  // reversed, as both forms take them
            if (candidates && candidates->next)
                StoreAlternatives(v, g_slist_copy(candidates));
            else
                DropAlternatives(v);
        }
        // 2. A dead end: undo the walk.
        if (!candidates) {
            // There is no backtracking to another alternative: one dead end gives up the whole
            // walk and returns null. The flags and lists it left on its path are removed so that
            // they cannot block a later walk.
            for (CEdgeData* e : path) {
                e->m_Flag = 0;
                if (!dead) e->m_AttachData = 0;
                for (CVertexData* end : e->m_Vertex) {
                    for (GSList* l = AlternativesAt(end); l; l = l->next) {
                        auto* alt = static_cast<CEdgeData*>(l->data);
                        alt->m_Flag = 0;
                        if (!dead) alt->m_Vertex[0]->m_Flag = alt->m_Vertex[1]->m_Flag = 0;
                    }
                    DropAlternatives(end);
                }
            }
            break;
        }
        // 3. Go on along the first candidate.
        auto* next = static_cast<CEdgeData*>(candidates->data);
        const bool only = candidates->next == nullptr;
        g_slist_free(candidates);
        next->m_Flag = 1;
        next->m_Vertex[0]->m_Flag = 1;
        // At a fork the list stays on the node, because DivideLoop strikes the used branch from it
        // when a sub-loop closes there. With a single way out, any older list is out of date.
        if (only) DropAlternatives(v);
        CVertexData* reached = next->m_Vertex[1];
        path.push_front(next);
        if (!reached->m_Flag) {
            reached->m_Flag = 1;
            continue;
        }
        // 4. Back at the start: the loop is closed.
        if (reached == start) {
            // The path has its newest edge in front, so each edge's m_Vertex[0] is the m_Vertex[1]
            // of the edge after it in the list. CutEars relies on this order for its corner
            // directions. The edges keep their flags; just the nodes are released.
            for (CEdgeData* e : path) loop = g_slist_append(loop, e);
            for (CEdgeData* e : path) releaseEnds(e);
            break;
        }
        // 5. The walk met itself: set the sub-loop aside and go on from where it closed.
        CVertexData* nextNode;
        CEdgeData* nextEdge;
        GSList* sub = dfs.DivideLoop(path, nextNode, nextEdge);
        // The sub-loop's edges stay flagged, so this walk cannot enter them again. Its nodes are
        // released, but the fork at the meeting node keeps its list for the remaining branches.
        for (GSList* l = sub; l; l = l->next) {
            auto* e = static_cast<CEdgeData*>(l->data);
            for (CVertexData* end : e->m_Vertex) {
                end->m_Flag = 0;
                if (end != reached) DropAlternatives(end);
            }
            if (dead) dead->insert(e);
        }
        g_slist_free(sub);
        // The sub-loop used up the whole path, so there is no edge left to go on from and the
        // result is null.
        if (path.empty()) break;
        reached->m_Flag = 1;
        // Releasing the sub-loop may have cleared nodes that the remaining path also passes
        // through. Without marking them again, a later crossing there would go unnoticed.
        for (CEdgeData* e : path) e->m_Vertex[0]->m_Flag = e->m_Vertex[1]->m_Flag = 1;
    }
    // Walk refuses a flagged starting edge, so the edges set aside are unflagged to let a later
    // call find their loop.
    if (dead)
        for (CEdgeData* e : *dead) e->m_Flag = 0;
    return loop;
}

}  // namespace

// Clears no marks beforehand; the caller does that, for the whole surface or with ClearAround. The
// set of edges set aside lasts for this one call.
GSList* repair_internal::WalkHole(CDataProjectDFS_Algorithm& dfs, CEdgeData* edge,
                                  CSurfaceData* surface) {
    DeadSet dead;
    return Walk(dfs, edge, surface, &dead);
}

// Collects every node that can be reached from the edge along boundary edges, so holes that touch
// at a node come out together. It has to run before the hole is filled, since filling closes the
// edges it follows.
std::vector<CVertexData*> repair_internal::BoundaryComponent(CEdgeData* edge) {
    std::vector<CVertexData*> nodes;
    if (!edge || !edge->m_Vertex[0] || !edge->m_Vertex[1]) return nodes;
    std::unordered_set<CVertexData*> seen;
    for (CVertexData* v : edge->m_Vertex)
        if (seen.insert(v).second) nodes.push_back(v);
    // The vector is also the queue: nodes found here are appended and visited in turn, so the loop
    // uses an index, which stays valid when the vector grows.
    for (size_t i = 0; i < nodes.size(); ++i)
        for (CEdgeData* e : nodes[i]->m_EdgeArray)
            if (IsBoundary(e))
                for (CVertexData* v : e->m_Vertex)
                    if (v && seen.insert(v).second) nodes.push_back(v);
    return nodes;
}

void repair_internal::ClearAround(const std::vector<CVertexData*>& nodes, CSurfaceData* surface) {
    if (!surface->m_FaceTable) return;
    // Faces are looked up from the edges at the time of the call, so the node list may date from
    // before a fill. Faces no longer in the face table are passed over.
    for (CVertexData* v : nodes)
        for (CEdgeData* e : v->m_EdgeArray)
            for (CTriangleData* f : e->m_FaceArray)
                if (g_hash_table_contains(surface->m_FaceTable, f))
                    CSurfaceImplement::ResetAllFlagsAndAttach(f, nullptr, nullptr);
}

// Turns the edge to follow the corner order of the first face that has both its ends as
// neighbouring corners. For a face (5, 8, 9) and an edge between 5 and 9, the match is the
// wrap-around pair, so the edge becomes 9 to 5. Returns false, with the edge unchanged, when no
// face matches.
bool CDataProjectDFS_Algorithm::Adjust_Edge_direction(CEdgeData* edge) {
    if (!edge) return false;
    auto isEnd = [edge](const CVertexData* v) {
        return v == edge->m_Vertex[0] || v == edge->m_Vertex[1];
    };
    for (CTriangleData* f : edge->m_FaceArray) {
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            if (isEnd(f->m_Vertex[i]) && isEnd(f->m_Vertex[(i + 1) % n])) {
                edge->m_Vertex[0] = f->m_Vertex[i];
                edge->m_Vertex[1] = f->m_Vertex[(i + 1) % n];
                return true;
            }
        }
    }
    return false;
}

CVertexData* CDataProjectDFS_Algorithm::FindTravelNextVertex(CVertexData* node, CEdgeData* edge) {
    if (!edge) return nullptr;
    CVertexData* other = edge->m_Vertex[0] != node ? edge->m_Vertex[0] : edge->m_Vertex[1];
    return other && !other->m_Flag ? other : nullptr;
}

// Turns around the node from face to face, starting at the first edge's first face, and returns
// true if it arrives at the second edge. It overwrites the flags of the faces around the node and
// leaves them set.
bool CDataProjectDFS_Algorithm::CheckFanIsBoundEdge(CVertexData* node, CEdgeData* first,
                                                    CEdgeData* second, CSurfaceData*) {
    if (!node || !first || !second || first->m_FaceArray.empty()) return false;
    GSList* around = m_DataVertexTool.FindVertexNeighborFace(node);
    const guint n = g_slist_length(around);
    for (GSList* l = around; l; l = l->next) static_cast<CTriangleData*>(l->data)->m_Flag = 0;
    g_slist_free(around);
    CTriangleData* f = first->m_FaceArray.front();
    CEdgeData* cur = first;
    for (guint steps = 0;; ++steps) {
        f->m_Flag = 1;
        CVertexData* o = m_DataTriangleTool.Find_Edge_Opposite_Vertex(cur, f);
        CEdgeData* next = o ? m_DataVertexTool.FindConnectEdge(node, o) : nullptr;
        if (!next) return false;
        if (next == second) return true;
        CTriangleData* unmarked = nullptr;
        for (CTriangleData* g : next->m_FaceArray)
            if (!g->m_Flag) unmarked = g;
        // Stops at the end of the fan, or once as many faces as surround the node have been
        // visited, so the turn always ends.
        if (!unmarked || steps + 1 >= n) return false;
        f = unmarked;
        cur = next;
    }
}

// The node must be current's m_Vertex[1], as directions are judged against it. With current
// running 3 to 7, an edge 7 to 9 leaves and is a candidate. An edge 4 to 7 without faces is turned
// round and also leaves, while one with a face enters and is used just when nothing leaves and it
// is the sole one. The caller frees the returned list.
GSList* CDataProjectDFS_Algorithm::FindBoundWithFanAndDirection(CVertexData* node,
                                                                CSurfaceData* surface,
                                                                CEdgeData* current) {
    if (!node || !current) return nullptr;
    GSList* leaving = nullptr;
    GSList* entering = nullptr;
    for (CEdgeData* e : node->m_EdgeArray) {
        if (e == current || !IsBoundary(e)) continue;
        if (e->m_Flag) {
            Adjust_Edge_direction(e);
        } else if (e->m_Vertex[1] != current->m_Vertex[1]) {
            leaving = g_slist_prepend(leaving, e);
        } else if (e->m_FaceArray.empty()) {
            SwapEnds(e);
            leaving = g_slist_prepend(leaving, e);
        } else {
            entering = g_slist_prepend(entering, e);
        }
    }
    if (leaving) {
        g_slist_free(entering);
        if (!leaving->next) return leaving;
        // Several ways out: prefer the one that continues the same gap, not one reached
        // through the faces around the node.
        GSList *fan = nullptr, *gap = nullptr;
        // Where two fans of faces meet at a node, the way out at the far end of current's own fan
        // is dropped and the other fan's is kept. If current's fan reaches all of them, the result
        // is null.
        for (GSList* l = leaving; l; l = l->next) {
            auto* e = static_cast<CEdgeData*>(l->data);
            if (CheckFanIsBoundEdge(node, current, e, surface))
                fan = g_slist_prepend(fan, e);
            else
                gap = g_slist_prepend(gap, e);
        }
        g_slist_free(leaving);
        if (!gap && fan && !fan->next) return fan;
        g_slist_free(fan);
        return gap;
    }
    if (entering && !entering->next) {
        SwapEnds(static_cast<CEdgeData*>(entering->data));
        return entering;
    }
    g_slist_free(entering);
    return nullptr;
}

// Pops edges off the path until the sub-loop closed by its front edge is complete, and returns
// them newest first. With a path 0-1, 1-2, 2-3, 3-1, it pops 3-1, 2-3 and 1-2 and leaves 0-1,
// whose end is the meeting node.
GSList* CDataProjectDFS_Algorithm::DivideLoop(std::list<CEdgeData*>& path, CVertexData*& nextNode,
                                              CEdgeData*& nextEdge) {
    nextNode = nullptr;
    nextEdge = nullptr;
    if (path.empty()) return nullptr;
    CEdgeData* p0 = path.front();
    path.pop_front();
    CVertexData* a = p0->m_Vertex[0];
    CVertexData* b = p0->m_Vertex[1];
    GSList* popped = g_slist_prepend(nullptr, p0);
    CEdgeData* stop = nullptr;
    for (int count = 2; !path.empty(); ++count) {
        CEdgeData* e = path.front();
        path.pop_front();
        popped = g_slist_prepend(popped, e);
        // The second edge popped always shares a node with the first, so testing starts with the
        // third.
        if (count >= 3 && (e->m_Vertex[0] == a || e->m_Vertex[0] == b || e->m_Vertex[1] == a ||
                           e->m_Vertex[1] == b)) {
            stop = e;
            break;
        }
    }
    if (stop) {
        CVertexData* at = stop->m_Vertex[0];
        GSList* alternatives = g_slist_remove(AlternativesAt(at), stop);
        // Removing the edge may free the head of the list, so the new head has to be written back
        // to the node.
        at->m_AttachData = reinterpret_cast<int64_t>(alternatives);
        if (alternatives) {
            nextEdge = static_cast<CEdgeData*>(alternatives->data);
            CVertexData* end =
                nextEdge->m_Vertex[0] != at ? nextEdge->m_Vertex[0] : nextEdge->m_Vertex[1];
            nextNode = end->m_Flag ? nullptr : end;
        }
    }
    return g_slist_reverse(popped);
}

GSList* CDataProjectDFS_Algorithm::SearchHoleWithDFS_Algorithm_Main(CEdgeData* edge,
                                                                    CSurfaceData* surface) {
    if (!surface || !edge) return nullptr;
    ResetSurface(surface);
    return repair_internal::WalkHole(*this, edge, surface);
}

// Does not reset the surface, because the flags on loops already found must survive from one call
// to the next.
GSList* CDataProjectDFS_Algorithm::SearchHoleWithDFS_Algorithm_ForALLMain(CEdgeData* edge,
                                                                          CSurfaceData* surface) {
    if (!surface || !edge) return nullptr;
    return Walk(*this, edge, surface, nullptr);
}

GSList* CDataProjectDFS_Algorithm::FindOneHoleLoopWithInputNode(CSurfaceData* surface,
                                                                CVertexData* node) {
    if (!surface || !node) return nullptr;
    // Tries just the first boundary edge at the node; if its walk fails, the others are not tried.
    for (CEdgeData* e : node->m_EdgeArray)
        if (IsBoundary(e)) return SearchHoleWithDFS_Algorithm_Main(e, surface);
    return nullptr;
}

GHashTable* CDataProjectDFS_Algorithm::SearchHoleWithDFS_Algorithm_ALLHoleMain(
    CSurfaceData* surface, CArray<HoleLeadLine>& leads) {
    leads.RemoveAll();
    if (!surface) return nullptr;
    ResetSurface(surface);
    GHashTable* holes = g_hash_table_new(g_direct_hash, g_direct_equal);
    // 1. The boundary edges; their faces' edges are turned to run as the faces do.
    GHashTable* boundary = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CEdgeData*> order;  // insertion order, so the search does not depend on addresses
    for (CTriangleData* f : surface->m_FaceArray) {
        const int n = f->GetNodeCount();
        for (int i = 0; i < n; ++i) {
            CEdgeData* e = f->m_Edge[i];
            if (!IsBoundary(e) || g_hash_table_contains(boundary, e)) continue;
            g_hash_table_add(boundary, e);
            order.push_back(e);
            // Edge j joins corners j and j + 1, so in a face (4, 7, 9) the edges become 4 to 7, 7
            // to 9 and 9 to 4. An edge shared by two such faces keeps the direction of the later
            // one.
            for (int j = 0; j < n; ++j) {
                if (!f->m_Edge[j]) continue;
                f->m_Edge[j]->m_Vertex[0] = f->m_Vertex[j];
                f->m_Edge[j]->m_Vertex[1] = f->m_Vertex[(j + 1) % n];
            }
        }
    }
    // 2. Walk from each edge not yet in a loop.
    bool added = false;
    size_t cursor = 0;
    while (g_hash_table_size(boundary) > 0) {
        // Edges not yet in a loop start each walk unmarked, whatever the last walk left on them.
        // Edges of finished loops are no longer in the table and stay flagged, so they are not
        // offered again.
        for (CEdgeData* e : order) {
            if (!g_hash_table_contains(boundary, e)) continue;
            e->m_Flag = 0;
            e->m_Vertex[0]->m_Flag = e->m_Vertex[1]->m_Flag = 0;
        }
        while (!g_hash_table_contains(boundary, order[cursor])) ++cursor;
        CEdgeData* e = order[cursor];
        GSList* loop = SearchHoleWithDFS_Algorithm_ForALLMain(e, surface);
        if (!loop) {
            // Dropping the failed edge makes every turn shrink the table, so the loop ends.
            g_hash_table_remove(boundary, e);
            continue;
        }
        const guint k = g_slist_length(loop);
        for (GSList* l = loop; l; l = l->next) {
            auto* le = static_cast<CEdgeData*>(l->data);
            g_hash_table_remove(boundary, le);
            le->m_Flag = 1;
        }
        g_hash_table_remove(boundary, e);
        // A three-edge hole is closed at once with one triangle and appears neither in the result
        // nor in the lead lines.
        if (k == 3) {
            m_DataSurfaceTool.AddFace_T(static_cast<CEdgeData*>(loop->data),
                                        static_cast<CEdgeData*>(loop->next->data),
                                        static_cast<CEdgeData*>(loop->next->next->data), surface);
            surface->HastableUpdataVector(nullptr);
            g_slist_free(loop);
            added = true;
            continue;
        }
        Vec3f centre(0, 0, 0), direction(0, 0, 0);
        for (GSList* l = loop; l; l = l->next) {
            auto* le = static_cast<CEdgeData*>(l->data);
            // In a closed loop each node is an end of two edges, so dividing by 2k gives the mean
            // of the nodes: four edges add eight positions.
            centre += le->m_Vertex[0]->m_Position + le->m_Vertex[1]->m_Position;
            if (!le->m_FaceArray.empty()) direction += le->m_FaceArray.front()->m_Normal;
        }
        centre = centre / (2.0 * k);
        direction = direction / static_cast<double>(k);
        if (std::fabs(direction.x) < 1e-6 && std::fabs(direction.y) < 1e-6 &&
            std::fabs(direction.z) < 1e-6)
            direction = Vec3f(0, 0, 1);
        else
            direction.normalize();
        // The table has no destroy functions, so the caller must free each list as well as the
        // table.
        g_hash_table_insert(holes, loop, loop);
        leads.Add(HoleLeadLine(centre, direction));
    }
    g_hash_table_destroy(boundary);
    if (added) m_DataSurfaceTool.DeleteDisplayArrayFunction(surface);
    return holes;
}
