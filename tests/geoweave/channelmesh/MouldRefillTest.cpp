// Refilling carved regions: the cap of a section loop, the tetrahedra taking over the
// interface nodes, and groups whose refill fails keeping their cells.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

#include "../../common/HostViewScope.h"
#include "MouldFixture.h"
#include "channelmesh/internal/MouldSection.h"
#include "common/VolumeMeshCheck.h"
#include "trellis/LXPolishParameter.h"
#include "trellis/SolidDataNewImplement.h"

using namespace channelmesh_internal;
using namespace solidfix;

namespace {

// A 3 x 3 x 4 grid of hexahedra of side 1 whose third layer straddles the block's face z = 2.5,
// carved as the join does it; the block is [-5, 5]^2 x [-5, 2.5].
struct CarvedGrid {
    SolidPtr grid;
    fixtures::SurfacePtr mould = mouldfix::Box({-5, -5, -5}, {5, 5, 2.5});
    std::vector<CarvedGroup> carved;
    std::vector<int32_t> interfaceNodes;
    GHashTable* kept = g_hash_table_new(g_direct_hash, g_direct_equal);

    CarvedGrid() {
        // Node planes lie at z = 0.3, 1.3, 2.3, 3.3 and 4.3, so the plane z = 2.5 cuts only the
        // nine cells of the third layer, 0.2 above their lower nodes. Elsewhere the block reaches
        // well past the grid, so no other face of it is crossed.
        mouldfix::HexGrid(grid.get(), 3, 3, 4, {-1.5, -1.5, 0.3}, 1.0);
        std::vector<uint8_t> sides, nearFlags;
        ClassifyNodesAgainstSurface(mould.get(), 0.0, sides, nearFlags, *grid->m_VertexDataVector);
        // Sets up the neighbour relation as well, which the split into groups and the carving both
        // depend on.
        EXPECT_TRUE(HasCellAcrossSurface(grid.get(), sides));
        GHashTable* removed = CollectMixedSideCells(grid.get(), sides);
        std::vector<std::vector<CSolidBasicCell*>> groups;
        SplitCellSetIntoGroups(removed, groups);
        CarveCellGroups(mould.get(), groups, removed, grid.get(), carved, interfaceNodes, kept);
        g_hash_table_destroy(removed);
    }
    ~CarvedGrid() { g_hash_table_destroy(kept); }
};

// Hands back an unchanged copy as the remeshed surface, so the section survives and the failure
// under test comes from the mesher after it. The copy is made without relations, so they are built
// here.
CSurfaceData* CopyRemesh(CSurfaceData* s, CLXPolishParameter) {
    CSurfaceData* copy = m_DataSurfaceTool.Copy_Without_Relationship(s);
    m_DataSurfaceTool.BuildRelationship(true, copy, false);
    return copy;
}
CSurfaceData* NoRemesh(CSurfaceData*, CLXPolishParameter) { return nullptr; }
// A surface that no longer carries the section loop.
CSurfaceData* LoopLostRemesh(CSurfaceData*, CLXPolishParameter) {
    // Ownership passes to the caller: release() keeps the fixture from freeing the surface on
    // return.
    CSurfaceData* s = fixtures::Tetrahedron().release();
    m_DataSurfaceTool.BuildRelationship(true, s, false);
    return s;
}
CSolidDataNew* NoTetrahedra(CSurfaceData*) { return nullptr; }
// A mesher that answers with a solid holding its nodes but no tetrahedron.
CSolidDataNew* EmptyTetrahedra(CSurfaceData* s) {
    CSolidDataNew* solid = InitialSolidDataNew(1);
    for (const CVertexData* v : s->m_VertexArray)
        solid->m_VertexDataVector->push_back(v->m_Position);
    return solid;
}

// The used nodes of the solid, as positions, each position once; false when two coincide.
bool UsedNodesDistinct(CSolidDataNew* s) {
    // Nodes no cell refers to, such as guard apexes, are left out. Positions are compared exactly,
    // so an exact duplicate of an interface node is found while close but different nodes pass.
    std::set<int32_t> used;
    for (CSolidBasicCell* c : AllCells(s))
        for (int k = 0; k < c->GetNodeCount(); ++k) used.insert(c->GetNodeIndices()[k]);
    std::set<std::tuple<double, double, double>> at;
    for (int32_t n : used) {
        const Vec3f& p = (*s->m_VertexDataVector)[n];
        if (!at.insert({p.x, p.y, p.z}).second) return false;
    }
    return true;
}

// Writes the vector sizes into the count fields kept beside them. The tests call it after deleting
// unused nodes and before the volume check, so the counts match what is left.
void SetUsedCounts(CSolidDataNew* s) {
    s->m_HexahedralCount = static_cast<int32_t>(s->m_HexahedralDataVector->size());
    s->m_PrismCount = static_cast<int32_t>(s->m_PrismDataVector->size());
    s->m_PyramidCount = static_cast<int32_t>(s->m_PyramidDataVector->size());
    s->m_TetrahedralCount = static_cast<int32_t>(s->m_TetrahedralDataVector->size());
    s->m_VertexDataVectorCount = static_cast<int32_t>(s->m_VertexDataVector->size());
}

}  // namespace

TEST(MouldRefill, CapOfACircularLoopIsPlanarAndUsesTheLoopNodes) {
    auto mould = mouldfix::Box({-5, -5, -10}, {5, 5, 2.3});
    auto cylinder = mouldfix::Cylinder(16, 5);
    std::vector<CSurfaceData*> surfaces{cylinder.get()};
    std::vector<GHashTable*> sets;
    std::vector<std::vector<CVertexData*>> loops;
    std::vector<uint8_t> open;
    CutGroupSurfacesAtMouldPlane(surfaces, mould.get(), sets);
    OrderSectionLoops(surfaces, sets, loops, open);
    // The plane z = 2.3 lies between the rings at 2 and 3 and crosses 16 upright edges and 16
    // diagonals of that band, hence 32 nodes. The diagonals' nodes lie on the straight sides
    // between the others, so the loop is still a 16-gon.
    ASSERT_EQ(loops[0].size(), 32u);
    const std::vector<CVertexData*> cut = loops[0];
    const std::set<CTriangleData*> facesBefore(cylinder->m_FaceArray.begin(),
                                               cylinder->m_FaceArray.end());
    const std::set<CVertexData*> before(cylinder->m_VertexArray.begin(),
                                        cylinder->m_VertexArray.end());
    ASSERT_TRUE(CapSectionLoop(cylinder.get(), loops[0]));
    const std::set<CVertexData*> loop(loops[0].begin(), loops[0].end());
    // Every new face lies in the plane (the cap) or is a wall piece with one node off it.
    std::set<CVertexData*> capNodes;
    double capArea = 0.0;
    for (CTriangleData* f : cylinder->m_FaceArray) {
        if (facesBefore.count(f)) continue;
        int inPlane = 0;
        for (int k = 0; k < 3; ++k)
            inPlane += std::fabs(f->m_Vertex[k]->m_Position.z - 2.3) < 1e-12;
        // A cap node placed on a loop segment splits the wall triangles there. Such a piece keeps
        // two nodes in the plane and one off it, and must not add to the cap's area.
        if (inPlane < 3) {
            EXPECT_EQ(inPlane, 2);
            continue;
        }
        const Vec3f& a = f->m_Vertex[0]->m_Position;
        capArea +=
            0.5 * (f->m_Vertex[1]->m_Position - a).cross(f->m_Vertex[2]->m_Position - a).length();
        for (int k = 0; k < 3; ++k) capNodes.insert(f->m_Vertex[k]);
    }
    // The cap covers the loop's polygon, the 16-gon its corners lie on, exactly once.
    EXPECT_NEAR(capArea, 8 * std::sin(2 * M_PI / 16), 1e-9);
    for (CVertexData* v : capNodes)
        if (!loop.count(v)) {  // a node of its own, inside the circle
            EXPECT_FALSE(before.count(v));
            EXPECT_LT(std::hypot(v->m_Position.x, v->m_Position.y), 0.99);
        }
    for (CVertexData* v : loops[0]) EXPECT_TRUE(capNodes.count(v));
    // Nodes the cap added on a segment join the loop between that segment's ends.
    std::vector<CVertexData*> kept;
    // Dropping the added nodes has to give back the old loop exactly, with the same start and
    // direction.
    for (CVertexData* v : loops[0])
        if (std::count(cut.begin(), cut.end(), v)) kept.push_back(v);
    EXPECT_EQ(kept, cut);
    // Every loop segment now lies in three faces: two of the wall and one of the cap.
    for (size_t k = 0; k < loops[0].size(); ++k) {
        CVertexData* a = loops[0][k];
        CVertexData* b = loops[0][(k + 1) % loops[0].size()];
        int faces = 0;
        for (CTriangleData* f : cylinder->m_FaceArray) {
            const auto has = [f](CVertexData* v) {
                return f->m_Vertex[0] == v || f->m_Vertex[1] == v || f->m_Vertex[2] == v;
            };
            faces += has(a) && has(b);
        }
        EXPECT_EQ(faces, 3) << k;
    }
    // Two nodes bound no area, so the cap has to be refused.
    std::vector<CVertexData*> two{loops[0][0], loops[0][1]};
    EXPECT_FALSE(CapSectionLoop(cylinder.get(), two));
}

TEST(MouldRefill, CapSizeIsTheRequestOnlyFromHalfTheLargestDouble) {
    // A 10 x 10 square with its sides in four pieces of 2.5: the longest edge is 2.5.
    BRepBuilderAPI_MakePolygon polygon;
    // k / 4 picks the side and k % 4 the step along it: k = 5 gives side 1, step 1, the point (10,
    // 2.5, 0). Each side leaves its end point to the next one, so no corner is added twice.
    for (int k = 0; k < 16; ++k) {
        const int side = k / 4, step = k % 4;
        const double s = 2.5 * step;
        const gp_Pnt p = side == 0   ? gp_Pnt(s, 0, 0)
                         : side == 1 ? gp_Pnt(10, s, 0)
                         : side == 2 ? gp_Pnt(10 - s, 10, 0)
                                     : gp_Pnt(0, 10 - s, 0);
        polygon.Add(p);
    }
    polygon.Close();
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_False);
    // Meshes the same face at a given size and returns its node count, or 0 when there is no cap.
    // Each cap is freed here, as just the counts are compared.
    auto nodes = [&](double size) {
        CSurfaceData* cap = MeshCapShape(face, size);
        EXPECT_NE(cap, nullptr) << size;
        const size_t n = cap ? cap->m_VertexArray.size() : 0;
        DeleteCsurfaceData(cap, true, true);
        return n;
    };
    const double half = 0.5 * std::numeric_limits<double>::max();
    const size_t longest = nodes(2.5);
    EXPECT_GT(longest, 16u);         // interior nodes at size 2.5
    EXPECT_EQ(nodes(0.1), longest);  // a small request is not used
    // The largest double below the threshold still falls back to the longest edge; the threshold
    // itself is the first size taken as asked.
    EXPECT_EQ(nodes(std::nextafter(half, 0.0)), longest);
    EXPECT_LT(nodes(half), longest) << longest;  // taken as asked: the coarsest mesh
}

TEST(MouldRefill, LaterInterfaceNodeWinsTheNearestNewNode) {
    SolidPtr solid;
    AddNode(solid.get(), {0, 0, 0});
    AddNode(solid.get(), {0.01, 0, 0});
    AddNode(solid.get(), {5, 5, 5});
    SolidPtr tets;
    for (const Vec3f& p : ReferenceTetrahedron()) AddNode(tets.get(), p);
    AddTet(tets.get(), {0, 1, 2, 3});
    // Both interface nodes are nearest to the tetrahedron's node at the origin. Node 0 coincides
    // with it, yet node 1, 0.01 away, comes later in the list and takes it, so the list's order
    // decides and not the distance. The result is the number of tetrahedra appended.
    EXPECT_EQ(AppendTetrahedraReusingNodes(solid.get(), tets.get(), {0, 1}), 1);
    const CTetrahedralDataNew& t = solid->m_TetrahedralDataVector->back();
    EXPECT_EQ(t.m_NodeIndex[0], 1);
    // The three unclaimed nodes are appended; nothing else is.
    EXPECT_EQ(solid->m_VertexDataVector->size(), 6u);
    EXPECT_EQ(std::set<int32_t>(t.m_NodeIndex + 1, t.m_NodeIndex + 4),
              (std::set<int32_t>{3, 4, 5}));
}

TEST(MouldRefill, FailedRemeshOrTetrahedraKeepTheGroupsCellsAndAreReported) {
    struct Case {
        const char* name;
        CSurfaceData* (*remesh)(CSurfaceData*, CLXPolishParameter);
        CSolidDataNew* (*tetMesh)(CSurfaceData*);
        const char* logged;  // the reason the log line gives
    };
    for (const Case& c :
         {Case{"optimiser gives null", &NoRemesh, nullptr, "optimiser"},
          Case{"optimiser loses the section", &LoopLostRemesh, nullptr, "optimiser"},
          Case{"mesher gives nothing", &CopyRemesh, &NoTetrahedra, "tetrahedral"},
          Case{"mesher gives no tetrahedron", &CopyRemesh, &EmptyTetrahedra, "tetrahedral"}}) {
        HostViewScope host;
        CarvedGrid g;
        ASSERT_EQ(g.carved.size(), 1u) << c.name;
        // Carving leaves the cells in the mesh, so this is the count of the full grid, and a
        // failed fill must not change it.
        const size_t cells = AllCells(g.grid.get()).size();
        MouldFillTools tools;
        tools.Remesh = c.remesh;
        // A null entry leaves the default mesher in place. Those cases are expected to fail at the
        // remeshing, as the word looked for in their log line shows.
        if (c.tetMesh) tools.TetMesh = c.tetMesh;
        std::vector<std::vector<CVertexData*>> loops;
        MouldFillReport report;
        FillCarvedGroups(g.carved, g.mould.get(), loops, g.grid.get(), g.interfaceNodes, g.kept,
                         report, tools);
        EXPECT_EQ(AllCells(g.grid.get()).size(), cells) << c.name;
        EXPECT_EQ(g.grid->m_HexahedralDataVector->size(), 36u) << c.name;
        EXPECT_TRUE(g.grid->m_TetrahedralDataVector->empty()) << c.name;
        EXPECT_TRUE(g.grid->m_PyramidDataVector->empty()) << c.name;
        ASSERT_EQ(report.FailedSections.size(), 1u) << c.name;
        int lines = 0;
        for (const auto& m : host.view.Messages())
            lines += m.text.ToUtf8().find(c.logged) != std::string::npos;
        EXPECT_EQ(lines, 1) << c.name;
        EXPECT_NEAR(report.FailedSections[0].z, 2.5, 0.6) << c.name;
        EXPECT_EQ(report.Sections, 0) << c.name;
        EXPECT_EQ(report.CellsCarved, 0) << c.name;
        // The failed group still has its entry in the loops, an empty one, so loop and group
        // numbers stay in step.
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_TRUE(loops[0].empty()) << c.name;
        EXPECT_FALSE(g.carved[0].Filled) << c.name;
        EXPECT_EQ(CheckFaceRelation(g.grid.get()), "") << c.name;
        // The apexes appended by the carving belong to no cell after a failed fill, so they are
        // deleted before the mesh is checked.
        ASSERT_TRUE(DeleteCSolidDataNewUnUsedPoint_Multi(g.grid.get()));
        SetUsedCounts(g.grid.get());
        EXPECT_TRUE(volumecheck::Check(g.grid.get()).ok()) << c.name;
    }
}

TEST(MouldRefill, RefillReusesTheInterfaceNodesAndCarriesASectionInThePlane) {
    CarvedGrid g;
    ASSERT_EQ(g.carved.size(), 1u);
    const size_t carvedCells = g.carved[0].Cells.size();
    std::vector<std::vector<CVertexData*>> loops;
    MouldFillReport report;
    // No tools are passed, so the default remeshing and meshing run here.
    FillCarvedGroups(g.carved, g.mould.get(), loops, g.grid.get(), g.interfaceNodes, g.kept,
                     report);
    ASSERT_TRUE(report.FailedSections.empty());
    EXPECT_EQ(report.Sections, 1);
    EXPECT_EQ(report.CellsCarved, static_cast<int32_t>(carvedCells));
    EXPECT_GT(report.TetrahedraFilled, 0);
    EXPECT_EQ(g.grid->m_HexahedralDataVector->size(), 36u - carvedCells);
    EXPECT_EQ(static_cast<int32_t>(g.grid->m_TetrahedralDataVector->size()),
              report.TetrahedraFilled);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_GE(loops[0].size(), 3u);
    for (CVertexData* v : loops[0]) EXPECT_NEAR(v->m_Position.z, 2.5, 1e-9);
    EXPECT_EQ(CheckFaceRelation(g.grid.get()), "");
    // Tetrahedra that brought their own copy of an interface node would leave two used nodes at
    // one place and a crack between new and staying cells.
    EXPECT_TRUE(UsedNodesDistinct(g.grid.get()));
    // With the unused nodes gone (guard apexes among them) the mesh is valid and whole.
    ASSERT_TRUE(DeleteCSolidDataNewUnUsedPoint_Multi(g.grid.get()));
    SetUsedCounts(g.grid.get());
    const volumecheck::Result r = volumecheck::Check(g.grid.get());
    EXPECT_TRUE(r.ok()) << r.fault;
    // The grid measures 3 x 3 x 4 = 36, so the refill has to take up exactly the volume of the
    // cells it replaced.
    EXPECT_NEAR(r.volume, 36.0, 1e-6);
    // Every section node is a node of some tetrahedron lying in the plane.
    size_t inPlane = 0;
    // Unused nodes are gone by now, so each node counted here belongs to a cell.
    for (const Vec3f& p : *g.grid->m_VertexDataVector) inPlane += std::fabs(p.z - 2.5) < 1e-9;
    EXPECT_GE(inPlane, loops[0].size());
}

TEST(MouldRefill, CleaningMergesLoopNodesCrowdingAKinkIntoIt) {
    CarvedGrid g;
    ASSERT_EQ(g.carved.size(), 1u);
    std::vector<CSurfaceData*> surfaces{g.carved[0].Surface};
    std::vector<GHashTable*> sets;
    std::vector<std::vector<CVertexData*>> loops;
    std::vector<uint8_t> open;
    CutGroupSurfacesAtMouldPlane(surfaces, g.mould.get(), sets);
    OrderSectionLoops(surfaces, sets, loops, open);
    // The loop must be closed, because the indices below wrap from its last node to its first.
    ASSERT_EQ(open[0], 0);
    const size_t before = loops[0].size();
    // The section is the 3 x 3 square; its corners are its only kinks.
    auto corner = [](const CVertexData* v) {
        return std::fabs(std::fabs(v->m_Position.x) - 1.5) < 1e-9 &&
               std::fabs(std::fabs(v->m_Position.y) - 1.5) < 1e-9;
    };
    double mean = 0.0;
    for (size_t k = 0; k < before; ++k)
        mean += (loops[0][(k + 1) % before]->m_Position - loops[0][k]->m_Position).length();
    mean /= before;
    // A wall square is cut at 0.2 of its height, so its diagonal meets the plane 0.2 from one of
    // its upright edges, which can set a node close beside a corner. Counted are the loop
    // neighbours of a corner that are nearer to it than half the mean segment.
    size_t crowding = 0;
    for (size_t k = 0; k < before; ++k)
        for (size_t j : {(k + 1) % before, (k + before - 1) % before})
            crowding += corner(loops[0][k]) && !corner(loops[0][j]) &&
                        (loops[0][j]->m_Position - loops[0][k]->m_Position).length() < 0.5 * mean;
    // Without such a node the cleaning would have nothing to merge and the checks below would show
    // nothing.
    ASSERT_GT(crowding, 0u);
    CleanSectionLoops(surfaces, loops);
    const std::vector<CVertexData*>& loop = loops[0];
    EXPECT_EQ(loop.size(), before - crowding);
    // All four corners have to survive, so the merge must go into the kink and not into the node
    // beside it.
    EXPECT_EQ(std::count_if(loop.begin(), loop.end(), corner), 4);
    for (size_t k = 0; k < loop.size(); ++k) {
        CVertexData* a = loop[k];
        CVertexData* b = loop[(k + 1) % loop.size()];
        // Merging nodes changes the triangles around them, so each pair of loop neighbours must
        // still be joined by an edge of the surface.
        EXPECT_NE(m_DataVertexTool.FindConnectEdge(a, b), nullptr) << k;
        if (corner(a) || corner(b)) {
            EXPECT_GE((a->m_Position - b->m_Position).length(), 0.5 * mean);
        }
    }
    EXPECT_EQ(mouldfix::ClosedAndConsistent(g.carved[0].Surface), "");
}
