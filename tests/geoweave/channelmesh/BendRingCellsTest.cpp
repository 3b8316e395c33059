// Bend ring cells: the cells between two section node lists with and without intermediate
// sections, refused inputs, and the orientation of a meshed bend seen through a GMF file.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ChannelSolidFixture.h"
#include "trellis/GmfVolumeFile.h"

namespace geoweave_test {
namespace {

// Right-handed triple product of the corner p0 with its neighbours p1, p2, p3.
double Triple(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3) {
    return (p1 - p0).cross(p2 - p0).dot(p3 - p0);
}

// A GMF text mesh read on its own terms: every hexahedron and prism must have positive
// right-handed corner volumes at all its corners. Returns the number of cells checked.
int CheckGmfCornersRightHanded(const std::string& path) {
    std::ifstream in(path);
    std::vector<Vec3f> vertices;
    int checked = 0;
    // Corner i's three neighbours in the right-handed numbering of each kind.
    static const int hexCorners[8][3] = {{1, 3, 4}, {2, 0, 5}, {3, 1, 6}, {0, 2, 7},
                                         {7, 5, 0}, {4, 6, 1}, {5, 7, 2}, {6, 4, 3}};
    static const int prismCorners[6][3] = {{1, 2, 3}, {2, 0, 4}, {0, 1, 5},
                                           {5, 4, 0}, {3, 5, 1}, {4, 3, 2}};
    std::string word;
    while (in >> word) {
        const bool hex = word == "Hexahedra", prism = word == "Prisms";
        if (word == "Vertices") {
            int n = 0;
            in >> n;
            vertices.resize(n);
            int ref = 0;
            for (Vec3f& v : vertices) in >> v.x >> v.y >> v.z >> ref;
        } else if (hex || prism) {
            const int corners = hex ? 8 : 6;
            int n = 0;
            in >> n;
            for (int c = 0; c < n; ++c) {
                std::array<Vec3f, 8> p;
                for (int i = 0; i < corners; ++i) {
                    int index = 0;
                    in >> index;
                    p[i] = vertices.at(index - 1);
                }
                int ref = 0;
                in >> ref;
                for (int i = 0; i < corners; ++i) {
                    const int* nb = hex ? hexCorners[i] : prismCorners[i];
                    EXPECT_GT(Triple(p[i], p[nb[0]], p[nb[1]], p[nb[2]]), 0.0)
                        << word << " " << c << " corner " << i;
                }
                ++checked;
            }
        }
    }
    return checked;
}

class BendRingCellsTest : public ChannelSolidTest {
protected:
    /// Two lines of radius 5 meeting at a right-angled bend at the origin, each meshed into
    /// rings; A is the first line's end ring, B the second's start ring.
    void MeshBendLines() {
        Line(Vec3f(-40, 0, 0), Vec3f(0, 0, 0), 5, 5);
        Line(Vec3f(0, 0, 0), Vec3f(0, 40, 0), 5, 5);
        PrepareNetwork();
        ASSERT_EQ(builder.BuildPipePrismsByLine(0), 1);
        ASSERT_EQ(builder.BuildPipePrismsByLine(1), 1);
        a = *WorkingVolumeLineTable[0].EndRingNodeIds[1];
        b = *WorkingVolumeLineTable[1].EndRingNodeIds[0];
    }
    /// `m` section blocks blended between A and B.
    std::vector<Vec3f> Intermediate(int m) const {
        const std::vector<Vec3f>& p = *Solid().m_VertexDataVector;
        std::vector<Vec3f> points;
        for (int i = 1; i <= m; ++i) {
            const double t = double(i) / (m + 1);
            for (size_t k = 0; k < a.size(); ++k) points.push_back(p[a[k]] * (1 - t) + p[b[k]] * t);
        }
        return points;
    }
    std::vector<int> a, b;
};

TEST_F(BendRingCellsTest, CellsThroughTheBendJoinBothRings) {
    MeshBendLines();
    const int nodes = Nodes(), hexahedra = Hexahedra(), prisms = Prisms();
    const struct {
        int blocks, nodes, hexahedra, prisms;
    } cases[] = {{0, 0, 18, 6}, {2, 50, 54, 18}};
    for (const auto& c : cases) {
        ASSERT_TRUE(builder.AppendBendCoreCells(a, b, Intermediate(c.blocks))) << c.blocks;
        EXPECT_EQ(Nodes() - nodes, c.nodes) << c.blocks;
        EXPECT_EQ(Hexahedra() - hexahedra, c.hexahedra) << c.blocks;
        EXPECT_EQ(Prisms() - prisms, c.prisms) << c.blocks;
        ExpectCountsInStep();
        // The first new hexahedron's near face holds A's layer-0 and layer-1 nodes at
        // positions 0 and 1.
        const int32_t* first = (*Solid().m_HexahedralDataVector)[hexahedra].m_NodeIndex;
        EXPECT_EQ(std::set<int>(first + 4, first + 8), std::set<int>({a[0], a[1], a[6], a[7]}));
        builder.FlipHexahedraOrientation();
        ExpectValidSolid(c.blocks ? "bend with intermediate sections" : "bend");
        builder.FlipHexahedraOrientation();
        // Back to the two lines alone.
        Solid().m_VertexDataVector->resize(nodes);
        Solid().m_HexahedralDataVector->resize(hexahedra);
        Solid().m_PrismDataVector->resize(prisms);
        Solid().m_VertexDataVectorCount = nodes;
        Solid().m_HexahedralCount = hexahedra;
        Solid().m_PrismCount = prisms;
    }
}

TEST_F(BendRingCellsTest, InputsThatAreNotWholeBlocksAppendNothing) {
    MeshBendLines();
    const int before = Nodes() + Hexahedra() + Prisms();
    std::vector<Vec3f> points = Intermediate(2);
    points.pop_back();
    std::vector<int> shortList(a.begin(), a.end() - 1);
    host.view.Clear();
    EXPECT_FALSE(builder.AppendBendCoreCells(a, b, points));
    EXPECT_FALSE(builder.AppendBendRingCells(shortList, b));
    EXPECT_FALSE(builder.AppendBendCoreCells(a, shortList, Intermediate(1)));
    EXPECT_EQ(Nodes() + Hexahedra() + Prisms(), before);
    ExpectCountsInStep();
    ASSERT_FALSE(host.view.Messages().empty());
    EXPECT_NE(host.view.Messages().front().text.Find(L"49"), -1);
}

// One meshed line with a bend pair, written as GMF and read back as plain text: every cell is
// right-handed in the file, which is what outside readers expect.
TEST_F(BendRingCellsTest, MeshedBendExportsRightHandedCells) {
    MeshBendLines();
    ASSERT_TRUE(builder.AppendBendRingCells(a, b));
    builder.FlipHexahedraOrientation();
    char folder[] = "/tmp/bendgmfXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/bend.mesh";
    ASSERT_TRUE(trellis::WriteGmfVolume(Solid(), CString::FromUtf8(path)));
    EXPECT_EQ(CheckGmfCornersRightHanded(path), Hexahedra() + Prisms());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace geoweave_test
