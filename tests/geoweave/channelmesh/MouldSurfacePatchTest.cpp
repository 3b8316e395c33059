// The section patch of a mould surface: the block carries the section's points afterwards and
// stays closed; sections it cannot patch leave the block as it was and are logged.
#include <gtest/gtest.h>

#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "MouldSurfaceFixture.h"
#include "channelmesh/internal/MouldSurface.h"
#include "trellis/ToolObjects.h"

namespace {

using channelmesh_internal::SectionLoop;
using mouldfixture::BoxMould;
using mouldfixture::CircleOnX;
using mouldfixture::ClosedManifold;
using mouldfixture::HasNodeAt;

const Vec3f kLo(50, -30, -30), kHi(150, 30, 30);

int LogLines(const HostViewScope& host, const std::string& text) {
    int n = 0;
    for (const CRecordingView::Message& m : host.view.Messages())
        if (m.text.ToUtf8().find(text) != std::string::npos) ++n;
    return n;
}

void ExpectBox(CSurfaceData* s, const Vec3f& lo, const Vec3f& hi) {
    Vec3f mx, mn;
    m_DataSurfaceTool.FindMinMax(mx, mn, s);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(mn[a], lo[a], 1e-9) << "axis " << a;
        EXPECT_NEAR(mx[a], hi[a], 1e-9) << "axis " << a;
    }
}

// Both kinds of patch leave a closed block that holds every point of each section.
TEST(MouldSurfacePatch, BlockCarriesEverySectionAndStaysClosed) {
    struct Case {
        const char* name;
        bool cooling;
        std::vector<Vec3f> centres;
    };
    const std::vector<Case> cases = {
        {"cooling, one section", true, {{50, 0, 0}}},
        {"runner, one section", false, {{50, 0, 0}}},
        // The second search runs on the block as the first splice left it.
        {"runner, two sections on one face", false, {{50, -14, 0}, {50, 14, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostViewScope host;
        auto mould = BoxMould(kLo, kHi, 12);
        std::vector<mouldfixture::Loop> owned;
        std::vector<SectionLoop> loops;
        for (const Vec3f& centre : c.centres) {
            owned.push_back(CircleOnX(centre, 5.0, 16));
            loops.push_back(owned.back().nodes);
        }
        const size_t before = mould->m_FaceArray.size();
        const int failed =
            c.cooling ? channelmesh_internal::PatchMouldAtCoolingSections(mould.get(), loops)
                      : channelmesh_internal::PatchMouldAtRunnerSections(mould.get(), loops);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(ClosedManifold(mould.get()), "");
        EXPECT_NE(mould->m_FaceArray.size(), before);
        for (const SectionLoop& loop : loops)
            for (const CVertexData* v : loop)
                EXPECT_TRUE(HasNodeAt(mould.get(), v->m_Position, 1e-6))
                    << v->m_Position.y << " " << v->m_Position.z;
        if (c.cooling) channelmesh_internal::StraightenMouldFeatureLines(mould.get());
        ExpectBox(mould.get(), kLo, kHi);
        EXPECT_EQ(LogLines(host, "not patched"), 0);
    }
}

// Without a remesh the region's inner grid nodes are gone and the patch, on the region's own
// border nodes, fills it in the face plane.
TEST(MouldSurfacePatch, RunnerPatchReplacesTheRegionOnItsBorderNodes) {
    auto mould = BoxMould(kLo, kHi, 12);
    std::vector<std::pair<CVertexData*, Vec3f>> original;
    for (CVertexData* v : mould->m_VertexArray) original.emplace_back(v, v->m_Position);
    mouldfixture::Loop loop = CircleOnX({50, 0, 0}, 5.0, 16);
    ASSERT_EQ(channelmesh_internal::PatchMouldAtRunnerSections(mould.get(), {loop.nodes}), 0);
    const std::set<CVertexData*> now(mould->m_VertexArray.begin(), mould->m_VertexArray.end());
    // Grid nodes leave only from inside the region; new nodes appear only in the face there.
    int removed = 0;
    for (const auto& [node, at] : original)
        if (!now.count(node)) {
            ++removed;
            EXPECT_NEAR(at.x, 50.0, 0.0);
            EXPECT_LT(std::hypot(at.y, at.z), 6.25 + 5.0);
        }
    EXPECT_GT(removed, 0);
    EXPECT_FALSE(HasNodeAt(mould.get(), {50, 0, 0})) << "the grid node at the centre is gone";
    std::set<CVertexData*> before;
    for (const auto& entry : original) before.insert(entry.first);
    for (CVertexData* v : mould->m_VertexArray)
        if (!before.count(v)) {
            EXPECT_NEAR(v->m_Position.x, 50.0, 1e-9);
            EXPECT_LT(std::hypot(v->m_Position.y, v->m_Position.z), 6.25 + 5.0);
        }
}

// A section that cannot be patched leaves every face and relation of the block as it was.
TEST(MouldSurfacePatch, UnpatchableSectionsLeaveTheBlockAlone) {
    struct Case {
        const char* name;
        int nodes;
        int failed;
    };
    for (const Case& c : {Case{"empty loop", 0, 0}, Case{"two-node loop", 2, 1}}) {
        SCOPED_TRACE(c.name);
        HostViewScope host;
        auto mould = BoxMould(kLo, kHi, 6);
        const fixtures::RelationSnapshot before = fixtures::Snapshot(mould.get());
        mouldfixture::Loop loop = CircleOnX({50, 0, 0}, 5.0, c.nodes);
        std::vector<Vec3f> failedAt;
        EXPECT_EQ(
            channelmesh_internal::PatchMouldAtCoolingSections(mould.get(), {loop.nodes}, &failedAt),
            c.failed);
        EXPECT_TRUE(fixtures::Snapshot(mould.get()) == before);
        EXPECT_EQ(LogLines(host, "not patched"), c.failed);
        ASSERT_EQ(failedAt.size(), size_t(c.failed));
        if (c.failed) {
            EXPECT_NEAR(failedAt[0].x, 50.0, 1e-9);
        }
    }
}

// A region whose border falls into two loops (a ring of faces) gives no face: one wire would
// silently drop the inner loop.
TEST(MouldSurfacePatch, RegionBorderMustBeOneLoop) {
    auto mould = BoxMould(kLo, kHi, 6);
    std::vector<CTriangleData*> whole, ring;
    for (CTriangleData* f : mould->m_FaceArray) {
        bool onFace = true;
        Vec3f centre(0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            onFace = onFace && f->m_Vertex[i]->m_Position.x == 50.0;
            centre = centre + f->m_Vertex[i]->m_Position * (1.0 / 3.0);
        }
        if (!onFace) continue;
        whole.push_back(f);
        if (std::max(std::fabs(centre.y), std::fabs(centre.z)) > 10.0) ring.push_back(f);
    }
    TopoDS_Shape face;
    std::vector<CVertexData*> border;
    ASSERT_TRUE(channelmesh_internal::BuildRegionBorderFace(whole, face, border));
    EXPECT_EQ(border.size(), 24u) << "the face x = 50 is bounded by 4 x 6 grid edges";
    EXPECT_FALSE(face.IsNull());
    EXPECT_FALSE(channelmesh_internal::BuildRegionBorderFace(ring, face, border));
}

// The search crosses an edge lying exactly at the radius and stops short of one beyond it.
TEST(MouldSurfacePatch, FaceSearchCrossesEdgesUpToTheRadius) {
    // Three triangles in a row: the first two share the edge x = 1, the last two a diagonal.
    auto strip = fixtures::MakeSurface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                       {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}});
    m_DataSurfaceTool.BuildRelationship(false, strip.get(), false);
    CTriangleData* start = strip->m_FaceArray[0];
    // From (-1, 0.5) the edge x = 1 is exactly 2 away, the diagonal about 2.06.
    struct Case {
        double radius;
        size_t faces;
    };
    for (const Case& c : {Case{1.99, 1}, Case{2.0, 2}, Case{2.1, 3}}) {
        std::vector<CTriangleData*> out;
        channelmesh_internal::CollectFacesNearPoint(out, strip.get(), start, {-1, 0.5, 0},
                                                    c.radius);
        EXPECT_EQ(out.size(), c.faces) << "radius " << c.radius;
        EXPECT_EQ(out.front(), start);
    }
}

}  // namespace
