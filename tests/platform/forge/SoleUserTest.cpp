// The check of one thread at a time in an object that keeps scratch state.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/SoleUser.h"

using forge_internal::SoleUser;

// Uses one after the other pass, from one thread or several; a second thread inside while the
// first still is ends the process naming the object, however the two would have interleaved.
TEST(SoleUserDeathTest, ASecondThreadInsideEndsTheProcessNamingTheObject) {
#ifdef NDEBUG
    GTEST_SKIP() << "checked in builds with assertions only";
#else
    const SoleUser user;
    { const SoleUser::Use first(user, "face classifier"); }
    { const SoleUser::Use again(user, "face classifier"); }
    std::thread([&] { const SoleUser::Use other(user, "face classifier"); }).join();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::promise<void> inside;
            std::promise<void> leave;
            std::thread first([&] {
                const SoleUser::Use held(user, "face classifier");
                inside.set_value();
                leave.get_future().wait();
            });
            inside.get_future().wait();
            { const SoleUser::Use second(user, "face classifier"); }
            leave.set_value();
            first.join();
        },
        "two threads use one face classifier at once");
#endif
}
