// Overlap trimming of the legacy slots: two overlapping boxes filled by hand, the profile
// points pairing them, and the triangles each loses inside the other.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "../../common/HostViewScope.h"
#include "facade/internal/ModelState.h"
#include "legacy/internal/LegacyOverlapTrimming.h"

namespace {

using Box = std::array<double, 6>;  // xmin, xmax, ymin, ymax, zmin, zmax

// Fills `slot` with the closed surface of `box`, each face an n x n grid of outward triangle
// pairs, points shared between faces.
void FillBox(LegacyObjectSlot& slot, const Box& box, int n) {
    slot.Clear();
    slot.TypeCode = -1;
    std::map<std::array<double, 3>, int> numbers;
    auto point = [&](std::array<double, 3> p) {
        auto found = numbers.find(p);
        if (found != numbers.end()) return found->second;
        slot.Points.insert(slot.Points.end(), p.begin(), p.end());
        return numbers[p] = static_cast<int>(numbers.size()) + 1;
    };
    for (int axis = 0; axis < 3; ++axis) {
        const int b = (axis + 1) % 3, d = (axis + 2) % 3;  // b x d runs along +axis
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    auto at = [&](int u, int v) {
                        std::array<double, 3> p;
                        p[axis] = box[2 * axis + side];
                        p[b] = box[2 * b] + (box[2 * b + 1] - box[2 * b]) * u / n;
                        p[d] = box[2 * d] + (box[2 * d + 1] - box[2 * d]) * v / n;
                        return point(p);
                    };
                    int q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                    if (side == 0) std::swap(q[1], q[3]);  // outward on the low side
                    const int tri[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
                    slot.Triangles.insert(slot.Triangles.end(), tri, tri + 6);
                }
            }
        }
    }
    slot.PointCount = static_cast<int32_t>(slot.Points.size() / 3);
    slot.TriangleCount = static_cast<int32_t>(slot.Triangles.size() / 3);
    slot.PointFlags.assign(static_cast<size_t>(slot.PointCount), 0);
}

bool StrictlyInside(const Box& box, const double* p) {
    for (int c = 0; c < 3; ++c)
        if (!(p[c] > box[2 * c] && p[c] < box[2 * c + 1])) return false;
    return true;
}

const Box kA = {0, 10, 0, 10, 0, 10};
const Box kB = {6, 16, 2, 8, 2, 8};

struct TrimmingTest : ::testing::Test {
    int savedLast = LegacyLastSlot;
    std::vector<int32_t> before[2];
    void SetUp() override {
        FillBox(LegacyObjectSlots[0], kA, 4);
        FillBox(LegacyObjectSlots[1], kB, 4);
        for (int s = 0; s < 2; ++s) before[s] = LegacyObjectSlots[s].Triangles;
        LegacyLastSlot = 1;
        // The rectangle where B's sides cross A's face x = 10.
        for (auto yz : {std::array<double, 2>{2, 2}, {8, 2}, {8, 8}, {2, 8}})
            AddProfile(10, yz[0], yz[1], 0, 1);
    }
    void TearDown() override {
        LegacyLastSlot = savedLast;
        LegacyObjectSlots[0].Clear();
        LegacyObjectSlots[1].Clear();
        ProfilePointTable.RemoveAll();
    }
    static void AddProfile(double x, double y, double z, int a, int b) {
        ProfilePointEntry e;
        e.Point[0] = x, e.Point[1] = y, e.Point[2] = z;
        e.Objects[0] = a, e.Objects[1] = b;
        ProfilePointTable.Add(e);
    }
    // Counts of triangles deleted, and of kept triangles with exactly two points inside.
    static void Outcome(int s, const Box& other, const std::vector<int32_t>& original, int& deleted,
                        int& twoInside) {
        const LegacyObjectSlot& slot = LegacyObjectSlots[s];
        deleted = twoInside = 0;
        for (size_t t = 0; t + 2 < original.size(); t += 3) {
            int inside = 0;
            for (size_t k = 0; k < 3; ++k)
                inside += StrictlyInside(
                    other, &slot.Points[3 * (static_cast<size_t>(original[t + k]) - 1)]);
            const bool gone =
                slot.Triangles[t] == 0 && slot.Triangles[t + 1] == 0 && slot.Triangles[t + 2] == 0;
            EXPECT_EQ(gone, inside == 3) << "slot " << s << " triangle " << t / 3;
            deleted += gone;
            twoInside += inside == 2 && !gone;
        }
    }
};

}  // namespace

TEST_F(TrimmingTest, EachObjectLosesTheTrianglesInsideTheOther) {
    TrimOverlappedLegacyTriangles(1e-3);
    int deleted = 0, twoInside = 0;
    Outcome(0, kB, before[0], deleted, twoInside);
    EXPECT_EQ(deleted, 8);  // the inner 2 x 2 cells of A's face x = 10
    EXPECT_GT(twoInside, 0);
    Outcome(1, kA, before[1], deleted, twoInside);
    EXPECT_GT(deleted, 0);
    EXPECT_GT(twoInside, 0);
    for (size_t i = 0; i < LegacyObjectSlots[0].PointFlags.size(); ++i)
        EXPECT_EQ(LegacyObjectSlots[0].PointFlags[i] == 1,
                  StrictlyInside(kB, &LegacyObjectSlots[0].Points[3 * i]));
}

TEST_F(TrimmingTest, APointNearTheProfileIsFlaggedThoughOutside) {
    AddProfile(10, 0.05, 0, 1, 0);       // A's corner (10, 0, 0) lies 0.05 away, outside B
    TrimOverlappedLegacyTriangles(2.0);  // tolerance / 20 = 0.1
    const LegacyObjectSlot& a = LegacyObjectSlots[0];
    int flagged = 0;
    for (size_t i = 0; i < a.PointFlags.size(); ++i) {
        const double* p = &a.Points[3 * i];
        const bool corner = p[0] == 10 && p[1] == 0 && p[2] == 0;
        if (corner) {
            EXPECT_EQ(a.PointFlags[i], 1);
        }
        flagged += a.PointFlags[i] == 1 && !StrictlyInside(kB, p);
    }
    EXPECT_GE(flagged, 1);
}

TEST_F(TrimmingTest, WithoutAPairBothStayAndBadNumbersAreAbsent) {
    // Only pairs naming slot 0 count; numbers beyond the last slot are ignored.
    for (ProfilePointEntry& e : ProfilePointTable) e.Objects[0] = 2, e.Objects[1] = 1;
    AddProfile(10, 5, 5, 0, 7);
    TrimOverlappedLegacyTriangles(1e-3);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(LegacyObjectSlots[s].Triangles, before[s]);
    // A triangle naming a point beyond the slot is neither built nor deleted; the others are.
    ProfilePointTable.RemoveAll();
    AddProfile(10, 2, 2, 1, 0);
    LegacyObjectSlots[1].Triangles[0] = LegacyObjectSlots[1].PointCount + 5;
    TrimOverlappedLegacyTriangles(1e-3);
    EXPECT_EQ(LegacyObjectSlots[1].Triangles[0], LegacyObjectSlots[1].PointCount + 5);
    int deleted = 0, twoInside = 0;
    LegacyObjectSlots[1].Triangles[0] = before[1][0];
    Outcome(0, kB, before[0], deleted, twoInside);
    EXPECT_EQ(deleted, 8);
    // Nothing happens below two slots.
    FillBox(LegacyObjectSlots[0], kA, 4);
    LegacyLastSlot = 0;
    TrimOverlappedLegacyTriangles(1e-3);
    EXPECT_EQ(LegacyObjectSlots[0].Triangles, before[0]);
}

TEST_F(TrimmingTest, ProfileNumbersOutsideTheSlotsAreCountedInOneLogLine) {
    // Below 0 and beyond the last slot, in either place of an entry; the pair (0, 1) still
    // trims.
    HostViewScope host;
    AddProfile(10, 5, 5, -1, 0);
    AddProfile(10, 5, 5, 0, 2);
    AddProfile(10, 5, 5, 7, 1);
    TrimOverlappedLegacyTriangles(1e-3);
    std::vector<std::string> lines;
    for (const CRecordingView::Message& m : host.view.Messages())
        if (m.text.ToUtf8().find("Overlap trimming") != std::string::npos)
            lines.push_back(m.text.ToUtf8());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("3 profile object numbers outside 0..1 ignored"), std::string::npos)
        << lines[0];
    int deleted = 0, twoInside = 0;
    Outcome(0, kB, before[0], deleted, twoInside);
    EXPECT_EQ(deleted, 8);
}
