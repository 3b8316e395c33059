// Beam sections on mesh entities, the wires walked from free ends, and the stretches of the
// wires outside the mesh.
#include <gts.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "lumivex/BasicMeshTool.h"
#include "trellis/EdgeDataImplement.h"
#include "trellis/ToolObjects.h"
#include "trellis/TriangleDataImplement.h"
#include "trellis/WireSweepImplement.h"

namespace {

// The elements whose boxes overlap the box, as element indices, in the tree's order.
std::vector<int> Candidates(GNode* tree, const Vec3f& lo, const Vec3f& hi) {
    std::vector<int> out;
    if (!tree) return out;
    GtsBBox* query = gts_bbox_new(gts_bbox_class(), nullptr, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
    GSList* hits = gts_bb_tree_overlap(tree, query);
    for (GSList* i = hits; i; i = i->next)
        out.push_back(GPOINTER_TO_INT(static_cast<GtsBBox*>(i->data)->bounded) - 1);
    g_slist_free(hits);
    gts_object_destroy(GTS_OBJECT(query));
    return out;
}

double SizeOf(const BEASUBDATA& e) { return e.m_SizeCount > 0 ? e.m_StartSize[0] : 0.0; }

// The wire walk shared by GetGroupOfBeam and ProcessAnsWithWire.
struct Wires {
    std::vector<int> wireOf;                // per element, -1 for none
    std::vector<std::vector<int>> ordered;  // per wire, elements in walk order
    std::vector<std::vector<int>> lists;    // per node, its elements from the last to the first
};

Wires WalkWires(CBEALineData& beams) {
    Wires w;
    w.lists = beams.BuildEveryNodeNeiElemData();
    for (auto& list : w.lists) std::reverse(list.begin(), list.end());
    w.wireOf.assign(static_cast<size_t>(beams.m_ElementArray.GetSize()), -1);
    for (size_t node = 0; node < w.lists.size(); ++node) {
        if (w.lists[node].size() != 1) continue;
        int current = w.lists[node][0];
        if (w.wireOf[static_cast<size_t>(current)] >= 0) continue;
        const int wire = static_cast<int>(w.ordered.size());
        w.ordered.emplace_back();
        int shared = static_cast<int>(node);
        for (;;) {
            BEASUBDATA& e = beams.m_ElementArray[current];
            if (e.m_StartIndex != shared) std::swap(e.m_StartIndex, e.m_EndIndex);
            w.wireOf[static_cast<size_t>(current)] = wire;
            w.ordered.back().push_back(current);
            shared = e.m_EndIndex;
            const std::vector<int>& next = w.lists.at(static_cast<size_t>(shared));
            if (next.size() == 1) break;
            const auto it =
                std::find_if(next.begin(), next.end(), [current](int j) { return j != current; });
            // An element of a wire already walked ends the walk: a loop behind a junction
            // would otherwise be walked for ever.
            if (it == next.end() || w.wireOf[static_cast<size_t>(*it)] >= 0) break;
            current = *it;
        }
    }
    return w;
}

}  // namespace

Cell_Vertex_Data* CWireSweepImplement::CalculateFaceSection_one_node(Vec3f* node,
                                                                     CBEALineData& beams,
                                                                     GNode* beamTree,
                                                                     double tolerance) {
    if (!node) return nullptr;
    const Vec3f half(tolerance / 2, tolerance / 2, tolerance / 2);
    Cell_Vertex_Data* record = nullptr;
    for (int j : Candidates(beamTree, *node - half, *node + half)) {
        const BEASUBDATA& e = beams.m_ElementArray[j];
        const Vec3f closest = CBasicMeshTool::point_segment_closest(
            *node, beams.m_PointArray[e.m_StartIndex], beams.m_PointArray[e.m_EndIndex], true);
        if (closest.distanceSquared(*node) >= tolerance) continue;
        if (!record) record = new Cell_Vertex_Data;
        record->sections.push_back({j, *node, SizeOf(e)});
    }
    return record;
}

void CWireSweepImplement::CalculateFaceSection_one_edge(CSolidDataNew* solid, Cell_Edge_Data* edge,
                                                        CBEALineData& beams, GNode* beamTree,
                                                        double tolerance) {
    if (!solid || !edge || !solid->m_VertexDataVector) return;
    const Vec3f p = solid->m_VertexDataVector->at(static_cast<size_t>(edge->a));
    const Vec3f q = solid->m_VertexDataVector->at(static_cast<size_t>(edge->b));
    double lo[3] = {std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)};
    double hi[3] = {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
    for (int axis = 0; axis < 3; ++axis)
        if (hi[axis] - lo[axis] < tolerance) {
            lo[axis] -= tolerance / 2;
            hi[axis] += tolerance / 2;
        }
    for (int j : Candidates(beamTree, Vec3f(lo), Vec3f(hi))) {
        const BEASUBDATA& e = beams.m_ElementArray[j];
        Vec3f onBeam, onEdge;
        const double d = m_DataEdgeTool.Edge_Edge_Dist_Return_Vertex(
            beams.m_PointArray[e.m_StartIndex], beams.m_PointArray[e.m_EndIndex], p, q, onBeam,
            onEdge);
        if (d < tolerance * tolerance) edge->sections.push_back({j, onBeam, SizeOf(e)});
    }
}

void CWireSweepImplement::CalculateFaceSection_one_face(CSolidDataNew* solid, Cell_Face_Data* face,
                                                        CBEALineData& beams, GNode* beamTree) {
    if (!solid || !face || !solid->m_VertexDataVector) return;
    const int corners = face->nodes[3] < 0 ? 3 : 4;
    Vec3f p[4];
    for (int i = 0; i < corners; ++i)
        p[i] = solid->m_VertexDataVector->at(static_cast<size_t>(face->nodes[i]));
    Vec3f lo = p[0], hi = p[0];
    for (int i = 1; i < corners; ++i) {
        lo = Vec3f(std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z));
        hi = Vec3f(std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z));
    }
    for (int j : Candidates(beamTree, lo, hi)) {
        const BEASUBDATA& e = beams.m_ElementArray[j];
        const Vec3f a = beams.m_PointArray[e.m_StartIndex], b = beams.m_PointArray[e.m_EndIndex];
        for (int t = 0; t < corners - 2; ++t) {
            Vec3f x;
            if (m_DataTriangleTool.Intersect_SegmentTriangle(a, b, p[0], p[t + 1], p[t + 2], x) ==
                1)
                face->sections.push_back({j, x, SizeOf(e)});
        }
    }
}

GHashTable* CWireSweepImplement::GetGroupOfBeam(CBEALineData& beams, CArray<Vec3f>& ends) {
    const Wires w = WalkWires(beams);
    ends.RemoveAll();
    std::vector<std::vector<int>> byIndex(w.ordered.size());
    for (size_t j = 0; j < w.wireOf.size(); ++j)
        if (w.wireOf[j] >= 0)
            byIndex[static_cast<size_t>(w.wireOf[j])].push_back(static_cast<int>(j));
    for (const std::vector<int>& elements : byIndex) {
        int taken[2] = {-1, -1}, found = 0;
        for (int j : elements) {
            const BEASUBDATA& e = beams.m_ElementArray[j];
            for (int node : {e.m_StartIndex, e.m_EndIndex}) {
                if (found == 2 || w.lists[static_cast<size_t>(node)].size() != 1 ||
                    taken[0] == node)
                    continue;
                taken[found++] = node;
                ends.Add(beams.m_PointArray[node]);
            }
            if (found == 2) break;
        }
    }
    GHashTable* wireMap = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (size_t j = 0; j < w.wireOf.size(); ++j)
        if (w.wireOf[j] >= 0)
            g_hash_table_insert(wireMap, GINT_TO_POINTER(static_cast<int>(j) + 1),
                                GINT_TO_POINTER(w.wireOf[j] + 1));
    return wireMap;
}

void CWireSweepImplement::ProcessAnsWithWire(CBEALineData& beams, GHashTable* passages,
                                             CArray<Vec3f>& outside) {
    const Wires w = WalkWires(beams);
    int wireCount = static_cast<int>(w.ordered.size());
    CArray<int> perWire;
    CArray<BEASUBDATA*> ordered;
    for (const std::vector<int>& elements : w.ordered) {
        perWire.Add(static_cast<int>(elements.size()));
        for (int j : elements) ordered.Add(&beams.m_ElementArray[j]);
    }
    Cut_and_updata_Ans_Beam_index(beams, wireCount, perWire, ordered, passages, outside);
}

void CWireSweepImplement::Cut_and_updata_Ans_Beam_index(CBEALineData& beams, int& wireCount,
                                                        CArray<int>& perWire,
                                                        CArray<BEASUBDATA*>& ordered,
                                                        GHashTable* passages,
                                                        CArray<Vec3f>& outside) {
    outside.RemoveAll();
    const int elementCount = beams.m_ElementArray.GetSize();
    std::vector<CellPassage*> records;
    if (passages) {
        GHashTableIter it;
        gpointer key, value;
        g_hash_table_iter_init(&it, passages);
        while (g_hash_table_iter_next(&it, &key, &value))
            records.push_back(static_cast<CellPassage*>(value));
    }
    std::vector<int> hits(static_cast<size_t>(elementCount), 0);
    for (const CellPassage* r : records)
        for (const BeamSection& s : r->sections)
            if (s.beam >= 0 && s.beam < elementCount) ++hits[static_cast<size_t>(s.beam)];
    const auto indexOf = [&beams](const BEASUBDATA* e) {
        return static_cast<int>(e - &beams.m_ElementArray[0]);
    };
    const auto point = [&beams](int node) { return beams.m_PointArray[node]; };
    const auto appendElement = [&](const BEASUBDATA* e) {
        outside.Add(point(e->m_StartIndex));
        outside.Add(point(e->m_EndIndex));
    };
    // The stub from an element's outside node to the nearest section of that element.
    const auto appendStub = [&](int element, const Vec3f& from) {
        const BeamSection* nearest = nullptr;
        double best = DBL_MAX;
        for (const CellPassage* r : records)
            for (const BeamSection& s : r->sections)
                if (s.beam == element && s.point.distance(from) < best) {
                    best = s.point.distance(from);
                    nearest = &s;
                }
        if (!nearest) return;
        outside.Add(from);
        outside.Add(nearest->point);
    };

    std::vector<int> wireOf(static_cast<size_t>(elementCount), -1);
    int start = 0;
    for (int g = 0; g < wireCount; ++g) {
        const int n = perWire[g];
        std::vector<BEASUBDATA*> wire;
        for (int i = 0; i < n; ++i) wire.push_back(ordered[start + i]);
        start += n;
        for (BEASUBDATA* e : wire) wireOf.at(static_cast<size_t>(indexOf(e))) = g;
        int first = 0;
        while (first < n &&
               hits[static_cast<size_t>(indexOf(wire[static_cast<size_t>(first)]))] == 0)
            appendElement(wire[static_cast<size_t>(first++)]);
        if (first == n) continue;  // the whole wire lies outside, appended once
        int last = n - 1;
        while (hits[static_cast<size_t>(indexOf(wire[static_cast<size_t>(last)]))] == 0)
            appendElement(wire[static_cast<size_t>(last--)]);
        const BEASUBDATA* f = wire[static_cast<size_t>(first)];
        const BEASUBDATA* l = wire[static_cast<size_t>(last)];
        appendStub(indexOf(f), point(f->m_StartIndex));
        appendStub(indexOf(l), point(l->m_EndIndex));
    }
    for (CellPassage* r : records)
        for (BeamSection& s : r->sections)
            s.beam =
                s.beam >= 0 && s.beam < elementCount ? wireOf[static_cast<size_t>(s.beam)] : -1;
}

void CWireSweepImplement::CulResetToZAxis(Vec3f& d, double& tilt, double& turn) {
    constexpr double kQuarterTurn = 1.570796327;
    const double r2 = d.x * d.x + d.y * d.y;
    if (r2 < 1e-10) {
        turn = 0.0;
        tilt = d.z < 0 ? 3.141592653589793 : 0.0;
        return;
    }
    const double r = std::sqrt(r2);
    if (d.y <= 0) {
        const double a = std::asin(std::fabs(d.y) / r);
        turn = d.x > 0 ? a + kQuarterTurn : -a - kQuarterTurn;
    } else {
        turn = std::asin(std::fabs(d.x) / r);
        if (d.x < 0) turn = -turn;
    }
    tilt = std::acos(d.z);
}
