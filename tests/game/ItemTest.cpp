// Shot notes, pickups, the pickup spawner and the bonus display.

#include "LevelTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Puts a note on the given tile already in flight, as if owner had shot it. The direction becomes
// a velocity, so DIR_RIGHT gives (kSpeed, 0). Points and frags go to the owner's entry in
// m_players.
CShotNote* Shoot(SmallLevel& small, CPlayer* owner, int x, int y, int direction)
{
    auto* note = small.Add<CShotNote>(x, y);
    note->m_owner = owner;
    note->m_vx = static_cast<float>(DirDX(direction)) * CShotNote::kSpeed;
    note->m_vy = static_cast<float>(DirDY(direction)) * CShotNote::kSpeed;
    return note;
}

}  // namespace

TEST(ItemShotNote, KillsEveryMonsterOnItsWayForItsPoints)
{
    const std::pair<int, int> points[] = {{UNIT_ZADIZE, 200}, {UNIT_MADPHONE, 300}, {UNIT_CYMBOMB, 400},
                                          {UNIT_PIANHA, 800}, {UNIT_GUITARO, 600}, {UNIT_TRIEN, 600}};
    for (auto [kind, value] : points) {
        SmallLevel small({"1#####"});
        CPlayer* player = small.AddPlayer(0, 0);
        auto* first = static_cast<CEnemy*>(small.level.AddUnit(CreateMonster(kind), 2, 0));
        // Both monsters have to be past emerging, because a note passes through emerging ones.
        first->m_emergeTimer = 0.0f;
        auto* second = static_cast<CEnemy*>(small.level.AddUnit(CreateMonster(kind), 4, 0));
        second->m_emergeTimer = 0.0f;
        // The 30 steps of 0.02 s below make 0.6 s. That is shorter than the 1.5 s a dying monster
        // stays in the level, so both pointers can still be read afterwards.
        CShotNote* note = Shoot(small, player, 1, 0, DIR_RIGHT);
        // Long enough to cross the corridor wherever the monsters walk.
        for (int i = 0; i < 30; ++i)
            small.level.Update(0.02f);
        EXPECT_TRUE(first->IsDying()) << kind;
        EXPECT_TRUE(second->IsDying()) << kind;
        EXPECT_FALSE(first->m_collidable);
        // The value counts once for each monster: two zadizes give 2 * 200 = 400. The note is not
        // used up by the first hit, or the second monster would survive.
        EXPECT_EQ(small.level.m_players[0].score, 2 * value) << kind;
        EXPECT_FALSE(note->m_removed);
        EXPECT_TRUE(small.host.Played("Monster Hit"));
    }
}

TEST(ItemShotNote, PassesFrozenAndEmergingMonsters)
{
    SmallLevel small({"1###"});
    CPlayer* player = small.AddPlayer(0, 0);
    auto* frozen = small.AddMonster<CZadize>(2, 0);
    small.level.FreezeMonsters();
    // Added after the freeze, and with Add instead of AddMonster, so this one is emerging and not
    // frozen. The 8 steps of 0.02 s make 0.16 s, far less than the five seconds either state
    // lasts.
    auto* emerging = small.Add<CZadize>(3, 0);
    Shoot(small, player, 1, 0, DIR_RIGHT);
    for (int i = 0; i < 8; ++i)
        small.level.Update(0.02f);
    EXPECT_FALSE(frozen->IsDying());
    EXPECT_FALSE(emerging->IsDying());
    EXPECT_EQ(small.level.m_players[0].score, 0);
}

TEST(ItemShotNote, ClearsStarsDestroysTheWandAndTakesTheExtraLife)
{
    SmallLevel small({"1#W#.."});
    CPlayer* player = small.AddPlayer(0, 0);
    small.level.PutStar(1, 0);
    auto* wand = small.Add<CPickup>(2, 0);
    // PickupPlaced is what makes the level know the pickup, so that Wand and ExtraLife can be seen
    // to become null later.
    small.level.PickupPlaced(wand);
    auto* life = small.Add<CPickup>(4, 0);
    // Set before PickupPlaced, because this flag is what tells an extra life from a wand.
    life->m_extraLife = true;
    small.level.PickupPlaced(life);
    CShotNote* note = Shoot(small, player, 0, 0, DIR_RIGHT);
    // Starting a little to the left lines the flight up with the 0.1 s steps: the first passes the
    // star, the second reaches the wand and the third the extra life.
    note->m_x = -10.0f;
    small.level.Update(0.1f);  // passes the star
    EXPECT_FALSE(small.level.Cell(1, 0).flags & CELL_STAR);
    EXPECT_EQ(small.level.m_overlay.Get(1, 0).anim.animation, nullptr);
    small.level.Update(0.1f);  // over the wand
    // Destroying the wand also clears its tile, since a wand is shown by the tile it lies on.
    EXPECT_EQ(small.level.Cell(2, 0).tile, 0);
    EXPECT_EQ(small.level.Wand(), nullptr);
    small.level.Update(0.1f);  // into the extra life
    EXPECT_EQ(small.level.ExtraLife(), nullptr);
    // The unit is only marked as removed in this Update and can still be read. The next Update
    // takes it out of the level, after which life must not be used.
    EXPECT_TRUE(life->m_removed);
    small.level.Update(0.01f);
    EXPECT_TRUE(small.level.CollectUnits(UNIT_PICKUP).empty());
    EXPECT_EQ(small.level.m_players[0].lives, 3);
}

TEST(ItemShotNote, PlayerHitsFollowTeamsAndFriendlyFire)
{
    struct Case {
        const char* what;
        int victimTeam;
        bool friendlyFire;
        bool victimDiving;
        bool hit;
    };
    const Case cases[] = {
        {"other team", 2, false, false, true},
        {"team mate, friendly fire off", 1, false, false, false},
        {"team mate, friendly fire on", 1, true, false, true},
        {"diving victim", 2, false, true, false},
    };
    for (const Case& c : cases) {
        SmallLevel small({"1##2"}, MODE_DEATHMATCH, 2);
        small.level.m_settings.friendlyFire = c.friendlyFire;
        small.level.m_players[0].team = 1;
        small.level.m_players[1].team = c.victimTeam;
        CPlayer* shooter = small.AddPlayer(0, 0, 0);
        CPlayer* victim = small.AddPlayer(2, 0, 1);
        if (c.victimDiving)
            victim->Dive();
        // The victim gets a speed so that stopping on a hit can be seen.
        victim->m_vx = 120.0f;
        // OnCollide is called directly and no time passes, so where the units stand does not
        // decide the outcome.
        CShotNote* note = Shoot(small, shooter, 2, 0, DIR_RIGHT);
        note->OnCollide(*shooter);  // never its own owner
        note->OnCollide(*victim);
        // The second report must not count again: a hit ends with one frag, not two.
        note->OnCollide(*victim);  // the pair is reported twice
        EXPECT_EQ(victim->IsDying(), c.hit) << c.what;
        EXPECT_EQ(small.level.m_players[0].frags, c.hit ? 1 : 0) << c.what;
        EXPECT_FALSE(shooter->IsDying());
        if (c.hit) {
            EXPECT_EQ(victim->m_vx, 0.0f);
        }
    }
}

TEST(ItemPickup, UntakenPickupVanishesAfterSevenSeconds)
{
    SmallLevel small({"#W", ".."});
    auto* wand = small.Add<CPickup>(1, 0);
    small.level.PickupPlaced(wand);
    // The unit itself is not drawn; the level shows the wand through TILE_WAND in the cell.
    EXPECT_FALSE(wand->IsVisible());
    small.level.Update(6.9f);
    EXPECT_EQ(small.level.Cell(1, 0).tile, TILE_WAND);
    // 6.9 + 0.2 = 7.1 s. The tile, the level's pointer and the unit have to go together, or a wand
    // would be shown that nobody can take.
    small.level.Update(0.2f);
    EXPECT_EQ(small.level.Cell(1, 0).tile, 0);
    EXPECT_EQ(small.level.Wand(), nullptr);
    EXPECT_TRUE(small.level.Units().empty());
}

TEST(ItemBonus, RisesAndLeavesAfterSevenSeconds)
{
    SmallLevel small({"##"});
    auto* bonus = small.Add<CBonusDisplay>(1, 0);
    small.level.Update(1.0f);
    // It rises 20 units in one second, and the value is negative because y grows downwards. With
    // the 6.1 s below it reaches 7.1 s and is gone.
    EXPECT_EQ(bonus->m_y, -20.0f);
    EXPECT_FALSE(bonus->m_collidable);
    small.level.Update(6.1f);
    EXPECT_TRUE(small.level.Units().empty());
}

TEST(ItemSpawner, WandAndExtraLifeRules)
{
    struct Case {
        const char* what;
        int mode;
        bool lifeGiven;
        int wandsGiven;
        const char* sequence;  // W wand, L extra life, in order of appearance
    };
    // The preset values decide what is left to give: four wands given leaves no wand, lifeGiven
    // leaves no extra life. In last horn the order is fixed as well, so all four wands come before
    // the L.
    const Case cases[] = {
        {"after four wands the extra life follows, then nothing", MODE_COOPERATIVE, false, 4, "L"},
        {"last horn: extra life only after four wands", MODE_LAST_HORN, false, 0, "WWWWL"},
        {"extra life already given: only wands", MODE_COOPERATIVE, true, 0, "WWWW"},
        {"both given: nothing", MODE_SINGLE, true, 4, ""},
    };
    for (const Case& c : cases) {
        SmallLevel small({"#..", "..."}, c.mode, 1);
        SLevelProbe(small.level).extraLifeGiven = c.lifeGiven;
        SLevelProbe(small.level).wandsGiven = c.wandsGiven;
        std::string seen;
        // The tick limit gives a spawner driven by chance enough tries. Stopping at eight entries
        // ends the loop early if pickups keep coming, since no case expects more than five.
        for (int tick = 0; tick < 400000 && seen.size() < 8; ++tick) {
            small.level.SpawnPickups();
            for (CUnit* unit : small.level.CollectUnits(UNIT_PICKUP)) {
                auto* pickup = static_cast<CPickup*>(unit);
                // The kind is noted before the 7.5 s Update below, which outlasts the pickup's
                // seven seconds and removes the unit.
                seen += pickup->m_extraLife ? 'L' : 'W';
                if (!pickup->m_extraLife) {
                    EXPECT_EQ(small.level.Cell(pickup->m_tileX, pickup->m_tileY).tile, TILE_WAND);
                }
                // Nobody takes it: it goes away.
                small.level.Update(7.5f);
            }
        }
        EXPECT_EQ(seen, c.sequence) << c.what;
        // The fanfare has to be heard exactly in the cases where an extra life appeared.
        EXPECT_EQ(small.host.Played("Extra Life Fanfare"), seen.find('L') != std::string::npos) << c.what;
    }
}

TEST(ItemSpawner, FreshLevelGivesOneExtraLifeAndFourWands)
{
    for (unsigned seed : {3u, 7u}) {
        SmallLevel small({"##.", "..."}, MODE_COOPERATIVE, 1);
        SeedRandom(seed);
        std::string seen;
        for (int tick = 0; tick < 400000 && seen.size() < 8; ++tick) {
            small.level.SpawnPickups();
            for (CUnit* unit : small.level.CollectUnits(UNIT_PICKUP)) {
                seen += static_cast<CPickup*>(unit)->m_extraLife ? 'L' : 'W';
                small.level.Update(7.5f);
            }
        }
        // Here the extra life may come at any point among the wands, so only the totals are
        // compared. Sorting puts L before W.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, "LWWWW");
        EXPECT_TRUE(small.host.Played("Extra Wand Fanfare"));
    }
}
