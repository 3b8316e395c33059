// The transition pyramid layer: free quadrangles, pyramids on them, apex lowering, and the
// merge of several solids into one whose shared faces stay free.
#include "trellis/PyramidLayer.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "lumivex/PG3Data.h"
#include "solid/internal/SolidCells.h"
#include "trellis/DataProjectCheckSurfaceSituation.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/SurfaceImplement.h"

namespace {

constexpr int kApex = 4;
constexpr double kFlatnessLimit = 0.05;
constexpr double kLoweringFactor = 0.5;

// True when the set holds the cell.
bool Skipped(GHashTable* skip, const CSolidBasicCell& cell) {
    return skip && g_hash_table_contains(skip, &cell);
}

// Appends the face `row` of the cell as a quadrangle, making each corner's vertex at first use.
void AddQuadrangle(CSurfaceData& surface, std::vector<CVertexData*>& vertexOf,
                   const std::vector<Vec3f>& nodes, const CSolidBasicCell& cell, const int* row) {
    auto* face = new CTriangleData;
    face->m_bTriangle = false;
    const int32_t* corners = cell.GetNodeIndices();
    for (int k = 0; k < 4; ++k) {
        const auto node = static_cast<size_t>(corners[row[k]]);
        if (!vertexOf[node]) {
            vertexOf[node] = new CVertexData(nodes[node]);
            surface.m_VertexArray.push_back(vertexOf[node]);
        }
        face->m_Vertex[k] = vertexOf[node];
    }
    surface.m_FaceArray.push_back(face);
}

// The base centroid, the flatness limit and the height of a pyramid.
struct PyramidMeasure {
    Vec3f centre;
    double floor, height;
};

PyramidMeasure Measure(const std::vector<Vec3f>& nodes, const int32_t* n) {
    const Vec3f& b0 = nodes[n[0]];
    const Vec3f centre = (b0 + nodes[n[1]] + nodes[n[2]] + nodes[n[3]]) / 4.0;
    // One base edge plus one base diagonal.
    const double reference = (b0 - nodes[n[1]]).length() + (b0 - nodes[n[2]]).length();
    return {centre, kFlatnessLimit * reference, (nodes[n[kApex]] - centre).length()};
}

// The working surface of the lowering: one vertex per solid node, and per pass the side
// triangles of the active pyramids with the pyramid each belongs to.
class SideTriangles {
public:
    explicit SideTriangles(const std::vector<Vec3f>& nodes) {
        m_Surface->m_VertexArray.reserve(nodes.size());
        for (const Vec3f& p : nodes) m_Surface->m_VertexArray.push_back(new CVertexData(p));
    }
    ~SideTriangles() {
        Clear();
        DeleteCsurfaceData(m_Surface, true, true);
    }
    SideTriangles(const SideTriangles&) = delete;
    SideTriangles& operator=(const SideTriangles&) = delete;

    void Refresh(const std::vector<Vec3f>& nodes) {
        for (size_t i = 0; i < nodes.size(); ++i)
            m_Surface->m_VertexArray[i]->m_Position = nodes[i];
    }
    void Add(const int32_t* n, size_t pyramid) {
        std::vector<CVertexData*>& v = m_Surface->m_VertexArray;
        for (int k = 0; k < 4; ++k) {
            auto* t = new CTriangleData;
            t->m_Vertex[0] = v[n[kApex]];
            t->m_Vertex[1] = v[n[k]];
            t->m_Vertex[2] = v[n[(k + 1) % 4]];
            t->m_AttachData = 0;
            m_Surface->m_FaceArray.push_back(t);
            m_Owner.push_back(pyramid);
        }
    }
    // Tests the triangles against each other and against the obstacle's faces, which join
    // the face vector only for the test; sets `hit` for the pyramids of the triangles found.
    bool Test(CSurfaceData* obstacle, std::vector<char>& hit) {
        CSurfaceImplement tool;
        m_Surface->UpdateHashTable();
        tool.BuildRelationship(false, m_Surface, false);
        std::vector<CTriangleData*>& faces = m_Surface->m_FaceArray;
        const size_t own = faces.size();
        if (obstacle)
            faces.insert(faces.end(), obstacle->m_FaceArray.begin(), obstacle->m_FaceArray.end());
        const bool found =
            CDataProjectCheckSurfaceSituation().CheckSurfaceSituation_IntersectionMain(m_Surface);
        faces.resize(own);  // the obstacle's faces and edges stay the obstacle's
        for (size_t i = 0; i < own; ++i)
            if (faces[i]->m_AttachData == 1) hit[m_Owner[i]] = 1;
        tool.RemoveAllRelation(m_Surface);
        return found;
    }
    void Clear() {
        for (CTriangleData* t : m_Surface->m_FaceArray) delete t;
        m_Surface->m_FaceArray.clear();
        m_Surface->UpdateHashTable();
        m_Owner.clear();
    }

private:
    CSurfaceData* m_Surface = new CSurfaceData;
    std::vector<size_t> m_Owner;
};

// Records, per kind, the cells of `source` in its marked-cell set as their places after the
// attach: `offset` is the length of the merged vector of that kind before it.
template <class Cell>
void NoteMarked(const std::vector<Cell>* source, GHashTable* marked, size_t offset,
                std::vector<Cell>* merged,
                std::vector<std::pair<std::vector<Cell>*, size_t>>& out) {
    if (!source || !marked) return;
    for (size_t i = 0; i < source->size(); ++i)
        if (g_hash_table_contains(marked, &(*source)[i])) out.emplace_back(merged, offset + i);
}

template <class Cell>
size_t Length(const std::vector<Cell>* v) {
    return v ? v->size() : 0;
}

}  // namespace

namespace trellis {

CSurfaceData* GatherFreeQuadrangles(CSolidDataNew* solid, GHashTable* skip) {
    if (!solid || !solid->m_VertexDataVector || !solid->m_HexahedralDataVector ||
        !solid->m_PrismDataVector || !solid->m_PyramidDataVector || !solid->m_TetrahedralDataVector)
        return nullptr;
    if (!solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), false))
        return nullptr;
    const std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    auto* surface = new CSurfaceData;
    surface->m_FaceArray.reserve(solid->m_PyramidDataVector->size() +
                                 3 * solid->m_PrismDataVector->size() +
                                 6 * solid->m_HexahedralDataVector->size());
    std::vector<CVertexData*> vertexOf(nodes.size(), nullptr);

    for (const CPyramidDataNew& c : *solid->m_PyramidDataVector)
        if (!Skipped(skip, c) && !c.m_Neighbor[0])
            AddQuadrangle(*surface, vertexOf, nodes, c, PG3Data::m_PyramidFaceIndex[0]);
    for (const CPrismDataNew& c : *solid->m_PrismDataVector) {
        if (Skipped(skip, c)) continue;
        for (int f = 0; f < 5; ++f)
            if (PG3Data::m_PrisamFaceIndex[f][3] != -1 && !c.m_Neighbor[f])
                AddQuadrangle(*surface, vertexOf, nodes, c, PG3Data::m_PrisamFaceIndex[f]);
    }
    for (const CHexahedralDataNew& c : *solid->m_HexahedralDataVector) {
        if (Skipped(skip, c)) continue;
        for (int f = 0; f < 6; ++f)
            if (!c.m_Neighbor[f])
                AddQuadrangle(*surface, vertexOf, nodes, c, PG3Data::m_HexFaceIndex[f]);
    }
    surface->m_FaceArray.shrink_to_fit();
    surface->UpdateHashTable();
    return surface;
}

CSolidDataNew* PyramidsOnQuadrangles(CSurfaceData* quadrangles, PyramidApexRule apex) {
    if (!quadrangles || !apex || quadrangles->m_VertexArray.empty()) return nullptr;
    // 1. Number the corners of the quadrangles in order of first use.
    std::unordered_map<const CVertexData*, int32_t> number;
    std::vector<Vec3f> corners;
    std::vector<std::array<int32_t, 4>> quads;
    for (const CTriangleData* f : quadrangles->m_FaceArray) {
        if (!f || f->m_bTriangle || !f->m_Vertex[0] || !f->m_Vertex[1] || !f->m_Vertex[2] ||
            !f->m_Vertex[3])
            continue;
        std::array<int32_t, 4> q;
        for (int k = 0; k < 4; ++k) {
            const auto [it, added] =
                number.emplace(f->m_Vertex[k], static_cast<int32_t>(corners.size()));
            if (added) corners.push_back(f->m_Vertex[k]->m_Position);
            q[k] = it->second;
        }
        quads.push_back(q);
    }
    if (quads.empty()) return nullptr;

    // 2. Corners first, then one apex per quadrangle; the base turned round (see the header).
    CSolidDataNew* solid = InitialSolidDataNew(1);
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    nodes = corners;
    nodes.reserve(corners.size() + quads.size());
    std::vector<CPyramidDataNew>& pyramids = *solid->m_PyramidDataVector;
    pyramids.resize(quads.size());
    for (size_t q = 0; q < quads.size(); ++q) {
        const std::array<int32_t, 4>& c = quads[q];
        const Vec3f points[4] = {corners[c[0]], corners[c[1]], corners[c[2]], corners[c[3]]};
        nodes.push_back(apex(points));
        int32_t* n = pyramids[q].m_PyramidNodeIndex;
        n[0] = c[0], n[1] = c[3], n[2] = c[2], n[3] = c[1];
        n[kApex] = static_cast<int32_t>(nodes.size() - 1);
    }
    solid->m_PyramidCount = static_cast<int32_t>(pyramids.size());
    solid->m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
    return solid;
}

bool LowerIntersectingPyramids(CSolidDataNew* solid, CSurfaceData* obstacle) {
    if (!solid || !solid->m_PyramidDataVector || !solid->m_VertexDataVector ||
        solid->m_VertexDataVector->empty())
        return false;
    std::vector<CPyramidDataNew>& pyramids = *solid->m_PyramidDataVector;
    if (pyramids.empty()) return true;
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    for (const CPyramidDataNew& p : pyramids)
        for (int32_t n : p.m_PyramidNodeIndex)
            if (n < 0 || static_cast<size_t>(n) >= nodes.size()) return false;

    SideTriangles work(nodes);
    std::vector<char> active(pyramids.size(), 1);
    std::vector<int> halvings(pyramids.size(), 0);
    bool cleared = true;
    for (;;) {
        // 1. The side triangles of the active pyramids at their current apexes.
        work.Refresh(nodes);
        bool any = false;
        for (size_t p = 0; p < pyramids.size(); ++p) {
            if (!active[p]) continue;
            work.Add(pyramids[p].m_PyramidNodeIndex, p);
            any = true;
        }
        if (!any) break;

        // 2. Only the pyramids found intersecting stay active.
        std::fill(active.begin(), active.end(), 0);
        const bool found = work.Test(obstacle, active);
        work.Clear();

        // 3. Halve them; give up those already flat or halved too often.
        for (size_t p = 0; p < pyramids.size(); ++p) {
            if (!active[p]) continue;
            const int32_t* n = pyramids[p].m_PyramidNodeIndex;
            const PyramidMeasure m = Measure(nodes, n);
            if (m.height < m.floor || ++halvings[p] >= kMaxPyramidHalvings) {
                active[p] = 0;
                cleared = false;
            }
            Vec3f& a = nodes[n[kApex]];
            a = m.centre + (a - m.centre) * kLoweringFactor;
        }
        if (!found) break;
    }
    return cleared;
}

CSolidDataNew* MergeForPyramidLayer(CArray<CSolidDataNew*>& solids, bool carryMarkedCells) {
    if (solids.GetSize() == 0) return nullptr;
    CSolidDataNew* merged = InitialSolidDataNew(1);
    // Marked cells by their vector and place in the merged solid: addresses are taken only
    // when every attach is done, since the vectors move as they grow.
    std::vector<std::pair<std::vector<CHexahedralDataNew>*, size_t>> hexahedra;
    std::vector<std::pair<std::vector<CPrismDataNew>*, size_t>> prisms;
    std::vector<std::pair<std::vector<CPyramidDataNew>*, size_t>> pyramids;
    std::vector<std::pair<std::vector<CTetrahedralDataNew>*, size_t>> tetrahedra;
    for (CSolidDataNew* s : solids) {
        if (!s) continue;
        const size_t hex = Length(merged->m_HexahedralDataVector);
        const size_t prism = Length(merged->m_PrismDataVector);
        const size_t pyramid = Length(merged->m_PyramidDataVector);
        const size_t tet = Length(merged->m_TetrahedralDataVector);
        if (!AttachSolidDataNew(merged, s)) return DeleteSolidDataNew(merged, true);
        if (!carryMarkedCells) continue;
        GHashTable* marked = s->m_pMarkedCellTable;
        NoteMarked(s->m_HexahedralDataVector, marked, hex, merged->m_HexahedralDataVector,
                   hexahedra);
        NoteMarked(s->m_PrismDataVector, marked, prism, merged->m_PrismDataVector, prisms);
        NoteMarked(s->m_PyramidDataVector, marked, pyramid, merged->m_PyramidDataVector, pyramids);
        NoteMarked(s->m_TetrahedralDataVector, marked, tet, merged->m_TetrahedralDataVector,
                   tetrahedra);
    }
    if (carryMarkedCells) {
        GHashTable* set = g_hash_table_new(g_direct_hash, g_direct_equal);
        const auto insert = [set](auto& places) {
            for (auto& [vector, index] : places)
                g_hash_table_insert(set, &(*vector)[index], GINT_TO_POINTER(1));
        };
        insert(hexahedra), insert(prisms), insert(pyramids), insert(tetrahedra);
        merged->m_pMarkedCellTable = set;
    }
    // The newer build links a quadrangle to the two triangles that may cover it, so such a
    // face never counts as free.
    CSolidDataNewImplement().BuildRelation_New(merged, false);
    return merged;
}

}  // namespace trellis
