// Which cell each beam element runs through and where it lies along its wire, written beside
// the volume-mesh file.
#include <gts.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <set>
#include <vector>

#include "io/internal/ReplacingFile.h"
#include "lumivex/BasicMeshTool.h"
#include "lumivex/PG3Data.h"
#include "solid/internal/FileText.h"
#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/WireSweepImplement.h"

namespace {

// Every distinct face of the solid's cells as its corner points in cell order (3 or 4).
std::vector<std::vector<Vec3f>> DistinctFaces(CSolidDataNew* solid) {
    std::vector<std::vector<Vec3f>> faces;
    if (!solid || !solid->m_VertexDataVector) return faces;
    const std::vector<Vec3f>& points = *solid->m_VertexDataVector;
    std::set<std::array<int, 4>> seen;
    solid_internal::ForEachCellInMaskOrder(
        *solid, [&](CSolidBasicCell&, const int32_t* n, int type, size_t) {
            for (int f = 0; f < solid_internal::FaceCountOf(type); ++f) {
                int row[4];
                const int corners = solid_internal::LocalFace(type, f, row);
                std::array<int, 4> key{-1, -1, -1, -1};
                for (int i = 0; i < corners; ++i) key[static_cast<size_t>(i)] = n[row[i]];
                std::array<int, 4> sorted = key;
                std::sort(sorted.begin(), sorted.end());
                if (!seen.insert(sorted).second) continue;
                std::vector<Vec3f> face;
                for (int i = 0; i < corners; ++i)
                    face.push_back(points.at(static_cast<size_t>(key[static_cast<size_t>(i)])));
                faces.push_back(std::move(face));
            }
        });
    return faces;
}

double FaceDistance2(const Vec3f& p, const std::vector<Vec3f>& f) {
    double d = CBasicMeshTool::PointtriangleDistance2(p, f[0], f[1], f[2]);
    if (f.size() == 4) d = std::min(d, CBasicMeshTool::PointtriangleDistance2(p, f[2], f[3], f[0]));
    return d;
}

double LeastDistance2(const Vec3f& p, const std::vector<std::vector<Vec3f>>& faces) {
    std::vector<double> d(faces.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < static_cast<long>(faces.size()); ++i)
        d[static_cast<size_t>(i)] = FaceDistance2(p, faces[static_cast<size_t>(i)]);
    double least = DBL_MAX;
    for (double x : d) least = std::min(least, x);
    return least;
}

}  // namespace

void CWireSweepImplement::FindBeamStartNode(CSolidDataNew* startMesh, CArray<Vec3f>& ends,
                                            CArray<Vec3f>& starts) {
    const std::vector<std::vector<Vec3f>> faces = DistinctFaces(startMesh);
    const int pairs = ends.GetSize() / 2;
    starts.RemoveAll();
    CArray<Vec3f> others;
    for (int j = 0; j < pairs; ++j) {
        const Vec3f a = ends[2 * j], b = ends[2 * j + 1];
        const bool bFirst = !faces.empty() && LeastDistance2(b, faces) < LeastDistance2(a, faces);
        starts.Add(bFirst ? b : a);
        others.Add(bFirst ? a : b);
    }
    ends.Copy(others);
}

void CWireSweepImplement::FindBeamCenterNodeCorrespond(CSolidDataNew* cellMesh,
                                                       CSolidDataNew* startMesh,
                                                       CBEALineData& beams, CString fileName,
                                                       GHashTable* cellNumbers) {
    CSolidDataNewImplement solids;
    std::vector<CSolidBasicCell*> cells;
    solids.Save_All_Element_To_Array(cellMesh, cells);
    if (cells.empty() || !cellMesh->m_VertexDataVector ||
        !solid_internal::NodeIndicesInRange(*cellMesh, solid_internal::NodeCount(*cellMesh), false))
        return;
    const int elementCount = beams.m_ElementArray.GetSize();
    const int pointCount = beams.m_PointArray.GetSize();
    for (int j = 0; j < elementCount; ++j) {
        const BEASUBDATA& e = beams.m_ElementArray[j];
        if (e.m_StartIndex < 0 || e.m_StartIndex >= pointCount || e.m_EndIndex < 0 ||
            e.m_EndIndex >= pointCount)
            return;
    }

    // 1. Wires, each with its start and far end; every element must be on one.
    CArray<Vec3f> ends, starts;
    GHashTable* wireMap = GetGroupOfBeam(beams, ends);
    std::vector<int> wireOf(static_cast<size_t>(elementCount));
    int wireCount = 0;
    bool accepted = true;
    for (int j = 0; j < elementCount; ++j) {
        wireOf[static_cast<size_t>(j)] =
            GPOINTER_TO_INT(g_hash_table_lookup(wireMap, GINT_TO_POINTER(j + 1))) - 1;
        accepted = accepted && wireOf[static_cast<size_t>(j)] >= 0;
        wireCount = std::max(wireCount, wireOf[static_cast<size_t>(j)] + 1);
    }
    g_hash_table_destroy(wireMap);
    if (!accepted || ends.GetSize() != 2 * wireCount) return;
    FindBeamStartNode(startMesh, ends, starts);

    // 2. Wire heights; the cell tree.
    std::vector<double> zLow(static_cast<size_t>(wireCount), DBL_MAX),
        zHigh(static_cast<size_t>(wireCount), -DBL_MAX);
    for (int j = 0; j < elementCount; ++j) {
        const BEASUBDATA& e = beams.m_ElementArray[j];
        const size_t w = static_cast<size_t>(wireOf[static_cast<size_t>(j)]);
        for (int n : {e.m_StartIndex, e.m_EndIndex}) {
            zLow[w] = std::min(zLow[w], beams.m_PointArray[n].z);
            zHigh[w] = std::max(zHigh[w], beams.m_PointArray[n].z);
        }
    }
    std::vector<Vec3f>* nodes = cellMesh->m_VertexDataVector;
    GSList* boxes = nullptr;
    for (size_t c = 0; c < cells.size(); ++c) {
        const int32_t* n = cells[c]->GetNodeIndices();
        Vec3f lo = (*nodes)[static_cast<size_t>(n[0])], hi = lo;
        for (int i = 1; i < cells[c]->GetNodeCount(); ++i) {
            const Vec3f& p = (*nodes)[static_cast<size_t>(n[i])];
            lo = Vec3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vec3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        boxes = g_slist_prepend(
            boxes, gts_bbox_new(gts_bbox_class(), GINT_TO_POINTER(static_cast<int>(c) + 1), lo.x,
                                lo.y, lo.z, hi.x, hi.y, hi.z));
    }
    GNode* tree = gts_bb_tree_new(boxes);
    g_slist_free(boxes);

    // 3.-6. The file.
    trellis_internal::ReplacingFile file;
    if (file.Open(fileName)) {
        using solid_internal::WriteFormatted;
        std::FILE* out = file.Stream();
        WriteFormatted(out, "%d %d\n", {elementCount, pointCount});
        GtsPoint* query = gts_point_new(gts_point_class(), 0, 0, 0);
        for (int j = 0; j < elementCount; ++j) {
            const BEASUBDATA& e = beams.m_ElementArray[j];
            const Vec3f a = beams.m_PointArray[e.m_StartIndex];
            const Vec3f b = beams.m_PointArray[e.m_EndIndex];
            const Vec3f m = (a + b) * 0.5;
            gts_point_set(query, m.x, m.y, m.z);
            GSList* near = gts_bb_tree_point_closest_bboxes(tree, query);
            CSolidBasicCell* cell = nullptr;
            double best = DBL_MAX;
            for (GSList* i = near; i; i = i->next) {
                CSolidBasicCell* c = cells[static_cast<size_t>(GPOINTER_TO_INT(
                                               static_cast<GtsBBox*>(i->data)->bounded)) -
                                           1];
                const Vec3f centre = solids.CalculateCellCenterid(nodes, c);
                const double d = centre.distanceSquared(
                    CBasicMeshTool::point_segment_closest(centre, a, b, true));
                if (d < best) {
                    best = d;
                    cell = c;
                }
            }
            g_slist_free(near);
            const int number =
                cell && cellNumbers ? GPOINTER_TO_INT(g_hash_table_lookup(cellNumbers, cell)) : 0;
            const int w = wireOf[static_cast<size_t>(j)];
            const Vec3f s = starts[w], far = ends[w];
            const Vec3f p = CBasicMeshTool::point_segment_closest(m, far, s, false);
            const double near2 = (b - a).lengthSquared() / 10000.0;
            const bool atEnd = a.distanceSquared(far) < near2 || a.distanceSquared(s) < near2 ||
                               b.distanceSquared(far) < near2 || b.distanceSquared(s) < near2;
            const double axial = atEnd ? 0.0 : p.distance(far) * 0.1;
            WriteFormatted(out, "%d %d %d %d 0.0025 %lf %lf %lf %lf\n",
                           {j + 1, e.m_StartIndex + 1, e.m_EndIndex + 1, number, axial,
                            p.distance(m) * 0.1, far.distance(s) * 0.1,
                            (zHigh[static_cast<size_t>(w)] - zLow[static_cast<size_t>(w)]) * 0.1});
        }
        gts_object_destroy(GTS_OBJECT(query));
        for (int i = 0; i < pointCount; ++i) {
            const Vec3f& p = beams.m_PointArray[i];
            WriteFormatted(out, "%d %lf %lf %lf\n", {i + 1, p.x * 0.1, p.y * 0.1, p.z * 0.1});
        }
        file.Commit();
    }
    gts_bb_tree_destroy(tree, TRUE);
}
