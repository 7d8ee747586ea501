// The arithmetic behind the screens: the title's eased motions and ticker,
// and who is named the winner of a round.

#include "screens/Motion.h"
#include "screens/ResultsScreen.h"
#include "screens/TitleScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Feeds fixed time steps and hand-made player records to the screen classes and compares the
// numbers and texts they return; nothing is drawn. The motion tests drive the easing classes
// directly, and the title tests see the same kind of motion through the title screen's getters.
// Time adds up inside each object from one Update to the next, so the order and size of the steps
// matter. The results tests build settings and records per row and read only WinnerText.
constexpr float kPi = std::numbers::pi_v<float>;

TEST(MotionTest, EasedValuesFollowTheirCurves)
{
    // The slide column uses t modulo 3 s: 3.75 s is 0.75 s into the second loop. The sine column
    // stays at 50 from 1 s on, since that motion does not loop.
    struct Case {
        const char* what;
        float t;
        float sineOut;    // -590 -> 50 over 1 s
        float cosineIO;   // 0 -> 320 over 3 s, looping
    } cases[] = {
        {"start", 0.0f, -590.0f, 0.0f},
        {"quarter", 0.25f, -590.0f + std::sin(0.25f * kPi / 2) * 640.0f, (0.5f - std::cos(0.25f / 3 * kPi) * 0.5f) * 320.0f},
        {"half of the ease-in-out", 1.5f, 50.0f, 160.0f},
        {"end of the slide wraps to the start", 3.0f, 50.0f, 0.0f},
        {"into the second loop", 3.75f, 50.0f, (0.5f - std::cos(0.75f / 3 * kPi) * 0.5f) * 320.0f},
    };
    for (const Case& c : cases) {
        // New motions for every row, because Update adds its argument to the time already run;
        // here t is therefore the whole elapsed time.
        CSineEaseOut out(-590.0f, 50.0f, 1.0f);
        CCosineEaseInOut slide(0.0f, 320.0f, 3.0f, true);
        EXPECT_NEAR(out.Update(c.t), c.sineOut, 0.01f) << c.what;
        EXPECT_NEAR(slide.Update(c.t), c.cosineIO, 0.01f) << c.what;
    }
    // A finished motion stays at its end and says so; Reset starts it over.
    CSineEaseOut out(798.0f, 158.0f, 1.0f);
    // Two steps of 0.6 s make 1.2 s, past the 1 s length, so the value must be held at 158 instead
    // of swinging back along the sine.
    out.Update(0.6f);
    EXPECT_FLOAT_EQ(out.Update(0.6f), 158.0f);
    EXPECT_TRUE(out.IsDone());
    out.Reset();
    EXPECT_FALSE(out.IsDone());
    // A step of zero reads the current value without moving time on.
    EXPECT_FLOAT_EQ(out.Update(0.0f), 798.0f);
    // A looping motion of no length does not hang.
    CCosineEaseInOut empty(0.0f, 1.0f, 0.0f, true);
    // With a length of zero the end value comes back at once, even though the motion is set to
    // loop.
    EXPECT_FLOAT_EQ(empty.Update(1.0f), 1.0f);
}

TEST(MotionTest, WaveBobsByItsAmplitude)
{
    // The phase advances 150 degrees per second: 0.6 s gives 90, and a further 1.2 s adds 180 to
    // reach 270.
    CSineWave wave(10.0f, 0.0f, 150.0f);
    EXPECT_NEAR(wave.Update(0.6f), 10.0f, 0.001f);   // 90 degrees
    EXPECT_NEAR(wave.Update(1.2f), -10.0f, 0.001f);  // 270 degrees
}

TEST(TitleScreenTest, TickerStepsEveryThreeSecondsAndWraps)
{
    CTitleScreen title;
    EXPECT_EQ(title.TickerStepOffset(), 0);
    title.Update(2.9f);
    EXPECT_EQ(title.TickerStepOffset(), 0);
    // 2.9 + 0.2 = 3.1 s crosses the three-second mark, so the first step of 320 shows.
    title.Update(0.2f);
    EXPECT_EQ(title.TickerStepOffset(), 320);
    // Twelve steps reach 3840; the thirteenth would pass 4159 and starts over.
    for (int step = 2; step <= 12; ++step)
        title.Update(3.0f);
    EXPECT_EQ(title.TickerStepOffset(), 3840);
    title.Update(3.0f);
    EXPECT_EQ(title.TickerStepOffset(), 0);
}

TEST(TitleScreenTest, TitleWordsSlideInOverOneSecond)
{
    CTitleScreen title;
    title.Update(0.5f);
    // Half-way only the direction is checked: the first word comes in from the left, the second
    // from the right.
    EXPECT_GT(title.TitleWord1(), -590.0f);
    EXPECT_LT(title.TitleWord1(), 50.0f);
    EXPECT_LT(title.TitleWord2(), 798.0f);
    EXPECT_GT(title.TitleWord2(), 158.0f);
    title.Update(0.5f);
    EXPECT_FLOAT_EQ(title.TitleWord1(), 50.0f);
    EXPECT_FLOAT_EQ(title.TitleWord2(), 158.0f);
    // A new title screen (every return to the menu) plays it again.
    CTitleScreen again;
    // Update(0) places the words at time zero.
    again.Update(0.0f);
    EXPECT_FLOAT_EQ(again.TitleWord1(), -590.0f);
}

TEST(ResultsScreenTest, LastPlayerWithRankOneNamesTheWinningTeam)
{
    // Ranks, teams and names are indexed by record. In the first row record 3 also has rank 1, but
    // with 3 players only records 0 to 2 count, so record 1 and its team 2, Yellow, win. Team 7
    // has no name, which leaves the text with its leading space.
    struct Case {
        const char* what;
        int players;
        int ranks[4];
        int teams[4];
        const char* winner;
    } cases[] = {
        {"single winner", 3, {2, 1, 3, 1}, {0, 2, 1, 3}, "Team Yellow wins"},
        {"two first places: the later record decides", 3, {1, 2, 1, 0}, {1, 0, 3, 0}, "Team Green wins"},
        {"players beyond the count do not take part", 2, {2, 1, 1, 1}, {0, 1, 2, 3}, "Team Blue wins"},
        {"a team outside the four", 2, {1, 2, 0, 0}, {7, 0, 0, 0}, " wins"},
    };
    for (const Case& c : cases) {
        SGameSettings settings;
        settings.players = c.players;
        SPlayerRecord records[4];
        for (int i = 0; i < 4; ++i) {
            records[i].rank = c.ranks[i];
            records[i].team = c.teams[i];
            records[i].clientNumber = i;
        }
        CResultsScreen results(settings, records, {"A", "B", "C", "D"});
        EXPECT_EQ(results.WinnerText(), c.winner) << c.what;
    }
}

TEST(ResultsScreenTest, ModesWithoutTeamsNameThePlayerAndNobodyWinsIsSaidPlainly)
{
    // Without teams a single rank 1 among the counted players is needed; lives play no part, as
    // Bea wins with none. Cooperative play asks instead whether any counted player has lives: the
    // fourth record's 2 lives do not help a game of three, while one life with the second-ranked
    // player is enough for the team.
    struct Case {
        const char* what;
        int mode;
        int players;
        int ranks[4];
        int lives[4];
        const char* winner;
    } cases[] = {
        {"deathmatch names the one player ranked first", MODE_DEATHMATCH, 3, {2, 3, 1, 1}, {1, 0, 2, 0}, "Cid wins"},
        {"last horn blaring too", MODE_LAST_HORN, 2, {2, 1, 0, 0}, {0, 0, 0, 0}, "Bea wins"},
        {"a shared first place is nobody's win", MODE_DEATHMATCH, 3, {1, 2, 1, 0}, {3, 3, 3, 0}, "Nobody wins"},
        {"an empty name is the player's number", MODE_LAST_HORN, 4, {2, 2, 2, 1}, {0, 0, 0, 0}, "Player 4 wins"},
        {"cooperative, everybody dead", MODE_COOPERATIVE, 3, {1, 1, 1, 0}, {0, 0, 0, 2}, "Nobody wins"},
        {"cooperative with lives left names the team", MODE_COOPERATIVE, 2, {1, 2, 0, 0}, {0, 1, 0, 0},
         "Team Red wins"},
        {"nobody takes part", MODE_DEATHMATCH, 0, {1, 0, 0, 0}, {3, 0, 0, 0}, "Nobody wins"},
    };
    for (const Case& c : cases) {
        SGameSettings settings;
        settings.gameMode = c.mode;
        settings.players = c.players;
        SPlayerRecord records[4];
        for (int i = 0; i < 4; ++i) {
            records[i].rank = c.ranks[i];
            records[i].lives = c.lives[i];
            // Everyone is on team 0, so a cooperative win always reads Team Red.
            records[i].team = 0;
            records[i].clientNumber = i;
        }
        CResultsScreen results(settings, records, {"Ann", "Bea", "Cid", ""});
        EXPECT_EQ(results.WinnerText(), c.winner) << c.what;
    }
}

}  // namespace
