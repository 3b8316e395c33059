// Node matching between two objects: snapping of close node pairs by their overlap-region
// flags, and the shared-face flags of faces the other object has, through node relations or
// through a box tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "LegacyObjectFixture.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "hostview/HostView.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "trellis/ToolObjects.h"

namespace {

using legacy_test::MakeObject;
using legacy_test::Tri;

// Two objects, A at 0 and B at 1, and a recording host view.
struct Pair {
    // Declared before the array so that it is destroyed after it: the recording view is still in
    // place while the destructor body drops relations and deletes the objects.
    HostViewScope view;
    CArray<CSurfaceData*> objects;
    Pair(CSurfaceData* a, CSurfaceData* b) {
        objects.Add(a);
        objects.Add(b);
    }
    // The pair owns whatever pointers the array holds at the end, including one that
    // MatchByRelations has put back in slot 1. Relations go first, while the object they belong to
    // still exists.
    ~Pair() {
        for (int i = 0; i < objects.GetSize(); ++i) {
            m_DataSurfaceTool.RemoveAllRelation(objects[i]);
            delete objects[i];
        }
    }
    CSurfaceData* A() { return objects[0]; }
    CSurfaceData* B() { return objects[1]; }
    int LogLines() const { return view.view.Count(hostview::MSG_LOG_LINE); }
};

// Corners of a unit square moved by dx along x. Equal indices in Grid(0.0) and Grid(0.01) are
// therefore 0.01 apart, while different corners stay about 1 apart.
std::vector<Vec3f> Grid(double dx) {
    return {Vec3f(dx, 0, 0), Vec3f(1 + dx, 0, 0), Vec3f(dx, 1, 0), Vec3f(1 + dx, 1, 0)};
}

using Snap = std::function<void(Pair&, double size)>;

// Both snapping members behind one signature, so that each expectation below runs against both and
// a difference in behaviour shows up under the member's name.
const std::vector<std::pair<const char*, Snap>>& SnapMembers() {
    static const std::vector<std::pair<const char*, Snap>> members = {
        {"fixed size",
         [](Pair& p, double size) {
             COCCGeometry().MapTwoObjectVerticesFixedSize(p.objects, 0, 1, size);
         }},
        {"size table",
         [](Pair& p, double size) {
             // Every A node has its own entry: the table, not `size`, gives the radius.
             GHashTable* sizes = g_hash_table_new(g_direct_hash, g_direct_equal);
             // The table is created without destroy functions, so the radii allocated here belong
             // to this lambda.
             for (CVertexData* node : p.A()->m_VertexArray)
                 g_hash_table_insert(sizes, node, new double(size));
             // The size 1e-6 is far too small to pair nodes 0.01 apart, so a node that moves
             // proves its table entry was used.
             COCCGeometry().MapTwoObjectVertices(p.objects, 0, 1, 1e-6, sizes);
             // The values must be freed before the table goes, since the table is the only holder
             // of their addresses. Snapping changes positions, not the node pointers that serve as
             // keys.
             for (CVertexData* node : p.A()->m_VertexArray)
                 delete static_cast<double*>(g_hash_table_lookup(sizes, node));
             g_hash_table_destroy(sizes);
         }},
    };
    return members;
}

}  // namespace

TEST(LegacyVertexMatching, SnappingMovesOneNodeOfEachPairByTheFlags) {
    struct Case {
        uint8_t flagB, flagA;
        bool aMoves, bMoves;
        uint8_t flagBAfter, flagAAfter;
    };
    // Flag 1 on one side only makes the other side's node move: B1 A0 moves A to 0.01, B0 A1 moves
    // B to 0. With both 0, B gives way; with both 1, neither moves. All four end with 1 on both
    // nodes. A 2 on B takes the pair out: positions and flags stay as they were.
    const std::vector<Case> cases = {
        {1, 1, false, false, 1, 1}, {1, 0, true, false, 1, 1},  {0, 1, false, true, 1, 1},
        {0, 0, false, true, 1, 1},  {2, 0, false, false, 2, 0},
    };
    for (const auto& [name, snap] : SnapMembers()) {
        for (const Case& c : cases) {
            Pair p(MakeObject(Grid(0.0), {{0, 1, 2}, {1, 3, 2}}, c.flagA),
                   MakeObject(Grid(0.01), {{0, 1, 2}, {1, 3, 2}}, c.flagB));
            // Size 1.0 gives a radius of 0.1, which covers the 0.01 offset but not the next
            // corner, so each node can pair only with its own index.
            snap(p, 1.0);
            for (size_t i = 0; i < 4; ++i) {
                const CVertexData* a = p.A()->m_VertexArray[i];
                const CVertexData* b = p.B()->m_VertexArray[i];
                const std::string where = std::string(name) + " B" + std::to_string(c.flagB) +
                                          " A" + std::to_string(c.flagA);
                // Exact comparison is intended: a moved node takes its partner's coordinates as
                // they are, not a midpoint or a rounded value.
                EXPECT_EQ(a->m_Position.x, Grid(c.aMoves ? 0.01 : 0.0)[i].x) << where;
                EXPECT_EQ(b->m_Position.x, Grid(c.bMoves ? 0.0 : 0.01)[i].x) << where;
                EXPECT_EQ(b->m_OverlapFlag, c.flagBAfter) << where;
                EXPECT_EQ(a->m_OverlapFlag, c.flagAAfter) << where;
            }
        }
    }
}

TEST(LegacyVertexMatching, SnappingPairsOnlyWithinATenthAndTheFirstOfEqualNodes) {
    for (const auto& [name, snap] : SnapMembers()) {
        // Exactly a tenth of the size away: not paired.
        Pair edge(MakeObject({Vec3f(1, 0, 0)}, {}, 0), MakeObject({Vec3f(0, 0, 0)}, {}, 0));
        // A tenth of 10 is 1, the very distance between the two nodes, so the limit itself is
        // excluded.
        snap(edge, 10.0);
        EXPECT_EQ(edge.B()->m_VertexArray[0]->m_Position.x, 0.0) << name;
        EXPECT_EQ(edge.B()->m_VertexArray[0]->m_OverlapFlag, 0) << name;
        // Two A nodes equally near one B node: the lower position is paired.
        Pair tie(MakeObject({Vec3f(0.5, 0, 0), Vec3f(-0.5, 0, 0)}, {}, 0),
                 MakeObject({Vec3f(0, 0, 0)}, {}, 0));
        // With both flags 0 it is B that moves, so its final x tells which A node was chosen. The
        // A node that lost the tie must keep flag 0.
        snap(tie, 10.0);
        EXPECT_EQ(tie.B()->m_VertexArray[0]->m_Position.x, 0.5) << name;
        EXPECT_EQ(tie.A()->m_VertexArray[0]->m_OverlapFlag, 1) << name;
        EXPECT_EQ(tie.A()->m_VertexArray[1]->m_OverlapFlag, 0) << name;
    }
    // The size table's entry, not the size, gives a node's radius.
    Pair local(MakeObject({Vec3f(1.5, 0, 0)}, {}, 0), MakeObject({Vec3f(0, 0, 0)}, {}, 0));
    // The entry 20 gives a radius of 2 and reaches the node at 1.5; the size 1.0 passed below
    // would give only 0.1. The table frees no values, so the address of a local is fine here.
    double twenty = 20.0;
    GHashTable* sizes = g_hash_table_new(g_direct_hash, g_direct_equal);
    g_hash_table_insert(sizes, local.A()->m_VertexArray[0], &twenty);
    COCCGeometry().MapTwoObjectVertices(local.objects, 0, 1, 1.0, sizes);
    g_hash_table_destroy(sizes);
    EXPECT_EQ(local.B()->m_VertexArray[0]->m_Position.x, 1.5);
}

namespace {

// Face matching member: the relations one (B's relations and both node tables built here) or
// the box-tree one.
using Match = std::function<void(Pair&, double size)>;

// The relations are built first and the returned object stored back, so the node tables below are
// filled from the object that is actually matched. The face tables are handed over empty.
void MatchByRelations(Pair& p, double size) {
    p.objects[1] = m_DataSurfaceTool.BuildRelationship(false, p.B(), false);
    CArray<GHashTable*> faces, nodes;
    for (int o = 0; o < 2; ++o) {
        faces.Add(g_hash_table_new(g_direct_hash, g_direct_equal));
        nodes.Add(g_hash_table_new(g_direct_hash, g_direct_equal));
        const auto& vertices = p.objects[o]->m_VertexArray;
        // Maps each node to its position in the vertex array. Position 0 is stored as a null
        // pointer, so a plain lookup cannot tell the first node from an absent one.
        for (size_t i = 0; i < vertices.size(); ++i)
            g_hash_table_insert(nodes[o], vertices[i], GINT_TO_POINTER(static_cast<int>(i)));
    }
    COCCGeometry().MatchTwoObjectVertices(p.objects, faces, nodes, 0, 1, size);
    for (int o = 0; o < 2; ++o) {
        g_hash_table_destroy(faces[o]);
        g_hash_table_destroy(nodes[o]);
    }
}

void MatchByBoxes(Pair& p, double size) {
    COCCGeometry().MatchTwoObjectVerticesGts(p.objects, 0, 1, size);
}

const std::vector<std::pair<const char*, Match>> kMatchMembers = {
    {"relations", MatchByRelations},
    {"box tree", MatchByBoxes},
};

// Both flags must be set; a face with just one of them counts as unmarked.
bool Shared(const CTriangleData* face) {
    return face->m_SharedFace1 == 1 && face->m_SharedFace2 == 1;
}

}  // namespace

TEST(LegacyVertexMatching, FaceMatchingMarksFacesWhoseThreeEdgesTheOtherObjectHas) {
    // A: one triangle p0 p1 p2. B: p0 p1 p2 a little off, with three apexes q0 q1 q2 beyond
    // the edges.
    const std::vector<Vec3f> a = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
    const double e = 0.001;
    const std::vector<Vec3f> b = {Vec3f(e, 0, 0),    Vec3f(1, e, 0), Vec3f(0, 1 + e, 0),
                                  Vec3f(0.5, -1, 0), Vec3f(1, 1, 0), Vec3f(-1, 0.5, 0)};
    struct Case {
        const char* name;
        std::vector<Tri> bFaces;
        std::vector<uint8_t> aFlags;
        double size;
        bool marked;
    };
    // In "three faces" no B face equals A's triangle, but each supplies one of its edges: 0-1, 1-2
    // and 2-0. Dropping the last leaves edge 2-0 without a partner, and the mark fails. In the
    // final case a twentieth of 0.02 is 0.001, the same as the offset e, so the nodes lie right at
    // the limit.
    const std::vector<Case> cases = {
        {"the same face", {{0, 1, 2}}, {1, 1, 1}, 1.0, true},
        {"reversed in B", {{0, 2, 1}}, {1, 1, 1}, 1.0, true},
        {"three faces", {{0, 1, 3}, {1, 2, 4}, {2, 0, 5}}, {1, 1, 1}, 1.0, true},
        {"two edges only", {{0, 1, 3}, {1, 2, 4}}, {1, 1, 1}, 1.0, false},
        {"a node without the flag", {{0, 1, 2}}, {1, 1, 0}, 1.0, false},
        {"nodes beyond a twentieth", {{0, 1, 2}}, {1, 1, 1}, 0.02, false},
    };
    for (const auto& [member, match] : kMatchMembers) {
        for (const Case& c : cases) {
            Pair p(MakeObject(a, {{0, 1, 2}}), MakeObject(b, c.bFaces));
            for (size_t k = 0; k < 3; ++k) p.A()->m_VertexArray[k]->m_OverlapFlag = c.aFlags[k];
            match(p, c.size);
            EXPECT_EQ(Shared(p.A()->m_FaceArray[0]), c.marked) << member << ": " << c.name;
            // Matching works one way: only faces of the first object are marked, even where B
            // holds the same triangle.
            for (const CTriangleData* g : p.B()->m_FaceArray) EXPECT_FALSE(Shared(g));
            EXPECT_EQ(LegacyKdSearch.Tree, nullptr);  // released
        }
    }
}

TEST(LegacyVertexMatching, BadObjectsTablesAndAttachWordsChangeNothing) {
    const std::vector<Vec3f> tri = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
    for (const auto& [member, match] : kMatchMembers) {
        // B without nodes.
        Pair empty(MakeObject(tri, {{0, 1, 2}}), MakeObject({}, {}));
        match(empty, 1.0);
        EXPECT_FALSE(Shared(empty.A()->m_FaceArray[0])) << member;
    }
    // An attach word past the node vector, or naming another node: the face is left alone.
    Pair stale(MakeObject(tri, {{0, 1, 2}}), MakeObject(tri, {{0, 1, 2}}));
    // Node 1's word has to be its own position, 1. The value 0 is within the vector but names node
    // 0; 1 << 40 is past the end, and would also turn into 0 if cut to 32 bits.
    for (int64_t word : {int64_t{1} << 40, int64_t{0}}) {
        stale.A()->m_VertexArray[1]->m_AttachData = word;
        MatchByBoxes(stale, 1.0);
        EXPECT_FALSE(Shared(stale.A()->m_FaceArray[0])) << word;
    }
    // Restoring the right word on the same pair brings the mark, which shows that the word alone
    // held it back before.
    stale.A()->m_VertexArray[1]->m_AttachData = 1;
    MatchByBoxes(stale, 1.0);
    EXPECT_TRUE(Shared(stale.A()->m_FaceArray[0]));

    // A missing node table, or an object outside the array: logged, nothing changed.
    Pair missing(MakeObject(tri, {{0, 1, 2}}), MakeObject(tri, {{0, 1, 2}}));
    // An empty array, so neither object has a face or node table. The next two calls use object
    // indices 2 and -1, just outside a pair's range of 0 to 1.
    CArray<GHashTable*> none;
    COCCGeometry().MatchTwoObjectVertices(missing.objects, none, none, 0, 1, 1.0);
    COCCGeometry().MatchTwoObjectVerticesGts(missing.objects, 0, 2, 1.0);
    COCCGeometry().MapTwoObjectVerticesFixedSize(missing.objects, -1, 1, 1.0);
    EXPECT_FALSE(Shared(missing.A()->m_FaceArray[0]));
    // Three rejected calls, three log lines in all.
    EXPECT_EQ(missing.LogLines(), 3);
}
