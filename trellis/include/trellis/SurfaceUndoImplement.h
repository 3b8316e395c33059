// CSurfaceUndoImplement: the operation-level undo of the host's interactive surface edits,
// reached through the tool object m_DataSurfaceUndoTool. Before an edit the host saves what
// the edit will touch under an operation code (for codes 16 and 18 the save also detaches the
// faces the edit will destroy); to undo, it passes the record to ApplyUndoFunction, which puts
// the surfaces back as saved and frees the record. Restored faces are relinked by their own
// node count (edge slot j joins node j and node (j + 1) mod n).
//
// Ownership: see CSurfaceDataUndo. A record the restore does not consume (an unknown code, 22
// among them) stays with the caller, who deletes it; its destructor frees what it owns.
// Entries of surfaces not passed to a restore are released (never restored) the same way.
#pragma once

#include <glib.h>

#include "corvane/DataModel.h"

class CSurfaceUndoImplement {
public:
    /// \name Saving
    /// Saves (and for codes 16 and 18 executes the detaching step) per code: 11 displayed
    /// surfaces' marked faces (removed-face table); 12 and 28 an empty record the orientation
    /// flip or the host fills; 16 (node mark) and 18 (node attach word non-zero) the flagged
    /// nodes of surfaces not waiting for meshing, with the faces of two or three flagged nodes,
    /// and the faces of one whose neighbour across the opposite edge has one, detached, and
    /// private copies of the other faces of one flagged node; 17, 32, 41, 42 whole copies
    /// (ForSaveAllUndo); 19 and 27 every surface's faces; 35 the faces of surfaces with an edge
    /// not of two faces; 37 displayed surfaces' marked faces; 40 displayed surfaces' faces
    /// whose attach word has one of its low three bits set. A new record, or null for another
    /// code or when codes 11, 35, 37 or 40 find no surface.
    CSurfaceDataUndo* SaveUndoAndExecuteFunction(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                                 int code);
    CSurfaceDataUndo* SaveUndoAndExecuteFunction(CSurfaceData* surface, int code);
    /// Code 22 only: whole copies of the surfaces and of the solids
    /// (CSolidDataNewImplement::CopyWithoutRelationship); null for another code.
    CSurfaceDataUndo* SaveUndoAndExecuteFunction(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                                 CArray<CSolidDataNew*, CSolidDataNew*>& solids,
                                                 int code);
    /// A new record of the code holding a copy of each surface (Copy_Without_Relationship; a
    /// null entry gives a null copy).
    CSurfaceDataUndo* ForSaveAllUndo(CArray<CSurfaceData*, CSurfaceData*>& surfaces, int code);

    /// \name Restoring (each consumes the record it restores)
    /// Restores the surfaces of the array per the record's code and destroys the record; does
    /// nothing (the record stays the caller's) for a null record or a code it does not restore.
    void ApplyUndoFunction(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                           CSurfaceDataUndo* record);
    /// The restore of codes 16 and 18: copied faces get their saved data and nodes back,
    /// detached faces return, both relinked; dead edges are freed.
    void MergeApplyUndo(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CSurfaceDataUndo* record);
    /// The restore of whole copies: the array's surfaces are freed and replaced by the saved
    /// copies (marks cleared, relations built, display arrays rebuilt).
    void ForApplyAllUndo(CArray<CSurfaceData*, CSurfaceData*>& surfaces, CSurfaceDataUndo* record);
    /// Keeps a record of code 17, 41 or 42 valid after the host deleted surfaces: the copies
    /// at the deleted indices (walked from the last) are freed and removed; every other copy
    /// whose CAD shape index + 1 is a key of `shapeMap` (GINT_TO_POINTER keys and values)
    /// takes the value - 1; without an entry, mode 1 sets the index to -1 and turns a meshed
    /// CAD object into a plain mesh. Other codes: nothing.
    void ForDeleteSurfaceAdjustUndoData(CSurfaceDataUndo* record, CArray<int, int&>& deleted,
                                        GHashTable* shapeMap, int mode);
    /// Destroys the sub-record's tables and clears its fields; the sub-record itself stays.
    void Clear_SubData(CSurfaceDataUndo_Sub* sub);
};
