// Connector prism layers: a cap of 18 triangles over a channel node layered into prisms, with
// its boundary on the caller's nodes, in both face orientations; one layer; refused inputs.
#include <cmath>
#include <string>

#include "ChannelSolidFixture.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/VolumeLines.h"

namespace geoweave_test {
namespace {

constexpr int kGrid = 4;             // vertices per side of the cap
constexpr int kUnrelatedNodes = 5;   // solid nodes before the boundary blocks
constexpr int kUnrelatedPoints = 2;  // boundary points of another opening, listed first
constexpr double kNodeRadius = 10.0;
const Vec3f kNode(1, 2, 3);

class ConnectorPrismLayersTest : public ChannelSolidTest {
public:
    void SetUp() override {
        ChannelSolidTest::SetUp();
        host.view.Clear();
        points.clear();
        boundary.clear();
        layers.clear();
        ChannelNode other, node;
        other.Position = Vec3f(100, 0, 0);
        node.Position = kNode;
        node.MaxSectionSize = kNodeRadius;
        ChannelNodeTable.Add(other);
        ChannelNodeTable.Add(node);
    }
    void TearDown() override {
        surface = DeleteCsurfaceData(surface, true, true);
        ChannelSolidTest::TearDown();
    }

    /// The unit direction of grid vertex (i, j) from the node.
    static Vec3f Direction(int i, int j) {
        Vec3f d(0.4 * (i - 1.5), 0.4 * (j - 1.5), 1.0);
        d.normalize();
        return d;
    }
    static bool OnRim(int i, int j) { return i == 0 || j == 0 || i == kGrid - 1 || j == kGrid - 1; }

    /// The cap above the node: rim vertices on the sphere of radius R, the four inner ones
    /// beyond it at 1.3 R; faces turned towards the node with `towardNode`. The solid gets
    /// the unrelated nodes and then, per layer k, one node per boundary point at
    /// SectionRadiusSteps[k] * R (stride = the point count); `points` lists two far points
    /// and then the rim's, walked against the vertex order.
    void Build(bool towardNode) {
        surface = new CSurfaceData();
        CVertexData* v[kGrid][kGrid];
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const double r = OnRim(i, j) ? kNodeRadius : 1.3 * kNodeRadius;
                v[i][j] = new CVertexData(kNode + Direction(i, j) * r);
                surface->m_VertexArray.push_back(v[i][j]);
            }
        for (int j = 0; j + 1 < kGrid; ++j)
            for (int i = 0; i + 1 < kGrid; ++i) {
                AddFace(v[i][j], v[i + 1][j], v[i + 1][j + 1], towardNode);
                AddFace(v[i][j], v[i + 1][j + 1], v[i][j + 1], towardNode);
            }
        points = {Vec3f(-50, 0, 0), Vec3f(0, -50, 0)};
        for (int j = kGrid - 1; j >= 0; --j)
            for (int i = kGrid - 1; i >= 0; --i)
                if (OnRim(i, j)) points.push_back(kNode + Direction(i, j) * kNodeRadius);
        stride = static_cast<int>(points.size());
        for (int b = kUnrelatedPoints; b < stride; ++b) boundary.push_back(b);
        auto& nodes = *Solid().m_VertexDataVector;
        nodes.assign(kUnrelatedNodes, Vec3f(0, 0, -70));
        for (int k = 0; k < builder.LayerCount; ++k)
            for (const Vec3f& p : points)
                nodes.push_back(kNode + (p - kNode) * builder.SectionRadiusSteps[k]);
        Solid().m_VertexDataVectorCount = static_cast<int32_t>(nodes.size());
        layers.assign(static_cast<size_t>(builder.LayerCount), {});
    }
    void AddFace(CVertexData* a, CVertexData* b, CVertexData* c, bool reversed) {
        auto* face = new CTriangleData();
        face->m_Vertex[0] = a, face->m_Vertex[1] = reversed ? c : b,
        face->m_Vertex[2] = reversed ? b : c;
        surface->m_FaceArray.push_back(face);
    }
    bool Layer() {
        return builder.AppendConnectorPrismLayers(surface, 1, boundary, points, kUnrelatedNodes,
                                                  stride, layers);
    }

    CSurfaceData* surface = nullptr;
    std::vector<Vec3f> points;
    std::vector<int> boundary;
    int stride = 0;
    std::vector<std::vector<int>> layers;
};

// Each face gives one prism per gap, positive, with its outer-layer triangle first when the
// face turns towards the node and its inner one first otherwise; inner vertices get nodes on
// the spheres, rim vertices the caller's nodes; each layer list holds the faces' triples
// against their corner order.
TEST_F(ConnectorPrismLayersTest, CapBecomesPrismLayersInEitherOrientation) {
    for (const bool towardNode : {true, false}) {
        const std::string name = towardNode ? "faces towards the node" : "faces away";
        TearDown();
        SetUp();
        Build(towardNode);
        const int L = builder.LayerCount, F = 18, n = 4, before = Nodes();
        ASSERT_TRUE(Layer()) << name;
        EXPECT_EQ(Prisms(), (L - 1) * F) << name;
        EXPECT_EQ(Nodes(), before + n * L) << name;
        ExpectCountsInStep();
        ExpectValidSolid(name.c_str());

        const std::vector<Vec3f>& nodes = *Solid().m_VertexDataVector;
        // A vertex's node in layer k, from its attach word.
        const auto nodeOf = [&](const CVertexData* v, int k) {
            const int first = static_cast<int>(v->m_AttachData);
            return first + k * (first < before ? stride : n);
        };
        for (const CVertexData* v : surface->m_VertexArray) {
            const int first = static_cast<int>(v->m_AttachData);
            if (first < before) {
                EXPECT_EQ(points[first - kUnrelatedNodes], v->m_Position) << name;
                continue;
            }
            for (int k = 0; k < L; ++k)
                EXPECT_NEAR(nodes[nodeOf(v, k)].distance(kNode),
                            builder.SectionRadiusSteps[k] * kNodeRadius, 1e-9)
                    << name << " layer " << k;
        }
        for (int k = 0; k < L; ++k) {
            ASSERT_EQ(layers[k].size(), 3u * F) << name;
            for (int f = 0; f < F; ++f) {
                const CTriangleData& face = *surface->m_FaceArray[f];
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(layers[k][3 * f + c], nodeOf(face.m_Vertex[2 - c], k))
                        << name << " layer " << k << " face " << f;
            }
        }
        for (const CPrismDataNew& prism : *Solid().m_PrismDataVector) {
            const double firstRadius = nodes[prism.m_NodeIndex[0]].distance(kNode);
            const double lastRadius = nodes[prism.m_NodeIndex[3]].distance(kNode);
            EXPECT_EQ(firstRadius > lastRadius, towardNode) << name;
        }
    }
}

// One layer has no gap: no prism, but its list gets every face's triple (against the corner
// order, as with more layers), which bounds the core.
TEST_F(ConnectorPrismLayersTest, OneLayerMakesNodesAndTrianglesButNoPrisms) {
    int one = 1;
    builder.SetLayerCount(one);
    Build(true);
    const int before = Nodes();
    ASSERT_TRUE(Layer());
    EXPECT_EQ(Prisms(), 0);
    EXPECT_EQ(Nodes(), before + 4);
    ASSERT_EQ(layers[0].size(), 3 * surface->m_FaceArray.size());
    for (size_t f = 0; f < surface->m_FaceArray.size(); ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(layers[0][3 * f + c], surface->m_FaceArray[f]->m_Vertex[2 - c]->m_AttachData)
                << "face " << f;
    for (int i = before; i < Nodes(); ++i)
        EXPECT_NEAR((*Solid().m_VertexDataVector)[i].distance(kNode), kNodeRadius, 1e-9);
}

// Inputs that would append unset or misplaced nodes, or cells on missing nodes, are refused
// before anything is appended.
TEST_F(ConnectorPrismLayersTest, RefusedInputsAppendNothing) {
    const struct {
        const char* name;
        const char* log;
        void (*spoil)(ConnectorPrismLayersTest&);
    } cases[] = {
        {"two boundary points nearest one vertex", "boundary points 2 and 1 are both nearest",
         [](ConnectorPrismLayersTest& t) {
             t.points[1] = t.points[2] + Vec3f(0.01, 0, 0);
             t.boundary.push_back(1);
         }},
        {"boundary index past the points", "boundary point 14 outside the 14 points",
         [](ConnectorPrismLayersTest& t) { t.boundary.back() = 14; }},
        {"boundary nodes past the solid", "lie outside the",
         [](ConnectorPrismLayersTest& t) { t.stride += 40; }},
        {"too few layer lists", "3 layer lists for 4 layers",
         [](ConnectorPrismLayersTest& t) { t.layers.pop_back(); }},
        {"inner vertex at the node", "lies at the channel node",
         [](ConnectorPrismLayersTest& t) { t.surface->m_VertexArray[5]->m_Position = kNode; }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Build(true);
        c.spoil(*this);
        const int before = Nodes();
        const std::vector<std::vector<int>> listsBefore = layers;
        EXPECT_FALSE(Layer()) << c.name;
        EXPECT_EQ(Nodes(), before) << c.name;
        EXPECT_EQ(Prisms(), 0) << c.name;
        EXPECT_EQ(layers, listsBefore) << c.name;
        ASSERT_EQ(host.view.Messages().size(), 1u) << c.name;
        EXPECT_NE(host.view.Messages().front().text.ToUtf8().find(c.log), std::string::npos)
            << c.name << ": " << host.view.Messages().front().text.ToUtf8();
    }
}

}  // namespace
}  // namespace geoweave_test
