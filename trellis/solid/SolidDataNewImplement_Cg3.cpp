// The CG3 cooling correspondence file: the cooling channels as a beam network (nodes, and the
// elements joining them with their section sizes), then for each cooling cell of the volume
// mesh just written the beam element closest to the cell's centre.
#include <gts.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "io/internal/ReplacingFile.h"
#include "io/internal/TextLine.h"
#include "lumivex/BBox3f.h"
#include "lumivex/BasicMeshTool.h"
#include "lumivex/PipeData.h"
#include "solid/internal/FileText.h"
#include "solid/internal/SolidCells.h"
#include "trellis/GtsDataTool.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/ToolObjects.h"

using solid_internal::ForEachCell;
using solid_internal::KindOrder;
using trellis_internal::TextLine;

namespace {

constexpr int kCoolingKind = 2;
// Lengths are millimetres inside, centimetres in the file.
constexpr double kToCentimetres = 0.1;
constexpr int kRealWidth = 15;
constexpr int kRealDecimals = 6;

bool IsCooling(const CSolidDataNew* solid) {
    return solid && m_DataSurfaceTool.GetDomainCorrespondIndex(solid->m_DomainCode) == kCoolingKind;
}

// True when every pipe element names two nodes of the node array.
bool PipesValid(CPipeData& pipes) {
    const int nodes = pipes.m_PointArray.GetSize();
    for (int i = 0; i < pipes.m_PipeArray.GetSize(); ++i) {
        const CPiecePipeData& e = pipes.m_PipeArray[i];
        if (e.m_StartIndex < 0 || e.m_StartIndex >= nodes || e.m_EndIndex < 0 ||
            e.m_EndIndex >= nodes)
            return false;
    }
    return true;
}

// The cell's PG3 element number; 0 when the map has none.
int ElementNumber(GHashTable* elementMap, const CSolidBasicCell& cell) {
    return elementMap ? GPOINTER_TO_INT(g_hash_table_lookup(elementMap, &cell)) : 0;
}

// Nearest pipe element of a point: candidates from a bounding-box tree of the elements, the
// squared distance to each candidate's segment decides; of equal distances (a point nearest
// a node that two elements share) the first element in pipe order wins, whatever order the
// tree gives the candidates in.
class NearestPipe {
public:
    explicit NearestPipe(CPipeData& pipes) : m_pipes(pipes) {
        GSList* boxes = nullptr;
        for (int i = pipes.m_PipeArray.GetSize() - 1; i >= 0; --i) {
            BBox3f box;
            box.Update(End(i, true));
            box.Update(End(i, false));
            boxes = g_slist_prepend(boxes, gts_bbox_new(gts_bbox_class(), GINT_TO_POINTER(i + 1),
                                                        box.m_Min.x, box.m_Min.y, box.m_Min.z,
                                                        box.m_Max.x, box.m_Max.y, box.m_Max.z));
        }
        if (boxes) m_tree = gts_bb_tree_new(boxes);
        g_slist_free(boxes);
    }
    ~NearestPipe() { CGtsDataTool::DestroyBBtree(m_tree); }
    NearestPipe(const NearestPipe&) = delete;
    NearestPipe& operator=(const NearestPipe&) = delete;

    /// The 0-based element index, or -1 without any candidate.
    int Of(const Vec3f& p) const {
        if (!m_tree) return -1;
        GtsPoint* query = gts_point_new(gts_point_class(), p.x, p.y, p.z);
        GSList* candidates = gts_bb_tree_point_closest_bboxes(m_tree, query);
        int best = -1;
        double bestDistance = std::numeric_limits<double>::max();
        for (GSList* c = candidates; c; c = c->next) {
            const int i = GPOINTER_TO_INT(GTS_BBOX(c->data)->bounded) - 1;
            const Vec3f closest =
                CBasicMeshTool::point_segment_closest(p, End(i, true), End(i, false), true);
            const double d = p.distanceSquared(closest);
            if (d < bestDistance || (d == bestDistance && i < best)) bestDistance = d, best = i;
        }
        g_slist_free(candidates);
        gts_object_destroy(GTS_OBJECT(query));
        return best;
    }

private:
    const Vec3f& End(int element, bool first) const {
        const CPiecePipeData& e = m_pipes.m_PipeArray[element];
        return m_pipes.m_PointArray[first ? e.m_StartIndex : e.m_EndIndex];
    }

    CPipeData& m_pipes;
    GNode* m_tree = nullptr;
};

// Banner, counts, the pipe element and pipe node lines, and the correspondence heading.
bool WriteNetwork(CPipeData& pipes, std::FILE* out) {
    TextLine line;
    const int elements = pipes.m_PipeArray.GetSize();
    const int nodes = pipes.m_PointArray.GetSize();
    line.Text("/*>>> [ Mesh Output for MOLVEX MOLD R3.0 ] <<<*/\n");
    line.Int(elements).Text(" ").Int(nodes).Text("  1.000000  1.000000\n");
    bool ok = line.Write(out);
    for (int i = 0; i < elements && ok; ++i) {
        const CPiecePipeData& e = pipes.m_PipeArray[i];
        line.Int(i + 1).Text(" ").Int(e.m_StartIndex + 1).Text(" ").Int(e.m_EndIndex + 1);
        line.Text(" 0 ").Fixed(pipes.CalCulateCorrespondingDim(i) * kToCentimetres, kRealDecimals,
                               kRealWidth);
        // The type code is a signed byte.
        line.Text("     ").Int(static_cast<int8_t>(e.m_Flag)).Text("   0   0\n");
        ok = line.Write(out);
    }
    for (int i = 0; i < nodes && ok; ++i) {
        const Vec3f& p = pipes.m_PointArray[i];
        line.Int(i + 1);
        for (int k = 0; k < 3; ++k)
            line.Text(" ").Fixed(p[k] * kToCentimetres, kRealDecimals, kRealWidth);
        line.Text("        -1\n");
        ok = line.Write(out);
    }
    line.Text("[CORRESPONDING DATA]\n");
    return ok && line.Write(out);
}

// One correspondence line: element number and 1-based pipe element (-1 for none).
bool WritePair(TextLine& line, int element, int pipe, std::FILE* out) {
    line.Int(element).Text(" ").Int(pipe >= 0 ? pipe + 1 : -1).Text("\n");
    return line.Write(out);
}

// The correspondence of every cell of the solid, in the given kind order; `listed()` says
// whether the next cell gets the pipe nearest its centre (else -1).
template <class Listed>
bool WriteCells(CSolidDataNewImplement& tool, CSolidDataNew& solid, KindOrder order,
                GHashTable* elementMap, const NearestPipe& nearest, Listed&& listed,
                std::FILE* out) {
    TextLine line;
    bool ok = true;
    ForEachCell(solid, order, [&](CSolidBasicCell& cell, const int32_t*, int) {
        if (!ok) return;
        const int pipe =
            listed() ? nearest.Of(tool.CalculateCellCenterid(solid.m_VertexDataVector, &cell)) : -1;
        ok = WritePair(line, ElementNumber(elementMap, cell), pipe, out);
    });
    return ok;
}

// True when the cells of every solid the test picks name nodes of their solid.
template <class Pick>
bool CellsValid(CArray<CSolidDataNew*>& solids, Pick&& pick) {
    for (int i = 0; i < solids.GetSize(); ++i)
        if (pick(solids[i]) && !solid_internal::NodeIndicesInRange(
                                   *solids[i], solid_internal::NodeCount(*solids[i]), false))
            return false;
    return true;
}

// Writes the whole file through `cells`, which writes the correspondence lines.
template <class Cells>
bool WriteFile(const CString& path, CPipeData& pipes, Cells&& cells) {
    trellis_internal::ReplacingFile file;
    if (!file.Open(solid_internal::CompanionPath(path, L".CG3"))) return false;
    if (!WriteNetwork(pipes, file.Stream())) return false;
    const NearestPipe nearest(pipes);
    return cells(nearest, file.Stream()) && file.Commit();
}

}  // namespace

bool CSolidDataNewImplement::WriteCG3File(CString path, CArray<CSolidDataNew*>& solids,
                                          CPipeData& pipes, GHashTable* elementMap,
                                          std::vector<bool>& cellFlags) {
    // 1. Refusals: no flag set, fewer flags than cells, bad pipes or cells.
    int64_t cellCount = 0;
    for (int i = 0; i < solids.GetSize(); ++i)
        if (solids[i]) cellCount += solid_internal::CellCount(*solids[i]);
    bool anySet = false;
    for (bool bit : cellFlags) anySet = anySet || bit;
    if (!anySet || static_cast<int64_t>(cellFlags.size()) < cellCount || !PipesValid(pipes) ||
        !CellsValid(solids, IsCooling))
        return false;
    // 2. The cells of the cooling solids, a running cell index over all solids.
    return WriteFile(path, pipes, [&](const NearestPipe& nearest, std::FILE* out) {
        size_t index = 0;
        for (int i = 0; i < solids.GetSize(); ++i) {
            CSolidDataNew* s = solids[i];
            if (!s) continue;
            if (!IsCooling(s)) {
                index += static_cast<size_t>(solid_internal::CellCount(*s));
                continue;
            }
            // Save_All_Element_To_Array order: tetrahedra, pyramids, prisms, hexahedra.
            if (!WriteCells(
                    *this, *s, KindOrder::kTetrahedraFirst, elementMap, nearest,
                    [&] { return static_cast<bool>(cellFlags[index++]); }, out))
                return false;
        }
        return true;
    });
}

bool CSolidDataNewImplement::WriteCG3File(CString path, CArray<CSolidDataNew*>& solids,
                                          CPipeData& pipes, GHashTable* elementMap) {
    const auto solidCooling = [](CSolidDataNew* s) { return IsCooling(s) && s->m_bSolidCooling; };
    bool any = false;
    for (int i = 0; i < solids.GetSize(); ++i) any = any || solidCooling(solids[i]);
    if (!any || !PipesValid(pipes) || !CellsValid(solids, solidCooling)) return false;
    return WriteFile(path, pipes, [&](const NearestPipe& nearest, std::FILE* out) {
        const auto every = [] { return true; };
        for (int i = 0; i < solids.GetSize(); ++i) {
            if (!solidCooling(solids[i])) continue;
            if (!WriteCells(*this, *solids[i], KindOrder::kHexahedraFirst, elementMap, nearest,
                            every, out))
                return false;
        }
        return true;
    });
}
