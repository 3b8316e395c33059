// NASTRAN bulk-data file of the meshed surfaces: GRID cards for the nodes (nodes of one
// surface within its merge distance written once) and one CTRIA3 card per face, free-field,
// each card in the large-field form when one of its fields is wider than 8 characters.
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/internal/FreeFieldCard.h"
#include "io/internal/ReplacingFile.h"
#include "io/internal/TextLine.h"
#include "mfc/AfxHost.h"
#include "trellis/DataFileImplement.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

using trellis_internal::FreeFieldCard;
using trellis_internal::IntField;
using trellis_internal::RealField;
using trellis_internal::TextLine;

namespace {

constexpr wchar_t kWriteFailed[] = L"Write Nastran file error.";

// The node a face corner is written as: the representative of a repeated node, else itself.
CVertexData* Written(GHashTable* repeats, CVertexData* node) {
    auto* representative = static_cast<CVertexData*>(g_hash_table_lookup(repeats, node));
    return representative ? representative : node;
}

// True when the surface can be written: its nodes are present with finite coordinates and
// every face has its corners, all nodes of the surface.
bool Writable(const CSurfaceData* surface) {
    std::unordered_set<const CVertexData*> nodes;
    for (const CVertexData* v : surface->m_VertexArray) {
        if (!v) return false;
        const Vec3f& p = v->m_Position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        nodes.insert(v);
    }
    for (const CTriangleData* f : surface->m_FaceArray) {
        if (!f) return false;
        for (int k = 0; k < std::max(3, f->GetNodeCount()); ++k)
            if (!nodes.count(f->m_Vertex[k])) return false;
    }
    return true;
}

// Numbers the nodes that are not repeats in vector order, from `next` + 1, in their attach
// words; a repeat takes its representative's number.
void NumberNodes(CSurfaceData* surface, GHashTable* repeats, int64_t& next) {
    for (CVertexData* v : surface->m_VertexArray)
        if (!g_hash_table_contains(repeats, v)) v->m_AttachData = ++next;
    for (CVertexData* v : surface->m_VertexArray)
        if (g_hash_table_contains(repeats, v)) v->m_AttachData = Written(repeats, v)->m_AttachData;
}

// "BEGIN BULK", the GRID and CTRIA3 cards of the numbered surfaces, "ENDDATA".
bool WriteCards(const std::vector<CSurfaceData*>& surfaces, GHashTable* repeats, std::FILE* out) {
    TextLine line;
    line.Text("BEGIN BULK\n");
    bool ok = line.Write(out);
    for (CSurfaceData* s : surfaces)
        for (CVertexData* v : s->m_VertexArray) {
            if (!ok) return false;
            if (g_hash_table_contains(repeats, v)) continue;
            std::vector<std::string> fields = {IntField(v->m_AttachData), "0"};
            for (int k = 0; k < 3; ++k) fields.push_back(RealField(v->m_Position[k], 6, false));
            fields.insert(fields.end(), 3, std::string());  // CD, PS, SEID
            FreeFieldCard(line, "GRID", fields);
            ok = line.Write(out);
        }
    int64_t element = 0;
    for (CSurfaceData* s : surfaces)
        for (CTriangleData* f : s->m_FaceArray) {
            if (!ok) return false;
            std::vector<std::string> fields = {IntField(++element), "0"};
            for (int k = 0; k < 3; ++k)
                fields.push_back(IntField(Written(repeats, f->m_Vertex[k])->m_AttachData));
            fields.insert(fields.end(), {"0", ""});
            FreeFieldCard(line, "CTRIA3", fields);
            ok = line.Write(out);
        }
    line.Text("ENDDATA\n");
    return ok && line.Write(out);
}

// The surfaces to write (not null, not waiting for meshing), in array order; false, with
// nothing changed, when one of them cannot be written.
bool SurfacesToWrite(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                     std::vector<CSurfaceData*>& written) {
    for (int i = 0; i < surfaces.GetSize(); ++i) {
        CSurfaceData* s = surfaces[i];
        if (!s || s->m_State == CSurfaceData::kCadNotMeshed) continue;
        if (!Writable(s)) return false;
        written.push_back(s);
    }
    return true;
}

// Sorts each surface, gathers its repeated nodes and numbers its nodes.
void SortAndNumber(CDataFileImplement& tool, const std::vector<CSurfaceData*>& surfaces,
                   GHashTable* repeats) {
    int64_t next = 0;
    for (CSurfaceData* s : surfaces) {
        m_DataSurfaceTool.SortData(s);
        tool.ProcessRepeatNode(s, repeats);
        NumberNodes(s, repeats, next);
    }
}

}  // namespace

bool CDataFileImplement::WriteNastranFile(CArray<CSurfaceData*, CSurfaceData*>& surfaces,
                                          CString path) {
    GHashTable* repeats = g_hash_table_new(g_direct_hash, g_direct_equal);
    std::vector<CSurfaceData*> written;
    bool ok = SurfacesToWrite(surfaces, written);
    if (ok) {
        SortAndNumber(*this, written, repeats);
        trellis_internal::ReplacingFile file;
        ok = file.Open(path) && WriteCards(written, repeats, file.Stream()) && file.Commit();
    }
    g_hash_table_destroy(repeats);
    if (!ok) AfxMessageBox(kWriteFailed);
    return ok;
}
