// Monsters: which kinds appear per level, emerging, freezing, dying, the
// spawner and each kind's special behaviour.

#include "LevelTestSupport.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

// Each test builds a small level from rows of characters, puts monsters into it by hand or through
// the level's own spawner, and then passes time with Update or calls a single decision method
// directly. SLevelProbe writes level state, such as elapsed time and the alive count, that would
// otherwise take a played game to reach. Where behaviour depends on chance, the test reseeds in a
// loop and checks the set or the number of outcomes. A test that needs a created monster active at
// once sets its m_emergeTimer to 0 first.
TEST(EnemyMake, CandidatesPerLevelNumberAndPianhaCap)
{
    struct Case {
        int level;
        float elapsed;
        int pianhas;
        std::set<int> kinds;
    };
    // The times bracket each change: level 2 gains its second kind between 19 and 21 s, level 3
    // its two extra kinds between 9 and 11 s. The last three rows bracket the pianha cap: one
    // pianha shuts out another on level 9 but not on level 12, where two do.
    const Case cases[] = {
        {1, 100.0f, 0, {UNIT_ZADIZE}},
        {2, 19.0f, 0, {UNIT_ZADIZE}},
        {2, 21.0f, 0, {UNIT_ZADIZE, UNIT_CYMBOMB}},
        {3, 9.0f, 0, {UNIT_ZADIZE}},
        {3, 11.0f, 0, {UNIT_ZADIZE, UNIT_CYMBOMB, UNIT_TRIEN}},
        {4, 0.0f, 0, {UNIT_ZADIZE, UNIT_GUITARO, UNIT_MADPHONE, UNIT_TRIEN, UNIT_CYMBOMB, UNIT_PIANHA}},
        {9, 0.0f, 1, {UNIT_ZADIZE, UNIT_GUITARO, UNIT_MADPHONE, UNIT_TRIEN, UNIT_CYMBOMB}},
        {12, 0.0f, 1, {UNIT_ZADIZE, UNIT_GUITARO, UNIT_MADPHONE, UNIT_TRIEN, UNIT_CYMBOMB, UNIT_PIANHA}},
        {12, 0.0f, 2, {UNIT_ZADIZE, UNIT_GUITARO, UNIT_MADPHONE, UNIT_TRIEN, UNIT_CYMBOMB}},
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        // Many seeds give each allowed kind a chance to be drawn. Comparing the whole set
        // afterwards catches a missing kind as well as an unwanted one.
        for (unsigned seed = 1; seed <= 150; ++seed) {
            SmallLevel small({"E#"});
            small.level.SetLevelNumber(c.level);
            SLevelProbe(small.level).elapsed = c.elapsed;
            // Only the count is raised and no pianha stands in the level, so the cap has to follow
            // the kind count.
            small.level.ChangeKindCount(UNIT_PIANHA, c.pianhas);
            SeedRandom(seed);
            CEnemy* monster = small.level.MakeMonster(0, 0);
            seen.insert(monster->Kind());
            // MakeMonster adds one to what was there before: a pianha made on level 12 with one
            // already counted gives 2, any other kind gives 1.
            EXPECT_EQ(small.level.KindCount(monster->Kind()), (monster->Kind() == UNIT_PIANHA ? c.pianhas : 0) + 1);
            EXPECT_TRUE(monster->IsEmerging());
            EXPECT_EQ(small.AnimName(*monster), "Spawn");
        }
        EXPECT_EQ(seen, c.kinds) << "level " << c.level << " at " << c.elapsed << " s";
    }
}

TEST(EnemySpawner, FillsFreeEntrancesThatJoinTheTrack)
{
    SmallLevel small({"E#.E", "....", "E#.."});
    small.level.SetLevelNumber(1);
    // With room for three monsters and three free entrances, neither limit can be what keeps the
    // third entrance empty.
    SLevelProbe(small.level).maxMonsters = 3;
    SLevelProbe(small.level).freeEntrances = 3;
    // Update is not called, so no time passes: monsters stay on their entrances and the busy flags
    // stay set for the checks below.
    for (int tick = 0; tick < 20000; ++tick)
        small.level.SpawnMonsters();
    // The entrance at (3, 0) has no joining neighbour and stays empty.
    EXPECT_EQ(small.level.MonstersAlive(), 2);
    EXPECT_EQ(small.level.FreeEntrances(), 1);
    EXPECT_TRUE(small.level.Cell(0, 0).flags & CELL_ENTRANCE_BUSY);
    EXPECT_TRUE(small.level.Cell(0, 2).flags & CELL_ENTRANCE_BUSY);
    EXPECT_FALSE(small.level.Cell(3, 0).flags & CELL_ENTRANCE_BUSY);
    for (CUnit* monster : small.level.CollectUnits(UNIT_ZADIZE))
        EXPECT_EQ(small.level.Cell(monster->m_tileX, monster->m_tileY).tile, TILE_ENTRANCE);
}

TEST(EnemySpawner, NothingWithoutEntrancesOrWhenSwitchedOff)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        void (*prepare)(CLevel&);
    };
    // Each row breaks one condition for spawning and leaves the others met. In "no entrances" the
    // counter claims two free ones although no entrance tile exists; in "all out" the alive count
    // equals the maximum although the level holds no unit.
    const Case cases[] = {
        {"no entrances", {"####"}, [](CLevel& l) { SLevelProbe(l).freeEntrances = 2; }},
        {"monsters off", {"E###"}, [](CLevel& l) { l.m_settings.monsters = false; }},
        {"ending", {"E###"}, [](CLevel& l) { SLevelProbe(l).ending = true; }},
        {"server copy", {"E###"}, [](CLevel& l) { l.SetNoCollision(true); }},
        {"all out", {"E###"}, [](CLevel& l) { SLevelProbe(l).monstersAlive = 1; }},
    };
    for (const Case& c : cases) {
        SmallLevel small(c.rows);
        // These values would allow one monster. They are set before prepare runs, so that a case
        // can override them.
        SLevelProbe(small.level).maxMonsters = 1;
        SLevelProbe(small.level).freeEntrances = 1;
        c.prepare(small.level);
        for (int tick = 0; tick < 20000; ++tick)
            small.level.SpawnMonsters();
        EXPECT_TRUE(small.level.Units().empty()) << c.what;
    }
}

TEST(EnemyEmerge, LeavesTheEntranceAfterFiveSecondsOrVanishes)
{
    SmallLevel small({"E#", ".."});
    // The monster is made directly and not by SpawnMonsters, so the test itself marks the entrance
    // busy and counts the monster as alive.
    small.level.Cell(0, 0).flags |= CELL_ENTRANCE_BUSY;
    CEnemy* monster = small.level.MakeMonster(0, 0);
    SLevelProbe(small.level).monstersAlive = 1;
    small.level.Update(4.9f);
    EXPECT_TRUE(monster->IsEmerging());
    EXPECT_FALSE(monster->IsMoving());
    // 4.9 + 0.2 = 5.1 s, just past the five seconds of emerging. The only track lies to the right,
    // so the speed has to show up as positive m_vx.
    small.level.Update(0.2f);
    EXPECT_FALSE(monster->IsEmerging());
    EXPECT_EQ(monster->m_vx, monster->m_speed);
    EXPECT_FALSE(small.level.Cell(0, 0).flags & CELL_ENTRANCE_BUSY);
    EXPECT_EQ(small.level.FreeEntrances(), 1);

    // Here no neighbour joins the entrance. After five seconds the monster cannot leave, so it is
    // removed and both the alive count and its kind count go back to 0.
    SmallLevel closed({"E.", ".."});
    closed.level.MakeMonster(0, 0);
    SLevelProbe(closed.level).monstersAlive = 1;
    // The capture has to exist before the Update that writes the message.
    debuglog::Capture log;
    closed.level.Update(5.0f);
    EXPECT_TRUE(log.Contains("CEnemy::Update Unit removed, couldn't move"));
    EXPECT_TRUE(closed.level.Units().empty());
    EXPECT_EQ(closed.level.MonstersAlive(), 0);
    EXPECT_EQ(closed.level.KindCount(UNIT_ZADIZE), 0);
}

TEST(EnemyFreeze, StandsStillBlinksAndThawsAfterFiveSeconds)
{
    SmallLevel small({"#####"});
    auto* zadize = small.AddMonster<CZadize>(1, 0);
    zadize->SetDirection(DIR_RIGHT);
    zadize->StartMove(DIR_RIGHT, false);
    auto* guitaro = small.AddMonster<CGuitaro>(3, 0);
    guitaro->SetDirection(DIR_LEFT);
    small.level.FreezeMonsters();
    EXPECT_EQ(zadize->m_freezeStamp, 1);
    EXPECT_EQ(small.AnimName(*zadize), "Frozen");
    // The guitaro keeps its walking animation during the freeze, here and at every step below.
    EXPECT_EQ(small.AnimName(*guitaro), "Guitaro Left");
    const float x = zadize->m_x;
    // The steps add up to 5.1 s. With 3.0 s left the remainder of 0.5 is 0, yet the monster still
    // shows as frozen, so blinking belongs to the end of the freeze. There, remainder 0.4 shows
    // the frozen picture and 0.2 the normal one.
    const struct {
        float step;
        const char* shown;
    } steps[] = {
        {2.0f, "Frozen"},          // 3.0 left
        {1.1f, "Frozen"},          // 1.9 left: fmod 0.4
        {0.2f, "Zadize Right"},    // 1.7 left: fmod 0.2
        {0.3f, "Frozen"},          // 1.4 left: fmod 0.4
        {1.5f, "Zadize Right"},    // thawed
    };
    for (const auto& s : steps) {
        small.level.Update(s.step);
        EXPECT_EQ(small.AnimName(*zadize), s.shown);
        EXPECT_EQ(small.AnimName(*guitaro), "Guitaro Left");
    }
    EXPECT_FALSE(zadize->IsFrozen());
    // The position is unchanged even after the Update in which the monster thaws.
    EXPECT_EQ(zadize->m_x, x);
}

TEST(EnemyDying, SpinsUnlessTrienAndIsRemovedAfterOneAndAHalfSeconds)
{
    for (int kind : {UNIT_MADPHONE, UNIT_TRIEN}) {
        SmallLevel small({"###"});
        // The unit is added without MakeMonster, so the emerging timer and both counts are set by
        // hand. The counts start at 1 so that the removal can be seen to bring them to 0.
        auto* monster = static_cast<CEnemy*>(small.level.AddUnit(CreateMonster(kind), 1, 0));
        monster->m_emergeTimer = 0.0f;
        small.level.ChangeKindCount(kind, 1);
        SLevelProbe(small.level).monstersAlive = 1;
        monster->StartDying();
        EXPECT_FALSE(monster->m_collidable);
        small.level.Update(0.12f);
        EXPECT_EQ(monster->m_direction, kind == UNIT_TRIEN ? DIR_UP : DIR_DOWN);
        // 0.12 + 1.3 = 1.42 s keeps the body in the level; another 0.1 s makes 1.52 s and takes it
        // away. The monster pointer must not be used after that.
        small.level.Update(1.3f);
        EXPECT_EQ(small.level.Units().size(), 1u);
        small.level.Update(0.1f);
        EXPECT_TRUE(small.level.Units().empty());
        EXPECT_EQ(small.level.MonstersAlive(), 0);
        EXPECT_EQ(small.level.KindCount(kind), 0);
    }
}

// Counting degrees from right through down, the diagonals settle which sector owns its border:
// (160, 160) at 45 degrees is down and not right, (160, 0) at 315 is right, and (0, 0) at 225 is
// up and not left.
TEST(EnemyMadPhone, SonicWaveSector)
{
    struct Case {
        float px, py;
        int facing;
        bool inside;
    };
    // MadPhone at (80, 80); y grows downwards.
    const Case cases[] = {
        {80, 160, DIR_DOWN, true},  {80, 160, DIR_UP, false},   {160, 80, DIR_RIGHT, true},
        {0, 80, DIR_LEFT, true},    {80, 0, DIR_UP, true},      {0, 80, DIR_RIGHT, false},
        {160, 160, DIR_DOWN, true}, {160, 160, DIR_RIGHT, false}, {160, 0, DIR_RIGHT, true},
        {0, 0, DIR_UP, true},       {0, 0, DIR_LEFT, false},  // 225 degrees opens "up"
    };
    for (const Case& c : cases) {
        // No level is needed, because the answer follows from the phone's own position and
        // direction.
        CMadPhone phone;
        phone.m_x = 80.0f;
        phone.m_y = 80.0f;
        phone.m_direction = c.facing;
        EXPECT_EQ(phone.InSector(c.px, c.py), c.inside) << c.px << "," << c.py << " facing " << c.facing;
    }
}

TEST(EnemyMadPhone, FiresOnlyTowardsAPlayerInFront)
{
    for (int facing : {DIR_DOWN, DIR_UP}) {
        // Firing is left to chance, so waves are added up over all seeds. Facing the player must
        // give at least one, facing away none at all.
        int waves = 0;
        for (unsigned seed = 1; seed <= 30; ++seed) {
            SmallLevel small({"#", "#", "#", "1"});
            auto* phone = small.AddMonster<CMadPhone>(0, 1);
            phone->SetDirection(facing);
            small.AddPlayer(0, 3);
            SeedRandom(seed);
            phone->ChooseDirection(0, 0);
            for (CUnit* wave : small.level.CollectUnits(UNIT_SONIC_WAVE)) {
                ++waves;
                // The player stands two tiles below the phone and y grows downwards, so a wave
                // towards the player has positive speed.
                EXPECT_EQ(wave->m_vy, 130.0f);
                EXPECT_EQ(wave->m_x, phone->m_x);
                EXPECT_EQ(small.AnimName(*wave), "Sonic Wave");
            }
        }
        if (facing == DIR_DOWN)
            EXPECT_GT(waves, 0);
        else
            EXPECT_EQ(waves, 0);
    }
}

TEST(EnemyCymBomb, LaysNotesAndKeepsGoingStraight)
{
    int laid = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SmallLevel small({"####"});
        auto* bomb = small.AddMonster<CCymBomb>(1, 0);
        SeedRandom(seed);
        bomb->ChooseDirection(1, 0);
        // Track lies on both sides of the bomb, yet it must go on to the right for every seed,
        // whether or not it lays a note.
        EXPECT_EQ(bomb->m_vx, 60.0f);
        // A note lives in three places that have to agree: the cell flag, the count of notes in
        // play and the overlay animation.
        if (small.level.Cell(1, 0).flags & CELL_NOTE) {
            ++laid;
            EXPECT_EQ(small.level.NotesInPlay(), 1);
            EXPECT_EQ(small.host.NameOf(small.level.m_overlay.Get(1, 0).anim.animation), "Note");
        } else {
            EXPECT_EQ(small.level.NotesInPlay(), 0);
        }
    }
    EXPECT_GT(laid, 0);
    // Laying a note on every seed would be as wrong as never laying one.
    EXPECT_LT(laid, 30);
}

TEST(EnemyTrien, DropsStarsOnFreeTilesOnly)
{
    int dropped = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SmallLevel small({"#n#"});
        auto* trien = small.AddMonster<CTrien>(0, 0);
        // This one stands on the note's tile, which must never receive a star, whatever the seed.
        auto* onNote = small.AddMonster<CTrien>(1, 0);
        SeedRandom(seed);
        trien->ChooseDirection(0, 0);
        onNote->ChooseDirection(0, 0);
        if (small.level.Cell(0, 0).flags & CELL_STAR)
            ++dropped;
        EXPECT_FALSE(small.level.Cell(1, 0).flags & CELL_STAR);
    }
    EXPECT_GT(dropped, 0);
    // Fewer than 40 in 400 tries keeps stars rarer than one in ten.
    EXPECT_LT(dropped, 40);
}

TEST(EnemyZadize, TurnsIntoGuitaroAfterTwoMinutesOnLaterLevels)
{
    for (int levelNumber : {3, 4}) {
        SmallLevel small({"###"});
        small.level.SetLevelNumber(levelNumber);
        auto* zadize = small.AddMonster<CZadize>(1, 0);
        zadize->SetDirection(DIR_RIGHT);
        // 119.9 + 0.2 = 120.1 s crosses the two minutes within one Update. Level 3 is the last
        // level where nothing happens, level 4 the first where the monster turns.
        zadize->m_age = 119.9f;
        small.level.Update(0.2f);
        const bool turned = levelNumber > 3;
        EXPECT_EQ(small.level.CollectUnits(UNIT_ZADIZE).empty(), turned);
        auto guitaros = small.level.CollectUnits(UNIT_GUITARO);
        ASSERT_EQ(guitaros.size(), turned ? 1u : 0u);
        // The change is a replacement and not a death: the alive count stays 1 while the kind
        // counts move from one kind to the other.
        EXPECT_EQ(small.level.MonstersAlive(), 1);
        if (!turned)
            continue;
        EXPECT_EQ(guitaros[0]->m_tileX, 1);
        EXPECT_EQ(guitaros[0]->m_direction, DIR_RIGHT);
        EXPECT_EQ(small.level.KindCount(UNIT_GUITARO), 1);
        EXPECT_EQ(small.level.KindCount(UNIT_ZADIZE), 0);
        // The new monster carries on from the same tile and direction without emerging again. It
        // is looked up in the level, since the old pointer no longer stands for a unit there.
        EXPECT_FALSE(static_cast<CEnemy*>(guitaros[0])->IsEmerging());
    }
}

TEST(EnemyPianha, CrossesEmptyTilesAndStaysPutWhenBoxedIn)
{
    SmallLevel small({"...", "...", "..."});
    auto* pianha = small.AddMonster<CPianha>(1, 1);
    small.level.Update(0.01f);
    EXPECT_TRUE(pianha->IsMoving());
    // Fifteen seconds of wandering on a 3 x 3 field gives it many chances to run over the edge.
    for (int i = 0; i < 50; ++i)
        small.level.Update(0.3f);
    EXPECT_TRUE(small.level.m_grid.Contains(pianha->m_tileX, pianha->m_tileY));

    // A single tile offers no neighbour to go to, so no seed may start a move.
    SmallLevel box({"."});
    auto* boxed = box.AddMonster<CPianha>(0, 0);
    box.AddPlayer(0, 0);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SeedRandom(seed);
        boxed->ChooseDirection(0, 0);
    }
    EXPECT_FALSE(boxed->IsMoving());
}
