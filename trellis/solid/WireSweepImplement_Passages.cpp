// The passage of a wire through one cell: which two of the sections found on the cell's nodes,
// edges and faces are its entry and exit, and which neighbours share the stretch.
#include <algorithm>
#include <array>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "lumivex/PG3Data.h"
#include "mfc/Wnd.h"
#include "trellis/WireSweepImplement.h"

namespace {

// Finds, for each wire pass and each cell, the two sections where the wire enters and leaves, and
// stores them in a table keyed by cell. IC_ProcessCell loops over passes and cells and picks a
// routine by node count; each routine goes through Sweep to CellSweep::Run, which looks for hits
// on nodes, then edges, then faces. Cells sharing a stretch along an edge or face are marked
// visited, so within one pass that stretch is not recorded again. The visited set must therefore
// be emptied between passes. At the end the records get a mean size and their points are sent to
// the view.
enum class Kind { kTet, kPyramid, kPrism, kHex };

// A cell kind's local tables in one shape: face rows of four with -1 for a triangle.
struct KindTables {
    int nodes;
    std::vector<std::array<int, 2>> edges;
    std::vector<std::array<int, 4>> faces;
};

// The array sizes are deduced from the tables, so triangle-only tables with rows of three and
// mixed tables with rows of four both fit. Rows shorter than four keep -1 in the remaining places.
template <size_t E, size_t F, size_t W>
KindTables Tables(int nodes, const int (&edges)[E][2], const int (&faces)[F][W]) {
    KindTables t{nodes, {}, {}};
    for (const auto& e : edges) t.edges.push_back({e[0], e[1]});
    for (const auto& f : faces) {
        std::array<int, 4> row{-1, -1, -1, -1};
        for (size_t i = 0; i < W; ++i) row[i] = f[i];
        t.faces.push_back(row);
    }
    return t;
}

// Each table is built once, on the first call, and lives until the program ends, which lets
// CellSweep keep a plain reference to it.
const KindTables& TablesOf(Kind kind) {
    static const KindTables tet = Tables(4, PG3Data::m_TETEdgeIndex, PG3Data::m_TETFaceIndex);
    static const KindTables pyramid =
        Tables(5, PG3Data::m_PyramidEdgeIndex, PG3Data::m_PyramidFaceIndex);
    static const KindTables prism =
        Tables(6, PG3Data::m_PrisamEdgeIndex, PG3Data::m_PrisamFaceIndex);
    static const KindTables hex = Tables(8, PG3Data::m_HexEdgeIndex, PG3Data::m_HexFaceIndex);
    switch (kind) {
        case Kind::kTet:
            return tet;
        case Kind::kPyramid:
            return pyramid;
        case Kind::kPrism:
            return prism;
        default:
            return hex;
    }
}

// Which sections take part: those of one wire pass (group variant) or of one element.
struct Belongs {
    // Zero-based pass number when wireMap is set.
    int value;
    GHashTable* wireMap;  // null: `value` is an element index
    bool operator()(const BeamSection& s) const {
        if (!wireMap) return s.beam == value;
        // Keys and values in the map are both one higher than the index they stand for. Beam 4 is
        // looked up as 5, and a stored 1 means pass 0. A beam missing from the map yields 0, which
        // matches no pass because value + 1 is at least 1.
        const int wire = GPOINTER_TO_INT(g_hash_table_lookup(wireMap, GINT_TO_POINTER(s.beam + 1)));
        return wire == value + 1;
    }
};

// Takes the first match in stored order, so a node, edge or face counts as one hit even when
// several of its sections belong to the wire.
const BeamSection* FirstOf(const std::vector<BeamSection>& sections, const Belongs& belongs) {
    for (const BeamSection& s : sections)
        if (belongs(s)) return &s;
    return nullptr;
}

// Works on a single cell for a single pass or element and is discarded after Run. It owns none of
// the tables it is given.
class CellSweep {
public:
    // The cell is dereferenced here, so the null checks in Sweep have to come first.
    CellSweep(Kind kind, const Belongs& belongs, CSolidDataNew* solid, CSolidBasicCell* cell,
              GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap, GHashTable* visited,
              GHashTable* passages, GHashTable* scratch)
        : m_kind(kind),
          m_t(TablesOf(kind)),
          m_belongs(belongs),
          m_solid(solid),
          m_cell(cell),
          m_nodeMap(nodeMap),
          m_edgeMap(edgeMap),
          m_faceMap(faceMap),
          m_visited(visited),
          m_passages(passages),
          m_scratch(scratch),
          m_c(cell->GetNodeIndices()) {}

    // Tries the cases from the most shared to the least: two nodes, two edges, a node with an
    // edge, then faces. The first case that settles the cell returns, so changing the order would
    // change which pair is recorded and which neighbours are marked.
    void Run() {
        // 1. Node hits.
        int nv = 0;
        int hitNode[2] = {-1, -1};
        const BeamSection* nodeSection[2] = {nullptr, nullptr};
        for (int i = 0; i < m_t.nodes; ++i) {
            // The node map is searched with the address of the vertex entry, whereas the edge and
            // face maps are searched with node numbers.
            const auto* rec = static_cast<Cell_Vertex_Data*>(
                g_hash_table_lookup(m_nodeMap, &(*m_solid->m_VertexDataVector).at(m_c[i])));
            const BeamSection* s = rec ? FirstOf(rec->sections, m_belongs) : nullptr;
            if (!s) continue;
            // Only the first two hits are kept but all are counted. A third hit makes nv 3, so the
            // tests for exactly one or two hits fail instead of using an arbitrary pair.
            if (nv < 2) {
                hitNode[nv] = i;
                nodeSection[nv] = s;
            }
            ++nv;
        }
        // 2. Two node hits: along their edge, or a diagonal.
        if (nv == 2) {
            // The stretch runs along a whole edge, so every cell around that edge is marked and
            // will not record it again in this pass.
            if (Cell_Edge_Data* e = EdgeOf(m_c[hitNode[0]], m_c[hitNode[1]])) {
                Mark(e->cells);
                Record(*nodeSection[0], *nodeSection[1]);
                return;
            }
            // A false result means no listed face holds both nodes, and the search goes on with
            // the edges.
            if (Diagonal(hitNode, nodeSection)) return;
        }
        // 3. Edge scan.
        g_hash_table_remove_all(m_scratch);
        int ne = 0;
        const BeamSection* edgeSection[2] = {nullptr, nullptr};
        int hitEdge[2] = {-1, -1};
        for (size_t k = 0; k < m_t.edges.size(); ++k) {
            const int a = m_c[m_t.edges[k][0]], b = m_c[m_t.edges[k][1]];
            Cell_Edge_Data* e = EdgeOf(a, b);
            const BeamSection* s = e ? FirstOf(e->sections, m_belongs) : nullptr;
            if (!s) continue;
            if (ne < 2) {
                edgeSection[ne] = s;
                hitEdge[ne] = static_cast<int>(k);
            }
            ++ne;
            // Both end nodes of each hit edge go into the set, shifted by one; ScratchCount
            // applies the same shift when it looks them up.
            g_hash_table_add(m_scratch, GINT_TO_POINTER(a + 1));
            g_hash_table_add(m_scratch, GINT_TO_POINTER(b + 1));
        }
        // 4. Two edges: the face they lie on.
        if (ne == 2 && TwoEdges(*edgeSection[0], *edgeSection[1])) return;
        // 5. A node and an edge: the face holding both.
        if (ne == 1 && nv == 1 &&
            NodeAndEdge(hitNode[0], hitEdge[0], *nodeSection[0], *edgeSection[0]))
            return;
        // 6. Face scan.
        int nf = 0;
        const BeamSection* faceSection[2] = {nullptr, nullptr};
        for (size_t f = 0; f < m_t.faces.size(); ++f) {
            Cell_Face_Data* face = FaceOf(static_cast<int>(f));
            const BeamSection* s = face ? FirstOf(face->sections, m_belongs) : nullptr;
            if (!s) continue;
            if (nf < 2) faceSection[nf] = s;
            ++nf;
        }
        // A stretch between two faces runs through the inside of the cell, so no neighbour is
        // marked.
        if (nf == 2) {
            Record(*faceSection[0], *faceSection[1]);
            return;
        }
        // With no face hit, or more than two, there is no clear pair and the cell gets no record.
        if (nf != 1) return;
        const bool nodeFirst = m_kind == Kind::kTet;
        const bool withNode = nv == 1, withEdge = ne == 1;
        // A single node and a single edge can both still be here only for a tetrahedron, whose
        // NodeAndEdge fails when the face is not in the map; the node then wins. Every other kind
        // has already returned in that case.
        const bool useNode = withNode && (nodeFirst || !withEdge);
        if (!useNode && !withEdge) return;
        const BeamSection& face = *faceSection[0];
        const BeamSection& other = useNode ? *nodeSection[0] : *edgeSection[0];
        // The order each kind records a face with a node or an edge.
        const bool otherFirst = m_kind == Kind::kPrism || (m_kind == Kind::kHex && useNode);
        // A prism records the node or edge first, a hexahedron does so only for a node, and the
        // tetrahedron and pyramid always put the face first.
        if (otherFirst)
            Record(other, face);
        else
            Record(face, other);
    }

private:
    Cell_Edge_Data* EdgeOf(int a, int b) const {
        // The larger node number comes first, so nodes 7 and 12 give {12, 7} whichever way round
        // they are passed. The map must be filled with keys in the same order.
        const int32_t key[2] = {std::max(a, b), std::min(a, b)};
        return static_cast<Cell_Edge_Data*>(g_hash_table_lookup(m_edgeMap, key));
    }
    // The key is a copy, so sorting leaves the caller's array alone. A triangle with nodes 9, 3
    // and 5 becomes {-1, 3, 5, 9}; the unused place always sorts to the front.
    Cell_Face_Data* FaceByNodes(std::array<int, 4> key) const {
        std::sort(key.begin(), key.end());
        return static_cast<Cell_Face_Data*>(g_hash_table_lookup(m_faceMap, key.data()));
    }
    Cell_Face_Data* FaceOf(int f) const {
        std::array<int, 4> key{-1, -1, -1, -1};
        for (int i = 0; i < 4; ++i)
            if (m_t.faces[f][i] >= 0) key[i] = m_c[m_t.faces[f][i]];
        return FaceByNodes(key);
    }
    // Compares local node positions within the cell, which are never negative, so the -1 of a
    // triangle row cannot match.
    bool FaceHoldsLocal(int f, int i, int j) const {
        const auto& row = m_t.faces[f];
        return std::count(row.begin(), row.end(), i) && std::count(row.begin(), row.end(), j);
    }
    // Counts how many of the face's nodes are in the scratch set, so its result depends on what
    // the caller put there last.
    int ScratchCount(int f) const {
        int n = 0;
        for (int local : m_t.faces[f])
            if (local >= 0 && g_hash_table_contains(m_scratch, GINT_TO_POINTER(m_c[local] + 1)))
                ++n;
        return n;
    }
    // IC_ProcessCell skips marked cells for the rest of the pass. This is what keeps a stretch on
    // a shared edge or face from appearing once per neighbour.
    void Mark(const std::vector<CSolidBasicCell*>& cells) {
        for (CSolidBasicCell* c : cells) g_hash_table_add(m_visited, c);
    }
    void MarkFace(int f) {
        if (Cell_Face_Data* face = FaceOf(f)) Mark(face->cells);
    }
    // With a wire map the pair is appended, so a cell crossed in several passes collects two
    // sections from each. Without one the cell keeps only the latest pair. Sections are copied, so
    // the record does not depend on the maps afterwards.
    void Record(const BeamSection& first, const BeamSection& second) {
        auto* passage = static_cast<CellPassage*>(g_hash_table_lookup(m_passages, m_cell));
        if (!m_belongs.wireMap) {
            // Per element: a fresh record replaces the cell's old one.
            delete passage;
            passage = new CellPassage;
            for (BeamSection s : {first, second}) {
                s.size = 0.0;
                passage->sections.push_back(s);
            }
        } else {
            if (!passage) passage = new CellPassage;
            passage->sections.push_back(first);
            passage->sections.push_back(second);
        }
        // In the wire variant this may put back the pointer already stored. The table must have no
        // value destroy function, as GLib would then free the record still in use.
        g_hash_table_insert(m_passages, m_cell, passage);
    }

    // Two node hits without a common edge in the map; true when the cell is done.
    bool Diagonal(const int hit[2], const BeamSection* const sections[2]) {
        // Any two nodes of a tetrahedron share an edge, so a pair whose edge is not in the map
        // ends the cell without a record.
        switch (m_kind) {
            case Kind::kTet:
                return true;
            case Kind::kPyramid:
            case Kind::kPrism: {
                const std::vector<int> faces =
                    m_kind == Kind::kPyramid ? std::vector<int>{0} : std::vector<int>{2, 3, 4};
                // The listed face numbers are row positions in the PG3Data tables; reordering
                // those rows would make this test look at other faces.
                for (int f : faces)
                    if (FaceHoldsLocal(f, hit[0], hit[1])) {
                        MarkFace(f);
                        Record(*sections[0], *sections[1]);
                        return true;
                    }
                return false;
            }
            case Kind::kHex:
                // A face diagonal marks the cells of the first face holding both nodes. A diagonal
                // through the body finds no such face, so nothing is marked, but the pair is
                // recorded either way.
                for (int f = 0; f < static_cast<int>(m_t.faces.size()); ++f)
                    if (FaceHoldsLocal(f, hit[0], hit[1])) {
                        MarkFace(f);
                        break;
                    }
                Record(*sections[0], *sections[1]);
                return true;
        }
        return false;
    }

    bool TwoEdges(const BeamSection& e0, const BeamSection& e1) {
        // A face fits with three of its nodes in the scratch set (all of a triangle's).
        for (int f = 0; f < static_cast<int>(m_t.faces.size()); ++f) {
            // Edges 2-5 and 5-9 leave {2, 5, 9} in the set, so a triangle on these nodes counts 3.
            // Opposite edges of a quadrilateral count 4, which is why the test is not for exactly
            // 3.
            if (ScratchCount(f) < 3) continue;
            Cell_Face_Data* face = FaceOf(f);
            // A hexahedron keeps looking for a fitting face that is in the map. The other kinds
            // settle for the first fitting face and simply mark nothing if the map lacks it.
            if (m_kind == Kind::kHex && !face) continue;
            if (face) Mark(face->cells);
            Record(e0, e1);
            return true;
        }
        // With no fitting face in the map, a hexahedron still records the pair. A pyramid or prism
        // returns false instead, and Run continues with the face scan.
        if (m_kind == Kind::kHex) {
            Record(e0, e1);
            return true;
        }
        return m_kind == Kind::kTet;  // two tetrahedron edges always cover a face
    }

    bool NodeAndEdge(int node, int edge, const BeamSection& n, const BeamSection& e) {
        const int a = m_c[m_t.edges[edge][0]], b = m_c[m_t.edges[edge][1]], v = m_c[node];
        if (m_kind == Kind::kTet) {
            // The edge's two nodes and the hit node name the triangle directly, so no search over
            // the faces is needed. If the map lacks it, Run goes on to the face scan.
            Cell_Face_Data* face = FaceByNodes({-1, a, b, v});
            if (!face) return false;
            Mark(face->cells);
            Record(n, e);
            return true;
        }
        // From here the set holds at most three nodes: the edge's ends and the hit node. Both
        // tests below therefore ask for a face containing all three.
        g_hash_table_remove_all(m_scratch);
        for (int x : {a, b, v}) g_hash_table_add(m_scratch, GINT_TO_POINTER(x + 1));
        for (int f = 0; f < static_cast<int>(m_t.faces.size()); ++f) {
            const int inScratch = ScratchCount(f);
            if (m_kind == Kind::kHex ? inScratch < 3 : inScratch != 3) continue;
            if (Cell_Face_Data* face = FaceOf(f)) {
                Mark(face->cells);
                break;
            }
        }
        // Recorded even when no fitting face was found; in that case no cell is marked.
        Record(n, e);
        return true;
    }

    Kind m_kind;
    const KindTables& m_t;
    Belongs m_belongs;
    CSolidDataNew* m_solid;
    CSolidBasicCell* m_cell;
    GHashTable *m_nodeMap, *m_edgeMap, *m_faceMap, *m_visited, *m_passages, *m_scratch;
    // Turns a local node position from the kind tables into the solid's node number, which the
    // edge and face keys are made of.
    const int32_t* m_c;
};

void Sweep(Kind kind, const Belongs& belongs, CSolidDataNew* solid, CSolidBasicCell* cell,
           GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap, GHashTable* visited,
           GHashTable* passages, GHashTable* scratch) {
    // Any missing table or input leaves the cell without a record rather than failing.
    if (!solid || !cell || !nodeMap || !edgeMap || !faceMap || !visited || !passages || !scratch ||
        !solid->m_VertexDataVector)
        return;
    CellSweep(kind, belongs, solid, cell, nodeMap, edgeMap, faceMap, visited, passages, scratch)
        .Run();
}

}  // namespace

// Defines two overloads for each kind. The one with a wire map selects sections by pass, the other
// by element index. The first must refuse a null map, since Belongs would take null as a request
// for the element variant and read the pass number as an element.
#define WIRE_SWEEP_KIND(Name, KindValue)                                                          \
    void CWireSweepImplement::Name(int pass, CSolidDataNew* solid, CSolidBasicCell* cell,         \
                                   GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap, \
                                   GHashTable*& visited, GHashTable*& passages,                   \
                                   GHashTable*& scratch, GHashTable* wireMap) {                   \
        if (!wireMap) return;                                                                     \
        Sweep(KindValue, Belongs{pass, wireMap}, solid, cell, nodeMap, edgeMap, faceMap, visited, \
              passages, scratch);                                                                 \
    }                                                                                             \
    void CWireSweepImplement::Name(int element, CSolidDataNew* solid, CSolidBasicCell* cell,      \
                                   GHashTable* nodeMap, GHashTable* edgeMap, GHashTable* faceMap, \
                                   GHashTable*& visited, GHashTable*& passages,                   \
                                   GHashTable*& scratch) {                                        \
        Sweep(KindValue, Belongs{element, nullptr}, solid, cell, nodeMap, edgeMap, faceMap,       \
              visited, passages, scratch);                                                        \
    }

WIRE_SWEEP_KIND(IC_ProcessCell_Tet, Kind::kTet)
WIRE_SWEEP_KIND(IC_ProcessCell_Pyramid, Kind::kPyramid)
WIRE_SWEEP_KIND(IC_ProcessCell_Prism, Kind::kPrism)
WIRE_SWEEP_KIND(IC_ProcessCell_Hex, Kind::kHex)
#undef WIRE_SWEEP_KIND

GHashTable* CWireSweepImplement::IC_ProcessCell(CBEALineData& beams, CSolidDataNew* solid,
                                                std::vector<CSolidBasicCell*>& cells,
                                                GHashTable* nodeMap, GHashTable* edgeMap,
                                                GHashTable* faceMap, GHashTable* cellSet,
                                                GHashTable* wireMap) {
    GHashTable* passages = g_hash_table_new(g_direct_hash, g_direct_equal);
    // Missing input gives an empty table, not null, so the caller receives a table in every case.
    if (!solid || !nodeMap || !edgeMap || !faceMap || !cellSet || !wireMap) return passages;
    int passCount = 0;
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, wireMap);
    // The map's values are pass numbers plus one, so the largest value is the number of passes.
    // Values 1, 1 and 3 give three passes, and pass 1 then matches no section and records nothing.
    while (g_hash_table_iter_next(&it, &key, &value))
        passCount = std::max(passCount, GPOINTER_TO_INT(value));

    GHashTable* visited = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* scratch = g_hash_table_new(g_direct_hash, g_direct_equal);
    for (int g = 0; g < passCount; ++g) {
        // Cells marked for one wire must be open again for the next, or its stretches there would
        // be lost.
        g_hash_table_remove_all(visited);
        g_hash_table_remove_all(scratch);
        for (CSolidBasicCell* cell : cells) {
            // Where cells share a stretch, the one that comes first in the list records it and the
            // marked ones are skipped.
            if (!cell || !g_hash_table_contains(cellSet, cell) ||
                g_hash_table_contains(visited, cell))
                continue;
            g_hash_table_remove_all(scratch);
            switch (cell->GetNodeCount()) {
                case 4:
                    IC_ProcessCell_Tet(g, solid, cell, nodeMap, edgeMap, faceMap, visited, passages,
                                       scratch, wireMap);
                    break;
                case 5:
                    IC_ProcessCell_Pyramid(g, solid, cell, nodeMap, edgeMap, faceMap, visited,
                                           passages, scratch, wireMap);
                    break;
                case 6:
                    IC_ProcessCell_Prism(g, solid, cell, nodeMap, edgeMap, faceMap, visited,
                                         passages, scratch, wireMap);
                    break;
                case 8:
                    IC_ProcessCell_Hex(g, solid, cell, nodeMap, edgeMap, faceMap, visited, passages,
                                       scratch, wireMap);
                    break;
                // Cells with any other node count have no tables here and are passed over.
                default:
                    break;
            }
        }
    }
    g_hash_table_destroy(visited);
    g_hash_table_destroy(scratch);

    // Mean section sizes of the complete records, whose stretches go to the view.
    std::vector<Vec3f> points;
    g_hash_table_iter_init(&it, passages);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        auto* passage = static_cast<CellPassage*>(value);
        const size_t n = passage->sections.size();
        if (n % 2 != 0) continue;
        double sum = 0.0;
        for (const BeamSection& s : passage->sections) {
            // A section's beam number indexes the element array directly, so it must be valid
            // there.
            const BEASUBDATA& e = beams.m_ElementArray[s.beam];
            if (e.m_SizeCount > 0) sum += e.m_StartSize[0] + e.m_EndSize[0];
        }
        // The mean is over both end sizes of every section. Sections with sizes 2 to 4 and 4 to 4
        // give (6 + 8) / 4 = 3.5. One whose element has no sizes adds nothing to the sum but still
        // counts in n.
        if (n > 0) passage->size = sum / (2.0 * static_cast<double>(n));
        for (const BeamSection& s : passage->sections) points.push_back(s.point);
    }
    // An empty array would show nothing; it is not sent.
    if (!points.empty() && m_mainframwindows_view) {
        // Counts points, not stretches, so there are two for each stretch.
        int32_t count = static_cast<int32_t>(points.size());
        // SendMessage returns only after the message has been handled, so the local array and
        // count remain alive while the view reads them. A posted message would leave it with
        // dangling pointers.
        m_mainframwindows_view->SendMessage(hostview::MSG_SHOW_SEGMENT,
                                            reinterpret_cast<WPARAM>(points.data()),
                                            reinterpret_cast<LPARAM>(&count));
    }
    // The table was created without destroy functions, so the caller has to delete each
    // CellPassage as well as destroy the table.
    return passages;
}
