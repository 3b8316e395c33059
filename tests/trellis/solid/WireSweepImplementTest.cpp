// Beam wires swept through volume cells: sections, wires, passages per cell kind and the
// stretches outside the mesh.
#include <gtest/gtest.h>
#include <gts.h>

#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "SolidFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "quiver/IntKeyHash.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/WireSweepImplement.h"

using namespace solidfix;

namespace {

void AddElement(CBEALineData& beams, int a, int b, double size = 2.0) {
    BEASUBDATA e;
    e.m_StartIndex = a;
    e.m_EndIndex = b;
    // The size arrays must be allocated before the next line writes to them; one entry per end
    // gives the element a constant size.
    e.AllocateSizes(1);
    e.m_StartSize[0] = e.m_EndSize[0] = size;
    beams.m_ElementArray.Add(e);
}

// A polyline of beam elements through the points.
void Polyline(CBEALineData& beams, const std::vector<Vec3f>& points) {
    // Indices start after the points already present, so several polylines can share one beam set
    // without being joined.
    const int first = beams.m_PointArray.GetSize();
    for (const Vec3f& p : points) beams.m_PointArray.Add(p);
    // The cast to int keeps the bound right for an empty list, and a single point adds a node but
    // no element.
    for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i)
        AddElement(beams, first + i, first + i + 1);
}

// Brings the face tables of all cell kinds to four columns. A triangle's unused column stays -1,
// which later code reads as no node.
template <size_t N, size_t W>
std::vector<std::array<int, 4>> Rows(const int (&t)[N][W]) {
    std::vector<std::array<int, 4>> rows;
    for (const auto& r : t) {
        std::array<int, 4> row{-1, -1, -1, -1};
        for (size_t i = 0; i < W; ++i) row[i] = r[i];
        rows.push_back(row);
    }
    return rows;
}

// Everything the host hands the sweep: entity records of every node, edge and face of the
// solid's cells (with their cell lists), the maps, the cell set and the beam tree; freed at the
// end of the test.
struct Sweep {
    SolidPtr solid;
    CBEALineData beams;
    CWireSweepImplement tool;
    std::vector<CSolidBasicCell*> cells;
    // Deques, because the maps and the lookup tables keep the addresses of these records, and
    // adding at the end of a deque does not move the earlier elements as a growing vector would.
    std::deque<Cell_Vertex_Data> nodes;
    std::deque<Cell_Edge_Data> edges;
    // Storage for the keys of edgeMap, which holds only pointers to them; each pair has the larger
    // node index first.
    std::deque<std::array<int32_t, 2>> edgeKeys;
    std::deque<Cell_Face_Data> faces;
    // Keyed by the address of the node's point in the solid's vertex vector, not by its index.
    GHashTable* nodeMap = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* edgeMap = g_hash_table_new(g_int2_hash, g_int2_equal);
    GHashTable* faceMap = g_hash_table_new(g_int4_hash, g_int4_equal);
    GHashTable* cellSet = g_hash_table_new(g_direct_hash, g_direct_equal);
    // Filled by Run: element index plus one to wire number, where wires count from 1.
    GHashTable* wireMap = nullptr;
    // Cell to its CellPassage. The table does not free its values, so FreePassages deletes them.
    GHashTable* passages = nullptr;
    GNode* tree = nullptr;

    ~Sweep() {
        // These tables own neither keys nor values; the records go with the deques and the cells
        // with the solid.
        for (GHashTable* t : {nodeMap, edgeMap, faceMap, cellSet, wireMap})
            if (t) g_hash_table_destroy(t);
        FreePassages();
        // TRUE frees the bounding boxes along with the tree, as Sections hands them over and keeps
        // no other reference.
        if (tree) gts_bb_tree_destroy(tree, TRUE);
    }
    void FreePassages() {
        // Does nothing before Run has made the table, so the destructor can call it for a test
        // that never gets that far.
        if (!passages) return;
        GHashTableIter it;
        gpointer k, v;
        g_hash_table_iter_init(&it, passages);
        while (g_hash_table_iter_next(&it, &k, &v)) delete static_cast<CellPassage*>(v);
        g_hash_table_destroy(passages);
        passages = nullptr;
    }

    // Records and maps for every entity of every cell, without sections.
    void Entities() {
        CSolidDataNewImplement().Save_All_Element_To_Array(solid.get(), cells);
        // Used only while building, to find the record that an earlier cell made for the same edge
        // or face.
        std::map<std::pair<int, int>, Cell_Edge_Data*> edgeOf;
        std::map<std::array<int, 4>, Cell_Face_Data*> faceOf;
        for (CSolidBasicCell* c : cells) {
            g_hash_table_add(cellSet, c);
            const int32_t* n = c->GetNodeIndices();
            std::vector<std::array<int, 2>> cellEdges;
            std::vector<std::array<int, 4>> cellFaces;
            switch (c->m_Type) {
                case CSolidBasicCell::kTetrahedron:
                    for (const auto& e : PG3Data::m_TETEdgeIndex) cellEdges.push_back({e[0], e[1]});
                    cellFaces = Rows(PG3Data::m_TETFaceIndex);
                    break;
                case CSolidBasicCell::kPyramid:
                    for (const auto& e : PG3Data::m_PyramidEdgeIndex)
                        cellEdges.push_back({e[0], e[1]});
                    cellFaces = Rows(PG3Data::m_PyramidFaceIndex);
                    break;
                case CSolidBasicCell::kPrism:
                    for (const auto& e : PG3Data::m_PrisamEdgeIndex)
                        cellEdges.push_back({e[0], e[1]});
                    cellFaces = Rows(PG3Data::m_PrisamFaceIndex);
                    break;
                // Whatever is not one of the three kinds above is taken as a hexahedron.
                default:
                    for (const auto& e : PG3Data::m_HexEdgeIndex) cellEdges.push_back({e[0], e[1]});
                    cellFaces = Rows(PG3Data::m_HexFaceIndex);
            }
            for (const auto& e : cellEdges) {
                const int a = n[e[0]], b = n[e[1]];
                // Ordering the pair makes an edge the same entry whichever way a cell runs it: 3-7
                // and 7-3 both give {7, 3}. A new entry starts as null, which marks the first
                // visit.
                Cell_Edge_Data*& rec = edgeOf[{std::max(a, b), std::min(a, b)}];
                if (!rec) {
                    edges.emplace_back();
                    rec = &edges.back();
                    // The record keeps the direction in which the first cell runs the edge; only
                    // the key is ordered.
                    rec->a = a;
                    rec->b = b;
                    edgeKeys.push_back({std::max(a, b), std::min(a, b)});
                    g_hash_table_insert(edgeMap, edgeKeys.back().data(), rec);
                }
                rec->cells.push_back(c);
            }
            for (const auto& f : cellFaces) {
                // Solid node indices in the cell's own order, with -1 left in place for the fourth
                // corner of a triangle.
                std::array<int, 4> key{-1, -1, -1, -1};
                for (int i = 0; i < 4; ++i)
                    if (f[i] >= 0) key[i] = n[f[i]];
                std::array<int, 4> sorted = key;
                // Sorting lets two cells that list a shared face differently meet in one record.
                // The -1 of a triangle moves to the front, so corners 4, 2, 9 give {-1, 2, 4, 9}.
                std::sort(sorted.begin(), sorted.end());
                Cell_Face_Data*& rec = faceOf[sorted];
                if (!rec) {
                    faces.emplace_back();
                    rec = &faces.back();
                    std::copy(key.begin(), key.end(), rec->nodes);
                    std::copy(sorted.begin(), sorted.end(), rec->key);
                    g_hash_table_insert(faceMap, rec->key, rec);
                }
                // An inner face ends up with two cells and a face on the skin with one.
                rec->cells.push_back(c);
            }
        }
    }
    // Makes the record on first use, so nodeMap holds only nodes that were given one. All nodes
    // must be added before this is called, because a growing vertex vector would move the points
    // whose addresses are the keys.
    Cell_Vertex_Data& NodeRecord(int node) {
        Vec3f* key = &(*solid->m_VertexDataVector)[static_cast<size_t>(node)];
        auto* rec = static_cast<Cell_Vertex_Data*>(g_hash_table_lookup(nodeMap, key));
        if (!rec) {
            nodes.emplace_back();
            rec = &nodes.back();
            g_hash_table_insert(nodeMap, key, rec);
        }
        return *rec;
    }
    // Takes the corners in any order, but a triangle needs its -1 as well. Returns null when no
    // cell has such a face.
    Cell_Face_Data* Face(std::array<int, 4> key) {
        std::sort(key.begin(), key.end());
        return static_cast<Cell_Face_Data*>(g_hash_table_lookup(faceMap, key.data()));
    }

    // The sections of every entity from the beams, as the host computes them.
    void Sections(double tolerance) {
        GSList* boxes = nullptr;
        for (int j = 0; j < beams.m_ElementArray.GetSize(); ++j) {
            const Vec3f a = beams.m_PointArray[beams.m_ElementArray[j].m_StartIndex];
            const Vec3f b = beams.m_PointArray[beams.m_ElementArray[j].m_EndIndex];
            // The element index is stored plus one, because index 0 would become a null pointer.
            // Each box spans the element's two end points without any margin for its size.
            boxes = g_slist_prepend(
                boxes, gts_bbox_new(gts_bbox_class(), GINT_TO_POINTER(j + 1), std::min(a.x, b.x),
                                    std::min(a.y, b.y), std::min(a.z, b.z), std::max(a.x, b.x),
                                    std::max(a.y, b.y), std::max(a.z, b.z)));
        }
        tree = gts_bb_tree_new(boxes);
        // Frees only the list; the boxes live on in the tree.
        g_slist_free(boxes);
        for (size_t i = 0; i < solid->m_VertexDataVector->size(); ++i) {
            // The result is a new record owned here, from which only the sections are copied. Null
            // means that no beam meets the node, and the node then gets no record.
            std::unique_ptr<Cell_Vertex_Data> rec(tool.CalculateFaceSection_one_node(
                &(*solid->m_VertexDataVector)[i], beams, tree, tolerance));
            if (rec) NodeRecord(static_cast<int>(i)).sections = rec->sections;
        }
        // Edges and faces, unlike nodes, already have their records from Entities and are filled
        // in place, so Entities must run first.
        for (Cell_Edge_Data& e : edges)
            tool.CalculateFaceSection_one_edge(solid.get(), &e, beams, tree, tolerance);
        for (Cell_Face_Data& f : faces)
            tool.CalculateFaceSection_one_face(solid.get(), &f, beams, tree);
    }
    void Run() {
        CArray<Vec3f> ends;
        // The grouping can exchange the ends of an element in beams, and IC_ProcessCell needs its
        // result. Call Run once per Sweep, since both pointers are assigned without freeing
        // earlier tables.
        wireMap = tool.GetGroupOfBeam(beams, ends);
        passages = tool.IC_ProcessCell(beams, solid.get(), cells, nodeMap, edgeMap, faceMap,
                                       cellSet, wireMap);
    }
    // Null for a cell that no wire was recorded in; valid only after Run.
    CellPassage* PassageOf(CSolidBasicCell* c) const {
        return static_cast<CellPassage*>(g_hash_table_lookup(passages, c));
    }
};

}  // namespace

TEST(WireSweep, StraightBeamThroughARowOfHexahedra) {
    HostViewScope host;
    Sweep s;
    Lattice l(s.solid.get(), 3, 1, 1);
    for (int i = 0; i < 3; ++i) AddHex(s.solid.get(), l.Cell(i, 0, 0));
    // Off the faces' diagonals, so each face is crossed once.
    Polyline(s.beams, {{-1, 0.3, 0.6}, {1.5, 0.3, 0.6}, {4, 0.3, 0.6}});
    s.Entities();
    s.Sections(0.01);
    // The four planes x = 0 to 3 that bound the three cells.
    for (int x = 0; x <= 3; ++x) {
        Cell_Face_Data* f =
            s.Face({l.Node(x, 0, 0), l.Node(x, 1, 0), l.Node(x, 0, 1), l.Node(x, 1, 1)});
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->sections.size(), 1u);
        EXPECT_EQ(f->sections[0].point, Vec3f(x, 0.3, 0.6));
        // The beam's middle node is at x = 1.5, so element 0 crosses the planes at 0 and 1 and
        // element 1 those at 2 and 3.
        EXPECT_EQ(f->sections[0].beam, x <= 1 ? 0 : 1);
        EXPECT_EQ(f->sections[0].size, 2.0);
    }
    // The beam passes beside all nodes, and a node without sections must not leave an empty
    // record.
    EXPECT_EQ(g_hash_table_size(s.nodeMap), 0u);
    s.Run();
    for (int i = 0; i < 3; ++i) {
        CellPassage* p = s.PassageOf(s.cells[static_cast<size_t>(i)]);
        ASSERT_NE(p, nullptr);
        // One section where the wire enters the cell and one where it leaves. Cell 1 gets them
        // from two different elements.
        ASSERT_EQ(p->sections.size(), 2u);
        EXPECT_DOUBLE_EQ(p->size, 2.0);  // (2 + 2) per section over twice the count
    }
    // A single message covers all three cells.
    ASSERT_EQ(host.view.Count(hostview::MSG_SHOW_SEGMENT), 1);
    EXPECT_EQ(host.view.Messages().back().points.size(), 18u);

    CArray<Vec3f> outside;
    s.tool.ProcessAnsWithWire(s.beams, s.passages, outside);
    // Points come in pairs, one pair per stretch. Both stretches run from the wire's free end to
    // the mesh: -1 to 0, then 4 back to 3.
    ASSERT_EQ(outside.GetSize(), 4);
    EXPECT_EQ(outside[0], Vec3f(-1, 0.3, 0.6));
    EXPECT_EQ(outside[1], Vec3f(0, 0.3, 0.6));
    EXPECT_EQ(outside[2], Vec3f(4, 0.3, 0.6));
    EXPECT_EQ(outside[3], Vec3f(3, 0.3, 0.6));
    // The index now means the wire and no longer the element: cell 2 was crossed by element 1
    // alone and still reads 0, for wire number 1.
    for (CSolidBasicCell* c : s.cells)
        for (const BeamSection& b : s.PassageOf(c)->sections) EXPECT_EQ(b.beam, 0);  // the wire
}

TEST(WireSweep, WiresFromFreeEnds) {
    CWireSweepImplement tool;
    {
        // A Y: node 0 the junction, 1 2 3 free ends.
        CBEALineData y;
        for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(-1, 0, 0), Vec3f(1, 1, 0), Vec3f(1, -1, 0)})
            y.m_PointArray.Add(p);
        // Elements 0 and 2 run towards the junction and element 1 away from it, so a wire can only
        // run one way if some of them are turned.
        AddElement(y, 1, 0);
        AddElement(y, 0, 2);
        AddElement(y, 3, 0);
        CArray<Vec3f> ends;
        GHashTable* map = tool.GetGroupOfBeam(y, ends);
        const auto wireOf = [map](int e) {
            // An element without a wire gives 0, which no wire number equals as they start at 1.
            return GPOINTER_TO_INT(g_hash_table_lookup(map, GINT_TO_POINTER(e + 1)));
        };
        // The walk from node 1 turns at the junction into the element met last (2); element 1
        // makes the second wire from its own free end.
        EXPECT_EQ(wireOf(0), 1);
        EXPECT_EQ(wireOf(2), 1);
        EXPECT_EQ(wireOf(1), 2);
        EXPECT_EQ(y.m_ElementArray[2].m_StartIndex, 0);  // turned to run from the junction
        // Entered as 0 to 2 and turned as well, since its wire starts at free end 2.
        EXPECT_EQ(y.m_ElementArray[1].m_StartIndex, 2);
        // The first wire gives both its ends, the second only its free one, because its other end
        // is the junction.
        ASSERT_EQ(ends.GetSize(), 3);
        EXPECT_EQ(ends[0], Vec3f(-1, 0, 0));
        EXPECT_EQ(ends[1], Vec3f(1, -1, 0));
        EXPECT_EQ(ends[2], Vec3f(1, 1, 0));
        g_hash_table_destroy(map);
    }
    {
        CBEALineData loop;
        for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)})
            loop.m_PointArray.Add(p);
        AddElement(loop, 0, 1);
        AddElement(loop, 1, 2);
        AddElement(loop, 2, 0);
        CArray<Vec3f> ends;
        GHashTable* map = tool.GetGroupOfBeam(loop, ends);
        // Every node of the triangle joins two elements. With no free end there is nowhere to
        // start a walk, so neither wires nor ends come out.
        EXPECT_EQ(g_hash_table_size(map), 0u);
        EXPECT_EQ(ends.GetSize(), 0);
        g_hash_table_destroy(map);
    }
    {
        // A loop behind a junction: the walk stops where it meets its own wire.
        CBEALineData lollipop;
        for (const Vec3f& p : {Vec3f(-1, 0, 0), Vec3f(0, 0, 0), Vec3f(1, 1, 0), Vec3f(1, -1, 0)})
            lollipop.m_PointArray.Add(p);
        AddElement(lollipop, 0, 1);
        AddElement(lollipop, 1, 2);
        AddElement(lollipop, 2, 3);
        AddElement(lollipop, 3, 1);
        CArray<Vec3f> ends;
        GHashTable* map = tool.GetGroupOfBeam(lollipop, ends);
        // Node 0 is the only free end. Whichever way the walk turns at node 1, it goes round 1, 2,
        // 3 and returns there, having taken all four elements once.
        EXPECT_EQ(g_hash_table_size(map), 4u);
        g_hash_table_destroy(map);
    }
}

TEST(WireSweep, AlongAnEdgeSharedByFourHexahedraIsRecordedOnce) {
    HostViewScope host;
    Sweep s;
    Lattice l(s.solid.get(), 2, 2, 1);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) AddHex(s.solid.get(), l.Cell(i, j, 0));
    // Runs straight down the inner edge that all four cells have in common and sticks out by 1 at
    // both ends.
    Polyline(s.beams, {{1, 1, -1}, {1, 1, 2}});
    s.Entities();
    s.Sections(0.01);
    s.Run();
    // All four cells touch the wire, but only the first in cell order gets a passage, so the
    // stretch is not counted four times.
    ASSERT_EQ(g_hash_table_size(s.passages), 1u);
    CellPassage* p = s.PassageOf(s.cells[0]);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->sections.size(), 2u);
    EXPECT_EQ(p->sections[0].point, Vec3f(1, 1, 1));  // node sections, cell order
    EXPECT_EQ(p->sections[1].point, Vec3f(1, 1, 0));
}

TEST(WireSweep, NodeToFaceOrderPerKind) {
    // One section on a node and one on the opposite face: a tetrahedron records (face, node),
    // a hexahedron (node, face).
    struct Case {
        bool hex;
        bool nodeFirst;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        Sweep s;
        if (c.hex) {
            for (const Vec3f& p : ReferenceHexahedron()) AddNode(s.solid.get(), p);
            AddHex(s.solid.get(), {0, 1, 2, 3, 4, 5, 6, 7});
        } else {
            for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s.solid.get(), p);
            AddTet(s.solid.get(), {0, 1, 2, 3});
        }
        // Supplies element 0 for the grouping. Its exact path does not matter, as Sections is not
        // called and the sections are set by hand below.
        Polyline(s.beams, {{0, 0, 2}, {0.2, 0.2, -1}});
        s.Entities();
        const int node = c.hex ? 0 : 3;  // on top (z = 1)
        s.NodeRecord(node).sections.push_back({0, (*s.solid->m_VertexDataVector)[node], 2.0});
        // The triangle is named with its padding -1, just as its key was built in Entities.
        Cell_Face_Data* bottom = c.hex ? s.Face({4, 5, 6, 7}) : s.Face({-1, 0, 1, 2});
        ASSERT_NE(bottom, nullptr);
        bottom->sections.push_back({0, Vec3f(0.2, 0.2, 0), 2.0});
        s.Run();
        CellPassage* p = s.PassageOf(s.cells[0]);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->sections.size(), 2u);
        EXPECT_EQ(p->sections[c.nodeFirst ? 0 : 1].point, (*s.solid->m_VertexDataVector)[node]);

        // The per-element variant replaces the cell's record (the old one is freed) and
        // records sizes of 0.
        GHashTable* visited = g_hash_table_new(g_direct_hash, g_direct_equal);
        GHashTable* scratch = g_hash_table_new(g_direct_hash, g_direct_equal);
        // The first round replaces the record made by Run. The second uses the same tables again,
        // and there must still be two sections afterwards, not four or six.
        for (int round = 0; round < 2; ++round) {
            if (c.hex)
                s.tool.IC_ProcessCell_Hex(0, s.solid.get(), s.cells[0], s.nodeMap, s.edgeMap,
                                          s.faceMap, visited, s.passages, scratch);
            else
                s.tool.IC_ProcessCell_Tet(0, s.solid.get(), s.cells[0], s.nodeMap, s.edgeMap,
                                          s.faceMap, visited, s.passages, scratch);
        }
        // Looked up again, because the record p pointed to has been deleted by the replacement.
        p = s.PassageOf(s.cells[0]);
        ASSERT_EQ(p->sections.size(), 2u);
        EXPECT_EQ(p->sections[0].size, 0.0);
        g_hash_table_destroy(visited);
        g_hash_table_destroy(scratch);
    }
}

TEST(WireSweep, NothingToShowSendsNoMessage) {
    HostViewScope host;
    Sweep s;
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(s.solid.get(), p);
    AddTet(s.solid.get(), {0, 1, 2, 3});
    Polyline(s.beams, {{5, 5, 5}, {6, 6, 6}});  // misses the cell
    s.Entities();
    s.Sections(0.01);
    s.Run();
    // The table exists but is empty, so ProcessAnsWithWire below still gets a valid one.
    EXPECT_EQ(g_hash_table_size(s.passages), 0u);
    EXPECT_EQ(host.view.Count(hostview::MSG_SHOW_SEGMENT), 0);
    // A wire that meets no cell is outside once, segment by segment.
    CArray<Vec3f> outside;
    s.tool.ProcessAnsWithWire(s.beams, s.passages, outside);
    // One element gives one pair of points.
    EXPECT_EQ(outside.GetSize(), 2);
}

TEST(WireSweep, TurnOntoTheZAxis) {
    CWireSweepImplement tool;
    struct Case {
        Vec3f d;
        // Judging by the cases, tilt is the angle from +z, and turn is measured in the xy plane
        // from +y, positive towards +x. For a direction along z there is nothing to measure and
        // turn is 0.
        double tilt, turn;
    } cases[] = {
        {{0, 0, -1}, 3.141592653589793, 0},
        {{0, 0, 1}, 0, 0},
        {{1, 0, 0}, std::acos(0.0), 1.570796327},  // asin(0) plus the ten-digit quarter turn
        {{-1, 0, 0}, std::acos(0.0), -1.570796327},
        {{0, 1, 0}, std::acos(0.0), 0},
        {{-std::sqrt(0.5), std::sqrt(0.5), 0}, std::acos(0.0), -std::asin(1.0) / 2},
    };
    for (Case& c : cases) {
        // No case expects -9, so an output that is left unwritten fails the comparison.
        double tilt = -9, turn = -9;
        tool.CulResetToZAxis(c.d, tilt, turn);
        EXPECT_DOUBLE_EQ(tilt, c.tilt);
        // The tolerance is tight enough to tell the ten-digit constant from the exact quarter
        // turn, which differs by about 2e-10, so the literals in the table cannot be replaced by
        // asin(1).
        EXPECT_NEAR(turn, c.turn, 1e-15);
    }
}
