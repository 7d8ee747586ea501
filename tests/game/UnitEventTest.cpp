// What units of a networked level announce through the event sink: the
// server's authoritative units report their decisions, a client's own figure
// reports its moves and asks for dives, and a local game announces nothing.

#include "LevelTestSupport.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

namespace {

// Flattens each announcement to a name and two numbers, so a test can compare content and order in
// one go. Two values share a number where needed: a death is cause * 10 + vanish, and points are
// points * 100000 + newScore, which stays readable while the score is below 100000.
class CRecordingSink : public IUnitEventSink {
public:
    void UnitMoved(const CUnit& unit, int packed) override { Add("move", unit.m_id, packed); }
    void UnitTurned(const CUnit& unit, int packed) override { Add("turn", unit.m_id, packed); }
    void PlayerDiveRequested(int playerIndex) override { Add("dive", playerIndex, 0); }
    void UnitDied(int unitId, int cause, int vanish) override { Add("die", unitId, cause * 10 + vanish); }
    void PointsAwarded(int playerIndex, int points, int newScore) override
    {
        Add("points", playerIndex, points * 100000 + newScore);
    }
    void PlayerLivesChanged(int playerIndex, int lives) override { Add("lives", playerIndex, lives); }
    void PlayerRespawned(const CUnit& unit, int packed) override { Add("respawn", unit.m_id, packed); }
    void UnitSpawned(CUnit& unit) override
    {
        // The sink hands out the id of a new unit, which is why it takes the unit by non-const
        // reference. Counting starts above 100, so the first spawned unit is 101, clear of the ids
        // the tests set by hand.
        unit.m_id = ++m_nextId;
        Add("spawn", unit.m_id, unit.Kind());
    }
    struct Event {
        std::string what;
        int a;
        int b;
        bool operator==(const Event& o) const { return what == o.what && a == o.a && b == o.b; }
    };
    std::vector<Event> m_events;
    int m_nextId = 100;

private:
    void Add(const char* what, int a, int b) { m_events.push_back({what, a, b}); }
};

// Lets a failed comparison print events as readable text, such as die(7, 0), and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const CRecordingSink::Event& e)
{
    return os << e.what << "(" << e.a << ", " << e.b << ")";
}

}  // namespace

TEST(UnitEvents, AuthoritativeUnitsAnnounceMovesKillsAndScores)
{
    SmallLevel small({"1####"}, MODE_COOPERATIVE, 1);
    CRecordingSink sink;
    small.level.SetEventSink(&sink);
    CPlayer* player = small.AddPlayer(0, 0);
    player->m_id = 1;
    player->m_authoritative = true;
    auto* monster = small.AddMonster<CZadize>(3, 0);
    monster->m_id = 7;
    monster->m_authoritative = true;
    EXPECT_TRUE(monster->StartMove(DIR_LEFT, false));
    auto* note = small.Add<CShotNote>(2, 0);
    note->m_owner = player;
    note->m_authoritative = true;
    note->OnCollide(*monster);
    // A move packs the column into bits 24 and up, the row into bits 16 and up and the direction
    // into bits 8 and up, here from (3, 0) to the left. The points for the hit are announced
    // before the death they are given for.
    const std::vector<CRecordingSink::Event> expected = {
        {"move", 7, (3 << 24) | (0 << 16) | (DIR_LEFT << 8)},
        {"points", 0, 200 * 100000 + 200},
        {"die", 7, 0},
    };
    EXPECT_EQ(sink.m_events, expected);
}

TEST(UnitEvents, AuthoritativeFigureReportsDeathLivesAndRespawn)
{
    SmallLevel small({"1#", ".."}, MODE_COOPERATIVE, 1);
    CRecordingSink sink;
    small.level.SetEventSink(&sink);
    CPlayer* player = small.AddPlayer(1, 0);
    player->m_id = 3;
    player->m_authoritative = true;
    auto* monster = small.AddMonster<CGuitaro>(1, 1);
    player->OnCollide(*monster);
    monster->m_removed = true;  // out of the way of the respawn point
    small.level.Update(1.5f);
    small.level.Update(3.0f);
    small.level.Update(0.01f);
    ASSERT_GE(sink.m_events.size(), 3u);
    // The first number differs in meaning: a death names the unit id, 3, while the lives belong to
    // player index 0. The respawn is looked for at the end of the list because other events may
    // come between.
    EXPECT_EQ(sink.m_events[0], (CRecordingSink::Event{"die", 3, 0}));
    EXPECT_EQ(sink.m_events[1], (CRecordingSink::Event{"lives", 0, 2}));
    EXPECT_EQ(sink.m_events.back(), (CRecordingSink::Event{"respawn", 3, (0 << 16) | (0 << 8)}));
}

TEST(UnitEvents, ClientFigureSendsItsMovesAndDivesInsteadOfActingAlone)
{
    SmallLevel small({"1n##"}, MODE_COOPERATIVE, 1);
    small.level.SetNetworkMirror(true);
    CRecordingSink sink;
    small.level.SetEventSink(&sink);
    CPlayer* player = small.AddPlayer(0, 0);
    player->m_id = 4;
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    small.host.Press(0, PLAYER_KEY_DIVE);
    debuglog::Capture log;
    small.level.Update(0.01f);
    // The move is reported and made; the note is left to the server.
    EXPECT_EQ(player->m_vx, 120.0f);
    EXPECT_TRUE(small.level.Cell(1, 0).flags & CELL_NOTE);
    EXPECT_TRUE(small.level.CollectUnits(UNIT_SHOT_NOTE).empty());
    EXPECT_FALSE(player->IsDiving());
    EXPECT_TRUE(log.Contains("Send Dive to server 4"));
    // The dive request carries the player index, 0, although the log line names the unit id, 4.
    // The move comes first because the list is compared in order.
    const std::vector<CRecordingSink::Event> expected = {
        {"move", 4, (0 << 24) | (0 << 16) | (DIR_RIGHT << 8)},
        {"dive", 0, 0},
    };
    EXPECT_EQ(sink.m_events, expected);

    small.host.ReleaseAll();
    small.host.Hold(0, PLAYER_KEY_LEFT);
    small.level.Update(0.05f);
    ASSERT_EQ(sink.m_events.size(), 3u);
    // Reversing under way is announced as a turn, not as a new move. The column in it is already
    // 1, although the figure set out from column 0 just before.
    EXPECT_EQ(sink.m_events[2], (CRecordingSink::Event{"turn", 4, (1 << 24) | (0 << 16) | (DIR_LEFT << 8)}));
}

TEST(UnitEvents, MirroredFiguresWaitForTheServer)
{
    SmallLevel small({"1#"}, MODE_COOPERATIVE, 2);
    small.level.SetNetworkMirror(true);
    CRecordingSink sink;
    small.level.SetEventSink(&sink);
    CPlayer* other = small.AddPlayer(0, 0, 1);
    other->m_serverControlled = true;
    other->m_keySet = 0;  // would read this machine's keys if it were local
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    small.host.Press(0, PLAYER_KEY_DIVE);
    small.level.Update(0.1f);
    EXPECT_FALSE(other->IsMoving());
    EXPECT_FALSE(other->IsDiving());
    other->m_dead = true;
    // Shorter than the update that follows, so the wait runs out within it and the figure reaches
    // the point where a respawn is decided.
    other->m_deadTimer = 0.01f;
    debuglog::Capture log;
    small.level.Update(0.1f);
    EXPECT_TRUE(log.Contains("deny respawn, server bestimmt"));
    EXPECT_FALSE(other->m_needsRespawn);
    EXPECT_TRUE(sink.m_events.empty());
}

TEST(UnitEvents, ZadizeTurningOnTheServerAnnouncesBothUnits)
{
    SmallLevel small({"###"});
    small.level.SetLevelNumber(6);
    CRecordingSink sink;
    small.level.SetEventSink(&sink);
    auto* zadize = small.AddMonster<CZadize>(1, 0);
    zadize->m_id = 9;
    zadize->m_authoritative = true;
    // Together with level number 6 this is enough for the change to happen in a single short
    // update.
    zadize->m_age = 130.0f;
    small.level.Update(0.01f);
    ASSERT_GE(sink.m_events.size(), 2u);
    // The old unit is announced as dead before the new one appears. The 1 is cause 0 with the
    // vanish flag set: 0 * 10 + 1.
    EXPECT_EQ(sink.m_events[0], (CRecordingSink::Event{"die", 9, 1}));
    EXPECT_EQ(sink.m_events[1], (CRecordingSink::Event{"spawn", 101, UNIT_GUITARO}));
    auto guitaros = small.level.CollectUnits(UNIT_GUITARO);
    ASSERT_EQ(guitaros.size(), 1u);
    // The new unit takes over the authority of the old one, so that its own decisions are
    // announced as well.
    EXPECT_TRUE(guitaros[0]->m_authoritative);
}
