// The session banners.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "lattix-polish/PolishFixtures.h"
#include "messages/Banner.h"

namespace polish_test {
namespace {

// Checks the start and end banners, first as composed text and then as messages of a session. The
// plain tests build a banner with banner_new and compare whole texts, so spacing, rule width and
// line breaks all count. The fixture tests open a session with a chosen mode and search the
// recorded messages, because the system line and the dates vary there. A fixed time keeps the date
// in the start banner constant.
std::tm fixed_clock() {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    // Months count from zero in std::tm, so 11 is printed as Dec, while the day of the month
    // counts from one.
    when.tm_mon = 11;
    when.tm_mday = 3;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    return when;
}

TEST(PolishBanner, StartBannerGoldenText) {
    auto banner = polish::banner_new("LX-Polish", "Lattix 2025 1.0.0 (November, 2024)",
                                     "Dec  3 2026 08:00:00", "rights");
    ASSERT_NE(banner, nullptr);
    std::tm when = fixed_clock();
    const std::string rule(47, '=');  // product + 4 + a version of 34 characters
    // The modules line repeats the version without its bracketed date, and the rights text stands
    // in brackets after the product.
    const std::string expected =
        "\n    " + rule + "\n    LX-Polish -- Lattix 2025 1.0.0 (November, 2024)\n    " + rule +
        "\n\n\n        Running LX-Polish (rights)\n"
        "           date of run: 03-Dec-2026 AT 09:05:07\n"
        "           running on : Linux 6.1.0 x86_64, 64-bit\n"
        "           using modules: \n"
        "                Lattix 2025 1.0.0\n\n"
        "        " +
        std::string(polish::BANNER_CLOSING) + "\n\n";
    EXPECT_EQ(polish::compose_start_banner(*banner, &when, "Linux 6.1.0 x86_64, 64-bit"), expected);
    // Mode 1 composes the same banner; mode 0 none.
    polish::banner_set_mode(banner.get(), 1);
    EXPECT_EQ(polish::compose_start_banner(*banner, &when, "Linux 6.1.0 x86_64, 64-bit"), expected);
    // The mode is read at each composition, so the same banner falls silent without being rebuilt.
    // Mode 0 gives an empty string, whereas a null banner gives a null pointer.
    polish::banner_set_mode(banner.get(), 0);
    EXPECT_EQ(polish::compose_start_banner(*banner, &when, "x"), "");
    EXPECT_STREQ(polish::banner_start_text(banner.get()), "");
    EXPECT_EQ(polish::banner_set_mode(nullptr, 1), -1);
    EXPECT_EQ(polish::banner_start_text(nullptr), nullptr);
}

TEST(PolishBanner, EndBannerCentresItsLines) {
    auto banner = polish::banner_new("LX-Polish", "Lattix 2025 1.0.0 (November, 2024)",
                                     "Dec  3 2026 08:00:00", nullptr);
    ASSERT_NE(banner, nullptr);
    const std::string text = polish::banner_end_text(banner.get());
    const std::string rule(84, '=');
    // An odd remainder is dropped: the 47-character title gets (84 - 47) / 2 = 18 blanks. The
    // subtraction is unsigned, so this helper must not be given a line longer than 84.
    auto centred = [](const std::string& line) {
        return std::string((84 - line.size()) / 2, ' ') + line + "\n";
    };
    EXPECT_EQ(text, "\n" + rule + "\n" +
                        centred("LX-Polish -- Lattix 2025 1.0.0 (November, 2024)") +
                        centred("END OF SESSION - LX-Polish") +
                        centred("compiled Dec  3 2026 08:00:00 on Linux x86-64") +
                        centred(polish::BANNER_CLOSING) + rule + "\n");
    // A line of 40 characters gets 22 blanks; one of 83 or more none.
    auto padded = polish::banner_new(std::string(34, 'p').c_str(), "v2", "d", nullptr);
    const std::string padded_text = polish::banner_end_text(padded.get());
    EXPECT_NE(padded_text.find("\n" + std::string(22, ' ') + std::string(34, 'p') + " -- v2\n"),
              std::string::npos);
    // 79 letters and the 6 characters of " -- v2" make 85, wider than the rule. The newline in the
    // searched text proves that no blank precedes the line.
    auto wide = polish::banner_new(std::string(79, 'w').c_str(), "v2", "d", nullptr);
    const std::string wide_text = polish::banner_end_text(wide.get());
    EXPECT_NE(wide_text.find("\n" + std::string(79, 'w') + " -- v2\n"), std::string::npos);
}

TEST(PolishBanner, LongTextsAreCut) {
    const std::string huge(3000, 'h');
    auto banner = polish::banner_new(huge.c_str(), "v", nullptr, nullptr);
    ASSERT_NE(banner, nullptr);
    // The stored product keeps 1024 of the 3000 characters, but a composed text stops at 1023.
    EXPECT_EQ(banner->product.size(), 1024u);
    EXPECT_EQ(std::string(polish::banner_start_text(banner.get())).size(), 1023u);
    EXPECT_EQ(std::string(polish::banner_end_text(banner.get())).size(), 1023u);
}

TEST(PolishBanner, RunningOnDescribesThisSystem) {
    const std::string os = polish::os_description();
    // Searching backwards from position 0 makes this a prefix test.
    EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
    EXPECT_NE(os.find("-bit"), std::string::npos);
}

class PolishSessionBanner : public SessionTest {
protected:
    // Replaces the base set-up with nothing, so that each test opens its session with its own
    // mode.
    void SetUp() override {}
};

TEST_F(PolishSessionBanner, ModeZeroSendsNothingModesOneAndTwoSendBoth) {
    open(0);
    // The end banner is due when the session is deleted, so the log is read only after this call.
    lattix_polish_session_delete(session);
    EXPECT_EQ(log.texts(0).find("Running LX-Polish"), std::string::npos);
    EXPECT_EQ(log.texts(0).find("END OF SESSION"), std::string::npos);
    close();
    for (int mode : {1, 2}) {
        // Clearing before opening makes the start banner the first message of this round.
        log.clear();
        open(mode);
        int mode_read = -1;
        EXPECT_EQ(lattix_polish_session_get_banner(session, &mode_read), 0);
        EXPECT_EQ(mode_read, mode);
        ASSERT_FALSE(log.messages.empty());
        EXPECT_EQ(log.messages.front().number, 0);
        EXPECT_NE(
            log.messages.front().text.find("    LX-Polish -- Lattix 2025 1.0.0 (November, 2024)\n"),
            std::string::npos);
        EXPECT_NE(log.messages.front().text.find("running on : Linux "), std::string::npos);
        lattix_polish_session_delete(session);
        EXPECT_NE(log.messages.back().text.find("END OF SESSION - LX-Polish"), std::string::npos);
        close();
    }
}

TEST_F(PolishSessionBanner, ModeSetOnTheSessionDecidesTheEndBanner) {
    open(2);
    EXPECT_EQ(lattix_polish_session_set_banner(session, 3), -1);
    EXPECT_EQ(lattix_polish_session_set_banner(session, 0), 0);
    // Drops the start banner that mode 2 sent, leaving only what deletion produces. The refused
    // mode 3 has changed nothing that matters here, since 0 was set after it.
    log.clear();
    lattix_polish_session_delete(session);
    EXPECT_EQ(log.texts(0).find("END OF SESSION"), std::string::npos);
}

}  // namespace
}  // namespace polish_test
