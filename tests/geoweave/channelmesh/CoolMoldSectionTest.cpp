// The mould section joiner: which channels and blocks take part, and what a join leaves in
// the channel and the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../common/HostViewScope.h"
#include "../../common/VolumeMeshCheck.h"
#include "../../trellis/solid/SolidFixtures.h"
#include "MouldSurfaceFixture.h"
#include "geoweave/CoolMoldSection.h"
#include "mfc/Array.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/ToolObjects.h"

namespace {

using mouldfixture::BoxMould;
using mouldfixture::ClosedManifold;
using mouldfixture::Positions;

const Vec3f kLo(50, -30, -30), kHi(150, 30, 30);

/// A bar of 10 x 4 x 4 hexahedra of 2 mm from x = x0, across y, z in [-4, 4], its box set.
void HexBar(CSolidDataNew* s, double x0) {
    solidfix::Lattice l(s, 10, 4, 4);
    for (Vec3f& p : *s->m_VertexDataVector) p = Vec3f(x0 + 2 * p.x, -4 + 2 * p.y, -4 + 2 * p.z);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 10; ++i) solidfix::AddHex(s, l.Cell(i, j, k));
    CSolidDataNewImplement().FindMaxMin(s, s->m_MaxPoint, s->m_MinPoint);
}

/// The checker's first fault over every stored node and cell.
std::string StoredMeshFault(CSolidDataNew* s) {
    s->m_VertexDataVectorCount = int32_t(s->m_VertexDataVector->size());
    s->m_TetrahedralCount = int32_t(s->m_TetrahedralDataVector->size());
    s->m_PyramidCount = int32_t(s->m_PyramidDataVector->size());
    s->m_PrismCount = int32_t(s->m_PrismDataVector->size());
    s->m_HexahedralCount = int32_t(s->m_HexahedralDataVector->size());
    return volumecheck::Check(s).fault;
}

size_t UnusedNodes(const CSolidDataNew* s) {
    std::vector<bool> used(s->m_VertexDataVector->size(), false);
    const auto mark = [&](const auto& cells, int corners) {
        for (const auto& c : cells)
            for (int k = 0; k < corners; ++k) used.at(size_t(c.GetNodeIndices()[k])) = true;
    };
    mark(*s->m_TetrahedralDataVector, 4);
    mark(*s->m_PyramidDataVector, 5);
    mark(*s->m_PrismDataVector, 6);
    mark(*s->m_HexahedralDataVector, 8);
    return size_t(std::count(used.begin(), used.end(), false));
}

size_t Cells(const CSolidDataNew* s) {
    return s->m_TetrahedralDataVector->size() + s->m_PyramidDataVector->size() +
           s->m_PrismDataVector->size() + s->m_HexahedralDataVector->size();
}

/// The model of one join: a box block (domain code 0) and the bar's stand-in (domain code 1,
/// state 4) mapped to the bar.
struct Model {
    fixtures::SurfacePtr mould = BoxMould(kLo, kHi, 12);
    CSurfaceData standIn;
    solidfix::SolidPtr bar;
    CArray<CSurfaceData*, CSurfaceData*> surfaces;
    GHashTable* solids = g_hash_table_new(g_direct_hash, g_direct_equal);
    GHashTable* joined = nullptr;

    explicit Model(double x0) {
        mould->m_DomainCode = 0;
        standIn.m_DomainCode = 1;
        standIn.m_State = CSurfaceData::kHeatingPart;
        HexBar(bar.get(), x0);
        surfaces.Add(mould.get());
        surfaces.Add(&standIn);
        g_hash_table_insert(solids, &standIn, bar.get());
    }
    ~Model() {
        g_hash_table_destroy(solids);
        if (joined) g_hash_table_destroy(joined);
    }
    bool Joined(CSurfaceData* s) const { return joined && g_hash_table_contains(joined, s); }
};

// A joined bar gets a section in the face x = 50 whose nodes the block carries too; both
// meshes stay sound.
TEST(CoolMoldSection, JoinSharesTheSectionAndKeepsBothMeshesSound) {
    HostViewScope host;
    Model m(41.0);
    const size_t before = Cells(m.bar.get());
    CCoolMoldSection().BeforeExecute(m.surfaces, m.solids, m.joined, nullptr);
    ASSERT_TRUE(m.Joined(m.mould.get()));
    const CoolMoldSectionResult& result = CCoolMoldSection::LastResult();
    ASSERT_EQ(result.Blocks.size(), 1u);
    EXPECT_EQ(result.FailedSections(), 0);
    EXPECT_EQ(result.Blocks[0].Sections, 1);
    EXPECT_GT(result.Blocks[0].CellsCarved, 0);
    EXPECT_GT(result.Blocks[0].TetrahedraFilled, 0);
    EXPECT_NE(Cells(m.bar.get()), before);

    EXPECT_EQ(StoredMeshFault(m.bar.get()), "");
    EXPECT_EQ(UnusedNodes(m.bar.get()), 0u) << "guard apexes and matched copies are removed";

    EXPECT_EQ(ClosedManifold(m.mould.get()), "");
    Vec3f mx, mn;
    m_DataSurfaceTool.FindMinMax(mx, mn, m.mould.get());
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(mn[a], kLo[a], 1e-9);
        EXPECT_NEAR(mx[a], kHi[a], 1e-9);
    }
    int inSection = 0;
    for (const Vec3f& p : *m.bar->m_VertexDataVector) {
        if (p.x != 50.0) continue;
        ++inSection;
        EXPECT_TRUE(mouldfixture::HasNodeAt(m.mould.get(), p, 1e-6)) << p.y << " " << p.z;
    }
    EXPECT_GE(inSection, 6);
}

// Only visible channels with a volume mesh are joined, and a channel wholly inside the block
// changes nothing; the joined table then stays null.
TEST(CoolMoldSection, ChannelsThatAreNotJoined) {
    struct Case {
        const char* name;
        double x0;
        bool visible, mapped;
    };
    const std::vector<Case> cases = {
        {"hidden channel", 41.0, false, true},
        {"no volume mesh for it", 41.0, true, false},
        {"wholly inside the block", 61.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m(c.x0);
        m.standIn.m_bVisible = c.visible ? 1 : 0;
        if (!c.mapped) g_hash_table_remove(m.solids, &m.standIn);
        const size_t faces = m.mould->m_FaceArray.size();
        const auto points = Positions(m.mould.get());
        const size_t nodes = m.bar->m_VertexDataVector->size();
        CCoolMoldSection().BeforeExecute(m.surfaces, m.solids, m.joined, nullptr);
        EXPECT_EQ(m.joined, nullptr);
        EXPECT_EQ(m.bar->m_HexahedralDataVector->size(), 160u);
        EXPECT_EQ(m.bar->m_VertexDataVector->size(), nodes);
        EXPECT_EQ(m.mould->m_FaceArray.size(), faces);
        EXPECT_EQ(Positions(m.mould.get()), points);
    }
}

// A block that itself stands for a volume mesh (state 4) is a block for cooling joins, not for
// runner joins; each join leaves the channel's box measured again.
TEST(CoolMoldSection, VolumeMeshBlocksAndTheRefreshedBox) {
    struct Case {
        const char* name;
        bool runner;
        bool joined;
    };
    for (const Case& c : {Case{"cooling", false, true}, Case{"runner", true, false}}) {
        SCOPED_TRACE(c.name);
        HostViewScope host;
        Model m(41.0);
        m.mould->m_State = CSurfaceData::kHeatingPart;
        // A block standing for a volume mesh keeps the box it was given.
        m_DataSurfaceTool.FindMinMax(m.mould->m_MaxPoint, m.mould->m_MinPoint, m.mould.get());
        // A stale box that still overlaps the block: the join must measure it again.
        m.bar->m_MaxPoint = Vec3f(70, 10, 10);
        if (c.runner)
            CCoolMoldSection::ConnectSolidRunnerToOtherMold(m.surfaces, m.bar.get(), m.joined,
                                                            nullptr);
        else
            CCoolMoldSection::ConnectSolidCoolToMold(m.surfaces, m.bar.get(), m.joined, nullptr);
        EXPECT_EQ(m.Joined(m.mould.get()), c.joined);
        if (!c.joined) continue;
        Vec3f mx, mn;
        CSolidDataNewImplement().FindMaxMin(m.bar.get(), mx, mn);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(m.bar->m_MaxPoint[a], mx[a]);
    }
}

}  // namespace
