// The information catalogue and the weighted progress messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/Session.h"
#include "engine/EngineOptions.h"
#include "lattix-polish/PolishFixtures.h"
#include "lattix/shims.h"
#include "messages/Messages.h"
#include "messages/ProgressBar.h"

namespace polish_test {
namespace {

// Checks the texts that primsg builds from its catalogue and the percentages that a progress bar
// sends. Catalogue cases load the global message_args and expect exactly one message, with number
// 0 and no data attached. Progress tests first register weighted steps, then advance through them
// and end the bar, reading the percentages back from the messages with PROGRESS_NUMBER. The bar is
// a record that the test itself frees.
class PolishInfoMessages : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        log.clear();
        polish::message_args = polish::MessageArgs{};
    }
};

TEST_F(PolishInfoMessages, CatalogueTexts) {
    // The flag asks for the longer form of a message: 1022 adds its line of sizes with 1 and omits
    // it with 0, although the same three reals are supplied.
    struct Case {
        int number, flag;
        std::vector<int> ints;
        std::vector<double> reals;
        const char* text;
    };
    // Spacing is part of each expectation, as the texts are columns: 1.256 seconds is rounded to
    // 1.26 and right-aligned. Message 10 ends in a carriage return instead of a newline, so on a
    // terminal the next one overwrites it.
    const Case cases[] = {
        {0, 0, {}, {}, "\n"},
        {1000, 0, {2}, {}, "\n  -- PHASE  2 : SURFACE REMESHING\n"},
        // A phase number outside the name table prints no name rather than reading past it.
        {1000, 0, {7}, {}, "\n  -- PHASE  7 : \n"},
        {1000, 0, {-1}, {}, "\n  -- PHASE -1 : \n"},
        {1001, 0, {3}, {1.256}, "  -- PHASE  3 COMPLETED.       1.26 sec.\n"},
        {1022, 0, {12, 4}, {1.3, 0.5, 2.0}, "          12 SIZES ADJUSTED (GRAD.= 1.3, ITER= 4)\n"},
        {1022,
         1,
         {12, 4},
         {1.3, 0.5, 2.0},
         "          12 SIZES ADJUSTED (GRAD.= 1.3, ITER= 4)\n"
         "     SIZES : HMIN 0.500000  HMAX 2.000000\n"},
        // HMIN grows by a factor 5 (multiplier form), HMAX shrinks by 10 % (percent form).
        {1019,
         0,
         {},
         {0.1, 10.0, 0.5, 9.0},
         "  ** METRIC HAS BEEN TRUNCATED BY MORE THAN 15%:\n"
         "     from : HMIN          0.1   HMAX           10\n"
         "               *            5                 -10%\n"
         "     to   : HMIN          0.5   HMAX            9\n"},
        {2013,
         0,
         {1, 2, 3, 4},
         {},
         "           1 INSERTED       2 REMOVED        3 SWAPPED        4 MOVED\n"},
        {4005,
         0,
         {1, 2, 3},
         {2.5, 0.25},
         "           1 REMOVED        2 SWAPPED        3 MOVED  (3,0.25)\n"},
        {10, 0, {7}, {0.5, 0.25}, "    iter        7  res 0.5  target 0.25  \r"},
        {13, 0, {}, {}, "  Creating P2 vertices ... "},
        {5001, 0, {2}, {}, "\n  -- SUB-DOMAINS IDENTIFICATION, 2\n"},
        {42, 0, {}, {}, "  ## MESSAGE INDEX NOT FOUND 42\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Only the listed positions are overwritten, and later ones keep the values of earlier
        // rows. A new row must therefore list every argument that its text prints.
        for (std::size_t k = 0; k < c.ints.size(); ++k) polish::message_args.ints[k] = c.ints[k];
        for (std::size_t k = 0; k < c.reals.size(); ++k) polish::message_args.reals[k] = c.reals[k];
        log.clear();
        polish::primsg(c.number, c.flag);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].number, 0);
        EXPECT_EQ(log.messages[0].text, c.text);
        // The arguments are still loaded at this point, so empty data shows that they went into
        // the text only.
        EXPECT_TRUE(log.messages[0].ints.empty());
        EXPECT_TRUE(log.messages[0].reals.empty());
    }
}

using PolishProgress = PolishInfoMessages;

// The percentages of the progress messages sent so far.
std::vector<double> sent_percentages(const MessageLog& log) {
    std::vector<double> percent;
    for (const RecordedMessage& m : log.with_number(polish::PROGRESS_NUMBER)) {
        EXPECT_EQ(m.reals.size(), 1u);
        // A message without its value adds -1, which keeps the count right and makes a later
        // comparison fail instead of reading an empty vector.
        percent.push_back(m.reals.empty() ? -1.0 : m.reals[0]);
    }
    return percent;
}

TEST_F(PolishProgress, SendsWholePercentStepsFromZeroToHundred) {
    // Creation alone already sends 0 %, so the log holds one message before any step exists.
    polish::ProgressBar* bar = polish::prog_bar_new(3);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].number, 9001);
    EXPECT_EQ(log.messages[0].text, "Progress : 0.00%\n");
    // Returns the number of steps so far. The negative weight below is refused with -1 and adds no
    // step.
    EXPECT_EQ(polish::prog_bar_add_step(bar, 100.0), 1);
    EXPECT_EQ(polish::prog_bar_add_step(bar, 0.7), 2);
    EXPECT_EQ(polish::prog_bar_add_step(bar, 0.1), 3);
    EXPECT_EQ(polish::prog_bar_add_step(bar, -1.0), -1);

    polish::prog_bar_next(bar, "step one");  // 100 / 100.800001: 99.206 %, sent
    EXPECT_NEAR(bar->percent, 99.20634822, 1e-6);
    // The weights done are 100 + 0.7, so 100.7 / 100.800001 gives 99.90 %. The bar records it, but
    // since 99.206 no whole percent has been crossed and nothing is sent.
    polish::prog_bar_next(bar, "step two");  // 99.90 %: not a whole point past 99
    EXPECT_NEAR(bar->percent, 99.90079266, 1e-6);
    // Step 1 lies behind the current step 2, and the bar does not move backwards.
    polish::prog_bar_goto(bar, 1, "behind");  // the step stays, the percentage too
    EXPECT_EQ(bar->current_step, 2);
    polish::prog_bar_end(bar, "end");    // the first 100 is always sent
    polish::prog_bar_end(bar, "again");  // and only once

    const std::vector<double> sent = sent_percentages(log);
    // Five advancing or ending calls leave three messages: 0 at creation, 99.206 and a single 100.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], 0.0);
    EXPECT_NEAR(sent[1], 99.20634822, 1e-6);
    EXPECT_EQ(sent[2], 100.0);
    EXPECT_EQ(log.messages.back().text, "Progress : 100.00%\n");
    lattix_free(bar);
}

TEST_F(PolishProgress, EvenVerboseSendsNothingAndStepsAreCapped) {
    polish::ProgressBar* bar = polish::prog_bar_new(4);
    ASSERT_NE(bar, nullptr);
    // Each call returns its own count up to the limit of 100 steps; the next one is refused and
    // step_count stays.
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(polish::prog_bar_add_step(bar, 1.0), k);
    EXPECT_EQ(polish::prog_bar_add_step(bar, 1.0), -1);
    EXPECT_EQ(bar->step_count, 100);
    for (int k = 0; k < 100; ++k) polish::prog_bar_next(bar, "step");
    polish::prog_bar_end(bar, "end");
    // The percentage is tracked even though this bar sends nothing, so progress can still be read
    // from the record.
    EXPECT_EQ(bar->percent, 100.0);
    EXPECT_TRUE(log.messages.empty());
    lattix_free(bar);
    // A missing record is accepted everywhere.
    EXPECT_EQ(polish::prog_bar(nullptr), -1);
    EXPECT_EQ(polish::prog_bar_add_step(nullptr, 1.0), -1);
    polish::prog_bar_next(nullptr, "x");
    polish::prog_bar_goto(nullptr, 1, "x");
    polish::prog_bar_end(nullptr, "x");
}

TEST_F(PolishProgress, EqualStepsSendOnePerStep) {
    polish::ProgressBar* bar = polish::prog_bar_new(5);
    ASSERT_NE(bar, nullptr);
    for (int k = 0; k < 4; ++k) polish::prog_bar_add_step(bar, 1.0);
    for (int k = 0; k < 4; ++k) polish::prog_bar_next(bar, "step");
    // 0 at creation, then 25, 50, 75 and, on reaching the last step, 100.
    const std::vector<double> sent = sent_percentages(log);
    ASSERT_EQ(sent.size(), 5u);
    // The tolerance is wider than the check needs for exact quarters, because the total may lie
    // slightly above the sum of weights, as the 100.800001 of the first progress test does.
    EXPECT_NEAR(sent[1], 25.0, 1e-4);
    EXPECT_NEAR(sent[3], 75.0, 1e-4);
    EXPECT_EQ(sent[4], 100.0);
    // The last step has already sent 100, so ending the bar adds no sixth message.
    polish::prog_bar_end(bar, "end");
    EXPECT_EQ(sent_percentages(log).size(), 5u);
    lattix_free(bar);
}

}  // namespace
}  // namespace polish_test
