// Removing volume lines by index, with the beam elements made from them set free or
// renumbered.
#include <glib.h>

#include <TopoDS_Shape.hxx>
#include <vector>

#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/OCCGeometry.h"
#include "lumivex/BEALineData.h"
#include "mfc/Exceptions.h"

using channels_internal::kCoincidentTolerance;
using channels_internal::SamePoint;

namespace {

// Keeps the lines not marked, in order, with their edges (record i belongs to edge i + 1), and
// answers each old index's new one (-1 for a removed line). A kept line whose old index + 1
// is a key of `references` takes that entry's text as its host reference.
std::vector<int> KeepUnmarkedLines(CArray<VolumeLines>& table, TopTools_IndexedMapOfShape& edges,
                                   const std::vector<bool>& marked, GHashTable* references) {
    const int count = edges.Extent();
    std::vector<int> newIndex(static_cast<size_t>(count), -1);
    std::vector<TopoDS_Shape> kept;
    int k = 0;
    for (int i = 0; i < count; ++i) {
        if (marked[static_cast<size_t>(i)]) continue;
        if (k != i) table[k] = table[i];
        if (references) {
            const auto* text = static_cast<const CString*>(
                g_hash_table_lookup(references, GINT_TO_POINTER(i + 1)));
            if (text) table[k].HostReference = *text;
        }
        kept.push_back(edges.FindKey(i + 1));
        newIndex[static_cast<size_t>(i)] = k++;
    }
    table.SetSize(k);
    edges.Clear();
    for (const TopoDS_Shape& edge : kept) edges.Add(edge);
    return newIndex;
}

// Gives each element made from a line its line's new index; elements of removed lines (and of
// lines the table no longer has) become free.
void RenumberElements(CBEALineData& beams, const std::vector<int>& newIndex) {
    for (int e = 0; e < beams.m_ElementArray.GetSize(); ++e) {
        int32_t& line = beams.m_ElementArray[e].m_VolumeLineIndex;
        if (line < 0) continue;
        line =
            static_cast<size_t>(line) < newIndex.size() ? newIndex[static_cast<size_t>(line)] : -1;
    }
}

// One mark per listed index; an index outside 0 to count - 1 raises CInvalidArgException
// before anything changes.
std::vector<bool> MarkListed(CArray<int, int&>& indices, int count) {
    std::vector<bool> listed(static_cast<size_t>(count), false);
    for (int i = 0; i < indices.GetSize(); ++i) {
        const int index = indices[i];
        if (index < 0 || index >= count) throw CInvalidArgException();
        listed[static_cast<size_t>(index)] = true;
    }
    return listed;
}

}  // namespace

void COCCGeometry::DeleteSurfaceBeam(CArray<int, int&>& indices, CBEALineData& beams,
                                     bool keepListed, GHashTable* references) {
    CArray<VolumeLines>& table = GetActiveVolumeLineTable();
    TopTools_IndexedMapOfShape& edges = GetActiveVolumeLineEdgeMap();
    std::vector<bool> marked = MarkListed(indices, edges.Extent());
    if (keepListed) marked.flip();
    // With keepListed no line goes: the marks only free the other lines' elements.
    const std::vector<bool> removed = keepListed ? std::vector<bool>(marked.size(), false) : marked;
    std::vector<int> newIndex = KeepUnmarkedLines(table, edges, removed, references);
    for (size_t i = 0; i < marked.size(); ++i)
        if (marked[i]) newIndex[i] = -1;
    RenumberElements(beams, newIndex);
}

void COCCGeometry::DeleteNoUseSurfaceBeam(CArray<int, int&>& elements, CBEALineData& beams) {
    if (elements.IsEmpty()) return;
    const int count = VolumeLineEdgeMap.Extent();
    std::vector<bool> marked(static_cast<size_t>(count), false);
    std::vector<bool> matched(static_cast<size_t>(elements.GetSize()), false);
    int unmatched = elements.GetSize();
    bool any = false;
    for (int i = 0; i < count && unmatched > 0; ++i) {
        const VolumeLines& line = VolumeLineTable[i];
        for (int j = 0; j < elements.GetSize(); ++j) {
            if (matched[static_cast<size_t>(j)]) continue;
            const BEASUBDATA& element = beams.m_ElementArray[elements[j]];
            const Vec3f& a = beams.m_PointArray[element.m_StartIndex];
            const Vec3f& b = beams.m_PointArray[element.m_EndIndex];
            const bool forwards = SamePoint(a, line.StartPoint, kCoincidentTolerance) &&
                                  SamePoint(b, line.EndPoint, kCoincidentTolerance);
            const bool backwards = SamePoint(b, line.StartPoint, kCoincidentTolerance) &&
                                   SamePoint(a, line.EndPoint, kCoincidentTolerance);
            if (!forwards && !backwards) continue;
            marked[static_cast<size_t>(i)] = true;
            matched[static_cast<size_t>(j)] = true;
            --unmatched;
            any = true;
            break;
        }
    }
    if (!any) return;
    // The elements follow their lines to their new indices, as DeleteSurfaceBeam does.
    RenumberElements(beams, KeepUnmarkedLines(VolumeLineTable, VolumeLineEdgeMap, marked, nullptr));
}

void COCCGeometry::DeleteVolumeLinesByIndex(CArray<int, int&>& indices) {
    const std::vector<bool> marked = MarkListed(indices, VolumeLineEdgeMap.Extent());
    KeepUnmarkedLines(VolumeLineTable, VolumeLineEdgeMap, marked, nullptr);
}
