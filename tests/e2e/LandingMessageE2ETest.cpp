// A player dropped back to the title sees why: a level that cannot be started
// and a connection the server ends both leave a message box over the menu,
// which OK, Enter or Escape dismisses and which goes by itself after five
// seconds.

#include "net/NetMessage.h"

#include "RunBrassy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;
constexpr int kEnter = 28;

const std::string kToTitle = Press(100, kEscape);
const std::string kPlay = Click(1600, 40, 385);

class LandingMessageE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TestWorkDir("brassy_landing_");
        home_ = dir_ / "home";
        MakeProgramHome(home_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Without single-player level files Play cannot start a level.
    void RemoveLevels()
    {
        for (const auto& entry : fs::directory_iterator(home_ / "data"))
            if (entry.path().filename().string().rfind("level", 0) == 0)
                fs::remove(entry.path());
    }

    fs::path dir_;
    fs::path home_;
};

// The message box stands white in the middle of the title, where the title
// words and monsters have hardly a white pixel.
bool BoxShown(const SShot& shot)
{
    int white = 0, all = 0;
    for (int y = 160; y < 250; y += 4)
        for (int x = 150; x < 490; x += 4, ++all)
            white += shot.Pixel(x, y) == 0xFFFFFF;
    return white * 10 > all * 7;
}

TEST_F(LandingMessageE2ETest, ALevelThatCannotStartIsNamedOnTheTitleUntilDismissed)
{
    RemoveLevels();
    struct Case {
        const char* what;
        std::string dismiss;  // script lines after the message showed at about 1.7 s
        bool dismissed;       // gone by 3 s
    } cases[] = {
        {"OK", Click(2300, 320, 232), true},
        {"Enter", Press(2300, kEnter), true},
        {"Escape closes the message, not the program", Press(2300, kEscape), true},
        {"left alone it stays for five seconds", "", false},
    };
    for (const Case& c : cases) {
        const fs::path shown = dir_ / "shown.bmp", later = dir_ / "later.bmp", gone = dir_ / "gone.bmp";
        const std::string script = kToTitle + kPlay + "2200 shot " + shown.string() + "\n" + c.dismiss +
                                   "3000 shot " + later.string() + "\n8000 shot " + gone.string() + "\n8500 quit\n";
        const SBrassyRun run = RunBrassyScript(home_, dir_, script);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        const int failed = FindLine(run.log, "Level 1 could not be started.");
        ASSERT_GE(failed, 0) << c.what;
        const int title = FindLine(run.log, "Screen CTitleScreen entered.", failed);
        ASSERT_GT(title, failed) << c.what;
        EXPECT_GT(FindLine(run.log, "Message shown: Level 1 could not be started.", title), title) << c.what;
        SShot a, b, z;
        ASSERT_TRUE(a.Load(shown)) << c.what;
        ASSERT_TRUE(b.Load(later)) << c.what;
        ASSERT_TRUE(z.Load(gone)) << c.what << ": the program ended early";
        EXPECT_TRUE(BoxShown(a)) << c.what;
        EXPECT_EQ(BoxShown(b), !c.dismissed) << c.what;
        EXPECT_FALSE(BoxShown(z)) << c.what;
        EXPECT_GT(FindLine(run.log, "Message dismissed.", title), title) << c.what;
    }
}

TEST_F(LandingMessageE2ETest, AServerThatHangsUpLeavesDisconnectedOnTheTitle)
{
    // A server of our own on 127.0.0.1: it takes the connection, gives the
    // program its id, takes its join and ends the connection once the
    // program shows its lobby.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::ofstream(home_ / "data" / "config.xml")
        << "<Options><ConnectToIP>127.0.0.1</ConnectToIP><ConnectToPort>" << ntohs(address.sin_port)
        << "</ConnectToPort><UserName>Guest</UserName></Options>\n";

    // The program runs far longer than needed; it is stopped once the
    // message has shown.
    const fs::path scriptPath = dir_ / "guest.script", logPath = dir_ / "guest.log";
    std::ofstream(scriptPath) << kToTitle + Click(1600, 280, 385) + Click(3000, 100, 455) + "3000000 quit\n";
    const pid_t pid = StartBrassy({BRASSY_BIN, "--headless", "--home", home_.string(), "--seed", "3", "--script",
                                   scriptPath.string(), "--log", logPath.string()});
    ASSERT_GT(pid, 0);
    auto readLog = [&] {
        std::vector<std::string> log;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            log.push_back(line);
        return log;
    };
    // Waits (a minute at most, real time) for a line to appear in the log.
    auto waitFor = [&](const std::string& line) {
        for (int i = 0; i < 600; ++i) {
            if (FindLine(readLog(), line) >= 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    pollfd waiting{listener, POLLIN, 0};
    const int peer = poll(&waiting, 1, 60000) == 1 ? accept(listener, nullptr, nullptr) : -1;
    EXPECT_GE(peer, 0);
    // The id a server gives first, then the news of the program's own join,
    // which is how a server says it took the join; the program goes on to
    // its lobby.
    CSetClientIdMessage id(2);
    id.from = NET_ID_SERVER;
    id.to = 2;
    CClientInfoMessage joined(2, "Guest");
    joined.from = NET_ID_SERVER;
    joined.to = 2;
    CByteBuffer frame;
    for (const CNetMessage* message : {static_cast<const CNetMessage*>(&id), static_cast<const CNetMessage*>(&joined)}) {
        CByteBuffer body;
        message->Write(body);
        frame.AppendUInt32(static_cast<uint32_t>(body.Size()));
        frame.AppendBytes(body.Data(), body.Size());
    }
    if (peer >= 0) {
        EXPECT_EQ(send(peer, frame.Data(), frame.Size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.Size()));
    }
    EXPECT_TRUE(waitFor("Screen CLobbyScreen entered."));
    if (peer >= 0)
        close(peer);
    waitFor("Message shown: ");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(listener);

    const auto log = readLog();
    const int gone = FindLine(log, "Disconnected from server.");
    ASSERT_GE(gone, 0);
    const int title = FindLine(log, "Screen CTitleScreen entered.", gone);
    ASSERT_GT(title, gone);
    EXPECT_GT(FindLine(log, "Message shown: Disconnected from server.", title), title);
}

}  // namespace
