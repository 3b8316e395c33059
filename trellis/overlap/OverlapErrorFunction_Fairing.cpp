// Vertex fairing: nodes around badly shaped faces moved to the weighted centroid of their
// surrounding faces, coincident nodes of other surfaces moved with them.
#include <algorithm>
#include <climits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumivex/BasicMeshTool.h"
#include "overlap/internal/Fairing.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"

namespace {

using overlap_internal::kFairedStatus;
using Records = COverlapErrorFunction::VertexRecords;
using Record = COverlapMapData<CVertexData>;

// The record of a node (attach word = record number from 1), or null.
Record* RecordOf(CVertexData* node, Records& vertices) {
    // The range check guards the index: a word of 0 or one past the last record means the node has
    // no record. With 3 records, word 3 gives index 2. The attach words must keep these numbers
    // for as long as the records are in use.
    const int64_t number = node->m_AttachData;
    if (number < 1 || number > int64_t(vertices.size())) return nullptr;
    return &vertices[size_t(number - 1)];
}

// The faces of the node's edges, each once, in edge-list order.
std::vector<CTriangleData*> Ring(CVertexData* node) {
    std::vector<CTriangleData*> ring;
    // A face around the node usually hangs on two of its edges, so it is met twice. Without the
    // set its area would count double in the centroid of FairingTarget.
    std::unordered_set<CTriangleData*> seen;
    for (CEdgeData* e : node->m_EdgeArray)
        for (CTriangleData* f : e->m_FaceArray)
            if (f != nullptr && seen.insert(f).second) ring.push_back(f);
    return ring;
}

// The capped quality of each face of the list, computed in parallel.
std::vector<double> Qualities(const std::vector<CTriangleData*>& faces) {
    std::vector<double> q(faces.size());
    const int n = int(faces.size());
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own slot of the presized vector, so the threads need no lock
    // and the result lines up with the face list.
    for (int i = 0; i < n; ++i)
        q[size_t(i)] = COverlapErrorFunction::CheckElementQuality(faces[size_t(i)]);
    return q;
}

// Ring levels of the nodes around the bad faces: level 0 on the faces, then `steps` rings
// grown through the nodes `grows` allows; visited nodes are not passed through again.
// Returns the buckets 0..steps, each in node-vector order.
template <class Grows>
std::vector<std::vector<CVertexData*>> Levels(CSurfaceData* surface,
                                              const std::vector<CTriangleData*>& bad, int steps,
                                              Grows grows) {
    // The level map holds the smallest step at which any bad face reached a node, while the
    // visited set is shared by all bad faces. A node reached at step 2 from one face and at step 1
    // from a later one ends at level 1.
    std::unordered_map<CVertexData*, int> level;
    std::unordered_set<CVertexData*> visited;
    for (CTriangleData* f : bad) {
        std::vector<CVertexData*> front;
        for (int k = 0; k < f->GetNodeCount(); ++k) {
            CVertexData* v = f->m_Vertex[k];
            level[v] = 0;
            visited.insert(v);
            // A corner that may not grow still has level 0 and is therefore still handled by the
            // caller; it only starts no ring.
            if (grows(v)) front.push_back(v);
        }
        for (int step = 1; step <= steps; ++step) {
            std::vector<CVertexData*> next;
            for (CVertexData* v : front)
                for (CEdgeData* e : v->m_EdgeArray)
                    for (CVertexData* end : e->m_Vertex) {
                        // The test has to come before the insertion below, otherwise no node would
                        // ever enter the next front.
                        if (visited.count(end) == 0 && grows(end)) next.push_back(end);
                        visited.insert(end);
                        auto [it, added] = level.emplace(end, step);
                        if (!added) it->second = std::min(it->second, step);
                    }
            front.swap(next);
        }
    }
    // Walking the surface's node vector instead of the hash map gives a repeatable order. That
    // matters because nodes are moved in place, so each move feeds into the targets computed after
    // it.
    std::vector<std::vector<CVertexData*>> buckets(size_t(steps) + 1);
    for (CVertexData* v : surface->m_VertexArray) {
        const auto it = level.find(v);
        if (it != level.end() && it->second <= steps) buckets[size_t(it->second)].push_back(v);
    }
    return buckets;
}

// Moves a node (recorded first on its surface) to p.
void Move(CVertexData* node, CSurfaceData* surface, const Vec3f& p, CUndo_CSurfaceData* undo) {
    if (undo != nullptr) undo->AddStep(node, surface);
    node->m_Position = p;
}

// Moves every member of the record to p, each recorded on its own surface.
void MoveRecord(Record& record, CArray<CSurfaceData*>& surfaces, const Vec3f& p,
                CUndo_CSurfaceData* undo) {
    // The item and surface index lists run in parallel: entry j of one belongs to entry j of the
    // other. Giving all members the same point keeps the surfaces joined at this node.
    for (size_t j = 0; j < record.m_Items.size(); ++j)
        Move(record.m_Items[j], surfaces[record.m_SurfaceIndex[j]], p, undo);
}

bool OnBorder(CVertexData* v, Records& vertices) {
    // The attach word is consulted only for nodes with the overlap flag set; the others count as
    // not on the border.
    const Record* r = v->m_OverlapFlag ? RecordOf(v, vertices) : nullptr;
    return r != nullptr && r->m_Status == Record::kBoundaryStatus;
}

// A border node slides along its border: of its first two edges that join two border nodes,
// the node moves toward the far end of the longer by half the difference of their lengths.
void SlideAlongBorder(CVertexData* p, Record& record, CArray<CSurfaceData*>& surfaces,
                      Records& vertices, CUndo_CSurfaceData* undo) {
    std::vector<CEdgeData*> border;
    for (CEdgeData* e : p->m_EdgeArray) {
        if (OnBorder(e->m_Vertex[0], vertices) && OnBorder(e->m_Vertex[1], vertices))
            border.push_back(e);
        if (border.size() == 2) break;
    }
    // With fewer than two border edges there is no pair of lengths to balance, so the node stays
    // where it is and its position goes to the view as a debug point.
    if (border.size() < 2) {
        COverlapErrorFunction::SendOverlapDebugPoint(p->m_Position);
        return;
    }
    const auto length = [](CEdgeData* e) {
        return (e->m_Vertex[0]->m_Position - e->m_Vertex[1]->m_Position).length();
    };
    // After the swap the longer edge is at index 1, so the difference of lengths below is never
    // negative.
    if (length(border[1]) < length(border[0])) std::swap(border[0], border[1]);
    CEdgeData* longer = border[1];
    const CVertexData* far = longer->m_Vertex[0] == p ? longer->m_Vertex[1] : longer->m_Vertex[0];
    Vec3f direction = far->m_Position - p->m_Position;
    const double d = direction.length();
    // A zero length would be divided by in the next step. As this is the longer edge, the other
    // one has no length either and there is nothing to balance.
    if (d == 0.0) return;
    direction = direction * (1.0 / d);
    // With border edges of length 6 and 2 the shift is 0.5 * (6 - 2) = 2 toward the far end, which
    // on a straight border leaves 4 on both sides.
    const Vec3f shift = direction * (0.5 * (length(longer) - length(border[0])));
    // Members get the same shift rather than the same point, so any small offsets between them
    // survive. The status is left alone, so the node can slide again when another surface of the
    // record is processed.
    for (size_t j = 0; j < record.m_Items.size(); ++j) {
        CVertexData* member = record.m_Items[j];
        Move(member, surfaces[record.m_SurfaceIndex[j]], member->m_Position + shift, undo);
    }
}

}  // namespace

namespace overlap_internal {

// Averages the face centres weighted by area, then pulls the mean back onto the closest face of
// the ring, so that the node stays on the present mesh instead of sinking below a curved surface.
// With areas 1 and 3 the second centre counts for three quarters. Nothing is moved here.
Vec3f FairingTarget(CVertexData* node) {
    const std::vector<CTriangleData*> ring = Ring(node);
    Vec3f sum(0, 0, 0);
    double area = 0.0;
    for (CTriangleData* f : ring) {
        const double a = m_DataTriangleTool.Face_Area(f);
        sum += m_DataTriangleTool.MissCenter(f) * a;
        area += a;
    }
    // An isolated node or a ring of zero area keeps its position. This also protects the division
    // below and ensures that a nearest face is found.
    if (ring.empty() || area <= 0.0) return node->m_Position;
    const Vec3f m = sum * (1.0 / area);
    CTriangleData* nearest = nullptr;
    double best = 0.0;
    for (CTriangleData* f : ring) {
        const double d = CBasicMeshTool::PointtriangleDistance2(
            m, f->m_Vertex[0]->m_Position, f->m_Vertex[1]->m_Position, f->m_Vertex[2]->m_Position);
        if (nearest == nullptr || d <= best) nearest = f, best = d;
    }
    return CBasicMeshTool::point_triangle_closest(m, nearest->m_Vertex[0]->m_Position,
                                                  nearest->m_Vertex[1]->m_Position,
                                                  nearest->m_Vertex[2]->m_Position);
}

// Qualities are measured once, before any move. Nodes are then moved in place, so later targets
// see earlier moves. The status in the shared records carries over from surface to surface, which
// limits a non-border record to one move per set of records.
void FairSurfaceOnce(CArray<CSurfaceData*>& surfaces, int s, double limit, Records& vertices,
                     CUndo_CSurfaceData* undo) {
    CSurfaceData* surface = surfaces[s];
    // 1. Bad faces.
    const std::vector<double> q = Qualities(surface->m_FaceArray);
    std::vector<CTriangleData*> bad;
    for (size_t i = 0; i < q.size(); ++i)
        if (q[i] > limit) bad.push_back(surface->m_FaceArray[i]);
    // 2.-3. Levels; moved groups and border nodes grow no ring.
    const auto grows = [&vertices](CVertexData* v) {
        // Nodes without a record, or whose record is neither moved nor on the border, pass the
        // ring on. The others are still given a level but stop the growth there.
        const Record* r = v->m_OverlapFlag ? RecordOf(v, vertices) : nullptr;
        return r == nullptr ||
               (r->m_Status != kFairedStatus && r->m_Status != Record::kBoundaryStatus);
    };
    const auto buckets = Levels(surface, bad, 2, grows);
    // 4. Outermost level first.
    for (int level = 2; level >= 0; --level) {
        for (CVertexData* p : buckets[size_t(level)]) {
            Record* record = RecordOf(p, vertices);
            if (record == nullptr) {
                Move(p, surface, FairingTarget(p), undo);
            } else if (record->m_Status == kFairedStatus) {
                // Another member of the record, on this or an earlier surface, has already brought
                // this node to its place.
                continue;
            } else if (record->m_Status == Record::kBoundaryStatus) {
                SlideAlongBorder(p, *record, surfaces, vertices, undo);
            } else {
                MoveRecord(*record, surfaces, FairingTarget(p), undo);
                record->m_Status = kFairedStatus;
            }
        }
    }
}

// Sweeps until no face is left to look at or the count exceeds the repeats, and returns the number
// of sweeps. With repeats 2 there are at most 3; an empty surface gives 0, and one without bad
// faces gives 1.
int FairSurfaceRepeated(CArray<CSurfaceData*>& surfaces, int s, double upper, double lower,
                        GHashTable* features, int repeats, Records& vertices,
                        CUndo_CSurfaceData* undo) {
    CSurfaceData* surface = surfaces[s];
    // This is a copy, so swapping in the touched faces later leaves the surface's own face list
    // intact.
    std::vector<CTriangleData*> working = surface->m_FaceArray;
    int sweeps = 0;
    while (!working.empty()) {
        // 1. Bad faces among the working ones.
        const std::vector<double> q = Qualities(working);
        // Both bounds are exclusive: faces at or above the upper bound start no ring, though they
        // may still be changed through a neighbour's ring.
        std::vector<CTriangleData*> bad;
        for (size_t i = 0; i < q.size(); ++i)
            if (lower < q[i] && q[i] < upper) bad.push_back(working[i]);
        // 2.-3. Every reached node grows the ring.
        const auto buckets = Levels(surface, bad, 4, [](CVertexData*) { return true; });
        // 4. Outermost level first; feature nodes stay.
        std::vector<CTriangleData*> touched;
        std::unordered_set<CTriangleData*> seen;
        for (int level = 4; level >= 0; --level) {
            for (CVertexData* p : buckets[size_t(level)]) {
                // Skipping comes before the ring is collected, so a face reached only through
                // feature nodes is not swept again.
                if (features != nullptr && g_hash_table_contains(features, p)) continue;
                for (CTriangleData* f : Ring(p))
                    if (seen.insert(f).second) touched.push_back(f);
                const Vec3f t = FairingTarget(p);
                // Record status is neither read nor set here, so shared nodes can move again in
                // later sweeps and border nodes are treated like any other.
                if (Record* record = RecordOf(p, vertices))
                    MoveRecord(*record, surfaces, t, undo);
                else
                    Move(p, surface, t, undo);
            }
        }
        // 5. The touched faces are swept again.
        working.swap(touched);
        if (++sweeps > repeats) break;
    }
    return sweeps;
}

}  // namespace overlap_internal

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_FairVertex(
    CArray<CSurfaceData*>& surfaces, double limit, CView* view, bool, CUndo_CSurfaceData* undo) {
    // The view has to be set before fairing, since SlideAlongBorder may send debug points to it.
    g_pOverlapView = view;
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    // Surfaces run one after another because moving a record also writes nodes of other surfaces.
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] != nullptr && surfaces[s]->m_State != CSurfaceData::kCadNotMeshed)
            overlap_internal::FairSurfaceOnce(surfaces, s, limit, vertices, undo);
}

void COverlapErrorFunction::OverlapFunction_ModifyTriangleQuality_FairVertex2(
    CArray<CSurfaceData*>& surfaces, double upper, double lower, double featureAngle, CView* view,
    int repeats, CUndo_CSurfaceData* undo) {
    g_pOverlapView = view;
    VertexRecords vertices;
    CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    // Needs the records built just above, as coincident partners of feature nodes are found
    // through them. The table is computed once from the unmoved mesh, serves all surfaces and is
    // owned by this function.
    GHashTable* features = FindFeatureVertex(surfaces, featureAngle, vertices);
    for (int s = 0; s < surfaces.GetSize(); ++s)
        if (surfaces[s] != nullptr && surfaces[s]->m_State != CSurfaceData::kCadNotMeshed)
            overlap_internal::FairSurfaceRepeated(surfaces, s, upper, lower, features, repeats,
                                                  vertices, undo);
    if (features != nullptr) g_hash_table_destroy(features);
}
