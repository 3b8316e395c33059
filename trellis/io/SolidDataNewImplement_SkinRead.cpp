// The skin files of a PG3 file: boundary faces that go to the display skins of the solids
// owning their cells. Every face and node ends with exactly one owner: a skin, or freed here.
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidNewReadMapData.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

namespace {

const wchar_t* const kSkinSuffixes[] = {L"S", L"SC", L"SM", L"SH"};

// True when a file of exactly this name exists (no wildcard matching).
bool FileExists(const CString& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(win::NativePath(path.str()), error);
}

// Gives the solid a skin-face table, a display skin and the skin's face set when absent.
void PrepareSkin(CSolidDataNew* solid) {
    if (!solid->m_pSkinFaceTable)
        solid->m_pSkinFaceTable = g_hash_table_new(g_direct_hash, g_direct_equal);
    if (!solid->m_pSkinSurface) solid->m_pSkinSurface = new CSurfaceData;
    if (!solid->m_pSkinSurface->m_FaceTable) solid->m_pSkinSurface->UpdateHashTable(nullptr);
}

// Nodes of one skin file and the skin that owns each; a face going to another skin gets that
// skin's own copy of the node.
class NodeOwners {
public:
    CVertexData* Take(CVertexData* node, CSolidDataNew* solid) {
        auto owner = m_Owner.emplace(node, solid);
        if (owner.first->second == solid) return node;
        CVertexData*& copy = m_Copies[{solid, node}];
        if (!copy) copy = new CVertexData(node->m_Position);
        return copy;
    }
    bool Owned(CVertexData* node) const { return m_Owner.count(node) != 0; }

private:
    std::unordered_map<CVertexData*, CSolidDataNew*> m_Owner;
    std::map<std::pair<CSolidDataNew*, CVertexData*>, CVertexData*> m_Copies;
};

// Hands the faces of one skin surface to the solids owning their cells, computes their
// normals and frees the surface with whatever no solid took.
void DistributeFaces(CSurfaceData* surface, const CArray<int>& positions, GHashTable* cellTable,
                     GHashTable* cellNumbers, std::unordered_set<CSolidDataNew*>& touched) {
    std::vector<CTriangleData*>& faces = surface->m_FaceArray;
    std::vector<bool> taken(faces.size(), false);
    NodeOwners owners;
    for (size_t j = 0; j < faces.size(); ++j) {
        const int position = j < size_t(positions.GetSize()) ? positions[int(j)] : 0;
        const auto* record = static_cast<const CSolidNewReadMapData*>(
            cellTable ? g_hash_table_lookup(cellTable, GINT_TO_POINTER(position)) : nullptr);
        if (!record || !record->m_pSolid || !record->m_pCell) continue;
        CSolidDataNew* solid = record->m_pSolid;
        PrepareSkin(solid);
        touched.insert(solid);
        CTriangleData* face = faces[j];
        for (int k = 0; k < 3; ++k) face->m_Vertex[k] = owners.Take(face->m_Vertex[k], solid);
        gpointer number = cellNumbers ? g_hash_table_lookup(cellNumbers, record->m_pCell) : nullptr;
        g_hash_table_insert(solid->m_pSkinFaceTable, face, number);
        g_hash_table_insert(solid->m_pSkinSurface->m_FaceTable, face, face);
        taken[j] = true;
    }
    const long count = long(faces.size());
#pragma omp parallel for schedule(static)
    for (long j = 0; j < count; ++j) m_DataTriangleTool.CalCulate_Face_Normal(faces[size_t(j)]);
    for (size_t j = 0; j < faces.size(); ++j)
        if (!taken[j]) delete faces[j];
    for (CVertexData* node : surface->m_VertexArray)
        if (!owners.Owned(node)) delete node;
    faces.clear();
    surface->m_VertexArray.clear();
    delete surface;
}

}  // namespace

bool CSolidDataNewImplement::ReadPG3_Skin_File(CString path, CArray<CSolidDataNew*>& solids,
                                               GHashTable* cellTable, GHashTable* cellNumbers) {
    if (!FileExists(path + kSkinSuffixes[0])) return true;
    std::unordered_set<CSolidDataNew*> touched;
    for (CSolidDataNew* solid : solids)
        if (solid) {
            PrepareSkin(solid);
            touched.insert(solid);
        }
    for (const wchar_t* suffix : kSkinSuffixes) {
        const CString name = path + suffix;
        if (!FileExists(name)) continue;
        CArray<int> positions;
        CSurfaceData* surface = m_DataFileTool.ReadP3HSFile_Mult(name, positions);
        if (surface) DistributeFaces(surface, positions, cellTable, cellNumbers, touched);
    }
    for (CSolidDataNew* solid : touched) solid->m_pSkinSurface->HastableUpdataVector(nullptr);
    return true;
}
