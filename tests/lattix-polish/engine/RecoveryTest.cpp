// Error recovery frames.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Recovery.h"
#include "messages/Messages.h"

namespace polish_test {
namespace {

using polish::FrameResult;
using polish::run_in_recovery_frame;

// Checks how a status thrown with jmp_throw travels to the nearest open run_in_recovery_frame, and
// what is left behind afterwards. A body's return value and a thrown status share
// FrameResult.value; the thrown flag tells them apart. The frame depth is -1 with no frame open
// and is restored however a frame ends, but the stack of routine names is not unwound.
TEST(PolishRecovery, ThrowLandsInTheNearestFrame) {
    const int outer_depth = polish::recovery_depth();
    FrameResult outer = run_in_recovery_frame(__FILE__, __LINE__, [&] {
        FrameResult inner = run_in_recovery_frame(__FILE__, __LINE__, [&]() -> int {
            EXPECT_EQ(polish::recovery_depth(), outer_depth + 2);
            polish::jmp_throw(-4000, __FILE__, __LINE__);
        });
        EXPECT_TRUE(inner.thrown);
        EXPECT_EQ(inner.value, -4000);
        EXPECT_EQ(polish::recovery_depth(), outer_depth + 1);
        return 7;
    });
    EXPECT_FALSE(outer.thrown);
    EXPECT_EQ(outer.value, 7);
    EXPECT_EQ(polish::recovery_depth(), outer_depth);
}

TEST(PolishRecovery, UnwoundRoutinesKeepTheirNamesOnTheStack) {
    const int depth = polish::routine_depth;
    FrameResult result = run_in_recovery_frame(__FILE__, __LINE__, []() -> int {
        polish::routine_stack_push("grist3");
        polish::routine_stack_push("analfa");
        polish::jmp_throw(-7000, __FILE__, __LINE__);
    });
    EXPECT_EQ(result.value, -7000);
    ASSERT_EQ(polish::routine_depth, depth + 2);
    // The top entry sits at index routine_depth itself, and names are stored in upper case.
    EXPECT_STREQ(polish::routine_stack[depth + 2], "ANALFA");
    // The throw skipped the routines' own pops, so the test removes both names to leave the shared
    // stack as it was.
    polish::routine_stack_pop();
    polish::routine_stack_pop();
}

// Opens frames down to depth `levels` and reports the innermost outcome.
int nest(int levels, std::string& out) {
    if (levels == 0) return 0;
    FrameResult r = run_in_recovery_frame("nest.cpp", 12, [&] { return nest(levels - 1, out); });
    // Each successful frame adds 1, so nest(100) returns 100. A failure is passed outwards
    // unchanged; the sign test is needed because outer frames receive it as an ordinary return
    // value, with thrown false.
    return r.thrown || r.value < 0 ? r.value : r.value + 1;
}

TEST(PolishRecovery, HundredFramesWorkTheNextOneFails) {
    std::string out;
    ASSERT_EQ(polish::recovery_depth(), -1);
    EXPECT_EQ(nest(100, out), 100);
    testing::internal::CaptureStdout();
    // The 101st push fails: the 100th frame receives the overflow status.
    int result = nest(101, out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "nest.cpp:12: JMP_NEXT: overflow\n");
    EXPECT_EQ(result, polish::RECOVERY_OVERFLOW_STATUS);
    EXPECT_EQ(polish::recovery_depth(), -1);
}

TEST(PolishRecovery, ThrowWithoutFrameDoesNotEndTheProcess) {
    testing::internal::CaptureStdout();
    // With no frame to receive the status, the call still throws, and EngineUnwind reaches the
    // caller after a line on standard output.
    EXPECT_THROW(polish::jmp_throw(-25, "compute.cpp", 99), polish::EngineUnwind);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "compute.cpp:99: JMP_THROW: underflow\n");
}

TEST(PolishRecovery, OtherExceptionsPassThroughAndCloseTheFrame) {
    EXPECT_THROW(run_in_recovery_frame(__FILE__, __LINE__, []() -> int { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_EQ(polish::recovery_depth(), -1);
}

}  // namespace
}  // namespace polish_test
