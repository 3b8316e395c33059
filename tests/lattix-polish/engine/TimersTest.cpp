// The phase timers and the CPU time report.
#include <gtest/gtest.h>

#include <string>

#include "engine/Timers.h"
#include "lattix-polish/PolishFixtures.h"

namespace polish_test {
namespace {

// Checks the text that pritim logs from the global phase_timers, and the bookkeeping of those
// timers. The fixture resets the timers for each test, set() plants chosen times and call counts
// in them, and report() clears the log, runs pritim once and returns what it logged. The expected
// strings can therefore be exact, with no dependence on real clock readings.
class Pritim : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        polish::timer_reset();
        log.clear();
    }
    void set(int k, double seconds, int calls) {
        polish::phase_timers[k].elapsed = seconds;
        polish::phase_timers[k].calls = static_cast<std::int16_t>(calls);
    }
    std::string report(int verbosity, int given, int result, const char* name, int level) {
        log.clear();
        polish::pritim(verbosity, given, result, name, level);
        return log.texts(0);
    }
};

TEST_F(Pritim, ThroughputPerMinuteOrPerSecond) {
    set(polish::T_TOTAL, 12.0, 1);
    set(polish::T_STEP, 10.0, 6);
    // Rates use the larger count, 120: over the total 120 / 12 s * 60 = 600 a minute, and in
    // brackets over the step time 120 / 10 s * 60 = 720.
    EXPECT_EQ(report(3, 120, 80, nullptr, 1),
              "\n   ELAPSED TIME  12 SEC. ( 10 SEC. WITHOUT OVERHEAD)\n"
              "   WITHIN A MINUTE: 600 ELEMENTS ( 720 )\n");
    set(polish::T_TOTAL, 2.0, 1);
    set(polish::T_STEP, 1.0, 6);
    EXPECT_EQ(report(3, 120, 80, "part.mesh", -1),
              "\n   ELAPSED TIME  2 SEC. ( 1 SEC. WITHOUT OVERHEAD)\n"
              "   WITHIN A SECOND: 60 ELEMENTS ( 120 ) FOR part.mesh\n");
    // A positive level counts the larger of the given and resulting triangles.
    EXPECT_NE(report(3, 120, 240, nullptr, 1).find("WITHIN A SECOND: 120 ELEMENTS ( 240 )"),
              std::string::npos);
}

// No timer is set after the reset, yet the total prints as 0.001 and not 0. With level -99 no
// throughput line follows.
TEST_F(Pritim, SessionWithoutComputeShowsOnlyTheElapsedLine) {
    EXPECT_EQ(report(-3, 0, 0, nullptr, -99),
              "\n   ELAPSED TIME  0.001 SEC. ( 0 SEC. WITHOUT OVERHEAD)\n");
}

TEST_F(Pritim, DebugTableRowsAndRemainders) {
    set(polish::T_TOTAL, 10.0, 1);
    set(polish::T_STEP, 8.0, 5);
    set(polish::T_INIT_MEM, 1.0, 2);
    set(polish::T_REMESHING, 5.0, 1);
    set(polish::T_ENRICH, 2.0, 1);
    set(polish::T_SIMPLIFY, 0.0, 3);  // calls but no time: no row
    set(polish::T_OPTIM, 2.0, 1);
    set(polish::T_QUADS, 1.0, 0);  // time without calls counts as none
    const std::string text = report(-5, 100, 100, nullptr, 1);
    // Percentages are shares of T_TOTAL, so the total row is 8 / 10 = 80 %. The "..." row is the
    // part of a phase its children leave open: 5 - 2 = 3 s under remeshing. The top level has no
    // such row because 1 + 5 + 2 already makes the 8 s of T_STEP. The bracketed rate 100 / 8 =
    // 12.5 prints as 12.
    const std::string expected =
        "\n  -- CPU REQUIREMENTS\n"
        " total        80.00 %        8.00 s\n"
        " | init/mem      10.00 %        1.00 s     2. calls,   0.50 sec/call\n"
        " | remeshing     50.00 %        5.00 s     1. calls,   5.00 sec/call\n"
        " | | enrich         20.00 %        2.00 s     1. calls,   2.00 sec/call\n"
        " | | ...            30.00 %        3.00 s\n"
        " | optim         20.00 %        2.00 s     1. calls,   2.00 sec/call\n"
        "\n   ELAPSED TIME  10 SEC. ( 8 SEC. WITHOUT OVERHEAD)\n"
        "   WITHIN A SECOND: 10 ELEMENTS ( 12 )\n";
    EXPECT_EQ(text, expected);
    // A positive verbosity leaves the table out.
    EXPECT_EQ(report(5, 100, 100, nullptr, 1).find("CPU REQUIREMENTS"), std::string::npos);
}

TEST(PolishPhaseTimers, StartStopAccumulate) {
    polish::timer_reset();
    polish::timer_stop(3);  // stopped: nothing
    EXPECT_EQ(polish::phase_timers[3].elapsed, 0.0);
    polish::timer_start(3);
    polish::timer_stop(3);
    polish::timer_start(3);
    polish::timer_stop(3);
    // Two start/stop pairs count; the stop before the first start adds no call.
    EXPECT_EQ(polish::phase_timers[3].calls, 2);
    EXPECT_GE(polish::phase_timers[3].elapsed, 0.0);
    EXPECT_EQ(polish::phase_timers[3].running, 0);
    EXPECT_EQ(polish::phase_timers[3].start, 0.0);
    polish::timer_start(4);  // left running: its interval is not counted
    EXPECT_NE(polish::phase_timers[4].running, 0);
    EXPECT_EQ(polish::phase_timers[4].elapsed, 0.0);
}

}  // namespace
}  // namespace polish_test
