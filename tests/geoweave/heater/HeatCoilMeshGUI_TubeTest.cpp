// The heat tube: counts, orientation, volume, placement, and the merge of its three parts.
#include <cmath>

#include "../../common/VolumeMeshCheck.h"
#include "HeaterFixture.h"

namespace {

using heaterfix::Parts;
using heaterfix::TubeArgs;

constexpr double kPi = 3.14159265358979323846;

// The volume of the polygonal cylinder of N sectors and radius r.
double Prism(int n, double r, double length) {
    // The cross-section is n triangles of area r * r * sin(2 * pi / n) / 2. With n = 4, r = 3 and
    // length 10 this gives 2 * 9 * 1 * 10 = 180, clearly less than the round cylinder, so the
    // meshes are compared with the polygon.
    return n / 2.0 * r * r * std::sin(2 * kPi / n) * length;
}

// Every vector of the solid as long as its used count.
void ExpectCut(const CSolidDataNew* s, const char* what) {
    // Part solids start with vectors of 1000 entries and counts of zero, so equal sizes show that
    // the builder cut the unused rest away.
    EXPECT_EQ(s->m_VertexDataVector->size(), static_cast<size_t>(s->m_VertexDataVectorCount))
        << what;
    EXPECT_EQ(s->m_HexahedralDataVector->size(), static_cast<size_t>(s->m_HexahedralCount)) << what;
    EXPECT_EQ(s->m_PrismDataVector->size(), static_cast<size_t>(s->m_PrismCount)) << what;
    EXPECT_EQ(s->m_PyramidDataVector->size(), static_cast<size_t>(s->m_PyramidCount)) << what;
    EXPECT_EQ(s->m_TetrahedralDataVector->size(), static_cast<size_t>(s->m_TetrahedralCount))
        << what;
}

// Face-neighbour slots in use: two per face shared by two cells.
int UsedSlots(const CSolidDataNew* s) {
    // A null slot means no neighbour. The array has six slots for prisms too, although a prism has
    // five faces, so its spare slot must stay null for the sum to be right. Pyramids and
    // tetrahedra are not counted, and the test that uses this sum expects none.
    int used = 0;
    for (const auto& c : *s->m_HexahedralDataVector)
        used += 6 - static_cast<int>(std::count(c.m_Neighbor, c.m_Neighbor + 6, nullptr));
    for (const auto& c : *s->m_PrismDataVector)
        used += 6 - static_cast<int>(std::count(c.m_Neighbor, c.m_Neighbor + 6, nullptr));
    return used;
}

TEST(HeatTube, PartsHaveTheirCellsAndNodesPerSlabArePositiveAndFillTheCylinder) {
    TubeArgs tube;
    const int n = tube.ringDivision, m = tube.axialDivision;
    Parts parts(1);
    ASSERT_TRUE(tube.Build(parts.solids));
    // The counts are per slab for cells and per station for nodes, with m slabs between m + 1
    // stations. For n = 4 the core has a ring and a centre node, 5 in all; the tube part has three
    // rings of cells between four circles, 16 nodes; the outer part has one ring between two
    // circles, 8 nodes.
    const struct {
        int prisms, hexahedra, nodesPerStation;
    } want[3] = {{n, 0, n + 1}, {0, 3 * n, 4 * n}, {0, n, 2 * n}};
    double volume = 0.0;
    for (int p = 0; p < 3; ++p) {
        const CSolidDataNew* s = parts[p];
        const std::string what = "part " + std::to_string(p);
        EXPECT_EQ(s->m_PrismCount, m * want[p].prisms) << what;
        EXPECT_EQ(s->m_HexahedralCount, m * want[p].hexahedra) << what;
        EXPECT_EQ(s->m_VertexDataVectorCount, (m + 1) * want[p].nodesPerStation) << what;
        EXPECT_EQ(s->m_PyramidCount + s->m_TetrahedralCount, 0) << what;
        ExpectCut(s, what.c_str());
        const volumecheck::Result r = volumecheck::Check(s);
        EXPECT_TRUE(r.ok()) << what << ": " << r.fault;
        // The relations are built: every face that is not free holds a neighbour on each side.
        const int faces = 6 * s->m_HexahedralCount + 5 * s->m_PrismCount;
        // A shared face is counted once by each of its two cells and fills two slots, a free face
        // fills none. The core with n = 4 and m = 2 has 8 prisms and 40 faces, of which 8 outside
        // and 8 at the ends are free, leaving 24 slots.
        EXPECT_EQ(UsedSlots(s), faces - static_cast<int>(r.freeFaces.size())) << what;
        volume += r.volume;
    }
    // The three parts nest without gap or overlap, so their volumes add up to the full prism of
    // radius 3, half the heater diameter of 6.
    EXPECT_NEAR(volume, Prism(n, 3.0, tube.lineLength), 1e-9 * volume);
}

TEST(HeatTube, ACoreOfSeveralRingsGetsHexahedraRoundItsPrisms) {
    TubeArgs tube;
    tube.ringDivision = 6;
    tube.axialDivision = 3;
    tube.coreFractions = {1, 0.6, 0.3, 0};
    // The axis has length 3 and the reference is not perpendicular to it. The volume check below
    // still uses lineLength alone, so the axis must give only a direction.
    tube.axis = Vec3f(1, 2, -2);
    tube.angleReference = Vec3f(0, 4, 7);
    Parts parts(1);
    ASSERT_TRUE(tube.Build(parts.solids));
    EXPECT_EQ(parts[0]->m_PrismCount, 3 * 6);
    // Four fractions bound three rings. The innermost closes on the centre and holds the prisms,
    // and the other two hold six hexahedra each in every slab.
    EXPECT_EQ(parts[0]->m_HexahedralCount, 3 * 2 * 6);
    double volume = 0.0;
    for (int p = 0; p < 3; ++p) {
        const volumecheck::Result r = volumecheck::Check(parts[p]);
        EXPECT_TRUE(r.ok()) << "part " << p << ": " << r.fault;
        volume += r.volume;
    }
    EXPECT_NEAR(volume, Prism(6, 3.0, tube.lineLength), 1e-9 * volume);
}

TEST(HeatTube, PlacementTurnsMinusZOntoTheAxisAndAngleZeroTowardsTheReference) {
    const Vec3f origin(1, 2, 3);
    TubeArgs local;
    local.origin = origin;
    // The reference is a point and not a direction, so it has to move with the origin.
    local.angleReference = origin + Vec3f(5, 0, 0);
    Parts built(1);
    ASSERT_TRUE(local.Build(built.solids));
    const struct {
        Vec3f axis, reference;
    } cases[] = {
        {{0, 0, -1}, {4, 0, 0}},      // as built
        {{0, 0, 1}, {4, 0, 0}},       // a half turn about x
        {{0, 0, 1}, {0, 4, 0}},       // and a quarter turn about the axis
        {{1, 1, 1}, {0, 0, 4}},       // the reference off the plane of the start ring
        {{0.001, 0, -1}, {4, 0, 0}},  // close to -z
        {{2, -1, 0}, {0, 0, -3}},
    };
    for (const auto& c : cases) {
        TubeArgs tube = local;
        tube.axis = c.axis;
        tube.angleReference = origin + c.reference;
        Parts parts(1);
        ASSERT_TRUE(tube.Build(parts.solids));
        // The frame the local x, y and z axes must go to.
        Vec3f down = c.axis;
        down.normalize();
        // Taking away the part along the axis leaves the reference direction in the plane of the
        // ring. For axis (1, 1, 1) and reference (0, 0, 4), x comes out along (-1, -1, 2).
        Vec3f x = c.reference - down * c.reference.dot(down);
        x.normalize();
        // With axis (0, 0, 1) and reference (4, 0, 0), z is (0, 0, -1) and y is (0, -1, 0): x
        // stays while y and z change sign, which is the half turn about x.
        const Vec3f z = -down, y = z.cross(x);
        for (int p = 0; p < 3; ++p) {
            const std::vector<Vec3f>& from = *built[p]->m_VertexDataVector;
            const std::vector<Vec3f>& to = *parts[p]->m_VertexDataVector;
            ASSERT_EQ(from.size(), to.size());
            double worst = 0.0;
            for (size_t i = 0; i < from.size(); ++i) {
                const Vec3f d = from[i] - origin;
                // Nodes are compared by index, so placement must leave their numbering alone and
                // only move them.
                worst = std::max(worst, (origin + x * d.x + y * d.y + z * d.z).distance(to[i]));
            }
            EXPECT_LT(worst, 1e-9)
                << "axis (" << c.axis.x << ", " << c.axis.y << ", " << c.axis.z << "), part " << p;
            EXPECT_TRUE(volumecheck::Check(parts[p]).ok()) << "a rotation keeps orientation";
        }
    }
}

TEST(HeatTube, MergedPartsShareTheirRingsAndAreSkinnedOnlyOutsideAndAtTheEnds) {
    TubeArgs tube;
    tube.origin = Vec3f(1, 2, 3);
    tube.angleReference = Vec3f(6, 2, 3);
    const int n = tube.ringDivision, m = tube.axialDivision;
    Parts parts(1);
    ASSERT_TRUE(tube.Build(parts.solids));
    CSolidDataNew* merged = nullptr;
    // The first pass fills the null target with the core, and the next two fuse each part to the
    // ring it shares with the part before.
    for (int p = 0; p < 3; ++p) HeatCoilMeshGUI().CombineTwoSolid(merged, parts.solids[p]);
    heaterfix::Solid keep(merged);
    ASSERT_NE(merged, nullptr);
    // Apart, the parts have 7 * n + 1 nodes per station; the two shared rings save 2 * n. For n =
    // 4 and m = 2 that is 63 nodes instead of 87.
    EXPECT_EQ(merged->m_VertexDataVectorCount, (5 * n + 1) * (m + 1));
    const volumecheck::Result r = volumecheck::Check(merged);
    ASSERT_TRUE(r.ok()) << r.fault;
    EXPECT_NEAR(r.volume, Prism(n, 3.0, tube.lineLength), 1e-9 * r.volume);
    const std::vector<Vec3f>& nodes = *merged->m_VertexDataVector;
    for (const std::vector<int>& face : r.freeFaces) {
        // All nodes of a face must lie on the same one of the three surfaces. A face left unfused
        // at radius 2 spans two stations, so it fails all three tests.
        bool outside = true, top = true, bottom = true;
        for (int node : face) {
            const Vec3f d = nodes[static_cast<size_t>(node)] - tube.origin;
            // Measuring the radius from x and y alone works because this tube keeps the default
            // axis along -z.
            outside = outside && std::fabs(std::hypot(d.x, d.y) - 3.0) < 1e-9;
            top = top && std::fabs(d.z) < 1e-9;
            bottom = bottom && std::fabs(d.z + tube.lineLength) < 1e-9;
        }
        EXPECT_TRUE(outside || top || bottom) << "a free face inside the tube";
    }
}

}  // namespace
