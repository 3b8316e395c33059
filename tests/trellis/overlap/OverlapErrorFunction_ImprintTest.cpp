/*
 * Checks that edges of one surface are imprinted into a nearby one, and that calls with nothing to
 * do leave the geometry alone. The first tests pass a table of source edges and a target index;
 * the cavity tests pass two surface indices and start from a box whose faces are all marked as
 * overlapping. Results are read from nodes at known positions, from geometry copied before the
 * call, and from messages caught by a host view set up beforehand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "OverlapFixtures.h"
#include "common/HostViewScope.h"

namespace {

using fixtures::CheckRelations;
using fixtures::MakeSurface;
using fixtures::SurfacePtr;
using namespace overlap_fixtures;

// The square [-0.5, 1.5]^2 in z = 0, two triangles.
SurfacePtr Floor(double z = 0.0) {
    // Reaches 0.5 past the unit box on each side. The box corners (0, 0) and (1, 1) fall on the
    // diagonal, (1, 0) and (0, 1) inside a face, so both kinds of insertion occur.
    return MakeSurface({{-0.5, -0.5, z}, {1.5, -0.5, z}, {1.5, 1.5, z}, {-0.5, 1.5, z}},
                       {{0, 1, 2}, {0, 2, 3}});
}

// Compares z as well, so a node 0.005 below the point does not count.
bool HasNodeAt(CSurfaceData* s, const Vec3f& p) {
    for (CVertexData* v : s->m_VertexArray)
        if ((v->m_Position - p).length() <= 1e-9) return true;
    return false;
}

}  // namespace

TEST(ImprintEdgeSections, APairOfEdgesExactlyAtTheDistanceIsNotInserted) {
    // The source edge runs at height 0.125 over the target's diagonal (crossing it at
    // (0.5, 0.5)); the diagonal is the only target edge near it.
    for (const double distance : {0.125, 0.126}) {
        // 0.125 is exact in binary, so the first round really tests equality: the limit is strict
        // and only 0.126 inserts.
        SCOPED_TRACE(distance);
        SurfacePtr target = Floor();
        // The edge's ends stay 0.2 inside the floor's border; with the height of 0.125 that is
        // about 0.236, beyond both distances.
        SurfacePtr source =
            MakeSurface({{1.3, -0.3, 0.125}, {-0.3, 1.3, 0.125}, {0.5, 0.5, 1}}, {{0, 1, 2}});
        CArray<CSurfaceData*> surfaces = Related({target.get(), source.get()});
        CEdgeData* e =
            m_DataEdgeTool.FindConnectEdge(source->m_VertexArray[0], source->m_VertexArray[1]);
        GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
        g_hash_table_insert(table, e, source.get());
        const size_t targetNodes = target->m_VertexArray.size();
        const size_t sourceNodes = source->m_VertexArray.size();
        CUndo_CSurfaceData undo;
        const int index = 0;
        COverlapErrorFunction::OverlapFunction_InsertNearEdgePointAndEdge(
            surfaces, table, index, distance, true, true, nullptr, false, &undo, false);
        const bool inserted = distance > 0.125;
        // The crossing splits both edges, so each surface gains exactly one node.
        EXPECT_EQ(target->m_VertexArray.size(), targetNodes + (inserted ? 1 : 0));
        EXPECT_EQ(source->m_VertexArray.size(), sourceNodes + (inserted ? 1 : 0));
        EXPECT_EQ(HasNodeAt(target.get(), {0.5, 0.5, 0}), inserted);
        // Keeping the target: the source's new node comes down onto the target's.
        EXPECT_EQ(HasNodeAt(source.get(), {0.5, 0.5, 0}), inserted);
        EXPECT_EQ(CheckRelations(target.get()), "");
        EXPECT_EQ(CheckRelations(source.get()), "");
        g_hash_table_destroy(table);
    }
}

TEST(ImprintEdgeSections, ATargetIndexOutsideTheArrayChangesNothingAndSaysSo) {
    SurfacePtr target = Floor();
    CArray<CSurfaceData*> surfaces = Related({target.get()});
    GHashTable* table = g_hash_table_new(g_direct_hash, g_direct_equal);
    const Geometry before = GeometryOf(target.get());
    HostViewScope host;
    // With one surface, 1 is the first index past the end. Neither call is given a view, yet each
    // logs one line to the scope's view.
    const int outside = 1;
    COverlapErrorFunction::OverlapFunction_InsertAllEdgePoint(surfaces, table, outside, false,
                                                              false, nullptr, true, nullptr, false);
    COverlapErrorFunction::OverlapFunction_InsertNearEdgePointAndEdge(
        surfaces, table, outside, 1.0, false, false, nullptr, true, nullptr, false);
    EXPECT_EQ(GeometryOf(target.get()), before);
    EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), 2);
    g_hash_table_destroy(table);
}

namespace {

// The unit box with every face in error, over a floor 0.005 below it; with `third`, a second
// floor 0.001 below it, nearer than the first.
struct Cavity {
    SurfacePtr box = UnitBox({0, 0, 0});
    SurfacePtr floor = Floor(-0.005);
    SurfacePtr nearer = Floor(-0.001);
    CArray<CSurfaceData*> surfaces;
    // The box is index 0, the floor 1 and the nearer floor 2. The array holds bare pointers, so
    // the struct must keep its surfaces alive while it is used.
    explicit Cavity(bool third) {
        surfaces = third ? Related({box.get(), floor.get(), nearer.get()})
                         : Related({box.get(), floor.get()});
        MarkOverlap(box->m_FaceArray);
    }
};

}  // namespace

TEST(ProjectEdgeToCavity, TheBoxsBottomEdgesAreImprintedIntoTheNearestSurfaceOnly) {
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third);
        Cavity c(third);
        const Geometry before = GeometryOf(c.floor.get());
        CUndo_CSurfaceData undo;
        // Both rounds name the floor as target. The gaps of 0.005 and 0.001 are both under 0.05,
        // so in the second round it is the nearer surface that keeps the floor unchanged.
        COverlapErrorFunction::ProjectEdgeToCavity(c.surfaces, 0, 1, 60.0, 0.05, nullptr, &undo);
        if (third) {
            EXPECT_EQ(GeometryOf(c.floor.get()), before);
            continue;
        }
        // The corners are at z = 0 while the floor lies at -0.005, so this holds only if the
        // floor's new nodes take the box's height.
        for (const Vec3f corner : {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(1, 1, 0)})
            EXPECT_TRUE(HasNodeAt(c.floor.get(), corner));
        EXPECT_EQ(CheckRelations(c.floor.get()), "");
        EXPECT_FALSE(undo.m_StepArray.empty());
    }
}

TEST(ProjectEdgeToCavity, ASelfPairAHiddenOrUnmeshedSurfaceOrABadIndexDoesNothing) {
    struct Case {
        const char* name;
        int source, target;
        int hide;  // index of a hidden surface, -1 none
        int unmeshed;
    };
    const Case cases[] = {
        {"self pair", 1, 1, -1, -1},      {"hidden target", 0, 1, 1, -1},
        {"hidden source", 0, 1, 0, -1},   {"unmeshed target", 0, 1, -1, 1},
        {"unmeshed source", 0, 1, -1, 0}, {"index outside", 0, 2, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Built afresh for each case. The pair (0, 1) does imprint when visible and meshed, as the
        // test above shows, so each case fails for its own reason.
        Cavity c(false);
        if (k.hide >= 0) c.surfaces[k.hide]->m_bVisible = 0;
        if (k.unmeshed >= 0) c.surfaces[k.unmeshed]->m_State = CSurfaceData::kCadNotMeshed;
        const Geometry box = GeometryOf(c.box.get()), floor = GeometryOf(c.floor.get());
        HostViewScope host;
        CUndo_CSurfaceData undo;
        COverlapErrorFunction::ProjectEdgeToCavity(c.surfaces, k.source, k.target, 60.0, 0.05,
                                                   nullptr, &undo);
        EXPECT_EQ(GeometryOf(c.box.get()), box);
        EXPECT_EQ(GeometryOf(c.floor.get()), floor);
        EXPECT_TRUE(undo.m_StepArray.empty());
        // Index 2 is out of range for two surfaces and is the one case that logs; the others are
        // skipped quietly.
        EXPECT_EQ(host.view.Count(hostview::MSG_LOG_LINE), k.target == 2 ? 1 : 0);
    }
}

// A surface paired with itself takes no part: not even its face normals are computed anew.
TEST(ProjectEdgeToCavity, ASelfPairLeavesEvenTheSourcesFaceNormalsAlone) {
    Cavity c(false);
    CTriangleData* face = c.box->m_FaceArray[0];
    // Not of unit length, so a recomputed unit normal could not equal it.
    face->m_Normal = Vec3f(9, 9, 9);
    CUndo_CSurfaceData undo;
    COverlapErrorFunction::ProjectEdgeToCavity(c.surfaces, 0, 0, 60.0, 0.05, nullptr, &undo);
    EXPECT_EQ(face->m_Normal, Vec3f(9, 9, 9));
    EXPECT_TRUE(undo.m_StepArray.empty());
}

TEST(ProjectEdgeToCavity, TheDriverStepRangesOverTheOrderedPairsAndDoesNothingWithOneSurface) {
    SurfacePtr box = UnitBox({0, 0, 0});
    CArray<CSurfaceData*> surfaces = Related({box.get()});
    HostViewScope host;
    const Geometry before = GeometryOf(box.get());
    COverlapErrorFunction::AutoProjectFeatureEdgeToCavity(surfaces, 60.0, 0.05, &host.view,
                                                          nullptr);
    // One pair (the surface with itself): its one step fills the bar (a step per percent).
    ASSERT_EQ(host.view.Count(hostview::MSG_PROGRESS_START), 1);
    // Reading message 0 also requires the title to be sent before the first progress step.
    EXPECT_EQ(host.view.Messages()[0].text,
              CString::FromUtf8("Auto project the feature edge to cavity ..."));
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 100);
    EXPECT_EQ(GeometryOf(box.get()), before);
}
