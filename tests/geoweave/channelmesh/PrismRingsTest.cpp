// Prism rings along lines: the cells each driver appends, their orientation and faces, the
// solid-pipe request's connector end data, the two-end set-back flags and the flip.
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS_Vertex.hxx>
#include <cmath>

#include "ChannelSolidFixture.h"
#include "corvane/SurfaceData.h"

namespace geoweave_test {
namespace {

constexpr double kPi = 3.141592653589793;

class PrismRingsTest : public ChannelSolidTest {};

// Cell and node counts of one line of S = 3 sections (7 long, radius 5) or S = 2 (3 long),
// L = 4 or 1 layers, K = 6 positions, by driver.
TEST_F(PrismRingsTest, EachDriverAppendsItsCells) {
    enum Driver { kFull, kSector, kSolidPipe };
    const struct {
        const char* name;
        Driver driver;
        double length;
        int layers;
        std::vector<double> angles;
        int nodes, hexahedra, prisms;
    } cases[] = {
        {"runner line", kFull, 7, 4, {}, 75, 36, 12},
        {"solid-pipe line", kSolidPipe, 7, 4, {}, 75, 0, 72 + 12},
        {"sector of three angles", kSector, 3, 4, {0, 45, 90}, 26, 6, 2},
        {"sector of one angle", kSector, 3, 4, {0}, 10, 0, 0},
        {"one layer", kFull, 7, 1, {}, 21, 0, 12},
        {"one-layer solid pipe", kSolidPipe, 7, 1, {}, 21, 0, 12},
    };
    for (const auto& c : cases) {
        ResetVolumeLines();
        Line(Vec3f(0, 0, 0), Vec3f(c.length, 0, 0), 5, 5);
        PrepareNetwork();
        int layers = c.layers, weight = 2;
        builder.SetLayerCount(layers);
        builder.SetSectionCountB(weight, true);
        WorkingVolumeLineTable[0].SectionPointAngles = c.angles;
        const int result = c.driver == kFull     ? builder.BuildPipePrismsByLine(0)
                           : c.driver == kSector ? builder.BuildPipePrismsByLine2(0)
                                                 : builder.BuildSolidPipePrisms(0);
        EXPECT_EQ(result, 1) << c.name;
        EXPECT_EQ(Nodes(), c.nodes) << c.name;
        EXPECT_EQ(Hexahedra(), c.hexahedra) << c.name;
        EXPECT_EQ(Prisms(), c.prisms) << c.name;
        ExpectCountsInStep();
        // The core prisms' third and sixth nodes are the section centres (tables' order keeps
        // them in slots 1 and 4).
        if (c.prisms > 0) {
            const CPrismDataNew& core = Solid().m_PrismDataVector->back();
            const int N = c.layers * (c.angles.empty() ? 6 : int(c.angles.size())) + 1;
            EXPECT_EQ(core.m_NodeIndex[1], Nodes() - N - 1) << c.name;
            EXPECT_EQ(core.m_NodeIndex[4], Nodes() - 1) << c.name;
        }
        builder.FlipHexahedraOrientation();
        if (c.hexahedra + c.prisms > 0) ExpectValidSolid(c.name);
        DeleteSolidDataNew(SolidMeshUnderConstruction, true);
        SolidMeshUnderConstruction = CSolidDataNewImplement().InitialSolidDataNew(0);
        builder = PipeMeshBuilder();
    }
}

// On a bend network (a straight line, a quarter arc and a straight line, seams carried
// through by the start references), every cell is positive once the hexahedra are flipped,
// the cells of each line share their faces, and the rings fill their tubes.
TEST_F(PrismRingsTest, RingCellsArePositiveAfterTheFlipAndFillTheTube) {
    Line(Vec3f(-60, 40, 0), Vec3f(0, 40, 0), 5, 5);
    Arc(Vec3f(0, 0, 0), 40, 0, 90, 5);
    Line(Vec3f(40, 0, 0), Vec3f(40, -60, 0), 5, 5);
    PrepareNetwork();
    for (int line = 0; line < 3; ++line) ASSERT_EQ(builder.BuildPipePrismsByLine(line), 1);
    ASSERT_GT(Hexahedra(), 0);
    // Before the flip the ring hexahedra stand with their far face first: turned over.
    EXPECT_NE(volumecheck::Check(SolidMeshUnderConstruction).fault.find("hexahedron"),
              std::string::npos);
    builder.FlipHexahedraOrientation();
    const double volume = ExpectValidSolid("runner rings");
    // Three tubes of radius 5, each polygonal (six sides); their lengths between the sections.
    double length = 0;
    for (int line = 0; line < 3; ++line) {
        const std::vector<int>& a = *WorkingVolumeLineTable[line].EndRingNodeIds[0];
        const std::vector<int>& b = *WorkingVolumeLineTable[line].EndRingNodeIds[1];
        const std::vector<Vec3f>& p = *Solid().m_VertexDataVector;
        length += line == 1 ? 40 * kPi / 2 : p[a.back()].distance(p[b.back()]);
    }
    const double hexagon = 1.5 * std::sqrt(3.0) * 25.0;
    EXPECT_NEAR(volume, hexagon * length, 0.02 * hexagon * length);
}

TEST_F(PrismRingsTest, SolidPipePrismsArePositiveAsAppended) {
    Line(Vec3f(0, 0, 0), Vec3f(0, 0, 30), 5, 8);
    Arc(Vec3f(40, 40, 0), 30, 180, 250, 6);
    PrepareNetwork();
    ASSERT_EQ(builder.BuildSolidPipePrisms(0), 1);
    ASSERT_EQ(builder.BuildSolidPipePrisms(1), 1);
    EXPECT_EQ(Hexahedra(), 0);
    ExpectValidSolid("solid pipe");
}

TEST_F(PrismRingsTest, QualifyingSolidPipeEndsWriteTheirConnectorData) {
    // Two lines meeting at a node with a connector shape; their far ends are free.
    Line(Vec3f(-7, 0, 0), Vec3f(0, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(0, 7, 0), 5, 5);
    PrepareNetwork();
    const int joint = WorkingVolumeLineTable[0].EndNodeIndex[1];
    ASSERT_EQ(ChannelNodeTable[joint].JoinedEnds.size(), 2u);
    CSurfaceData disc;
    std::vector<int> ring;
    for (int n = 0; n < ChannelNodeTable.GetSize(); ++n) {
        ChannelNodeTable[n].ConnectorSurface = &disc;
        ChannelNodeTable[n].ConnectorNodeIds = &ring;
    }
    // Without a connector shape nothing is written.
    ASSERT_EQ(builder.BuildSolidPipePrisms(0), 1);
    EXPECT_TRUE(disc.m_VertexArray.empty());
    EXPECT_TRUE(ConnectorEndNodeIds.empty());

    ChannelNodeTable[joint].ConnectorShape = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0)).Vertex();
    const int base = Nodes();
    ASSERT_EQ(builder.BuildSolidPipePrisms(0), 1);  // its end (last block) at the joint
    ASSERT_EQ(builder.BuildSolidPipePrisms(1), 1);  // its start (first block) at the joint
    EXPECT_EQ(disc.m_VertexArray.size(), 50u);
    EXPECT_EQ(disc.m_FaceArray.size(), 84u);
    EXPECT_EQ(g_hash_table_size(disc.m_FaceTable), 84u);
    ASSERT_EQ(ring.size(), 12u);
    ASSERT_EQ(ConnectorEndNodeIds.size(), 50u);
    const std::vector<Vec3f>& p = *Solid().m_VertexDataVector;
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(disc.m_VertexArray[k]->m_AttachData, k);
        EXPECT_EQ(disc.m_VertexArray[k]->m_Position, p[ConnectorEndNodeIds[k]]) << k;
    }
    // Both lines are set back to 1.5 long at the joint: two sections each.
    EXPECT_EQ(ConnectorEndNodeIds.front(), base + 25);  // line 0: its last block
    EXPECT_EQ(ConnectorEndNodeIds[25], base + 50);      // line 1: its first block
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(ring[k], k);
        EXPECT_EQ(ring[6 + k], 25 + k);
    }
    // The discs lie in their section planes, every triangle with a unit normal along the line.
    for (CTriangleData* face : disc.m_FaceArray)
        EXPECT_NEAR(std::abs(face->m_Normal.x) + std::abs(face->m_Normal.y), 1.0, 1e-9);
    for (CTriangleData* face : disc.m_FaceArray) delete face;
    for (CVertexData* vertex : disc.m_VertexArray) delete vertex;
    disc.m_FaceArray.clear();
    disc.m_VertexArray.clear();
    disc.UpdateHashTable();
}

TEST_F(PrismRingsTest, TwoEndNodeSetBacksAreSetOncePerRequest) {
    Line(Vec3f(-20, 0, 0), Vec3f(0, 0, 0), 5, 5);
    Line(Vec3f(0, 0, 0), Vec3f(0, 20, 0), 5, 5);
    Line(Vec3f(50, 0, 0), Vec3f(70, 0, 0), 5, 5);
    PrepareNetwork();
    for (int line = 0; line < 3; ++line)
        WorkingVolumeLineTable[line].EndTrimmed[0] = WorkingVolumeLineTable[line].EndTrimmed[1] =
            false;
    ASSERT_EQ(builder.BuildPipePrismsByLine(2), 1);
    // Meshing the free line set the flags at the joint of the other two.
    EXPECT_TRUE(WorkingVolumeLineTable[0].EndTrimmed[1]);
    EXPECT_TRUE(WorkingVolumeLineTable[1].EndTrimmed[0]);
    EXPECT_FALSE(WorkingVolumeLineTable[0].EndTrimmed[0]);
    EXPECT_FALSE(WorkingVolumeLineTable[2].EndTrimmed[0]);
    WorkingVolumeLineTable[1].EndTrimmed[0] = false;
    ASSERT_EQ(builder.BuildPipePrismsByLine(0), 1);
    EXPECT_FALSE(WorkingVolumeLineTable[1].EndTrimmed[0]) << "set again by a later line";
}

TEST_F(PrismRingsTest, FlipSwapsTheUsedHexahedraOnlyAndTwiceIsTheIdentity) {
    Line(Vec3f(0, 0, 0), Vec3f(7, 0, 0), 5, 5);
    PrepareNetwork();
    ASSERT_EQ(builder.BuildPipePrismsByLine(0), 1);
    std::vector<CHexahedralDataNew>& cells = *Solid().m_HexahedralDataVector;
    const std::vector<CHexahedralDataNew> before = cells;
    Solid().m_HexahedralCount = 30;  // six stored cells beyond the used count
    builder.FlipHexahedraOrientation();
    for (size_t c = 0; c < cells.size(); ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(cells[c].m_NodeIndex[i], before[c].m_NodeIndex[c < 30 ? (i + 4) % 8 : i]);
    builder.FlipHexahedraOrientation();
    for (size_t c = 0; c < cells.size(); ++c)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(cells[c].m_NodeIndex[i], before[c].m_NodeIndex[i]);
    Solid().m_HexahedralCount = static_cast<int>(cells.size());
}

}  // namespace
}  // namespace geoweave_test
