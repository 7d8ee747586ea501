// The online check end to end: the real program, headless, opens Online from
// the title menu, presses "Update now!" against a stand-in score server on
// 127.0.0.1 and quits. The server's entry must be in the score file and the
// version verdict in the log; the screen is captured on the way.

#include "../e2e/RunBrassy.h"
#include "app/Score.h"
#include "FakeHttpServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class OnlineE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(::testing::TempDir()) / ("brassy_online_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        home_ = dir_ / "home";
        MakeProgramHome(home_);
        fs::remove(home_ / "data" / "scores.dat");
        fs::remove(home_ / "data" / "config.xml");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program; returns its exit code and fills the log lines.
    int Run(const std::string& script, const std::string& server, std::vector<std::string>& log)
    {
        const SBrassyRun run = RunBrassyScript(home_, dir_, script, "run", "5", [&server] {
            // The machine's proxy must not stand between the program and the
            // stand-in server.
            unsetenv("http_proxy");
            unsetenv("HTTP_PROXY");
            setenv("BRASSY_SCORE_SERVER", server.c_str(), 1);
        });
        log = run.log;
        return run.exitCode;
    }

    fs::path dir_;
    fs::path home_;
};

TEST_F(OnlineE2ETest, UpdateNowMergesTheServersEntryAndReportsTheVersion)
{
    FakeHttpServer server({FakeHttpServer::Ok("1<br>Zed Alpha+4242<br>"), FakeHttpServer::Ok("Version 2<br>")});
    const fs::path shot = dir_ / "online.bmp";
    const std::string script = "100 key 1 down\n130 key 1 up\n" + Click(1600, 520, 385) + Click(3000, 420, 455) +
                               "4000 shot " + shot.string() + "\n4500 quit\n";
    std::vector<std::string> log;
    EXPECT_EQ(Run(script, server.Address(), log), 0);
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("Online status: Check Version"));
    EXPECT_TRUE(has("Online status: Version is up to date"));
    EXPECT_TRUE(has("Brassy Version: 2"));
    EXPECT_TRUE(fs::exists(shot));

    CScore table(10, 0, true);
    ASSERT_TRUE(table.Load((home_ / "data" / "scores.dat").string()));
    // The default table runs from 10000 down in steps of 1000.
    EXPECT_EQ(table.GetName(7), "Zed Alpha");
    EXPECT_EQ(table.GetScore(7), 4242);
    EXPECT_EQ(table.GetScore(10), 2000);

    server.Stop();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET http://" + server.Address() + "/myscore.php?enter&BrassyScores&", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET http://" + server.Address() + "/version.php?show&Versionen&Brassy HTTP/1.0", 0),
              0u);
}

}  // namespace
