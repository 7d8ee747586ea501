// Verified scores, end to end: the real game plays a single-player round into
// the high-score table and keeps the replay; the real score server plays the
// replay again when the game uploads and marks exactly that score verified.
// Forged uploads (a score the replay does not reach, another player's name, a
// game that does not start as the title starts it, other level files, a
// damaged or oversized file, a re-play that runs too long) go unverified.

#include "app/Score.h"
#include "protocol/ScoreWire.h"
#include "replay/GameSession.h"
#include "replay/Replay.h"
#include "ScoredTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace scoredtest;

namespace {

constexpr int kEscape = 1;
constexpr int kEnter = 28;
constexpr int kRight = 205;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A POST of the replay as the game sends it.
std::string ReplayRequest(int port, const std::string& name, int score, const std::string& body)
{
    return "POST http://127.0.0.1:" + std::to_string(port) + "/api/replay?name=" + online::EncodeScoreName(name) +
           "&score=" + std::to_string(score) +
           " HTTP/1.0\r\nConnection: keep-alive\r\nContent-Type: application/octet-stream\r\ncontent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Encoded(const SReplay& replay)
{
    const std::vector<std::uint8_t> bytes = EncodeReplay(replay);
    return std::string(bytes.begin(), bytes.end());
}

class ScoredReplayBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("scored_replay_");
        fs::create_directories(dir_);
        home_ = MakeProgramHome(dir_ / "home");
        fs::remove(home_ / "data" / "config.xml");
        // A table a single note beats.
        CScore table(10, 0, true);
        for (int place = 1; place <= 10; ++place)
            ASSERT_TRUE(table.SetEntry(place, 11 - place, "low " + std::to_string(place)));
        ASSERT_TRUE(table.Save((home_ / "data" / "scores.dat").string()));
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    // Plays a round as a player would: right over the notes of level 1,
    // then the monsters take the lives; "Ann" goes into the table. The
    // score, or -1.
    int PlayIntoTheTable()
    {
        const std::string script = Press(100, kEscape) + Click(1600, 40, 385) + Press(2500, kRight, 2500) +
                                   "390000 char Ann\n" + Press(391000, kEnter) + "392000 quit\n";
        const SBrassyRun run = RunBrassyScript(home_, dir_, script, "play", "11");
        EXPECT_EQ(run.exitCode, 0);
        const int at = FindLine(run.log, "High score ");
        if (at < 0)
            return -1;
        return std::atoi(run.log[static_cast<size_t>(at)].c_str() + 11);
    }

    // The best game the round left in the player's replay folder.
    fs::path BestReplay() const
    {
        std::vector<fs::path> best;
        std::error_code ignored;
        for (const auto& item : fs::directory_iterator(home_ / "replays", ignored))
            if (item.path().filename().string().rfind("best-", 0) == 0)
                best.push_back(item.path());
        return best.size() == 1 ? best.front() : fs::path();
    }

    // "Online", "Update now!" with the server in the configuration.
    SBrassyRun Upload(const CScoredProcess& server)
    {
        std::ofstream(home_ / "data" / "config.xml")
            << "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<Options>\r\n<ScoreServer>" << server.Address()
            << "</ScoreServer>\r\n</Options>\r\n";
        const std::string script = Press(100, kEscape) + Click(1600, 520, 385) + Click(3000, 420, 455) +
                                   "9000 shot " + (dir_ / "online.bmp").string() + "\n9500 quit\n";
        return RunBrassyScript(home_, dir_, script, "upload", "5", [] {
            unsetenv("http_proxy");
            unsetenv("HTTP_PROXY");
            unsetenv("BRASSY_SCORE_SERVER");
        });
    }

    std::string Json(const CScoredProcess& server, const char* board)
    {
        return BodyOf(Request(server.Port(), std::string("GET /api/scores?board=") + board + " HTTP/1.0\r\n\r\n"));
    }

    fs::path dir_;
    fs::path home_;
};

class ScoredReplayTest : public ScoredReplayBase, public ::testing::WithParamInterface<EBackend> {};
class ScoredReplayLimitsTest : public ScoredReplayBase {};

TEST_P(ScoredReplayTest, TheGameSendsItsHighScoreReplayAndOnlyTheTrueScoreIsVerified)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), dir_);
    const int score = PlayIntoTheTable();
    ASSERT_GE(score, 20);
    const fs::path best = BestReplay();
    ASSERT_FALSE(best.empty()) << "no best game kept in " << (home_ / "replays");
    SReplay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(best.string(), replay, error)) << error;
    // The name typed for the table is the replay's player.
    ASSERT_EQ(replay.players.size(), 1u);
    EXPECT_EQ(replay.players[0].name, "Ann");

    // A server that checks no replays: the scores go up and come back all
    // the same, and the replay is only reported as not verified.
    {
        CScoredProcess plain;
        ASSERT_TRUE(plain.Start(dir_, {"--database", "sqlite:" + (dir_ / "plain.db").string()}));
        const SBrassyRun first = Upload(plain);
        ASSERT_EQ(first.exitCode, 0);
        const int merged = FindLine(first.log, "Online status: Check Version");
        const int sent = FindLine(first.log, "Send replay ");
        ASSERT_GE(merged, 0) << testing::PrintToString(first.log);
        EXPECT_GT(sent, merged);
        EXPECT_NE(FindLine(first.log, "Online status: Version is up to date"), -1);
        EXPECT_NE(FindLine(first.log, "Online replays: Replays: 0 verified, 1 not verified", sent), -1)
            << testing::PrintToString(first.log);
        EXPECT_TRUE(plain.LogHas("upload 127.0.0.1: 1 of 10 entries kept")) << testing::PrintToString(plain.Log());
        EXPECT_TRUE(plain.LogHas("this server does not check replays"));
        EXPECT_NE(Json(plain, "alltime").find("\"name\":\"Ann\",\"score\":" + std::to_string(score) + ","),
                  std::string::npos);
        EXPECT_EQ(plain.Stop(), 0);
    }

    CScoredProcess server;
    // Every forged replay below is answered, none held back by the rate.
    ASSERT_TRUE(server.Start(dir_, {"--database", url, "--replay-data", BRASSY_HOME_DIR, "--replay-rate", "0"}));
    const SBrassyRun upload = Upload(server);
    ASSERT_EQ(upload.exitCode, 0);
    EXPECT_NE(FindLine(upload.log, "Online status: Version is up to date"), -1);
    EXPECT_NE(FindLine(upload.log, "Replay of Ann " + std::to_string(score) + ": verified"), -1)
        << testing::PrintToString(upload.log) << testing::PrintToString(server.Log());
    EXPECT_NE(FindLine(upload.log, "Online replays: Replays: 1 verified, 0 not verified"), -1);
    EXPECT_TRUE(server.LogHas("verified 127.0.0.1: \"Ann\" " + std::to_string(score)));
    const std::string verified = Json(server, "verified");
    EXPECT_NE(verified.find("\"name\":\"Ann\",\"score\":" + std::to_string(score) + ","), std::string::npos) << verified;

    // What a forger might send instead. None of it is verified.
    const std::string genuine = ReadFile(best);
    SReplay headStart = replay;
    headStart.players[0].score = 100000;
    SReplay moreLives = replay;
    moreLives.players[0].lives = 99;
    SReplay ownLevels = replay;
    ownLevels.levelFolder = (dir_ / "levels" / "Mine").string() + "/";
    SReplay twoPlayers = replay;
    twoPlayers.settings.gameMode = MODE_COOPERATIVE;
    // The file's own account of its end is the forger's to write; the
    // server plays the game and believes only that.
    SReplay claimsMore = replay;
    claimsMore.result.players[0].score = score + 1000;
    const struct {
        std::string name;
        int score;
        std::string body;
        int status;
        std::string reason;
    } forged[] = {
        {"Ann", score + 20, genuine, 422, "not verified: the replay ends with " + std::to_string(score) + " points"},
        {"Ann", 9000, genuine, 422, "not verified: the replay ends with " + std::to_string(score) + " points"},
        {"Bo", score, genuine, 422, "not verified: the replay is the game of \"Ann\""},
        {"Ann", score + 100000, Encoded(headStart), 422, "not verified: not a one-player game from its start"},
        {"Ann", score, Encoded(moreLives), 422, "not verified: not a one-player game from its start"},
        {"Ann", score, Encoded(twoPlayers), 422, "not verified: "},
        {"Ann", score, Encoded(ownLevels), 422, "not verified: "},
        {"Ann", score + 1000, Encoded(claimsMore), 422,
         "not verified: the replay ends with " + std::to_string(score) + " points"},
        {"Ann", score, genuine.substr(0, genuine.size() / 2), 422, "not verified: "},
        {"Ann", score, std::string(4000, 'x'), 422, "not verified: "},
        {"Ann", score, std::string(300000, '\0'), 413, "a body of 300000 bytes, more than 262144"},
    };
    for (const auto& f : forged) {
        const std::string answer = Request(server.Port(), ReplayRequest(server.Port(), f.name, f.score, f.body));
        EXPECT_EQ(StatusOf(answer), f.status) << "case " << &f - forged << ": " << answer.substr(0, 300);
        EXPECT_TRUE(server.LogHas(f.reason)) << f.reason;
    }
    const std::string after = Json(server, "verified");
    EXPECT_EQ(after, verified) << "a forged upload was verified";
    EXPECT_EQ(server.Stop(), 0);
}

// The server plays a replay against its own copy of the level files, and for
// a bounded time.
TEST_F(ScoredReplayLimitsTest, OtherLevelFilesOrARePlayPastItsTimeVerifyNothing)
{
    // Any round will do: Escape leaves it after a few seconds of play.
    const std::string script = Press(100, kEscape) + Click(1600, 40, 385) + Press(2500, kRight, 2500) +
                               Press(9000, kEscape) + "10000 quit\n";
    ASSERT_EQ(RunBrassyScript(home_, dir_, script, "round", "11").exitCode, 0);
    fs::path kept;
    for (const auto& item : fs::directory_iterator(home_ / "replays"))
        kept = item.path();
    SReplay replay;
    std::string error;
    ASSERT_TRUE(LoadReplay(kept.string(), replay, error)) << error;
    ASSERT_FALSE(replay.result.players.empty());
    replay.players[0].name = "Ann";
    const int score = replay.result.players[0].score;
    const std::string genuine = Encoded(replay);

    // The same data tree with one byte of level 1 changed.
    const fs::path changed = dir_ / "changed";
    fs::create_directories(changed);
    fs::copy(fs::path(BRASSY_HOME_DIR) / "data", changed / "data", fs::copy_options::recursive);
    {
        std::fstream level(changed / "data" / "level1.dat", std::ios::in | std::ios::out | std::ios::binary);
        level.seekp(-1, std::ios::end);
        level.put('\x7f');
    }
    // A game nobody can lose (no monsters), idle for many hours.
    SReplay endless = replay;
    endless.settings.monsters = false;
    CReplayRecorder recorder;
    for (int i = 0; i < 20000000; ++i) {
        recorder.Tick();
        recorder.Frame(10);
    }
    endless.steps = recorder.Finish();
    endless.ticks = recorder.Ticks();
    endless.frames = recorder.Frames();
    endless.durationMs = recorder.DurationMs();

    CScoredProcess server;
    ASSERT_TRUE(server.Start(dir_, {"--database", "sqlite:" + (dir_ / "s.db").string(), "--replay-data",
                                    changed.string(), "--replay-seconds", "2"}));
    std::string answer = Request(server.Port(), ReplayRequest(server.Port(), "Ann", score, genuine));
    EXPECT_EQ(StatusOf(answer), 422) << answer;
    EXPECT_NE(BodyOf(answer).find("level"), std::string::npos) << answer;
    EXPECT_EQ(server.Stop(), 0);

    ASSERT_TRUE(server.Start(dir_, {"--database", "sqlite:" + (dir_ / "s.db").string(), "--replay-data",
                                    BRASSY_HOME_DIR, "--replay-seconds", "2"}));
    // The genuine game on the true levels is verified ...
    answer = Request(server.Port(), ReplayRequest(server.Port(), "Ann", score, genuine));
    EXPECT_EQ(StatusOf(answer), 200) << answer << testing::PrintToString(server.Log());
    // ... the endless one is stopped at its time, and the server serves on.
    const auto started = std::chrono::steady_clock::now();
    answer = Request(server.Port(), ReplayRequest(server.Port(), "Ann", score, Encoded(endless)));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(StatusOf(answer), 422) << answer;
    EXPECT_TRUE(server.LogHas("not verified: the re-play took")) << testing::PrintToString(server.Log());
    // Generous: the bound is 2 s, a loaded machine may take longer to start
    // and to end the process.
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_EQ(StatusOf(Request(server.Port(), "GET /api/scores?board=verified HTTP/1.0\r\n\r\n")), 200);
    EXPECT_EQ(server.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoredReplayTest, ::testing::Values(EBackend::Sqlite, EBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
