// CSurfaceDataUndo and CSurfaceDataUndo_Sub: the operation-level undo records of interactive
// surface edits. A record maps each touched surface to one sub-record of five tables.
//
// Ownership: whoever holds a record destroys it with delete, and its destructor frees what the
// record owns: the faces it keeps detached (the removed-face table; for code 27 the faces of
// the face table no longer in their surface) with the nodes that only those faces use, the
// private face copies (codes 16 and 18), the saved position blocks (code 28), and the whole
// copies of surfaces and solids. Faces and nodes still in their surface stay the surface's.
// A record must be destroyed before the surfaces it names.
#pragma once

#include <glib.h>

#include <cstdint>

#include "mfc/Array.h"

class CSurfaceData;
class CSolidDataNew;

class CSurfaceDataUndo_Sub {
public:
    int64_t m_Reserved = 0;
    /// Nodes (key = value): flagged nodes of codes 16 and 18, nodes taken out by subdivision.
    GHashTable* m_VertexTable = nullptr;
    /// Faces taken out of the surface and kept alive (key = value).
    GHashTable* m_RemovedFaceTable = nullptr;
    /// Created for codes 16 and 18, never read.
    GHashTable* m_SpareTable = nullptr;
    /// Codes 16 and 18: face to a private copy of it; codes 12, 19, 27, 35, 37: a face set.
    GHashTable* m_FaceTable = nullptr;
    /// Code 28: node to a block of three doubles (new double[3]), its saved x, y, z.
    GHashTable* m_PositionTable = nullptr;
};

class CSurfaceDataUndo {
public:
    uint8_t m_OperationCode = 0;
    /// Surface to its CSurfaceDataUndo_Sub* (pointer keys).
    GHashTable* m_SurfaceTable = nullptr;
    CArray<CSurfaceData*, CSurfaceData*> m_SavedSurfaces;
    CArray<CSolidDataNew*, CSolidDataNew*> m_SavedSolids;

    /// An empty record of the given code with an empty per-surface table.
    explicit CSurfaceDataUndo(uint8_t code = 0);
    /// Releases every sub-record (ReleaseSub) and frees the saved copies.
    ~CSurfaceDataUndo();
    CSurfaceDataUndo(const CSurfaceDataUndo&) = delete;
    CSurfaceDataUndo& operator=(const CSurfaceDataUndo&) = delete;

    /// Frees what the sub-record of `surface` owns under this record's code (see above), its
    /// tables and the sub-record itself, without restoring anything. The caller takes the
    /// entry out of the per-surface table.
    void ReleaseSub(CSurfaceData* surface, CSurfaceDataUndo_Sub* sub) const;
};
