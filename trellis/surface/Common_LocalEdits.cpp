// Local edits of a surface's border and interior: three-edge hole filling, node replacement
// with and without checks, and the undoable edge swap.
#include <algorithm>
#include <array>
#include <cassert>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "mfc/AfxHost.h"
#include "trellis/BoundaryLoops.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/ToolObjects.h"
#include "trellis/Undo_CSurfaceData.h"

namespace {

// The largest turn of a face rebuilt on the new node, in degrees.
constexpr double kMaxTurnDegrees = 90.0;

// Removes the face: freed with what it leaves (no record), or detached into the record.
void RemoveRecorded(CTriangleData* f, CSurfaceData* surface, CUndo_CSurfaceData* undo) {
    if (!undo) {
        m_DataSurfaceTool.RemoveFace(f, surface);
        return;
    }
    CVertexData* first = nullptr;
    CVertexData* second = nullptr;
    m_DataSurfaceTool.RemoveFace(f, surface, first, second);
    undo->AddStep(f, surface, CUndo_CSurfaceDataStep::kFaceRemoved);
}

// The first edge of the node's list, other than `skip`, with exactly one face.
CEdgeData* OtherBorderEdge(CVertexData* v, CEdgeData* skip) {
    for (CEdgeData* e : v->m_EdgeArray)
        if (e != skip && e->m_FaceArray.size() == 1) return e;
    return nullptr;
}

// The faces on the edges of the node, each once, in edge-list then face-list order.
std::vector<CTriangleData*> FacesAround(CVertexData* v) {
    std::vector<CTriangleData*> faces;
    std::unordered_set<CTriangleData*> seen;
    for (CEdgeData* e : v->m_EdgeArray)
        for (CTriangleData* f : e->m_FaceArray)
            if (seen.insert(f).second) faces.push_back(f);
    return faces;
}

// An unlinked triangle on the nodes, for measuring a face that does not exist yet.
std::unique_ptr<CTriangleData> Probe(CVertexData* a, CVertexData* b, CVertexData* c) {
    auto t = std::make_unique<CTriangleData>();
    t->m_Vertex[0] = a, t->m_Vertex[1] = b, t->m_Vertex[2] = c;
    return t;
}

// The plan of a node replacement, made before anything changes.
struct ReplacementPlan {
    std::vector<CTriangleData*> doomed;                // each once, in the order found
    std::vector<std::array<CVertexData*, 3>> planned;  // new triangles in their faces' order
};

bool PlanReplacement(CVertexData* u, CVertexData* w, double maxAngle, ReplacementPlan& plan) {
    std::unordered_set<CTriangleData*> marked;
    auto mark = [&](CTriangleData* f) {
        if (marked.insert(f).second) plan.doomed.push_back(f);
    };
    const std::vector<CTriangleData*> around = FacesAround(u);
    for (CTriangleData* f : around)
        if (!f->m_bTriangle) return false;  // what a quadrangle should become is not settled
    for (CTriangleData* f : around) {
        // a. A face across the opposite edge with w as its tip would coincide with f.
        CEdgeData* e = m_DataTriangleTool.Find_Vertex_Opposite_Edge(u, f);
        CTriangleData* twin = nullptr;
        if (e)
            for (CTriangleData* g : e->m_FaceArray)
                if (g != f && m_DataTriangleTool.Find_Edge_Opposite_Vertex(e, g) == w) twin = g;
        mark(f);
        if (twin) {
            mark(twin);
            continue;
        }
        // b. f rebuilt on w, each distinct node once.
        std::array<CVertexData*, 3> nodes{};
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            CVertexData* v = f->m_Vertex[i] == u ? w : f->m_Vertex[i];
            if (std::find(nodes.begin(), nodes.begin() + count, v) == nodes.begin() + count)
                nodes[static_cast<size_t>(count++)] = v;
        }
        if (count < 3) continue;  // f already held w: only deleted
        auto before = Probe(f->m_Vertex[0], f->m_Vertex[1], f->m_Vertex[2]);
        auto after = Probe(nodes[0], nodes[1], nodes[2]);
        if (m_DataTriangleTool.Face_And_Face_Angle(before.get(), after.get()) > kMaxTurnDegrees)
            return false;
        std::vector<double> angles;
        CTriangleDataCornerAngle(after.get(), angles, true);
        for (double a : angles)
            if (a >= maxAngle) return false;
        plan.planned.push_back(nodes);
    }
    return true;
}

// The nodes of the doomed faces that keep no face outside them and get no planned one.
std::vector<CVertexData*> NodesLeftBare(const ReplacementPlan& plan) {
    const std::vector<CTriangleData*>& doomed = plan.doomed;
    const std::unordered_set<CTriangleData*> set(doomed.begin(), doomed.end());
    std::vector<CVertexData*> bare;
    std::unordered_set<CVertexData*> seen;
    for (const auto& nodes : plan.planned) seen.insert(nodes.begin(), nodes.end());
    for (CTriangleData* f : doomed)
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CVertexData* v = f->m_Vertex[i];
            if (!seen.insert(v).second) continue;
            bool keeps = false;
            for (CEdgeData* e : v->m_EdgeArray)
                for (CTriangleData* g : e->m_FaceArray) keeps = keeps || !set.count(g);
            if (!keeps) bare.push_back(v);
        }
    return bare;
}

}  // namespace

void FillOneHole(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CUndo_CSurfaceData* undo) {
    std::vector<std::unique_ptr<CUndo_CSurfaceData>> records;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CSurfaceData* surface = surfaces[s];
        records.emplace_back(undo && surface ? new CUndo_CSurfaceData : nullptr);
        if (!surface) continue;
        std::vector<CEdgeData*> edges;
        m_DataSurfaceTool.Surface_Edge_Array(surface, edges);
        for (CEdgeData* e : edges) {
            if (e->m_FaceArray.size() != 1) continue;  // also the edges closed meanwhile
            CEdgeData* a = OtherBorderEdge(e->m_Vertex[0], e);
            CEdgeData* b = OtherBorderEdge(e->m_Vertex[1], e);
            if (!a || !b) continue;
            std::unordered_set<CVertexData*> nodes{e->m_Vertex[0], e->m_Vertex[1], a->m_Vertex[0],
                                                   a->m_Vertex[1], b->m_Vertex[0], b->m_Vertex[1]};
            if (nodes.size() != 3) continue;
            CTriangleData* existing = e->m_FaceArray[0];
            CTriangleData* made = m_DataSurfaceTool.AddFace_T(e, a, b, surface);
            // A lone triangle is its own "hole": AddFace_T hands it back, nothing is made.
            if (made && made != existing && records.back())
                records.back()->AddStep(made, surface, CUndo_CSurfaceDataStep::kFaceAdded);
        }
    }
    if (undo)
        for (auto& record : records)
            if (record) undo->AppendSteps(*record);
}

bool ReplaceCVertexDataInCSurfaceData(CVertexData* u, CVertexData* w, CSurfaceData* surface,
                                      CUndo_CSurfaceData* undo, double maxAngle,
                                      std::vector<CVertexData*>* freed) {
    if (!u || !w || !surface || u == w) return false;
    // 1-3. Plan and check; nothing changes before both checks pass.
    ReplacementPlan plan;
    if (!PlanReplacement(u, w, maxAngle, plan)) return false;
    // 4. The nodes the deletion leaves without faces.
    if (freed) {
        std::vector<CVertexData*>().swap(*freed);
        *freed = NodesLeftBare(plan);
        freed->shrink_to_fit();
    }
    // 5. New triangles in the orientation of the faces they replace.
    for (const auto& n : plan.planned) {
        CTriangleData* t = m_DataSurfaceTool.AddFace_WithVertex(n[0], n[1], n[2], surface);
        if (t && undo) undo->AddStep(t, surface, CUndo_CSurfaceDataStep::kFaceAdded);
    }
    // 6. The old faces go.
    for (CTriangleData* f : plan.doomed) RemoveRecorded(f, surface, undo);
    return true;
}

void ReplaceCVertexDataInCSurfaceData_change_data(CVertexData* u, CVertexData* w,
                                                  CSurfaceData* surface) {
    if (!u || !w || !surface) return;
    CEdgeData* e = m_DataEdgeTool.FindConnectEdge(u, w);
    if (!e) return;
    // 1. Each face on the edge: its side edge at u merges into its side edge at w.
    std::unordered_map<CEdgeData*, CEdgeData*> merged;
    const std::vector<CTriangleData*> onEdge = e->m_FaceArray;
    for (CTriangleData* f : onEdge) {
        CEdgeData* atU = nullptr;
        CEdgeData* atW = nullptr;
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            CEdgeData* s = f->m_Edge[i];
            if (!s || s == e) continue;
            if (s->m_Vertex[0] == u || s->m_Vertex[1] == u)
                atU = s;
            else if (s->m_Vertex[0] == w || s->m_Vertex[1] == w)
                atW = s;
        }
        assert(atU && atW && atU->m_FaceArray.size() > 1 && atW->m_FaceArray.size() > 1 &&
               "every side edge of a face on the collapsed edge must keep another face");
        if (atU && atW) merged[atU] = atW;
        m_DataSurfaceTool.RemoveFace(f, surface);
    }
    assert(!u->m_EdgeArray.empty() && "the collapsed node must keep faces besides the edge's");
    // 2. u's remaining edges end at w; unmerged ones join w's list.
    std::vector<CTriangleData*> moved;
    std::unordered_set<CTriangleData*> seen;
    w->m_EdgeArray.reserve(w->m_EdgeArray.size() + u->m_EdgeArray.size());
    for (CEdgeData* s : u->m_EdgeArray) {
        for (CTriangleData* f : s->m_FaceArray)
            if (seen.insert(f).second) moved.push_back(f);
        for (CVertexData*& end : s->m_Vertex)
            if (end == u) end = w;
        if (!merged.count(s)) w->m_EdgeArray.push_back(s);
    }
    // 3. Their faces take w and the merged edges.
    for (CTriangleData* f : moved)
        for (int i = 0; i < f->GetNodeCount(); ++i) {
            if (f->m_Vertex[i] == u) f->m_Vertex[i] = w;
            const auto it = merged.find(f->m_Edge[i]);
            if (it != merged.end()) f->m_Edge[i] = it->second;
        }
    delete u;
    // 4. Merged edges hand their faces over and go.
    for (const auto& [from, to] : merged) {
        to->m_FaceArray.insert(to->m_FaceArray.end(), from->m_FaceArray.begin(),
                               from->m_FaceArray.end());
        CVertexData* other = from->m_Vertex[0] == w ? from->m_Vertex[1] : from->m_Vertex[0];
        if (other)
            other->m_EdgeArray.erase(
                std::remove(other->m_EdgeArray.begin(), other->m_EdgeArray.end(), from),
                other->m_EdgeArray.end());
        delete from;
    }
}

CEdgeData* SwapEdge_Undo(void* surfacePointer, CEdgeData* edge, CUndo_CSurfaceData* undo) {
    auto* surface = static_cast<CSurfaceData*>(surfacePointer);
    if (!surface || !edge || edge->m_FaceArray.size() != 2) return nullptr;
    CTriangleData* f[2] = {edge->m_FaceArray[0], edge->m_FaceArray[1]};
    if (!f[0]->m_bTriangle || !f[1]->m_bTriangle) return nullptr;
    CVertexData* o[2];
    for (int k = 0; k < 2; ++k) {
        o[k] = m_DataTriangleTool.Find_Edge_Opposite_Vertex(edge, f[k]);
        if (!o[k]) return nullptr;
    }
    if (o[0] == o[1]) {
        AfxMessageBox(L"the same opp vertex", MB_OK);
        return nullptr;
    }
    // The other diagonal already an edge: the swap would make a non-manifold edge.
    if (m_DataEdgeTool.FindConnectEdge(o[0], o[1])) return nullptr;
    // 2. Slots re-derived, edges running as each face does; the edge ends as in f1.
    for (CTriangleData* face : f)
        for (int k = 0; k < 3; ++k) {
            CEdgeData* s =
                m_DataEdgeTool.FindConnectEdge(face->m_Vertex[k], face->m_Vertex[(k + 1) % 3]);
            face->m_Edge[k] = s;
            if (s) s->m_Vertex[0] = face->m_Vertex[k], s->m_Vertex[1] = face->m_Vertex[(k + 1) % 3];
        }
    CVertexData* first = edge->m_Vertex[0];
    CVertexData* second = edge->m_Vertex[1];
    // 4-5. The two triangles on the diagonal.
    CEdgeData* r = m_DataEdgeTool.AddEdge(o[0], first);
    CEdgeData* r1 = m_DataEdgeTool.AddEdge(o[1], first);
    CEdgeData* d = m_DataEdgeTool.AddEdge(o[0], o[1]);
    CEdgeData* s0 = m_DataEdgeTool.AddEdge(o[0], second);
    CEdgeData* s1 = m_DataEdgeTool.AddEdge(o[1], second);
    CTriangleData* a = m_DataSurfaceTool.AddFace_T(r, r1, d, surface);
    CTriangleData* b = m_DataSurfaceTool.AddFace_T(s0, s1, d, surface);
    auto isOld = [&f](CTriangleData* t) { return t == f[0] || t == f[1]; };
    if (a && b) {
        if (undo && !isOld(a)) undo->AddStep(a, surface, CUndo_CSurfaceDataStep::kFaceAdded);
        if (undo && !isOld(b)) undo->AddStep(b, surface, CUndo_CSurfaceDataStep::kFaceAdded);
        for (CTriangleData* old : f)
            if (old != a && old != b) RemoveRecorded(old, surface, undo);
        return r;
    }
    // 7. Only one made: taken away again (with the diagonal when nothing holds it).
    for (CTriangleData* t : {a, b})
        if (t && !isOld(t)) m_DataSurfaceTool.RemoveFace(t, surface);
    if (!a && !b && d->m_FaceArray.empty()) {
        for (CVertexData* v : {o[0], o[1]})
            v->m_EdgeArray.erase(std::remove(v->m_EdgeArray.begin(), v->m_EdgeArray.end(), d),
                                 v->m_EdgeArray.end());
        delete d;
    }
    return nullptr;
}
