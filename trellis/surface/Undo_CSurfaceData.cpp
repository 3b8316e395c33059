// The fine-grained undo record of surface edits: steps, stages and rolling back.
#include "trellis/Undo_CSurfaceData.h"

#include <algorithm>

#include "trellis/ToolObjects.h"

namespace {

// Links slot j of the face to the edge joining its nodes j and j + 1 (mod its own node
// count). With `create`, a missing edge is made and listed on both nodes, and the face is
// appended to each edge's face list (a face coming back into the mesh); without, a missing
// edge leaves the slot null.
void RelinkFace(CTriangleData* f, bool create) {
    const int n = f->GetNodeCount();
    for (int j = 0; j < n; ++j) {
        CVertexData* a = f->m_Vertex[j];
        CVertexData* b = f->m_Vertex[(j + 1) % n];
        CEdgeData* e = a && b ? m_DataEdgeTool.FindConnectEdge(a, b) : nullptr;
        if (!e && create && a && b) {
            e = new CEdgeData(a, b);
            a->m_EdgeArray.push_back(e);
            b->m_EdgeArray.push_back(e);
        }
        f->m_Edge[j] = e;
        if (e && create) e->m_FaceArray.push_back(f);
    }
}

// Destroys a detached face and the nodes flagged as leaving the mesh with it.
void ReleaseFace(CUndo_CSurfaceDataStep& step) {
    if (CTriangleData* f = step.m_pFace) {
        for (int j = 0; j < f->GetNodeCount(); ++j)
            if (f->m_Vertex[j] && step.m_bOwnedNode[j]) {
                delete f->m_Vertex[j];
                f->m_Vertex[j] = nullptr;
            }
        delete f;
    }
    step.m_pFace = nullptr;
}

}  // namespace

// ---- CUndo_CSurfaceDataStep ----

void CUndo_CSurfaceDataStep::ChangeCTriangelData(CTriangleData* face, CSurfaceData* surface,
                                                 int kind) {
    m_pSurface = surface;
    m_pFace = face;
    std::fill(std::begin(m_bOwnedNode), std::end(m_bOwnedNode), false);
    if (kind == kFaceRemoved) {
        m_ChangeKind = kFaceRemoved;
        CheckIsDeleteTriangleVertex();
    } else if (kind == kFaceAdded) {
        m_ChangeKind = kFaceAdded;
    } else if (kind == kFaceNodesChanged) {
        m_ChangeKind = kFaceNodesChanged;
        if (face)
            for (int i = 0; i < face->GetNodeCount(); ++i) m_SavedNodes[i] = face->m_Vertex[i];
    } else {
        // An unknown kind restores nothing: a vertex step without a vertex.
        m_ChangeKind = kVertexMoved;
        m_pVertex = nullptr;
    }
}

void CUndo_CSurfaceDataStep::ChangeCVertexData(CVertexData* node, CSurfaceData* surface) {
    m_ChangeKind = kVertexMoved;
    m_pVertex = node;
    m_pSurface = surface;
    if (node)
        m_SavedX = node->m_Position.x, m_SavedY = node->m_Position.y, m_SavedZ = node->m_Position.z;
    std::fill(std::begin(m_bOwnedNode), std::end(m_bOwnedNode), false);
}

void CUndo_CSurfaceDataStep::CheckIsDeleteTriangleVertex() {
    if (!m_pFace) return;
    for (int i = 0; i < m_pFace->GetNodeCount(); ++i) {
        m_bOwnedNode[i] = true;
        CVertexData* v = m_pFace->m_Vertex[i];
        if (!v) continue;
        for (CEdgeData* e : v->m_EdgeArray) {
            for (CTriangleData* f : e->m_FaceArray)
                if (f != m_pFace) {
                    m_bOwnedNode[i] = false;
                    break;
                }
            if (!m_bOwnedNode[i]) break;
        }
    }
}

// ---- CUndo_CSurfaceData ----

CUndo_CSurfaceData::~CUndo_CSurfaceData() {
    for (CUndo_CSurfaceDataStep& step : m_StepArray)
        if (step.m_ChangeKind == CUndo_CSurfaceDataStep::kFaceRemoved) ReleaseFace(step);
}

void CUndo_CSurfaceData::AddStep(CTriangleData* face, CSurfaceData* surface, int kind) {
    if (m_StepArray.size() == m_StepArray.capacity() && !m_StepArray.empty())
        m_StepArray.reserve(2 * m_StepArray.size());
    m_StepArray.emplace_back();
    m_StepArray.back().ChangeCTriangelData(face, surface, kind);
}

void CUndo_CSurfaceData::AddStep(CVertexData* node, CSurfaceData* surface) {
    m_StepArray.emplace_back();
    m_StepArray.back().ChangeCVertexData(node, surface);
}

void CUndo_CSurfaceData::AddStage() {
    const auto count = static_cast<int32_t>(m_StepArray.size());
    if (count == 0) return;
    if (!m_StageMarks.empty() && m_StageMarks.back() == count) return;
    m_StageMarks.push_back(count);
}

void CUndo_CSurfaceData::AppendSteps(CUndo_CSurfaceData& source) {
    if (&source == this) return;
    m_StepArray.insert(m_StepArray.end(), source.m_StepArray.begin(), source.m_StepArray.end());
    source.m_StepArray.clear();
}

void CUndo_CSurfaceData::UndoOneStage(CArray<CSurfaceData*, CSurfaceData*>& surfaces) {
    if (m_StageMarks.empty()) return;
    const int start = m_StageMarks.size() == 1 ? 0 : m_StageMarks[m_StageMarks.size() - 2];
    RollBack(surfaces, start);
    m_StageMarks.pop_back();
}

void CUndo_CSurfaceData::UndoNumberSteps(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int n) {
    if (n < 1) return;
    const int count = static_cast<int>(m_StepArray.size());
    const int start = std::max(count - n, 0);
    RollBack(surfaces, start);
    // The first mark at or above the new count moves down to it; later marks go.
    const auto first = std::lower_bound(m_StageMarks.begin(), m_StageMarks.end(), start);
    if (first != m_StageMarks.end()) {
        *first = start;
        m_StageMarks.erase(first + 1, m_StageMarks.end());
    }
}

void CUndo_CSurfaceData::DeleteStepData(int i) {
    if (i < 0 || i >= static_cast<int>(m_StepArray.size())) return;
    CUndo_CSurfaceDataStep& step = m_StepArray[static_cast<size_t>(i)];
    if (step.m_ChangeKind != CUndo_CSurfaceDataStep::kFaceRemoved) return;
    step.m_pSurface = nullptr;
    step.m_pVertex = nullptr;
    std::fill(std::begin(step.m_SavedNodes), std::end(step.m_SavedNodes), nullptr);
    ReleaseFace(step);
}

void CUndo_CSurfaceData::RollBack(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int start) {
    GHashTable* live = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int i = 0; i < surfaces.GetSize(); ++i)
        if (surfaces[i]) g_hash_table_add(live, surfaces[i]);
    std::vector<CSurfaceData*> touched;
    auto touch = [&touched](CSurfaceData* s) {
        if (std::find(touched.begin(), touched.end(), s) == touched.end()) touched.push_back(s);
    };

    for (int i = static_cast<int>(m_StepArray.size()) - 1; i >= start; --i) {
        CUndo_CSurfaceDataStep& step = m_StepArray[static_cast<size_t>(i)];
        CSurfaceData* s = step.m_pSurface;
        const bool isLive = s && g_hash_table_contains(live, s);
        CTriangleData* f = step.m_pFace;
        switch (step.m_ChangeKind) {
            case CUndo_CSurfaceDataStep::kVertexMoved:
                if (step.m_pVertex && isLive)
                    step.m_pVertex->m_Position = Vec3f(step.m_SavedX, step.m_SavedY, step.m_SavedZ);
                break;
            case CUndo_CSurfaceDataStep::kFaceRemoved:
                if (f && isLive) {
                    if (!s->m_FaceTable) s->UpdateHashTable();
                    g_hash_table_insert(s->m_FaceTable, f, f);
                    RelinkFace(f, true);
                    step.m_pFace = nullptr;  // the surface's again
                    touch(s);
                } else {
                    DeleteStepData(i);
                }
                break;
            case CUndo_CSurfaceDataStep::kFaceAdded:
                if (f && isLive) {
                    RelinkFace(f, false);
                    m_DataSurfaceTool.RemoveFace(f, s);
                    touch(s);
                }
                break;
            case CUndo_CSurfaceDataStep::kFaceNodesChanged:
                if (f && isLive) {
                    for (int j = 0; j < f->GetNodeCount(); ++j)
                        f->m_Vertex[j] = step.m_SavedNodes[j];
                    RelinkFace(f, false);
                    m_DataTriangleTool.CalCulate_Face_Normal(f);
                }
                break;
            default:
                break;
        }
    }
    // Touched surfaces in the order first touched (not hash order), for reproducible vectors.
    for (CSurfaceData* s : touched) s->HastableUpdataVector(nullptr);
    m_StepArray.resize(static_cast<size_t>(std::max(start, 0)));
    g_hash_table_destroy(live);
}
