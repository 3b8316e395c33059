// IGES_GUI: the host's sketches and entities seen from the volume lines: the active
// document's extension, persistent references and their text form, straight segment ends in
// model millimetres, and the map from host entities to the lines made from them.
#include <algorithm>

#include "channels/internal/SketchAccess.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/VolumeLines.h"
#include "forge/ForgeDoc.h"
#include "forge/ForgeDocExtension.h"
#include "geoweave/ChannelDesignInfo.h"
#include "geoweave/IGES_GUI.h"

using namespace channels_internal;

// The callers here Attach the result, so the extension comes back with a reference that the caller
// must release. It is null when no host is bound, no document is active or a call fails.
IForgeDocExtension* IGES_GUI::GetFcxActiveModelDocExtension() {
    if (!m_ForgeApp) return nullptr;
    CComPtr<IForgeDoc> doc;
    if (FAILED(m_ForgeApp->GetActiveDocument(&doc)) || !doc) return nullptr;
    IForgeDocExtension* extension = nullptr;
    if (FAILED(doc->GetExtension(&extension))) return nullptr;
    return extension;
}

// An empty string means either a failure or asText being false, so a caller that wants the bytes
// must look at bytesOut, which is written only after both host calls succeed.
CString IGES_GUI::GetFcxCADPersistReference(IDispatch* entity, IForgeDocExtension* extension,
                                            std::vector<unsigned char>* bytesOut, bool asText) {
    if (!entity) return CString();
    CComPtr<IForgeDocExtension> active;
    if (!extension) {
        // Attach takes over the reference without adding one, and active releases it on return. An
        // extension passed in by the caller is only borrowed and is not released here.
        active.Attach(GetFcxActiveModelDocExtension());
        extension = active;
    }
    if (!extension) return CString();
    LONG size = 0;
    // The size is asked first because the buffer must exist before the second call fills it. A
    // negative size has to stop here, since the cast to size_t would turn it into a huge
    // allocation.
    if (FAILED(extension->GetPersistReferenceSize(entity, &size)) || size < 0) return CString();
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
    if (FAILED(extension->GetPersistReference(entity, size, bytes.data()))) return CString();
    if (bytesOut) *bytesOut = bytes;
    return asText ? TransferFcxCADPersistReferenceToString(bytes) : CString();
}

// The entity is handed over with its reference: callers Attach it or Release it. Null stands for
// no extension, a text that gives no bytes, or a failed lookup.
IDispatch* IGES_GUI::GetFcxCADObjByPersistReference(CString reference,
                                                    IForgeDocExtension* extension) {
    CComPtr<IForgeDocExtension> active;
    if (!extension) {
        active.Attach(GetFcxActiveModelDocExtension());
        extension = active;
    }
    if (!extension) return nullptr;
    const std::vector<unsigned char> bytes = TransferStringToFcxCADPersistReference(reference);
    if (bytes.empty()) return nullptr;
    LONG error = 0;
    IDispatch* entity = nullptr;
    if (FAILED(extension->GetObjectByPersistReference(LONG(bytes.size()), bytes.data(), &error,
                                                      &entity)))
        return nullptr;
    return entity;
}

CString IGES_GUI::TransferFcxCADPersistReferenceToString(std::vector<unsigned char>& bytes) {
    return PersistReferenceText(bytes);
}

std::vector<unsigned char> IGES_GUI::TransferStringToFcxCADPersistReference(CString text) {
    return PersistReferenceBytes(text);
}

// The six outputs are written only when SketchLineEnds succeeds. Otherwise they keep the caller's
// values, so set them beforehand to recognise a segment without ends.
void IGES_GUI::GetSketchLineStartEndPts(IForgeApp* host, CComPtr<IForgeSketchSegment> segment,
                                        double& x1, double& y1, double& z1, double& x2, double& y2,
                                        double& z2) {
    double start[3], end[3];
    if (!SketchLineEnds(host, segment, start, end)) return;
    x1 = start[0], y1 = start[1], z1 = start[2];
    x2 = end[0], y2 = end[1], z2 = end[2];
}

// The table is made at the first line with a host reference, so a null table stays null when no
// line has one. Keys compare by pointer.
void IGES_GUI::GetSketchDisp(GHashTable*& table) {
    if (table) g_hash_table_remove_all(table);
    const CArray<VolumeLines>& lines = GetActiveVolumeLineTable();
    for (int i = 0; i < lines.GetSize(); ++i) {
        if (lines[i].HostReference.IsEmpty()) continue;
        IDispatch* entity = GetFcxCADObjByPersistReference(lines[i].HostReference, nullptr);
        if (!table) table = g_hash_table_new(g_direct_hash, g_direct_equal);
        // Each key holds one reference: a second line of the same entity only moves the value.
        if (entity && g_hash_table_contains(table, entity)) entity->Release();
        g_hash_table_insert(table, entity, GINT_TO_POINTER(i + 1));
    }
}

// Flags are only ever cleared, never set: one survives if its record has no reference or some
// line's HostReference has the same text. This searches VolumeLineTable itself, whereas
// GetSketchDisp reads the active table.
void IGES_GUI::UnSelectedSketchExist(std::vector<fcpChannelDesignInfo>& records,
                                     std::vector<bool>& flags) {
    // A record without a flag of its own counts as not flagged.
    const size_t count = std::min(records.size(), flags.size());
    for (size_t i = 0; i < count; ++i) {
        const CString& reference = records[i].SketchReference;
        if (reference.IsEmpty() || !flags[i]) continue;
        bool found = false;
        for (int j = 0; j < VolumeLineTable.GetSize() && !found; ++j) {
            const CString& own = VolumeLineTable[j].HostReference;
            found = !own.IsEmpty() && own == reference;
        }
        if (!found) flags[i] = false;
    }
}
