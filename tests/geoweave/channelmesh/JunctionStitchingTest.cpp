// Junction stitching to rings: a tube-shaped connector surface between a pipe as wide as the
// node and a thinner one is closed by discs and caps, meshed inside, joined to the thin pipe's
// rings, merged into the solid and flipped like the runner request does; the counts of the
// discs and caps, the winding on both walking senses, and the refusals.
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "ChannelSolidFixture.h"
#include "channelmesh/internal/ConnectorCore.h"
#include "channelmesh/internal/RingCells.h"
#include "corvane/DataModel.h"
#include "facade/internal/VolumeLines.h"

namespace geoweave_test {
namespace {

using channelmesh_internal::ConnectorTetMesherScope;

constexpr int kPositions = 8;  // ring positions and loop vertices
constexpr double kNodeRadius = 5.0;
constexpr double kThinRadius = 3.0;
constexpr double kPi = 3.14159265358979323846;

// The mesher runs of one test: how many, how many fail first, what the last one was given
// and gave back.
struct MesherLog {
    int calls = 0;
    int failFirst = 0;
    size_t faces = 0;
    int resultNodes = 0, resultTetrahedra = 0;
};
MesherLog mesherLog;

CSolidDataNew* SpyMesher(CSurfaceData* surface, double gradation, bool accept) {
    ++mesherLog.calls;
    mesherLog.faces = surface->m_FaceArray.size();
    if (mesherLog.calls <= mesherLog.failFirst) return nullptr;
    CSolidDataNew* result = ExecuteTetMesh_2(surface, gradation, accept);
    if (result) {
        mesherLog.resultNodes = static_cast<int>(result->m_VertexDataVector->size());
        mesherLog.resultTetrahedra = static_cast<int>(result->m_TetrahedralDataVector->size());
    }
    return result;
}

struct SurfaceDeleter {
    void operator()(CSurfaceData* s) const { DeleteCsurfaceData(s, true, true); }
};
using SurfacePtr = std::unique_ptr<CSurfaceData, SurfaceDeleter>;
struct SolidDeleter {
    void operator()(CSolidDataNew* s) const { DeleteSolidDataNew(s, true); }
};
using SolidPtr = std::unique_ptr<CSolidDataNew, SolidDeleter>;

Vec3f OnCircle(double radius, double angle, double z) {
    return {radius * std::cos(angle), radius * std::sin(angle), z};
}

// The open tube of the node's radius about the z axis from z = -6 to z = 6, rings of
// kPositions vertices at z = -6, -2, 2, 6, faces outward (or inward when `inward`).
CSurfaceData* Tube(bool inward) {
    auto* surface = new CSurfaceData();
    const double rings[4] = {-6, -2, 2, 6};
    for (const double z : rings)
        for (int j = 0; j < kPositions; ++j)
            surface->m_VertexArray.push_back(
                new CVertexData(OnCircle(kNodeRadius, 2 * kPi * j / kPositions, z)));
    const auto v = [&](int ring, int j) {
        return surface->m_VertexArray[static_cast<size_t>(ring * kPositions + j % kPositions)];
    };
    const auto face = [&](CVertexData* a, CVertexData* b, CVertexData* c) {
        auto* f = new CTriangleData();
        f->m_Vertex[0] = a;
        f->m_Vertex[1] = inward ? c : b;
        f->m_Vertex[2] = inward ? b : c;
        surface->m_FaceArray.push_back(f);
    };
    for (int ring = 0; ring < 3; ++ring)
        for (int j = 0; j < kPositions; ++j) {
            face(v(ring, j), v(ring, j + 1), v(ring + 1, j + 1));
            face(v(ring, j), v(ring + 1, j + 1), v(ring + 1, j));
        }
    surface->UpdateHashTable();
    return surface;
}

class JunctionStitchingTest : public ChannelSolidTest {
protected:
    void SetUp() override {
        ChannelSolidTest::SetUp();
        mesherLog = MesherLog();
    }

    // One section node block of `radius` at height z, positions turned by `turn` steps.
    int Block(double radius, double z, int turn) {
        std::vector<Vec3f> points;
        for (int k = 0; k < builder.LayerCount; ++k)
            for (int j = 0; j < kPositions; ++j)
                points.push_back(OnCircle(radius * builder.SectionRadiusSteps[size_t(k)],
                                          2 * kPi * (j + turn) / kPositions, z));
        points.emplace_back(0, 0, z);
        return channelmesh_internal::AppendNodes(Solid(), points);
    }
    std::shared_ptr<std::vector<int>> Ids(int base) {
        auto ids = std::make_shared<std::vector<int>>();
        for (int i = 0; i <= builder.LayerCount * kPositions; ++i) ids->push_back(base + i);
        return ids;
    }
    channelmesh_internal::RingBlock At(int base) const {
        return {base, nullptr, builder.LayerCount, kPositions};
    }

    /// Node 0 at the origin (size 5) joins the end of line 0, a pipe of radius 5 from z = -12
    /// to the opening at z = -6, and the start of line 1, a pipe of radius 3 whose opening is
    /// at z = 6 and whose rings start at z = 8, turned by three positions against the loop.
    void PipesAndNode(int layers, int ringCut = kPositions) {
        builder.SetLayerCount(layers);
        builder.SetRingCutNumber(ringCut);
        const int a0 = Block(kNodeRadius, -12, 0), a1 = Block(kNodeRadius, -6, 0);
        const int b0 = Block(kThinRadius, 8, 3), b1 = Block(kThinRadius, 14, 3);
        channelmesh_internal::AppendRingPairCells(Solid(), At(a0), At(a1), kPositions);
        channelmesh_internal::AppendRingPairCells(Solid(), At(b0), At(b1), kPositions);
        VolumeLines_Vexel wide, thin;
        wide.TrimPoints[1] = Vec3f(0, 0, -6);
        wide.SectionSize[1] = kNodeRadius;
        wide.EndRingNodeIds[1] = Ids(a1);
        thin.TrimPoints[0] = Vec3f(0, 0, 6);
        thin.SectionSize[0] = kThinRadius;
        thin.EndRingNodeIds[0] = Ids(b0);
        WorkingVolumeLineTable.Add(wide);
        WorkingVolumeLineTable.Add(thin);
        ChannelNode node;
        node.JoinedEnds = {0 * 2 + 1, 1 * 2 + 0};
        node.MaxSectionSize = kNodeRadius;
        ChannelNodeTable.Add(node);
    }

    static void ExpectNoSharedPositions(const CSolidDataNew& solid, const char* what) {
        std::set<std::tuple<long, long, long>> seen;
        for (const Vec3f& p : *solid.m_VertexDataVector)
            EXPECT_TRUE(seen.insert({std::lround(p.x * 1e6), std::lround(p.y * 1e6),
                                     std::lround(p.z * 1e6)})
                            .second)
                << what << ": two nodes at " << p.x << " " << p.y << " " << p.z;
    }
    static void SwapHexahedronFaces(CSolidDataNew& solid) {
        for (CHexahedralDataNew& h : *solid.m_HexahedralDataVector)
            for (int i = 0; i < 4; ++i) std::swap(h.m_NodeIndex[i], h.m_NodeIndex[4 + i]);
    }
};

// Each case closes both openings of the tube: the wide pipe's with a disc only, the thin
// pipe's with the disc and the ring of hexahedra and prisms. The inward tube walks its loops
// the other way round, so both winding branches are met.
TEST_F(JunctionStitchingTest, ClosesEveryOpeningAndJoinsTheThinPipeToItsRings) {
    const struct {
        int layers;
        bool inward;
    } cases[] = {{4, false}, {4, true}, {1, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("layers " + std::to_string(c.layers) + (c.inward ? " inward" : " outward"));
        TearDown();
        SetUp();
        PipesAndNode(c.layers);
        const int L = c.layers, n = kPositions;
        const int pipeNodes = Nodes(), pipeHexahedra = Hexahedra(), pipePrisms = Prisms();
        ConnectorTetMesherScope spy(&SpyMesher);
        SurfacePtr tube(Tube(c.inward));
        const size_t tubeFaces = tube->m_FaceArray.size();
        SolidPtr connector(builder.StitchJunctionToRings(tube.get(), 0));
        ASSERT_TRUE(connector);
        CSolidDataNew& k = *connector;

        // Per opening: n L disc nodes, a centre, n L apexes; (L - 1) n pyramids, n cap
        // tetrahedra and 4 (L - 1) n + 3 n cap triangles; the thin opening adds its ring copy,
        // (L - 1) n hexahedra and n prisms. One layer has no apex and no cap tetrahedron: the
        // disc's n triangles bound the core.
        const int capTetrahedra = L == 1 ? 0 : n;
        EXPECT_EQ(mesherLog.calls, 1);
        EXPECT_EQ(mesherLog.faces, tubeFaces + 2 * (4 * (L - 1) * n + 3 * capTetrahedra +
                                                     (n - capTetrahedra)));
        EXPECT_EQ(tube->m_FaceArray.size(), mesherLog.faces);
        // Every disc, centre and apex node takes the mesher's copy of it over, so the mesher's
        // nodes come in once, besides the ring copy.
        EXPECT_EQ(int(k.m_VertexDataVector->size()), (n * L + 1) + mesherLog.resultNodes);
        EXPECT_EQ(int(k.m_PyramidDataVector->size()), 2 * (L - 1) * n);
        EXPECT_EQ(int(k.m_TetrahedralDataVector->size()),
                  2 * capTetrahedra + mesherLog.resultTetrahedra);
        EXPECT_EQ(int(k.m_HexahedralDataVector->size()), (L - 1) * n);
        EXPECT_EQ(int(k.m_PrismDataVector->size()), n);
        EXPECT_EQ(k.m_DomainCode, -1);
        EXPECT_EQ(k.m_VertexDataVectorCount, int(k.m_VertexDataVector->size()));
        EXPECT_EQ(k.m_TetrahedralCount, int(k.m_TetrahedralDataVector->size()));
        ExpectNoSharedPositions(k, "connector");
        // The ring copy follows the disc, not the ring's own numbering: every hexahedron's
        // disc corner and the ring corner across from it lie in one half-plane of the axis.
        for (const CHexahedralDataNew& h : *k.m_HexahedralDataVector)
            for (int i = 0; i < 4; ++i) {
                const Vec3f& p = (*k.m_VertexDataVector)[size_t(h.m_NodeIndex[i])];
                const Vec3f& q = (*k.m_VertexDataVector)[size_t(h.m_NodeIndex[4 + i])];
                EXPECT_NEAR(p.x * q.y - p.y * q.x, 0.0, 1e-9);
                EXPECT_GT(p.x * q.x + p.y * q.y, 0.0);
            }

        // Alone, once its hexahedra are turned as the request turns them: valid and closed.
        SwapHexahedronFaces(k);
        const volumecheck::Result alone = volumecheck::Check(&k);
        EXPECT_TRUE(alone.ok()) << alone.fault;
        // The octagonal tube (12 long) and the frustum from the disc to the thin ring (2 long).
        const auto octagon = [](double r) { return 2.0 * std::sqrt(2.0) * r * r; };
        const double wide = octagon(kNodeRadius), narrow = octagon(kThinRadius);
        const double volume = wide * 12.0 + 2.0 / 3.0 * (wide + narrow + std::sqrt(wide * narrow));
        EXPECT_NEAR(alone.volume, volume, 1e-6 * volume);
        SwapHexahedronFaces(k);

        // Merged onto the rings and flipped with them: one valid solid, every ring node of
        // both ends taken over, nothing doubled.
        builder.MatchConnectorPointsToRings(connector.get(), 0);
        builder.FlipHexahedraOrientation();
        ExpectValidSolid("merged");
        ExpectNoSharedPositions(Solid(), "merged");
        EXPECT_EQ(Nodes(), pipeNodes + int(k.m_VertexDataVector->size()) - 2 * (n * L + 1));
        EXPECT_EQ(Hexahedra(), pipeHexahedra + (L - 1) * n);
        EXPECT_EQ(Prisms(), pipePrisms + n);
    }
}

// Refusals leave nothing behind (the sanitiser sees every allocation) and name the node.
TEST_F(JunctionStitchingTest, RefusesWhatItCannotCloseAndRetriesTheMesherOnce) {
    const struct {
        const char* name;
        int failFirst;
        int ringCut;
        bool joined;
        bool made;
        int calls;
    } cases[] = {
        {"mesher fails once", 1, kPositions, true, true, 2},
        {"mesher fails twice", 2, kPositions, true, false, 2},
        {"thin opening wider than the ring list", 0, kPositions + 2, true, false, 0},
        {"thin opening of more vertices than ring positions", 0, 6, true, false, 0},
        {"no joined end", 0, kPositions, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PipesAndNode(3, c.ringCut);
        if (!c.joined) ChannelNodeTable[0].JoinedEnds.clear();
        mesherLog.failFirst = c.failFirst;
        ConnectorTetMesherScope spy(&SpyMesher);
        SurfacePtr tube(Tube(false));
        SolidPtr connector(builder.StitchJunctionToRings(tube.get(), 0));
        EXPECT_EQ(connector != nullptr, c.made);
        EXPECT_EQ(mesherLog.calls, c.calls);
    }
    SurfacePtr tube(Tube(false));
    EXPECT_THROW(builder.StitchJunctionToRings(tube.get(), 1), CInvalidArgException);
}

}  // namespace
}  // namespace geoweave_test
