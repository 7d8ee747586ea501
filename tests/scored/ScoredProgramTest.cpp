// The real brassy-scored program on 127.0.0.1: the game's exchange over the
// wire, and clients that mean harm. Each hostile client is refused with its
// reason in the log while an honest one is served meanwhile.

#include "ScoredTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace scoredtest;

namespace {

class ScoredProgramTest : public ::testing::TestWithParam<EBackend> {
protected:
    void SetUp() override
    {
        folder_ = fs::path(::testing::TempDir()) / "scored";
        fs::create_directories(folder_);
    }

    fs::path folder_;
    CScoredProcess server_;
};

TEST_P(ScoredProgramTest, TheGamesExchangeWorksOverTheWire)
{
    SCORED_DATABASE_OR_SKIP(url, GetParam(), folder_);
    ASSERT_TRUE(server_.Start(folder_, {"--database", url, "--version", "2"}));
    const std::string upload = Request(
        server_.Port(), GameRequest(server_.Port(), "/myscore.php?enter&BrassyScores&Ann%20Lee&1200&O%39Neil%20%351&500"));
    EXPECT_EQ(StatusOf(upload), 200) << upload;
    // A length the game's client can wait for, and no more bytes than it says.
    EXPECT_NE(upload.find("\r\nContent-Length: 46\r\n"), std::string::npos) << upload;
    EXPECT_EQ(BodyOf(upload), "2<BR>Ann%20Lee+1200<BR>O%39Neil%20%351+500<BR>");
    const std::string version = Request(server_.Port(), GameRequest(server_.Port(), "/version.php?show&Versionen&Brassy"));
    EXPECT_EQ(BodyOf(version), "Version 2<BR>");
    // A browser's origin-form request for the JSON table.
    const std::string json =
        Request(server_.Port(), "GET /api/scores?board=alltime HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(StatusOf(json), 200);
    EXPECT_NE(BodyOf(json).find("{\"rank\":2,\"name\":\"O'Neil #1\",\"score\":500,"), std::string::npos) << json;
    // SIGTERM ends it in order.
    EXPECT_EQ(server_.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoredProgramTest, ::testing::Values(EBackend::Sqlite, EBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

class ScoredHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(::testing::TempDir()) / "scored";
        fs::create_directories(folder_);
        ASSERT_TRUE(StartServer(4));
    }

    bool StartServer(int headTimeout)
    {
        return server_.Start(folder_, {"--database", "sqlite:" + (folder_ / "s.db").string(), "--head-timeout",
                                       std::to_string(headTimeout), "--connections-per-address", "6", "--threads",
                                       "16"});
    }

    std::string HonestUpload(const char* from = "127.0.0.1")
    {
        return Request(server_.Port(), GameRequest(server_.Port(), "/myscore.php?enter&BrassyScores&Honest&100"), from);
    }

    fs::path folder_;
    CScoredProcess server_;
};

TEST_F(ScoredHostileTest, OversizedAndBrokenRequestsAreRefusedWithTheirReasons)
{
    std::string tenThousandPairs = "/myscore.php?enter&BrassyScores";
    for (int i = 0; i < 10000; ++i)
        tenThousandPairs += "&a&20";
    std::string endlessHeaders = "GET / HTTP/1.0\r\n";
    for (int i = 0; i < 100000; ++i)
        endlessHeaders += "X-Fill: 1\r\n";
    const struct {
        std::string request;
        int status;
        const char* reason;
    } cases[] = {
        {GameRequest(server_.Port(), tenThousandPairs), 414, "request line longer than 4096 bytes"},
        {"GET / HTTP/1.0\r\nX-Long: " + std::string(5000, 'a') + "\r\n\r\n", 431, "a header line longer than 4096 bytes"},
        {endlessHeaders, 431, "request head longer than 8192 bytes"},
        {GameRequest(server_.Port(), "/myscore.php?enter&BrassyScores&Ann%4&20"), 400, "broken escape in name 1"},
        {GameRequest(server_.Port(), "/myscore.php?enter&BrassyScores&Ann&20&%%%&40"), 400, "broken escape in name 2"},
        {"POST /myscore.php HTTP/1.0\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x'), 413,
         "a body of 100000 bytes, more than 1024"},
        // The replay request may carry a replay, and no more.
        {"POST /api/replay?name=Ann&score=20 HTTP/1.0\r\nContent-Length: 300000\r\n\r\n" + std::string(300000, 'x'),
         413, "a body of 300000 bytes, more than 262144"},
        {"NONSENSE\r\n\r\n", 400, "HTTP 400 from the request parser"},
    };
    for (const auto& c : cases) {
        const std::string answer = Request(server_.Port(), c.request);
        EXPECT_EQ(StatusOf(answer), c.status) << c.reason << ": " << answer.substr(0, 200);
        EXPECT_TRUE(server_.LogHas(std::string(": ") + c.reason)) << c.reason;
    }
    EXPECT_EQ(StatusOf(HonestUpload()), 200);
}

TEST_F(ScoredHostileTest, ClientsThatNeverFinishHoldUpNobody)
{
    // Three clients send half a request and stop; a fourth sends a byte now
    // and then and never ends its head.
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(Connect(server_.Port()));
        ASSERT_GE(stalled.back(), 0);
        ASSERT_GT(::send(stalled.back(), "GET /myscore.php?enter&Bra", 26, MSG_NOSIGNAL), 0);
    }
    const int trickler = Connect(server_.Port());
    ASSERT_GE(trickler, 0);
    std::thread trickle([trickler] {
        const std::string bytes = "GET / HTTP/1.0\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
        for (char c : bytes)
            if (::send(trickler, &c, 1, MSG_NOSIGNAL) != 1 ||
                (std::this_thread::sleep_for(std::chrono::milliseconds(100)), false))
                break;
    });

    // Meanwhile an honest client from the same address is served, while
    // the others are still waited for (four seconds: room for a slow machine).
    EXPECT_EQ(StatusOf(HonestUpload()), 200);
    for (int fd : stalled) {
        pollfd answered{fd, POLLIN, 0};
        EXPECT_EQ(poll(&answered, 1, 0), 0);
    }

    // Then each of them gets its refusal and the connection ends.
    for (int fd : stalled) {
        EXPECT_EQ(StatusOf(Exchange(fd, "")), 408);
        ::close(fd);
    }
    trickle.join();
    EXPECT_EQ(StatusOf(Exchange(trickler, "")), 408);
    ::close(trickler);
    EXPECT_TRUE(server_.LogHas(": request not complete after 4 s"));
}

TEST_F(ScoredHostileTest, OneAddressCannotTakeEveryConnection)
{
    // Held connections must stay open however slow the machine is: a head
    // timeout far beyond the test's own waits.
    server_.Stop();
    ASSERT_TRUE(StartServer(120));
    // Seven idle connections from one address: the server takes them on
    // threads of its own, in no fixed order, so whichever it counts last of
    // the seven is the one turned away at once, and only that one.
    std::vector<int> held;
    for (int i = 0; i < 7; ++i) {
        held.push_back(Connect(server_.Port(), "127.0.0.2"));
        ASSERT_GE(held.back(), 0);
    }
    std::vector<pollfd> waits;
    for (int fd : held)
        waits.push_back(pollfd{fd, POLLIN, 0});
    ASSERT_EQ(poll(waits.data(), waits.size(), 60000), 1) << "none or several of the seven were answered";
    for (size_t i = 0; i < held.size(); ++i) {
        if (waits[i].revents == 0)
            continue;
        const std::string refused = Exchange(held[i], "");
        EXPECT_EQ(StatusOf(refused), 503) << refused.substr(0, 300);
        ::close(held[i]);
        held.erase(held.begin() + static_cast<long>(i));
        break;
    }
    EXPECT_TRUE(server_.LogHas("refused 127.0.0.2 connection: already 6 connections open from this address"));
    // The six stay counted: another request from there is refused too,
    // while other addresses are served.
    EXPECT_EQ(StatusOf(Request(server_.Port(), GameRequest(server_.Port(), "/"), "127.0.0.2")), 503);
    EXPECT_EQ(StatusOf(HonestUpload("127.0.0.3")), 200);
    for (int fd : held)
        ::close(fd);
}

TEST(ScoredCommandLine, ASignalRightAfterStartStopsTheServer)
{
    // The port is announced before the server's loop runs; a SIGTERM in
    // between must still end it.
    const fs::path folder = fs::path(::testing::TempDir()) / "quick";
    fs::create_directories(folder);
    for (int run = 0; run < 20; ++run) {
        CScoredProcess server;
        ASSERT_TRUE(server.Start(folder, {"--database", "sqlite:" + (folder / "s.db").string()}));
        ASSERT_EQ(server.Stop(), 0) << "run " << run;
    }
}

TEST(ScoredCommandLine, BadSettingsStopTheProgramWithTheReason)
{
    const fs::path folder = fs::path(::testing::TempDir()) / "settings";
    fs::create_directories(folder);
    std::ofstream(folder / "bad.conf") << "# settings\nport = 8080\nupload_rate = lots\n";
    std::ofstream(folder / "good.conf") << "version = 7   # announced\ndatabase = sqlite:from-file.db\n";
    const fs::path err = folder / "err.txt";
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), BRASSY_SCORED_BIN);
        return RunBrassy(args, [&] {
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            dup2(fd, 1);
        });
    };
    auto errText = [&] {
        std::ifstream in(err);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(run({"--settings", (folder / "bad.conf").string()}), 2);
    EXPECT_NE(errText().find("bad.conf:3: upload_rate: \"lots\" is not a number"), std::string::npos) << errText();
    EXPECT_EQ(run({"--no-such-thing", "1"}), 2);
    EXPECT_NE(errText().find("unknown setting \"no-such-thing\""), std::string::npos) << errText();
    EXPECT_EQ(run({"--database", "mysql://x"}), 1);
    EXPECT_NE(errText().find("neither sqlite:PATH nor postgresql://"), std::string::npos) << errText();

    // The file's settings hold unless the command line says otherwise.
    CScoredProcess server;
    ASSERT_TRUE(server.Start(folder, {"--settings", (folder / "good.conf").string()}));
    EXPECT_EQ(BodyOf(Request(server.Port(), GameRequest(server.Port(), "/version.php?show&Versionen&Brassy"))),
              "Version 7<BR>");
    EXPECT_TRUE(fs::exists(folder / "from-file.db"));
}

}  // namespace
