// CUndo_CSurfaceData: the fine-grained undo record of surface edits. Each reversible local
// edit first writes one step (a node moved, a face removed, added or given other nodes); the
// record rolls back the newest steps or the newest stage on a given set of surfaces. Faces
// are restored with their own node count: edge slot j joins node j and node (j + 1) mod n.
//
// Ownership: a kind-1 step owns its detached face, and the nodes that left the mesh with it,
// from the moment it is recorded until the face is restored (back to its surface) or the step
// is released (a rollback whose surfaces do not include its surface, or the record's
// destruction); then the face and those nodes are destroyed. Steps of other kinds own nothing.
// Steps moved into another record (AppendSteps) take their ownership with them.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/DataModel.h"

class CUndo_CSurfaceDataStep {
public:
    /// \name Change kinds
    static constexpr uint8_t kVertexMoved = 0;
    static constexpr uint8_t kFaceRemoved = 1;
    static constexpr uint8_t kFaceAdded = 2;
    static constexpr uint8_t kFaceNodesChanged = 3;

    CSurfaceData* m_pSurface = nullptr;
    CTriangleData* m_pFace = nullptr;                                     ///< kinds 1 to 3
    CVertexData* m_pVertex = nullptr;                                     ///< kind 0
    CVertexData* m_SavedNodes[4] = {nullptr, nullptr, nullptr, nullptr};  ///< kind 3
    bool m_bOwnedNode[4] = {false, false, false, false};    ///< kind 1: node i left with the face
    double m_SavedX = 0.0, m_SavedY = 0.0, m_SavedZ = 0.0;  ///< kind 0: position before the move
    uint8_t m_ChangeKind = 0;

    /// Fills the step for a face: kind 1 also finds the owned nodes, kind 3 saves the face's
    /// nodes; any other kind leaves a step that restores nothing.
    void ChangeCTriangelData(CTriangleData* face, CSurfaceData* surface, int kind);
    /// Fills a kind-0 step with the node's current position.
    void ChangeCVertexData(CVertexData* node, CSurfaceData* surface);
    /// Flag i := no face other than this one is found on an edge of node i (the node leaves
    /// the mesh with the face). Nothing for a null face.
    void CheckIsDeleteTriangleVertex();
};

class CUndo_CSurfaceData {
public:
    /// Every step, oldest first.
    std::vector<CUndo_CSurfaceDataStep> m_StepArray;
    /// Step counts at which a stage was closed, ascending, never two equal in a row.
    std::vector<int32_t> m_StageMarks;

    CUndo_CSurfaceData() = default;
    /// Releases every kind-1 step that still holds a face.
    ~CUndo_CSurfaceData();
    CUndo_CSurfaceData(const CUndo_CSurfaceData&) = delete;
    CUndo_CSurfaceData& operator=(const CUndo_CSurfaceData&) = delete;

    /// \name Recording
    /// Kind 2 after the face was added, kind 3 before its nodes change, kind 1 after the face
    /// was detached (RemoveFace in its node-returning form): the record then owns it.
    void AddStep(CTriangleData* face, CSurfaceData* surface, int kind);
    /// Before the node is moved.
    void AddStep(CVertexData* node, CSurfaceData* surface);
    /// Closes a stage at the current step count; nothing without steps or when the last mark
    /// already equals it.
    void AddStage();
    /// Moves every step of `source` to the end of this record, in order, with what they own;
    /// `source` keeps no step.
    void AppendSteps(CUndo_CSurfaceData& source);

    /// \name Rolling back (newest step first, on the given surfaces only: steps of other
    /// surfaces restore nothing, and their kind-1 faces are destroyed)
    /// Rolls back the last stage: from the mark before the last one (0 when there is one
    /// mark) to the end, then drops the last mark. Nothing without a mark.
    void UndoOneStage(CArray<CSurfaceData*, CSurfaceData*>& surfaces);
    /// Rolls back the newest n steps (all when n exceeds the count; nothing for n < 1); the
    /// first mark at or above the new count becomes that count and later marks are dropped.
    void UndoNumberSteps(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int n);

protected:
    /// Releases what step i owns (a kind-1 face and its owned nodes); nothing for another
    /// kind or an index out of range.
    void DeleteStepData(int i);

private:
    void RollBack(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int start);
};
