// The network game through the real program, headless and scripted: a host
// starts its server from the title menu, chats in the lobby and starts the
// game; a second program connects to it, sees the host's chat and plays the
// same level.

#include "../e2e/RunBrassy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kEscape = 1;
constexpr int kEnter = 28;

// Escape skips the splash; the title's Host and Connect buttons.
const std::string kToTitle = Press(100, kEscape);
const std::string kHost = Click(1600, 200, 385);
const std::string kConnect = Click(1600, 280, 385);
// "Start Server" and "Connect!" share their place; so do the lobby's
// "Start!" and nothing on a joining machine.
const std::string kStartServer = Click(3000, 100, 455);
const std::string kConnectNow = Click(3000, 100, 455);

// A port nobody uses right now: the kernel's choice for a socket that is
// closed again at once.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

class NetGameE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("brassy_net_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // A failed assertion returns before the test ends its programs; a client
    // left waiting for a line that never comes would run on after the suite
    // (and keep ctest waiting on its output), so whatever still runs ends here.
    void TearDown() override
    {
        for (const pid_t client : clients_) {
            if (waitpid(client, nullptr, WNOHANG) == 0) {
                kill(client, SIGKILL);
                waitpid(client, nullptr, 0);
            }
        }
        StopEverything();
        if (HasFailure())
            DumpLogs();
        fs::remove_all(dir_);
    }

    // What the server said and how each program's log ends, so a failure
    // on a build machine can be read without the work folder.
    void DumpLogs() const
    {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".err" && path.extension() != ".log")
                continue;
            const auto lines = ReadLines(path);
            const size_t from = path.extension() == ".err" || lines.size() < 40 ? 0 : lines.size() - 40;
            std::cerr << "---- " << path.filename().string() << (from ? " (its end)" : "") << " ----\n";
            for (size_t i = from; i < lines.size(); ++i)
                std::cerr << lines[i] << "\n";
        }
    }

    // A program directory with the built data tree and a configuration that
    // names the player and the ports.
    fs::path MakeHome(const std::string& name, const std::string& user, int connectPort, int hostPort = 0)
    {
        const fs::path home = dir_ / name;
        MakeProgramHome(home);
        fs::remove(home / "data" / "scores.dat");
        // Host port 0: the system picks a free port for the server, so runs
        // in parallel never meet.
        std::ofstream(home / "data" / "config.xml")
            << "<Options><ConnectToIP>127.0.0.1</ConnectToIP><ConnectToPort>" << connectPort
            << "</ConnectToPort><HostPort>" << hostPort << "</HostPort><UserName>" << user
            << "</UserName></Options>\n";
        return home;
    }

    // Runs a hosting program in the background and, once its log says its
    // server is listening, a guest beside it; waits for both and returns the
    // host's log lines and the guest's run.
    struct SHostAndGuest {
        std::vector<std::string> hostLog;
        int hostStatus = -1;
        SBrassyRun guest;
    };
    SHostAndGuest RunHostAndGuest(const fs::path& hostHome, const std::string& hostScript, const fs::path& guestHome,
                                  const std::string& guestScript)
    {
        SHostAndGuest out;
        const fs::path hostScriptPath = dir_ / "host.script";
        const fs::path hostLogPath = dir_ / "host.log";
        std::ofstream(hostScriptPath) << hostScript;
        const pid_t host = StartBrassy({BRASSY_BIN, "--headless", "--home", hostHome.string(), "--seed", "5",
                                        "--script", hostScriptPath.string(), "--log", hostLogPath.string()});
        if (host <= 0)
            return out;
        if (!WaitForLine(hostLogPath, "[Server]Server started")) {
            out.hostStatus = WaitBrassy(host, 0);
            ADD_FAILURE() << "the host's server never started";
            return out;
        }
        out.guest = RunBrassyScript(guestHome, dir_, guestScript, "guest", "6");
        out.hostStatus = WaitBrassy(host);
        std::ifstream in(hostLogPath);
        for (std::string line; std::getline(in, line);)
            out.hostLog.push_back(line);
        return out;
    }

    // Polls the log file until a line starts with the prefix (within the
    // launcher's limit).
    static bool WaitForLine(const fs::path& logPath, const std::string& prefix)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBrassyRunLimitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(logPath);
            for (std::string line; std::getline(in, line);)
                if (line.rfind(prefix, 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Polls a file until a line holds `part`; the line, or "" after `seconds`.
    static std::string WaitForPart(const fs::path& path, const std::string& part, int seconds = kBrassyRunLimitSeconds,
                                   int occurrence = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(path);
            int seen = 0;
            for (std::string line; std::getline(in, line);)
                if (line.find(part) != std::string::npos && ++seen == occurrence)
                    return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    }

    static std::vector<std::string> ReadLines(const fs::path& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // `brassy --server` with the arguments, its standard error in
    // server.err and its standard input a terminal the test types at. The
    // port it listens on, from its first line; 0 when it never said.
    int StartServer(std::vector<std::string> args)
    {
        serverErr_ = dir_ / "server.err";
        console_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (console_ < 0 || grantpt(console_) != 0 || unlockpt(console_) != 0)
            return 0;
        const std::string terminal = ptsname(console_);
        const std::string err = serverErr_.string();
        std::vector<std::string> all = {BRASSY_BIN, "--server", "--port", "0", "--log", (dir_ / "server.log").string()};
        all.insert(all.end(), args.begin(), args.end());
        server_ = StartBrassy(all, [terminal, err] {
            setsid();
            const int in = open(terminal.c_str(), O_RDWR);
            const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 2);
        });
        const std::string line = WaitForPart(serverErr_, "listening on port ", 60);
        const auto at = line.find("port ");
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 5);
    }
    void Type(const std::string& line) { (void)!write(console_, (line + "\n").data(), line.size() + 1); }
    // SIGTERM, then the server's exit code.
    int StopServer()
    {
        kill(server_, SIGTERM);
        const int status = WaitBrassy(server_, 60);
        server_ = -1;
        return status;
    }
    // A headless client running `script` in the background; its log is
    // <tag>.log in the work folder.
    pid_t StartClient(const fs::path& home, const std::string& tag, const std::string& script)
    {
        std::ofstream(dir_ / (tag + ".script")) << script;
        const pid_t pid = StartBrassy({BRASSY_BIN, "--headless", "--home", home.string(), "--seed", "3", "--script",
                                       (dir_ / (tag + ".script")).string(), "--log", (dir_ / (tag + ".log")).string()});
        clients_.push_back(pid);
        return pid;
    }
    void StopEverything()
    {
        if (server_ > 0) {
            kill(server_, SIGKILL);
            WaitBrassy(server_, 10);
        }
        server_ = -1;
        if (console_ >= 0)
            close(console_);
        console_ = -1;
    }

    fs::path dir_;
    fs::path serverErr_;
    pid_t server_ = -1;
    int console_ = -1;
    std::vector<pid_t> clients_;
};

// The title, "Join", "Connect!" once the connect screen is there, and the
// lobby: the beginning of every dedicated server client's script. Ready sits
// where a host's "Start!" does.
std::string JoinDedicated()
{
    return kToTitle + Click(1600, 280, 385) + "2000 wait Screen CConnectScreen entered.\n" + Click(2500, 100, 455) +
           "3000 wait Screen CLobbyScreen entered.\n";
}
const int kReadyX = 100, kReadyY = 455;

TEST_F(NetGameE2ETest, HostChatsInTheLobbyStartsTheGameAndLeavesItByEscape)
{
    const fs::path home = MakeHome("host", "Hosty", 0);
    const fs::path lobbyShot = dir_ / "lobby.bmp";
    const fs::path gameShot = dir_ / "game.bmp";
    const std::string script = kToTitle + kHost + kStartServer + "4500 char Hello lobby\n" + Press(5000, kEnter) +
                               "6000 shot " + lobbyShot.string() + "\n" + Click(6500, 50, 455) + "12000 shot " +
                               gameShot.string() + "\n" + Press(12500, kEscape) + "14000 quit\n";
    const SBrassyRun run = RunBrassyScript(home, dir_, script, "host");
    EXPECT_EQ(run.exitCode, 0);
    const auto& log = run.log;
    const int host = FindLine(log, "Screen CHostScreen entered.");
    const int started = FindLine(log, "Server started", host);
    const int lobby = FindLine(log, "Screen CLobbyScreen entered.", started);
    const int chat = FindLine(log, "Chat: Hosty: Hello lobby", lobby);
    const int game = FindLine(log, "Screen CNetGameScreen entered.", chat);
    ASSERT_GE(host, 0);
    ASSERT_GT(started, host);
    ASSERT_GT(lobby, started);
    EXPECT_GT(chat, lobby);
    ASSERT_GT(game, lobby);
    // Both player slots are in the game: the host's figure and the empty
    // second slot.
    EXPECT_GE(FindLine(log, "[Server]Spawn player 1 ("), 0);
    EXPECT_GE(FindLine(log, "[Server]Player 1 has no Client Info!"), 0);
    EXPECT_GE(FindLine(log, "Player 0 is NOT server controlled"), 0);
    // Escape leaves the game for the menu and takes the server down.
    const int stopped = FindLine(log, "[Server]Server stopped", game);
    EXPECT_GT(stopped, game);
    EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", game), game);

    SShot lobbyPicture;
    SShot gamePicture;
    ASSERT_TRUE(lobbyPicture.Load(lobbyShot));
    ASSERT_TRUE(gamePicture.Load(gameShot));
    // The playfield replaced the lobby's controls.
    int changed = 0;
    for (int y = 0; y < 480; y += 8)
        for (int x = 0; x < 560; x += 8)
            changed += lobbyPicture.Pixel(x, y) != gamePicture.Pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 500);
}

// A one-minute round: the host types the time limit into the lobby, plays
// alone until the limit and lands on the results, where the chat goes on.
TEST_F(NetGameE2ETest, ATimeLimitEndsTheRoundInTheResultsWithChat)
{
    const fs::path home = MakeHome("host", "Hosty", 0);
    const fs::path shot = dir_ / "results.bmp";
    const std::string script = kToTitle + kHost + kStartServer + Click(4000, 285, 235) + "4500 char 1\n" +
                               Click(5000, 50, 455) + Click(75000, 300, 390) + "75500 char gg\n" +
                               Press(76000, kEnter) + "77000 shot " + shot.string() + "\n" +
                               Click(78000, 550, 455) + "80000 quit\n";
    const SBrassyRun run = RunBrassyScript(home, dir_, script, "round");
    EXPECT_EQ(run.exitCode, 0);
    const auto& log = run.log;
    const int game = FindLine(log, "Screen CNetGameScreen entered.");
    ASSERT_GE(game, 0);
    const int results = FindLine(log, "Screen CNetResultsScreen entered.", game);
    ASSERT_GT(results, game);
    // Both slots are ranked; the one figure that played is among them.
    EXPECT_GT(FindLine(log, "Results: 1 ", results), results);
    EXPECT_GT(FindLine(log, "Chat: Hosty: gg", results), results);
    // Leaving the results ends the network game.
    const int stopped = FindLine(log, "[Server]Server stopped", results);
    EXPECT_GT(stopped, results);
    EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", results), results);
    SShot picture;
    EXPECT_TRUE(picture.Load(shot));
}

TEST_F(NetGameE2ETest, ConnectingToNobodySaysSoAndStays)
{
    // Nothing listens on port 1 of this machine.
    const fs::path home = MakeHome("lonely", "Lonely", 1);
    const std::string script = kToTitle + kConnect + kConnectNow + "5000 quit\n";
    const SBrassyRun run = RunBrassyScript(home, dir_, script, "lonely");
    EXPECT_EQ(run.exitCode, 0);
    const int connect = FindLine(run.log, "Screen CConnectScreen entered.");
    ASSERT_GE(connect, 0);
    EXPECT_GT(FindLine(run.log, "Client.Connect failed", connect), connect);
    EXPECT_EQ(FindLine(run.log, "Screen CLobbyScreen entered."), -1);
}

// A stand-in server on 127.0.0.1 for the connect screen: it takes one
// connection, says `first` if anything (a whole frame) and closes, or says
// nothing and keeps the connection until it is told to stop.
class CStandInServer {
public:
    explicit CStandInServer(std::vector<uint8_t> first) : first_(std::move(first))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_, 4) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int peer = accept(listener_, nullptr, nullptr);
            if (peer < 0)
                return;
            if (!first_.empty()) {
                (void)!write(peer, first_.data(), first_.size());
                close(peer);
                return;
            }
            char sink[256];
            while (read(peer, sink, sizeof sink) > 0) {
            }
            close(peer);
        });
    }
    ~CStandInServer()
    {
        // Ends a waiting accept, then the thread.
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }

private:
    std::vector<uint8_t> first_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A text from the server to a connection without an id, as a refusal is sent.
std::vector<uint8_t> ServerTextFrame(const std::string& text)
{
    std::vector<uint8_t> body = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // M_TEXT, from 0, to 0
    const auto n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<uint8_t>(n >> (8 * i)));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    std::vector<uint8_t> frame;
    const auto size = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<uint8_t>(size >> (8 * i)));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The connect screen waits for the server's id only a few seconds, and says
// why a server turned the player away; either way it stays for another try.
TEST_F(NetGameE2ETest, TheConnectScreenSaysWhyItCouldNotJoin)
{
    struct Case {
        const char* tag;
        std::vector<uint8_t> said;
        const char* logged;
        int shotMs;
    };
    const Case cases[] = {
        {"silent", {}, "No answer from the server", 12000},
        {"running", ServerTextFrame("The host is in a running round. Try again when it is over."),
         "Refused: The host is in a running round. Try again when it is over.", 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        CStandInServer server(c.said);
        ASSERT_GT(server.Port(), 0);
        const fs::path home = MakeHome(c.tag, "Hopeful", server.Port());
        const fs::path shot = dir_ / (std::string(c.tag) + ".bmp");
        const std::string script = kToTitle + kConnect + kConnectNow + std::to_string(c.shotMs) + " shot " +
                                   shot.string() + "\n" + std::to_string(c.shotMs + 500) + " quit\n";
        const SBrassyRun run = RunBrassyScript(home, dir_, script, c.tag);
        EXPECT_EQ(run.exitCode, 0);
        const int connect = FindLine(run.log, "Screen CConnectScreen entered.");
        ASSERT_GE(connect, 0);
        EXPECT_GT(FindLine(run.log, c.logged, connect), connect);
        EXPECT_EQ(FindLine(run.log, "Screen CLobbyScreen entered."), -1);
        EXPECT_EQ(FindLine(run.log, "Client connected"), -1);
        SShot picture;
        EXPECT_TRUE(picture.Load(shot));
    }
}

// Two programs that follow each other through their logs ("wait"), not
// their speeds: the guest starts once the host's server listens, says hello
// from the lobby; the host answers once it has heard it and starts the game;
// the guest plays until the host leaves and quits once it has seen that.
TEST_F(NetGameE2ETest, ASecondProgramJoinsChatsAndPlaysTheHostsGame)
{
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const fs::path hostHome = MakeHome("host", "Hosty", 0, port);
    const fs::path guestHome = MakeHome("guest", "Guest", port);

    const std::string hostScript = kToTitle + kHost + kStartServer + "3500 wait Chat: Guest: Hi from guest\n" +
                                   "4000 char Welcome guest\n" + Press(4500, kEnter) + Click(6000, 50, 455) +
                                   "6500 wait Screen CNetGameScreen entered.\n" + "46000 quit\n";
    // The server already listens, but a click on "Connect!" that comes too
    // early for the screen is repeated (on that spot it does nothing in the
    // lobby).
    std::string guestScript = kToTitle + kConnect;
    for (int ms = 3000; ms <= 6000; ms += 1000)
        guestScript += Click(ms, 100, 455);
    // The clicks took the focus from the chat field: click into it first.
    guestScript += "6500 wait Screen CLobbyScreen entered.\n" + Click(7000, 300, 390) + "8000 char Hi from guest\n" +
                   Press(8500, kEnter) + "9000 wait Screen CNetGameScreen entered.\n" +
                   "9500 wait Disconnected from server.\n" + "12500 quit\n";

    const SHostAndGuest run = RunHostAndGuest(hostHome, hostScript, guestHome, guestScript);
    EXPECT_EQ(run.hostStatus, 0);
    EXPECT_EQ(run.guest.exitCode, 0);
    const auto& hostLog = run.hostLog;
    const SBrassyRun& guest = run.guest;

    // The host heard the guest and gave it the second figure.
    const int hostLobby = FindLine(hostLog, "Screen CLobbyScreen entered.");
    ASSERT_GE(hostLobby, 0);
    EXPECT_GT(FindLine(hostLog, "Chat: Guest: Hi from guest", hostLobby), hostLobby);
    const int hostGame = FindLine(hostLog, "Screen CNetGameScreen entered.", hostLobby);
    ASSERT_GT(hostGame, hostLobby);
    EXPECT_GE(FindLine(hostLog, "[Server]SetPlayerID 1 - ClientID 2 - Unit ID "), 0);

    // The guest saw the host's words, played its own figure and went back
    // to the menu when the host left.
    const auto& log = guest.log;
    const int connected = FindLine(log, "Client connected");
    ASSERT_GE(connected, 0);
    const int lobby = FindLine(log, "Screen CLobbyScreen entered.", connected);
    ASSERT_GT(lobby, connected);
    EXPECT_GT(FindLine(log, "Chat: Hosty: Welcome guest", lobby), lobby);
    const int game = FindLine(log, "Screen CNetGameScreen entered.", lobby);
    ASSERT_GT(game, lobby);
    EXPECT_GE(FindLine(log, "Player 1 is NOT server controlled"), 0);
    EXPECT_GE(FindLine(log, "Player 0 is server controlled"), 0);
    const int gone = FindLine(log, "Disconnected from server.", game);
    ASSERT_GT(gone, game);
    EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", gone), gone);
}

// Two programs play a one-minute round. The host leaves the results soon
// after they appear, which stops its server; the guest still gets the whole
// ranking and its results screen before its connection ends.
TEST_F(NetGameE2ETest, TheResultsOfARoundReachTheGuestBeforeTheHostStops)
{
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const fs::path hostHome = MakeHome("host", "Hosty", 0, port);
    const fs::path guestHome = MakeHome("guest", "Guest", port);

    // Time limit 1 minute; the host starts once the guest has said it is
    // ready, the results come about 61 s later and the host leaves at 63 s.
    const std::string hostScript = kToTitle + kHost + kStartServer + Click(4000, 285, 235) + "4500 char 1\n" +
                                   "5000 wait Chat: Guest: Ready\n" + Click(6000, 50, 455) +
                                   Click(69000, 550, 455) + "76000 quit\n";
    std::string guestScript = kToTitle + kConnect;
    for (int ms = 3000; ms <= 6000; ms += 1000)
        guestScript += Click(ms, 100, 455);
    guestScript += "6500 wait Screen CLobbyScreen entered.\n" + Click(7000, 300, 390) + "8000 char Ready\n" +
                   Press(8500, kEnter) + "9000 wait Screen CNetResultsScreen entered.\n" +
                   "9500 wait Disconnected from server.\n" + "12500 quit\n";

    const SHostAndGuest run = RunHostAndGuest(hostHome, hostScript, guestHome, guestScript);
    EXPECT_EQ(run.hostStatus, 0);
    EXPECT_EQ(run.guest.exitCode, 0);
    const auto& hostLog = run.hostLog;
    const SBrassyRun& guest = run.guest;
    const int hostResults = FindLine(hostLog, "Screen CNetResultsScreen entered.");
    ASSERT_GE(hostResults, 0);
    EXPECT_GT(FindLine(hostLog, "[Server]Server stopped", hostResults), hostResults);

    const auto& log = guest.log;
    const int game = FindLine(log, "Screen CNetGameScreen entered.");
    ASSERT_GE(game, 0);
    const int results = FindLine(log, "Screen CNetResultsScreen entered.", game);
    ASSERT_GT(results, game);
    // Both players are in the guest's ranking.
    auto ranked = [&](const std::string& name) {
        return std::any_of(log.begin() + results, log.end(), [&](const std::string& line) {
            return line.rfind("Results: ", 0) == 0 && line.find(" " + name + ",") != std::string::npos;
        });
    };
    EXPECT_TRUE(ranked("Hosty"));
    EXPECT_TRUE(ranked("Guest"));
    const int gone = FindLine(log, "Disconnected from server.", results);
    EXPECT_GT(gone, results);
}

}  // namespace

namespace {

// A dedicated server and two players: they join, say Ready, play a round
// until its time is up, see the results, are back in the lobby, say Ready
// again and play a second round, in which the server is stopped by SIGTERM:
// both read its goodbye and land on the title, and it exits 0.
TEST_F(NetGameE2ETest, ADedicatedServerRunsRoundAfterRoundAndSaysGoodbye)
{
    const int port = StartServer({"--name", "E2E Hall", "--countdown", "600", "--min-players", "2", "--time-limit", "5s",
                                  "--results-time", "2", "--players", "2"});
    ASSERT_GT(port, 0);
    const std::string script = JoinDedicated() + Click(3500, kReadyX, kReadyY) +
                               "4000 wait Screen CNetGameScreen entered.\n" +
                               "4500 wait Screen CNetResultsScreen entered.\n" +
                               "5000 wait Screen CLobbyScreen entered.\n" + Click(5500, kReadyX, kReadyY) +
                               "6000 wait Screen CNetGameScreen entered.\n" + "6500 wait Screen CTitleScreen entered.\n" +
                               "7000 quit\n";
    const pid_t alice = StartClient(MakeHome("alice", "Alice", port), "alice", script);
    const pid_t bob = StartClient(MakeHome("bob", "Bob", port), "bob", script);
    const bool second = !WaitForPart(serverErr_, "round 2 started").empty();
    EXPECT_TRUE(second);
    // Both have the second round on their screens before the stop.
    EXPECT_FALSE(WaitForPart(dir_ / "alice.log", "Screen CNetGameScreen entered.", 120, 2).empty());
    EXPECT_FALSE(WaitForPart(dir_ / "bob.log", "Screen CNetGameScreen entered.", 120, 2).empty());
    EXPECT_EQ(StopServer(), 0);
    EXPECT_EQ(WaitBrassy(alice), 0);
    EXPECT_EQ(WaitBrassy(bob), 0);
    StopEverything();

    const auto err = ReadLines(serverErr_);
    auto has = [&](const std::string& part) {
        return std::any_of(err.begin(), err.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    for (const char* part : {"\"E2E Hall\" listening on port", "join: Alice (client ", "join: Bob (client ", "Alice is ready",
                             "Bob is ready", "round 1 started: ", "results of round 1: ", "back to the lobby",
                             "round 2 started: ", "stopping: said goodbye to 2 players", "stopped"})
        EXPECT_TRUE(has(part)) << part;
    for (const char* who : {"alice", "bob"}) {
        SCOPED_TRACE(who);
        const auto log = ReadLines(dir_ / (std::string(who) + ".log"));
        const int results = FindLine(log, "Screen CNetResultsScreen entered.");
        ASSERT_GE(results, 0);
        const int lobby = FindLine(log, "Screen CLobbyScreen entered.", results);
        ASSERT_GT(lobby, results);
        const int game = FindLine(log, "Screen CNetGameScreen entered.", lobby);
        ASSERT_GT(game, lobby);
        const int goodbye = FindLine(log, "Chat: The server is shutting down. Goodbye!", game);
        EXPECT_GT(goodbye, game);
        EXPECT_GT(FindLine(log, "Screen CTitleScreen entered.", game), game);
    }
}

// Bob's program is killed mid-round. A stranger who calls himself Bob is
// turned away; Bob's program, started again on his folder, takes the seat
// back with the token it kept and has the score and lives the server kept
// for him; Alice reads that he is back.
TEST_F(NetGameE2ETest, APlayerKilledMidRoundTakesTheSeatBackAndNobodyElseCan)
{
    const int port = StartServer({"--countdown", "600", "--min-players", "2", "--seat-time", "120", "--players", "2", "--levels", "multi"});
    ASSERT_GT(port, 0);
    const std::string aliceScript = JoinDedicated() + Click(3500, kReadyX, kReadyY) +
                                    "4000 wait Screen CNetGameScreen entered.\n" + "4500 wait Chat: Bob is back.\n" +
                                    "5000 wait Chat: Server: well played\n" + "5500 quit\n";
    // Bob walks about a little to earn points, then waits to be killed.
    std::string bobScript = JoinDedicated() + Click(3500, kReadyX, kReadyY) + "4000 wait Screen CNetGameScreen entered.\n";
    const int keys[] = {0xCD, 0xD0, 0xCB, 0xC8};  // right, down, left, up
    for (int i = 0; i < 16; ++i)
        bobScript += Press(4500 + 700 * i, keys[i % 4], 600);
    // A headless clock runs far ahead of the wall clock, so a timed quit
    // could come before the kill; a line that never comes holds Bob there.
    bobScript += "20000 wait Bob's program is killed before this line could come\n";
    const fs::path bobHome = MakeHome("bob", "Bob", port);
    const pid_t alice = StartClient(MakeHome("alice", "Alice", port), "alice", aliceScript);
    const pid_t bob = StartClient(bobHome, "bob", bobScript);
    ASSERT_FALSE(WaitForPart(serverErr_, "round 1 started").empty());
    ASSERT_FALSE(WaitForPart(dir_ / "bob.log", "Screen CNetGameScreen entered.", 120).empty());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Type("status");
    const std::string status = WaitForPart(serverErr_, "status: ", 60);
    const auto at = status.find("Bob (player ");
    ASSERT_NE(at, std::string::npos) << status;
    const std::string held = status.substr(at, status.find(')', at) - at + 1);  // "Bob (player 2, S points, L lives)"
    kill(bob, SIGKILL);
    WaitBrassy(bob, 10);
    ASSERT_FALSE(WaitForPart(serverErr_, "seat kept: Bob", 60).empty());

    // A stranger with Bob's name and no token.
    SBrassyRun stranger = RunBrassyScript(MakeHome("stranger", "Bob", port), dir_,
                                          kToTitle + Click(1600, 280, 385) + "2000 wait Screen CConnectScreen entered.\n" +
                                              Click(2500, 100, 455) + "3000 wait Refused: \n" + "3500 quit\n",
                                          "stranger");
    EXPECT_EQ(stranger.exitCode, 0);
    EXPECT_GE(FindLine(stranger.log, "Refused: That name's seat is kept for its player"), 0);
    EXPECT_EQ(FindLine(stranger.log, "Screen CLobbyScreen entered."), -1);

    // Bob again, on his own folder.
    SBrassyRun back = RunBrassyScript(bobHome, dir_, JoinDedicated() + "3500 wait Screen CNetGameScreen entered.\n" + "4500 quit\n",
                                      "back");
    EXPECT_EQ(back.exitCode, 0);
    // The operator's word reaches the players.
    Type("say well played");
    EXPECT_EQ(WaitBrassy(alice), 0);
    Type("quit");
    EXPECT_EQ(WaitBrassy(server_, 60), 0);
    server_ = -1;
    StopEverything();

    // "Bob (player 2, 40 points, 3 lives)" on the server before the kill;
    // the same numbers on Bob's screen after.
    int player = 0, points = -1, lives = -1;
    ASSERT_EQ(std::sscanf(held.c_str(), "Bob (player %d, %d points, %d lives)", &player, &points, &lives), 3) << held;
    const std::string playing = "Playing player " + std::to_string(player) + ": " + std::to_string(points) +
                                " points, " + std::to_string(lives) + " lives";
    EXPECT_GE(FindLine(back.log, playing), 0) << playing;
    EXPECT_FALSE(WaitForPart(serverErr_, "back: Bob (client ", 1).empty());
    EXPECT_FALSE(WaitForPart(serverErr_, "refused: client ", 1).empty());
    EXPECT_GE(FindLine(ReadLines(dir_ / "alice.log"), "Chat: Bob is back."), 0);
    std::printf("Bob kept: %s\n", held.c_str());
}

}  // namespace
