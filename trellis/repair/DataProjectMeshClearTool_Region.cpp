// The cleaning region (seed faces grown by rings) and the cleaner's exchange file, in which the
// faces outside the region are required.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "surface/internal/RemesherExchange.h"
#include "trellis/DataProjectMeshClearTool.h"
#include "trellis/ToolObjects.h"
#include "win/WinApi.h"

namespace {

// True when the face seeds the region of the mask.
bool IsSeed(const CTriangleData* face, int mask) {
    return face->m_AttachData != 0 &&
           (static_cast<uint32_t>(face->m_AttachData) & static_cast<uint32_t>(mask)) != 0;
}

// The node's exchange number, as the writer left it in its attach word.
int Number(const CVertexData* node) { return static_cast<int32_t>(node->m_AttachData); }

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    char line[1200];  // room for three fixed-point reals of the largest doubles
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// An empty table with integer keys, made when absent.
void EmptyTable(GHashTable*& table) {
    if (table)
        g_hash_table_remove_all(table);
    else
        table = g_hash_table_new(g_direct_hash, g_direct_equal);
}

// Which nodes go into the node table.
enum class NodeTable { Every, CornersOfRequired };

// Builds the exchange text from the mark bytes (a face whose byte is not 0 is in the region),
// numbering the nodes and filling the tables. False when a face corner is not in the node
// vector.
bool ExchangeText(CSurfaceData* s, NodeTable nodes, GHashTable* faceTable, GHashTable* nodeTable,
                  std::string& out) {
    for (CTriangleData* f : s->m_FaceArray)
        for (int k = 0; k < 3; ++k)
            if (f->m_Vertex[k]) f->m_Vertex[k]->m_AttachData = 0;
    out = "MeshVersionFormatted 1 \nDimension\n3\n\n# Set of mesh vertices\nVertices\n";
    Append(out, "%d\n", static_cast<int>(s->m_VertexArray.size()));
    int number = 0;
    for (CVertexData* v : s->m_VertexArray) {
        v->m_AttachData = ++number;
        if (nodes == NodeTable::Every) g_hash_table_insert(nodeTable, GINT_TO_POINTER(number), v);
        Append(out, "%f %f %f %d\n", v->m_Position.x, v->m_Position.y, v->m_Position.z, number);
    }
    out += "# Set of mesh triangles (v1,v2,v3,ref)\nTriangles\n";
    Append(out, "%d\n", static_cast<int>(s->m_FaceArray.size()));
    int required = 0;
    for (size_t j = 0; j < s->m_FaceArray.size(); ++j) {
        CTriangleData* f = s->m_FaceArray[j];
        for (int k = 0; k < 3; ++k)
            if (!f->m_Vertex[k] || Number(f->m_Vertex[k]) <= 0) return false;
        const int face = static_cast<int>(j) + 1;
        const bool inRegion = f->m_Flag != 0;
        Append(out, "%d %d %d %d\n", Number(f->m_Vertex[0]), Number(f->m_Vertex[1]),
               Number(f->m_Vertex[2]), inRegion ? -1 : face);
        if (inRegion) continue;
        ++required;
        g_hash_table_insert(faceTable, GINT_TO_POINTER(face), f);
        if (nodes == NodeTable::CornersOfRequired)
            for (int k = 0; k < 3; ++k)
                g_hash_table_insert(nodeTable, GINT_TO_POINTER(Number(f->m_Vertex[k])),
                                    f->m_Vertex[k]);
    }
    out += "\n# Set of required triangles\nRequiredTriangles\n";
    Append(out, "%d \n", required);
    for (size_t j = 0; j < s->m_FaceArray.size(); ++j)
        if (s->m_FaceArray[j]->m_Flag == 0) Append(out, "%d\n", static_cast<int>(j) + 1);
    return true;
}

bool SaveExchange(CSurfaceData* surface, const CString& base, NodeTable nodes,
                  GHashTable*& faceTable, GHashTable*& nodeTable) {
    EmptyTable(faceTable);
    EmptyTable(nodeTable);
    std::string text;
    if (!ExchangeText(surface, nodes, faceTable, nodeTable, text) ||
        !trellis_internal::WriteWholeFile(base + L".mesh", text)) {
        g_hash_table_remove_all(faceTable);
        g_hash_table_remove_all(nodeTable);
        return false;
    }
    return true;
}

}  // namespace

void CDataProjectMeshClearTool::Mark_Rain(CSurfaceData* surface, int mask, int rings) {
    if (!surface) return;
    // The faces the mask picks start the region.
    GSList* ring = nullptr;
    for (CTriangleData* f : surface->m_FaceArray) {
        f->m_Flag = IsSeed(f, mask) ? 1 : 0;
        if (f->m_Flag) ring = g_slist_prepend(ring, f);
    }
    // Then ring after ring, until the count is reached or a ring adds nothing.
    int grown = 0;
    while (ring) {
        GSList* next = nullptr;
        for (GSList* l = ring; l; l = l->next) {
            auto* f = static_cast<CTriangleData*>(l->data);
            for (int k = 0; k < 3; ++k) {
                GSList* around = m_DataVertexTool.FindVertexNeighborFace(f->m_Vertex[k]);
                for (GSList* a = around; a; a = a->next) {
                    auto* g = static_cast<CTriangleData*>(a->data);
                    if (g->m_Flag == 1) continue;
                    g->m_Flag = 1;
                    next = g_slist_prepend(next, g);
                }
                g_slist_free(around);
            }
        }
        g_slist_free(ring);
        ring = next;
        if (++grown == rings) break;
    }
    g_slist_free(ring);
}

bool CDataProjectMeshClearTool::SaveMeshFileForMeshClear(CSurfaceData* surface, CString base,
                                                         int mask, int rings,
                                                         GHashTable*& faceTable,
                                                         GHashTable*& nodeTable) {
    if (!surface) return false;
    Mark_Rain(surface, mask, rings);
    m_DataSurfaceTool.SortData(surface);
    return SaveExchange(surface, base, NodeTable::Every, faceTable, nodeTable);
}

bool CDataProjectMeshClearTool::SaveMeshFileForMeshClear_Only(CSurfaceData* surface, CString base,
                                                              GHashTable*& faceTable,
                                                              GHashTable*& nodeTable) {
    if (!surface) return false;
    m_DataSurfaceTool.SortData(surface);
    return SaveExchange(surface, base, NodeTable::CornersOfRequired, faceTable, nodeTable);
}
