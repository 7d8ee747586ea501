// The online check's own rules: the name encoding, the upload URL, reading
// the answer lines, the merge into the local table, the server setting, and
// the screen's whole exchange with a stand-in server.

#include "app/GameContext.h"
#include "online/OnlineScores.h"
#include "online/OnlineScreen.h"

#include "app/GameData.h"
#include "app/Score.h"
#include "FakeHttpServer.h"
#include "frame/AppPath.h"
#include "gui/Desktop.h"
#include "gui/Widgets.h"
#include "platform/Platform.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, int32_t>>;

// Builds a table of ten places and fills them from place 1 on in the order given. Nothing is
// sorted here, so the entries must be listed from the highest score down. Places left over go out
// as an empty name and 0, as the upload test shows.
CScore TableOf(const Entries& entries)
{
    CScore table(10, 0, true);
    for (size_t i = 0; i < entries.size(); ++i)
        table.SetEntry(static_cast<int>(i) + 1, entries[i].second, entries[i].first);
    return table;
}

// Reads the places back from 1 up to and including EntryCount(), so one comparison covers names,
// scores, order and length of the table.
Entries Contents(const CScore& table)
{
    Entries out;
    for (int place = 1; place <= table.EntryCount(); ++place)
        out.emplace_back(table.GetName(place), table.GetScore(place));
    return out;
}

TEST(OnlineNames, EncodingOfBothDirections)
{
    // The apostrophe and the number sign are written with their decimal codes, 39 and 35, while
    // the other codes are hexadecimal: a space is %20 and an ampersand %26. The decoder has to
    // know both exceptions, since %39 and %35 read as hexadecimal would give the digits 9 and 5.
    const std::pair<const char*, const char*> cases[] = {
        {"Ann Lee", "Ann%20Lee"},
        {"O'Neil #1", "O%39Neil%20%351"},
        {"Bo", "Bo"},
        // Bytes that would end the query or the request line.
        {"a&b+c=d?e%f", "a%26b%2Bc%3Dd%3Fe%25f"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {"J\xe9r\xf4me", "J%E9r%F4me"},
    };
    for (const auto& [name, encoded] : cases) {
        // Both directions run on the same pair, so a name must come back byte for byte after the
        // trip to the server.
        EXPECT_EQ(online::EncodeScoreName(name), encoded) << name;
        EXPECT_EQ(online::DecodeScoreName(encoded), name) << encoded;
    }
    // What the server may send that is no code stays as it is.
    EXPECT_EQ(online::DecodeScoreName("100%"), "100%");
    EXPECT_EQ(online::DecodeScoreName("%4"), "%4");
    // Two characters that are no hexadecimal digits leave the percent sign as text, and decoding
    // goes on behind it: %41 still becomes A.
    EXPECT_EQ(online::DecodeScoreName("%zz%41"), "%zzA");
}

TEST(OnlineRequests, UploadCarriesTheTableInRankOrder)
{
    // Three of the ten places are filled. The URL still carries all ten, so seven pairs of an
    // empty name and 0 follow the last entry.
    CScore table = TableOf({{"Ann Lee", 1200}, {"Bo", 900}, {"a&b", 5}});
    const std::string url = online::ScoreUploadUrl("scores.test:8080", table);
    EXPECT_EQ(url,
              "http://scores.test:8080/myscore.php?enter&BrassyScores&Ann%20Lee&1200&Bo&900&a%26b&5"
              "&&0&&0&&0&&0&&0&&0&&0");
    // With false as the last argument the names stay unencoded, so the space in "Ann Lee" is kept.
    // The 59 characters compared end right after the 900.
    EXPECT_EQ(online::ScoreUploadUrl("s", table, false).substr(0, 59),
              "http://s/myscore.php?enter&BrassyScores&Ann Lee&1200&Bo&900");
    EXPECT_EQ(online::VersionUrl("s"), "http://s/version.php?show&Versionen&Brassy");
}

TEST(OnlineAnswers, LinesEndAtEveryLineBreakTag)
{
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    };
    // Text becomes a line when its tag follows, so "tail" is dropped and two tags in a row give
    // two empty lines. A tag cut off before its closing bracket does not count.
    const Case cases[] = {
        {"a<br>b<BR>c<Br>d<bR>tail", {"a", "b", "c", "d"}},
        {"<br><br>", {"", ""}},
        {"no tag at all", {}},
        {"<b>bold</b><br", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(online::SplitAnswerLines(c.body), c.lines) << c.body;
}

TEST(OnlineAnswers, ScoreAndVersionLines)
{
    debuglog::Capture log;
    const std::string longName(60, 'n');
    // The answer mixes good and odd lines. The leading 3 does not limit the list, as six entries
    // come back. The line starting with "Error" is skipped although it ends like an entry, a score
    // that is no number becomes 0, a tab is dropped from the name, and the last piece has no tag
    // and is lost.
    const online::SScoreAnswer answer = online::ReadScoreAnswer(
        "3<br>Ann%20Lee+1200<br>Error: table locked+5<br>Bo+abc<br>O%39Neil%20%351+77<br>" + longName +
        "+9<br>Tab\tbed+1<br>Version 2.5 beta<br>Max+99999999999<br>ignored+1");
    // The 60 letters come back cut to kMaxNameLength, and 99999999999 is held at 2147483647, the
    // largest int32_t, instead of wrapping round. "Max" stands after the version line, so that
    // line does not end the list.
    const Entries expected = {
        {"Ann Lee", 1200}, {"Bo", 0}, {"O'Neil #1", 77}, {std::string(online::kMaxNameLength, 'n'), 9},
        {"Tabbed", 1},     {"Max", 2147483647},
    };
    EXPECT_EQ(answer.entries, expected);
    EXPECT_TRUE(answer.hasVersion);
    // The version is kept as a whole number, 2 out of "2.5 beta", while the log shows the full
    // text.
    EXPECT_EQ(answer.version, 2);
    EXPECT_TRUE(log.Contains("3 Einträge"));
    EXPECT_TRUE(log.Contains("Brassy Version: 2.5 beta"));
    EXPECT_TRUE(log.Contains("0 Einträge"));

    const online::SScoreAnswer none = online::ReadScoreAnswer("Ann+5 but no tag");
    EXPECT_TRUE(none.entries.empty());
    EXPECT_FALSE(none.hasVersion);
}

TEST(OnlineMerge, AddsOnlyWhatTheTableLacks)
{
    // Ten entries fill the table, with 100 as the lowest score, so anything added must push the
    // last place out.
    const Entries ten = {{"a", 1000}, {"b", 900}, {"c", 800}, {"d", 700}, {"e", 600},
                         {"f", 500},  {"g", 400}, {"h", 300}, {"i", 200}, {"j", 100}};
    struct Case {
        const char* name;
        Entries local;
        Entries server;
        int added;
        Entries result;
    };
    // An entry is a duplicate when name and score both match. In the last case y goes to the top
    // and drops j, the second y is found already there, and z with 250 goes in below h and drops
    // i: two added, and still ten places.
    const Case cases[] = {
        {"same name and score is a duplicate", ten, {{"c", 800}, {"j", 100}}, 0, ten},
        {"same score, other name goes before the tie",
         ten,
         {{"x", 800}},
         1,
         {{"a", 1000}, {"b", 900}, {"x", 800}, {"c", 800}, {"d", 700}, {"e", 600}, {"f", 500}, {"g", 400},
          {"h", 300}, {"i", 200}}},
        {"same name, other score is another entry",
         ten,
         {{"a", 950}},
         1,
         {{"a", 1000}, {"a", 950}, {"b", 900}, {"c", 800}, {"d", 700}, {"e", 600}, {"f", 500}, {"g", 400},
          {"h", 300}, {"i", 200}}},
        {"too low for a full table", ten, {{"z", 50}}, 0, ten},
        {"the server's list in order, its own duplicates dropped",
         ten,
         {{"y", 2000}, {"y", 2000}, {"z", 250}},
         2,
         {{"y", 2000}, {"a", 1000}, {"b", 900}, {"c", 800}, {"d", 700}, {"e", 600}, {"f", 500}, {"g", 400},
          {"h", 300}, {"z", 250}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScore table = TableOf(c.local);
        // The return value counts the insertions, not the growth of the table, which stays at ten
        // places in these cases.
        EXPECT_EQ(online::MergeScores(table, c.server), c.added);
        EXPECT_EQ(Contents(table), c.result);
    }

    // A table of no entries at all takes every new one.
    CScore empty(0, 0, true);
    // This table starts without places and grows to two. The 7 arrives after the 5 but ranks above
    // it, and the second p is a duplicate even though the first came from the same list.
    EXPECT_EQ(online::MergeScores(empty, {{"p", 5}, {"q", 7}, {"p", 5}}), 2);
    EXPECT_EQ(Contents(empty), (Entries{{"q", 7}, {"p", 5}}));
}

TEST(OnlineServer, SettingNamesTheServer)
{
    const std::pair<const char*, bool> addresses[] = {
        {"scores.example.org", true}, {"127.0.0.1:8080", true}, {"host:1", true},
        {"", false},                  {"host:", false},         {"host:0", false},
        {"host:65536", false},        {"a/b", false},           {"evil\r\nhost", false},
        {"user@host", false},         {"host:80:81", false},
    };
    for (const auto& [text, ok] : addresses)
        EXPECT_EQ(online::IsServerAddress(text), ok) << text;

    // Nothing names a server at first: the game calls nowhere.
    unsetenv(online::kScoreServerEnvironment);
    // The configuration and the environment belong to the whole process, so the test clears both
    // here and again at its end. Otherwise a later test would find a server already named.
    GameData().config.scoreServer.clear();
    EXPECT_EQ(online::ScoreServer(), "");
    // The configuration names one; the environment wins over it.
    GameData().config.scoreServer = "scores.example.org";
    EXPECT_EQ(online::ScoreServer(), "scores.example.org");
    setenv(online::kScoreServerEnvironment, "127.0.0.1:9999", 1);
    EXPECT_EQ(online::ScoreServer(), "127.0.0.1:9999");
    debuglog::Capture log;
    // The configuration still names a good server here. A bad value in the environment does not
    // fall back to it: the result is empty, and the log says what was ignored.
    setenv(online::kScoreServerEnvironment, "x/../y", 1);
    EXPECT_EQ(online::ScoreServer(), "");
    EXPECT_TRUE(log.Contains("Score server \"x/../y\" ignored."));
    unsetenv(online::kScoreServerEnvironment);
    GameData().config.scoreServer.clear();
}

// The screen against a stand-in server, with its own program directory for
// the score file it saves.
class OnlineScreenTest : public ::testing::Test {
protected:
    // Some tests call this again for each case, so it has to bear repeating: directories that
    // exist are accepted and the table is set anew. A score file from an earlier pass is left in
    // place.
    void SetUp() override
    {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        home_ = fs::path(::testing::TempDir()) / "online_home";
        fs::create_directories(home_ / "data");
        platform::SetProgramDirectory(home_.string() + "/");
        GameData().scores = TableOf({{"a", 1000}, {"b", 900}, {"c", 800}, {"d", 700}, {"e", 600},
                                     {"f", 500},  {"g", 400}, {"h", 300}, {"i", 200}, {"j", 100}});
    }
    // The desktop outlives the test. A failed ASSERT leaves a test before its OnLeave, and the
    // windows still open would then be found by the next one.
    void TearDown() override { GameDesktop().CloseChildren(); }

    // Runs the screen until no request is under way.
    static void Settle(COnlineScreen& screen)
    {
        // The answer to the upload sets off the version check, which makes the client busy again,
        // so one round is not enough. The limit of ten keeps a client that stays busy from hanging
        // the test.
        for (int step = 0; step < 10 && screen.Requester().Client().GetState() == CHttpClient::STATE_BUSY; ++step) {
            screen.Requester().WaitForAnswer();
            screen.Requester().Poll();
        }
    }

    // Loads into a fresh table, so the result shows what is on disk and not what is in memory.
    // EXPECT is used because ASSERT cannot leave a function that returns a value.
    CScore SavedTable() const
    {
        CScore table(10, 0, true);
        EXPECT_TRUE(table.Load((home_ / "data" / "scores.dat").string()));
        return table;
    }

    fs::path home_;
};

TEST_F(OnlineScreenTest, UploadMergeSaveThenVersion)
{
    struct Case {
        const char* version;
        const char* status;
    };
    // Version 2 counts as current and 3 as newer. The 12 must be read as one number, with the text
    // behind it left aside.
    const Case cases[] = {
        {"Version 2<br>", "Version is up to date"},
        {"Version 3<br>", "New Version available!"},
        {"Version 12 (new levels)<br>", "New Version available!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SetUp();
        // The replies are given out in order, the first to the upload and the second to the
        // version check. The entry a with 1000 is already in the table, so just Zed Alpha is new.
        FakeHttpServer server({FakeHttpServer::Ok("2<br>Zed Alpha+850<br>a+1000<br>"), FakeHttpServer::Ok(c.version)});
        COnlineScreen screen(server.Address());
        screen.OnEnter();
        EXPECT_EQ(screen.StatusText(), "Status: Waiting");
        // The capture has to exist before StartUpdate, as the upload's log lines are written from
        // there on.
        debuglog::Capture log;
        screen.StartUpdate();
        EXPECT_EQ(screen.StatusText(), "Connecting...");
        Settle(screen);
        EXPECT_EQ(screen.StatusText(), c.status);
        EXPECT_FALSE(screen.VersionCheckPending());
        // The URL still ends with j and 100, because the table goes out before the answer is
        // merged. Afterwards Zed Alpha has pushed j out.
        EXPECT_TRUE(log.Contains("Send Request http://" + server.Address() +
                                 "/myscore.php?enter&BrassyScores&a&1000&b&900&c&800&d&700&e&600&f&500&g&400&h&300"
                                 "&i&200&j&100"));
        EXPECT_TRUE(log.Contains("Online status: Check Version"));
        EXPECT_TRUE(log.Contains("2 Einträge"));
        EXPECT_TRUE(log.Contains("2 Score Entries"));
        EXPECT_TRUE(log.Contains("0 Score Entries"));

        const Entries expected = {{"a", 1000}, {"b", 900}, {"Zed Alpha", 850}, {"c", 800}, {"d", 700},
                                  {"e", 600},  {"f", 500}, {"g", 400},         {"h", 300}, {"i", 200}};
        EXPECT_EQ(Contents(GameData().scores), expected);
        EXPECT_EQ(Contents(SavedTable()), expected);

        server.Stop();
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // rfind with position 0 can match at the very start and nowhere else, so comparing with 0
        // tests for a prefix.
        EXPECT_EQ(requests[0].rfind("GET http://" + server.Address() +
                                        "/myscore.php?enter&BrassyScores&a&1000&b&900&c&800&d&700&e&600&f&500&g&400"
                                        "&h&300&i&200&j&100 HTTP/1.0\r\n",
                                    0),
                  0u);
        EXPECT_EQ(requests[1].rfind("GET http://" + server.Address() + "/version.php?show&Versionen&Brassy HTTP/1.0\r\n", 0),
                  0u);
        screen.OnLeave();
    }
}

TEST_F(OnlineScreenTest, FailuresShowInTheStatus)
{
    struct Case {
        const char* name;
        std::vector<FakeHttpServer::Reply> replies;
        const char* status;
        bool buttonEnabled;
        bool saved;
    };
    // The spelling tells the failed request apart: small "connecting" for the upload, capital
    // "Connecting" for the version check. The error page holds a well-formed entry, which must not
    // reach the table.
    const Case cases[] = {
        {"upload answered with an error page", {{"HTTP/1.0 500 Oops\r\n\r\nZed+5000<br>", false}},
         "Error connecting", true, false},
        {"upload never answered", {{"", false}}, "Error connecting", true, false},
        {"version check fails", {FakeHttpServer::Ok("Zed+5000"), {"", false}}, "Error Connecting", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The directory is shared between cases and tests, so an old score file would make the
        // check for a saved one pass wrongly.
        fs::remove(home_ / "data" / "scores.dat");
        const Entries before = Contents(GameData().scores);
        FakeHttpServer server(c.replies);
        COnlineScreen screen(server.Address());
        screen.OnEnter();
        debuglog::Capture log;
        screen.StartUpdate();
        Settle(screen);
        EXPECT_EQ(screen.StatusText(), c.status);
        // The cast gives null when the control is missing or of another kind, and the ASSERT then
        // stops the test before the pointer is used.
        auto* button = dynamic_cast<CButton*>(GameDesktop().FindById(COnlineScreen::ID_UPDATE));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsEnabled(), c.buttonEnabled);
        // A body without a line-break tag adds nothing, but the table is
        // still saved.
        EXPECT_EQ(Contents(GameData().scores), before);
        EXPECT_EQ(fs::exists(home_ / "data" / "scores.dat"), c.saved);
        screen.OnLeave();
    }

    // Nobody listening: the request fails at once.
    SetUp();
    // No Settle is needed here, as the refused connection is already reported when StartUpdate
    // returns.
    COnlineScreen screen("127.0.0.1:" + std::to_string(UnusedLocalPort()));
    screen.OnEnter();
    screen.StartUpdate();
    EXPECT_EQ(screen.StatusText(), "Error connecting");
    auto* button = dynamic_cast<CButton*>(GameDesktop().FindById(COnlineScreen::ID_UPDATE));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsEnabled());
    screen.OnLeave();
}

TEST_F(OnlineScreenTest, ProxyFieldsDecideTheRoute)
{
    // The stand-in plays the proxy: the request names the score server but
    // goes to the proxy's address.
    FakeHttpServer proxy({FakeHttpServer::Ok("<br>"), FakeHttpServer::Ok("<br>")});
    COnlineScreen screen("scores.test");
    screen.OnEnter();
    auto* host = dynamic_cast<CEdit*>(GameDesktop().FindById(COnlineScreen::ID_PROXY_HOST));
    auto* port = dynamic_cast<CEdit*>(GameDesktop().FindById(COnlineScreen::ID_PROXY_PORT));
    ASSERT_TRUE(host && port);
    EXPECT_EQ(host->GetCaption(), "");
    EXPECT_EQ(port->GetCaption(), "");
    // The fields are filled after OnEnter and before StartUpdate, so the route must be taken from
    // them when the update starts.
    host->SetCaption("127.0.0.1");
    port->SetCaption(std::to_string(proxy.Port()));
    screen.StartUpdate();
    Settle(screen);
    // An answer without a version line is no failure. The version check is still sent, so the
    // proxy sees two requests, but the status stays with the scores.
    EXPECT_EQ(screen.StatusText(), "Scores updated");
    proxy.Stop();
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[0].rfind("GET http://scores.test/myscore.php?enter&BrassyScores&a&1000", 0), 0u);
    EXPECT_NE(proxy.Requests()[0].find("\r\nProxy-Connection: keep-alive\r\n"), std::string::npos);
    screen.OnLeave();

    // The environment's proxy fills the fields when the screen opens.
    setenv("http_proxy", "http://cache.local:3128", 1);
    // A second screen is opened because the fields take the environment's proxy in OnEnter. The
    // controls are looked up again, since the old pointers belong to the first screen.
    COnlineScreen again("scores.test");
    again.OnEnter();
    host = dynamic_cast<CEdit*>(GameDesktop().FindById(COnlineScreen::ID_PROXY_HOST));
    port = dynamic_cast<CEdit*>(GameDesktop().FindById(COnlineScreen::ID_PROXY_PORT));
    ASSERT_TRUE(host && port);
    EXPECT_EQ(host->GetCaption(), "cache.local");
    EXPECT_EQ(port->GetCaption(), "3128");
    again.OnLeave();
    unsetenv("http_proxy");
}

}  // namespace

TEST_F(OnlineScreenTest, TheServerFieldIsThePlayersSetting)
{
    unsetenv(online::kScoreServerEnvironment);
    GameData().config.scoreServer.clear();
    // No server named: nothing is sent anywhere.
    COnlineScreen screen(online::ScoreServer());
    screen.OnEnter();
    auto* field = dynamic_cast<CEdit*>(GameDesktop().FindById(COnlineScreen::ID_SERVER));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetCaption(), "");
    screen.StartUpdate();
    EXPECT_EQ(screen.StatusText(), "Enter a score server first");
    // The status text alone would not prove that nothing was sent; the idle client does.
    EXPECT_EQ(screen.Requester().Client().GetState(), CHttpClient::STATE_IDLE);
    field->SetCaption("a/b");
    screen.StartUpdate();
    EXPECT_EQ(screen.StatusText(), "Not a server address");
    // A refused address must not be stored, so the check comes before the setting is written.
    EXPECT_EQ(GameData().config.scoreServer, "");

    // A server typed in is used and kept as the setting.
    FakeHttpServer server({FakeHttpServer::Ok("0<br>"), FakeHttpServer::Ok("Version 2<br>")});
    field->SetCaption(server.Address());
    screen.StartUpdate();
    Settle(screen);
    EXPECT_EQ(screen.StatusText(), "Version is up to date");
    EXPECT_EQ(GameData().config.scoreServer, server.Address());
    // The environment variable was removed at the start and would win over the configuration, so
    // this answer can come from the stored setting.
    EXPECT_EQ(online::ScoreServer(), server.Address());
    screen.OnLeave();
    GameData().config.scoreServer.clear();
}
