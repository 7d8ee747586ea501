// The socket handler and connection on their own: creating and destroying,
// the events a plain handler hands its listeners, abortive close, sends to a
// dead peer, and the idle walk on the virtual clock.

#include "NetTestSupport.h"

#include "net/SocketHandler.h"
#include "platform/Platform.h"
#include "platform/headless/HeadlessClock.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using nettest::PumpUntil;
using nettest::RawPeer;

namespace {

// Exercises a socket handler and a connection over real TCP sockets on this machine, with the
// tests pumping the network themselves. The fixture accepts one end of a connected pair as `near`;
// a test selects it onto a handler's window, gives it to a connection, or does both. Recorder
// stores what the handler reports, and the assertions read that record after a pump. The idle test
// also replaces real time with the headless clock, so its ticks fall at exact milliseconds.
struct Recorder : CSocketListener {
    bool OnSocketEvent(const SocketEvent& event) override
    {
        events.push_back(event);
        // Bytes are joined across events because TCP may deliver one send in several pieces.
        if (event.type == SOCKET_EVENT_RECEIVED)
            bytes.append(reinterpret_cast<const char*>(event.data), static_cast<size_t>(event.count));
        return false;
    }
    int Count(int32_t type) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.type == type;
        return n;
    }
    std::vector<SocketEvent> events;
    std::string bytes;
};

// A connected pair on 127.0.0.1: `near` is the accepted end, `far` the peer.
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener = platform::net::CreateTcpSocket();
        // Port 0 lets the system choose a free port, which LocalPort reads back for the peer.
        ASSERT_TRUE(platform::net::Listen(listener, 0, 5));
        ASSERT_TRUE(far.Connect(platform::net::LocalPort(listener)));
        // The accept is repeated until it yields a descriptor; a negative result means no
        // connection has come through yet.
        ASSERT_TRUE(PumpUntil([&] { return (near = platform::net::Accept(listener, nullptr)) >= 0; }));
    }
    void TearDown() override
    {
        if (near >= 0 && !CSocketConnection::FindBySocket(near))
            platform::net::Close(near, false);
        platform::net::Close(listener, false);
    }

    int listener = -1;
    int near = -1;
    RawPeer far;
};

TEST(SocketHandlerLifecycle, CreateAndDestroyAreIdempotent)
{
    CSocketHandler handler;
    Recorder recorder;
    // Added before the first Destroy, so an event wrongly sent by a handler that was never created
    // would be recorded.
    handler.AddListener(&recorder);

    EXPECT_TRUE(handler.Destroy());  // never created: nothing happens
    EXPECT_TRUE(recorder.events.empty());

    ASSERT_TRUE(handler.Create());
    // Kept in a local so the test can still ask about this window after Destroy.
    const int window = handler.Window();
    EXPECT_TRUE(platform::net::TargetExists(window));
    ASSERT_TRUE(handler.Create());
    EXPECT_EQ(handler.Window(), window);

    EXPECT_TRUE(handler.Destroy());
    EXPECT_FALSE(handler.IsCreated());
    EXPECT_FALSE(platform::net::TargetExists(window));
    EXPECT_TRUE(handler.Destroy());
    // Of the three Destroy calls only the second ended a created handler, hence exactly one event.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].type, SOCKET_EVENT_DESTROYED);
}

TEST_F(SocketPair, PlainHandlerHandsReceivedBytesToItsListeners)
{
    CSocketHandler handler;
    Recorder recorder;
    handler.AddListener(&recorder);
    ASSERT_TRUE(handler.Create());
    // Ties the socket to the handler's window; the handler hears about the socket's reads and its
    // close through this.
    ASSERT_TRUE(platform::net::Select(near, handler.Window(), platform::net::NET_READ | platform::net::NET_CLOSE));

    ASSERT_TRUE(far.Send({'t', 'u', 'b', 'a'}));
    // Waits for the joined text, not for one event, since the four bytes need not arrive together.
    ASSERT_TRUE(PumpUntil([&] { return recorder.bytes == "tuba"; }));
    EXPECT_EQ(recorder.events.front().socket, near);
}

TEST_F(SocketPair, AbortiveCloseResetsThePeer)
{
    CSocketConnection connection;
    connection.SetSocket(near);
    EXPECT_EQ(CSocketConnection::FindBySocket(near), &connection);

    EXPECT_EQ(connection.Close(), 0);
    EXPECT_EQ(connection.Socket(), -1);
    EXPECT_EQ(CSocketConnection::FindBySocket(near), nullptr);
    // The first Close already set the socket to -1, so a second one has nothing to close and
    // returns -1.
    EXPECT_EQ(connection.Close(), -1);

    ASSERT_TRUE(PumpUntil([&] { return !far.Drain(); }));
    // ECONNRESET tells an abortive close from an orderly one, which the peer would see as a plain
    // end of stream.
    EXPECT_EQ(far.lastError, ECONNRESET);
}

TEST_F(SocketPair, SendingToAResetPeerFailsAndKeepsTheError)
{
    debuglog::Capture log;
    CSocketConnection connection;
    connection.SetSocket(near);
    platform::net::Close(far.Socket(), true);
    // The descriptor was closed behind the peer's back, so it is replaced here: the system may
    // hand the same number to another socket.
    far.Adopt(-1);

    const std::vector<uint8_t> bytes(1000, 7);
    bool failed = false;
    // A send can still succeed while the reset has not been noticed at this end. Stopping at the
    // first failure keeps lastError the one that the log line must name.
    for (int i = 0; i < 50 && !failed; ++i)
        failed = !connection.SendBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(failed);
    EXPECT_NE(connection.lastError, 0);
    EXPECT_TRUE(log.Contains("send failed " + std::to_string(connection.lastError)));

    // A message whose length word cannot go out sends no body.
    log.Reset();
    EXPECT_FALSE(connection.SendMessage(CTextMessage("x")));
    EXPECT_TRUE(log.Contains("Send Size failed"));
}

TEST_F(SocketPair, IdleConnectionsAreReportedOnTheIdleTimer)
{
    // Chosen before the handler and connection exist, so that the idle timer and the activity
    // stamps both follow the clock that Advance moves.
    platform::UseHeadless();
    CSocketHandler handler;
    handler.idleInterval = 100;
    Recorder recorder;
    handler.AddListener(&recorder);
    ASSERT_TRUE(handler.Create());
    CSocketConnection connection;
    connection.SetSocket(near);
    ASSERT_TRUE(platform::net::Select(near, handler.Window(), platform::net::NET_READ | platform::net::NET_CLOSE));

    platform::headless::Advance(60);
    platform::net::Pump(0);
    EXPECT_EQ(recorder.Count(SOCKET_EVENT_IDLE), 0);

    // Data arriving at 60 ms counts as activity: the tick at 120 ms finds
    // the connection idle for only 60 ms, the one at 220 ms for 160.
    ASSERT_TRUE(far.Send({1}));
    // The data must be received before the clock moves on; otherwise its activity stamp would be
    // later than 60 ms and the sums below would not hold.
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(SOCKET_EVENT_RECEIVED) == 1; }));
    platform::headless::Advance(60);
    platform::net::Pump(0);
    EXPECT_EQ(recorder.Count(SOCKET_EVENT_IDLE), 0);

    platform::headless::Advance(100);
    platform::net::Pump(0);
    ASSERT_EQ(recorder.Count(SOCKET_EVENT_IDLE), 1);
    EXPECT_EQ(recorder.events.back().socket, near);
    // Reporting a connection as idle also renews its stamp, here from 60 to 220, so the next idle
    // span counts from the report.
    EXPECT_EQ(connection.lastActivity, platform::GetTickCount());
}

}  // namespace
