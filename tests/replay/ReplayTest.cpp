// Replays below the screens: the rules' own generator, the step encoding, the
// file and its refusals, and a game recorded through the session that
// re-plays to the same end.

#include "ReplayBot.h"
#include "game/Random.h"
#include "replay/GameSession.h"
#include "replay/Replay.h"
#include "util/Bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks replays from the bottom up: the numbers the rules draw, the steps a recorder writes and a
// reader returns, the encoded file with the levels it names, then whole games. Step tests turn
// what the reader gives into text through Expand and compare that, or the error beside it. Game
// tests take ShortGame's setup through PlayBotGame to get a recording, hand it to RunReplay, and
// compare ends with SameResult. Recording and re-play must resolve level names through the same
// BuiltLevel, or they would run on different files.
const ReplayPathResolver BuiltLevel = DataPathsBelow(BRASSY_HOME_DIR);

// A short real game on the built levels: one player, three minutes at most.
SBotGame ShortGame(std::uint32_t seed, SGameSettings settings = {})
{
    SBotGame game;
    game.settings = settings;
    // Settings that name no player are raised to one; a larger number, such as the two of the
    // cooperative games, stays.
    game.settings.players = std::max(game.settings.players, 1);
    game.settings.friendlyFire = true;
    game.seed = seed;
    // The bot gets a seed of its own, derived from the game's, so one number fixes the whole run:
    // seed 4 gives bot seed 13.
    game.botSeed = seed * 3 + 1;
    game.maxSeconds = 180.0;
    return game;
}

}  // namespace

TEST(RulesRandom, GivesTheSequenceOfTheCLibraryForEachSeed)
{
    // Seeded runs and the suites written against them play out as before.
    for (std::uint32_t seed : {0u, 1u, 7u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        // Both generators start from the same seed before their first draw. The last four seeds
        // have the top bit set, which is where a signed and an unsigned reading of the seed part
        // ways.
        std::srand(seed);
        CRandom random(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(random.Next(), static_cast<std::uint32_t>(std::rand())) << "seed " << seed << ", number " << i;
    }
}

TEST(RulesRandom, EachThreadDrawsFromItsOwn)
{
    // A server re-plays several replays at once; another thread drawing must
    // not shift this thread's numbers.
    auto draw = [](std::vector<int>& out) {
        // Seeding happens inside the lambda, so it acts on the thread that draws. Seeded once
        // outside, the two new threads would not start from 99.
        SeedRandom(99);
        for (int i = 0; i < 20000; ++i)
            out.push_back(RandomBelow(1000));
    };
    // The reference run is drawn on the test's own thread before the others start, so nothing can
    // disturb it.
    std::vector<int> alone;
    draw(alone);
    std::vector<int> a, b;
    // std::thread copies its arguments; std::ref makes the lambda fill this test's vectors
    // instead.
    std::thread first(draw, std::ref(a));
    std::thread second(draw, std::ref(b));
    // Both threads must have ended before their vectors are read below.
    first.join();
    second.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

namespace {

// What a reader gives back, with runs of ticks added up, as one string.
std::string Expand(const std::vector<std::uint8_t>& steps, int players, std::string* error = nullptr)
{
    CReplaySteps reader(steps, players);
    std::string out;
    // Ticks not yet written out. The reader may hand one run over in several pieces, and how it is
    // cut up is no part of what the tests compare.
    std::uint32_t ticks = 0;
    SReplayStep step;
    // Writes the pending run, if there is one, and starts a new count. Pieces of 100 and 28 ticks
    // before a frame of 12 ms come out as "t128 f12 ".
    auto flush = [&] {
        if (ticks)
            out += "t" + std::to_string(ticks) + " ";
        ticks = 0;
    };
    while (reader.Next(step)) {
        if (step.kind == SReplayStep::Ticks) {
            ticks += step.count;
            continue;
        }
        // Any other step ends the run of ticks, so the text keeps where input, skips and frames
        // fell between them.
        flush();
        switch (step.kind) {
        case SReplayStep::Skip: out += "s "; break;
        case SReplayStep::Keys: out += "k" + std::to_string(step.player) + "=" + std::to_string(step.count) + " "; break;
        case SReplayStep::Presses:
            out += "p" + std::to_string(step.player) + "." + std::to_string(step.key) + "x" + std::to_string(step.count) + " ";
            break;
        case SReplayStep::Frame: out += "f" + std::to_string(step.count) + " "; break;
        default: break;
        }
    }
    // Ticks after the last frame have no later step to push them out.
    flush();
    // Set on success too, so a caller can use one string for many calls without an old error
    // staying in it.
    if (error)
        *error = reader.Error();
    // After an error this holds the steps read up to that point.
    return out;
}

}  // namespace

TEST(ReplaySteps, WhatIsRecordedIsReadBack)
{
    // Random sessions of every kind of step: long runs of the same frame
    // (repeats past 128), frames of few and many ticks and milliseconds
    // (one-byte frames, each slot of the recent tick counts, and the long
    // form), key changes, presses, skips, ticks after the last frame.
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        // Each round records into a fresh recorder and builds, beside it, the text Expand should
        // give for the same calls.
        CReplayRecorder recorder;
        std::string expected;
        std::uint32_t ticks = 0;
        // The keys last recorded for each player, starting with none held, which is how the test
        // knows when a Keys call changes nothing.
        std::array<int, 4> keys{};
        // Runs through one to four players: round 0 has one, round 3 has four, round 4 has one
        // again.
        const int players = 1 + round % 4;
        const int frames = static_cast<int>(rng() % 400);
        auto flush = [&] {
            if (ticks)
                expected += "t" + std::to_string(ticks) + " ";
            ticks = 0;
        };
        for (int f = 0; f < frames; ++f) {
            const std::uint32_t kind = rng() % 100;
            // About 60 frames in 100 get 40 ticks, 15 get a multiple of 20 from 20 to 120, and the
            // rest anything from 0 to 2999, so a frame without ticks can occur as well.
            const int n = kind < 60 ? 40 : kind < 75 ? 20 * static_cast<int>(1 + rng() % 6) : static_cast<int>(rng() % 3000);
            for (int i = 0; i < n; ++i)
                recorder.Tick();
            // Counted before the skip below, so these ticks stand in front of the "s " as they
            // were recorded.
            ticks += static_cast<std::uint32_t>(n);
            if (rng() % 50 == 0) {
                recorder.Skip();
                flush();
                expected += "s ";
            }
            // Input reaches the figures only in a frame, and ticks never read
            // it, so it is written before the frame's ticks.
            std::string input;
            if (rng() % 10 == 0) {
                const int p = static_cast<int>(rng() % static_cast<unsigned>(players));
                const int bits = static_cast<int>(rng() % 32);
                // Called even when the keys are the same as before; the recorder is expected to
                // drop such a call, so only a change enters the text.
                recorder.Keys(p, static_cast<std::uint8_t>(bits));
                if (keys[static_cast<std::size_t>(p)] != bits) {
                    input += "k" + std::to_string(p) + "=" + std::to_string(bits) + " ";
                    keys[static_cast<std::size_t>(p)] = bits;
                }
            }
            if (rng() % 20 == 0) {
                const int p = static_cast<int>(rng() % static_cast<unsigned>(players));
                // Keys 0 to 4, pressed one to three times.
                const int key = static_cast<int>(rng() % 5), count = static_cast<int>(1 + rng() % 3);
                recorder.Presses(p, key, count);
                input += "p" + std::to_string(p) + "." + std::to_string(key) + "x" + std::to_string(count) + " ";
            }
            const std::uint32_t msKind = rng() % 10;
            // Seven frames in ten last 12 or 13 ms, two last 0 to 39, and one up to 69999, far
            // more than a byte can hold.
            const int ms = msKind < 7 ? 12 + static_cast<int>(rng() % 2) : msKind < 9 ? static_cast<int>(rng() % 40) : static_cast<int>(rng() % 70000);
            recorder.Frame(ms);
            // The input goes in ahead of the flush although the recorder was given it after the
            // ticks. Keys 5 of player 0 after 40 ticks, then a frame of 12 ms, must read "k0=5 t40
            // f12 ".
            expected += input;
            flush();
            expected += "f" + std::to_string(ms) + " ";
        }
        // Leaves zero, one or two ticks behind the last frame, which Finish must not lose.
        for (int i = 0; i < round % 3; ++i)
            recorder.Tick();
        ticks += static_cast<std::uint32_t>(round % 3);
        flush();
        std::string error;
        EXPECT_EQ(Expand(recorder.Finish(), players, &error), expected) << "round " << round;
        EXPECT_EQ(error, "");
    }
}

TEST(ReplaySteps, TheUsualWindowFrameTakesOneByte)
{
    // 80 frames a second after one to three rounds of ticks, some of them a
    // tick short, as a window's loop gives them: one byte a frame.
    CReplayRecorder recorder;
    std::mt19937 rng(8);
    for (int f = 0; f < 48000; ++f) {
        // Gives 20, 40 or 60 ticks, or one fewer about once in eight frames: six different counts
        // in all. The number is worked out once per frame, in the loop's first part, so the random
        // draws do not depend on its length.
        for (int i = 0, n = 20 * static_cast<int>(1 + rng() % 3) - (rng() % 8 == 0); i < n; ++i)
            recorder.Tick();
        // Lengths of 12 and 13 ms in turn average 12.5 ms, which is 80 frames a second; 48000 of
        // them make ten minutes.
        recorder.Frame(12 + (f & 1));
    }
    // The first frame after each new count takes the long form.
    EXPECT_LE(recorder.Finish().size(), 48000u + 64u);
}

TEST(ReplaySteps, DamagedStepsEndWithAnErrorNeverAReadPastThem)
{
    CReplayRecorder recorder;
    recorder.Keys(0, 5);
    // Player 1 is the second player, so these steps must be read back for two.
    recorder.Presses(1, 4, 2);
    for (int f = 0; f < 300; ++f) {
        // Every seventh frame gets 340 ticks instead of 40, and every fifth lasts 900 ms, so the
        // cuts below also fall inside the longer forms.
        for (int i = 0; i < 40 + (f % 7 == 0) * 300; ++i)
            recorder.Tick();
        recorder.Frame(f % 5 == 0 ? 900 : 13);
    }
    recorder.Skip();
    const std::vector<std::uint8_t> whole = recorder.Finish();
    std::string error;
    // The uncut steps must read without an error first; otherwise the errors below would prove
    // nothing about the cuts.
    Expand(whole, 2, &error);
    ASSERT_EQ(error, "");
    // Every cut is an error: the end mark is missing.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        // Starts with no bytes at all and ends one short of the whole.
        Expand(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), 2, &error);
        EXPECT_NE(error, "") << "cut at " << cut;
    }
    struct Case {
        std::vector<std::uint8_t> steps;
        int players;
        const char* what;
    };
    // Damage that cutting a good recording does not give: each list is complete in length but
    // breaks the one rule its text names.
    const Case cases[] = {
        {{0x04, 0x01, 0x01, 0x00}, 1, "keys of a player who does not play"},
        {{0x04, 0x00, 0x20, 0x00}, 1, "a key beyond the five"},
        {{0x05, 0x05, 0x01, 0x00}, 1, "a press of a sixth key"},
        {{0x05, 0x00, 0x00, 0x00}, 1, "no presses"},
        {{0x05, 0x00, 0xC1, 0x00, 0x00}, 1, "presses beyond what the input keeps"},
        {{0x80, 0x00}, 1, "a repeat before any frame"},
        {{0x03, 0x28, 0x0D, 0x2D, 0x00}, 1, "a one-byte frame of a slot not filled yet"},
        {{0x0A, 0x00}, 1, "an unknown step"},
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 1, "a number past 32 bits"},
        {{0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 1, "a number that never ends"},
    };
    for (const Case& c : cases) {
        Expand(c.steps, c.players, &error);
        EXPECT_NE(error, "") << c.what;
    }
}

// Holds the sample replay that the encoding tests share; each test gets its own copy to change.
class ReplayFileTest : public ::testing::Test {
protected:
    static SReplay Sample()
    {
        SReplay replay;
        // Must be the running program's version, since DecodeReplay refuses another one before it
        // looks at the rest.
        replay.programVersion = ReplayProgramVersion();
        replay.seed = 0xA1B2C3D4;
        replay.setName = "Night";
        replay.levelFolder = "/home/ann/.local/share/brassy/levels/Mine/";
        replay.settings.gameMode = MODE_DEATHMATCH;
        replay.settings.players = 3;
        replay.settings.monsters = false;
        replay.settings.friendlyFire = true;
        replay.settings.fragLimit = 4;
        replay.settings.timeLimit = 3;
        // In order: name, team, score, lives, frags. Three entries, to agree with settings.players
        // above.
        replay.players = {{"Ann", 0, 0, 3, 0}, {"Bob", 1, 10, 2, 1}, {"", 2, 0, 3, 0}};
        SLevelFingerprint level;
        level.name = "data\\level1.dat";
        level.present = true;
        // Marks the first and last of the digest's bytes, so one that is shifted or cut short on
        // the way shows.
        level.digest[0] = 0xAB;
        level.digest[31] = 0xCD;
        // The second level was absent when recorded, a state the file has to keep apart from a
        // present one.
        replay.levels = {level, {"data\\level2.dat", false, {}}};
        replay.steps = {0x01, 0x05, 0x00};
        replay.ticks = 5;
        replay.frames = 0;
        replay.durationMs = 0;
        replay.result.end = EReplayEnd::MatchOver;
        replay.result.level = 1;
        replay.result.players = {{40, 3, 2}, {10, 0, 1}, {0, 1, 0}};
        // Eight different bytes, so a lost or moved one changes the number.
        replay.result.stateHash = 0x0123456789ABCDEFull;
        return replay;
    }
};

TEST_F(ReplayFileTest, WhatIsWrittenIsReadBack)
{
    const SReplay sample = Sample();
    const std::vector<std::uint8_t> bytes = EncodeReplay(sample);
    // Little-endian whatever the machine: the magic, then the version 1.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BRPL");
    EXPECT_EQ(GetLE16(bytes.data() + 4), kReplayFormatVersion);
    SReplay back;
    std::string error;
    ASSERT_TRUE(DecodeReplay(bytes, back, error)) << error;
    EXPECT_EQ(back.seed, sample.seed);
    EXPECT_EQ(back.setName, "Night");
    EXPECT_EQ(back.levelFolder, "/home/ann/.local/share/brassy/levels/Mine/");
    EXPECT_EQ(back.settings.gameMode, MODE_DEATHMATCH);
    EXPECT_EQ(back.settings.players, 3);
    EXPECT_FALSE(back.settings.monsters);
    EXPECT_TRUE(back.settings.friendlyFire);
    // Not set by Sample, so this checks that a flag left off does not pick up a neighbour's value.
    EXPECT_FALSE(back.settings.multiPlayerFiles);
    EXPECT_EQ(back.settings.fragLimit, 4);
    EXPECT_EQ(back.settings.timeLimit, 3);
    ASSERT_EQ(back.players.size(), 3u);
    EXPECT_EQ(back.players[1].name, "Bob");
    EXPECT_EQ(back.players[1].team, 1);
    EXPECT_EQ(back.players[1].score, 10);
    EXPECT_EQ(back.players[1].lives, 2);
    EXPECT_EQ(back.players[1].frags, 1);
    ASSERT_EQ(back.levels.size(), 2u);
    EXPECT_EQ(back.levels[0].name, "data\\level1.dat");
    EXPECT_EQ(back.levels[0].digest, sample.levels[0].digest);
    EXPECT_FALSE(back.levels[1].present);
    EXPECT_EQ(back.steps, sample.steps);
    EXPECT_EQ(back.ticks, 5u);
    EXPECT_TRUE(SameResult(back.result, sample.result));
    // Encoding the decoded replay again covers what has no check of its own above, such as the
    // first and third players.
    EXPECT_EQ(EncodeReplay(back), bytes);
}

TEST_F(ReplayFileTest, OtherVersionsAndDamageAreRefusedWithAReason)
{
    const std::vector<std::uint8_t> good = EncodeReplay(Sample());
    SReplay out;
    std::string error;

    std::vector<std::uint8_t> format = good;
    // The format version sits right after the four bytes of the magic.
    PutLE16(format.data() + 4, 2);
    EXPECT_FALSE(DecodeReplay(format, out, error));
    EXPECT_EQ(error, "it is a replay of format version 2; this program reads version 1");

    // The encoder writes the version it is given, so a well-formed file of another program version
    // can be made here.
    SReplay older = Sample();
    older.programVersion = "0.9";
    EXPECT_FALSE(DecodeReplay(EncodeReplay(older), out, error));
    EXPECT_EQ(error, std::string("it was recorded by version 0.9 of the game, and this is version ") +
                         ReplayProgramVersion() + ", whose rules may play the same input differently");

    std::vector<std::uint8_t> magic = good;
    magic[0] = 'X';
    EXPECT_FALSE(DecodeReplay(magic, out, error));
    EXPECT_EQ(error, "it is not a replay of this game");

    // Cut anywhere after the versions, or with bytes added: damaged.
    for (std::size_t cut = 12; cut < good.size(); ++cut) {
        EXPECT_FALSE(DecodeReplay(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), out, error))
            << "cut at " << cut;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the text.
        EXPECT_EQ(error.rfind("it is damaged (", 0), 0u) << error;
    }
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(DecodeReplay(longer, out, error));
    EXPECT_EQ(error, "it is damaged (its input has the wrong length)");

    SReplay players = Sample();
    // Adds two blank players to the three. The encoder writes them without complaint; the refusal
    // is the decoder's.
    players.players.resize(5);
    EXPECT_FALSE(DecodeReplay(EncodeReplay(players), out, error));
    EXPECT_EQ(error, "it is damaged (it has 5 players)");
}

TEST(ReplayLevels, AChangedMissingOrNewLevelFileIsRefused)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "replay_levels";
    // Clears what a failed earlier run left behind; an old level3.dat would spoil the fingerprints
    // taken below.
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // file is read.
    std::ofstream(dir / "data/level1.dat") << "first level";
    std::ofstream(dir / "data/level2.dat") << "second level";
    const ReplayPathResolver resolve = DataPathsBelow(dir.string());
    SReplay replay;
    for (const char* name : {"data\\level1.dat", "data\\level2.dat", "data\\level3.dat"}) {
        SLevelFingerprint level;
        level.name = name;
        // No level3.dat exists yet, so its entry is kept as not present. That entry is what lets a
        // file added later be noticed.
        level.present = FingerprintFile(resolve(name), level.digest);
        replay.levels.push_back(level);
    }
    std::string error;
    EXPECT_TRUE(CheckReplayLevels(replay, resolve, error)) << error;

    std::ofstream(dir / "data/level2.dat") << "second level, edited";
    EXPECT_FALSE(CheckReplayLevels(replay, resolve, error));
    EXPECT_EQ(error, "The level file data/level2.dat has changed since the replay was recorded.");
    // Putting the old text back must satisfy the check again: it goes by content, not by when the
    // file was written.
    std::ofstream(dir / "data/level2.dat") << "second level";
    ASSERT_TRUE(CheckReplayLevels(replay, resolve, error)) << error;

    fs::remove(dir / "data/level1.dat");
    EXPECT_FALSE(CheckReplayLevels(replay, resolve, error));
    EXPECT_EQ(error, "The level file data/level1.dat that the replay was recorded on is missing.");
    // Restored so that the added third level is the only difference left for the next check.
    std::ofstream(dir / "data/level1.dat") << "first level";

    std::ofstream(dir / "data/level3.dat") << "a third level";
    EXPECT_FALSE(CheckReplayLevels(replay, resolve, error));
    EXPECT_EQ(error, "There is a level file data/level3.dat that was not there when the replay was recorded, "
                     "so the game would go on differently.");
    fs::remove_all(dir);
}

TEST(ReplaySession, ARecordedGameReplaysToTheSameEnd)
{
    // Real games on the built levels, single player and hot seat, each
    // recorded through the session the game screen uses, then re-played from
    // their encoded files alone.
    SGameSettings coop;
    coop.gameMode = MODE_COOPERATIVE;
    coop.players = 2;
    coop.timeLimit = 1;
    for (const auto& [seed, settings] : {std::pair{1u, SGameSettings{}}, std::pair{2u, SGameSettings{}}, std::pair{3u, coop}}) {
        const SReplay recorded = PlayBotGame(ShortGame(seed, settings), BuiltLevel);
        SReplay replay;
        std::string error;
        ASSERT_TRUE(DecodeReplay(EncodeReplay(recorded), replay, error)) << error;
        // A game that ended at once would match its re-play without showing much.
        ASSERT_GT(replay.frames, 1000u);
        ASSERT_FALSE(replay.levels.empty());
        SReplayResult outcome;
        ASSERT_TRUE(RunReplay(replay, BuiltLevel, {}, outcome, error)) << error;
        EXPECT_TRUE(SameResult(outcome, replay.result))
            << "seed " << seed << "\nrecorded:\n" << DescribeResult(replay.result) << "re-played:\n" << DescribeResult(outcome);
        // Someone scored: the input reached the figures.
        int scores = 0;
        for (const SReplayFinal& player : outcome.players)
            scores += player.score;
        EXPECT_GT(scores, 0) << "seed " << seed;
    }
}

TEST(ReplaySession, TheInputAndTheSeedDecideTheGame)
{
    // Without its input, or with another seed, the same game ends elsewhere;
    // a re-play that ignored either would pass the test above by luck only.
    const SReplay recorded = PlayBotGame(ShortGame(4), BuiltLevel);
    std::string error;
    SReplayResult outcome;

    SReplay noInput = recorded;
    // Rebuilds the recording with its ticks and frames only; key changes, presses and skips fall
    // away.
    CReplaySteps steps(recorded.steps, 1);
    CReplayRecorder framesOnly;
    SReplayStep step;
    while (steps.Next(step)) {
        if (step.kind == SReplayStep::Ticks)
            for (std::uint32_t i = 0; i < step.count; ++i)
                framesOnly.Tick();
        else if (step.kind == SReplayStep::Frame)
            framesOnly.Frame(static_cast<int>(step.count));
    }
    // The copy still carries the recorded result. RunReplay succeeds all the same, since comparing
    // the outcome is left to the caller.
    noInput.steps = framesOnly.Finish();
    ASSERT_TRUE(RunReplay(noInput, BuiltLevel, {}, outcome, error)) << error;
    EXPECT_FALSE(SameResult(outcome, recorded.result));

    SReplay otherSeed = recorded;
    // Seed 5 instead of 4, with the input unchanged.
    otherSeed.seed += 1;
    ASSERT_TRUE(RunReplay(otherSeed, BuiltLevel, {}, outcome, error)) << error;
    EXPECT_FALSE(SameResult(outcome, recorded.result));
}

TEST(ReplaySession, ARePlayStopsAtItsLimits)
{
    const SReplay recorded = PlayBotGame(ShortGame(5), BuiltLevel);
    SReplayResult outcome;
    std::string error;
    SReplayLimits limits;
    limits.maxTicks = recorded.ticks / 2;
    EXPECT_FALSE(RunReplay(recorded, BuiltLevel, limits, outcome, error));
    EXPECT_EQ(error, "The replay cannot be played: it runs longer than allowed.");
    // Lifts the tick limit, so the next refusal can come only from the number of frames.
    limits = {};
    limits.maxFrames = recorded.frames / 2;
    EXPECT_FALSE(RunReplay(recorded, BuiltLevel, limits, outcome, error));
    // Limits equal to the replay's own totals let it through: only going beyond them is refused.
    limits.maxFrames = recorded.frames;
    limits.maxTicks = recorded.ticks;
    EXPECT_TRUE(RunReplay(recorded, BuiltLevel, limits, outcome, error)) << error;
}

TEST(ReplaySize, ATenMinuteGameStaysUnder100KB)
{
    // Two players together for ten minutes of game time, frames paced as in
    // a window at 80 a second: the file a long real game leaves.
    SGameSettings coop;
    coop.gameMode = MODE_COOPERATIVE;
    coop.players = 2;
    coop.timeLimit = 10;
    SBotGame game = ShortGame(6, coop);
    // Replaces ShortGame's 180 seconds, which would stop the game long before its time limit.
    game.maxSeconds = 600.0;
    // Lives enough to last: the monsters still come and take them.
    game.lives = 40;
    const SReplay replay = PlayBotGame(game, BuiltLevel);
    const std::size_t bytes = EncodeReplay(replay).size();
    // Bytes a minute is the size times 60000 over the milliseconds: 60000 bytes in 600000 ms give
    // 6000. The std::max keeps an empty game from dividing by zero.
    std::cout << "[ figures  ] " << replay.durationMs / 1000 << " s of play, " << replay.frames << " frames, "
              << replay.ticks << " ticks: " << bytes << " bytes, " << bytes * 60000 / std::max(replay.durationMs, 1u)
              << " bytes a minute\n";
    // Allows ten seconds short of ten minutes. A game that ended early would meet the size limit
    // below without testing it.
    EXPECT_GE(replay.durationMs, 590000u) << "the game ended early: " << DescribeResult(replay.result);
    // At 80 frames a second this leaves about two bytes for each of the 48000 frames, input
    // included.
    EXPECT_LT(bytes, 100u * 1024u);
}
