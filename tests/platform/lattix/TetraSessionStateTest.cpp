// The option level and size coefficient a tetrahedral session keeps for its callers.
#include <gtest/gtest.h>

#include "lattix/context.h"
#include "lattix/tetra.h"

namespace {

// One session goes through its defaults, accepted values, refused values and null arguments in
// that order, so the later checks rely on the state the earlier ones left.
TEST(TetraSessionState, DefaultsAndWhatACallerSets) {
    lattix_context_t* context = lattix_context_new();
    lattix_tetra_session_t* session = lattix_tetra_session_new(context);
    ASSERT_NE(session, nullptr);
    // 99 and 0.0 differ from the expected defaults 0 and 1.0, so a getter that returns 0 without
    // writing its output is noticed.
    unsigned level = 99;
    double coefficient = 0.0;
    EXPECT_EQ(lattix_tetra_get_option_level(session, &level), 0);
    EXPECT_EQ(lattix_tetra_get_size_coefficient(session, &coefficient), 0);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(coefficient, 1.0);

    EXPECT_EQ(lattix_tetra_set_option_level(session, 3), 0);
    EXPECT_EQ(lattix_tetra_set_size_coefficient(session, 0.5), 0);
    EXPECT_EQ(lattix_tetra_set_size_coefficient(session, 0.0), -1);  // refused, kept
    EXPECT_EQ(lattix_tetra_set_size_coefficient(session, -2.0), -1);
    lattix_tetra_get_option_level(session, &level);
    lattix_tetra_get_size_coefficient(session, &coefficient);
    EXPECT_EQ(level, 3u);
    EXPECT_EQ(coefficient, 0.5);

    // A null session and a null output pointer both give -1. The session needs no delete of its
    // own, since it goes with its context.
    EXPECT_EQ(lattix_tetra_get_option_level(nullptr, &level), -1);
    EXPECT_EQ(lattix_tetra_get_option_level(session, nullptr), -1);
    EXPECT_EQ(lattix_tetra_set_option_level(nullptr, 1), -1);
    EXPECT_EQ(lattix_tetra_get_size_coefficient(nullptr, &coefficient), -1);
    lattix_context_delete(context);
}

}  // namespace
