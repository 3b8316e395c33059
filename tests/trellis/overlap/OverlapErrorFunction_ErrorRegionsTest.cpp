/*
 * Checks how overlap errors are collected into faces and nodes, and how an error region on one
 * surface is matched on its partner. The region tests use two coincident fans whose nodes are
 * paired by record number. The boundary search turns a face table into a set of such numbers and
 * marks the nodes; the match step then grows a region on the other fan against that set, so the
 * search has to run first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"

namespace {

using fixtures::SurfacePtr;
using namespace overlap_fixtures;

TEST(CreateErrorTriangleVertexArray, ListsOverlapAndStatusCrossingFacesOnce) {
    struct Case {
        uint8_t regionFlag;
        int64_t attach;
        // In this table a face is an error when the region flag has the bit of value 2, or the
        // attach word has the bit of value 8 and is not -1. So 9 (8 + 1) is an error, while 4 and
        // -9 lack that bit.
        bool error;
    };
    // -1 is the data model's initial word and a relation's "no record": no crossing mark.
    const Case cases[] = {{0, -1, false}, {0, 8, true},  {0, 0, false},
                          {2, -1, true},  {2, 8, true},  {0, 9, true},
                          {0, -9, false}, {0, 4, false}, {0x80, 8, true}};
    SurfacePtr s = fixtures::Fan();
    SurfacePtr cad = fixtures::Fan();
    // Gets the same marks as the fan, yet must yield empty lists while keeping its slot, so that
    // list index and surface index agree.
    cad->m_State = CSurfaceData::kCadNotMeshed;
    ASSERT_EQ(s->m_FaceArray.size(), std::size(cases));
    std::vector<CTriangleData*> expectedFaces;
    std::vector<CVertexData*> expectedNodes;
    for (size_t k = 0; k < std::size(cases); ++k) {
        for (CSurfaceData* surface : {s.get(), cad.get()}) {
            surface->m_FaceArray[k]->m_RegionFlag = cases[k].regionFlag;
            surface->m_FaceArray[k]->m_AttachData = cases[k].attach;
        }
        if (!cases[k].error) continue;
        CTriangleData* f = s->m_FaceArray[k];
        // Compared as vectors, so order counts: faces as in the face array, nodes as their first
        // error face reaches them.
        expectedFaces.push_back(f);
        for (int i = 0; i < 3; ++i)
            if (std::find(expectedNodes.begin(), expectedNodes.end(), f->m_Vertex[i]) ==
                expectedNodes.end())
                expectedNodes.push_back(f->m_Vertex[i]);
    }
    // Stale marks on purpose: if they were taken as "already listed", nodes would go missing. The
    // call must also leave them at 0.
    for (CVertexData* v : s->m_VertexArray) v->m_Flag = 1;
    CArray<CSurfaceData*> surfaces;
    surfaces.Add(s.get());
    surfaces.Add(cad.get());
    COverlapErrorFunction::ErrorFaceLists faces;
    COverlapErrorFunction::ErrorNodeLists nodes;
    COverlapErrorFunction::CreateErrorTriangleVertexArray(surfaces, faces, nodes);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], expectedFaces);
    EXPECT_EQ(nodes[0], expectedNodes);
    EXPECT_TRUE(faces[1].empty() && nodes[1].empty());
    for (CVertexData* v : s->m_VertexArray) EXPECT_EQ(v->m_Flag, 0);
}

// A fan surface and a copy of it, related and paired node for node.
struct PairedFans {
    SurfacePtr a = fixtures::Fan();
    SurfacePtr b = fixtures::Fan();
    CArray<CSurfaceData*> surfaces = Related({a.get(), b.get()});
    COverlapErrorFunction::VertexRecords vertices;
    PairedFans() {
        COverlapErrorFunction::CalculateOverlapeVertexReleation_fix(surfaces, vertices);
    }
    // Reads the 1-based record number left by the relation pass in the constructor. Paired nodes
    // share it, so a number taken on one fan also names the node on the other.
    int Record(CSurfaceData* s, int node) {
        return int(s->m_VertexArray[size_t(node)]->m_AttachData);
    }
    // The six faces around node 0 (the first n of them).
    std::vector<CTriangleData*> Hexagon(CSurfaceData* s, size_t n = 6) {
        return {s->m_FaceArray.begin(), s->m_FaceArray.begin() + long(n)};
    }
};

TEST(FindErrorRegionTriangleBoundaryVertex, WalksOnlyThePartConnectedToTheFirstFace) {
    PairedFans t;
    // The region (2, 1, 7) and (7, 10, 9): two faces that touch only at node 7.
    GHashTable* region = FaceTable({t.a->m_FaceArray[6], t.a->m_FaceArray[8]});
    GHashTable* boundary =
        COverlapErrorFunction::FindErrorRegionTriangleBoundaryVertex(region, t.vertices);
    ASSERT_NE(boundary, nullptr);
    // (2, 1, 7) borders the hexagon along 1-2; its other sides lie on the mesh border.
    EXPECT_EQ(g_hash_table_size(boundary), 2u);
    for (int node : {1, 2})
        EXPECT_TRUE(g_hash_table_contains(boundary, GINT_TO_POINTER(t.Record(t.a.get(), node))));
    // The two region faces touch at node 7, but on the face walked it lies only on mesh-border
    // sides.
    EXPECT_FALSE(g_hash_table_contains(boundary, GINT_TO_POINTER(t.Record(t.a.get(), 7))));
    // Both members of the boundary records are marked.
    EXPECT_EQ(t.b->m_VertexArray[1]->m_Flag, 1);
    EXPECT_EQ(t.b->m_VertexArray[7]->m_Flag, 0);
    g_hash_table_destroy(boundary);
    g_hash_table_destroy(region);
}

TEST(FindErrorRegionTriangleBoundaryVertex, NullForAnEmptyRegionOrAnUnsharedBoundaryNode) {
    PairedFans t;
    GHashTable* empty = FaceTable({});
    EXPECT_EQ(COverlapErrorFunction::FindErrorRegionTriangleBoundaryVertex(empty, t.vertices),
              nullptr);
    g_hash_table_destroy(empty);
    // Node 3 is on the hexagon's border; one such node without its overlap flag voids the whole
    // result, not just its own entry.
    t.a->m_VertexArray[3]->m_OverlapFlag = 0;
    GHashTable* region = FaceTable(t.Hexagon(t.a.get()));
    EXPECT_EQ(COverlapErrorFunction::FindErrorRegionTriangleBoundaryVertex(region, t.vertices),
              nullptr);
    g_hash_table_destroy(region);
}

TEST(FindMatchBoundaryErrorRegion, GrowsToTheMarkedBoundaryOrEmpties) {
    struct Case {
        const char* name;
        size_t givenFaces;  // of the copy's hexagon
        bool extraRecord;   // the boundary set names one record more
        size_t expected;
    };
    for (const Case& c : {Case{"match", 6, false, 6}, Case{"outgrows the faces", 3, false, 0},
                          Case{"other boundary", 6, true, 0}}) {
        SCOPED_TRACE(c.name);
        PairedFans t;
        GHashTable* source = FaceTable(t.Hexagon(t.a.get()));
        GHashTable* boundary =
            COverlapErrorFunction::FindErrorRegionTriangleBoundaryVertex(source, t.vertices);
        ASSERT_NE(boundary, nullptr);
        // The hexagon's border is shared with the outside faces along 1-2 and 3-4.
        EXPECT_EQ(g_hash_table_size(boundary), 4u);
        // Node 9 is not on the hexagon's border, so the set holds five records against a grown
        // border of four.
        if (c.extraRecord) {
            const int other = t.Record(t.a.get(), 9);
            g_hash_table_insert(boundary, GINT_TO_POINTER(other), GINT_TO_POINTER(other));
        }
        std::vector<CTriangleData*> faces = t.Hexagon(t.b.get(), c.givenFaces);
        // All six are flagged even when only three are listed, so the growth can run past the
        // list; the region must then end empty, not partial.
        for (CTriangleData* f : t.Hexagon(t.b.get())) f->m_Flag = 1;
        GHashTable* region = FaceTable({});
        GHashTable* exclude = FaceTable({});
        COverlapErrorFunction::FindMatchBoundaryErrorRegion(nullptr, faces, region, exclude,
                                                            boundary, t.vertices);
        EXPECT_EQ(g_hash_table_size(region), c.expected);
        for (GHashTable* table : {source, boundary, region, exclude}) g_hash_table_destroy(table);
    }
}

}  // namespace
