// Pieces of the second-variant junction connector: the hole mesh size and the layer size, the
// checkpoint that takes a stopped connector back out of the solid, the weld after the sliver
// collapse, the end discs in the connector's ring sense, the index of section edges by their
// pair of ends, the radial placement of the deeper restrict-point layers, and the hole face
// made to meet the ring stitching on its rim points.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopExp_Explorer.hxx>
#include <array>
#include <cmath>
#include <gp_Pnt.hxx>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "../channelmesh/ChannelSolidFixture.h"
#include "connectors/internal/JunctionConnector2.h"
#include "corvane/SurfaceData.h"
#include "trellis/CellVolume.h"

namespace geoweave_test {
namespace {

using namespace connectors_internal;

TopoDS_Shape Segment(gp_Pnt a, gp_Pnt b) { return BRepBuilderAPI_MakeEdge(a, b).Edge(); }

// The element size of the hole face is half a ring segment measured with the stage's own
// 2 pi (6.2831852), and the layer size is the integer quotient of the restrict points.
TEST(JunctionConnector2Sizes, HoleMeshSizeAndPointsPerLayer) {
    EXPECT_NEAR(JunctionHoleMeshSize(2.0, 12), 0.5235988, 5e-8);
    EXPECT_DOUBLE_EQ(JunctionHoleMeshSize(2.0, 12), 2.0 * 6.2831852 / 12.0 * 0.5);
    EXPECT_NE(JunctionHoleMeshSize(2.0, 12), 2.0 * 2.0 * M_PI / 12.0 * 0.5);
    EXPECT_DOUBLE_EQ(JunctionHoleMeshSize(5.0, 6), 5.0 * 6.2831852 / 6.0 * 0.5);

    const struct {
        int points, layers, perLayer;
    } cases[] = {{24, 4, 6}, {25, 4, 6}, {27, 4, 6}, {7, 1, 7}, {3, 4, 0}, {0, 4, 0}, {5, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RestrictPointsPerLayer(c.points, c.layers), c.perLayer)
            << c.points << " points, " << c.layers << " layers";
}

class JunctionConnector2StagesTest : public ChannelSolidTest {
protected:
    /// Nodes 0..n-1 at (i, 0, 0), and one prism and one tetrahedron on them.
    void SeedSolid(int n) {
        for (int i = 0; i < n; ++i) Solid().m_VertexDataVector->emplace_back(i, 0, 0);
        Solid().m_PrismDataVector->emplace_back();
        Solid().m_TetrahedralDataVector->emplace_back();
        Solid().m_VertexDataVectorCount = n;
        Solid().m_PrismCount = Solid().m_TetrahedralCount = 1;
    }
    /// Appends what a connector appends: nodes, cells of every kind, and moves node `moved`.
    static void Grow(int moved) {
        Solid().m_VertexDataVector->emplace_back(9, 9, 9);
        Solid().m_HexahedralDataVector->emplace_back();
        Solid().m_PrismDataVector->emplace_back();
        Solid().m_PyramidDataVector->emplace_back();
        Solid().m_TetrahedralDataVector->emplace_back();
        (*Solid().m_VertexDataVector)[static_cast<size_t>(moved)].setValue(7, 7, 7);
        Solid().m_VertexDataVectorCount = Nodes();
        Solid().m_HexahedralCount = Hexahedra();
        Solid().m_PrismCount = Prisms();
        Solid().m_PyramidCount = static_cast<int32_t>(Solid().m_PyramidDataVector->size());
        Solid().m_TetrahedralCount = static_cast<int32_t>(Solid().m_TetrahedralDataVector->size());
    }
    static size_t CellCount() {
        const CSolidDataNew& s = Solid();
        return s.m_HexahedralDataVector->size() + s.m_PrismDataVector->size() +
               s.m_PyramidDataVector->size() + s.m_TetrahedralDataVector->size();
    }
};

// Restored (explicitly, or by leaving the scope without commit, an exception included), the
// solid has its old lengths, used counts equal to them and the kept nodes where they were;
// committed, it keeps what was appended.
TEST_F(JunctionConnector2StagesTest, CheckpointTakesBackNodesCellsAndMovedNodes) {
    enum class Way { kRestore, kScopeExit, kThrow, kCommit };
    for (const Way way : {Way::kRestore, Way::kScopeExit, Way::kThrow, Way::kCommit}) {
        SCOPED_TRACE(static_cast<int>(way));
        TearDown();
        SetUp();
        SeedSolid(4);
        try {
            SolidCheckpoint checkpoint(Solid(), {2, 2, 17, -1});
            EXPECT_EQ(checkpoint.Nodes(), 4);
            Grow(2);
            if (way == Way::kRestore) checkpoint.Restore();
            if (way == Way::kThrow) throw std::runtime_error("stage stopped");
            if (way == Way::kCommit) checkpoint.Commit();
        } catch (const std::runtime_error&) {
        }
        const bool kept = way == Way::kCommit;
        EXPECT_EQ(Nodes(), kept ? 5 : 4);
        EXPECT_EQ(CellCount(), kept ? 6u : 2u);
        EXPECT_EQ((*Solid().m_VertexDataVector)[2].x, kept ? 7.0 : 2.0);
        EXPECT_EQ(Solid().m_VertexDataVectorCount, Nodes());
        EXPECT_EQ(Solid().m_PrismCount, kept ? 2 : 1);
        EXPECT_EQ(Solid().m_TetrahedralCount, kept ? 2 : 1);
        EXPECT_EQ(Solid().m_HexahedralCount, kept ? 1 : 0);
    }
}

// A strip of three prism columns over the triangles (0 1 2), (1 3 2), (2 3 4) of a layer,
// the layer below at z = -1, after the collapse moved node 3 (and its copy below) onto node 1:
// the middle column is flat and goes, the last one names node 1 (and its copy) in place of 3,
// as do the layer lists; the first prism, made before the connector, and a prism whose side
// edge alone is shrunk (bottom node 4 under 4) stay as they were.
TEST_F(JunctionConnector2StagesTest, WeldsCollapsedNodesAndDropsTheFlatPrisms) {
    std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
    const Vec3f layer[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int z = 0; z > -2; --z)
        for (const Vec3f& p : layer) nodes.emplace_back(p.x, p.y, z);
    nodes.emplace_back(1, 1, 0);  // node 10: at node 4's place
    const auto prism = [](std::array<int, 6> n) {
        CPrismDataNew cell;
        for (int c = 0; c < 6; ++c) cell.m_NodeIndex[c] = n[size_t(c)];
        return cell;
    };
    std::vector<CPrismDataNew>& prisms = *Solid().m_PrismDataVector;
    prisms = {prism({1, 3, 2, 6, 8, 7}), prism({0, 1, 2, 5, 6, 7}), prism({1, 3, 2, 6, 8, 7}),
              prism({2, 3, 4, 7, 8, 9}), prism({2, 3, 4, 7, 8, 10})};
    std::vector<std::vector<int>> layers = {{0, 1, 2, 2, 3, 4}, {5, 6, 7, 7, 8, 9}};
    EXPECT_EQ(WeldCollapsedPrisms(Solid(), 1, layers), 1);
    ASSERT_EQ(prisms.size(), 4u);
    EXPECT_EQ(Solid().m_PrismCount, 4);
    const auto named = [&](size_t c) {
        return std::vector<int>(prisms[c].m_NodeIndex, prisms[c].m_NodeIndex + 6);
    };
    EXPECT_EQ(named(0), (std::vector<int>{1, 3, 2, 6, 8, 7}));
    EXPECT_EQ(named(1), (std::vector<int>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(named(2), (std::vector<int>{2, 1, 4, 7, 6, 9}));
    EXPECT_EQ(named(3), (std::vector<int>{2, 1, 4, 7, 6, 10}));
    EXPECT_EQ(layers, (std::vector<std::vector<int>>{{0, 1, 2, 2, 1, 4}, {5, 6, 7, 7, 6, 9}}));
    // Nothing flat: nothing changes.
    EXPECT_EQ(WeldCollapsedPrisms(Solid(), 1, layers), 0);
    EXPECT_EQ(prisms.size(), 4u);
}

// The collapse filter on one connector prism (the solid's first prism was made before the
// connector and is not the filter's): a move that takes a top corner through the bottom is
// refused; one that puts two corners of a triangle at one place (the weld drops that prism)
// or keeps the prism positive is taken, as is a move of nodes no connector prism names.
TEST_F(JunctionConnector2StagesTest, TheCollapseFilterRefusesAMoveThatTurnsAPrismInsideOut) {
    std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
    nodes = {{0, 0, 0}, {1, 0, 0},  {0, 1, 0},       {0, 0, 1}, {1, 0, 1},
             {0, 1, 1}, {0, 0, -4}, {0.2f, 0.2f, 2}, {5, 5, 5}};
    CPrismDataNew cell;
    for (int c = 0; c < 6; ++c) cell.m_NodeIndex[c] = c;
    Vec3f corners[6];
    for (int c = 0; c < 6; ++c) corners[c] = nodes[size_t(c)];
    if (!(trellis::TableCellVolume(corners, 6) > 0)) {
        std::swap(cell.m_NodeIndex[1], cell.m_NodeIndex[2]);
        std::swap(cell.m_NodeIndex[4], cell.m_NodeIndex[5]);
    }
    CPrismDataNew before = cell;
    before.m_NodeIndex[3] = 8;
    *Solid().m_PrismDataVector = {before, cell};
    const auto allowed = CollapseKeepsPrismsPositive(Solid(), 1);
    ASSERT_TRUE(allowed);
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> moves;
        bool taken;
    } cases[] = {
        {"a top corner through the bottom", {{3, 6}}, false},
        {"the same among other moves", {{7, 7}, {3, 6}}, false},
        {"two top corners at one place", {{4, 3}}, true},
        {"a top corner higher", {{3, 7}}, true},
        {"a node no connector prism names", {{8, 6}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(allowed(c.moves), c.taken) << c.what;
}

// A start end's rings run the other way round (position t takes R - t, position 0 and the
// centre stay), an end end's disc is used as it is; a disc of another layout gives none.
TEST_F(JunctionConnector2StagesTest, EndDiscInTheConnectorsRingSense) {
    Line(Vec3f(0, 0, 0), Vec3f(40, 0, 0), 5, 5);
    Work();
    int layers = 2;
    builder.SetLayerCount(layers);
    // Two rings of six and the centre: 0..5, 10..15, 99.
    std::vector<int> disc = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 99};
    const struct {
        const char* name;
        int code;
        std::vector<int> stored, expected;
    } cases[] = {
        {"start end", 0, disc, {0, 5, 4, 3, 2, 1, 10, 15, 14, 13, 12, 11, 99}},
        {"end end", 1, disc, disc},
        {"disc one node short", 0, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15}, {}},
        {"no disc", 1, {}, {}},
        {"no such line", 2, disc, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& stored = WorkingVolumeLineTable[0].EndRingNodeIds[c.code % 2];
        stored = c.stored.empty() ? nullptr : std::make_shared<std::vector<int>>(c.stored);
        EXPECT_EQ(ConnectorEndDisc(builder, c.code), c.expected);
    }
}

// Pairs i < j and every end's closing arc are indexed, each edge once under the pair that
// first named it; the mirrored entries (j, i) and shapes that are not edges add nothing.
TEST(JunctionConnector2SectionEdges, IndexedOncePerPairWithItsOwners) {
    const TopoDS_Shape e01 = Segment(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0));
    const TopoDS_Shape e02 = Segment(gp_Pnt(0, 0, 0), gp_Pnt(0, 1, 0));
    const TopoDS_Shape e12 = Segment(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 1));
    const TopoDS_Shape arc1 = Segment(gp_Pnt(1, 1, 0), gp_Pnt(1, 1, 1));
    const TopoDS_Shape lone = Segment(gp_Pnt(2, 2, 0), gp_Pnt(2, 2, 1));
    const TopoDS_Shape notEdge = BRepBuilderAPI_MakeVertex(gp_Pnt(5, 5, 5)).Vertex();
    // Three ends, four groups each (group 3 the closing arc).
    const std::vector<std::vector<std::vector<TopoDS_Shape>>> groups = {
        {{}, {e01}, {e02, notEdge}, {}},
        {{e01, lone}, {}, {e12}, {arc1}},
        {{e02}, {e12}, {}, {}},
    };
    const SectionEdgeIndex index = IndexSectionEdges(groups);
    ASSERT_EQ(index.edges.Extent(), 4);
    const std::vector<std::pair<TopoDS_Shape, std::pair<int, int>>> expected = {
        {e01, {0, 1}}, {e02, {0, 2}}, {e12, {1, 2}}, {arc1, {1, 3}}};
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(index.edges(static_cast<int>(k) + 1).IsSame(expected[k].first));
        EXPECT_EQ(index.owners[k], expected[k].second);
    }
    EXPECT_EQ(index.edges.FindIndex(lone), 0);
    int inCompound = 0;
    for (TopExp_Explorer e(index.compound, TopAbs_EDGE); e.More(); e.Next()) ++inCompound;
    EXPECT_EQ(inCompound, 4);
}

// The deeper layers of a restrict point go out from the partner end's axis along the way to
// the point: node v + l q at X + r s_l unit(Pv - X). The partner is the other end of the
// nearest section line; a closing arc names no partner, a point on the axis has no way out,
// a point nearest a line's end vertex is not inside a line, and a single layer has no deeper
// nodes: those keep their places. A node listed twice is placed once.
TEST_F(JunctionConnector2StagesTest, DeeperLayersGoOutFromThePartnersAxis) {
    const double r = 5.0;
    // Ends 0 (+x), 1 (+y), 2 (-x - y); end count 3, so group 3 is a closing arc.
    const std::vector<gp_Vec> directions = {gp_Vec(1, 0, 0), gp_Vec(0, 1, 0),
                                            gp_Vec(-1, -1, 0).Normalized()};
    const TopoDS_Shape between01 = Segment(gp_Pnt(3, 3, -5), gp_Pnt(3, 3, 5));
    const TopoDS_Shape throughAxis = Segment(gp_Pnt(-1, 3, 0), gp_Pnt(1, 3, 0));
    const TopoDS_Shape arc0 = Segment(gp_Pnt(3, -3, -5), gp_Pnt(3, -3, 5));
    const std::vector<double> steps = {1.0, 0.8, 0.5};
    const struct {
        const char* name;
        std::vector<std::vector<std::vector<TopoDS_Shape>>> groups;
        int end;
        gp_Pnt pv;
        std::vector<double> steps;
        bool moved;
        gp_Pnt x;  ///< the foot on the partner's axis
    } cases[] = {
        {"end 0 goes out from end 1's axis",
         {{{}, {between01}, {}, {}}, {}, {}},
         0,
         gp_Pnt(3, 3, 0),
         steps,
         true,
         gp_Pnt(0, 3, 0)},
        {"end 1 goes out from end 0's axis",
         {{{}, {between01}, {}, {}}, {}, {}},
         1,
         gp_Pnt(3, 3, 0),
         steps,
         true,
         gp_Pnt(3, 0, 0)},
        {"closing arc", {{{}, {}, {}, {arc0}}, {}, {}}, 0, gp_Pnt(3, -3, 0), steps, false, {}},
        {"on the partner's axis",
         {{{}, {throughAxis}, {}, {}}, {}, {}},
         0,
         gp_Pnt(0, 3, 0),
         steps,
         false,
         {}},
        {"nearest the line's end vertex",
         {{{}, {between01}, {}, {}}, {}, {}},
         0,
         gp_Pnt(3, 3, 9),
         steps,
         false,
         {}},
        {"one layer", {{{}, {between01}, {}, {}}, {}, {}}, 0, gp_Pnt(3, 3, 0), {1.0}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Two filler nodes, then point v = 2 and its deeper layers at v + 2 q, v + 4 ... with
        // q = 2 (layer-major, a second restrict point between).
        const int q = 2, v = 2;
        for (int i = 0; i < v; ++i) Solid().m_VertexDataVector->emplace_back(-9, -9, -9);
        for (size_t l = 0; l < steps.size(); ++l) {
            Solid().m_VertexDataVector->emplace_back(c.pv.X(), c.pv.Y(), c.pv.Z());
            Solid().m_VertexDataVector->emplace_back(1, 1, 1);
        }
        const std::vector<Vec3f> before = *Solid().m_VertexDataVector;
        RadialPlacement placement;
        placement.centre = gp_Pnt(0, 0, 0);
        placement.radius = r;
        placement.directions = directions;
        placement.steps = c.steps;
        placement.pointsPerLayer = q;
        placement.axisLength = 10 * r;
        const int placed = PlaceDeeperRestrictLayers(IndexSectionEdges(c.groups), c.end, placement,
                                                     {v, v}, Solid());
        EXPECT_EQ(placed, c.moved ? 1 : 0);
        const std::vector<Vec3f>& after = *Solid().m_VertexDataVector;
        for (size_t i = 0; i < after.size(); ++i) {
            const int l = static_cast<int>(i) - v;
            const bool deeper = c.moved && l > 0 && l % q == 0;
            if (!deeper) {
                EXPECT_EQ(after[i].distance(before[i]), 0.0) << "node " << i;
                continue;
            }
            const gp_Vec u = gp_Vec(c.x, c.pv).Normalized();
            const gp_Pnt want = c.x.Translated(u * (r * c.steps[static_cast<size_t>(l / q)]));
            EXPECT_NEAR(after[i].distance(Vec3f(want.X(), want.Y(), want.Z())), 0.0, 1e-9)
                << "node " << i;
        }
    }
}

// A square of rim corners A(0,0) B(4,0) C(4,3) D(0,3) fanned about an inner node E, with the
// bottom side A-B split at the extra nodes `bottom` (the mesher's own, not rim points).
enum : int { kA, kB, kC, kD, kE };
RimMesh SquareFan(const std::vector<Vec3f>& bottom, const Vec3f& inner = Vec3f(2, 1.5, 0)) {
    RimMesh mesh;
    mesh.nodes = {Vec3f(0, 0, 0), Vec3f(4, 0, 0), Vec3f(4, 3, 0), Vec3f(0, 3, 0), inner};
    std::vector<int> side = {kA};
    for (const Vec3f& p : bottom) {
        side.push_back(static_cast<int>(mesh.nodes.size()));
        mesh.nodes.push_back(p);
    }
    side.push_back(kB);
    for (size_t i = 0; i + 1 < side.size(); ++i)
        mesh.triangles.push_back({side[i], side[i + 1], kE});
    mesh.triangles.push_back({kB, kC, kE});
    mesh.triangles.push_back({kC, kD, kE});
    mesh.triangles.push_back({kD, kA, kE});
    return mesh;
}

std::vector<char> RimFlags(const RimMesh& mesh) {
    std::vector<char> rim(mesh.nodes.size(), 0);
    for (int n : {kA, kB, kC, kD}) rim[size_t(n)] = 1;
    return rim;
}

// The nodes on the mesh's boundary edges (edges of one triangle).
std::set<int> BoundaryNodes(const RimMesh& mesh) {
    std::map<std::pair<int, int>, int> uses;
    for (const auto& t : mesh.triangles)
        for (int i = 0; i < 3; ++i) {
            const int a = t[size_t(i)], b = t[size_t((i + 1) % 3)];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::set<int> nodes;
    for (const auto& [edge, count] : uses)
        if (count == 1) nodes.insert({edge.first, edge.second});
    return nodes;
}

// Every triangle keeps the square's side (+z) and has area.
void ExpectFacingUp(const RimMesh& mesh) {
    for (const auto& t : mesh.triangles) {
        const Vec3f &p = mesh.nodes[size_t(t[0])], &q = mesh.nodes[size_t(t[1])],
                    &r = mesh.nodes[size_t(t[2])];
        EXPECT_GT((q - p).cross(r - p).z, 0.0) << t[0] << " " << t[1] << " " << t[2];
    }
}

// Extra nodes on the rim (one, a chain of two, one just inside the side) are merged into the
// rim corners: the boundary is the rim alone and no triangle turns over. A mesh whose
// boundary is the rim already, with a triangle that names a node twice, loses only that one.
TEST(JunctionConnector2Rim, ExtraRimNodesAreMergedIntoTheirNeighbours) {
    const struct {
        const char* name;
        std::vector<Vec3f> bottom;
        size_t triangles;  ///< after the merge
    } cases[] = {
        {"one node on the side", {Vec3f(2, 0, 0)}, 4},
        {"two nodes on the side", {Vec3f(1, 0, 0), Vec3f(3, 0, 0)}, 4},
        {"a node just inside the side", {Vec3f(1.5, 0.05, 0)}, 4},
        {"no extra node", {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RimMesh mesh = SquareFan(c.bottom);
        if (c.bottom.empty()) mesh.triangles.push_back({kA, kA, kE});
        ASSERT_TRUE(MergeExtraRimNodes(mesh, RimFlags(mesh)));
        EXPECT_EQ(BoundaryNodes(mesh), (std::set<int>{kA, kB, kC, kD}));
        EXPECT_EQ(mesh.triangles.size(), c.triangles);
        ExpectFacingUp(mesh);
    }
}

// An extra node below the side with the inner node between it and the side: merged into
// either corner, the triangle over the side would turn over, so the merge is refused.
TEST(JunctionConnector2Rim, AMergeThatTurnsATriangleOverIsRefused) {
    RimMesh mesh = SquareFan({Vec3f(2, -1, 0)}, Vec3f(2, -0.5, 0));
    ExpectFacingUp(mesh);
    EXPECT_FALSE(MergeExtraRimNodes(mesh, RimFlags(mesh)));
    ExpectFacingUp(mesh);
}

// On a surface: the rim points claim their nearest nodes and the new surface holds the
// rim corners and the inner node only; a rim point with no node of its own gives null.
TEST(JunctionConnector2Rim, ConformedSurfaceKeepsTheRimPoints) {
    const RimMesh plain = SquareFan({Vec3f(2, 0, 0)});
    SurfaceDataPtr surface(new CSurfaceData());
    std::vector<CVertexData*> vertices;
    for (const Vec3f& p : plain.nodes) {
        vertices.push_back(new CVertexData(p));
        surface->m_VertexArray.push_back(vertices.back());
    }
    for (const auto& t : plain.triangles) {
        auto* face = new CTriangleData();
        for (int c = 0; c < 3; ++c) face->m_Vertex[c] = vertices[size_t(t[size_t(c)])];
        surface->m_FaceArray.push_back(face);
    }
    surface->UpdateHashTable();
    const std::vector<gp_Pnt> rim = {gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0), gp_Pnt(4, 3, 0),
                                     gp_Pnt(0, 3, 0)};
    SurfaceDataPtr conformed(ConformHoleRim(*surface, rim, 1.0));
    ASSERT_NE(conformed, nullptr);
    EXPECT_EQ(conformed->m_FaceArray.size(), 4u);
    ASSERT_EQ(conformed->m_VertexArray.size(), 5u);
    for (const CVertexData* v : conformed->m_VertexArray)
        EXPECT_GT(v->m_Position.distance(Vec3f(2, 0, 0)), 0.5);

    // Two rim points nearest one node: the layers could not tell them apart.
    const std::vector<gp_Pnt> crowded = {gp_Pnt(0, 0, 0), gp_Pnt(0.1, 0, 0)};
    EXPECT_EQ(SurfaceDataPtr(ConformHoleRim(*surface, crowded, 1.0)), nullptr);
}

}  // namespace
}  // namespace geoweave_test
