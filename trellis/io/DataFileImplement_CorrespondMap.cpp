// CDataFileImplement: the skin correspondence file of a volume mesh.
#include <glib.h>

#include <cstdint>
#include <string>
#include <unordered_set>

#include "trellis/DataFileImplement.h"
#include "trellis/MapInformation.h"
#include "win/ReplacementFile.h"
#include "win/WinApi.h"

namespace {

// One little-endian int32 (the byte order of this system).
bool WriteInt(std::FILE* file, int32_t value) {
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

// The number of numbered entries when the table's keys are the skin faces and exactly the
// numbers 1..K, each with a list; -1 otherwise.
int NumberedEntries(GHashTable* table, const std::unordered_set<const void*>& skin) {
    int faces = 0;
    for (const void* face : skin)
        if (g_hash_table_contains(table, face)) ++faces;
    const int numbered = static_cast<int>(g_hash_table_size(table)) - faces;
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        if (value == nullptr) return -1;
        if (skin.count(key)) continue;
        const intptr_t k = reinterpret_cast<intptr_t>(key);
        if (k < 1 || k > numbered) return -1;
    }
    return numbered;
}

}  // namespace

bool CDataFileImplement::WriteCorrespondMapFile(CString path, CSolidDataNew* solid,
                                                GHashTable* table) {
    if (!solid || !solid->m_pSkinSurface || !table || path.IsEmpty()) return false;
    const std::vector<CTriangleData*>& faces = solid->m_pSkinSurface->m_FaceArray;
    const std::unordered_set<const void*> skin(faces.begin(), faces.end());
    const int count = NumberedEntries(table, skin);
    if (count < 0) return false;

    const std::string target = win::NativePath(path.GetString());
    std::string temporary;
    std::FILE* file = win::CreateReplacementFile(target, temporary);
    if (!file) return false;
    bool written = WriteInt(file, 1) && WriteInt(file, count);
    for (int k = 1; written && k <= count; ++k) {
        auto* entry = static_cast<CMapInformation*>(g_hash_table_lookup(table, GINT_TO_POINTER(k)));
        written = WriteInt(file, k) && entry->FileWrite(file);
    }
    written = written && WriteInt(file, static_cast<int32_t>(faces.size()));
    for (size_t i = 0; written && i < faces.size(); ++i) {
        auto* entry = static_cast<CMapInformation*>(g_hash_table_lookup(table, faces[i]));
        if (entry) written = WriteInt(file, static_cast<int32_t>(i)) && entry->FileWrite(file);
    }
    if (!written) {
        std::fclose(file);
        std::remove(temporary.c_str());
        return false;
    }
    return win::CommitReplacementFile(file, temporary, target, false);
}
