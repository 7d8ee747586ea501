// Three recorded games of real play live in recordings/: one player over
// several levels, a three-player hot-seat Deathmatch and a Cooperative round
// (played by the bot of ReplayBot.h through the same session the game screen
// uses). Each must still end exactly as the table below says, re-played by
// the rules library and by the real program, headless and in its window.
//
// A change to the rules that changes how they end makes these tests fail, on
// purpose. Then re-record them and say in the commit why the games changed:
//   cmake --build build --target replay_record
//   build/bin/replay_record build tests/replay/recordings
// and paste the table it prints over kExpected below. A new program version
// refuses the old recordings and needs the same.
//
// The program's own recording (the game screen writing a replay of a game
// played from the title) is checked here too.

#include "ReplayBot.h"
#include "../e2e/RunBrassy.h"
#include "app/Score.h"
#include "replay/Replay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRecordings = fs::path(BRASSY_SOURCE_DIR) / "tests/replay/recordings";

struct SExpected {
    const char* file;
    EReplayEnd end;
    int level;
    std::vector<SReplayFinal> players;  // score, lives, frags
    std::uint64_t stateHash;
};

// Pasted from replay_record's output.
const SExpected kExpected[] = {
    {"single-levels.brr", EReplayEnd::GameOver, 5, {{11060, 0, 0}}, 0x6ae3a6a5efeb725eull},  // 184 s, 16842 bytes
    {"hotseat-deathmatch.brr", EReplayEnd::MatchOver, 3, {{1500, 3, 4}, {1300, 3, 2}, {1280, 3, 3}}, 0x0cd653c201464d0full},  // 69 s, 6783 bytes
    {"coop-round.brr", EReplayEnd::GameOver, 5, {{4640, 0, 0}, {3320, 0, 0}}, 0x049bd3d65ed700f9ull},  // 125 s, 12585 bytes
};

const ReplayPathResolver BuiltLevel = DataPathsBelow(BRASSY_HOME_DIR);

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs brassy with its output and errors going to files in `dir`.
int RunBrassyTo(const std::vector<std::string>& args, const fs::path& dir, const std::string& tag)
{
    const std::string out = (dir / (tag + ".out")).string();
    const std::string err = (dir / (tag + ".err")).string();
    return RunBrassy(args, [&out, &err] {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
    });
}

class ReplayRegressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("brassy_replay_");
        home_ = MakeProgramHome(dir_ / "home");
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    fs::path dir_;
    fs::path home_;
};

}  // namespace

TEST_F(ReplayRegressionTest, EachRecordedGameEndsAsExpected)
{
    ASSERT_EQ(std::size(kExpected), 3u);
    for (const SExpected& expected : kExpected) {
        SCOPED_TRACE(expected.file);
        SReplay replay;
        std::string error;
        ASSERT_TRUE(LoadReplay((kRecordings / expected.file).string(), replay, error)) << error;
        SReplayResult outcome;
        ASSERT_TRUE(RunReplay(replay, BuiltLevel, {}, outcome, error)) << error;
        EXPECT_EQ(outcome.end, expected.end) << DescribeResult(outcome);
        EXPECT_EQ(outcome.level, expected.level) << DescribeResult(outcome);
        EXPECT_EQ(outcome.players, expected.players) << DescribeResult(outcome);
        EXPECT_EQ(outcome.stateHash, expected.stateHash) << DescribeResult(outcome);
        // The file's own record of the end says the same.
        EXPECT_TRUE(SameResult(outcome, replay.result)) << DescribeResult(replay.result);
    }
}

TEST_F(ReplayRegressionTest, TheProgramVerifiesEachRecordedGame)
{
    for (const SExpected& expected : kExpected) {
        SCOPED_TRACE(expected.file);
        const int code = RunBrassyTo({BRASSY_BIN, "--replay", (kRecordings / expected.file).string(), "--headless",
                                      "--verify", "--home", home_.string()},
                                     dir_, "verify");
        const std::string out = ReadFile(dir_ / "verify.out");
        EXPECT_EQ(code, 0) << out << ReadFile(dir_ / "verify.err");
        for (std::size_t i = 0; i < expected.players.size(); ++i) {
            const SReplayFinal& p = expected.players[i];
            EXPECT_NE(out.find("Player " + std::to_string(i + 1) + ": score " + std::to_string(p.score) + ", level " +
                               std::to_string(expected.level) + ", lives " + std::to_string(p.lives) + ","),
                      std::string::npos)
                << out;
        }
        EXPECT_NE(out.find("The replay ended as recorded."), std::string::npos) << out;
    }
}

TEST_F(ReplayRegressionTest, TheWindowPlaysTheSingleGameToItsEndEveryTime)
{
    // The window's playback, on the virtual clock: it pauses (the picture
    // stands still), goes on at four times the speed and reaches the
    // recorded end; the same twice.
    const fs::path replay = kRecordings / "single-levels.brr";
    std::vector<std::vector<std::string>> logs;
    for (const std::string tag : {"first", "second"}) {
        const fs::path script = dir_ / (tag + ".script");
        const fs::path log = dir_ / (tag + ".log");
        std::ofstream(script) << "3000 shot " << (dir_ / (tag + "-playing.bmp")).string() << "\n"
                              << Press(3100, 25)  // P pauses
                              << "3400 shot " << (dir_ / (tag + "-paused1.bmp")).string() << "\n"
                              << "4400 shot " << (dir_ / (tag + "-paused2.bmp")).string() << "\n"
                              << Press(4500, 5)  // 4: four times the speed
                              << "6000 shot " << (dir_ / (tag + "-fast.bmp")).string() << "\n";
        const int code = RunBrassy({BRASSY_BIN, "--replay", replay.string(), "--headless", "--home", home_.string(),
                                    "--script", script.string(), "--log", log.string()});
        EXPECT_EQ(code, 0);
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        const int over = FindLine(lines, "Replay over.");
        ASSERT_GE(over, 0) << tag;
        EXPECT_GT(FindLine(lines, "Player 1: score 11060, level 5, lives 0, frags 0", over), over);
        EXPECT_GT(FindLine(lines, "The replay ended as recorded.", over), over);
        logs.push_back(lines);
        const std::string paused1 = ReadFile(dir_ / (tag + "-paused1.bmp"));
        EXPECT_FALSE(paused1.empty());
        EXPECT_EQ(paused1, ReadFile(dir_ / (tag + "-paused2.bmp"))) << "the picture moved while paused";
        EXPECT_NE(paused1, ReadFile(dir_ / (tag + "-fast.bmp")));
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(ReadFile(dir_ / "first-fast.bmp"), ReadFile(dir_ / "second-fast.bmp"));
}

TEST_F(ReplayRegressionTest, AReplayOnAChangedLevelFileIsRefused)
{
    // The single game read levels 1 to 5; one changed tile of level 3.
    const fs::path level = home_ / "data" / "level3.dat";
    std::string bytes = ReadFile(level);
    ASSERT_GT(bytes.size(), 100u);
    fs::remove(level);  // a copy, never the shared build's file
    bytes[60] = static_cast<char>(bytes[60] ^ 1);
    std::ofstream(level, std::ios::binary) << bytes;
    const fs::path replay = kRecordings / "single-levels.brr";
    for (const bool verify : {true, false}) {
        std::vector<std::string> args{BRASSY_BIN, "--replay", replay.string(), "--headless", "--home", home_.string()};
        if (verify)
            args.push_back("--verify");
        EXPECT_EQ(RunBrassyTo(args, dir_, "refused"), 3);
        EXPECT_EQ(ReadFile(dir_ / "refused.err"),
                  "brassy: The level file data/level3.dat has changed since the replay was recorded.\n");
        EXPECT_EQ(ReadFile(dir_ / "refused.out"), "");
    }
}

namespace {

constexpr int kEscape = 1;
constexpr int kN = 49;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kUp = 200;
constexpr int kDown = 208;
constexpr int kRightCtrl = 157;

const std::string kToTitle = Press(100, kEscape);
const std::string kPlay = Click(1600, 40, 385);
const std::string kHotSeat = Click(1600, 120, 385);

}  // namespace

TEST_F(ReplayRegressionTest, TheGameRecordsWhatIsPlayedAndItReplays)
{
    // A single-player game from the title over several levels (walking,
    // shooting notes, diving, the skip key), then a hot-seat Deathmatch of
    // three that ends in the results: both land in the replay folder, the
    // Deathmatch as a best game (its scores enter a low table), and both
    // re-play to their recorded ends headless and in the window.
    CScore low(10, 0, true);
    for (int place = 1; place <= 10; ++place)
        ASSERT_TRUE(low.SetEntry(place, 11 - place, "low"));
    ASSERT_TRUE(low.Save((home_ / "data" / "scores.dat").string()));
    std::string script = kToTitle + kPlay;
    script += Press(2500, kRight, 2500) + Press(5000, kDown, 2000) + Press(7000, kRightCtrl) + Press(7100, kLeft, 2000);
    script += Press(9200, kN) + Press(9500, kUp, 1500) + Press(11000, kRight, 3000);
    script += Press(14200, kN) + Press(14500, kLeft, 2000) + Press(16500, kDown, 1500);
    script += Press(19000, kEscape);
    script += Click(21000, 120, 385);  // Hot Seat
    script += Click(21400, 420, 95);   // More Players: three
    script += Click(21700, 300, 300);  // open the game modes
    script += Click(22000, 160, 330);  // Deathmatch
    script += Click(22200, 280, 385) + "22400 char 1\n";  // frag limit 1
    script += Click(22500, 280, 415) + "22700 char 1\n";  // time limit one minute
    script += Click(23000, 50, 455);                      // Start!
    script += Press(23500, kRight, 2500);                 // player 1 shoots notes
    script += "95000 quit\n";
    const fs::path scriptPath = dir_ / "play.script";
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(RunBrassy({BRASSY_BIN, "--headless", "--home", home_.string(), "--seed", "9", "--script",
                         scriptPath.string(), "--log", (dir_ / "play.log").string()}),
              0);
    const std::string log = ReadFile(dir_ / "play.log");
    ASSERT_NE(log.find("Level 3 started."), std::string::npos) << log;
    ASSERT_NE(log.find("Screen CResultsScreen entered."), std::string::npos) << log;

    const fs::path single = home_ / "replays" / "replay-0001.brr";
    const fs::path deathmatch = home_ / "replays" / "best-0002.brr";
    ASSERT_TRUE(fs::exists(single)) << log;
    ASSERT_TRUE(fs::exists(deathmatch)) << log;
    SReplay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(single.string(), replay, error)) << error;
    EXPECT_EQ(replay.result.end, EReplayEnd::Quit);
    EXPECT_EQ(replay.result.level, 3);
    EXPECT_GT(replay.result.players.at(0).score, 0);
    ASSERT_TRUE(LoadReplay(deathmatch.string(), replay, error)) << error;
    EXPECT_EQ(replay.settings.gameMode, MODE_DEATHMATCH);
    EXPECT_EQ(replay.players.size(), 3u);
    EXPECT_EQ(replay.result.end, EReplayEnd::MatchOver);

    for (const fs::path& file : {single, deathmatch}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(RunBrassyTo({BRASSY_BIN, "--replay", file.string(), "--headless", "--verify", "--home", home_.string()},
                              dir_, "verify"),
                  0)
            << ReadFile(dir_ / "verify.out") << ReadFile(dir_ / "verify.err");
        const fs::path windowLog = dir_ / "window.log";
        EXPECT_EQ(RunBrassy({BRASSY_BIN, "--replay", file.string(), "--headless", "--home", home_.string(), "--log",
                             windowLog.string()}),
                  0);
        EXPECT_NE(ReadFile(windowLog).find("The replay ended as recorded."), std::string::npos) << ReadFile(windowLog);
    }
}

TEST_F(ReplayRegressionTest, TheFolderKeepsTheLastTwentyGamesAndTheBestOnes)
{
    // A Deathmatch whose scores enter a low table (a best game), then 21
    // games left at once: the newest twenty stay, with the best one beside
    // them although it is older.
    CScore low(10, 0, true);
    for (int place = 1; place <= 10; ++place)
        ASSERT_TRUE(low.SetEntry(place, 11 - place, "low"));
    ASSERT_TRUE(low.Save((home_ / "data" / "scores.dat").string()));
    std::string script = kToTitle + kHotSeat;
    script += Click(2000, 300, 300) + Click(2300, 160, 330);  // Deathmatch
    script += Click(2500, 280, 415) + "2700 char 1\n";        // time limit one minute
    script += Click(3000, 50, 455);                           // Start!
    script += Press(3500, kRight, 2500);
    int t = 66000;
    script += Press(t, kEscape);  // the results back to the title
    for (int game = 0; game < 21; ++game) {
        t += 1500;
        script += Click(t, 40, 385) + Press(t + 700, kEscape);
    }
    script += std::to_string(t + 2000) + " quit\n";
    const fs::path scriptPath = dir_ / "many.script";
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(RunBrassy({BRASSY_BIN, "--headless", "--home", home_.string(), "--seed", "3", "--script",
                         scriptPath.string(), "--log", (dir_ / "many.log").string()}),
              0);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(home_ / "replays"))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"best-0001.brr"};
    for (int n = 3; n <= 22; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "replay-%04d.brr", n);
        expected.push_back(name);
    }
    EXPECT_EQ(names, expected) << ReadFile(dir_ / "many.log");
}

TEST_F(ReplayRegressionTest, AGameOfALevelPackReplaysFromThePack)
{
    // A pack of the player's own whose first level is the shipped second
    // one: the replay re-plays the pack's files (and is refused when one of
    // them changes), not the shipped levels of the same numbers.
    const fs::path pack = home_ / "levels" / "Mine";
    fs::create_directories(pack);
    fs::copy_file(home_ / "data" / "level2.dat", pack / "level1.dat");
    fs::copy_file(home_ / "data" / "level1.dat", pack / "level2.dat");
    std::ofstream(home_ / "data" / "config.xml") << "<Options><LevelPack>Mine</LevelPack></Options>";
    const std::string script = kToTitle + kPlay + Press(2500, kRight, 2500) + Press(5100, kDown, 1500) +
                               Press(7000, kN) + Press(7300, kLeft, 2000) + Press(10000, kEscape) + "11500 quit\n";
    const fs::path scriptPath = dir_ / "pack.script";
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(RunBrassy({BRASSY_BIN, "--headless", "--home", home_.string(), "--seed", "4", "--script",
                         scriptPath.string(), "--log", (dir_ / "pack.log").string()}),
              0);
    const fs::path file = home_ / "replays" / "replay-0001.brr";
    SReplay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(file.string(), replay, error)) << error << ReadFile(dir_ / "pack.log");
    EXPECT_EQ(replay.levelFolder, (pack / "").string());
    ASSERT_FALSE(replay.levels.empty());
    EXPECT_EQ(replay.levels[0].name, (pack / "level1.dat").string());
    EXPECT_EQ(replay.result.level, 2);
    EXPECT_GT(replay.result.players.at(0).score, 0);
    EXPECT_EQ(RunBrassyTo({BRASSY_BIN, "--replay", file.string(), "--headless", "--verify", "--home", home_.string()},
                          dir_, "verify"),
              0)
        << ReadFile(dir_ / "verify.out") << ReadFile(dir_ / "verify.err");

    fs::copy_file(home_ / "data" / "level3.dat", pack / "level1.dat", fs::copy_options::overwrite_existing);
    EXPECT_EQ(RunBrassyTo({BRASSY_BIN, "--replay", file.string(), "--headless", "--verify", "--home", home_.string()},
                          dir_, "verify"),
              3);
    EXPECT_EQ(ReadFile(dir_ / "verify.err"),
              "brassy: The level file " + (pack / "level1.dat").string() + " has changed since the replay was recorded.\n");
}
