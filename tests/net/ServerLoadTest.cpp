// The server under peers that do not play along, over real sockets on
// 127.0.0.1: peers that stop reading, never join, leave a frame unfinished or
// all connect at once. No peer may stall the others, and none may make the
// server hold more than a bounded amount for it.

#include "NetTestSupport.h"

#include "net/NetClient.h"
#include "net/NetServer.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using nettest::Frame;
using nettest::FrameFrom;
using nettest::JoinAndSleep;
using nettest::MsSince;
using nettest::PumpUntil;
using nettest::RawPeer;
using nettest::TraceClient;

namespace {

class TraceServer : public CNetServer {
public:
    void OnClientDisconnecting(int32_t clientId) override { leaving.push_back(clientId); }
    std::vector<int32_t> leaving;
};

// Some of these cases open hundreds of sockets at once.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The resident size of this process in bytes.
size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Four joined peers stop reading while the server keeps sending them much
// more than fits; a fifth client chats all the while. Its round trip stays
// short, no pump of the server takes long, and the sleepers are dropped one
// by one once their queue passes the cap. Times leave out what the test only
// waited for a core on a busy machine.
TEST(ServerLoad, PeersThatStopReadingNeverHoldUpTheOthersAndAreDroppedOverTheCap)
{
    debuglog::Capture log;
    TraceServer server;
    ASSERT_TRUE(server.Start(0));
    RawPeer sleepers[4];
    int32_t ids[4] = {};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(JoinAndSleep(sleepers[i], server.Port(), "Sleeper", ids[i]));
    TraceClient talker;
    ASSERT_TRUE(talker.Connect("127.0.0.1", server.Port(), "Talker"));
    ASSERT_TRUE(PumpUntil([&] { return talker.GetOwnId() > 0 && talker.KnownClients().size() == 5; }));

    const CTextMessage bulk(std::string(60 * 1024, 'x'));
    double worstRoundTrip = 0.0;
    double worstPump = 0.0;
    int rounds = 0;
    for (; rounds < 2000 && server.Clients().size() > 1; ++rounds) {
        for (int32_t id : ids)
            server.SendTo(bulk, NET_ID_SERVER, id);
        const std::string line = "ping " + std::to_string(rounds);
        const nettest::StallWatch sent;
        ASSERT_TRUE(talker.SendToAll(CTextMessage(line)));
        const std::string expected = std::to_string(talker.GetOwnId()) + ": " + line;
        bool back = false;
        for (int pumps = 0; pumps < 2000 && !back; ++pumps) {
            const nettest::StallWatch pump;
            platform::net::Pump(5);
            worstPump = std::max(worstPump, pump.Ms());
            back = !talker.texts.empty() && talker.texts.back() == expected;
        }
        ASSERT_TRUE(back) << "round " << rounds;
        worstRoundTrip = std::max(worstRoundTrip, sent.Ms());
    }
    EXPECT_LT(worstRoundTrip, 100.0);
    EXPECT_LT(worstPump, 50.0);
    EXPECT_EQ(server.Clients().size(), 1u) << "after " << rounds << " rounds";
    std::vector<int32_t> leaving = server.leaving;
    std::sort(leaving.begin(), leaving.end());
    EXPECT_EQ(leaving, std::vector<int32_t>(std::begin(ids), std::end(ids)));
    int overCap = 0;
    for (const auto& line : log.Lines())
        overCap += line.find("more than the cap of 4194304; dropping it") != std::string::npos;
    EXPECT_EQ(overCap, 4);
    EXPECT_TRUE(talker.IsConnected());
}

// A connection that has not joined hears nothing but its id: texts it sends
// to itself or to others go nowhere, and a frame larger than a join needs
// ends it at once.
TEST(ServerLoad, AConnectionThatHasNotJoinedGetsOnlyItsId)
{
    debuglog::Capture log;
    TraceServer server;
    ASSERT_TRUE(server.Start(0));
    TraceClient member;
    ASSERT_TRUE(member.Connect("127.0.0.1", server.Port(), "Member"));
    ASSERT_TRUE(PumpUntil([&] { return member.KnownClients().size() == 1 && member.Has("CLIENT_INFO 1 Member"); }));

    RawPeer stranger;
    ASSERT_TRUE(stranger.Connect(server.Port()));
    ASSERT_TRUE(PumpUntil([&] {
        stranger.Drain();
        return stranger.Bodies().size() == 1;
    }));
    const int32_t id = 2;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(stranger.Send(FrameFrom(CTextMessage("to myself"), id, id)));
        ASSERT_TRUE(stranger.Send(FrameFrom(CTextMessage("to the member"), id, 1)));
        ASSERT_TRUE(stranger.Send(FrameFrom(CTextMessage("to everybody"), id, NET_ID_EVERYBODY)));
    }
    // The member's own text comes back after everything the stranger sent
    // before it has been handled.
    member.SendToAll(CTextMessage("marker"));
    ASSERT_TRUE(PumpUntil([&] { return !member.texts.empty(); }));
    stranger.Drain();
    EXPECT_EQ(stranger.Bodies().size(), 1u);
    EXPECT_EQ(member.texts, std::vector<std::string>{"1: marker"});

    // A join is small; a stranger announcing a big frame is let go.
    std::vector<uint8_t> big = {0x00, 0x10, 0x00, 0x00};  // 4 KiB announced
    big.resize(4 + 16, 0);
    ASSERT_TRUE(stranger.Send(big));
    ASSERT_TRUE(PumpUntil([&] { return server.FindClient(id) == nullptr; }));
    EXPECT_TRUE(log.Contains("[Server]Client 2 sent a bad message length 4096"));
    EXPECT_TRUE(member.IsConnected());
}

// The server's limits in real time: a connection that never joins, one that
// leaves a frame unfinished and one whose queue does not drain are each
// dropped with a line that says why; a well-behaved client stays.
TEST(ServerLoad, JoinsFramesAndQueuesThatMakeNoProgressAreDropped)
{
    debuglog::Capture log;
    TraceServer server;
    server.joinTimeoutMs = 300;
    server.partialFrameTimeoutMs = 300;
    server.drainTimeoutMs = 300;
    ASSERT_TRUE(server.Start(0));

    TraceClient good;
    ASSERT_TRUE(good.Connect("127.0.0.1", server.Port(), "Good"));
    ASSERT_TRUE(PumpUntil([&] { return good.Has("CLIENT_INFO 1 Good"); }));
    RawPeer silent;  // 2: never says its name
    ASSERT_TRUE(silent.Connect(server.Port()));
    ASSERT_TRUE(PumpUntil([&] { return server.FindClient(2) != nullptr; }));
    RawPeer halfway;  // 3: joins, then sends half a message
    int32_t halfwayId = 0;
    ASSERT_TRUE(JoinAndSleep(halfway, server.Port(), "Halfway", halfwayId));
    ASSERT_EQ(halfwayId, 3);
    std::vector<uint8_t> half = FrameFrom(CTextMessage("never finished"), halfwayId, NET_ID_EVERYBODY);
    half.resize(half.size() / 2);
    ASSERT_TRUE(halfway.Send(half));
    RawPeer sleeper;  // 4: joins and stops reading
    int32_t sleeperId = 0;
    ASSERT_TRUE(JoinAndSleep(sleeper, server.Port(), "Sleeper", sleeperId));
    ASSERT_EQ(sleeperId, 4);
    ASSERT_TRUE(PumpUntil([&] { return server.FindClient(4) && server.FindClient(4)->ready; }));
    const CTextMessage bulk(std::string(60 * 1024, 'x'));
    while (server.FindClient(4)->Queued() == 0)
        ASSERT_TRUE(server.SendTo(bulk, NET_ID_SERVER, 4));

    ASSERT_TRUE(PumpUntil([&] {
        server.CheckDeadlines();
        return server.Clients().size() == 1;
    }));
    EXPECT_TRUE(log.Contains("[Server]Client 2 has not joined within 300 ms; dropping it"));
    EXPECT_TRUE(log.Contains("[Server]Client 3 has left a message unfinished for 300 ms; dropping it"));
    EXPECT_TRUE(log.ContainsPart("[Server]Client 4 has not taken "));
    EXPECT_TRUE(log.ContainsPart(" waiting bytes for 300 ms; dropping it"));
    ASSERT_NE(server.FindClient(1), nullptr);
    server.CheckDeadlines();
    EXPECT_NE(server.FindClient(1), nullptr);
    EXPECT_TRUE(good.IsConnected());
}

// Hundreds of connections that each announce a 1 MiB frame and send most of
// it without ever joining leave the host's memory within a small bound.
TEST(ServerLoad, HalfFramesFromManyConnectionsKeepMemoryBounded)
{
    RaiseDescriptorLimit();
    TraceServer server;
    ASSERT_TRUE(server.Start(0));
    constexpr int kPeers = 400;
    constexpr size_t kBody = 1024 * 1024;
    constexpr size_t kSent = kBody * 7 / 8;
    std::vector<uint8_t> frame(4 + kSent, 0x5A);
    frame[0] = 0;
    frame[1] = 0;
    frame[2] = 0x10;  // 1 MiB, little-endian
    frame[3] = 0;
    for (int i = 4; i < 16; ++i)
        frame[i] = 0;

    const size_t before = ResidentBytes();
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<size_t> done(kPeers, 0);
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(peers.back()->Connect(server.Port())) << i;
        platform::net::Pump(0);
    }
    // Everybody pushes what the kernel takes while the server pumps; a
    // connection the server let go takes no more.
    const auto start = std::chrono::steady_clock::now();
    size_t maxResident = 0;
    for (bool busy = true; busy && MsSince(start) < 20000;) {
        busy = false;
        for (int i = 0; i < kPeers; ++i) {
            if (done[i] >= frame.size() || !peers[i])
                continue;
            int error = 0;
            const int n = platform::net::Send(peers[i]->Socket(), frame.data() + done[i],
                                              static_cast<int>(frame.size() - done[i]), 0, &error);
            if (n < 0) {
                peers[i].reset();
                continue;
            }
            done[i] += static_cast<size_t>(n);
            busy = busy || done[i] < frame.size();
        }
        platform::net::Pump(1);
        maxResident = std::max(maxResident, ResidentBytes());
    }
    for (int i = 0; i < 50; ++i)
        platform::net::Pump(1);
    maxResident = std::max(maxResident, ResidentBytes());
    // Without limits every connection would hold its 900 KiB: 350 MB.
    EXPECT_LT(maxResident - std::min(maxResident, before), 48u * 1024 * 1024);
    EXPECT_LE(server.Clients().size(), server.maxConnections);
}

// A burst of 200 connects: every one hears, within seconds, either its id or
// the reason it was refused, and the server keeps no more than its cap.
TEST(ServerLoad, ABurstOfConnectsEachGetsAnIdOrARefusal)
{
    RaiseDescriptorLimit();
    debuglog::Capture log;
    TraceServer server;
    ASSERT_TRUE(server.Start(0));
    constexpr int kPeers = 200;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(peers.back()->Connect(server.Port())) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    int ids = 0;
    int refused = 0;
    std::vector<bool> answered(kPeers, false);
    while ((ids + refused < kPeers) && MsSince(start) < 5000) {
        platform::net::Pump(5);
        for (int i = 0; i < kPeers; ++i) {
            if (answered[i])
                continue;
            peers[i]->Drain();
            const auto bodies = peers[i]->Bodies();
            if (bodies.empty())
                continue;
            CNetReader reader(bodies.front().data(), bodies.front().size());
            const int32_t type = NetReadInt32(bodies.front().data());
            if (type == M_SET_CLIENT_ID) {
                ++ids;
            } else if (type == M_TEXT && CTextMessage(reader).text == "The server is full.") {
                ++refused;
            } else {
                ADD_FAILURE() << "peer " << i << " got message type " << type;
            }
            answered[i] = true;
        }
    }
    EXPECT_EQ(ids + refused, kPeers);
    EXPECT_EQ(ids, static_cast<int>(server.maxConnections));
    EXPECT_EQ(server.Clients().size(), server.maxConnections);
    // A refused peer sees the end of the stream after the reason, not a reset.
    int closedInOrder = 0;
    ASSERT_TRUE(PumpUntil([&] {
        closedInOrder = 0;
        for (auto& peer : peers) {
            peer->Drain();
            closedInOrder += peer->closed && peer->lastError == 0;
        }
        return closedInOrder == refused;
    }));
    EXPECT_TRUE(log.Contains("[Server]Connection from 127.0.0.1 refused: The server is full."));
}

// Stopping the server sends what is still queued before the connections
// close: a client gets every message, then an orderly end.
TEST(ServerLoad, StoppingTheServerDeliversWhatWasSentBeforeClosing)
{
    TraceServer server;
    ASSERT_TRUE(server.Start(0));
    RawPeer peer;
    int32_t id = 0;
    ASSERT_TRUE(JoinAndSleep(peer, server.Port(), "Late reader", id));
    ASSERT_TRUE(PumpUntil([&] { return server.FindClient(id) && server.FindClient(id)->ready; }));
    const CTextMessage big(std::string(900 * 1024, 'y'));
    // More than the kernel takes, so some of it still waits in the queue.
    while (server.FindClient(id)->Queued() == 0)
        ASSERT_TRUE(server.SendTo(big, NET_ID_SERVER, id));
    ASSERT_TRUE(server.SendTo(big, NET_ID_SERVER, id));
    server.SendTo(CTextMessage("Game over"), NET_ID_SERVER, id);
    ASSERT_GT(server.FindClient(id)->Queued(), 0u);
    ASSERT_TRUE(server.Stop());

    ASSERT_TRUE(PumpUntil([&] { return !peer.Drain(); }));
    EXPECT_EQ(peer.lastError, 0);
    const auto bodies = peer.Bodies();
    ASSERT_FALSE(bodies.empty());
    CNetReader last(bodies.back().data(), bodies.back().size());
    EXPECT_EQ(CTextMessage(last).text, "Game over");
    peer.Close();
    EXPECT_TRUE(PumpUntil([] { return platform::net::ClosingCount() == 0; }));
}

}  // namespace
