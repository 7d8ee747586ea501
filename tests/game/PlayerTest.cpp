// The player figure: keys, shooting, stars, pickups, dives, eating frozen
// monsters, dying and the respawn rules of each game mode.

#include "LevelTestSupport.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

// Checks the player figure by holding keys on the fake host, advancing the level by fixed time
// steps, and reading position, animation, score, sounds and log lines. Tiles are 40 pixels wide
// and the figure runs at 120 pixels a second, which the expected positions follow. Collision tests
// call OnCollide directly and so do not depend on movement. The dying and respawn tests step
// through the sequence from StartDying to the update that brings the figure back, so the order and
// size of their steps matter.
TEST(PlayerKeys, LeftWinsOverUpAtAJunctionAndUpChangesNothingWhileMoving)
{
    SmallLevel small({".#.", "#1#", ".#."});
    CPlayer* player = small.AddPlayer(1, 1);
    small.host.Hold(0, PLAYER_KEY_LEFT);
    small.host.Hold(0, PLAYER_KEY_UP);
    small.level.Update(0.1f);
    EXPECT_EQ(player->m_direction, DIR_LEFT);
    EXPECT_EQ(player->m_vx, -120.0f);
    EXPECT_EQ(player->m_vy, 0.0f);
    // The first update only set the direction and speed. This one moves 0.1 * 120 = 12 pixels,
    // from 40 to 28, and the up key that is still held leaves y alone.
    small.level.Update(0.1f);
    EXPECT_NEAR(player->m_x, 28.0f, 1e-3);
    EXPECT_EQ(player->m_y, 40.0f);
    EXPECT_EQ(small.AnimName(*player), "Player Left");
}

TEST(PlayerKeys, OppositeKeyTurnsBackTowardsTheTileItLeft)
{
    SmallLevel small({"####"});
    CPlayer* player = small.AddPlayer(1, 0);
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    small.level.Update(0.1f);  // starts
    small.level.Update(0.1f);  // 12 pixels on
    EXPECT_NEAR(player->m_x, 52.0f, 1e-3);
    small.host.ReleaseAll();
    small.host.Hold(0, PLAYER_KEY_LEFT);
    small.level.Update(0.05f);
    EXPECT_EQ(player->m_direction, DIR_LEFT);
    EXPECT_EQ(player->m_vx, -120.0f);
    // After turning between two tiles, the figure counts as coming from tile 2, which it had been
    // heading for. m_tileX becomes 1 when it arrives there.
    EXPECT_EQ(player->m_tileX, 2);
    small.host.ReleaseAll();
    // Half a second is enough for 60 pixels, far more than the distance left. With no key held the
    // figure must stop exactly on the tile and not run past it.
    small.level.Update(0.5f);
    EXPECT_EQ(player->m_x, 40.0f);
    EXPECT_EQ(player->m_tileX, 1);
    EXPECT_FALSE(player->IsMoving());
}

TEST(PlayerKeys, StopsWhereTheTrackEnds)
{
    SmallLevel small({"1#."});
    CPlayer* player = small.AddPlayer(0, 0);
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    // Two seconds would carry the figure 240 pixels, but the track ends at tile 1, so it rests at
    // x 40 with the key still held.
    for (int i = 0; i < 20; ++i)
        small.level.Update(0.1f);
    EXPECT_EQ(player->m_tileX, 1);
    EXPECT_EQ(player->m_x, 40.0f);
}

TEST(PlayerShoot, NoteNextToTheFigureFliesOffAndScores)
{
    SmallLevel small({"1n##"});
    // The count is set by hand to match the one note in the rows, so that its return to 0 can be
    // checked at the end.
    SLevelProbe(small.level).notesInPlay = 1;
    CPlayer* player = small.AddPlayer(0, 0);
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    // A very short step: the note is shot as soon as the figure sets off towards it, not when the
    // figure reaches its tile.
    small.level.Update(0.01f);
    auto notes = small.level.CollectUnits(UNIT_SHOT_NOTE);
    ASSERT_EQ(notes.size(), 1u);
    auto* note = static_cast<CShotNote*>(notes[0]);
    EXPECT_EQ(note->m_owner, player);
    EXPECT_EQ(note->m_tileX, 1);
    EXPECT_EQ(note->m_vx, 500.0f);
    EXPECT_EQ(small.level.m_players[0].score, 20);
    EXPECT_FALSE(small.level.Cell(1, 0).flags & CELL_NOTE);
    // The note is taken off the tile with a chime, then shot.
    EXPECT_EQ(small.host.m_sounds, (std::vector<std::string>{"Collect Note", "Shoot Note"}));
    EXPECT_GE(small.host.m_lastFrequency, 10000);
    EXPECT_LT(small.host.m_lastFrequency, 14000);
    // Shooting does not hold the figure up; it starts running in the same update.
    EXPECT_EQ(player->m_vx, 120.0f);
    // The note counts as in play until it has left the area.
    EXPECT_EQ(small.level.NotesInPlay(), 1);
    small.host.ReleaseAll();
    // Two seconds at 500 pixels a second carry the note far beyond the 160-pixel level, where it
    // is removed and taken off the count.
    for (int i = 0; i < 20; ++i)
        small.level.Update(0.1f);
    EXPECT_TRUE(small.level.CollectUnits(UNIT_SHOT_NOTE).empty());
    EXPECT_EQ(small.level.NotesInPlay(), 0);
}

TEST(PlayerShoot, ImpossibleWhileDiving)
{
    SmallLevel small({"1n##"});
    CPlayer* player = small.AddPlayer(0, 0);
    player->Dive();
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    small.level.Update(0.01f);
    EXPECT_TRUE(small.level.CollectUnits(UNIT_SHOT_NOTE).empty());
    // A diving figure passes under the note: it still starts moving, but the note keeps its flag
    // and nothing is scored or played.
    EXPECT_TRUE(small.level.Cell(1, 0).flags & CELL_NOTE);
    EXPECT_EQ(small.level.m_players[0].score, 0);
    EXPECT_FALSE(small.host.Played("Collect Note"));
    EXPECT_FALSE(small.host.Played("Shoot Note"));
    EXPECT_EQ(player->m_vx, 120.0f);
    EXPECT_EQ(small.AnimName(*player), "Player Dive Right");
}

TEST(PlayerStar, KeyOnAStarKillsUnlessDiving)
{
    for (bool diving : {false, true}) {
        // The star flag set from the row text is enough here; standing on it is harmless until a
        // direction key is used.
        SmallLevel small({"s##"});
        CPlayer* player = small.AddPlayer(0, 0);
        if (diving)
            player->Dive();
        small.host.Hold(0, PLAYER_KEY_RIGHT);
        debuglog::Capture log;
        small.level.Update(0.01f);
        EXPECT_EQ(player->IsDying(), !diving);
        EXPECT_EQ(log.Contains("Dying from star"), !diving);
        EXPECT_EQ(player->IsMoving(), diving);
    }
}

TEST(PlayerDive, DiveKeyMakesTheFigureUntouchableForOneSecond)
{
    SmallLevel small({"1##"});
    CPlayer* player = small.AddPlayer(0, 0);
    // The fake host forgets a press once it has been asked for, so the later updates do not start
    // a second dive.
    small.host.Press(0, PLAYER_KEY_DIVE);
    small.level.Update(0.01f);
    EXPECT_TRUE(player->IsDiving());
    EXPECT_FALSE(player->m_collidable);
    EXPECT_EQ(small.AnimName(*player), "Player Dive Up");
    EXPECT_TRUE(small.host.Played("Player Dive"));
    small.level.Update(0.5f);
    EXPECT_TRUE(player->IsDiving());
    // The dive has now lasted its full second; after the previous step, at about half that time,
    // it was still on.
    small.level.Update(0.5f);
    EXPECT_FALSE(player->IsDiving());
    EXPECT_TRUE(player->m_collidable);
    EXPECT_EQ(small.AnimName(*player), "Player Up");
}

TEST(PlayerPickup, ExtraLifeAndMagicWandOnTheTargetTile)
{
    SmallLevel small({"#1W", "#.."});
    CPlayer* player = small.AddPlayer(1, 0);
    auto* life = small.Add<CPickup>(0, 0);
    life->m_extraLife = true;
    // The level keeps its own pointer to the extra life and the wand, and a pickup has to be
    // announced to it. The checks below expect that pointer to be null again after collection.
    small.level.PickupPlaced(life);
    auto* wand = small.Add<CPickup>(2, 0);
    small.level.PickupPlaced(wand);
    auto* monster = small.AddMonster<CZadize>(0, 1);

    small.host.Hold(0, PLAYER_KEY_LEFT);
    // The pickup is taken when the figure sets off for its tile, as 0.01 s is far too short to get
    // there. Lives go from 3 to 4, and the wand stays.
    small.level.Update(0.01f);
    EXPECT_EQ(small.level.m_players[0].lives, 4);
    EXPECT_EQ(small.level.ExtraLife(), nullptr);
    EXPECT_EQ(small.level.CollectUnits(UNIT_PICKUP).size(), 1u);

    // Puts the figure back on the middle tile, since it has already started towards the left one.
    player->Place(1, 0);
    small.host.ReleaseAll();
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    small.level.Update(0.01f);
    EXPECT_TRUE(monster->IsFrozen());
    // Taking the wand freezes the monster and also clears the wand tile itself.
    EXPECT_EQ(small.level.Cell(2, 0).tile, 0);
    EXPECT_EQ(small.level.Wand(), nullptr);
    EXPECT_TRUE(small.level.CollectUnits(UNIT_PICKUP).empty());
    EXPECT_TRUE(small.host.Played("Freeze"));
}

TEST(PlayerEat, BonusDoublesWithinOneFreezeAndShowsUpTo1600)
{
    SmallLevel small({"1####"});
    CPlayer* player = small.AddPlayer(0, 0);
    std::vector<CEnemy*> monsters;
    for (int i = 0; i < 5; ++i)
        monsters.push_back(small.AddMonster<CZadize>(1 + i % 4, 0));
    small.level.FreezeMonsters();
    const struct {
        int score;
        const char* animation;
    } expected[] = {{200, "Bonus200"}, {600, "Bonus400"}, {1400, "Bonus800"}, {3000, "Bonus1600"},
                    {6200, "Bonus1600"}};
    for (int i = 0; i < 5; ++i) {
        player->OnCollide(*monsters[i]);
        EXPECT_TRUE(monsters[i]->m_removed);
        EXPECT_EQ(small.level.m_players[0].score, expected[i].score);
        auto shown = small.level.CollectUnits(UNIT_BONUS);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(small.AnimName(*shown.back()), expected[i].animation);
        EXPECT_EQ(shown.back()->m_x, monsters[i]->m_x);
        // The bonus picture appears where the monster was and drifts upwards, as y grows
        // downwards.
        EXPECT_EQ(shown.back()->m_vy, -20.0f);
    }
    // A later freeze starts again at 200.
    auto* late = small.AddMonster<CTrien>(2, 0);
    small.level.FreezeMonsters();
    player->OnCollide(*late);
    // 6200 + 200: the doubling belongs to one freeze and does not carry over into the next.
    EXPECT_EQ(small.level.m_players[0].score, 6400);
}

TEST(PlayerDeath, MonstersAndWavesKillButFrozenGuitaroIsNotEaten)
{
    struct Case {
        const char* what;
        int kind;
        bool frozen;
        const char* log;
    };
    const Case cases[] = {
        {"walking monster", UNIT_TRIEN, false, "Dying from monster collission"},
        {"frozen guitaro", UNIT_GUITARO, true, "Dying from monster collission"},
        {"sonic wave", UNIT_SONIC_WAVE, false, "Dying from sonic wave"},
    };
    for (const Case& c : cases) {
        SmallLevel small({"1#"});
        CPlayer* player = small.AddPlayer(0, 0);
        CUnit* other = small.level.AddUnit(CreateUnit(c.kind), 1, 0);
        // Freezing has to come before the collision. It makes other monsters edible, but the
        // guitaro must still kill and must not be removed.
        if (c.frozen)
            small.level.FreezeMonsters();
        debuglog::Capture log;
        player->OnCollide(*other);
        EXPECT_TRUE(player->IsDying()) << c.what;
        EXPECT_TRUE(log.Contains(c.log)) << c.what;
        EXPECT_FALSE(other->m_removed) << c.what;
        // The log is emptied so that any line from the second collision would show. A figure that
        // is already dying ignores further hits.
        log.Reset();
        player->OnCollide(*other);  // the second report of the pair
        EXPECT_TRUE(log.Lines().empty()) << c.what;
    }
}

TEST(PlayerDeath, DyingSpinsThenShowsTheDieAnimationThenLiesDead)
{
    SmallLevel small({"1#"});
    CPlayer* player = small.AddPlayer(0, 0);
    player->StartDying();
    small.level.Update(0.12f);  // floor(0.12 * 20) mod 4 = 2
    EXPECT_EQ(player->m_direction, DIR_DOWN);
    EXPECT_EQ(small.AnimName(*player), "Player Down");
    // 1.02 s in total. The spin ends after one second and the die animation starts there, which
    // leaves it at 0.02 s.
    small.level.Update(0.9f);
    EXPECT_EQ(small.AnimName(*player), "Player Die");
    EXPECT_NEAR(player->Anim().time, 0.02f, 1e-4);
    EXPECT_TRUE(player->IsDying());
    // At 1.52 s the die animation is over. The figure is then dead and inactive, and no longer
    // counts as dying.
    small.level.Update(0.5f);
    EXPECT_TRUE(player->IsDead());
    EXPECT_FALSE(player->m_active);
    EXPECT_FALSE(player->IsDying());
}

TEST(PlayerRespawn, DecisionPerGameMode)
{
    // One death and its expected outcome. Lives are used up in single player and cooperative mode,
    // and in deathmatch only without a frag limit. The last mode neither takes a life nor brings
    // the figure back.
    struct Case {
        int mode;
        int fragLimit;
        int livesBefore;
        int livesAfter;
        bool respawns;
        const char* log;
    };
    const Case cases[] = {
        {MODE_SINGLE, 0, 3, 2, true, "Single player, auto respawn"},
        {MODE_SINGLE, 0, 1, 0, false, "Ending game, no more lives"},
        {MODE_COOPERATIVE, 0, 3, 2, true, "need respawn 1 (OS 0)"},
        {MODE_COOPERATIVE, 0, 1, 0, false, "No lives, no respawn"},
        {MODE_DEATHMATCH, 5, 1, 1, true, "need respawn 1 (OS 0)"},
        {MODE_DEATHMATCH, 0, 1, 0, false, "No lives, no respawn"},
        {MODE_LAST_HORN, 0, 3, 3, false, "need respawn 0 (OS 0)"},
    };
    for (const Case& c : cases) {
        // Two start points for the first player, at (1, 0) and (0, 2), with the figure placed away
        // from both, so its position after death shows which one was chosen.
        SmallLevel small({"#1##", "s..#", "1###"}, c.mode, 2);
        small.level.m_settings.fragLimit = c.fragLimit;
        small.level.m_players[0].lives = c.livesBefore;
        small.level.PutStar(0, 1);
        CPlayer* player = small.AddPlayer(3, 0);
        SLevelProbe(small.level).elapsed = 10.0f;
        player->StartDying();
        debuglog::Capture log;
        // The first step finishes dying and the second waits out the time lying dead. They are
        // separate updates because the wait begins only once the figure is dead.
        small.level.Update(1.5f);
        small.level.Update(3.0f);
        EXPECT_TRUE(log.Contains("Dead long enough (0)")) << c.mode;
        EXPECT_TRUE(log.Contains(c.log)) << c.mode << " " << c.livesBefore;
        EXPECT_EQ(small.level.m_players[0].lives, c.livesAfter) << c.mode;
        EXPECT_EQ(player->m_needsRespawn, c.respawns) << c.mode;
        if (c.mode == MODE_LAST_HORN) {
            // 10 + 1.5 + 3: the time noted is that of the respawn decision, not that of the hit at
            // 10.
            EXPECT_FLOAT_EQ(small.level.m_players[0].timeAtDeath, 14.5f);
        }
        if (c.mode == MODE_SINGLE && c.respawns) {
            // Waiting on the first start point in column order.
            EXPECT_EQ(player->m_tileX, 0);
            EXPECT_EQ(player->m_tileY, 2);
        }
        // The decision above only marks the figure. The respawn itself happens in the following
        // update, and figures without the mark stay inactive.
        small.level.Update(0.01f);
        EXPECT_EQ(player->m_active, c.respawns) << c.mode;
        if (!c.respawns)
            continue;
        EXPECT_TRUE(log.Contains("FindRespawn 0 (Client 0)"));
        EXPECT_EQ(player->m_direction, DIR_UP);
        EXPECT_TRUE(player->m_collidable);
        // Single player resets the level on the way back.
        EXPECT_TRUE(small.level.Cell(player->m_tileX, player->m_tileY).flags & CELL_START_ANY);
        if (c.mode == MODE_SINGLE) {
            EXPECT_TRUE(log.Contains("Reset Level"));
            // The star placed before the death goes away with the reset, which happens in single
            // player and not in the other modes.
            EXPECT_FALSE(small.level.Cell(0, 1).flags & CELL_STAR);
        } else {
            EXPECT_FALSE(log.Contains("Reset Level"));
        }
    }
}

TEST(PlayerRespawn, WaitsWhileNoPointIsFree)
{
    SmallLevel small({"1#"}, MODE_COOPERATIVE, 1);
    CPlayer* player = small.AddPlayer(1, 0);
    // Sets the waiting state by hand, skipping the death sequence.
    player->m_active = false;
    player->m_needsRespawn = true;
    // Blocks the only start point. Cooperative mode matters here, as single player would respawn
    // without looking at it.
    small.AddMonster<CZadize>(0, 0);
    debuglog::Capture log;
    small.level.Update(0.01f);
    EXPECT_TRUE(log.Contains("NeedRespawn, no respawn point 0"));
    // The mark stays set, so the request is not lost and can be served once the point is free.
    EXPECT_TRUE(player->m_needsRespawn);
    EXPECT_FALSE(player->m_active);
}
