// The real game against the real score server on 127.0.0.1, on SQLite and on
// PostgreSQL: one player names the server on the online screen and uploads
// their table; a second game, with other names and the server in its
// configuration file, uploads its own and gets the first one's scores back.

#include "app/Score.h"
#include "ScoredTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace scoredtest;

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

class ScoredE2ETest : public ::testing::TestWithParam<EBackend> {
protected:
    void SetUp() override
    {
        dir_ = fs::path(::testing::TempDir()) / "scored_e2e";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    // A program directory with the table and, when given, the server in its
    // configuration.
    fs::path Home(const std::string& tag, const Entries& table, const std::string& configuredServer)
    {
        const fs::path home = MakeProgramHome(dir_ / tag);
        CScore scores(10, 0, true);
        for (size_t i = 0; i < table.size(); ++i)
            scores.SetEntry(static_cast<int>(i) + 1, table[i].second, table[i].first);
        EXPECT_TRUE(scores.Save((home / "data" / "scores.dat").string()));
        fs::remove(home / "data" / "config.xml");
        if (!configuredServer.empty())
            std::ofstream(home / "data" / "config.xml")
                << "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<Options>\r\n<ScoreServer>" << configuredServer
                << "</ScoreServer>\r\n</Options>\r\n";
        return home;
    }

    // Title menu, "Online", the script's own steps, a picture, quit.
    SBrassyRun Play(const fs::path& home, const std::string& tag, const std::string& steps)
    {
        const std::string script = Press(100, 1) + Click(1600, 520, 385) + steps + "6000 shot " +
                                   (dir_ / (tag + ".bmp")).string() + "\n6500 quit\n";
        return RunBrassyScript(home, dir_, script, tag, "5", [] {
            unsetenv("http_proxy");
            unsetenv("HTTP_PROXY");
            unsetenv("BRASSY_SCORE_SERVER");
        });
    }

    static Entries Table(const fs::path& home)
    {
        CScore scores(10, 0, true);
        EXPECT_TRUE(scores.Load((home / "data" / "scores.dat").string()));
        Entries out;
        for (int place = 1; place <= scores.EntryCount(); ++place)
            out.emplace_back(scores.GetName(place), scores.GetScore(place));
        return out;
    }

    fs::path dir_;
};

TEST_P(ScoredE2ETest, TwoGamesShareTheirScoresThroughTheServer)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), dir_);
    CScoredProcess server;
    ASSERT_TRUE(server.Start(dir_, {"--database", url}));

    // The first player types the server's address into the online screen.
    const Entries first = {{"Ann O'Hara #1", 9800}, {"Ann Two", 9600}, {"Ann & Co", 9400}};
    const fs::path homeA = Home("a", first, "");
    SBrassyRun a = Play(homeA, "a",
                        Click(2500, 400, 60) + "2700 char " + server.Address() + "\n" + Click(3000, 420, 455));
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_NE(FindLine(a.log, "Online status: Version is up to date"), -1);
    // The choice is kept in the configuration.
    std::ifstream config(homeA / "data" / "config.xml");
    const std::string configText((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
    EXPECT_NE(configText.find("<ScoreServer>" + server.Address() + "</ScoreServer>"), std::string::npos) << configText;

    // The second game has other names, lower scores, and the server in its
    // configuration file.
    const Entries second = {{"Bo", 5000}, {"Cy Lee", 4000}, {"Di", 3000}, {"Ed", 2000}};
    const fs::path homeB = Home("b", second, server.Address());
    SBrassyRun b = Play(homeB, "b", Click(3000, 420, 455));
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_NE(FindLine(b.log, "Online status: Version is up to date"), -1);
    const Entries merged = Table(homeB);
    const Entries expected = {{"Ann O'Hara #1", 9800}, {"Ann Two", 9600}, {"Ann & Co", 9400},
                              {"Bo", 5000},            {"Cy Lee", 4000},  {"Di", 3000},
                              {"Ed", 2000}};
    ASSERT_GE(merged.size(), expected.size());
    EXPECT_EQ(Entries(merged.begin(), merged.begin() + static_cast<long>(expected.size())), expected);

    // And the first game, asking again, now sees the second's.
    SBrassyRun again = Play(homeA, "a2", Click(3000, 420, 455));
    ASSERT_EQ(again.exitCode, 0);
    const Entries seen = Table(homeA);
    EXPECT_NE(std::find(seen.begin(), seen.end(), Entries::value_type{"Cy Lee", 4000}), seen.end());

    // The tables' empty places are sent too, and refused for want of a name.
    EXPECT_TRUE(server.LogHas("upload 127.0.0.1: 3 of 10 entries kept")) << testing::PrintToString(server.Log());
    EXPECT_TRUE(server.LogHas("upload 127.0.0.1: 4 of 10 entries kept"));
    EXPECT_TRUE(server.LogHas("refused 127.0.0.1 entry \"\" 0: no name"));
    EXPECT_EQ(server.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoredE2ETest, ::testing::Values(EBackend::Sqlite, EBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
