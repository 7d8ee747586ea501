// Starting levels, the per-tick checks, the end of a match and the ranking.

#include "LevelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Gives a test its own game directory with a data folder and removes it when the object goes out
// of scope. The directory is named after the running test, so tests in parallel processes do not
// write over each other's levels. It has to be built while a test is running, since
// current_test_info() is null otherwise.
struct LevelFiles {
    std::string dir;
    LevelFiles()
    {
        dir = (std::filesystem::temp_directory_path() /
               ("brassy_rules_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                  .string();
        // Clears what an aborted run may have left under the same name. Stale level files would
        // otherwise be counted by LevelFileCount and change which file a high level number comes
        // round to.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/data");
    }
    ~LevelFiles() { std::filesystem::remove_all(dir); }
    // Saves the rows as file n, so that StartLevel later goes through the real loader. A failed
    // ASSERT_TRUE returns from Write alone: the test is marked as failed, but its body runs on.
    void Write(int n, const std::vector<std::string>& rows)
    {
        CLevel level;
        BuildLevel(level, rows);
        ASSERT_TRUE(level.SaveLevelFile(dir + "/data/level" + std::to_string(n) + ".dat"));
    }
};

}  // namespace

// Three players are in use while the file has start cells for four, so the fourth gets no figure.
// The counts come from the rows: notes at (1, 0), (3, 1) and (2, 2), one entrance at (1, 1).
TEST(RulesStartLevel, CreatesFiguresForPlayersInUseAndCountsNotesAndEntrances)
{
    LevelFiles files;
    files.Write(1, {"1n#2", "#E#n", "3#n4"});
    SmallLevel small({"#"}, MODE_COOPERATIVE, 3);
    small.host.m_dir = files.dir;
    small.Add<CZadize>(0, 0);  // left over from a previous level
    ASSERT_TRUE(small.level.StartLevel(1));
    std::set<int> indexes;
    for (CUnit* unit : small.level.CollectUnits(UNIT_PLAYER)) {
        auto* player = static_cast<CPlayer*>(unit);
        indexes.insert(player->m_playerIndex);
        EXPECT_EQ(player->m_keySet, player->m_playerIndex);
        EXPECT_TRUE(small.level.Cell(unit->m_tileX, unit->m_tileY).flags & StartFlagOf(player->m_playerIndex));
    }
    EXPECT_EQ(indexes, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(small.level.Units().size(), 3u);
    EXPECT_EQ(small.level.NotesInPlay(), 3);
    EXPECT_EQ(small.level.MaxMonsters(), 1);
    EXPECT_EQ(small.level.FreeEntrances(), 1);
    EXPECT_EQ(small.level.LevelNumber(), 1);
    EXPECT_TRUE(small.host.Played("Level Start"));
}

TEST(RulesStartLevel, TheBookkeepingStartsAfreshWhetherTheLevelIsLoadedOrPlayedAsItIs)
{
    // A level started after another has run: the counts are its own, and the
    // extra life and the wands may be given again, also in the editor's
    // play-test, which starts the playfield as it stands.
    const std::vector<std::string> rows = {"1n#n", "#E#n"};
    LevelFiles files;
    files.Write(1, rows);
    for (const bool asIs : {false, true}) {
        SmallLevel small(rows);
        small.host.m_dir = files.dir;
        CLevel& level = small.level;
        SLevelProbe probe(level);
        // The probe writes into the level itself, and the values differ from the expected results.
        // A count that was added to without being reset would show as well: 9 + 3 notes would give
        // 12.
        probe.notesInPlay = 9;
        probe.maxMonsters = 9;
        probe.freeEntrances = 9;
        probe.monstersAlive = 4;
        probe.extraLifeGiven = true;
        probe.wandsGiven = 3;
        probe.elapsed = 50.0f;
        probe.ending = true;
        ASSERT_TRUE(asIs ? level.StartLevelAsIs(2) : level.StartLevel(1)) << asIs;
        EXPECT_EQ(level.NotesInPlay(), 3) << asIs;
        EXPECT_EQ(level.MaxMonsters(), 1) << asIs;
        EXPECT_EQ(level.FreeEntrances(), 1) << asIs;
        EXPECT_EQ(level.MonstersAlive(), 0) << asIs;
        EXPECT_FALSE(level.ExtraLifeGiven()) << asIs;
        EXPECT_EQ(level.WandsGiven(), 0) << asIs;
        EXPECT_EQ(level.Elapsed(), 0.0f) << asIs;
        EXPECT_FALSE(level.IsEnding()) << asIs;
    }
}

TEST(RulesStartLevel, OneFigurePerPlayerOnItsFirstStartCellTheOthersStayRespawnPoints)
{
    // Start flags for players 1 and 2 on nearly every cell of a 64 x 64 level
    // (the editor lets anyone make one); player 1's first cell, in the order
    // the level is scanned (column by column), is (0, 1).
    std::vector<std::string> rows(64, std::string(64, '1'));
    // Row 0 belongs to player 2 except for the note in its corner, so player 2's first cell is (1,
    // 0). Beyond the two first cells, 4031 flags remain for player 1 and 62 for player 2, none of
    // which may add a figure.
    rows[0] = std::string(64, '2');
    rows[0][0] = 'n';
    LevelFiles files;
    files.Write(1, rows);
    SmallLevel small({"#"}, MODE_COOPERATIVE, 2);
    small.host.m_dir = files.dir;
    ASSERT_TRUE(small.level.StartLevel(1));
    ASSERT_EQ(small.level.Units().size(), 2u);
    CPlayer* first = small.level.FindPlayer(0);
    CPlayer* second = small.level.FindPlayer(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::make_pair(first->m_tileX, first->m_tileY), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(second->m_tileX, second->m_tileY), std::make_pair(1, 0));
    // The other flags still serve as respawn points, away from the figures.
    int x = -1, y = -1;
    ASSERT_TRUE(small.level.FindRespawnPoint(0, x, y));
    EXPECT_TRUE(small.level.Cell(x, y).flags & StartFlagOf(0));
    EXPECT_NE(std::make_pair(x, y), std::make_pair(0, 1));
}

TEST(RulesStartLevel, PastTheLastFileCountsOnAndFailsWithoutNotesOrFiles)
{
    LevelFiles files;
    files.Write(1, {"1n#"});
    files.Write(2, {"1#n#"});
    files.Write(3, {"1##"});
    SmallLevel small({"#"});
    small.host.m_dir = files.dir;
    small.level.m_players[0].score = 1234;
    EXPECT_EQ(small.level.LevelFileCount(), 3);
    // Past the last file the files come round again from the first, while the
    // number (and with it the monster mix) keeps counting; the score runs on.
    struct Case {
        int number;
        int width;  // of the file that was loaded: 3 for file 1, 4 for file 2
    } cases[] = {{4, 3}, {5, 4}, {16, 3}, {17, 4}};
    // With three files, the one to load is ((number - 1) % 3) + 1: 16 gives 15 % 3 + 1 = 1, width
    // 3, and 17 gives file 2, width 4. The differing widths tell the files apart.
    for (const Case& c : cases) {
        ASSERT_TRUE(small.level.StartLevel(c.number)) << c.number;
        EXPECT_EQ(small.level.LevelNumber(), c.number);
        EXPECT_EQ(small.level.Width(), c.width) << c.number;
        EXPECT_EQ(small.level.m_players[0].score, 1234);
    }
    // A level without notes cannot be started, nor its turn in a later round.
    EXPECT_FALSE(small.level.StartLevel(3));
    // The refused start leaves no figures from the earlier rounds behind. Level 6 below comes
    // round to file 3 as well: 5 % 3 + 1 = 3.
    EXPECT_TRUE(small.level.Units().empty());
    EXPECT_FALSE(small.level.StartLevel(6));
    // Without a first level nothing can be started.
    std::filesystem::remove(files.dir + "/data/level1.dat");
    // Files 2 and 3 are still there, yet the count is 0, since the numbering has to begin at 1.
    // Level 5 is therefore refused and not mapped to file 2.
    EXPECT_EQ(small.level.LevelFileCount(), 0);
    EXPECT_FALSE(small.level.StartLevel(5));
}

TEST(RulesTick, OutOfLivesEndsTheGameAndCompleteLevelsAreReported)
{
    SmallLevel small({"1n#"}, MODE_COOPERATIVE, 2);
    SLevelProbe(small.level).notesInPlay = 1;
    EXPECT_EQ(small.level.Tick(), ELevelTick::Playing);
    SLevelProbe(small.level).notesInPlay = 0;
    EXPECT_EQ(small.level.Tick(), ELevelTick::LevelComplete);
    // A note is put back so that the lives alone decide the next tick. Completion did not latch:
    // the same level can still go on to Game Over.
    SLevelProbe(small.level).notesInPlay = 1;
    small.level.m_players[0].lives = 0;
    small.level.m_players[1].lives = 0;
    small.level.m_players[2].lives = 5;  // not in use
    EXPECT_EQ(small.level.Tick(), ELevelTick::GameOver);
    EXPECT_TRUE(small.level.IsEnding());
    EXPECT_TRUE(small.host.Played("Game Over"));
    EXPECT_EQ(small.level.Tick(), ELevelTick::Ending);
}

TEST(RulesMatchOver, EachLimitAndMode)
{
    struct Case {
        const char* what;
        int mode;
        int fragLimit;
        int timeLimit;
        float elapsed;
        std::function<void(SmallLevel&)> setup;
        bool over;
    };
    auto teams = [](int f0, int f1, int f2) {
        return [=](SmallLevel& s) {
            s.level.m_players[0].team = 0;
            s.level.m_players[1].team = 0;
            s.level.m_players[2].team = 1;
            s.level.m_players[0].frags = f0;
            s.level.m_players[1].frags = f1;
            s.level.m_players[2].frags = f2;
        };
    };
    // Figures 0 and 1 on the field; figure 1 dead, with or without lives.
    auto deadSecond = [](int lives) {
        // Player 2 is in use but gets no figure, so it does not count as present. What decides the
        // case is whether the dead figure's owner has lives to come back with.
        return [=](SmallLevel& s) {
            s.AddPlayer(0, 0, 0);
            CPlayer* dead = s.AddPlayer(1, 0, 1);
            dead->m_dead = true;
            dead->m_active = false;
            s.level.m_players[1].lives = lives;
        };
    };
    auto standing = [](int alive) {
        return [=](SmallLevel& s) {
            for (int i = 0; i < 3; ++i) {
                CPlayer* p = s.AddPlayer(i, 0, i);
                // With standing(1), figures 1 and 2 begin to die. They stop counting as standing
                // at that moment, before the dying is over.
                if (i >= alive)
                    p->StartDying();
            }
        };
    };
    // A limit of 0 means none, or zero frags and zero time would already end the match. Frags add
    // up per team: 3 + 2 reaches 5 though neither player does, while 2 + 2 stays below. The time
    // limit is in minutes and includes its own moment: 2 * 60 = 120 ends the match, 119 does not.
    const Case cases[] = {
        {"team reaches the frag limit together", MODE_DEATHMATCH, 5, 0, 0, teams(3, 2, 4), true},
        {"no team at the frag limit", MODE_DEATHMATCH, 5, 0, 0, teams(2, 2, 4), false},
        {"deathmatch: dead player with lives still present", MODE_DEATHMATCH, 0, 0, 0, deadSecond(2), false},
        {"deathmatch: dead player without lives gone", MODE_DEATHMATCH, 0, 0, 0, deadSecond(0), true},
        {"time limit not reached", MODE_COOPERATIVE, 0, 2, 119.0f, nullptr, false},
        {"time limit of 2 minutes", MODE_COOPERATIVE, 0, 2, 120.0f, nullptr, true},
        {"last horn: two standing", MODE_LAST_HORN, 0, 0, 0, standing(2), false},
        {"last horn: one standing", MODE_LAST_HORN, 0, 0, 0, standing(1), true},
        {"cooperative: lives left", MODE_COOPERATIVE, 0, 0, 0, nullptr, false},
        {"cooperative: no lives left",
         MODE_COOPERATIVE, 0, 0, 0,
         [](SmallLevel& s) {
             for (auto& r : s.level.m_players)
                 r.lives = 0;
         },
         true},
        {"nobody in use", MODE_COOPERATIVE, 0, 0, 0, [](SmallLevel& s) { s.level.m_settings.players = 0; }, true},
    };
    for (const Case& c : cases) {
        SmallLevel small({"####"}, c.mode, 3);
        small.level.m_settings.fragLimit = c.fragLimit;
        small.level.m_settings.timeLimit = c.timeLimit;
        SLevelProbe(small.level).elapsed = c.elapsed;
        if (c.setup)
            c.setup(small);
        EXPECT_EQ(small.level.MatchOver(), c.over) << c.what;
    }
}

TEST(RulesRanking, EqualKeysShareARankAndTheNextKeyTakesTheNextNumber)
{
    struct Case {
        int mode;
        int scores[4];
        int frags[4];
        float deaths[4];
        int ranks[4];
    };
    // The first row leaves no gap after the tie: 500, 300, 500, 100 give 1, 2, 1, 3. Each mode has
    // its own key, so the equal frags there and the 900 points in the second row do not matter. In
    // the last row a frag is worth one second of survival: 10 + 1, 11 + 0 and 8 + 3 all make 11
    // and share rank 1, and 4 + 0 comes second.
    const Case cases[] = {
        {MODE_COOPERATIVE, {500, 300, 500, 100}, {9, 9, 9, 9}, {}, {1, 2, 1, 3}},
        {MODE_DEATHMATCH, {0, 900, 0, 0}, {2, 0, 5, 2}, {}, {2, 3, 1, 2}},
        {MODE_LAST_HORN, {}, {1, 0, 0, 3}, {10.0f, 11.0f, 4.0f, 8.0f}, {1, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SmallLevel small({"####"}, c.mode, 4);
        for (int i = 0; i < 4; ++i) {
            small.level.m_players[i].score = c.scores[i];
            small.level.m_players[i].frags = c.frags[i];
            small.level.m_players[i].timeAtDeath = c.deaths[i];
        }
        small.level.Ranking(c.mode);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(small.level.m_players[i].rank, c.ranks[i]) << "mode " << c.mode << " player " << i;
    }
}

TEST(RulesRanking, LastFigureStandingRanksFirstAndUnusedRecordsStayUnranked)
{
    SmallLevel small({"####"}, MODE_LAST_HORN, 3);
    // Later than both deaths, so the figure still standing has lasted longest: 30 against 20 and
    // 12.
    SLevelProbe(small.level).elapsed = 30.0f;
    small.level.m_players[0].timeAtDeath = 12.0f;
    small.level.m_players[1].timeAtDeath = 20.0f;
    // A marker: with three players in use, Ranking has to pass over the fourth record and leave
    // its 7.
    small.level.m_players[3].rank = 7;
    small.AddPlayer(2, 0, 2);  // still standing
    small.level.Ranking(MODE_LAST_HORN);
    EXPECT_EQ(small.level.m_players[2].rank, 1);
    EXPECT_EQ(small.level.m_players[1].rank, 2);
    EXPECT_EQ(small.level.m_players[0].rank, 3);
    EXPECT_EQ(small.level.m_players[3].rank, 7);
    small.level.Ranking(MODE_SINGLE);  // single player is not ranked
    EXPECT_EQ(small.level.m_players[2].rank, 1);
}

TEST(RulesPlay, ShootingTheLastNoteCompletesTheLevel)
{
    LevelFiles files;
    files.Write(1, {"1#n", "..n"});
    SmallLevel small({"#"});
    small.host.m_dir = files.dir;
    small.level.StartGame();
    ASSERT_TRUE(small.level.StartLevel(1));
    ASSERT_EQ(small.level.NotesInPlay(), 2);
    CPlayer* player = small.level.FindPlayer(0);
    ASSERT_NE(player, nullptr);
    small.host.Hold(0, PLAYER_KEY_RIGHT);
    float seconds = 0.0f;
    // Walk right to (1, 0), shoot (2, 0); then down is blocked, so turn to the
    // corner and shoot (2, 1) from (2, 0).
    for (; seconds < 2.0f; seconds += 0.0125f) {
        small.level.Update(0.0125f);
        if (player->m_tileX == 2 && !player->IsMoving()) {
            small.host.ReleaseAll();
            small.host.Hold(0, PLAYER_KEY_DOWN);
        }
        // Checked in each step, so completion can neither come before the last note is gone nor be
        // lost afterwards. Unlike GameOver, which gives way to Ending on the next tick,
        // LevelComplete is returned again while no notes are left.
        EXPECT_EQ(small.level.Tick(), small.level.NotesInPlay() > 0 ? ELevelTick::Playing : ELevelTick::LevelComplete);
    }
    EXPECT_EQ(small.level.m_players[0].score, 40);
    EXPECT_EQ(small.level.NotesInPlay(), 0);
    EXPECT_EQ(small.level.Tick(), ELevelTick::LevelComplete);
    EXPECT_TRUE(small.host.Played("Level Complete"));
}
