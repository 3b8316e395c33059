#include <gtest/gtest.h>

#include "ModelFixture.h"

namespace geoweave_test {
namespace {

using SettingsTest = ModelTest;

TEST_F(SettingsTest, DeleteFacetorFreesTheResultsOfTheUsedSlotsOnly) {
    for (int slot : {0, 1, 2}) {
        LegacyObjectSlot& s = LegacyObjectSlots[slot];
        s.TypeCode = -1;
        s.DoSurf = true;
        s.Points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        s.Triangles = {0, 1, 2};
        s.PointCount = 3, s.TriangleCount = 1;
    }
    LegacyLastSlot = 1;
    IGES_GUI().DeleteFacetor();
    for (int slot : {0, 1}) {
        EXPECT_TRUE(LegacyObjectSlots[slot].Points.empty()) << slot;
        EXPECT_EQ(LegacyObjectSlots[slot].TriangleCount, 0) << slot;
        EXPECT_FALSE(LegacyObjectSlots[slot].DoSurf) << slot;
    }
    EXPECT_EQ(LegacyObjectSlots[2].PointCount, 3) << "a slot past the last used one";
    EXPECT_TRUE(LegacyObjectSlots[2].DoSurf);
}

}  // namespace
}  // namespace geoweave_test
