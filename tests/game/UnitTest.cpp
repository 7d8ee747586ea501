// Tile-to-tile movement, track connections, the level update and collisions.

#include "LevelTestSupport.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

// A unit whose next direction is set by the test; it records every choice.
class CScripted : public CUnit {
public:
    // At 120 pixels a second, half a second covers 60 pixels, one and a half tiles of 40.
    // Collidable is switched on because the collision pass leaves out units without it.
    CScripted() : CUnit(UNIT_ZADIZE, 120.0f) { m_collidable = true; }
    void Update(float dt) override { MoveOnTracks(dt); }
    // Records the arguments before starting a move, so a choice is counted even when m_next is
    // negative and nothing follows.
    void ChooseDirection(int dx, int dy) override
    {
        m_choices.emplace_back(dx, dy);
        if (m_next >= 0)
            StartMove(m_next, false);
        if (!m_keepGoing)
            m_next = -1;
    }
    void OnCollide(CUnit& other) override { m_hits.push_back(&other); }
    int m_next = -1;
    bool m_keepGoing = false;
    std::vector<std::pair<int, int>> m_choices;
    std::vector<CUnit*> m_hits;
};

}  // namespace

// Half a second is worth 60 pixels: 10 bring the unit to the centre at x = 40 and the other 50 go
// downwards, so y ends at 50. Spending the whole step again after the turn would give 60.
TEST(UnitMovement, TurnAtTileCentreUsesOnlyTheTimeLeft)
{
    SmallLevel small({"###", ".#.", ".#."});
    auto* unit = small.Add<CScripted>(0, 0);
    unit->m_x = 30.0f;  // 10 pixels before the centre of tile (1, 0)
    unit->m_vx = 120.0f;
    unit->m_next = DIR_DOWN;
    unit->m_keepGoing = true;
    small.level.Update(0.5f);
    ASSERT_EQ(unit->m_choices.size(), 2u);
    // The arguments are the direction of arrival: still rightwards at the first centre, downwards
    // at the second.
    EXPECT_EQ(unit->m_choices[0], std::make_pair(1, 0));
    EXPECT_EQ(unit->m_choices[1], std::make_pair(0, 1));
    EXPECT_EQ(unit->m_tileX, 1);
    EXPECT_FLOAT_EQ(unit->m_x, 40.0f);
    EXPECT_NEAR(unit->m_y, 50.0f, 1e-3);
    EXPECT_EQ(unit->m_vy, 120.0f);
    EXPECT_EQ(unit->m_direction, DIR_DOWN);
}

TEST(UnitMovement, NeverCoversMoreThanSpeedTimesDt)
{
    SmallLevel small({"########"});
    auto* unit = small.Add<CScripted>(0, 0);
    unit->m_next = DIR_RIGHT;
    unit->m_keepGoing = true;
    unit->StartMove(DIR_RIGHT, false);
    // 1.1 * 120 = 132 pixels, which passes the centres at 40, 80 and 120 and ends 12 pixels beyond
    // the last.
    small.level.Update(1.1f);
    EXPECT_NEAR(unit->m_x, 132.0f, 1e-3);
    EXPECT_EQ(unit->m_tileX, 3);
    // Three tile centres crossed in one frame, each a choice.
    EXPECT_EQ(unit->m_choices.size(), 3u);
}

// Both units would act if time passed: one has a velocity, the other stands on a track with a
// direction waiting. A step of -0.25 taken at face value would carry the moving one to x = -30.
TEST(UnitMovement, ZeroOrNegativeDtMovesAndChoosesNothing)
{
    for (float dt : {0.0f, -0.25f}) {
        SmallLevel small({"####"});
        auto* moving = small.Add<CScripted>(0, 0);
        moving->m_vx = 120.0f;
        auto* standing = small.Add<CScripted>(2, 0);
        standing->m_next = DIR_LEFT;
        small.level.Update(dt);
        EXPECT_EQ(moving->m_x, 0.0f);
        EXPECT_TRUE(moving->m_choices.empty());
        EXPECT_TRUE(standing->m_choices.empty());
        EXPECT_FALSE(standing->IsMoving());
    }
}

// A unit the server steers never chooses on its own: it stops on the tile it
// reached and waits for the server's next move.
TEST(UnitMovement, ServerControlledUnitNeverChoosesAndWaitsAtTheTile)
{
    SmallLevel small({"###"});
    auto* unit = small.Add<CScripted>(0, 0);
    unit->m_serverControlled = true;
    unit->m_next = DIR_RIGHT;
    // This step is worth 60 pixels, and both the track and m_next lead on past tile 1, so stopping
    // there comes from the server flag.
    unit->m_vx = 120.0f;
    small.level.Update(0.5f);
    EXPECT_EQ(unit->m_tileX, 1);
    EXPECT_FALSE(unit->IsMoving());
    EXPECT_TRUE(unit->m_choices.empty());
    small.level.Update(0.5f);
    EXPECT_EQ(unit->m_tileX, 1);
    EXPECT_TRUE(unit->m_choices.empty());
}

TEST(UnitMovement, CanMoveFollowsTracksAndPianhaPassesEverywhere)
{
    // Track: a horizontal corridor with a dead end at the right, over empty tiles.
    SmallLevel small({"....", ".##.", "...."});
    auto* walker = small.Add<CScripted>(1, 1);
    // Shares the walker's tile, so their two rows differ only by class: empty tiles stop CScripted
    // but not CPianha.
    auto* pianha = small.Add<CPianha>(1, 1);
    auto* corner = small.Add<CPianha>(0, 0);
    auto* lost = small.Add<CScripted>(0, 0);
    const struct {
        CUnit* unit;
        bool up, right, down, left;
    } cases[] = {
        {walker, false, true, false, false},  // tile 2: left end
        {pianha, true, true, true, true},
        {corner, false, true, true, false},   // grid edges
        {lost, false, false, false, false},   // empty tile
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.unit->CanMove(DIR_UP), c.up) << c.unit->Kind();
        EXPECT_EQ(c.unit->CanMove(DIR_RIGHT), c.right) << c.unit->Kind();
        EXPECT_EQ(c.unit->CanMove(DIR_DOWN), c.down) << c.unit->Kind();
        EXPECT_EQ(c.unit->CanMove(DIR_LEFT), c.left) << c.unit->Kind();
    }
}

TEST(UnitMovement, StartMoveTurnsOnTheSpotWhenBlockedAndRefusesAuthoritativeRemoves)
{
    SmallLevel small({"###"});
    auto* unit = small.Add<CScripted>(0, 0);
    // There is no tile above row 0. The refused move still turns the unit to face up, so a false
    // result does not mean that nothing changed.
    EXPECT_FALSE(unit->StartMove(DIR_UP, false));
    EXPECT_EQ(unit->m_direction, DIR_UP);
    EXPECT_FALSE(unit->IsMoving());
    EXPECT_TRUE(unit->StartMove(DIR_UP, true));  // forced
    EXPECT_EQ(unit->m_vy, -120.0f);

    unit->m_authoritative = true;
    debuglog::Capture log;
    // The track does lead right, so the refusal comes from the move already under way.
    EXPECT_FALSE(unit->StartMove(DIR_RIGHT, false));
    EXPECT_TRUE(log.Contains("Already moving!"));
    EXPECT_EQ(unit->m_vy, -120.0f);
}

// Touching means less than 30 pixels apart: a and b at 29 meet, b and far at exactly 30 do not. A
// pair is met once from each side and each meeting tells both units, hence two entries per list.
TEST(UnitCollision, TouchingPairIsReportedTwiceEachWay)
{
    SmallLevel small({"####"});
    auto* a = small.Add<CScripted>(0, 0);
    auto* b = small.Add<CScripted>(1, 0);
    b->m_x = a->m_x + 29.0f;
    auto* far = small.Add<CScripted>(2, 0);
    far->m_x = b->m_x + 30.0f;
    small.level.CheckCollisions();
    EXPECT_EQ(a->m_hits, (std::vector<CUnit*>{b, b}));
    EXPECT_EQ(b->m_hits, (std::vector<CUnit*>{a, a}));
    EXPECT_TRUE(far->m_hits.empty());
}

TEST(UnitCollision, ManyUnitsMeetExactlyTheirNeighboursInListOrder)
{
    // 400 units scattered over a few tiles, on both sides of tile borders
    // and off the level's left and top edges: every pair closer than 30
    // pixels meets, twice, in the order of the unit list, as when every
    // unit is tested against every other.
    SmallLevel small({"####", "####"});
    std::vector<CScripted*> units;
    // A fixed seed repeats the run, but rand differs between C libraries, so the expected hits are
    // computed below and not written out.
    std::srand(7);
    for (int i = 0; i < 400; ++i) {
        auto* u = small.Add<CScripted>(0, 0);
        // The fractions make the cut to whole pixels matter: -0.5 and 0.5 both become 0.
        u->m_x = static_cast<float>(std::rand() % 200 - 40) + 0.5f;
        u->m_y = static_cast<float>(std::rand() % 120 - 40) + 0.25f;
        units.push_back(u);
    }
    // Visiting each ordered pair and telling both sides fixes the order too. With units 0, 1 and 2
    // all in reach of each other, unit 0 hears of 1, 2, 1, 2 and unit 1 of 0, 0, 2, 2.
    std::map<CUnit*, std::vector<CUnit*>> expected;
    for (CScripted* a : units)
        for (CScripted* b : units)
            if (a != b && std::abs(static_cast<int>(a->m_x) - static_cast<int>(b->m_x)) < 30 &&
                std::abs(static_cast<int>(a->m_y) - static_cast<int>(b->m_y)) < 30) {
                expected[a].push_back(b);
                expected[b].push_back(a);
            }
    small.level.CheckCollisions();
    size_t meetings = 0;
    for (CScripted* u : units) {
        EXPECT_EQ(u->m_hits, expected[u]);
        meetings += u->m_hits.size();
    }
    // Without enough meetings the comparison above could pass on empty lists.
    EXPECT_GT(meetings, 1000u);
}

TEST(UnitCollision, SkipsUnitsThatCannotCollide)
{
    struct Case {
        const char* what;
        void (*prepare)(CUnit&);
    };
    const Case cases[] = {
        {"not collidable", [](CUnit& u) { u.m_collidable = false; }},
        {"inactive", [](CUnit& u) { u.m_active = false; }},
        {"removed", [](CUnit& u) { u.m_removed = true; }},
        {"server controlled with id",
         [](CUnit& u) {
             u.m_serverControlled = true;
             u.m_id = 5;
         }},
    };
    // Both units stand on the same spot, so only the state set by prepare keeps them from meeting.
    // Only b is changed, yet a must hear nothing either.
    for (const Case& c : cases) {
        SmallLevel small({"##"});
        auto* a = small.Add<CScripted>(0, 0);
        auto* b = small.Add<CScripted>(0, 0);
        c.prepare(*b);
        debuglog::Capture log;
        small.level.CheckCollisions();
        EXPECT_TRUE(a->m_hits.empty()) << c.what;
        EXPECT_TRUE(b->m_hits.empty()) << c.what;
        if (b->m_id == 5) {
            EXPECT_TRUE(log.Contains("Don't check controlled unit 5"));
        }
    }
}

TEST(UnitCollision, NoCollisionFlagSkipsThePass)
{
    SmallLevel small({"##"});
    small.level.SetNoCollision(true);
    auto* a = small.Add<CScripted>(0, 0);
    small.Add<CScripted>(0, 0);
    small.level.Update(0.01f);
    EXPECT_TRUE(a->m_hits.empty());
}

// Three units go in and only the player stays. The note moves from -99 to -104 and leaves play,
// which takes the counter from 2 to 1, and the bonus has less lifetime than the step of 0.01.
TEST(UnitLevel, RemovedUnitsAreDeletedAndShotNotesLeavePlay)
{
    SmallLevel small({"#n#"});
    SLevelProbe(small.level).notesInPlay = 2;
    auto* note = small.Add<CShotNote>(0, 0);
    note->m_x = -99.0f;
    note->m_vx = -500.0f;
    auto* bonus = small.Add<CBonusDisplay>(1, 0);
    bonus->m_lifetime = 0.001f;
    small.AddPlayer(2, 0);
    small.level.Update(0.01f);
    EXPECT_EQ(small.level.Units().size(), 1u);
    EXPECT_EQ(small.level.NotesInPlay(), 1);
    EXPECT_FLOAT_EQ(small.level.Elapsed(), 0.01f);
}

TEST(UnitFactory, CreateUnitMakesEveryKind)
{
    // The range runs past both ends on purpose: -1, 0 and 12 must give no unit.
    for (int kind = -1; kind <= 12; ++kind) {
        std::unique_ptr<CUnit> unit = CreateUnit(kind);
        if (kind < 1 || kind > 11) {
            EXPECT_EQ(unit, nullptr) << kind;
            continue;
        }
        ASSERT_NE(unit, nullptr) << kind;
        EXPECT_EQ(unit->Kind(), kind);
    }
    auto player = CreateUnit(UNIT_PLAYER);
    EXPECT_EQ(static_cast<CPlayer&>(*player).m_keySet, 0);
    EXPECT_EQ(static_cast<CPlayer&>(*player).m_playerIndex, -1);
    // Kinds 9 and 11 have no row, so their speed is left open here.
    const std::pair<int, float> speeds[] = {{1, 120}, {2, 500}, {3, 90}, {4, 140}, {5, 110},
                                            {6, 120}, {7, 60},  {8, 140}, {10, 130}};
    for (auto [kind, speed] : speeds)
        EXPECT_EQ(CreateUnit(kind)->m_speed, speed) << kind;
}
