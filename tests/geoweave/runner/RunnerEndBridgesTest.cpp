// The rules of the runner end bridges: ring spans of rim edges, the gaps left between them, the
// fallback piece and which cavity faces the opening replaces.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "runner/internal/RunnerCavity.h"

namespace {

using namespace runner_internal;
using Gaps = std::vector<std::pair<int, int>>;

// Both ends of a range are included, so {10, 350} sets 341 entries. A range must run upwards
// within the ring; one that passes index 0 has to be given as two, since lo > hi marks nothing.
std::array<bool, kRingPoints> Covered(const std::vector<std::pair<int, int>>& ranges) {
    std::array<bool, kRingPoints> covered{};
    for (const auto& [lo, hi] : ranges)
        for (int i = lo; i <= hi; ++i) covered[static_cast<size_t>(i)] = true;
    return covered;
}

// The middle index decides which way round the span runs. Ends 10 and 350 with 200 between them
// count 341 points, but with 355 they count 0..10 and 350..359, 11 + 10 = 21.
TEST(RunnerEndBridges, RingSpanCountsThePointsAnEdgeCovers) {
    const struct {
        int i1, im, i2, n;
    } cases[] = {
        {40, 40, 40, 0},                         // equal ends: no span, whatever the length
        {10, 50, 100, 91},                       // direct span
        {100, 50, 10, 91},                       // the same span walked backwards
        {10, 355, 350, (10 + 1) + (360 - 350)},  // through index 0
        {350, 5, 10, (10 + 1) + (360 - 350)},
        {10, 200, 350, 341},  // the same ends, the middle between them
    };
    for (const auto& c : cases)
        EXPECT_EQ(RingSpanPoints(c.i1, c.im, c.i2), c.n) << c.i1 << " " << c.im << " " << c.i2;

    std::array<bool, kRingPoints> covered{};
    MarkRingSpan(10, 355, 350, covered);
    EXPECT_TRUE(covered[0] && covered[10] && covered[350] && covered[359]);
    EXPECT_FALSE(covered[11] || covered[349]);
    std::array<bool, kRingPoints> none{};
    MarkRingSpan(40, 40, 40, none);
    EXPECT_EQ(none, (std::array<bool, kRingPoints>{}));
}

// A gap is named by the covered points on either side of it, not by its first and last free point.
// With 10..100 and 200..300 covered, the free points 301..359 and 0..9 form one gap, {300, 10}.
TEST(RunnerEndBridges, GapsAreFoundInOrderAndTheOneThroughZeroLast) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> covered;
        Gaps gaps;
    } cases[] = {
        {"one gap holding index 0, closed from index 0", {{10, 350}}, {{350, 10}}},
        {"several gaps", {{10, 100}, {200, 300}}, {{100, 200}, {300, 10}}},
        {"a gap inside, the ring covered across 0", {{0, 100}, {200, 359}}, {{100, 200}}},
        {"full coverage", {{0, 359}}, {}},
        {"nothing covered", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FindRingGaps(Covered(c.covered)), c.gaps) << c.name;
}

// A plain average fails across index 0: from 350 up to 10 is 20 steps, so the middle is 350 + 10 =
// 360, which wraps to 0, not 180.
TEST(RunnerEndBridges, MiddleOfAGapGoesUpFromItsStart) {
    EXPECT_EQ(MiddleRingIndex(100, 200), 150);
    EXPECT_EQ(MiddleRingIndex(350, 10), 0);
    EXPECT_EQ(MiddleRingIndex(300, 10), 335);
}

TEST(RunnerEndBridges, FallbackTakesTheNearestPieceAndTheLaterOnATie) {
    EXPECT_EQ(NearestPiece({3.0, 1.0, 2.0}), 1);
    EXPECT_EQ(NearestPiece({3.0, 1.0, 1.0}), 2);
    EXPECT_EQ(NearestPiece({}), -1);
}

// The used values are positions in cutOwners, not face numbers. In the first case only face 5 has
// a passing rim edge, and its piece stands at position 1. In the second, face 2 has no cut piece,
// so the piece of face 5 is at 0 although the face is second in nearFaces.
TEST(RunnerEndBridges, OpeningReplacesOnlyBridgedFacesByTheirOwnCutPieces) {
    const struct {
        const char* name;
        std::vector<int> nearFaces, cutOwners, rimOwners;
        std::vector<uint8_t> rimFlags;
        int noRimOwner;
        std::vector<int> dropped, used;
    } cases[] = {
        {"a near face without a passing rim edge stays",
         {2, 5},
         {2, 5},
         {5, 2},
         {1, 0},
         -1,
         {5},
         {1}},
        {"a failed cut earlier does not shift the pairing", {2, 5}, {5}, {5}, {1}, -1, {5}, {0}},
        {"the fallback drops its face and puts nothing in", {3}, {3}, {3}, {0}, 3, {3}, {}},
        {"two rim edges of one face use its piece once", {4}, {4}, {4, 4}, {1, 1}, -1, {4}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CavityReassembly r =
            ChooseReplacedFaces(c.nearFaces, c.cutOwners, c.rimOwners, c.rimFlags, c.noRimOwner);
        EXPECT_EQ(r.droppedFaces, c.dropped);
        EXPECT_EQ(r.usedCutPieces, c.used);
    }
}

}  // namespace
