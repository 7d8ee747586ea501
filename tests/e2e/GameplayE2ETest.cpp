// Plays the real game headless from scripts: the single-player round into the
// high-score table, a hot-seat deathmatch to its results, and the ways out of
// each screen. Every run gets its own program directory with the built data
// tree and a score table of its own.

#include "app/Score.h"
#include "game/Level.h"

#include "FileSizeLimit.h"
#include "RunBrassy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;
constexpr int kEnter = 28;
constexpr int kN = 49;
constexpr int kRight = 205;

// Escape skips the splash; the title's buttons stand at y 370.
const std::string kToTitle = Press(100, kEscape);
const std::string kPlay = Click(1600, 40, 385);
const std::string kHotSeat = Click(1600, 120, 385);

class GameplayE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("brassy_play_");
        home_ = dir_ / "home";
        MakeProgramHome(home_);
        fs::remove(home_ / "data" / "scores.dat");
        fs::remove(home_ / "data" / "config.xml");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path ScoresPath() const { return home_ / "data" / "scores.dat"; }

    // A table a single note beats: 10 down to 1 point.
    void WriteLowScores()
    {
        CScore table(10, 0, true);
        for (int place = 1; place <= 10; ++place)
            ASSERT_TRUE(table.SetEntry(place, 11 - place, "low " + std::to_string(place)));
        ASSERT_TRUE(table.Save(ScoresPath().string()));
    }

    std::vector<std::pair<int, std::string>> ReadScores() const
    {
        CScore table(10, 0, true);
        std::vector<std::pair<int, std::string>> entries;
        if (table.Load(ScoresPath().string()))
            for (int place = 1; place <= 10; ++place)
                entries.emplace_back(table.GetScore(place), table.GetName(place));
        return entries;
    }

    std::vector<std::string> Run(const std::string& script, const std::string& tag = "run")
    {
        SBrassyRun run = RunBrassyScript(home_, dir_, script, tag, "11");
        exitCode_ = run.exitCode;
        return std::move(run.log);
    }

    static int Count(const std::vector<std::string>& log, const std::string& line)
    {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }

    // The number after the prefix on the first line that starts with it.
    static int NumberAfter(const std::vector<std::string>& log, const std::string& prefix)
    {
        const int at = FindLine(log, prefix);
        return at < 0 ? -1 : std::atoi(log[static_cast<size_t>(at)].c_str() + prefix.size());
    }

    fs::path dir_;
    fs::path home_;
    int exitCode_ = -1;
};

// Walk right over the notes of the first level, then wait for the monsters to
// take all three lives. The name screen waits as long as it takes.
std::string SinglePlayerUntilNameEntry()
{
    return kToTitle + kPlay + Press(2500, kRight, 2500) + "390000 char Ann\n";
}

TEST_F(GameplayE2ETest, SinglePlayerRoundEndsInTheHighScoreTable)
{
    WriteLowScores();
    const auto log = Run(SinglePlayerUntilNameEntry() + Press(391000, kEnter) + "392000 quit\n");
    EXPECT_EQ(exitCode_, 0);
    const int game = FindLine(log, "Screen CLocalGameScreen entered.");
    const int over = FindLine(log, "Game over with score ", game);
    const int entry = FindLine(log, "Screen CHighScoreEntryScreen entered.", over);
    ASSERT_GE(game, 0);
    ASSERT_GT(over, game);
    ASSERT_GT(entry, over);
    // Every note shot is worth 20 points.
    const int score = NumberAfter(log, "Game over with score ");
    EXPECT_GE(score, 20);
    EXPECT_EQ(score % 20, 0);
    EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", entry), entry);

    // The typed name replaced the offered one. The best entry is ours, the
    // last low one dropped out.
    const auto scores = ReadScores();
    ASSERT_EQ(scores.size(), 10u);
    EXPECT_EQ(scores[0], std::make_pair(score, std::string("Ann")));
    EXPECT_EQ(scores[1], std::make_pair(10, std::string("low 1")));
    EXPECT_EQ(scores[9], std::make_pair(2, std::string("low 9")));
}

TEST_F(GameplayE2ETest, ALevelFullOfStartFlagsPlaysAtItsUsualPace)
{
    // The largest level the format holds, player 1's start flag on every
    // cell: one figure starts, and nine seconds of play finish in far less
    // than a minute (with a figure per flag they did not finish at all).
    CLevel level;
    ASSERT_TRUE(level.Resize(256, 256));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            level.Cell(x, y) = SLevelCell{TILE_CROSSING, CELL_START_P1};
    level.Cell(200, 200).flags |= CELL_NOTE;
    ASSERT_TRUE(level.SaveLevelFile((home_ / "data" / "level1.dat").string()));
    const fs::path scriptPath = dir_ / "flags.script";
    std::ofstream(scriptPath) << kToTitle + kPlay + Press(2500, kRight, 2500) + "9000 quit\n";
    const pid_t pid = StartBrassy({BRASSY_BIN, "--headless", "--home", home_.string(), "--seed", "5", "--script",
                                   scriptPath.string(), "--log", (dir_ / "flags.log").string()});
    ASSERT_GT(pid, 0);
    // Sixty seconds, five minutes under AddressSanitizer's slower pace.
    EXPECT_EQ(WaitBrassy(pid, kSanitizedBuild ? 300 : 60), 0);
}

TEST_F(GameplayE2ETest, EnterKeepsTheOfferedUserName)
{
    WriteLowScores();
    const auto log = Run(kToTitle + kPlay + Press(2500, kRight, 2500) + Press(391000, kEnter) + "392000 quit\n");
    const int score = NumberAfter(log, "Game over with score ");
    ASSERT_GE(score, 20);
    ASSERT_GE(FindLine(log, "Screen CHighScoreEntryScreen entered."), 0);
    // The user name the program offered is the one it saved at exit.
    std::ifstream config(home_ / "data" / "config.xml");
    std::stringstream text;
    text << config.rdbuf();
    const auto scores = ReadScores();
    ASSERT_EQ(scores.size(), 10u);
    EXPECT_EQ(scores[0].first, score);
    EXPECT_FALSE(scores[0].second.empty());
    EXPECT_NE(text.str().find(scores[0].second), std::string::npos) << text.str();
}

TEST_F(GameplayE2ETest, EscapeOnTheNameEntryLeavesTheTableAlone)
{
    WriteLowScores();
    const auto before = ReadScores();
    const auto log = Run(SinglePlayerUntilNameEntry() + Press(391000, kEscape) + "392000 quit\n");
    EXPECT_EQ(exitCode_, 0);
    const int entry = FindLine(log, "Screen CHighScoreEntryScreen entered.");
    ASSERT_GE(entry, 0);
    EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", entry), entry);
    EXPECT_EQ(FindLine(log, "High score "), -1);
    EXPECT_EQ(ReadScores(), before);
}

TEST_F(GameplayE2ETest, ScoreBelowTheTableGoesBackToTheMenu)
{
    // The default table starts at 1000 points; an idle player scores nothing.
    const auto log = Run(kToTitle + kPlay + "390000 quit\n");
    const int over = FindLine(log, "Game over with score 0.");
    ASSERT_GE(over, 0);
    EXPECT_EQ(FindLine(log, "Screen CHighScoreEntryScreen entered."), -1);
    EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", over), over);
}

TEST_F(GameplayE2ETest, SameSeedAndScriptReplayTheSameGame)
{
    const std::string script = kToTitle + kPlay + Press(2500, kRight, 2500) + "200000 quit\n";
    const auto first = Run(script, "first");
    const auto second = Run(script, "second");
    ASSERT_GE(FindLine(first, "Level 1 started."), 0);
    EXPECT_EQ(first, second);
}

TEST_F(GameplayE2ETest, HotSeatDeathmatchForThreeEndsWithTheirRanking)
{
    WriteLowScores();
    std::string script = kToTitle + kHotSeat;
    script += Click(2000, 420, 95);   // More Players: three
    script += Click(2300, 300, 300);  // open the game modes
    script += Click(2600, 160, 330);  // Deathmatch
    script += Click(2800, 280, 385) + "3000 char 1\n";  // frag limit 1
    script += Click(3100, 280, 415) + "3300 char 1\n";  // time limit one minute
    script += Click(3400, 445, 185);                    // player 2: Team Blue
    script += Click(3600, 445, 215) + Click(3800, 445, 215);  // player 3: Team Yellow
    script += Click(4000, 50, 455);                     // Start!
    script += Press(4500, kRight, 2500);                // player 1 shoots notes
    script += "70000 quit\n";
    const auto log = Run(script);
    EXPECT_EQ(exitCode_, 0);
    const int results = FindLine(log, "Screen CResultsScreen entered.");
    ASSERT_GE(results, 0);
    std::vector<std::string> rows;
    for (int i = results + 1; i < static_cast<int>(log.size()); ++i)
        if (log[static_cast<size_t>(i)].rfind("Results: ", 0) == 0)
            rows.push_back(log[static_cast<size_t>(i)]);
    ASSERT_EQ(rows.size(), 4u);
    // Ranked best first, with their names and teams; the last one is the winner line.
    const char* const teams[3] = {"Team Red", "Team Blue", "Team Yellow"};
    int lastRank = 0;
    for (int p = 0; p < 3; ++p) {
        const std::string& row = rows[static_cast<size_t>(p)];
        const int rank = std::atoi(row.c_str() + 9);
        EXPECT_GE(rank, lastRank) << row;
        EXPECT_LE(rank, 3) << row;
        lastRank = rank;
    }
    for (int p = 0; p < 3; ++p) {
        const std::string name = "Player " + std::to_string(p + 1);
        const auto row = std::find_if(rows.begin(), rows.begin() + 3,
                                      [&](const std::string& r) { return r.find(name) != std::string::npos; });
        ASSERT_NE(row, rows.begin() + 3) << name;
        EXPECT_NE(row->find(teams[p]), std::string::npos) << *row;
    }
    EXPECT_NE(rows[3].find(" wins"), std::string::npos);
    // The round's scores went into the table under the players' names,
    // without asking.
    const auto scores = ReadScores();
    ASSERT_EQ(scores.size(), 10u);
    EXPECT_GE(scores[0].first, 20);
    EXPECT_EQ(scores[0].second, "Player 1");
    EXPECT_EQ(FindLine(log, "Screen CHighScoreEntryScreen entered."), -1);
}

TEST_F(GameplayE2ETest, EditorSetChoiceStaysInTheEditor)
{
    // Without the multi-player files a game that wrongly reads them cannot
    // start at all.
    for (const auto& entry : fs::directory_iterator(home_ / "data"))
        if (entry.path().filename().string().rfind("mplevel", 0) == 0)
            fs::remove(entry.path());
    std::string script = kToTitle + Click(1600, 360, 385);  // Edit Levels
    script += Click(2000, 600, 265);                         // Set: the multi-player files
    script += Click(2400, 600, 465);                         // Main Menu
    script += Click(4000, 40, 385);                          // Play
    script += Press(5000, kEscape);                          // back to the menu
    script += Click(6600, 120, 385) + Click(8000, 50, 455);  // Hot Seat, Start!
    script += Press(9000, kEscape) + "10000 quit\n";
    const auto log = Run(script);
    EXPECT_EQ(exitCode_, 0);
    EXPECT_EQ(FindLine(log, "Level 1 could not be started."), -1);
    const int editor = FindLine(log, "Screen CEditorScreen entered.");
    const int play = FindLine(log, "Screen CLocalGameScreen entered.", editor);
    const int hotSeat = FindLine(log, "Screen CHotSeatScreen entered.", play);
    ASSERT_GE(editor, 0);
    ASSERT_GT(play, editor);
    ASSERT_GT(hotSeat, play);
    EXPECT_GT(FindLine(log, "Level 1 started.", play), play);
    EXPECT_GT(FindLine(log, "Level 1 started.", hotSeat), hotSeat);
}

TEST_F(GameplayE2ETest, HotSeatLastHornBlaringNamesTheWinningPlayer)
{
    // Both players keep the team they start with; in this mode each plays for
    // themselves, so the round names a player, not "Team Red".
    std::string script = kToTitle + kHotSeat;
    script += Click(2300, 300, 300) + Click(2600, 160, 352);  // Last Horn Blaring
    script += Click(4000, 50, 455);                            // Start!
    script += "100000 quit\n";
    const auto log = Run(script);
    EXPECT_EQ(exitCode_, 0);
    const int results = FindLine(log, "Screen CResultsScreen entered.");
    ASSERT_GE(results, 0);
    ASSERT_GE(static_cast<int>(log.size()), results + 4);
    const std::string first = log[static_cast<size_t>(results + 1)];
    const std::string second = log[static_cast<size_t>(results + 2)];
    const std::string winner = log[static_cast<size_t>(results + 3)];
    // Everyone is a team of their own; exactly one player is first and named.
    EXPECT_EQ(first.rfind("Results: 1 Player ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("Results: 2 Player ", 0), 0u) << second;
    EXPECT_NE(first.substr(first.rfind(", ")), second.substr(second.rfind(", "))) << first << " / " << second;
    const std::string firstName = first.substr(11, 8);  // "Player n"
    EXPECT_EQ(winner, "Results: " + firstName + " wins");
}

// Every screen with the longest texts it can hold: four hot-seat players with
// names of the full length in the widest letters, the mode list open, the
// round's side panels and results, then options, editor, online check,
// connect, host and the lobby with a chat line of the full length. The game
// reports any text that does not fit the box its control gives it.
TEST_F(GameplayE2ETest, EveryScreenKeepsItsLongestTextsInsideTheirControls)
{
    constexpr int kBackspace = 14;
    std::string script = kToTitle + kHotSeat + Click(2000, 420, 95) + Click(2300, 420, 95);  // four players
    int t = 2600;
    const std::string names[4] = {"WWWWWWWWWWWWWWWWWWWW", "<Ann & \"Bo\" 100%", "%s%d\\n'x'", "WWWWW WWWWW WWWWW"};
    for (int n = 1; n <= 4; ++n) {
        script += Click(t, 265, 125 + 30 * n);  // the end of the name field
        t += 200;
        for (int k = 0; k < 8; ++k, t += 60)
            script += Press(t, kBackspace);
        script += std::to_string(t) + " char " + names[n - 1] + "\n";
        t += 200;
    }
    script += Click(t, 300, 300) + Click(t + 300, 160, 352);  // Last Horn Blaring, from the open list
    script += Click(t + 700, 50, 455);                        // Start!
    t = 120000;                                               // the round is decided by then
    auto next = [&](const std::string& lines, int wait = 1600) {
        script += lines;
        t += wait;
    };
    next(Click(t, 550, 455));                      // results: Main Menu
    next(Click(t, 440, 385), 1400);                // options
    next(Click(t, 550, 455));
    next(Click(t, 360, 385), 1400);                // editor
    next(Press(t, kEscape));
    next(Click(t, 520, 385), 1400);                // online check
    next(Press(t, kEscape));
    next(Click(t, 280, 385), 1400);                // connect
    next(Click(t, 550, 455));
    next(Click(t, 200, 385), 1400);                // host, then its lobby
    next(Click(t, 100, 455), 1400);
    next(Click(t, 300, 390) + std::to_string(t + 200) + " char " + std::string(80, 'W') + "\n", 400);
    next(Press(t, kEnter), 400);
    next(Click(t, 550, 455));
    script += std::to_string(t) + " quit\n";
    const auto log = Run(script);
    EXPECT_EQ(exitCode_, 0);
    for (const char* screen : {"CHotSeatScreen", "CLocalGameScreen", "CResultsScreen", "COptionsScreen",
                               "CEditorScreen", "COnlineScreen", "CConnectScreen", "CHostScreen", "CLobbyScreen"})
        EXPECT_GE(FindLine(log, std::string("Screen ") + screen + " entered."), 0) << screen;
    for (const std::string& line : log)
        EXPECT_NE(line.rfind("Text does not fit its control", 0), 0u) << line;
    // Names are cut at 16 characters and kept exactly as typed up to there.
    const int results = FindLine(log, "Screen CResultsScreen entered.");
    ASSERT_GE(results, 0);
    for (const std::string& name : {std::string(16, 'W'), std::string("<Ann & \"Bo\" 100%"),
                                   std::string("%s%d\\n'x'"), std::string("WWWWW WWWWW WWWWW").substr(0, 16)}) {
        int found = -1;
        for (int i = results; i < results + 6 && i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<size_t>(i)].find(" " + name + ", 0 frags") != std::string::npos)
                found = i;
        EXPECT_GT(found, results) << name;
    }
    // The chat line went out at its cap of 60 characters.
    const auto chat = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("Chat: ", 0) == 0 && line.find("WWW") != std::string::npos;
    });
    ASSERT_NE(chat, log.end());
    EXPECT_EQ(chat->substr(chat->rfind(": ") + 2), std::string(60, 'W'));
}

TEST_F(GameplayE2ETest, EachScreenHasItsWayOut)
{
    struct Case {
        const char* what;
        std::string script;
        int titles;     // title screens entered
        bool quitEarly; // the program ended before its quit line
    } cases[] = {
        {"Escape on the title ends the program", kToTitle + Press(2000, kEscape), 1, true},
        {"Escape in the game goes to the menu", kToTitle + kPlay + Press(3000, kEscape), 2, false},
        {"Escape on the hot seat ends the program", kToTitle + kHotSeat + Press(3000, kEscape), 1, true},
        {"Main Menu on the hot seat", kToTitle + kHotSeat + Click(3000, 550, 455), 2, false},
        {"Escape on the online check goes to the menu", kToTitle + Click(1600, 520, 385) + Press(3000, kEscape), 2, false},
        {"Quit button ends the program", kToTitle + Click(1600, 605, 385), 1, true},
    };
    for (const Case& c : cases) {
        // A screenshot after the quit point only exists when the program still ran.
        const fs::path late = dir_ / "late.bmp";
        fs::remove(late);
        const auto log = Run(c.script + "6000 shot " + late.string() + "\n6500 quit\n");
        EXPECT_EQ(exitCode_, 0) << c.what;
        EXPECT_EQ(Count(log, "Screen CTitleScreen entered."), c.titles) << c.what;
        EXPECT_EQ(fs::exists(late), !c.quitEarly) << c.what;
    }
}

TEST_F(GameplayE2ETest, NotesOnTheTracksAnimateWhileTheFigureStands)
{
    // Level 1 from its file: the first note tile and the first bare track tile,
    // neither of them the start point.
    std::ifstream file(home_ / "data" / "level1.dat", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 12u);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    const int width = static_cast<int>(u32(4));
    const int height = static_cast<int>(u32(8));
    ASSERT_GE(bytes.size(), 12u + static_cast<size_t>(width * height) * 8);
    int note = -1, bare = -1;
    for (int i = 0; i < width * height; ++i) {
        const uint32_t tile = u32(12 + static_cast<size_t>(i) * 8);
        const uint32_t flags = u32(16 + static_cast<size_t>(i) * 8);
        if (flags & 0x3C)
            continue;
        if (note < 0 && (flags & 0x01))
            note = i;
        if (bare < 0 && tile >= 1 && tile <= 17 && flags == 0)
            bare = i;
    }
    ASSERT_GE(note, 0);
    ASSERT_GE(bare, 0);

    // Nobody moves; the two pictures are a third of a second apart.
    const fs::path first = dir_ / "first.bmp";
    const fs::path second = dir_ / "second.bmp";
    Run(kToTitle + kPlay + "3000 shot " + first.string() + "\n3300 shot " + second.string() + "\n3500 quit\n");
    SShot a, b;
    ASSERT_TRUE(a.Load(first));
    ASSERT_TRUE(b.Load(second));
    auto changedPixels = [&](int cell) {
        int changed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int px = (cell % width) * 40 + x;
                const int py = (cell / width) * 40 + y;
                changed += a.Pixel(px, py) != b.Pixel(px, py);
            }
        return changed;
    };
    EXPECT_GT(changedPixels(note), 0) << "note tile " << note % width << "," << note / width;
    EXPECT_EQ(changedPixels(bare), 0) << "bare tile " << bare % width << "," << bare / width;
}

TEST_F(GameplayE2ETest, NSkipsToTheNextLevel)
{
    const auto log = Run(kToTitle + kPlay + Press(3000, kN) + Press(3500, kN) + "4000 quit\n");
    const int one = FindLine(log, "Level 1 started.");
    const int two = FindLine(log, "Level 2 started.", one);
    const int three = FindLine(log, "Level 3 started.", two);
    EXPECT_GE(one, 0);
    EXPECT_GT(two, one);
    EXPECT_GT(three, two);
}

TEST_F(GameplayE2ETest, LevelsCountOnPastTheLastFile)
{
    int files = 0;
    while (fs::exists(home_ / "data" / ("level" + std::to_string(files + 1) + ".dat")))
        ++files;
    ASSERT_GE(files, 2);
    std::string script = kToTitle + kPlay;
    for (int n = 0; n <= files; ++n)
        script += Press(3000 + 300 * n, kN);
    const fs::path shot = dir_ / "after.bmp";
    script += std::to_string(3000 + 300 * (files + 2)) + " shot " + shot.string() + "\n";
    script += std::to_string(3500 + 300 * (files + 2)) + " quit\n";
    const auto log = Run(script);
    // After the last file the count goes on while the first file comes again.
    const int last = FindLine(log, "Level " + std::to_string(files) + " started.");
    ASSERT_GE(last, 0);
    EXPECT_GT(FindLine(log, "Level " + std::to_string(files + 1) + " started.", last), last);
    EXPECT_GT(FindLine(log, "Level " + std::to_string(files + 2) + " started.", last), last);
    EXPECT_EQ(FindLine(log, "Level 1 started.", last), -1);
    EXPECT_EQ(FindLine(log, "Level 1 could not be started."), -1);
}

}  // namespace
