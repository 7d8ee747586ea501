// A whole network game in one process: a CBrassyServer and its clients on
// 127.0.0.1, pumped until what one side did shows on the others. Every case
// runs twice: against a hosting player's server, where the host's client is
// the first to connect and the only one with the host flag, and against a
// dedicated server, which nobody hosts: its settings are the operator's and
// its rounds start when the players are ready.

#include "game/Enemy.h"
#include "game/LevelTestSupport.h"
#include "net/NetTestSupport.h"
#include "protocol/BrassyClient.h"
#include "protocol/BrassyServer.h"
#include "platform/Net.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::PumpUntil;

// Hears everything a client tells the screens.
struct Recorder : INetGameListener, INetGameFlow {
    bool OnNetGameEvent(const NetGameEvent& event) override
    {
        events.push_back(event);
        return true;
    }
    void GameOver() override { ++gameOvers; }
    void RoundResults(const CLevel& level, const std::array<std::string, 4>&) override
    {
        ++results;
        for (int p = 0; p < 4; ++p)
            ranks[p] = level.m_players[p].rank;
    }
    int Count(int type) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.type == type ? 1 : 0;
        return n;
    }
    bool HasText(const std::string& text) const
    {
        for (const auto& e : events)
            if (e.type == NET_EVENT_TEXT && e.text == text)
                return true;
        return false;
    }
    // The user values of one kind, in arrival order.
    std::vector<NetGameEvent> Values(int kind) const
    {
        std::vector<NetGameEvent> out;
        for (const auto& e : events)
            if (e.type == NET_EVENT_USER_VALUE && e.p1 == kind)
                out.push_back(e);
        return out;
    }

    std::vector<NetGameEvent> events;
    int gameOvers = 0;
    int results = 0;
    int ranks[4] = {};
};

struct Player {
    CFakeHost host;
    CBrassyClient client;
    Recorder recorder;
    Player()
    {
        client.Level().SetHost(&host);
        client.AddListener(&recorder);
        client.SetFlow(&recorder);
    }
    ~Player() { client.RemoveListener(&recorder); }
};

// Player 1 starts top left and player 2 top right; a note lies two tiles
// right of player 1, more notes below keep the level going.
const std::vector<std::string> kLevel = {
    "1#n#2",
    "#...#",
    "#nnn#",
};

class NetGameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::path(::testing::TempDir()) / "netgame";
        std::filesystem::create_directories(dir_ / "data");
        WriteLevel(1, kLevel);
        serverHost_.m_dir = dir_.string();
        server_.SetLevelHost(&serverHost_);
        if (Dedicated()) {
            // No countdown that ends and no return to the lobby unless a
            // case asks.
            rules_.minPlayers = 1;
            rules_.countdownMs = 600000;
            rules_.resultsMs = 600000;
            server_.RunDedicated(rules_, brassy::DefaultSettings());
        }
        ASSERT_TRUE(server_.StartLounge(0));
    }

    bool Dedicated() const { return GetParam(); }

    void TearDown() override
    {
        players_.clear();
        server_.StopLounge();
    }

    void WriteLevel(int n, const std::vector<std::string>& rows)
    {
        SmallLevel source(rows);
        ASSERT_TRUE(source.level.SaveLevelFile((dir_ / "data" / ("level" + std::to_string(n) + ".dat")).string()));
    }

    // Connects a player who may be turned away; true when it joined.
    bool TryJoin(Player& player, const std::string& name)
    {
        if (!player.client.Connect("127.0.0.1", server_.Port(), name))
            return false;
        PumpUntil([&] { return player.client.HasJoined() || !player.client.IsConnected(); });
        return player.client.HasJoined();
    }

    // Connects a player; the first one is the host's own client.
    Player& Join(const std::string& name)
    {
        auto player = std::make_unique<Player>();
        Player& joined = *player;
        players_.push_back(std::move(player));
        if (players_.size() == 1 && !Dedicated()) {
            joined.client.isHost = true;
            joined.client.SetLocalServer(&server_);
        }
        EXPECT_TRUE(joined.client.Connect("127.0.0.1", server_.Port(), name));
        EXPECT_TRUE(PumpUntil([&] { return joined.recorder.Count(NET_EVENT_SETTINGS) >= 1; }));
        return joined;
    }

    // Every joined client has seen the level start: the host pressed Start!,
    // or every player said Ready (when others are connected who never do,
    // the countdown's end starts the round the same way).
    void StartGame()
    {
        if (Dedicated()) {
            for (auto& p : players_)
                ASSERT_TRUE(p->client.SendReady(true));
            ASSERT_TRUE(PumpUntil([&] {
                for (auto& p : players_)
                    if (!server_.ClientRecords().at(p->client.GetOwnId()).ready)
                        return false;
                return true;
            }));
            server_.DedicatedTick(platform::net::MonotonicMs());
            if (server_.Phase() == CBrassyServer::PHASE_LOBBY) {
                ASSERT_TRUE(server_.StartRound());
            }
        } else {
            ASSERT_TRUE(players_.front()->client.SendStartGame());
        }
        ASSERT_TRUE(PumpUntil([&] {
            for (auto& p : players_)
                if (p->recorder.Values(UV_LEVEL_STARTED).size() < 2)
                    return false;
            return true;
        }));
        ASSERT_EQ(server_.State(), CBrassyServer::STATE_RUNNING);
    }

    // Sends a chat line from `from` and waits until `to` has it: everything
    // `from` sent earlier has then passed the server.
    void Flush(Player& from, Player& to, const std::string& line)
    {
        ASSERT_TRUE(from.client.SendChat(line));
        ASSERT_TRUE(PumpUntil([&] { return to.recorder.HasText(line); }));
    }

    // The game's settings as the one who may choose them chooses them: the
    // host's lobby, or a dedicated server's operator.
    void ChooseSettings(const std::function<void(SGameSettings&)>& change)
    {
        if (Dedicated()) {
            SGameSettings settings = server_.Level().m_settings;
            change(settings);
            server_.SetDedicatedSettings(settings);
        } else {
            SGameSettings& settings = players_.front()->client.Level().m_settings;
            change(settings);
            ASSERT_TRUE(players_.front()->client.SendSettings());
        }
        const SGameSettings wanted = Dedicated() ? server_.Level().m_settings : players_.front()->client.Level().m_settings;
        ASSERT_TRUE(PumpUntil([&] {
            for (auto& p : players_)
                if (p->client.Level().m_settings.players != wanted.players ||
                    p->client.Level().m_settings.fragLimit != wanted.fragLimit)
                    return false;
            return server_.Level().m_settings.players == wanted.players &&
                   server_.Level().m_settings.fragLimit == wanted.fragLimit;
        }));
    }

    bool SendValue(Player& from, int a, int kind, int b, int c)
    {
        CUserValueMessage message(a, kind, b, c);
        return from.client.SendToAll(message);
    }

    std::filesystem::path dir_;
    CFakeHost serverHost_;
    SDedicatedRules rules_;
    CBrassyServer server_;
    std::vector<std::unique_ptr<Player>> players_;
};

TEST_P(NetGameTest, JoiningClientsAreGreetedAndGetTheServersSettings)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    for (Player* p : {&alice, &bob}) {
        EXPECT_TRUE(p->recorder.HasText("Hi there!"));
        EXPECT_EQ(p->client.Level().m_settings.gameMode, MODE_COOPERATIVE);
        EXPECT_EQ(p->client.Level().m_settings.players, 2);
        EXPECT_FALSE(p->client.Level().m_settings.monsters);
    }
    EXPECT_EQ(server_.ClientRecords().size(), 2u);
    if (!Dedicated()) {
        EXPECT_EQ(server_.HostClientId(), alice.client.GetOwnId());
        EXPECT_FALSE(alice.client.IsDedicatedServer());
        return;
    }
    // Nobody hosts; everybody learns the server's name and a seat token of
    // their own.
    EXPECT_EQ(server_.HostClientId(), -1);
    for (Player* p : {&alice, &bob}) {
        EXPECT_TRUE(p->client.IsDedicatedServer());
        EXPECT_EQ(p->client.ServerName(), rules_.serverName);
        EXPECT_EQ(p->client.SeatToken().size(), 32u);
    }
    EXPECT_NE(alice.client.SeatToken(), bob.client.SeatToken());
}

TEST_P(NetGameTest, HostSettingsReachTheOthersButNobodyElseMayChangeThem)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    if (Dedicated()) {
        // Nobody hosts here: the first player's block is anybody's block.
        SGameSettings forged = brassy::DefaultSettings();
        forged.gameMode = MODE_LAST_HORN;
        forged.players = 4;
        CDataMessage block(brassy::EncodeSettings(forged), DATA_SETTINGS_FROM_HOST);
        ASSERT_TRUE(alice.client.SendToAll(block));
        ASSERT_TRUE(alice.client.SendStartGame());
        Flush(alice, bob, "after the forged block");
        EXPECT_EQ(server_.Level().m_settings.gameMode, MODE_COOPERATIVE);
        EXPECT_EQ(bob.client.Level().m_settings.gameMode, MODE_COOPERATIVE);
        EXPECT_EQ(bob.recorder.Count(NET_EVENT_SETTINGS), 1);
        EXPECT_EQ(server_.State(), CBrassyServer::STATE_IDLE);
        // The operator's change reaches everybody.
        ChooseSettings([](SGameSettings& s) {
            s.gameMode = MODE_DEATHMATCH;
            s.fragLimit = 5;
        });
        for (Player* p : {&alice, &bob})
            EXPECT_EQ(p->client.Level().m_settings.gameMode, MODE_DEATHMATCH);
        return;
    }

    SGameSettings& hostSettings = alice.client.Level().m_settings;
    hostSettings.players = 3;
    hostSettings.gameMode = MODE_DEATHMATCH;
    hostSettings.fragLimit = 5;
    ASSERT_TRUE(alice.client.SendSettings());
    // The host's lobby goes on editing its own copy; its block coming back
    // through the server must not undo that.
    hostSettings.players = 4;
    ASSERT_TRUE(PumpUntil([&] { return bob.recorder.Count(NET_EVENT_SETTINGS) >= 2; }));
    EXPECT_EQ(bob.client.Level().m_settings.players, 3);
    EXPECT_EQ(bob.client.Level().m_settings.gameMode, MODE_DEATHMATCH);
    EXPECT_EQ(bob.client.Level().m_settings.fragLimit, 5);
    EXPECT_EQ(server_.Level().m_settings.gameMode, MODE_DEATHMATCH);
    Flush(alice, alice, "settled");
    EXPECT_EQ(hostSettings.players, 4);

    // Bob tries to choose the settings and to start the game.
    SGameSettings forged = brassy::DefaultSettings();
    forged.gameMode = MODE_LAST_HORN;
    CDataMessage block(brassy::EncodeSettings(forged), DATA_SETTINGS_FROM_HOST);
    ASSERT_TRUE(bob.client.SendToAll(block));
    ASSERT_TRUE(bob.client.SendStartGame());
    Flush(bob, alice, "after the forged block");
    EXPECT_EQ(server_.Level().m_settings.gameMode, MODE_DEATHMATCH);
    EXPECT_EQ(alice.client.Level().m_settings.gameMode, MODE_DEATHMATCH);
    EXPECT_EQ(server_.State(), CBrassyServer::STATE_IDLE);
    EXPECT_EQ(alice.recorder.Count(NET_EVENT_SETTINGS), 1);

    // A block of the wrong size changes nothing either.
    CDataMessage shortBlock(std::vector<std::uint8_t>(23, 1), DATA_SETTINGS_FROM_HOST);
    ASSERT_TRUE(alice.client.SendToAll(shortBlock));
    Flush(alice, bob, "after the short block");
    EXPECT_EQ(server_.Level().m_settings.gameMode, MODE_DEATHMATCH);
    EXPECT_EQ(bob.client.Level().m_settings.players, 3);
}

TEST_P(NetGameTest, StartingGivesEveryMirrorTheLevelThePlayersAndTheirNames)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();

    const int aliceId = alice.client.GetOwnId();
    const int bobId = bob.client.GetOwnId();
    EXPECT_EQ(server_.SlotClient(0), aliceId);
    EXPECT_EQ(server_.SlotClient(1), bobId);
    for (Player* p : {&alice, &bob}) {
        CLevel& mirror = p->client.Level();
        ASSERT_EQ(mirror.Width(), 5);
        ASSERT_EQ(mirror.Height(), 3);
        EXPECT_TRUE(mirror.Cell(2, 0).flags & CELL_NOTE);
        CPlayer* first = mirror.FindPlayer(0);
        CPlayer* second = mirror.FindPlayer(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->m_tileX, 0);
        EXPECT_EQ(second->m_tileX, 4);
        EXPECT_EQ(first->m_id, server_.Level().FindPlayer(0)->m_id);
        EXPECT_EQ(second->m_id, server_.Level().FindPlayer(1)->m_id);
        EXPECT_EQ(p->client.PlayerNames()[0], "Alice");
        EXPECT_EQ(p->client.PlayerNames()[1], "Bob");
        EXPECT_EQ(p->client.PlayerClient(0), aliceId);
        EXPECT_EQ(mirror.m_players[1].lives, 3);
        // Each machine steers its own figure; the other one follows the server.
        EXPECT_EQ(first->m_serverControlled, p != &alice);
        EXPECT_EQ(second->m_serverControlled, p != &bob);
    }
    // The last two announcements: level 0 began, then the records reset.
    const auto started = alice.recorder.Values(UV_LEVEL_STARTED);
    EXPECT_EQ(started[started.size() - 2].p4, 0);
    EXPECT_EQ(started.back().p4, 1);
    // Nobody new joins a running round (a dedicated server looks at the
    // join, which might take a kept seat back).
    Player late;
    EXPECT_FALSE(TryJoin(late, "Late"));
    EXPECT_EQ(late.client.RefusalReason(), CBrassyServer::kRoundRunningText);
    EXPECT_EQ(alice.client.KnownClients().size(), 2u);
}

// Four players stop reading in a running game while the host chats. The
// host's game loop (server tick and pump) never stalls, its chat comes back
// quickly, and the sleepers are dropped once they have too much waiting.
// Times leave out what the test only waited for a core on a busy machine.
TEST_P(NetGameTest, PlayersThatStopReadingNeverStallTheGameOrTheChat)
{
    Player& alice = Join("Alice");
    nettest::RawPeer sleepers[4];
    for (auto& sleeper : sleepers) {
        int32_t id = 0;
        ASSERT_TRUE(nettest::JoinAndSleep(sleeper, server_.Port(), "Sleeper", id));
    }
    ASSERT_TRUE(PumpUntil([&] { return alice.client.KnownClients().size() == 5; }));
    StartGame();

    const std::string bulk(60 * 1024, 'x');
    double worstPass = 0.0;
    double worstRoundTrip = 0.0;
    int frame = 0;
    int pings = 0;
    for (; frame < 20000 && server_.Clients().size() > 1; ++frame) {
        // Chat from the host to everybody fills the sleepers' queues.
        if (frame % 4 == 0) {
            ASSERT_TRUE(alice.client.SendChat(bulk));
        }
        const bool ping = frame % 20 == 0;
        const std::string line = "ping " + std::to_string(frame);
        // Other news may follow the ping in the same pass (a dedicated
        // server tells who lost the connection), so look at all that came.
        const size_t seen = alice.recorder.events.size();
        const nettest::StallWatch sent;
        if (ping) {
            ASSERT_TRUE(alice.client.SendChat(line));
        }
        bool back = !ping;
        for (int tries = 0; tries < 2000; ++tries) {
            const nettest::StallWatch pass;
            server_.ServerTick(1.0f / 60.0f);
            platform::net::Pump(1);
            worstPass = std::max(worstPass, pass.Ms());
            if (!back) {
                const auto& events = alice.recorder.events;
                back = std::any_of(events.begin() + static_cast<std::ptrdiff_t>(seen), events.end(),
                                   [&](const NetGameEvent& e) { return e.type == NET_EVENT_TEXT && e.text == line; });
            }
            if (back)
                break;
        }
        ASSERT_TRUE(back) << line;
        if (ping) {
            worstRoundTrip = std::max(worstRoundTrip, sent.Ms());
            ++pings;
        }
    }
    EXPECT_LT(worstPass, 50.0);
    EXPECT_LT(worstRoundTrip, 100.0);
    EXPECT_GT(pings, 10);
    EXPECT_EQ(server_.Clients().size(), 1u) << "after " << frame << " frames";
    EXPECT_TRUE(alice.client.IsConnected());
}

TEST_P(NetGameTest, OwnMovesAreRelayedToTheOtherMirrorAndBlockedOnesAreNot)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();
    const int unit = alice.client.Level().FindPlayer(0)->m_id;

    // A wall above: the server stops the figure and tells nobody.
    ASSERT_TRUE(SendValue(alice, alice.client.GetOwnId(), UV_UNIT_MOVE, unit, brassy::PackMove(0, 0, DIR_UP)));
    // Player 1's down key on Alice's machine: the figure walks at once and
    // the move goes out through the level's sink.
    alice.host.Hold(0, PLAYER_KEY_DOWN);
    alice.client.Level().Update(0.01f);
    alice.host.ReleaseAll();
    EXPECT_GT(alice.client.Level().FindPlayer(0)->m_vy, 0.0f);

    ASSERT_TRUE(PumpUntil([&] { return !bob.recorder.Values(UV_UNIT_MOVE).empty(); }));
    Flush(alice, bob, "moved");
    const auto moves = bob.recorder.Values(UV_UNIT_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].p3, brassy::PackMove(0, 0, DIR_DOWN));
    CPlayer* mirrored = bob.client.Level().FindPlayer(0);
    EXPECT_EQ(mirrored->m_tileX, 0);
    EXPECT_EQ(mirrored->m_tileY, 0);
    EXPECT_EQ(mirrored->m_direction, DIR_DOWN);
    EXPECT_GT(mirrored->m_vy, 0.0f);
    EXPECT_GT(server_.Level().FindPlayer(0)->m_vy, 0.0f);
}

TEST_P(NetGameTest, NobodyMovesOrDivesAnotherPlayersFigure)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();
    const int aliceUnit = server_.Level().FindPlayer(0)->m_id;

    struct Case {
        const char* what;
        int a, kind, b, c;
    };
    const int bobId = bob.client.GetOwnId();
    alice.recorder.events.clear();
    const Case cases[] = {
        {"Bob moves Alice's figure", bobId, UV_UNIT_MOVE, aliceUnit, brassy::PackMove(0, 0, DIR_RIGHT)},
        {"Bob claims to be Alice", alice.client.GetOwnId(), UV_UNIT_TURN, aliceUnit, brassy::PackMove(0, 0, DIR_DOWN)},
        {"Bob dives Alice", 0, UV_PLAYER_DIVE, 0, 0},
        {"a unit that does not exist", bobId, UV_UNIT_MOVE, 999, brassy::PackMove(4, 0, DIR_DOWN)},
        {"off the level", bobId, UV_UNIT_MOVE, server_.Level().FindPlayer(1)->m_id, brassy::PackMove(40, 0, DIR_DOWN)},
        {"a score only the server gives", 0, UV_SET_PLAYER_SCORE, 5000, 1},
        {"Bob sends everybody back to the lobby", 0, UV_BACK_TO_LOBBY, 0, 0},
        {"Bob starts a countdown", 3, UV_COUNTDOWN, 0, 0},
        {"Bob says Alice is ready", alice.client.GetOwnId(), UV_SET_READY, 1, 0},
        {"Bob hands out frags", 1, UV_SET_PLAYER_FRAGS, 9, 0},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(SendValue(bob, c.a, c.kind, c.b, c.c)) << c.what;
    Flush(bob, alice, "after the forgeries");
    for (int kind : {UV_UNIT_MOVE, UV_UNIT_TURN, UV_PLAYER_DIVE, UV_SET_PLAYER_SCORE, UV_BACK_TO_LOBBY, UV_COUNTDOWN,
                     UV_SET_READY, UV_SET_PLAYER_FRAGS})
        EXPECT_TRUE(alice.recorder.Values(kind).empty()) << kind;
    EXPECT_FALSE(server_.ClientRecords().at(alice.client.GetOwnId()).ready);
    EXPECT_EQ(alice.client.Level().m_players[1].frags, 0);
    CPlayer* figure = server_.Level().FindPlayer(0);
    EXPECT_FALSE(figure->IsMoving());
    EXPECT_FALSE(figure->IsDiving());
    EXPECT_EQ(alice.client.Level().m_players[1].score, 0);
}

TEST_P(NetGameTest, WalkingIntoANoteScoresTwentyAndShootsItOnEveryMirror)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();
    const int unit = server_.Level().FindPlayer(0)->m_id;
    const int notesBefore = server_.Level().NotesInPlay();

    // Alice stands on (1, 0) and walks right: the note on (2, 0) flies off.
    ASSERT_TRUE(SendValue(alice, alice.client.GetOwnId(), UV_UNIT_MOVE, unit, brassy::PackMove(1, 0, DIR_RIGHT)));
    ASSERT_TRUE(PumpUntil([&] {
        return bob.client.Level().CollectUnits(UNIT_SHOT_NOTE).size() == 1 &&
               alice.client.Level().CollectUnits(UNIT_SHOT_NOTE).size() == 1 &&
               bob.client.Level().m_players[0].score == 20;
    }));
    const auto spawns = bob.recorder.Values(UV_SPAWN_OBJECT);
    const NetGameEvent& shot = spawns.back();
    EXPECT_EQ(shot.p2, UNIT_SHOT_NOTE);
    EXPECT_EQ(shot.p3, brassy::PackSpawn(2, 0, DIR_RIGHT, 0));
    for (Player* p : {&alice, &bob}) {
        CLevel& mirror = p->client.Level();
        EXPECT_FALSE(mirror.Cell(2, 0).flags & CELL_NOTE);
        auto* note = static_cast<CShotNote*>(mirror.CollectUnits(UNIT_SHOT_NOTE).front());
        EXPECT_EQ(note->m_owner, mirror.FindPlayer(0));
        EXPECT_GT(note->m_vx, 0.0f);
        EXPECT_EQ(mirror.m_players[0].score, 20);
    }
    EXPECT_EQ(server_.Level().m_players[0].score, 20);
    EXPECT_EQ(server_.ClientRecords().at(alice.client.GetOwnId()).score, 20);
    EXPECT_EQ(bob.recorder.Values(UV_SET_PLAYER_SCORE).size(), 1u);
    // The flying note still counts until it is gone.
    EXPECT_EQ(server_.Level().NotesInPlay(), notesBefore);
    EXPECT_TRUE(alice.host.Played("Shoot Note"));
}

TEST_P(NetGameTest, AnExtraLifeAheadIsTakenOnTheServerAndGoneFromEveryMirror)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();

    // The server's item walk would put it on an empty tile beside the track;
    // right below player 1 does as well for the figure walking into it.
    CLevel& level = server_.Level();
    auto pickup = std::make_unique<CPickup>();
    pickup->m_extraLife = true;
    auto* life = static_cast<CPickup*>(level.AddUnit(std::move(pickup), 0, 1));
    level.PickupPlaced(life);
    server_.UnitSpawned(*life);
    ASSERT_TRUE(PumpUntil([&] { return bob.client.Level().ExtraLife() && alice.client.Level().ExtraLife(); }));

    const int unit = level.FindPlayer(0)->m_id;
    ASSERT_TRUE(SendValue(alice, alice.client.GetOwnId(), UV_UNIT_MOVE, unit, brassy::PackMove(0, 0, DIR_DOWN)));
    ASSERT_TRUE(PumpUntil([&] {
        return bob.client.Level().m_players[0].lives == 4 && alice.client.Level().m_players[0].lives == 4 &&
               !bob.client.Level().ExtraLife() && !alice.client.Level().ExtraLife();
    }));
    EXPECT_EQ(level.ExtraLife(), nullptr);
    EXPECT_EQ(level.m_players[0].lives, 4);
}

TEST_P(NetGameTest, DivesComeBackFromTheServerBeforeAnybodyDives)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();

    alice.host.Press(0, PLAYER_KEY_DIVE);
    alice.client.Level().Update(0.01f);
    EXPECT_FALSE(alice.client.Level().FindPlayer(0)->IsDiving());
    ASSERT_TRUE(PumpUntil([&] {
        return alice.client.Level().FindPlayer(0)->IsDiving() && bob.client.Level().FindPlayer(0)->IsDiving();
    }));
    EXPECT_TRUE(server_.Level().FindPlayer(0)->IsDiving());
}

TEST_P(NetGameTest, DeathsAndPointsDecidedByTheServerReachEveryMirror)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();

    // A monster right on Bob's figure on the server's level.
    CLevel& level = server_.Level();
    CPlayer* victim = level.FindPlayer(1);
    auto monster = CreateMonster(UNIT_ZADIZE);
    monster->m_emergeTimer = 0.0f;
    level.AddUnit(std::move(monster), victim->m_tileX, victim->m_tileY);
    server_.ServerTick(0.01f);
    ASSERT_TRUE(victim->IsDying());

    server_.AwardPoints(0, 300);
    ASSERT_TRUE(PumpUntil([&] {
        return alice.client.Level().FindPlayer(1)->IsDying() && bob.client.Level().FindPlayer(1)->IsDying() &&
               alice.client.Level().m_players[0].score == 300 && bob.client.Level().m_players[0].score == 300;
    }));
    EXPECT_EQ(server_.ClientRecords().at(alice.client.GetOwnId()).score, 300);

    // Bob's machine does not count its own figure's lives down, however long
    // it waits: the server does, and then brings the figure back.
    CPlayer* own = bob.client.Level().FindPlayer(1);
    for (int i = 0; i < 100; ++i)
        bob.client.Level().Update(0.05f);
    EXPECT_EQ(bob.client.Level().m_players[1].lives, 3);
    EXPECT_FALSE(own->IsAlive());
    for (auto* unit : level.CollectUnits(UNIT_ZADIZE))
        unit->m_removed = true;
    for (int i = 0; i < 100; ++i)
        server_.ServerTick(0.05f);
    ASSERT_TRUE(PumpUntil([&] { return own->IsAlive(); }));
    EXPECT_EQ(bob.client.Level().m_players[1].lives, 2);
    EXPECT_FALSE(own->m_serverControlled);
    const CPlayer* back = level.FindPlayer(1);
    EXPECT_EQ(own->m_tileX, back->m_tileX);
    EXPECT_EQ(own->m_tileY, back->m_tileY);
}

TEST_P(NetGameTest, ARoundDecidedOnTheServerEndsInTheSameRankingEverywhere)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    ChooseSettings([](SGameSettings& s) {
        s.gameMode = MODE_DEATHMATCH;
        s.fragLimit = 2;
    });
    StartGame();

    // Every player is a team of its own, or nobody could score a frag.
    for (CLevel* level : {&server_.Level(), &alice.client.Level(), &bob.client.Level()}) {
        EXPECT_EQ(level->m_players[0].team, 0);
        EXPECT_EQ(level->m_players[1].team, 1);
    }
    server_.Level().m_players[1].frags = 2;
    server_.ServerTick(0.01f);
    ASSERT_TRUE(PumpUntil([&] { return alice.recorder.results == 1 && bob.recorder.results == 1; }));
    for (Player* p : {&alice, &bob}) {
        EXPECT_EQ(p->recorder.ranks[1], 1);
        EXPECT_EQ(p->recorder.ranks[0], 2);
        EXPECT_EQ(p->recorder.Values(UV_SET_PLAYER_RANKING).size(), 2u);
    }
    // The round is over: further ticks announce nothing more.
    server_.ServerTick(0.01f);
    Flush(alice, bob, "after the round");
    EXPECT_EQ(bob.recorder.results, 1);
}

// Bob leaves in the middle of a round: his figure goes on the server and on
// every machine, the others read "Bob left the game.", and his score is still
// there when the round's results come.
TEST_P(NetGameTest, APlayerWhoLeavesLosesTheFigureEverywhereButKeepsTheScore)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    Player& carol = Join("Carol");  // a third machine that watches
    ChooseSettings([](SGameSettings& s) {
        s.gameMode = MODE_DEATHMATCH;
        s.fragLimit = 2;
        s.players = 2;
    });
    StartGame();
    server_.AwardPoints(1, 120);
    ASSERT_TRUE(PumpUntil([&] { return carol.client.Level().m_players[1].score == 120; }));

    bob.client.Disconnect();
    ASSERT_TRUE(PumpUntil([&] {
        return alice.recorder.HasText("Bob left the game.") && carol.recorder.HasText("Bob left the game.");
    }));
    server_.ServerTick(0.01f);
    for (Player* p : {&alice, &carol})
        p->client.Level().Update(0.01f);
    EXPECT_EQ(server_.Level().FindPlayer(1), nullptr);
    EXPECT_NE(server_.Level().FindPlayer(0), nullptr);
    for (Player* p : {&alice, &carol}) {
        EXPECT_EQ(p->client.Level().FindPlayer(1), nullptr);
        EXPECT_NE(p->client.Level().FindPlayer(0), nullptr);
        EXPECT_TRUE(p->client.PlayerLeft(1));
        EXPECT_FALSE(p->client.PlayerLeft(0));
        EXPECT_EQ(p->client.Level().m_players[1].lives, 0);
    }
    // Nothing brings the figure back.
    for (int i = 0; i < 100; ++i)
        server_.ServerTick(0.05f);
    EXPECT_EQ(server_.Level().FindPlayer(1), nullptr);

    server_.Level().m_players[0].frags = 2;
    server_.ServerTick(0.01f);
    ASSERT_TRUE(PumpUntil([&] { return alice.recorder.results == 1 && carol.recorder.results == 1; }));
    for (Player* p : {&alice, &carol}) {
        EXPECT_EQ(p->client.Level().m_players[1].score, 120);
        EXPECT_EQ(p->recorder.ranks[0], 1);
        EXPECT_EQ(p->recorder.ranks[1], 2);
        EXPECT_EQ(p->client.PlayerNames()[1], "Bob");
    }
}

TEST_P(NetGameTest, AFifthClientGetsNoSlot)
{
    debuglog::Capture log;
    for (const char* name : {"A", "B", "C", "D", "E"})
        Join(name);
    ChooseSettings([](SGameSettings& s) { s.players = 4; });
    StartGame();
    EXPECT_TRUE(log.Contains("[Server]Zu viele Spieler!"));
    EXPECT_EQ(server_.ClientRecords().at(players_[4]->client.GetOwnId()).playerIndex, -1);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(server_.SlotClient(p), players_[static_cast<size_t>(p)]->client.GetOwnId());
    EXPECT_EQ(players_[4]->client.OwnPlayerIndex(), -1);
}

TEST_P(NetGameTest, AMissingLevelFallsBackToTheFirstAndWithoutItTheGameEndsForEverybody)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();

    // All notes gone: level 2 does not exist. A dedicated round is one pass
    // through the levels: it ends in the results, and the players stay.
    SLevelProbe(server_.Level()).notesInPlay = 0;
    server_.ServerTick(0.01f);
    if (Dedicated()) {
        ASSERT_TRUE(PumpUntil([&] { return alice.recorder.results == 1 && bob.recorder.results == 1; }));
        EXPECT_EQ(server_.Phase(), CBrassyServer::PHASE_RESULTS);
        EXPECT_TRUE(alice.client.IsConnected());
        EXPECT_TRUE(bob.client.IsConnected());
        EXPECT_EQ(alice.recorder.gameOvers + bob.recorder.gameOvers, 0);
        return;
    }
    // On a host's server level 1 comes round again.
    EXPECT_EQ(server_.State(), CBrassyServer::STATE_RUNNING);
    EXPECT_EQ(server_.Level().LevelNumber(), 1);

    debuglog::Capture log;
    std::filesystem::remove(dir_ / "data" / "level1.dat");
    SLevelProbe(server_.Level()).notesInPlay = 0;
    server_.ServerTick(0.01f);
    EXPECT_TRUE(log.Contains("[Server]Couldn't load level!"));
    // The host's client takes its server down with it, in order: the news
    // reaches Bob before his connection ends.
    ASSERT_TRUE(PumpUntil([&] { return alice.recorder.gameOvers == 1 && !bob.client.IsConnected(); }));
    EXPECT_FALSE(server_.IsStarted());
    EXPECT_FALSE(alice.client.IsConnected());
    EXPECT_EQ(bob.recorder.Count(NET_EVENT_DISCONNECTED), 1);
    EXPECT_EQ(bob.recorder.gameOvers, 1);
}

// Three players on start tiles no monster can reach, five monsters that drop
// stars and notes as they go. Through a minute of play, at every second's
// server tick, once that tick's news has arrived, every unit is on the same
// tile on the server and on all three machines, and every tile carries the
// same notes and stars.
TEST_P(NetGameTest, EveryMachineShowsTheSameFieldAfterAMinuteOfPlay)
{
    WriteLevel(1, {
                      "1.2.3..",
                      ".......",
                      "E#n#n#E",
                      "#n#s#n#",
                      "n#E#n#n",
                      "#n#n#n#",
                  });
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    Player& carol = Join("Carol");
    ChooseSettings([](SGameSettings& s) { s.players = 3; });
    StartGame();
    CLevel& level = server_.Level();
    const std::pair<int, int> places[] = {{1, 2}, {5, 2}, {3, 4}, {0, 5}, {6, 5}};
    const int kinds[] = {UNIT_TRIEN, UNIT_TRIEN, UNIT_TRIEN, UNIT_CYMBOMB, UNIT_CYMBOMB};
    for (int i = 0; i < 5; ++i) {
        // They rise as from an entrance, on the server and on every machine.
        auto monster = CreateMonster(kinds[i]);
        CUnit* added = level.AddUnit(std::move(monster), places[i].first, places[i].second);
        added->m_authoritative = true;
        server_.UnitSpawned(*added);
    }

    // A unit between two tiles counts with the tile it is heading for: a
    // machine learns of a move after the server's tick made it, so it may
    // be up to one frame's way behind on the same stretch of track.
    auto describe = [](const CLevel& l, int32_t id) {
        for (const auto& unit : l.Units()) {
            if (unit->m_id != id || unit->m_removed)
                continue;
            const bool moving = unit->IsMoving();
            return std::to_string(unit->m_tileX + (moving ? DirDX(unit->m_direction) : 0)) + "," +
                   std::to_string(unit->m_tileY + (moving ? DirDY(unit->m_direction) : 0));
        }
        return std::string("missing");
    };
    constexpr float kStep = 1.0f / 60.0f;
    int stars = 0;
    for (int frame = 1; frame <= 60 * 60; ++frame) {
        // Every machine runs its frame, then the server its tick; the tick's
        // news is through once a line sent after it has arrived everywhere.
        for (Player* p : {&alice, &bob, &carol})
            p->client.Level().Update(kStep);
        server_.ServerTick(kStep);
        const std::string line = "tick " + std::to_string(frame);
        server_.Broadcast(CTextMessage(line), NET_ID_SERVER);
        ASSERT_TRUE(PumpUntil([&] {
            for (Player* p : {&alice, &bob, &carol}) {
                const auto& events = p->recorder.events;
                if (events.empty() || events.back().type != NET_EVENT_TEXT || events.back().text != line)
                    return false;
            }
            return true;
        })) << line;
        for (Player* p : {&alice, &bob, &carol})
            p->recorder.events.clear();
        if (frame % 60 != 0)
            continue;
        SCOPED_TRACE("second " + std::to_string(frame / 60));
        ASSERT_EQ(server_.State(), CBrassyServer::STATE_RUNNING);
        for (Player* p : {&alice, &bob, &carol}) {
            const CLevel& mirror = p->client.Level();
            for (const auto& unit : level.Units()) {
                if (!unit->m_removed) {
                    ASSERT_EQ(describe(mirror, unit->m_id), describe(level, unit->m_id))
                        << p->client.PlayerName() << " unit " << unit->m_id << " kind " << unit->Kind();
                }
            }
            for (const auto& unit : mirror.Units()) {
                if (!unit->m_removed) {
                    ASSERT_NE(describe(level, unit->m_id), "missing") << p->client.PlayerName() << " unit " << unit->m_id;
                }
            }
            for (int y = 0; y < level.Height(); ++y)
                for (int x = 0; x < level.Width(); ++x)
                    ASSERT_EQ(mirror.m_grid.Get(x, y).flags & (CELL_NOTE | CELL_STAR),
                              level.m_grid.Get(x, y).flags & (CELL_NOTE | CELL_STAR))
                        << p->client.PlayerName() << " tile " << x << "," << y;
        }
        stars = 0;
        for (int y = 0; y < level.Height(); ++y)
            for (int x = 0; x < level.Width(); ++x)
                stars += (level.m_grid.Get(x, y).flags & CELL_STAR) ? 1 : 0;
    }
    // The field changed on the way: the monsters left stars behind.
    EXPECT_GT(stars, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetGameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Dedicated") : std::string("Hosted");
                         });


// What only a dedicated server does: rounds that start by Ready or by the
// countdown and follow each other, seats kept for players whose connection
// dropped, a password, the operator's kick and goodbye.
class DedicatedServerTest : public NetGameTest {
protected:
    // Restarts the server with other rules.
    void Rules(const std::function<void(SDedicatedRules&)>& change)
    {
        server_.StopLounge();
        change(rules_);
        server_.RunDedicated(rules_, brassy::DefaultSettings());
        ASSERT_TRUE(server_.StartLounge(0));
    }
    void Tick() { server_.DedicatedTick(platform::net::MonotonicMs()); }
    // Pumps and ticks the server's wall clock until the condition holds.
    bool TickUntil(const std::function<bool()>& condition)
    {
        return PumpUntil([&] {
            Tick();
            return condition();
        });
    }
    // A player whose program ended without a word: its connection resets.
    void Crash(Player& player)
    {
        player.client.Connection().Close();
        player.client.SetFlow(nullptr);
    }
};

TEST_P(DedicatedServerTest, RoundsStartWhenEverybodyIsReadyAndFollowEachOther)
{
    Rules([](SDedicatedRules& r) {
        r.minPlayers = 2;
        r.resultsMs = 0;
        r.roundSeconds = 2;
    });
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(alice.client.SendReady(true));
        ASSERT_TRUE(PumpUntil([&] { return bob.client.IsReady(alice.client.GetOwnId()); }));
        // One of two is not enough.
        Tick();
        Flush(alice, bob, "one ready " + std::to_string(round));
        EXPECT_EQ(server_.Phase(), CBrassyServer::PHASE_LOBBY);
        EXPECT_FALSE(alice.client.RoundRunning());

        ASSERT_TRUE(bob.client.SendReady(true));
        ASSERT_TRUE(TickUntil([&] { return alice.client.RoundRunning() && bob.client.RoundRunning(); }));
        EXPECT_EQ(server_.Phase(), CBrassyServer::PHASE_ROUND);
        EXPECT_EQ(alice.client.Level().m_players[0].score, 0);
        server_.AwardPoints(1, 40 * round);
        // The round's time runs out on the server's clock.
        for (int i = 0; i < 3; ++i)
            server_.ServerTick(1.0f);
        ASSERT_TRUE(PumpUntil([&] { return alice.recorder.results == round && bob.recorder.results == round; }));
        EXPECT_EQ(bob.client.Level().m_players[1].score, 40 * round);
        // After the results everybody is back in the lobby, nobody ready.
        ASSERT_TRUE(TickUntil([&] { return !alice.recorder.Values(UV_BACK_TO_LOBBY).empty() &&
                                           bob.recorder.Values(UV_BACK_TO_LOBBY).size() == static_cast<size_t>(round); }));
        EXPECT_FALSE(bob.client.IsReady(alice.client.GetOwnId()));
        EXPECT_EQ(server_.Phase(), CBrassyServer::PHASE_LOBBY);
        EXPECT_TRUE(alice.client.IsConnected());
        EXPECT_TRUE(bob.client.IsConnected());
    }
}

TEST_P(DedicatedServerTest, TheCountdownStartsTheRoundOnceTheMinimumIsThere)
{
    Rules([](SDedicatedRules& r) {
        r.minPlayers = 2;
        r.countdownMs = 1500;
    });
    Player& alice = Join("Alice");
    Tick();
    Flush(alice, alice, "alone");
    EXPECT_EQ(alice.client.Countdown(), 0);
    Player& bob = Join("Bob");
    ASSERT_TRUE(TickUntil([&] { return bob.client.Countdown() > 0; }));
    EXPECT_LE(bob.client.Countdown(), 2);
    // Nobody said Ready; the countdown's end starts the round all the same.
    ASSERT_TRUE(TickUntil([&] { return alice.client.RoundRunning() && bob.client.RoundRunning(); }));
    EXPECT_NE(alice.client.Level().FindPlayer(1), nullptr);
}

// Bob's program dies mid-round. His seat waits: Alice reads that he lost the
// connection, a stranger calling himself Bob is turned away, and Bob with
// his token gets his figure, score, lives, frags and team back.
TEST_P(DedicatedServerTest, ADroppedPlayerGetsTheSeatBackWithTheTokenAndNobodyElseDoes)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    ChooseSettings([](SGameSettings& s) { s.gameMode = MODE_DEATHMATCH; });
    StartGame();
    const std::string token = bob.client.SeatToken();
    ASSERT_FALSE(token.empty());
    server_.AwardPoints(1, 120);
    server_.Level().m_players[1].lives = 2;
    server_.Level().m_players[1].frags = 1;
    ASSERT_TRUE(PumpUntil([&] { return alice.client.Level().m_players[1].score == 120; }));

    Crash(bob);
    ASSERT_TRUE(PumpUntil([&] { return alice.recorder.HasText("Bob lost the connection."); }));
    // The figure waits on every machine, nobody's to steer, and the round
    // goes on.
    alice.client.Level().Update(0.01f);
    server_.ServerTick(0.01f);
    ASSERT_NE(alice.client.Level().FindPlayer(1), nullptr);
    EXPECT_TRUE(alice.client.Level().FindPlayer(1)->m_serverControlled);
    EXPECT_FALSE(alice.client.PlayerLeft(1));
    EXPECT_NE(server_.Level().FindPlayer(1), nullptr);
    EXPECT_EQ(server_.Phase(), CBrassyServer::PHASE_ROUND);
    EXPECT_EQ(server_.Level().m_players[1].lives, 2);

    Player stranger;
    EXPECT_FALSE(TryJoin(stranger, "Bob"));
    EXPECT_EQ(stranger.client.RefusalReason(), CBrassyServer::kSeatKeptText);
    Player wrongToken;
    wrongToken.client.SetJoinSecrets("0123456789abcdef0123456789abcdef", "");
    EXPECT_FALSE(TryJoin(wrongToken, "Bob"));
    Player newcomer;
    EXPECT_FALSE(TryJoin(newcomer, "Carol"));
    EXPECT_EQ(newcomer.client.RefusalReason(), CBrassyServer::kRoundRunningText);
    Flush(alice, alice, "after the strangers");
    // Nobody heard of them.
    EXPECT_EQ(alice.client.KnownClients().size(), 1u);

    Player back;
    back.client.SetJoinSecrets(token, "");
    ASSERT_TRUE(TryJoin(back, "Bob"));
    ASSERT_TRUE(PumpUntil([&] { return back.client.RoundRunning() && alice.recorder.HasText("Bob is back."); }));
    EXPECT_TRUE(back.recorder.HasText("Bob is back."));
    CLevel& mine = back.client.Level();
    EXPECT_EQ(back.client.OwnPlayerIndex(), 1);
    ASSERT_NE(mine.FindPlayer(1), nullptr);
    EXPECT_FALSE(mine.FindPlayer(1)->m_serverControlled);
    ASSERT_NE(mine.FindPlayer(0), nullptr);
    EXPECT_EQ(mine.m_players[1].score, 120);
    EXPECT_EQ(mine.m_players[1].lives, 2);
    EXPECT_EQ(mine.m_players[1].frags, 1);
    EXPECT_EQ(mine.m_players[1].team, 1);
    EXPECT_EQ(mine.m_players[0].lives, 3);
    EXPECT_EQ(mine.Width(), 5);
    EXPECT_EQ(back.client.PlayerNames()[0], "Alice");
    EXPECT_EQ(back.client.SeatToken(), token);
    // Alice sees the figure again and it is Bob's to steer.
    alice.client.Level().Update(0.01f);
    ASSERT_NE(alice.client.Level().FindPlayer(1), nullptr);
    EXPECT_FALSE(alice.client.PlayerLeft(1));
    EXPECT_EQ(alice.client.PlayerClient(1), back.client.GetOwnId());
    const int unit = server_.Level().FindPlayer(1)->m_id;
    ASSERT_TRUE(SendValue(back, back.client.GetOwnId(), UV_UNIT_MOVE, unit, brassy::PackMove(4, 0, DIR_DOWN)));
    ASSERT_TRUE(PumpUntil([&] { return !alice.recorder.Values(UV_UNIT_MOVE).empty(); }));
    EXPECT_EQ(server_.ClientRecords().at(back.client.GetOwnId()).score, 120);
}

// Bob's new connection comes while the server still holds his old one,
// which broke without the server noticing: the token replaces it.
TEST_P(DedicatedServerTest, ANewConnectionWithTheTokenReplacesAnOldOneThatHangs)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();
    server_.AwardPoints(1, 60);
    Player again;
    again.client.SetJoinSecrets(bob.client.SeatToken(), "");
    ASSERT_TRUE(TryJoin(again, "Bob"));
    ASSERT_TRUE(PumpUntil([&] { return again.client.RoundRunning() && !bob.client.IsConnected(); }));
    EXPECT_EQ(again.client.OwnPlayerIndex(), 1);
    EXPECT_EQ(again.client.Level().m_players[1].score, 60);
    EXPECT_TRUE(PumpUntil([&] { return alice.recorder.HasText("Bob is back."); }));
    // Without the token the name alone replaces nobody.
    Player stranger;
    EXPECT_FALSE(TryJoin(stranger, "Bob"));
    EXPECT_TRUE(again.client.IsConnected());
}

TEST_P(DedicatedServerTest, AKeptSeatIsGivenUpWhenItsTimeRunsOut)
{
    Rules([](SDedicatedRules& r) { r.seatKeepMs = 200; });
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    StartGame();
    const std::string token = bob.client.SeatToken();
    Crash(bob);
    ASSERT_TRUE(TickUntil([&] { return alice.recorder.HasText("Bob did not come back."); }));
    alice.client.Level().Update(0.01f);
    EXPECT_EQ(alice.client.Level().m_players[1].lives, 0);
    EXPECT_EQ(alice.client.Level().FindPlayer(1), nullptr);
    EXPECT_TRUE(alice.client.PlayerLeft(1));
    Player late;
    late.client.SetJoinSecrets(token, "");
    EXPECT_FALSE(TryJoin(late, "Bob"));
    EXPECT_EQ(late.client.RefusalReason(), CBrassyServer::kRoundRunningText);
}

TEST_P(DedicatedServerTest, APasswordKeepsOutWhoDoesNotKnowIt)
{
    Rules([](SDedicatedRules& r) { r.password = "sesame"; });
    debuglog::Capture log;
    Player none;
    EXPECT_FALSE(TryJoin(none, "Alice"));
    EXPECT_EQ(none.client.RefusalReason(), "Wrong password.");
    Player wrong;
    wrong.client.SetJoinSecrets("", "open up");
    EXPECT_FALSE(TryJoin(wrong, "Mallory"));
    EXPECT_EQ(wrong.client.RefusalReason(), "Wrong password.");
    Player right;
    right.client.SetJoinSecrets("", "sesame");
    EXPECT_TRUE(TryJoin(right, "Bob"));
    // The password is never written anywhere.
    EXPECT_FALSE(log.Contains("sesame"));
    EXPECT_FALSE(log.Contains("open up"));
}

TEST_P(DedicatedServerTest, TheOperatorKicksAndSaysGoodbye)
{
    Player& alice = Join("Alice");
    Player& bob = Join("Bob");
    EXPECT_FALSE(server_.Kick("Nobody"));
    EXPECT_TRUE(server_.Kick("Bob"));
    ASSERT_TRUE(PumpUntil([&] { return !bob.client.IsConnected() && alice.recorder.HasText("Bob left the game."); }));
    EXPECT_TRUE(bob.recorder.HasText("You were removed from the server."));
    EXPECT_EQ(server_.Status().find("Bob"), std::string::npos);
    EXPECT_NE(server_.Status().find("Alice"), std::string::npos);

    server_.SayGoodbye(CBrassyServer::kGoodbyeText);
    EXPECT_FALSE(server_.IsStarted());
    ASSERT_TRUE(PumpUntil([&] { return !alice.client.IsConnected(); }));
    EXPECT_TRUE(alice.recorder.HasText(CBrassyServer::kGoodbyeText));
}

INSTANTIATE_TEST_SUITE_P(Servers, DedicatedServerTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Dedicated"); });

TEST(NetGameMirror, UserValuesNamingUnknownUnitsOrPlayersAreLoggedAndIgnored)
{
    CFakeHost host;
    CBrassyClient client;
    client.Level().SetHost(&host);
    BuildLevel(client.Level(), kLevel);
    struct Case {
        int a, kind, b, c;
        const char* line;
    };
    const Case cases[] = {
        {7, UV_SPAWN_OBJECT, 42, 0, "Received invalid spawn object (42)!"},
        {999, UV_UNIT_DIE, 0, 0, "[Client-1] UV_UNIT_DIE Unit 999 not found!"},
        {999, UV_UNIT_MOVE, 999, 0, "CBrassyClient::OnUserValue Moving Unit 999 not found"},
        {999, UV_PLAYER_RESPAWN, 0, 0, "[Client-1]UV_PLAYER_RESPAWN no Unit found (999)"},
        {3, UV_SET_PLAYER_ID, 2, 5, "UV_SET_PLAYER_ID Player 2 not found"},
        {0, UV_SET_PLAYER_RANKING, 4, 1, "[Client-1] UV_SET_PLAYER_RANKING Player Index wrong (4)"},
        {-1, UV_SET_PLAYER_LIVES, 9, 0, "[Client-1] UV_SET_PLAYER_LIVES Player Index wrong (-1)"},
        {4, UV_SET_PLAYER_LIVES, 9, 0, "[Client-1] UV_SET_PLAYER_LIVES Player Index wrong (4)"},
    };
    for (const Case& c : cases) {
        debuglog::Capture log;
        client.OnUserValue(c.a, c.kind, c.b, c.c);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    // Spawns outside the playfield or for a fifth player place nothing.
    client.OnUserValue(8, UV_SPAWN_OBJECT, UNIT_ZADIZE, brassy::PackSpawn(9, 1, 0, 0));
    client.OnUserValue(9, UV_SPAWN_OBJECT, UNIT_PLAYER, brassy::PackSpawn(1, 1, 0, 7));
    client.OnUserValue(0, UV_SET_PLAYER_SCORE, 100, 6);
    EXPECT_TRUE(client.Level().Units().empty());
    for (const SPlayerRecord& record : client.Level().m_players) {
        EXPECT_EQ(record.score, 0);
        EXPECT_EQ(record.lives, 0);
    }
}

TEST(NetGameMirror, AMonsterLeavesItsEntranceWhereTheServerSendsIt)
{
    CFakeHost host;
    CBrassyClient client;
    client.Level().SetHost(&host);
    BuildLevel(client.Level(), {"#E#", "###", "###"});
    client.OnUserValue(5, UV_SPAWN_OBJECT, UNIT_ZADIZE, brassy::PackSpawn(1, 0, 0, 0));
    auto* monster = static_cast<CEnemy*>(client.Level().FindUnit(5));
    ASSERT_NE(monster, nullptr);
    EXPECT_TRUE(monster->m_serverControlled);
    monster->m_emergeTimer = 0.0f;

    // The entrance does not join the track below, but the server's monster
    // walks out there all the same: so does the mirrored one.
    client.OnUserValue(0, UV_UNIT_MOVE, 5, brassy::PackMove(1, 0, DIR_DOWN));
    EXPECT_GT(monster->m_vy, 0.0f);
    for (int i = 0; i < 20; ++i)
        client.Level().Update(0.05f);
    EXPECT_EQ(monster->m_tileX, 1);
    EXPECT_EQ(monster->m_tileY, 1);
}

}  // namespace
