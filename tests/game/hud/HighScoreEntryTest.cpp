// High-score entries: the play-time text, the fields of a run's entry, and one entry per run
// however often the end of the run is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/HighScoreEntry.h"
#include "game/mission/zvBaseMission_C.h"

namespace {

TEST(FormatTimeTest, MinutesAndTwoDigitSeconds) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {0.0f, "0:00"},    {9.99f, "0:09"},  {10.0f, "0:10"},   {59.9f, "0:59"},
        {60.0f, "1:00"},   {3725.0f, "62:05"},  // no hour field
        {-5.0f, "0:00"},   {-0.5f, "0:00"},
    };
    for (const auto& c : cases) EXPECT_STREQ(FormatTime(c.seconds).CStr(), c.text) << c.seconds;
}

std::vector<HighScoreEntry> received;
void Receive(const HighScoreEntry& entry) {
    received.push_back(entry);
}

class HighScoreHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        SetHighScoreReceiver(&Receive);
    }
    void TearDown() override { SetHighScoreReceiver(nullptr); }
};

TEST_F(HighScoreHandOffTest, EntryCarriesTheRunWithAnEmptyName) {
    const HighScoreEntry entry = MakeHighScoreEntry("Hornet", 2, 125.5f, 4300);
    EXPECT_STREQ(entry.name.CStr(), "");
    EXPECT_STREQ(entry.chopper.CStr(), "Hornet");
    EXPECT_EQ(entry.level, 2);
    EXPECT_STREQ(entry.time.CStr(), "2:05");
    EXPECT_EQ(entry.score, 4300);
    const HighScoreEntry blank;
    EXPECT_STREQ(blank.name.CStr(), "");
    EXPECT_EQ(blank.level, 0);
    EXPECT_EQ(blank.score, 0);
}

// The end-of-run message can arrive more than once; the table gets the run once.
TEST_F(HighScoreHandOffTest, RepeatedEndOfRunHandsOnOneEntry) {
    zvBaseMission_C mission;
    EXPECT_TRUE(mission.HandOffHighScore(1));
    EXPECT_FALSE(mission.HandOffHighScore(1));
    EXPECT_FALSE(mission.HandOffHighScore(2));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].level, 1);
    EXPECT_EQ(received[0].score, 0);  // no local player entry
    EXPECT_STREQ(received[0].time.CStr(), "0:00");
}

}  // namespace
