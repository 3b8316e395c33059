/*
 * Tests the checks made on a model's surfaces before meshing, using boxes whose domain codes make
 * them cavities, channels or blocks. BeforSolidChckSituation returns one number for the whole
 * model, 0 for an open surface and -1 for the valid models here, and it also writes nesting levels
 * and enclosing surfaces into the surfaces themselves. Domain prepares a box, and Model keeps it
 * alive while the call works on plain pointers. Further tests cover the pairwise inside and
 * crossing tests, the overlap check and the progress messages, which go through a global view that
 * has to be put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "hostview/HostMessages.h"
#include "hostview/RecordingView.h"
#include "lumivex/MainView.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/GtsDataTool.h"
#include "trellis/ToolObjects.h"

namespace {

using namespace volume_fixtures;

// Domain codes of the groups.
constexpr int kCavity = -1, kChannel = 1, kBlock = 0;

// The box [lo, hi] with relations built and the domain code.
SurfacePtr Domain(const Vec3f& lo, const Vec3f& hi, int code) {
    SurfacePtr s = Box(lo, hi);
    s->m_DomainCode = code;
    m_DataSurfaceTool.BuildRelationship(true, s.get(), false);
    s.get()->UpdateHashTable();
    return s;
}

// The model's surfaces as the call takes them.
struct Model {
    std::vector<SurfacePtr> owned;
    // Plain pointers into owned, which must outlive each call that takes this array.
    CArray<CSurfaceData*> surfaces;
    CSurfaceData* Add(SurfacePtr s) {
        // The pointer is read before the move empties s. The one returned stays valid as owned
        // grows, since it points to the surface and not to the vector's element.
        surfaces.Add(s.get());
        owned.push_back(std::move(s));
        return owned.back().get();
    }
};

const Vec3f kCavityLo(2, 2, 2), kCavityHi(4, 4, 4);
// Lies two units from the cavity in x, and both fit inside the block from 0 to 10, so a model of
// the three has no contact between them.
const Vec3f kChannelLo(6, 2, 2), kChannelHi(8, 3, 3);

TEST(BeforSolidChckSituation, AnswersTheFirstFailingCheckOfSmallModels) {
    struct Case {
        const char* name;
        // The two corners of each box with its domain code, added to the model in this order.
        std::vector<std::pair<std::pair<Vec3f, Vec3f>, int>> boxes;
        int expected;
    };
    const Vec3f o(0, 0, 0), big(10, 10, 10);
    // Each model is meant to pass the checks before the one it names. In the last but two, for
    // example, the channel runs to x = 12 through the block's side at x = 10, and a second block
    // around everything keeps the rest enclosed. The touching cases give -1, so contact at
    // coincident nodes, or within 1e-9 of them, is no crossing.
    const Case cases[] = {
        {"no cavity", {{{o, big}, kBlock}}, 1},
        {"a cavity only", {{{kCavityLo, kCavityHi}, kCavity}}, -2},
        {"cavity and channel without block",
         {{{kCavityLo, kCavityHi}, kCavity}, {{kChannelLo, kChannelHi}, kChannel}},
         2},
        {"two blocks beside each other",
         {{{kCavityLo, kCavityHi}, kCavity},
          {{o, Vec3f(5, 10, 10)}, kBlock},
          {{Vec3f(5, 0, 0), big}, 2}},
         3},
        {"a cavity crossing a channel",
         {{{kCavityLo, kCavityHi}, kCavity},
          {{Vec3f(3, 2.5, 2.5), kChannelHi}, kChannel},
          {{o, big}, kBlock}},
         7},
        {"a channel crossing the block",
         {{{kCavityLo, kCavityHi}, kCavity},
          {{Vec3f(6, 2, 2), Vec3f(12, 3, 3)}, kChannel},
          {{o, Vec3f(10, 10, 10)}, kBlock},
          {{Vec3f(-1, -1, -1), Vec3f(13, 13, 13)}, 2}},
         8},
        {"cavity touching a channel at coincident nodes",
         {{{kCavityLo, kCavityHi}, kCavity},
          {{Vec3f(4, 2, 2), Vec3f(6, 4, 4)}, kChannel},
          {{o, big}, kBlock}},
         -1},
        {"the same within 1e-9",
         {{{kCavityLo, kCavityHi}, kCavity},
          {{Vec3f(4 + 1e-9, 2, 2), Vec3f(6, 4, 4)}, kChannel},
          {{o, big}, kBlock}},
         -1},
    };
    for (const Case& c : cases) {
        Model model;
        for (const auto& b : c.boxes) model.Add(Domain(b.first.first, b.first.second, b.second));
        EXPECT_EQ(CDataProjectSolidTool::BeforSolidChckSituation(model.surfaces), c.expected)
            << c.name;
    }
}

TEST(BeforSolidChckSituation, AnOpenSurfaceAnswersZeroWhateverItsGroup) {
    // One code is an ordinary cavity and the other lies far outside the codes used elsewhere here,
    // so the answer must not depend on the group.
    for (int code : {kCavity, -500}) {
        Model model;
        model.Add(Domain(kCavityLo, kCavityHi, kCavity));
        model.Add(Domain(Vec3f(0, 0, 0), Vec3f(10, 10, 10), kBlock));
        SurfacePtr open = Box(Vec3f(20, 0, 0), Vec3f(21, 1, 1));
        // Taking one triangle away leaves a hole in the box. The face is freed before its pointer
        // leaves the array, as nothing else here would free it.
        delete open->m_FaceArray.back();
        open->m_FaceArray.pop_back();
        open->m_DomainCode = code;
        // The relations are built after the removal so that they match the remaining faces, which
        // is why this box does not come from Domain.
        m_DataSurfaceTool.BuildRelationship(true, open.get(), false);
        open.get()->UpdateHashTable();
        model.Add(std::move(open));
        // The cavity and block alone would give -1, so the 0 comes from the open box.
        EXPECT_EQ(CDataProjectSolidTool::BeforSolidChckSituation(model.surfaces), 0) << code;
    }
}

TEST(BeforSolidChckSituation, RecordsTheNestingOfBlocksCavitiesAndChannels) {
    Model model;
    CSurfaceData* cavity = model.Add(Domain(kCavityLo, kCavityHi, kCavity));
    CSurfaceData* channel = model.Add(Domain(Vec3f(6, 6, 6), Vec3f(7, 7, 7), kChannel));
    CSurfaceData* outer = model.Add(Domain(Vec3f(0, 0, 0), Vec3f(10, 10, 10), kBlock));
    // Holds the cavity at 2 to 4 but not the channel at 6 to 7, so the two should get different
    // enclosing surfaces.
    CSurfaceData* inner = model.Add(Domain(Vec3f(1, 1, 1), Vec3f(5, 5, 5), 2));
    // A cavity without nodes stays out of the nesting (nothing reads its node vector).
    SurfacePtr empty(new CSurfaceData);
    empty->m_DomainCode = -3;
    empty.get()->UpdateHashTable();
    CSurfaceData* bare = model.Add(std::move(empty));
    outer->m_pParent = cavity;  // a stale enclosing surface is overwritten
    EXPECT_EQ(CDataProjectSolidTool::BeforSolidChckSituation(model.surfaces), -1);
    // Levels count inwards from 1 at the outermost block, which has no enclosing surface.
    EXPECT_EQ(outer->m_NestLevel, 1);
    EXPECT_EQ(outer->m_pParent, nullptr);
    EXPECT_EQ(inner->m_NestLevel, 2);
    EXPECT_EQ(inner->m_pParent, outer);
    // Both blocks contain the cavity, and the inner one is recorded because it encloses it most
    // closely.
    EXPECT_EQ(cavity->m_pParent, inner);
    EXPECT_EQ(channel->m_pParent, outer);
    EXPECT_EQ(cavity->m_NestLevel, 0);
    EXPECT_EQ(bare->m_pParent, nullptr);
}

TEST(BeforSolidChckSituation, ABlockThatLeavesACavityOutsideGetsNoLevel) {
    Model model;
    CSurfaceData* held = model.Add(Domain(kCavityLo, kCavityHi, kCavity));
    CSurfaceData* apart = model.Add(Domain(Vec3f(7, 7, 7), Vec3f(8, 8, 8), -2));
    CSurfaceData* outer = model.Add(Domain(Vec3f(0, 0, 0), Vec3f(10, 10, 10), kBlock));
    CSurfaceData* inner = model.Add(Domain(Vec3f(1, 1, 1), Vec3f(5, 5, 5), 2));
    EXPECT_EQ(CDataProjectSolidTool::BeforSolidChckSituation(model.surfaces), -1);
    // The block from 1 to 5 holds one cavity and leaves the other, at 7 to 8, outside. It still
    // gets its enclosing surface but no level.
    EXPECT_EQ(inner->m_NestLevel, 0);
    EXPECT_EQ(inner->m_pParent, outer);
    // The inner block surrounds this cavity too, yet without a level it is passed over and the
    // outer block is recorded.
    EXPECT_EQ(held->m_pParent, outer);
    EXPECT_EQ(apart->m_pParent, outer);
}

// Inside the outer block, a block holding the cavity takes a block beside it as a side
// block when it is larger; one of equal size is not larger, so the first block gets no level.
TEST(BeforSolidChckSituation, ABlockBesideAnEqualOneTakesNoLevel) {
    struct Case {
        const char* name;
        float secondSize;
        int firstLevel;
    };
    // The first block has side 10. Against a second of side 10 it gets level 0, and against one of
    // side 9 it is the larger and gets level 2, one below the outer block.
    for (const Case& c : {Case{"equal", 10, 0}, Case{"second smaller", 9, 2}}) {
        SCOPED_TRACE(c.name);
        Model model;
        model.Add(Domain(Vec3f(0, 0, 0), Vec3f(40, 40, 40), kBlock));
        model.Add(Domain(Vec3f(4, 4, 4), Vec3f(6, 6, 6), kCavity));
        CSurfaceData* first = model.Add(Domain(Vec3f(2, 2, 2), Vec3f(12, 12, 12), kBlock));
        CSurfaceData* second = model.Add(Domain(
            Vec3f(20, 2, 2), Vec3f(20 + c.secondSize, 2 + c.secondSize, 2 + c.secondSize), kBlock));
        // The return value is left aside, as this test concerns the recorded levels.
        CDataProjectSolidTool::BeforSolidChckSituation(model.surfaces);
        EXPECT_EQ(first->m_NestLevel, c.firstLevel);
        EXPECT_EQ(second->m_NestLevel, 0);
    }
}

TEST(BeforSolidChckSituation, SendsItsProgressStepsToTheMainView) {
    CRecordingView view;
    CView* previous = m_mainframwindows_view;
    m_mainframwindows_view = &view;
    CArray<CSurfaceData*> none;
    // An empty list has no cavity, so the answer is 1 and the check ends after a single progress
    // step.
    EXPECT_EQ(CDataProjectSolidTool::BeforSolidChckSituation(none), 1);
    EXPECT_EQ(view.Count(hostview::MSG_PROGRESS_STEP), 1);
    // Without this the step of the first call would be added to the count below.
    view.Clear();
    Model model;
    model.Add(Domain(kCavityLo, kCavityHi, kCavity));
    model.Add(Domain(Vec3f(0, 0, 0), Vec3f(10, 10, 10), kBlock));
    EXPECT_EQ(CDataProjectSolidTool::BeforSolidChckSituation(model.surfaces), -1);
    // A model that passes goes through the whole sequence, which sends 12 steps.
    EXPECT_EQ(view.Count(hostview::MSG_PROGRESS_STEP), 12);
    // The global must not keep pointing at the local view once the test has ended.
    m_mainframwindows_view = previous;
}

TEST(SurfaceIsInSideOrNot, TellsInsideOutsideAndCrossing) {
    SurfacePtr outer = Domain(Vec3f(0, 0, 0), Vec3f(10, 10, 10), kBlock);
    struct Case {
        const char* name;
        Vec3f lo, hi;
        int expected;
    };
    // The crossing box runs from x = 2 to x = 11 through the side at x = 10, so half its corners
    // lie inside and half outside, and neither 1 nor -1 would fit.
    const Case cases[] = {{"inside", Vec3f(2, 2, 2), Vec3f(3, 3, 3), 1},
                          {"outside", Vec3f(12, 2, 2), Vec3f(13, 3, 3), -1},
                          {"crossing, mostly inside", Vec3f(2, 2, 2), Vec3f(11, 9, 9), 0}};
    for (const Case& c : cases) {
        SurfacePtr inner = Domain(c.lo, c.hi, kCavity);
        EXPECT_EQ(int(CDataProjectSolidTool::SurfaceIsInSideOrNot(outer.get(), inner.get(), nullptr,
                                                                  nullptr)),
                  c.expected)
            << c.name;
        // Starts as null for each case because the call receives it by name and may set it; the
        // tree is released at the end of the round.
        GNode* joint = nullptr;
        // The result is true when the surfaces do not cross, the reverse of what the name
        // suggests: inside and outside both give true, crossing gives false.
        EXPECT_EQ(CDataProjectSolidTool::SurfaceHaveIntersection(outer.get(), inner.get(), joint,
                                                                 nullptr, nullptr),
                  c.expected != 0)
            << c.name;
        CGtsDataTool::DestroyBBtree(joint);
    }
}

TEST(Supply_To_Check_Situation2_Intersection, OnlyCrossingsBeyondOverlapRegionsCount) {
    Model model;
    model.Add(Domain(kCavityLo, kCavityHi, kCavity));
    model.Add(Domain(Vec3f(3, 3, 3), Vec3f(5, 5, 5), kChannel));
    // The boxes share the region from 3 to 4 on each axis. False reports the crossing, so true
    // means that the model passes.
    EXPECT_FALSE(CDataProjectSolidTool::Supply_To_Check_Situation2_Intersection(model.surfaces));
    model.surfaces[1]->m_State = 1;  // a CAD object not yet meshed takes no part
    EXPECT_TRUE(CDataProjectSolidTool::Supply_To_Check_Situation2_Intersection(model.surfaces));
    CArray<CSurfaceData*> none;
    // Without surfaces there is nothing that could cross, so the check passes.
    EXPECT_TRUE(CDataProjectSolidTool::Supply_To_Check_Situation2_Intersection(none));
}

}  // namespace
