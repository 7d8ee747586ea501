// The server and client base over real sockets on 127.0.0.1: ids, names,
// routing of texts and foreign messages, senders that lie, leaving and the
// server going away.

#include "NetTestSupport.h"

#include "net/NetClient.h"
#include "net/NetServer.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nettest::Frame;
using nettest::PumpUntil;
using nettest::RawPeer;
using nettest::TraceClient;

namespace {

// A message type the server does not know: it is only passed on.
constexpr int32_t kForeign = 50;

// The body is the 12-byte header plus a 4-byte integer and a 4-byte float, 20 bytes in all. There
// is no reading constructor: the tests compare raw bytes or the header line that Describe makes of
// an unknown type.
class CForeignMessage : public CNetMessage {
public:
    explicit CForeignMessage(int32_t value = 0) : CNetMessage(kForeign), value(value) {}
    void Write(CByteBuffer& buffer) const override
    {
        // The base part has to come first, since type, sender and addressee are expected at the
        // front of every body.
        CNetMessage::Write(buffer);
        buffer.AppendInt32(value);
        buffer.AppendFloat(2.5f);
    }
    int32_t value = 0;
};

// Keeps the ids in the order the hooks were called, so an id that is given out twice also appears
// twice.
class TraceServer : public CNetServer {
public:
    void OnClientJoined(int32_t clientId) override { joined.push_back(clientId); }
    void OnClientDisconnecting(int32_t clientId) override { leaving.push_back(clientId); }
    std::vector<int32_t> joined;
    std::vector<int32_t> leaving;
};

class ServerClient : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which is why the tests ask server.Port(). A fatal
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }

    // Connects a client and waits until it holds its id and its own name came back.
    TraceClient& Join(const std::string& name)
    {
        // Each client sits on the heap, so references handed out earlier stay valid when a later
        // Join makes the vector grow.
        clients.push_back(std::make_unique<TraceClient>());
        TraceClient& client = *clients.back();
        EXPECT_TRUE(client.Connect("127.0.0.1", server.Port(), name));
        // The comparison uses PlayerName() and not the argument, because an empty name is
        // replaced. Having its own introduction back also means that the server has handled the
        // join and now passes texts on to this client.
        EXPECT_TRUE(PumpUntil([&] {
            return client.GetOwnId() > 0 &&
                   client.Has("CLIENT_INFO " + std::to_string(client.GetOwnId()) + " " + client.PlayerName());
        }));
        return client;
    }

    // Sends a text to everybody from `from` and waits until `to` has it:
    // whatever was sent before on that path has then been handled.
    void Marker(TraceClient& from, TraceClient& to, const std::string& text = "marker")
    {
        from.SendToAll(CTextMessage(text));
        // Must match the "id: text" form that TraceClient::OnText stores.
        const std::string line = std::to_string(from.GetOwnId()) + ": " + text;
        // Searches all texts received so far, so a marker text that `to` already has would end the
        // wait at once; a second marker in the same test needs another text. A failure here ends
        // only this helper, not the test that called it.
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& t : to.texts)
                if (t == line)
                    return true;
            return false;
        }));
    }

    TraceServer server;
    // Declared after the server and therefore destroyed before it, so the clients go away while
    // the server object still exists.
    std::vector<std::unique_ptr<TraceClient>> clients;
};

TEST_F(ServerClient, IdsStartAtOneAndTheLowestFreeIdIsReused)
{
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    TraceClient& c = Join("C");
    EXPECT_EQ(a.GetOwnId(), 1);
    EXPECT_EQ(b.GetOwnId(), 2);
    EXPECT_EQ(c.GetOwnId(), 3);

    b.Disconnect();
    // Once A has heard of the departure, the server has dealt with it. Joining D any earlier could
    // find id 2 still taken.
    ASSERT_TRUE(PumpUntil([&] { return a.left == std::vector<int32_t>{2}; }));
    TraceClient& d = Join("D");
    EXPECT_EQ(d.GetOwnId(), 2);
    TraceClient& e = Join("E");
    EXPECT_EQ(e.GetOwnId(), 4);
    // D fills the gap at 2; with 1, 2 and 3 taken again, the lowest free id for E is 4.
    EXPECT_EQ(server.joined, (std::vector<int32_t>{1, 2, 3, 2, 4}));
}

TEST_F(ServerClient, JoiningIntroducesEveryoneAndAnEmptyNameIsAnonymous)
{
    // Set up before the first join so that the connection lines checked at the end are captured.
    debuglog::Capture log;
    TraceClient& alice = Join("Alice");
    TraceClient& anon = Join("");

    EXPECT_EQ(anon.PlayerName(), "Anonymous");
    // A newcomer gets its id, then those already there, then itself. Its own name comes last, so
    // the trace is complete when Join returns.
    EXPECT_EQ(anon.trace, (std::vector<std::string>{"SET_ID 2", "CLIENT_INFO 1 Alice", "CLIENT_INFO 2 Anonymous"}));
    // Join waited for the newcomer only, so Alice may still have to receive the second name. The
    // count of 2 includes Alice herself.
    ASSERT_TRUE(PumpUntil([&] { return alice.KnownClients().size() == 2; }));
    std::string name;
    EXPECT_TRUE(alice.FindClientName(2, name));
    EXPECT_EQ(name, "Anonymous");
    EXPECT_TRUE(anon.FindClientName(1, name));
    EXPECT_EQ(name, "Alice");
    EXPECT_FALSE(anon.FindClientName(7, name));
    EXPECT_TRUE(server.FindClient(2)->ready);
    EXPECT_EQ(server.FindClient(2)->playerName, "Anonymous");
    EXPECT_TRUE(log.Contains("[Server]Client 2 connected"));
    EXPECT_TRUE(log.Contains("Client: Connect with ID 2"));
}

TEST_F(ServerClient, TextsReachEveryReadyClientOrJustTheAddressee)
{
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    TraceClient& c = Join("C");

    a.SendToAll(CTextMessage("to all"));
    ASSERT_TRUE(PumpUntil([&] { return c.texts.size() == 1; }));
    // The sender is in the list too: a text to everybody also comes back to the one who wrote it.
    for (TraceClient* client : {&a, &b, &c})
        EXPECT_EQ(client->texts, std::vector<std::string>{"1: to all"});

    CTextMessage direct("just you");
    a.Connection().SendMessageAs(direct, a.GetOwnId(), 2);
    CTextMessage nobody("lost");
    // No client has id 9, so this text must vanish without turning up at anybody else.
    a.Connection().SendMessageAs(nobody, a.GetOwnId(), 9);
    Marker(a, b);
    Marker(a, c, "second");
    // The second marker was awaited at C, so B may not have it yet. B expects four texts, C only
    // three because the direct one was not for it.
    ASSERT_TRUE(PumpUntil([&] { return b.texts.size() == 4; }));
    EXPECT_EQ(b.texts, (std::vector<std::string>{"1: to all", "1: just you", "1: marker", "1: second"}));
    EXPECT_EQ(c.texts, (std::vector<std::string>{"1: to all", "1: marker", "1: second"}));
}

// Foreign messages to everybody reach every joined client byte for byte; a
// connection that has not announced its name gets nothing but its id.
TEST_F(ServerClient, ForeignMessagesAreRelayedUnchangedToEveryConnection)
{
    TraceClient& a = Join("A");
    RawPeer quiet;
    ASSERT_TRUE(quiet.Connect(server.Port()));
    // Draining first makes a closed connection count as a failure, even if the id had arrived
    // before.
    ASSERT_TRUE(PumpUntil([&] { return quiet.Drain() && quiet.Bodies().size() == 1; }));
    TraceClient& b = Join("B");  // gets id 3: the quiet one holds 2

    CForeignMessage everybody(11);
    a.SendToAll(everybody);
    CForeignMessage serverOnly(12);
    a.SendToServer(serverOnly);
    Marker(a, b);

    // The server wrote to the quiet one, if at all, before the marker went
    // out: all it will ever get from this has arrived.
    quiet.Drain();
    EXPECT_EQ(quiet.Bodies().size(), 1u);  // its id; no texts, no names, nothing relayed
    // Describe's line for an unknown type shows type, sender and addressee but not the value; the
    // bytes behind the header are compared further down.
    const std::string relayed = "TYPE 50 from 1 to -1";
    for (TraceClient* client : {&a, &b}) {
        int seen = 0;
        for (const auto& line : client->trace)
            seen += line == relayed;
        EXPECT_EQ(seen, 1);
    }
    // Builds the body a receiver should see: the 4-byte length word is cut off because Bodies()
    // leaves it out, then sender (offset 4) and addressee (offset 8) are set to what A's broadcast
    // carries, whatever the local message object holds.
    std::vector<uint8_t> expected = Frame(everybody);
    expected.erase(expected.begin(), expected.begin() + 4);
    for (int i = 0; i < 4; ++i) {
        expected[4 + i] = i == 0 ? 1 : 0;  // from 1
        expected[8 + i] = 0xFF;            // to -1
    }
    // Joined, the quiet one gets the same bytes.
    CClientInfoMessage join(2, "Quiet");
    // The sender has to be the peer's own id, or the server would drop the join.
    join.from = 2;
    ASSERT_TRUE(quiet.Send(Frame(join)));
    // B hears the name only after the server has handled the join; from then on the quiet peer
    // counts as a receiver.
    ASSERT_TRUE(PumpUntil([&] { return b.Has("CLIENT_INFO 2 Quiet"); }));
    quiet.Drain();
    // Throws away the id and the introductions read so far, so that front() below can be the
    // relayed message.
    quiet.received.clear();
    a.SendToAll(everybody);
    ASSERT_TRUE(PumpUntil([&] { return quiet.Drain() && !quiet.Bodies().empty(); }));
    EXPECT_EQ(quiet.Bodies().front(), expected);
}

TEST_F(ServerClient, MessagesThatSpeakForSomeoneElseAreDropped)
{
    TraceClient& a = Join("A");
    RawPeer liar;
    ASSERT_TRUE(liar.Connect(server.Port()));
    // A holds id 1, so the raw peer becomes client 2; the forged messages below rely on these two
    // numbers.
    ASSERT_TRUE(PumpUntil([&] { return server.FindClient(2) != nullptr; }));

    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
    };
    // The lies come in two kinds. The text and the foreign message carry a false sender in the
    // header, while the other three name their true sender, 2, but speak about client 1 in the
    // body.
    CTextMessage text("forged");
    text.from = 1;
    text.to = -1;
    CClientInfoMessage info(1, "Mallory");
    info.from = 2;
    info.to = 0;
    CClientLeftMessage left(1);
    left.from = 2;
    left.to = -1;
    CSetClientIdMessage setId(1);
    setId.from = 2;
    setId.to = 1;
    CForeignMessage foreign(5);
    foreign.from = 1;
    foreign.to = -1;
    const Case cases[] = {
        {"text claiming to come from client 1", Frame(text)},
        {"name announced for client 1", Frame(info)},
        {"departure of client 1", Frame(left)},
        {"a new id for client 1", Frame(setId)},
        {"foreign message claiming client 1", Frame(foreign)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(liar.Send(c.frame));
    }
    // Its own honest join and text arrive, after everything above was read.
    CClientInfoMessage join(2, "Liar");
    // The join has to precede the honest text, since texts from a connection that has not joined
    // are not passed on. TCP keeps the order, so once that text reaches A, every forged frame has
    // been handled.
    join.from = 2;
    ASSERT_TRUE(liar.Send(Frame(join)));
    CTextMessage honest("honest");
    honest.from = 2;
    honest.to = -1;
    ASSERT_TRUE(liar.Send(Frame(honest)));
    ASSERT_TRUE(PumpUntil([&] { return !a.texts.empty(); }));
    // Comparing the whole list shows that the honest text arrived and also that the forged one did
    // not.
    EXPECT_EQ(a.texts, std::vector<std::string>{"2: honest"});
    EXPECT_EQ(a.GetOwnId(), 1);
    EXPECT_TRUE(a.left.empty());
    std::string name;
    EXPECT_TRUE(a.FindClientName(1, name));
    EXPECT_EQ(name, "A");
    EXPECT_FALSE(a.Has("TYPE 50 from 1 to -1"));
    EXPECT_FALSE(a.Has("CLIENT_INFO 1 Mallory"));
    EXPECT_TRUE(a.FindClientName(2, name));
    EXPECT_EQ(name, "Liar");
}

TEST_F(ServerClient, LeavingIsAnnouncedAndTheNameForgotten)
{
    debuglog::Capture log;
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    b.Disconnect();
    // Nothing is pumped in between: the client's own state is reset by the time Disconnect
    // returns, while the server and A learn of it only through the pumping below.
    EXPECT_FALSE(b.IsConnected());
    EXPECT_EQ(b.GetOwnId(), -1);
    EXPECT_TRUE(b.KnownClients().empty());
    ASSERT_TRUE(PumpUntil([&] { return a.left == std::vector<int32_t>{2}; }));
    EXPECT_TRUE(a.Has("LEFT 2"));
    EXPECT_EQ(a.KnownClients().count(2), 0u);
    EXPECT_EQ(server.leaving, std::vector<int32_t>{2});
    EXPECT_EQ(server.FindClient(2), nullptr);
    EXPECT_TRUE(log.Contains("[Server]Client 2 disconnected"));
}

TEST_F(ServerClient, ClientsNoticeTheServerGoingAway)
{
    debuglog::Capture log;
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    server.Stop();
    EXPECT_FALSE(server.IsStarted());
    // The server is stopped at once, but the clients see the end of their connections only while
    // the reactor is pumped.
    ASSERT_TRUE(PumpUntil([&] { return !a.IsConnected() && !b.IsConnected(); }));
    // One loss of the server must lead to one notification, not to several.
    EXPECT_EQ(a.disconnects, 1);
    EXPECT_TRUE(log.Contains("[Client1]Server shutdown"));
    EXPECT_TRUE(log.Contains("[Client2]Server shutdown"));
    EXPECT_TRUE(log.Contains("[Server]Server stopped"));
}

TEST_F(ServerClient, StoppedServerStartsAgainOnTheSamePort)
{
    Join("A");
    const int port = server.Port();
    server.Stop();
    // The port was in use a moment ago by connections that have just been closed; binding it again
    // must work without a wait.
    ASSERT_TRUE(server.Start(port));
    EXPECT_EQ(server.Port(), port);
    TraceClient& again = Join("B");
    // Numbering begins anew after a restart, although the first client's object is still held in
    // clients.
    EXPECT_EQ(again.GetOwnId(), 1);
}

TEST_F(ServerClient, StartFailsOnAPortInUseAndRepeatsAreHarmless)
{
    const int port = server.Port();
    // Success here means only that the server is running: the port asked for is ignored, as the
    // next check shows.
    EXPECT_TRUE(server.Start(port + 1));  // already started: stays where it is
    EXPECT_EQ(server.Port(), port);

    TraceServer second;
    EXPECT_FALSE(second.Start(port));
    EXPECT_FALSE(second.IsStarted());
    EXPECT_EQ(second.Port(), 0);
    // Stopping a server that never got started counts as success.
    EXPECT_TRUE(second.Stop());

    // The failed attempt by the second server must not have disturbed the first, which still
    // accepts clients.
    TraceClient& a = Join("A");
    EXPECT_EQ(a.GetOwnId(), 1);
}

TEST_F(ServerClient, ConnectFailsWithoutAServerAndWhileConnected)
{
    TraceClient& a = Join("A");
    // The refused second attempt must leave the existing connection as it was.
    EXPECT_FALSE(a.Connect("127.0.0.1", server.Port(), "A"));
    EXPECT_TRUE(a.IsConnected());

    // Taken before the stop, so the attempt below goes to a port where somebody was listening
    // until just now.
    const int port = server.Port();
    server.Stop();
    TraceClient lonely;
    EXPECT_FALSE(lonely.Connect("127.0.0.1", port, "L"));
    EXPECT_FALSE(lonely.IsConnected());
    EXPECT_FALSE(lonely.Connect("", port, "L"));
    EXPECT_FALSE(lonely.Connect("localhost", 0, "L"));
}

TEST_F(ServerClient, LocalhostByName)
{
    TraceClient client;
    ASSERT_TRUE(client.Connect("localhost", server.Port(), "Host"));
    EXPECT_TRUE(PumpUntil([&] { return client.GetOwnId() == 1; }));
}

// A server that sends a frame we will not read loses its client.
TEST(ClientFraming, BadFrameFromTheServerDisconnects)
{
    debuglog::Capture log;
    TraceClient client;
    RawPeer server;
    // Found without a using declaration because its arguments are nettest types, so the compiler
    // searches that namespace as well.
    ASSERT_TRUE(ConnectToRawServer(client, server));
    CSetClientIdMessage setId(4);
    ASSERT_TRUE(server.Send(Frame(setId)));
    // The id has to be in place before the bad frame, since the log line expected at the end
    // carries it as [Client4].
    ASSERT_TRUE(PumpUntil([&] { return client.GetOwnId() == 4; }));
    // The length word reads 2147483647 and only 12 bytes follow. The client has to give up on the
    // length alone, as the announced rest never comes.
    ASSERT_TRUE(server.Send({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_TRUE(PumpUntil([&] { return !client.IsConnected(); }));
    EXPECT_TRUE(log.ContainsPart("[Client4]Bad message length"));
}

}  // namespace
