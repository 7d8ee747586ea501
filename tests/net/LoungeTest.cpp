// The lounge over real sockets: what a newcomer hears and in which order,
// rooms with passwords and capacities, leaving, and a restarted lounge.

#include "NetTestSupport.h"

#include "net/Lounge.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using nettest::Frame;
using nettest::PumpUntil;
using nettest::RawPeer;
using nettest::TraceClient;

namespace {

// Writes the server's room hooks down as text lines in call order, so a test can compare the
// entire sequence at once, as with "entered 2 0" for client 2 and room 0.
class TraceLounge : public CLoungeServer {
public:
    void OnClientEnteredRoom(int32_t clientId, int32_t groupId) override
    {
        events.push_back("entered " + std::to_string(clientId) + " " + std::to_string(groupId));
    }
    void OnClientLeftRoom(int32_t clientId, int32_t groupId) override
    {
        events.push_back("left " + std::to_string(clientId) + " " + std::to_string(groupId));
    }
    void OnRoomCreated(int32_t groupId, CLoungeGroup& group) override
    {
        events.push_back("created " + std::to_string(groupId) + " " + group.name);
    }
    std::vector<std::string> events;
};

class Lounge : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.StartLounge(0)); }

    // Connects a client and returns once its own CLIENT_INFO has arrived. That line ends the
    // greeting, so the newcomer's trace is complete by then and can be compared as a whole. Ids
    // are given out from 1 in the order of the calls. The checks are EXPECT because ASSERT needs a
    // function that returns void.
    TraceClient& Join(const std::string& name)
    {
        clients.push_back(std::make_unique<TraceClient>());
        TraceClient& client = *clients.back();
        EXPECT_TRUE(client.Connect("127.0.0.1", server.Port(), name));
        EXPECT_TRUE(PumpUntil([&] {
            return client.GetOwnId() > 0 && client.Has("CLIENT_INFO " + std::to_string(client.GetOwnId()) + " " + name);
        }));
        return client;
    }

    // Waits until a text from `from` has come back to it: the server has
    // handled everything `from` sent before.
    void RoundTrip(TraceClient& from)
    {
        // The running number makes each text unique, so an earlier echo cannot end the wait: if
        // the third sync comes from client 1, the line to wait for is "1: sync 3".
        const std::string text = "sync " + std::to_string(++syncs);
        from.SendToAll(CTextMessage(text));
        const std::string line = std::to_string(from.GetOwnId()) + ": " + text;
        ASSERT_TRUE(PumpUntil([&] { return !from.texts.empty() && from.texts.back() == line; }));
    }

    // Reads the client's own copy of the group, not the server's. An unknown group gives the same
    // empty set as a group without members.
    std::set<int32_t> ClientMembers(const TraceClient& client, int32_t groupId)
    {
        auto it = client.Groups().find(groupId);
        return it == client.Groups().end() ? std::set<int32_t>{} : it->second.members;
    }

    TraceLounge server;
    // Held by pointer so that the references Join returns stay valid as the vector grows. Being
    // declared after the server, the clients are destroyed before it.
    std::vector<std::unique_ptr<TraceClient>> clients;
    int syncs = 0;
};

TEST_F(Lounge, NewcomerHearsNamesLobbyAndMembersInOrder)
{
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    // B learns A's name before any membership line, and its own entry to the lobby comes ahead of
    // A's.
    EXPECT_EQ(b.trace, (std::vector<std::string>{"SET_ID 2", "CLIENT_INFO 1 A", "CREATE 0 Lobby", "ENTER 2 0",
                                                 "ENTER 1 0", "CLIENT_INFO 2 B"}));
    // B's arrival reaches A over another connection, so the finished Join of B does not prove that
    // A has heard of it.
    ASSERT_TRUE(PumpUntil([&] { return a.Has("ENTER 2 0"); }));
    EXPECT_EQ(a.trace, (std::vector<std::string>{"SET_ID 1", "CREATE 0 Lobby", "ENTER 1 0", "CLIENT_INFO 1 A",
                                                 "CLIENT_INFO 2 B", "ENTER 2 0"}));
    EXPECT_EQ(ClientMembers(a, 0), (std::set<int32_t>{1, 2}));
    EXPECT_EQ(ClientMembers(b, 0), (std::set<int32_t>{1, 2}));
    EXPECT_EQ(server.Rooms().at(0).members, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(server.RoomOf(2), 0);
    EXPECT_EQ(server.events, (std::vector<std::string>{"created 0 Lobby", "entered 1 0", "entered 2 0"}));
}

TEST_F(Lounge, EnteringRoomsChecksPasswordAndCapacity)
{
    debuglog::Capture log;
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    TraceClient& c = Join("C");
    // An id of -1 asks for the next free one, so two rooms get 1 and 2, while Hall takes 7 as
    // given. A capacity of 0 does not make a room full.
    ASSERT_NE(server.CreateRoom("Vault", -1, GROUP_FLAG_PASSWORD, 0, "brass"), nullptr);  // id 1
    ASSERT_NE(server.CreateRoom("Duo", -1, 0, 2, ""), nullptr);                            // id 2
    ASSERT_NE(server.CreateRoom("Hall", 7, 0, 0, "unused"), nullptr);                      // no flag: open

    struct Case {
        const char* name;
        TraceClient* leaver;  // leaves its room first
        TraceClient* who;
        int32_t group;
        const char* password;
        bool entered;
        int32_t roomAfter;
    };
    // The rows build on each other and cannot be reordered. A moves from 0 to 1, to 7 and to 2; B
    // and C fill room 2, so A is turned away until B leaves. A refused client stays where it was,
    // hence roomAfter 1 in the row that finds room 2 full.
    const Case cases[] = {
        {"wrong password", nullptr, &a, 1, "tuba", false, 0},
        {"empty password", nullptr, &a, 1, "", false, 0},
        {"password differs in case", nullptr, &a, 1, "Brass", false, 0},
        {"right password", nullptr, &a, 1, "brass", true, 1},
        {"no such room", nullptr, &b, 9, "", false, 0},
        {"first of two", nullptr, &b, 2, "", true, 2},
        {"second of two", nullptr, &c, 2, "", true, 2},
        {"third is refused", nullptr, &a, 2, "", false, 1},
        {"no password needed without the flag", nullptr, &a, 7, "", true, 7},
        {"a place came free", &b, &a, 2, "", true, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.leaver) {
            // The message names group 0 while B is in room 2, and B must still end up in no room,
            // which RoomOf reports as -1.
            k.leaver->SendToServer(CLeaveGroupMessage(k.leaver->GetOwnId(), 0));
            RoundTrip(*k.leaver);
            EXPECT_EQ(server.RoomOf(k.leaver->GetOwnId()), -1);
        }
        const size_t before = k.who->trace.size();
        k.who->SendToServer(CEnterGroupMessage(k.who->GetOwnId(), k.group, k.password));
        // The echo marks the point by which an ENTER would have arrived, which is what gives its
        // absence in the refused rows a meaning.
        RoundTrip(*k.who);
        EXPECT_EQ(server.RoomOf(k.who->GetOwnId()), k.roomAfter);
        const std::string enter = "ENTER " + std::to_string(k.who->GetOwnId()) + " " + std::to_string(k.group);
        bool answered = false;
        for (size_t i = before; i < k.who->trace.size(); ++i)
            answered |= k.who->trace[i] == enter;
        EXPECT_EQ(answered, k.entered);
    }
    EXPECT_EQ(server.Rooms().at(2).members, (std::set<int32_t>{1, 3}));
    EXPECT_TRUE(log.Contains("[Server]Client 1 tries to enter Room 1 with wrong Password"));
    EXPECT_TRUE(log.Contains("[Server]Client 2 tries to enter non-existing Room 9"));
    EXPECT_TRUE(log.Contains("[Server]Client 1 tries to enter full Room 2"));
    // A password that a client tried must not end up in the log, even though the failed attempt is
    // reported there.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.find("tuba"), std::string::npos) << line;
}

TEST_F(Lounge, MovingAnnouncesTheLeaveBeforeTheEnter)
{
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    ASSERT_NE(server.CreateRoom("Stage", -1, 0, 0, ""), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return b.Groups().count(1) == 1; }));
    a.SendToServer(CEnterGroupMessage(a.GetOwnId(), 1, ""));
    ASSERT_TRUE(PumpUntil([&] { return b.Has("ENTER 1 1"); }));
    // Both iterators point into b.trace, so no messages may be pumped between the searches and the
    // comparison: a growing vector would invalidate them.
    const auto leave = std::find(b.trace.begin(), b.trace.end(), "LEAVE 1 0");
    const auto enter = std::find(b.trace.begin(), b.trace.end(), "ENTER 1 1");
    ASSERT_NE(leave, b.trace.end());
    EXPECT_LT(leave, enter);
    EXPECT_EQ(ClientMembers(b, 0), std::set<int32_t>{2});
    EXPECT_EQ(ClientMembers(b, 1), std::set<int32_t>{1});
}

TEST_F(Lounge, RequestsForOtherClientsAreIgnored)
{
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    ASSERT_NE(server.CreateRoom("Stage", -1, 0, 0, ""), nullptr);
    a.SendToServer(CEnterGroupMessage(b.GetOwnId(), 1, ""));
    a.SendToServer(CLeaveGroupMessage(b.GetOwnId(), 0));
    // Both requests come from A, so A's echo proves that they were handled. Obeying the enter
    // alone would leave B in 1, and obeying the leave would give -1.
    RoundTrip(a);
    EXPECT_EQ(server.RoomOf(b.GetOwnId()), 0);
}

TEST_F(Lounge, DisconnectLeavesTheRoomBeforeTheClientIsGone)
{
    debuglog::Capture log;
    TraceClient& a = Join("A");
    TraceClient& b = Join("B");
    b.Disconnect();
    EXPECT_TRUE(b.Groups().empty());
    ASSERT_TRUE(PumpUntil([&] { return a.Has("LEFT 2"); }));
    const auto leave = std::find(a.trace.begin(), a.trace.end(), "LEAVE 2 0");
    const auto left = std::find(a.trace.begin(), a.trace.end(), "LEFT 2");
    ASSERT_NE(leave, a.trace.end());
    EXPECT_LT(leave, left);
    EXPECT_EQ(ClientMembers(a, 0), std::set<int32_t>{1});
    EXPECT_EQ(server.RoomOf(2), -1);
    EXPECT_EQ(server.Rooms().at(0).members, std::set<int32_t>{1});
}

TEST_F(Lounge, RoomsCreatedLaterReachTheClientsAndIdsAreNotTakenTwice)
{
    debuglog::Capture log;
    TraceClient& a = Join("A");
    CLoungeGroup* first = server.CreateRoom("One", -1, 0, 3, "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1);
    // Asking for an id that is in use returns null, and the first room keeps its name.
    EXPECT_EQ(server.CreateRoom("Again", 1, 0, 0, ""), nullptr);
    EXPECT_TRUE(log.Contains("[Server]Room (1) Again exists already!"));
    ASSERT_TRUE(PumpUntil([&] { return a.Groups().count(1) == 1; }));
    const CLoungeGroup& mirrored = a.Groups().at(1);
    EXPECT_EQ(mirrored.name, "One");
    EXPECT_EQ(mirrored.capacity, 0);  // the client side keeps no limit
    EXPECT_TRUE(log.Contains("[Client1]Group (1) One created"));
}

TEST_F(Lounge, RestartedLoungeHasAFreshLobby)
{
    Join("A");
    // With an extra room present, the size check after the restart shows that the old rooms are
    // gone, not merely that a lobby exists.
    ASSERT_NE(server.CreateRoom("Extra", -1, 0, 0, ""), nullptr);
    const int port = server.Port();
    EXPECT_TRUE(server.StopLounge());
    EXPECT_TRUE(server.Rooms().empty());
    EXPECT_EQ(server.RoomOf(1), -1);
    ASSERT_TRUE(server.StartLounge(port));
    ASSERT_EQ(server.Rooms().size(), 1u);
    EXPECT_EQ(server.Rooms().begin()->first, 0);
    EXPECT_EQ(server.Rooms().begin()->second.name, "Lobby");
    clients.clear();
    TraceClient& again = Join("B");
    // Client ids start over with the lounge, so B gets 1 just as A did before.
    EXPECT_EQ(again.GetOwnId(), 1);
    EXPECT_EQ(server.RoomOf(1), 0);
}

// Group news about groups the client never heard of change nothing.
TEST(LoungeClientTables, NewsAboutUnknownGroupsIsLoggedAndIgnored)
{
    debuglog::Capture log;
    TraceClient client;
    // Here the raw peer plays the server, so the test decides exactly which messages the client
    // gets and in what order.
    RawPeer server;
    ASSERT_TRUE(ConnectToRawServer(client, server));

    std::vector<uint8_t> bytes;
    auto add = [&bytes](const CNetMessage& m) {
        const auto f = Frame(m);
        bytes.insert(bytes.end(), f.begin(), f.end());
    };
    // The id comes first because the client's log lines carry it, as in [Client3]. Only the lobby
    // exists, so groups 5, 6 and 8 are unknown, and the second create reuses id 0 and must not
    // rename it. The closing text is handled last, so once it is in texts the rest has been dealt
    // with.
    add(CSetClientIdMessage(3));
    add(CCreateGroupMessage(0, 0, 0, "Lobby"));
    add(CEnterGroupMessage(3, 0, ""));
    add(CEnterGroupMessage(3, 5, ""));
    add(CLeaveGroupMessage(3, 6));
    add(CDestroyGroupMessage(8));
    add(CCreateGroupMessage(0, 8, 0, "Impostor"));
    add(CTextMessage("done"));
    ASSERT_TRUE(server.Send(bytes));
    ASSERT_TRUE(PumpUntil([&] { return !client.texts.empty(); }));

    ASSERT_EQ(client.Groups().size(), 1u);
    EXPECT_EQ(client.Groups().at(0).name, "Lobby");
    EXPECT_EQ(client.Groups().at(0).members, std::set<int32_t>{3});
    EXPECT_TRUE(log.Contains("[Client3]Client 3 wechselt in Group Lobby"));
    EXPECT_TRUE(log.Contains("[Client3]M_ENTER_GROUP Group 5 for Client 3 not found!"));
    EXPECT_TRUE(log.Contains("[Client3]M_LEAVE_GROUP Group 6 not found!"));
    EXPECT_TRUE(log.Contains("[Client3]DestroyRoom: Room (8) doesn't exist!"));
    EXPECT_TRUE(log.Contains("[Server]Room (0) Impostor exists already!"));
}

}  // namespace
