// Edge-collapse passes: short edges are collapsed pass by pass, each pass keeping its
// collapses apart so that the relations need rebuilding once per pass, not once per collapse.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "trellis/DataProjectMergeNode.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"

namespace {

using NodeSet = std::unordered_set<CVertexData*>;
using EdgeSet = std::unordered_set<CEdgeData*>;
using FaceSet = std::unordered_set<CTriangleData*>;

constexpr unsigned kOverlapPassesTitle = 588;
constexpr unsigned kFlaggedPassesTitle = 158;
constexpr unsigned kFlaggedPassesTitleTail = 704;
constexpr double kNoFaceAspect = 1000000.0;

struct PassSettings {
    double tolerance2 = 0.0;
    bool guarded = false;
    double aspectLimit = 0.0;
    const FaceSet* onlyFaces = nullptr;  ///< null: every face of the face vector
};

// The bookkeeping of one pass: visited edges (V), faces to free (D), nodes that go (X).
struct Pass {
    EdgeSet visited;
    FaceSet doomed;
    NodeSet gone;
    int collapses = 0;
};

bool IsOverlapNode(const CVertexData* v) { return v->m_OverlapFlag != 0; }

// Tests 3 to 5 of the candidate test: short, badly shaped, not inside an overlap region.
bool IsShortEdge(CDataProjectMergeNode& tool, CEdgeData* e, const PassSettings& s) {
    if (m_DataEdgeTool.EdgeLengthSquared(e) >= s.tolerance2) return false;
    if (!s.guarded) return true;
    if (tool.CheckEdgeTriangleMaxAspectRatio(e) <= s.aspectLimit) return false;
    return !(IsOverlapNode(e->m_Vertex[0]) && IsOverlapNode(e->m_Vertex[1]));
}

bool IsCandidate(CDataProjectMergeNode& tool, CEdgeData* e, Pass& pass, const PassSettings& s) {
    if (!pass.visited.insert(e).second) return false;
    if (e->m_Vertex[0]->m_Flag || e->m_Vertex[1]->m_Flag) return false;
    return IsShortEdge(tool, e, s);
}

// Picks the survivor (left in e->m_Vertex[0]) and moves it where the variant puts it.
void PlaceSurvivor(CEdgeData* e, bool guarded) {
    CVertexData*& a = e->m_Vertex[0];
    CVertexData*& b = e->m_Vertex[1];
    if (guarded && IsOverlapNode(b) && !IsOverlapNode(a)) std::swap(a, b);
    if (guarded && IsOverlapNode(a)) return;  // an overlap-region node never moves
    a->m_Position = (a->m_Position + b->m_Position) / 2.0;
}

// Frees (into D) every pair of faces around the node that now share their node set.
void DoomCopiesAround(CVertexData* o, FaceSet& doomed) {
    GSList* around = m_DataVertexTool.FindVertexNeighborFace(o);
    std::vector<CTriangleData*> faces;
    for (GSList* l = around; l; l = l->next) faces.push_back(static_cast<CTriangleData*>(l->data));
    g_slist_free(around);
    for (size_t i = 0; i < faces.size(); ++i) {
        if (doomed.count(faces[i])) continue;
        for (size_t j = i + 1; j < faces.size(); ++j) {
            if (doomed.count(faces[j])) continue;
            if (m_DataTriangleTool.IsTheSame(faces[i], faces[j])) {
                doomed.insert(faces[i]);
                doomed.insert(faces[j]);
            }
        }
    }
}

// One collapse of e into its survivor; the relations stay those of the pass start.
void Collapse(CEdgeData* e, bool guarded, Pass& pass) {
    PlaceSurvivor(e, guarded);
    CVertexData* a = e->m_Vertex[0];
    CVertexData* b = e->m_Vertex[1];
    // 1-2. Mark the pair, note the corners opposite the edge and the faces that collapse.
    a->m_Flag = b->m_Flag = 1;
    pass.gone.insert(b);
    std::vector<CVertexData*> opposite;
    for (CTriangleData* g : e->m_FaceArray) {
        opposite.push_back(m_DataTriangleTool.Find_Edge_Opposite_Vertex(e, g));
        pass.doomed.insert(g);
    }
    // 3. Re-point the faces around b; marking b's neighbours keeps later collapses of this
    // pass out of the neighbourhood.
    FaceSet repointed;
    for (CEdgeData* h : b->m_EdgeArray) {
        h->m_Vertex[0]->m_Flag = h->m_Vertex[1]->m_Flag = 1;
        for (CTriangleData* f : h->m_FaceArray) {
            if (pass.doomed.count(f) || !repointed.insert(f).second) continue;
            for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k)
                if (f->m_Vertex[k] == b) f->m_Vertex[k] = a;
        }
    }
    // 4. Faces folded onto each other across an opposite corner go as well.
    for (CVertexData* o : opposite)
        if (o) DoomCopiesAround(o, pass.doomed);
    ++pass.collapses;
}

// Steps 1-2 of a pass: face set from the face vector, scratch fields cleared.
void StartPass(CSurfaceData* surface) {
    surface->UpdateHashTable();
    g_hash_table_foreach(surface->m_FaceTable, CSurfaceImplement::ResetAllFlagsAndAttach, nullptr);
}

// Step 4 of a pass: every candidate edge of the walked faces collapses.
void CollapsePass(CDataProjectMergeNode& tool, CSurfaceData* surface, const PassSettings& s,
                  Pass& pass) {
    for (CTriangleData* f : surface->m_FaceArray) {
        if (s.onlyFaces && !s.onlyFaces->count(f)) continue;
        for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k) {
            CEdgeData* e = f->m_Edge[k];
            if (e && IsCandidate(tool, e, pass, s)) Collapse(e, s.guarded, pass);
        }
    }
}

// Step 6 of a pass: the collapsed faces and the nodes that went are freed, relations rebuilt.
void RebuildAfterPass(CSurfaceData* surface, const Pass& pass, bool relationProgress) {
    const std::vector<CVertexData*> before = surface->m_VertexArray;
    m_DataSurfaceTool.RemoveAllRelation(surface);
    for (CTriangleData* f : surface->m_FaceArray)
        if (pass.doomed.count(f)) m_DataSurfaceTool.RemoveFace(f, surface);
    surface->HastableUpdataVector();
    // Every node no face uses any more is freed: the nodes that went and the corners of
    // freed copies that kept no other face. A node some face still uses stays alive.
    const NodeSet used(surface->m_VertexArray.begin(), surface->m_VertexArray.end());
    for (CVertexData* v : before)
        if (!used.count(v)) delete v;
    m_DataSurfaceTool.BuildRelationship(false, surface, relationProgress);
}

// Progress of the guarded passes: a bar of 100 percent estimated from the pre-count.
class PassProgress {
public:
    PassProgress(const CString& title, int estimate) : m_estimate(estimate) {
        SetProgessBar(title, 100, nullptr);
    }
    void AfterPass(int collapses) {
        if (m_estimate <= 0) return;
        const int p = static_cast<int>(
            std::trunc(double(m_estimate - collapses) / double(m_estimate) * 100.0));
        for (; m_shown < p && m_shown < 100; ++m_shown) Stepit(nullptr);
    }
    ~PassProgress() {
        for (; m_shown < 100; ++m_shown) Stepit(nullptr);
        StepEnd(nullptr);
    }
    PassProgress(const PassProgress&) = delete;
    PassProgress& operator=(const PassProgress&) = delete;

private:
    int m_estimate;
    int m_shown = 0;
};

// The passes of every variant; `progress` is null for the plain one.
CSurfaceData* RunPasses(CDataProjectMergeNode& tool, CSurfaceData* surface, const PassSettings& s,
                        PassProgress* progress) {
    bool collapsedAny = false;
    for (;;) {
        Pass pass;
        StartPass(surface);
        if (surface->m_FaceArray.empty()) return surface;
        CollapsePass(tool, surface, s, pass);
        if (pass.collapses == 0) break;
        collapsedAny = true;
        RebuildAfterPass(surface, pass, !s.guarded);
        if (progress) progress->AfterPass(pass.collapses);
    }
    if (collapsedAny) {
        m_DataSurfaceTool.DeleteDisplayListFunction(surface);
        m_DataSurfaceTool.UpDataDrawArrayFunction(surface);
    }
    return surface;
}

// The pre-count Q: short-edge slots of the counted faces (an edge once per face listing it).
int CountCandidates(CDataProjectMergeNode& tool, CSurfaceData* surface, const PassSettings& s,
                    bool (*counted)(const CTriangleData*)) {
    int q = 0;
    for (CTriangleData* f : surface->m_FaceArray) {
        if (!counted(f)) continue;
        for (int k = 0; k < CTriangleDataImplement::GetFaceNodeNum(f); ++k)
            if (f->m_Edge[k] && IsShortEdge(tool, f->m_Edge[k], s)) ++q;
    }
    return q;
}

bool IsMarkedFace(const CTriangleData* f) { return f->m_Flag != 0; }
bool AnyFace(const CTriangleData*) { return true; }

PassSettings Guarded(double tolerance, double aspectLimit) {
    PassSettings s;
    s.tolerance2 = tolerance * tolerance;
    s.guarded = true;
    s.aspectLimit = aspectLimit;
    return s;
}

}  // namespace

double CDataProjectMergeNode::CheckEdgeTriangleMaxAspectRatio(CEdgeData* edge) {
    if (edge->m_FaceArray.empty()) return kNoFaceAspect;
    double worst = -1.0;
    for (CTriangleData* f : edge->m_FaceArray)
        worst = std::max(worst, m_DataTriangleTool.AspectRatio(f));
    return worst;
}

CSurfaceData* CDataProjectMergeNode::ExecuteAutoMergeNodeWithRebuildAlgorithm(CSurfaceData* surface,
                                                                              double tolerance,
                                                                              double /*unused*/) {
    PassSettings s;
    s.tolerance2 = tolerance * tolerance;
    return RunPasses(*this, surface, s, nullptr);
}

CSurfaceData* CDataProjectMergeNode::ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNode(
    CSurfaceData* surface, bool markedOnly, double tolerance, double aspectLimit) {
    const PassSettings s = Guarded(tolerance, aspectLimit);
    const int estimate = CountCandidates(*this, surface, s, markedOnly ? IsMarkedFace : AnyFace);
    CString title;
    title.LoadString(kOverlapPassesTitle);
    PassProgress progress(title, estimate);
    return RunPasses(*this, surface, s, &progress);
}

CSurfaceData* CDataProjectMergeNode::
    ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNodeWithTriangleFlags(
        CSurfaceData* surface, double tolerance, double aspectLimit) {
    FaceSet flagged;
    for (CTriangleData* f : surface->m_FaceArray)
        if (f->m_Flag) flagged.insert(f);
    if (flagged.empty())
        return ExecuteAutoMergeNodeWithRebuildAlgorithm_Consider_OverlapNode(
            surface, false, tolerance, aspectLimit);
    PassSettings s = Guarded(tolerance, aspectLimit);
    s.onlyFaces = &flagged;
    const int estimate = CountCandidates(*this, surface, s, IsMarkedFace);
    CString title, tail;
    title.LoadString(kFlaggedPassesTitle);
    tail.LoadString(kFlaggedPassesTitleTail);
    {
        PassProgress progress(title + L" " + tail, estimate);
        RunPasses(*this, surface, s, &progress);
    }
    for (CTriangleData* f : surface->m_FaceArray)
        if (flagged.count(f)) f->m_Flag = 1;
    return surface;
}
