// Volume meshes to surface meshes (one surface per solid from its boundary faces), the mould
// clean-up on face masks, and three small solid edits: removing marked cells, splitting a
// prism solid by a closed surface and turning collapsed hexahedra into pyramids.
#include <glib.h>
#include <gts.h>

#include <algorithm>
#include <array>
#include <vector>

#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "lumivex/ANNTtool.h"
#include "lumivex/BBox3f.h"
#include "lumivex/GtsBasicTools.h"
#include "lumivex/PG3Data.h"
#include "solid/internal/CellFaces.h"
#include "solid/internal/SolidCells.h"
#include "trellis/GtsDataTool.h"
#include "trellis/Progress.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"
#include "trellis/ToolObjects.h"

using solid_internal::CellFace;
using solid_internal::FaceOf;

namespace {

constexpr UINT kTitleFirst = 879;
constexpr UINT kTitleSecond = 704;
constexpr int kMouldKind = 3;
// Nodes of different solids within 1e-4 of each other are one node (squared radius).
constexpr double kGroupRadius2 = 1e-8;

// True when the solid can be extracted: every corner and hanging node names a node of the
// solid, and no hexahedron face has a centre node without all four mid-edge nodes (no
// pattern covers such a face).
bool Extractable(CSolidDataNew* solid) {
    if (!solid) return false;
    if (!solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), true))
        return false;
    if (!solid->m_HexahedralDataVector) return true;
    for (const CHexahedralDataNew& h : *solid->m_HexahedralDataVector) {
        if (!h.m_pExtraNode) continue;
        for (const auto& slots : PG3Data::m_HexFaceExtraIndex) {
            if (h.m_pExtraNode[slots[4]] == -1) continue;
            for (int j = 0; j < 4; ++j)
                if (h.m_pExtraNode[slots[j]] == -1) return false;
        }
    }
    return true;
}

bool AllExtractable(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i)
        if (!Extractable(solids[i])) return false;
    return true;
}

// The box of the solid's node points.
BBox3f NodeBox(const CSolidDataNew& solid) {
    BBox3f box;
    if (solid.m_VertexDataVector)
        for (const Vec3f& p : *solid.m_VertexDataVector) box.Update(p);
    return box;
}

// Node groups over all solids: the address of each node point -> group number from 1; nodes
// within the group radius of each other share a number. One Stepit per node in the
// collecting pass when `stepCollecting`, and in the grouping pass always.
GHashTable* GroupNodes(CArray<CSolidDataNew*>& solids, bool stepCollecting) {
    std::vector<Vec3f> pool;
    std::vector<Vec3f*> address;
    for (int i = 0; i < solids.GetSize(); ++i) {
        if (!solids[i]->m_VertexDataVector) continue;
        for (Vec3f& p : *solids[i]->m_VertexDataVector) {
            pool.push_back(p);
            address.push_back(&p);
            if (stepCollecting) Stepit(nullptr);
        }
    }
    GHashTable* groups = g_hash_table_new(nullptr, nullptr);
    ANNTree* tree = ANNTtool::MakeAnnTool(pool);
    std::vector<int> found(1);
    int group = 1;
    for (size_t p = 0; p < pool.size(); ++p) {
        Stepit(nullptr);
        if (g_hash_table_contains(groups, address[p])) continue;
        int hits =
            ANNTtool::AnnSearchClosePt(tree, pool[p], kGroupRadius2, 1, found.data(), nullptr);
        if (hits > 1) {
            found.resize(static_cast<size_t>(hits));
            hits = ANNTtool::AnnSearchClosePt(tree, pool[p], kGroupRadius2, hits, found.data(),
                                              nullptr);
        }
        g_hash_table_insert(groups, address[p], GINT_TO_POINTER(group));
        for (int h = 0; h < std::min<int>(hits, static_cast<int>(found.size())); ++h)
            if (found[h] >= 0)
                g_hash_table_insert(groups, address[found[h]], GINT_TO_POINTER(group));
        ++group;
    }
    ANNTtool::DestroyANNkdtree(tree);
    return groups;
}

// Marks the boundary faces of every solid over the whole box.
void MarkBoundaryFaces(CSolidDataNewImplement& tool, CArray<CSolidDataNew*>& solids,
                       CArray<CArray<uint32_t>>& masks, CArray<int>& counts) {
    masks.SetSize(solids.GetSize());
    counts.SetSize(2 * solids.GetSize());
    for (int i = 0; i < solids.GetSize(); ++i) {
        GHashTable* cellIndex = nullptr;
        CArray<uint8_t> nodeMarks, cellMarks;
        tool.Pre_ExtractDisplayMesh(solids[i], 100, 0, 100, 0, 100, 0, cellIndex, nodeMarks,
                                    cellMarks, masks[i], counts[2 * i], counts[2 * i + 1]);
        if (cellIndex) g_hash_table_destroy(cellIndex);
    }
}

// Calls fn(face, mask, bit) for every marked face of the solid, in mask order, and one
// Stepit per hexahedron.
template <class Fn>
void ForEachMarkedFace(CSolidDataNew& solid, CArray<uint32_t>& masks, Fn&& fn) {
    uint32_t* mask = masks.GetData();
    solid_internal::ForEachCellInMaskOrder(
        solid, [&](CSolidBasicCell& c, const int32_t*, int type, size_t index) {
            if (type == CSolidBasicCell::kHexahedron) Stepit(nullptr);
            for (int f = 0; f < solid_internal::FaceCountOf(type); ++f)
                if (mask[index] & (1u << f)) fn(FaceOf(c, f), mask[index], f);
        });
}

// Builds one surface from solid nodes: one surface node per solid node used, created on
// first use; triangles with their unit normals in the face set.
class SurfaceBuilder {
public:
    SurfaceBuilder(CSolidDataNew& solid, CSurfaceData* surface)
        : m_Points(solid.m_VertexDataVector),
          m_Nodes(m_Points ? m_Points->size() : 0, nullptr),
          m_Surface(surface) {}

    /// The triangle of solid nodes a, b, c in this order.
    void Triangle(int32_t a, int32_t b, int32_t c) {
        auto* t = new CTriangleData;
        t->m_bTriangle = true;
        t->m_Vertex[0] = Node(a);
        t->m_Vertex[1] = Node(b);
        t->m_Vertex[2] = Node(c);
        m_DataTriangleTool.CalCulate_Face_Normal(t);
        g_hash_table_add(m_Surface->m_FaceTable, t);
    }
    Vec3f* Point(int32_t k) const { return &(*m_Points)[k]; }

private:
    CVertexData* Node(int32_t k) {
        if (!m_Nodes[k]) m_Nodes[k] = new CVertexData((*m_Points)[k]);
        return m_Nodes[k];
    }
    std::vector<Vec3f>* m_Points;
    std::vector<CVertexData*> m_Nodes;
    CSurfaceData* m_Surface;
};

// The face of a hexahedron with hanging nodes, by the fixed patterns of its mid-edge nodes
// (slots 0-3, on side j from corner j to j + 1) and centre node (slot 4).
void HangingNodeFace(SurfaceBuilder& out, const CellFace& corners, const int32_t* extra,
                     const int slots[5]) {
    int32_t c[4], m[4];
    int present = 0, pattern = 0;
    for (int j = 0; j < 4; ++j) {
        c[j] = corners.node[j];
        m[j] = extra[slots[j]];
        if (m[j] != -1) pattern |= 1 << j, ++present;
    }
    const int32_t x = extra[slots[4]];
    if (x != -1) {  // all four mid-edge nodes present (checked before): a fan round the centre
        for (int j = 0; j < 4; ++j) {
            out.Triangle(c[j], m[j], x);
            out.Triangle(m[j], c[(j + 1) % 4], x);
        }
        return;
    }
    // Turn the face so that the pattern is one of five: rotation by pattern bits E0..E3.
    static const int kRotation[16] = {0, 2, 1, 1, 0, 0, 0, 1, 3, 2, 3, 2, 3, 3, 0, 0};
    const int r = kRotation[pattern];
    int32_t rc[4], rm[4];
    for (int j = 0; j < 4; ++j) {
        rc[(r + j) % 4] = c[j];
        rm[(r + j) % 4] = m[j];
    }
    switch (present) {
        case 0:
            out.Triangle(rc[0], rc[1], rc[3]);
            out.Triangle(rc[2], rc[3], rc[1]);
            break;
        case 1:
            out.Triangle(rc[0], rc[1], rm[2]);
            out.Triangle(rc[1], rc[2], rm[2]);
            out.Triangle(rc[3], rc[0], rm[2]);
            break;
        case 2:
            if (rm[0] != -1) {  // opposite sides 0 and 2
                out.Triangle(rm[0], rc[1], rc[2]);
                out.Triangle(rm[0], rc[2], rm[2]);
                out.Triangle(rm[0], rm[2], rc[3]);
                out.Triangle(rm[0], rc[3], rc[0]);
            } else {  // neighbouring sides 1 and 2
                out.Triangle(rc[0], rc[1], rm[1]);
                out.Triangle(rm[1], rc[2], rm[2]);
                out.Triangle(rm[2], rc[3], rc[0]);
                out.Triangle(rc[0], rm[1], rm[2]);
            }
            break;
        case 3:
            out.Triangle(rc[0], rc[1], rm[3]);
            out.Triangle(rc[1], rm[1], rm[3]);
            out.Triangle(rm[1], rc[2], rm[2]);
            out.Triangle(rm[2], rc[3], rm[3]);
            out.Triangle(rm[3], rm[1], rm[2]);
            break;
        default:
            out.Triangle(rc[0], rm[0], rm[3]);
            out.Triangle(rm[0], rc[1], rm[1]);
            out.Triangle(rm[1], rc[2], rm[2]);
            out.Triangle(rm[2], rc[3], rm[3]);
            out.Triangle(rm[0], rm[2], rm[3]);
            out.Triangle(rm[0], rm[1], rm[2]);
            break;
    }
}

// The surfaces registered for the diagonal rule, with a kd-tree over each one's nodes.
struct EarlierSurfaces {
    CArray<CSurfaceData*> surfaces;
    CArray<ANNTree*> trees;
    ~EarlierSurfaces() {
        for (int i = 0; i < trees.GetSize(); ++i) ANNTtool::DestroyANNkdtree(trees[i]);
    }
    void Register(CSurfaceData* s) {
        surfaces.Add(s);
        trees.Add(ANNTtool::MakeAnnTool(s->m_VertexArray));
    }
};

// The faces of one solid into a new surface (faces only; vectors and relations later).
CSurfaceData* SolidFaces(CSolidDataNewImplement& tool, CSolidDataNew& solid,
                         CArray<uint32_t>& masks, EarlierSurfaces* earlier, bool trianglesOnly,
                         GHashTable* skip) {
    auto* surface = new CSurfaceData;
    surface->m_DomainCode = solid.m_DomainCode;
    if (!surface->m_FaceTable) surface->m_FaceTable = g_hash_table_new(nullptr, nullptr);
    SurfaceBuilder out(solid, surface);
    const uint32_t* mask = masks.GetData();
    solid_internal::ForEachCellInMaskOrder(solid, [&](CSolidBasicCell& c, const int32_t*, int type,
                                                      size_t index) {
        if (trianglesOnly && type == CSolidBasicCell::kHexahedron) return;
        Stepit(nullptr);
        if (mask[index] == 0 || (skip && g_hash_table_contains(skip, &c))) return;
        const int32_t* extra = type == CSolidBasicCell::kHexahedron
                                   ? static_cast<CHexahedralDataNew&>(c).m_pExtraNode
                                   : nullptr;
        for (int f = 0; f < solid_internal::FaceCountOf(type); ++f) {
            if (!(mask[index] & (1u << f))) continue;
            const CellFace q = FaceOf(c, f);
            if (q.count == 3) {
                out.Triangle(q.node[0], q.node[1], q.node[2]);
            } else if (trianglesOnly) {
                continue;
            } else if (extra) {
                HangingNodeFace(out, q, extra, PG3Data::m_HexFaceExtraIndex[f]);
            } else if (earlier && tool.CheckEdgeExit(earlier->surfaces, earlier->trees,
                                                     out.Point(q.node[1]), out.Point(q.node[3]))) {
                out.Triangle(q.node[0], q.node[1], q.node[3]);
                out.Triangle(q.node[2], q.node[3], q.node[1]);
            } else {
                out.Triangle(q.node[0], q.node[1], q.node[2]);
                out.Triangle(q.node[2], q.node[3], q.node[0]);
            }
        }
    });
    return surface;
}

// Fills a surface's vectors from its face set and builds its relations.
void Finish(CSurfaceData* surface) {
    surface->HastableUpdataVector(nullptr);
    m_DataSurfaceTool.BuildRelationship(false, surface, true);
}

// The progress total: cells plus twice the nodes of every solid of a known domain kind.
int ProgressTotal(CSolidDataNewImplement& tool, CArray<CSolidDataNew*>& solids) {
    int total = 0;
    for (int i = 0; i < solids.GetSize(); ++i) {
        const int kind = GetDomainCorrespondIndex(solids[i]->m_DomainCode);
        if (kind < 0 || kind > 4) continue;
        total += tool.Solid_AllElement_Count(solids[i]) +
                 2 * static_cast<int>(solid_internal::NodeCount(*solids[i]));
    }
    return total;
}

}  // namespace

bool CSolidDataNewImplement::ExtractSurface(CArray<CSolidDataNew*>& solids,
                                            CArray<CSurfaceData*>& surfaces,
                                            bool removeMouldInside) {
    if (!AllExtractable(solids)) return false;
    // 1. Boundary faces and the progress bar.
    CArray<CArray<uint32_t>> masks;
    CArray<int> counts;
    MarkBoundaryFaces(*this, solids, masks, counts);
    CString first, second;
    first.LoadString(kTitleFirst);
    second.LoadString(kTitleSecond);
    SetProgessBar(first + CString(L" ") + second, ProgressTotal(*this, solids), nullptr);
    // 2. Node groups across the solids, and the mould clean-up.
    GHashTable* groups = GroupNodes(solids, true);
    if (removeMouldInside) RemoveMoldInsideSurface(solids, counts, masks, groups);
    g_hash_table_destroy(groups);
    // 3. One surface per solid; each is registered for the diagonals of the later ones.
    surfaces.SetSize(solids.GetSize());
    {
        EarlierSurfaces earlier;
        for (int i = 0; i < solids.GetSize(); ++i) {
            surfaces[i] = SolidFaces(*this, *solids[i], masks[i], &earlier, false, nullptr);
            Finish(surfaces[i]);
            earlier.Register(surfaces[i]);
        }
    }
    StepEnd(nullptr);
    // 4. Surfaces without faces or nodes leave the array.
    for (int i = surfaces.GetSize() - 1; i >= 0; --i) {
        if (!surfaces[i]->m_FaceArray.empty() && !surfaces[i]->m_VertexArray.empty()) continue;
        DeleteCsurfaceData(surfaces[i], true, true);
        surfaces.RemoveAt(i);
    }
    return true;
}

bool CSolidDataNewImplement::ExtractSurface_OnlyTriangle(CArray<CSolidDataNew*>& solids,
                                                         CArray<CSurfaceData*>& surfaces,
                                                         GHashTable* skip) {
    if (!AllExtractable(solids)) return false;
    CArray<CArray<uint32_t>> masks;
    CArray<int> counts;
    MarkBoundaryFaces(*this, solids, masks, counts);
    GHashTable* groups = GroupNodes(solids, false);
    RemoveMoldInsideSurface(solids, counts, masks, groups);
    g_hash_table_destroy(groups);
    surfaces.SetSize(solids.GetSize());
    for (int i = 0; i < solids.GetSize(); ++i)
        surfaces[i] = SolidFaces(*this, *solids[i], masks[i], nullptr, true, skip);
    for (int i = 0; i < surfaces.GetSize(); ++i) Finish(surfaces[i]);
    return true;
}

void CSolidDataNewImplement::RemoveMoldInsideSurface(CArray<CSolidDataNew*>& solids,
                                                     CArray<int>& faceCounts,
                                                     CArray<CArray<uint32_t>>& faceMasks,
                                                     GHashTable* groups) {
    // 1. Refuse arguments that do not describe the solids.
    const int n = solids.GetSize();
    if (!groups || faceCounts.GetSize() < 2 * n || faceMasks.GetSize() != n) return;
    std::vector<BBox3f> boxes;
    for (int i = 0; i < n; ++i) {
        if (!solids[i] || faceMasks[i].GetSize() != solid_internal::CellCount(*solids[i])) return;
        boxes.push_back(NodeBox(*solids[i]));
    }
    int groupCount = 0;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, groups);
    while (g_hash_table_iter_next(&it, nullptr, &value))
        groupCount = std::max(groupCount, GPOINTER_TO_INT(value));
    std::vector<uint8_t> flagged(static_cast<size_t>(groupCount) + 1);
    // The group of node k of a solid; 0 (never flagged) for a node without one.
    const auto groupOf = [groups](CSolidDataNew& s, int32_t k) {
        return std::max(0,
                        GPOINTER_TO_INT(g_hash_table_lookup(groups, &(*s.m_VertexDataVector)[k])));
    };
    // 2. Per mould: flag the groups on the faces of the solids it encloses, then unmark its
    //    faces that lie wholly on flagged groups.
    for (int i = 0; i < n; ++i) {
        CSolidDataNew& mould = *solids[i];
        if (GetDomainCorrespondIndex(mould.m_DomainCode) != kMouldKind) continue;
        std::fill(flagged.begin(), flagged.end(), 0);
        bool enclosesAny = false;
        for (int j = 0; j < n; ++j) {
            if (solids[j] == solids[i] || boxes[i].box_is_inside_box(boxes[j]) != 1) continue;
            enclosesAny = true;
            ForEachMarkedFace(*solids[j], faceMasks[j], [&](const CellFace& face, uint32_t&, int) {
                for (int k = 0; k < face.count; ++k) flagged[groupOf(*solids[j], face.node[k])] = 1;
            });
        }
        if (!enclosesAny) continue;
        flagged[0] = 0;
        int kept[2] = {0, 0};
        ForEachMarkedFace(mould, faceMasks[i], [&](const CellFace& face, uint32_t& mask, int f) {
            bool inside = true;
            for (int k = 0; k < face.count && inside; ++k)
                inside = flagged[groupOf(mould, face.node[k])] != 0;
            if (inside)
                mask &= ~(1u << f);
            else
                ++kept[face.count == 4 ? 1 : 0];
        });
        faceCounts[2 * i] = kept[0];
        faceCounts[2 * i + 1] = kept[1];
    }
}

void CSolidDataNewImplement::RemoveMoldInsideSurface_Sub(CArray<CSolidDataNew*>&, CArray<int>&,
                                                         CArray<CArray<uint32_t>>&, GHashTable*) {}

void CSolidDataNewImplement::RemoveOutSideMoldCell(Vec3f&, Vec3f&, GHashTable* solids) {
    if (!solids) return;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, solids);
    while (g_hash_table_iter_next(&it, nullptr, &value)) {
        auto* solid = static_cast<CSolidDataNew*>(value);
        if (!solid || !solid->m_pMarkedCellTable) continue;
        RemoveBuildRelation(solid);
        ClearArrayData(solid);
        GHashTable* marked = solid->m_pMarkedCellTable;
        solid_internal::ForEachCellVector(
            *solid, solid_internal::KindOrder::kTetrahedraFirst, [marked](auto& cells) {
                std::vector<char> keep(cells.size());
                for (size_t c = 0; c < cells.size(); ++c)
                    keep[c] = !g_hash_table_contains(marked, &cells[c]);
                size_t kept = 0;
                for (size_t c = 0; c < cells.size(); ++c)
                    if (keep[c]) {
                        if (kept != c) cells[kept] = std::move(cells[c]);
                        ++kept;
                    }
                cells.resize(kept);
            });
        // The marked cells are gone; their addresses now name other cells.
        g_hash_table_remove_all(marked);
        solid->m_TetrahedralCount = solid_internal::CountOfKind(*solid, 0);
        solid->m_PyramidCount = solid_internal::CountOfKind(*solid, 1);
        solid->m_PrismCount = solid_internal::CountOfKind(*solid, 2);
        solid->m_HexahedralCount = solid_internal::CountOfKind(*solid, 3);
        BuildRelation_New(solid, false);
        Remove_UnusedNode(solid);
    }
}

namespace {

// The nodes of `prisms` renumbered from 0 in order of first use: the new node vector, and
// each prism's corners rewritten.
std::vector<Vec3f>* RenumberPrismNodes(const std::vector<Vec3f>& points,
                                       std::vector<CPrismDataNew>& prisms) {
    auto* nodes = new std::vector<Vec3f>;
    std::vector<int32_t> number(points.size(), -1);
    for (CPrismDataNew& p : prisms)
        for (int j = 0; j < 6; ++j) {
            int32_t& k = p.m_NodeIndex[j];  // in range: checked by the caller
            if (number[k] < 0) {
                number[k] = static_cast<int32_t>(nodes->size());
                nodes->push_back(points[k]);
            }
            k = number[k];
        }
    return nodes;
}

}  // namespace

bool CSolidDataNewImplement::Solid_Surface(CSolidDataNew* solid, CArray<CSolidDataNew*>& result,
                                           CSurfaceData* surface) {
    // 1. Only a solid of prisms alone: other cells would keep node numbers of the old nodes.
    if (!solid || !surface || !solid->m_PrismDataVector || !solid->m_VertexDataVector ||
        solid_internal::CountOfKind(*solid, 0) || solid_internal::CountOfKind(*solid, 1) ||
        solid_internal::CountOfKind(*solid, 3) ||
        !solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), false))
        return false;
    // 2. Which prisms lie inside (their centroid).
    CGtsDataTool gts;
    GtsSurface* closed = gts.ConverteQmeshToGts(surface);
    if (!closed) return false;
    GNode* tree = gts_bb_tree_surface(closed);
    std::vector<CPrismDataNew>& prisms = *solid->m_PrismDataVector;
    std::vector<char> inside(prisms.size(), 0);
    bool any = false;
    for (size_t c = 0; c < prisms.size(); ++c) {
        const Vec3f centre = CalculateCellCenterid(solid->m_VertexDataVector, &prisms[c]);
        GtsPoint* p = gts_point_new(gts_point_class(), centre.x, centre.y, centre.z);
        inside[c] = tree && gts_point_is_inside_surface(p, tree, FALSE);
        any = any || inside[c];
        gts_object_destroy(GTS_OBJECT(p));
    }
    CGtsDataTool::DestroyBBtree(tree);
    GtsBasicTools().DestroyGTSobj(closed);
    if (!any) return false;
    // 3. The outside prisms into a new solid, the inside ones stay; both renumbered.
    RemoveAllRelation(solid);
    RemoveBuildRelation(solid);
    ClearArrayData(solid);
    std::vector<CPrismDataNew> in, out;
    for (size_t c = 0; c < prisms.size(); ++c) {
        CPrismDataNew p;
        std::copy(prisms[c].m_NodeIndex, prisms[c].m_NodeIndex + 6, p.m_NodeIndex);
        (inside[c] ? in : out).push_back(std::move(p));
    }
    CSolidDataNew* outer = InitialSolidDataNew(-100);
    delete outer->m_VertexDataVector;
    outer->m_VertexDataVector = RenumberPrismNodes(*solid->m_VertexDataVector, out);
    *outer->m_PrismDataVector = std::move(out);
    std::vector<Vec3f>* innerNodes = RenumberPrismNodes(*solid->m_VertexDataVector, in);
    delete solid->m_VertexDataVector;
    solid->m_VertexDataVector = innerNodes;
    for (size_t c = 0; c < in.size(); ++c)
        std::copy(in[c].m_NodeIndex, in[c].m_NodeIndex + 6, prisms[c].m_NodeIndex);
    prisms.resize(in.size());
    // Per-node tables no longer match the node vector.
    delete solid->m_pVertexFlag;
    delete solid->m_pVertexBit;
    solid->m_pVertexFlag = nullptr;
    solid->m_pVertexBit = nullptr;
    for (CSolidDataNew* s : {solid, outer}) {
        s->m_PrismCount = static_cast<int32_t>(s->m_PrismDataVector->size());
        s->m_VertexDataVectorCount = static_cast<int32_t>(s->m_VertexDataVector->size());
    }
    // 4. Both into the result, whose relations are built anew.
    result.Add(solid);
    result.Add(outer);
    RemoveBuildRelation(result);
    BuildRelation_New(result, true);
    return true;
}

void CSolidDataNewImplement::FilterPyramindCell(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) {
        CSolidDataNew* solid = solids[i];
        if (!solid || !solid->m_HexahedralDataVector) continue;
        std::vector<CHexahedralDataNew>& hexes = *solid->m_HexahedralDataVector;
        const auto collapsed = [](const CHexahedralDataNew& h) {
            const int32_t* n = h.m_NodeIndex;
            return n[4] == n[5] && n[4] == n[6] && n[4] == n[7];
        };
        if (std::none_of(hexes.begin(), hexes.end(), collapsed)) continue;
        // Cells move: the face relation would name the wrong ones.
        RemoveBuildRelation(solid);
        if (!solid->m_PyramidDataVector)
            solid->m_PyramidDataVector = new std::vector<CPyramidDataNew>;
        size_t kept = 0;
        for (size_t c = 0; c < hexes.size(); ++c) {
            if (collapsed(hexes[c])) {
                CPyramidDataNew p;
                std::copy(hexes[c].m_NodeIndex, hexes[c].m_NodeIndex + 5, p.m_PyramidNodeIndex);
                solid->m_PyramidDataVector->push_back(std::move(p));
            } else {
                if (kept != c) hexes[kept] = std::move(hexes[c]);
                ++kept;
            }
        }
        hexes.resize(kept);
        solid->m_HexahedralCount = static_cast<int32_t>(hexes.size());
        solid->m_PyramidCount = static_cast<int32_t>(solid->m_PyramidDataVector->size());
    }
}
