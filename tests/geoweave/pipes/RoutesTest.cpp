// Route numbers of the volume lines, and the labelling that empties the lines.
#include <pthread.h>

#include "PipeBodyFixture.h"
#include "pipes/internal/RouteLabelling.h"

namespace geoweave_test {
namespace {

std::vector<int> Routes() {
    std::vector<int> routes;
    for (const VolumeLines& rec : VolumeLineTable) routes.push_back(rec.RouteId);
    return routes;
}

// Joins end `a` to end `b` (end codes) in both lists.
void Join(int a, int b) {
    auto add = [](int end, int other) {
        int32_t* list = VolumeLineTable[end / 2].NeighbourEnds[end % 2];
        int slot = 0;
        while (list[slot] != -1) ++slot;
        list[slot] = other;
    };
    add(a, b);
    add(b, a);
}

void ClearLists() {
    for (VolumeLines& rec : VolumeLineTable)
        std::fill(&rec.NeighbourEnds[0][0], &rec.NeighbourEnds[0][0] + 2 * kNeighbourEndSlots, -1);
}

TEST_F(PipeBodyTest, RoutesAreNumberedByTheirLowestLine) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));      // A
    Line(Vec3f(0, 50, 0), Vec3f(100, 50, 0));    // B
    Line(Vec3f(100, 50, 0), Vec3f(100, 90, 0));  // B
    Line(Vec3f(100, 0, 0), Vec3f(100, -40, 0));  // A
    Line(Vec3f(0, 200, 0), Vec3f(9, 200, 0));    // alone
    Prepare();
    EXPECT_EQ(Routes(), (std::vector<int>{1, 2, 2, 1, 3}));
    EXPECT_EQ(VolumeLineRouteCount, 3);
    tool.LabelVolumeLineRoutes();
    EXPECT_EQ(Routes(), (std::vector<int>{1, 2, 2, 1, 3}));
    EXPECT_EQ(VolumeLineRouteCount, 3);
    Reset();
    VolumeLineRouteCount = 7;
    tool.LabelVolumeLineRoutes();
    EXPECT_EQ(VolumeLineRouteCount, 0);
}

TEST_F(PipeBodyTest, OnlyTheFirstNineSlotsJoinARoute) {
    VolumeLineTable.SetSize(11);
    ClearLists();
    // Line 0's start lists the starts of lines 1 to 10, but they list nothing back.
    for (int k = 1; k <= 10; ++k) VolumeLineTable[0].NeighbourEnds[0][k - 1] = 2 * k;
    tool.LabelVolumeLineRoutes();
    EXPECT_EQ(Routes(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
}

// Labels a chain far longer than a small stack could recurse through.
void* LabelOnSmallStack(void* tool) {
    static_cast<CPipeGeometryTool*>(tool)->LabelVolumeLineRoutes();
    return nullptr;
}

TEST_F(PipeBodyTest, LongChainIsLabelledWithoutDeepRecursion) {
    // Each record carries its 720 ring points, so the chain is kept to what memory allows.
    const int n = 10000;
    VolumeLineTable.SetSize(n);
    ClearLists();
    for (int i = 0; i + 1 < n; ++i) Join(2 * i + 1, 2 * (i + 1));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, LabelOnSmallStack, &tool), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(VolumeLineRouteCount, 1);
    EXPECT_EQ(VolumeLineTable[n - 1].RouteId, 1);
}

TEST_F(PipeBodyTest, LabellingThenClearingEmptiesLinesAndEdgesTogether) {
    Line(Vec3f(0, 0, 0), Vec3f(100, 0, 0));
    Line(Vec3f(0, 50, 0), Vec3f(100, 50, 0));
    int word = 0;
    void* handle = &word;
    EXPECT_EQ(LabelRoutesThenClearLines(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(VolumeLineRouteCount, 2);
    EXPECT_EQ(VolumeLineTable.GetSize(), 0);
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 0);
    // A new line pairs with its own edge.
    Line(Vec3f(0, 0, 7), Vec3f(10, 0, 7));
    EXPECT_EQ(VolumeLineEdgeMap.Extent(), 1);
}

}  // namespace
}  // namespace geoweave_test
