/*
 * Checks what CDataProjectSolidTool::SortDomain leaves on a list of box surfaces: nesting level,
 * enclosing surface, outer-mould flag and node order. The first test builds each model from a
 * table of pieces, gives every surface stale values, makes one call for the whole list and
 * compares the surfaces with the expected rows by index. The second starts from reversed nodes and
 * compares them with a box sorted on its own, while a host scope counts the progress messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace volume_fixtures;

// One domain of a model: a box with its code, state and visibility.
struct Piece {
    Vec3f lo, hi;
    int code;
    uint8_t state = 0;
    bool visible = true;
};

// What one surface must hold afterwards: its level, the index of its enclosing surface (-1 for
// none) and its outer-mould flag.
struct Expected {
    int64_t level;
    int parent;
    int outer;
};

constexpr int kBlock = 0, kBlock2 = 2, kChannel = 1, kCavity = -1;
// The level and enclosing surface every surface starts from, to see what the call changes.
constexpr int64_t kStaleLevel = 9;

TEST(SortDomain, RecordsTheNestingOfSmallModels) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<Expected> expected;
    };
    const Vec3f o(0, 0, 0), big(10, 10, 10), kLo(2, 2, 2), kHi(4, 4, 4);
    // Entry i of the expected rows belongs to piece i, so both lists must keep the same length and
    // order. In the third case the 1..8 block holds the channel while the cavity at 10..12 lies
    // outside it, and its level is 2; the fourth case drops the channel and the same block gets
    // level 0.
    const Case cases[] = {
        {"skipped states and an invisible block",
         {{o, big, kBlock},
          {kLo, kHi, kCavity},
          {Vec3f(5, 2, 2), Vec3f(6, 3, 3), kCavity, 5},
          {Vec3f(5, 5, 2), Vec3f(6, 6, 3), kCavity, 6},
          {Vec3f(5, 5, 5), Vec3f(6, 6, 6), kCavity, 8},
          {Vec3f(1, 1, 1), Vec3f(9, 9, 9), kBlock2, 0, false}},
         {{1, -1, 1},
          {0, 0, 0},
          {kStaleLevel, -1, 0},
          {kStaleLevel, -1, 0},
          {kStaleLevel, -1, 0},
          {kStaleLevel, -1, 0}}},
        {"a block whose box misses a channel is still the outermost",
         {{o, big, kBlock}, {kLo, kHi, kCavity}, {Vec3f(9, 2, 2), Vec3f(12, 3, 3), kChannel}},
         {{1, -1, 1}, {0, 0, 0}, {0, -1, 0}}},
        {"a block leaving a cavity outside is levelled around its channel",
         {{o, Vec3f(20, 20, 20), kBlock},
          {Vec3f(1, 1, 1), Vec3f(8, 8, 8), kBlock2},
          {kLo, Vec3f(3, 3, 3), kChannel},
          {Vec3f(10, 10, 10), Vec3f(12, 12, 12), kCavity}},
         {{1, -1, 1}, {2, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"without a channel it is not",
         {{o, Vec3f(20, 20, 20), kBlock},
          {Vec3f(1, 1, 1), Vec3f(8, 8, 8), kBlock2},
          {Vec3f(10, 10, 10), Vec3f(12, 12, 12), kCavity}},
         {{1, -1, 1}, {0, 0, 0}, {0, 0, 0}}},
        {"no block, no level",
         {{kLo, kHi, kCavity}, {Vec3f(6, 2, 2), Vec3f(8, 3, 3), kChannel}},
         {{0, -1, 0}, {0, -1, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<SurfacePtr> owned;
        CArray<CSurfaceData*> surfaces;
        for (const Piece& p : c.pieces) {
            owned.push_back(Box(p.lo, p.hi));
            CSurfaceData* s = owned.back().get();
            s->m_DomainCode = p.code;
            s->m_State = p.state;
            s->m_bVisible = p.visible;
            // A 9 that survives shows that the call left the level alone, as for states 5, 6 and 8
            // and the invisible block; an expected 0 must have been written by the call.
            s->m_NestLevel = kStaleLevel;
            s->m_bOuterMold = 1;
            s->UpdateHashTable();
            m_DataSurfaceTool.BuildRelationship(true, s, false);
            surfaces.Add(s);
        }
        // Even the first surface starts with a parent, itself, so an expected null shows that the
        // call cleared the pointer.
        for (auto& s : owned) s->m_pParent = owned.front().get();
        CDataProjectSolidTool::SortDomain(surfaces, nullptr);
        for (size_t i = 0; i < owned.size(); ++i) {
            const Expected& e = c.expected[i];
            const CSurfaceData* s = owned[i].get();
            EXPECT_EQ(s->m_NestLevel, e.level) << c.name << ", surface " << i;
            EXPECT_EQ(s->m_pParent, e.parent < 0 ? nullptr : owned[size_t(e.parent)].get())
                << c.name << ", surface " << i;
            // Only even codes from 0 up have their flag compared. The outer value in the rows of
            // channels (1) and cavities (-1) is a filler that is not checked.
            if (c.pieces[i].code % 2 == 0 && c.pieces[i].code >= 0) {
                EXPECT_EQ(s->m_bOuterMold, e.outer) << c.name << ", surface " << i;
            }
        }
    }
}

TEST(SortDomain, ReordersEverySurfaceAndSendsSixSteps) {
    HostViewScope host;
    std::vector<SurfacePtr> owned;
    CArray<CSurfaceData*> surfaces;
    // State 5 keeps its stale level in the test above, yet its nodes must be sorted just like
    // those of state 0.
    for (uint8_t state : {0, 5}) {
        owned.push_back(Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1)));
        owned.back()->m_State = state;
        owned.back()->m_DomainCode = kCavity;
        // Reverse the node order so that sorting shows.
        std::reverse(owned.back()->m_VertexArray.begin(), owned.back()->m_VertexArray.end());
        owned.back()->UpdateHashTable();
        surfaces.Add(owned.back().get());
    }
    SurfacePtr reference = Box(Vec3f(0, 0, 0), Vec3f(1, 1, 1));
    reference->UpdateHashTable();
    m_DataSurfaceTool.SortData(reference.get());
    CDataProjectSolidTool::SortDomain(surfaces, nullptr);
    for (const SurfacePtr& s : owned)
        for (size_t i = 0; i < s->m_VertexArray.size(); ++i)
            EXPECT_EQ(s->m_VertexArray[i]->m_Position, reference->m_VertexArray[i]->m_Position);
    EXPECT_EQ(host.view.Count(hostview::MSG_PROGRESS_STEP), 6);
}

}  // namespace
