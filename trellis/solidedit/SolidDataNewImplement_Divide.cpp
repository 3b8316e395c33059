// Face-connected groups of cells and the split of a solid into one solid per group.
#include <glib.h>

#include <type_traits>
#include <vector>

#include "solid/internal/SolidCells.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace {

// The cooling domain code the pieces of DevideSolid carry.
constexpr int kPieceDomainCode = 1;

// The cell's group number in the visited table; 0 when not visited.
int GroupOf(GHashTable* visited, const CSolidBasicCell* cell) {
    return GPOINTER_TO_INT(g_hash_table_lookup(visited, cell));
}

// Frees the solids of the array and empties it.
void FreeAll(CArray<CSolidDataNew*>& solids) {
    for (int i = 0; i < solids.GetSize(); ++i) DeleteSolidDataNew(solids[i], true);
    solids.RemoveAll();
}

// A solid the splits can read: every cell names a node of its own (extra nodes included).
bool Splittable(CSolidDataNew* solid) {
    return solid &&
           solid_internal::NodeIndicesInRange(*solid, solid_internal::NodeCount(*solid), true);
}

// Places a node in the piece: numbered by first use.
int32_t Place(std::vector<int32_t>& mapping, int32_t& counter, int32_t node) {
    int32_t& m = mapping[static_cast<size_t>(node)];
    if (m == -1) m = counter++;
    return m;
}

// Copies the cells of one kind in group g into the piece's vector, nodes through `mapping`.
template <class Cell>
void CopyGroupCells(const std::vector<Cell>* cells, std::vector<Cell>*& target, GHashTable* visited,
                    int g, std::vector<int32_t>& mapping, int32_t& counter) {
    if (!cells) return;
    target = new std::vector<Cell>;
    for (const Cell& c : *cells) {
        if (GroupOf(visited, &c) != g) continue;
        Cell piece;
        const int32_t* corners = c.GetNodeIndices();
        for (int k = 0; k < solid_internal::kCorners<Cell>; ++k)
            piece.GetNodeIndices()[k] = Place(mapping, counter, corners[k]);
        if constexpr (std::is_same_v<Cell, CHexahedralDataNew>) {
            // Hanging nodes are node numbers too: without them a coarse cell loses its
            // finer neighbours.
            if (c.m_pExtraNode) {
                int32_t* extra = piece.AllocateExtraNodes();
                for (int k = 0; k < CHexahedralDataNew::kExtraNodeCount; ++k)
                    if (c.m_pExtraNode[k] != -1)
                        extra[k] = Place(mapping, counter, c.m_pExtraNode[k]);
            }
        }
        target->push_back(std::move(piece));
    }
    target->shrink_to_fit();
}

// The piece of group g: its cells (tetrahedra, pyramids, prisms, hexahedra) and the nodes
// they use, numbered by first use; nothing else.
CSolidDataNew* BuildPiece(CSolidDataNew& solid, GHashTable* visited, int g) {
    std::vector<int32_t> mapping(static_cast<size_t>(solid_internal::NodeCount(solid)), -1);
    int32_t counter = 0;
    auto* piece = new CSolidDataNew;
    CopyGroupCells(solid.m_TetrahedralDataVector, piece->m_TetrahedralDataVector, visited, g,
                   mapping, counter);
    CopyGroupCells(solid.m_PyramidDataVector, piece->m_PyramidDataVector, visited, g, mapping,
                   counter);
    CopyGroupCells(solid.m_PrismDataVector, piece->m_PrismDataVector, visited, g, mapping, counter);
    CopyGroupCells(solid.m_HexahedralDataVector, piece->m_HexahedralDataVector, visited, g, mapping,
                   counter);
    piece->m_VertexDataVector = new std::vector<Vec3f>(static_cast<size_t>(counter));
    for (size_t n = 0; n < mapping.size(); ++n)
        if (mapping[n] != -1)
            (*piece->m_VertexDataVector)[static_cast<size_t>(mapping[n])] =
                (*solid.m_VertexDataVector)[n];
    return piece;
}

}  // namespace

GSList* CSolidDataNewImplement::DevideSolid_Sub(GSList* list, CSolidBasicCell* cell,
                                                GHashTable*& visited, int& group) {
    if (!cell) return list;
    const int faces = cell->GetFaceCount();
    for (int f = 0; f < faces; ++f) {
        CSolidBasicCell* n = cell->m_Neighbor[f];
        if (!n || g_hash_table_contains(visited, n)) continue;
        g_hash_table_insert(visited, n, GINT_TO_POINTER(group));
        list = g_slist_prepend(list, n);
    }
    return list;
}

void CSolidDataNewImplement::DevideSolid_Sub_1(CSolidBasicCell* seed, GHashTable*& visited,
                                               int& group) {
    GSList* frontier = g_slist_prepend(nullptr, seed);
    while (frontier) {
        GSList* next = nullptr;
        for (GSList* l = frontier; l; l = l->next)
            next = DevideSolid_Sub(next, static_cast<CSolidBasicCell*>(l->data), visited, group);
        g_slist_free(frontier);
        frontier = next;
    }
}

namespace {

// Numbers the groups of the solid into a new visited table; returns their count.
int NumberGroups(CSolidDataNewImplement& tool, CSolidDataNew& solid, GHashTable*& visited) {
    visited = g_hash_table_new(g_direct_hash, g_direct_equal);
    int groups = 0;
    solid_internal::ForEachCellInMaskOrder(
        solid, [&](CSolidBasicCell& c, const int32_t*, int, size_t) {
            if (g_hash_table_contains(visited, &c)) return;
            ++groups;
            g_hash_table_insert(visited, &c, GINT_TO_POINTER(groups));
            tool.DevideSolid_Sub_1(&c, visited, groups);
        });
    return groups;
}

}  // namespace

int CSolidDataNewImplement::CheckSolidGroup(CSolidDataNew* solid) {
    if (!solid) return 0;
    GHashTable* visited = nullptr;
    const int groups = NumberGroups(*this, *solid, visited);
    g_hash_table_destroy(visited);
    return groups;
}

void CSolidDataNewImplement::DevideSolid(CSolidDataNew* solid, CArray<CSolidDataNew*>& pieces) {
    FreeAll(pieces);
    if (!Splittable(solid)) return;
    GHashTable* visited = nullptr;
    const int groups = NumberGroups(*this, *solid, visited);
    if (groups == 1) {
        // A copy, not the input: the next split into this array frees what it holds.
        CSolidDataNew* copy = CopyWithoutRelationship(solid);
        copy->m_bDivided = 1;
        pieces.Add(copy);
    }
    for (int g = 1; groups > 1 && g <= groups; ++g) {
        CSolidDataNew* piece = BuildPiece(*solid, visited, g);
        piece->m_DomainCode = kPieceDomainCode;
        piece->m_bDivided = 1;
        pieces.Add(piece);
    }
    g_hash_table_destroy(visited);
}

void CSolidDataNewImplement::DivideSolid_fix(CSolidDataNew* solid, CArray<CSolidDataNew*>& pieces) {
    FreeAll(pieces);
    if (!Splittable(solid)) return;
    GHashTable* visited = nullptr;
    const int groups = NumberGroups(*this, *solid, visited);
    if (groups == 1) {
        CSolidDataNew* copy = CopyWithoutRelationship(solid);
        FindMaxMin(copy, copy->m_MaxPoint, copy->m_MinPoint);
        pieces.Add(copy);
    }
    for (int g = 1; groups > 1 && g <= groups; ++g) {
        CSolidDataNew* piece = BuildPiece(*solid, visited, g);
        piece->m_bDivided = solid->m_bDivided;
        piece->m_DomainCode = solid->m_DomainCode;
        piece->m_bShow = solid->m_bShow;
        piece->m_bSolidCooling = solid->m_bSolidCooling;
        piece->m_bSecondOrder = solid->m_bSecondOrder;
        piece->m_MirrorNumber = solid->m_MirrorNumber;
        piece->m_HexahedralCount = static_cast<int32_t>(
            piece->m_HexahedralDataVector ? piece->m_HexahedralDataVector->size() : 0);
        piece->m_PrismCount =
            static_cast<int32_t>(piece->m_PrismDataVector ? piece->m_PrismDataVector->size() : 0);
        piece->m_PyramidCount = static_cast<int32_t>(
            piece->m_PyramidDataVector ? piece->m_PyramidDataVector->size() : 0);
        piece->m_TetrahedralCount = static_cast<int32_t>(
            piece->m_TetrahedralDataVector ? piece->m_TetrahedralDataVector->size() : 0);
        piece->m_VertexDataVectorCount = static_cast<int32_t>(piece->m_VertexDataVector->size());
        FindMaxMin(piece, piece->m_MaxPoint, piece->m_MinPoint);
        pieces.Add(piece);
    }
    g_hash_table_destroy(visited);
    BuildRelation(pieces);
    for (int i = 0; i < pieces.GetSize(); ++i) BuildSecondOrderRelation_fix(nullptr, pieces[i]);
}

void CSolidDataNewImplement::DivideSolid_fix(CArray<CSolidDataNew*>& solids,
                                             CArray<CSolidDataNew*>& pieces) {
    if (&solids == &pieces) return;
    FreeAll(pieces);
    for (int i = 0; i < solids.GetSize(); ++i) {
        CArray<CSolidDataNew*> one;
        DivideSolid_fix(solids[i], one);
        for (int k = 0; k < one.GetSize(); ++k) pieces.Add(one[k]);
    }
}
