// The rules that turn the playfield into a game: starting levels, the
// spawners, the end of a level, a game and a match, and the ranking.

#include "game/Enemy.h"
#include "game/Items.h"
#include "game/Level.h"
#include "game/Player.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

// The clamp keeps loops over this count inside the four player records, whatever number the
// settings hold.
int CLevel::PlayersInUse() const { return std::clamp(m_settings.players, 0, 4); }

void CLevel::StartGame() { StartGame(PlayersInUse()); }

// Only the first `records` entries are reset, four at most; the fields not set here, such as the
// team, keep their values.
void CLevel::StartGame(int records)
{
    for (int i = 0; i < records && i < 4; ++i) {
        m_players[i].score = 0;
        m_players[i].lives = 3;
        m_players[i].frags = 0;
        m_players[i].timeAtDeath = 0.0f;
    }
}

bool CLevel::StartLevel(int n) { return StartLevel(n, true); }

// Starts on the grid as it already stands, without reading a level file.
bool CLevel::StartLevelAsIs(int n) { return StartLevel(n, false); }

// The order matters: old units go first, then the counters are zeroed, and only then is the new
// grid counted. Returns false when no level file could be loaded or when the grid holds no notes.
bool CLevel::StartLevel(int n, bool load)
{
    ClearUnits();
    m_levelNumber = n;
    ResetRunState();
    if (load && !LoadLevel(n)) {
        // Past the last level file the files are played from the first again,
        // but the count goes on: the monster mix follows the level number and
        // must not fall back to the first level's easy one.
        const int files = LevelFileCount();
        // With 25 files, level 27 plays file (27 - 1) % 25 + 1 = 2 while m_levelNumber stays 27.
        // If that file fails too, level 1 is the last resort.
        const int again = n > 1 && files > 0 ? (n - 1) % files + 1 : 1;
        if (!LoadLevel(again) && (again == 1 || !LoadLevel(1)))
            return false;
    }
    // One figure per player, on the first of its start cells; the others
    // stay respawn points.
    bool placed[4] = {};
    // The scan runs column by column, so the first start cell is the one with the lowest x, then
    // the lowest y. A player without a start cell gets no figure.
    for (int x = 0; x < m_grid.Width(); ++x)
        for (int y = 0; y < m_grid.Height(); ++y) {
            const SLevelCell& cell = m_grid.Get(x, y);
            for (int p = 0; p < PlayersInUse() && p < 4; ++p)
                if ((cell.flags & StartFlagOf(p)) && !placed[p]) {
                    placed[p] = true;
                    auto player = std::make_unique<CPlayer>();
                    player->m_keySet = p;
                    player->m_playerIndex = p;
                    AddUnit(std::move(player), x, y);
                }
        }
    CountNotesAndEntrances();
    // A level without notes is refused, since Tick would report it complete straight away.
    if (m_notesInPlay <= 0) {
        ClearUnits();
        return false;
    }
    PlaySound("Level Start");
    return true;
}

void CLevel::MonsterCame(int kind)
{
    ChangeKindCount(kind, 1);
    ++m_monstersAlive;
}

void CLevel::MonsterLeft(int kind)
{
    ChangeKindCount(kind, -1);
    --m_monstersAlive;
}

// Fills one of the two slots SpawnPickups looks at, so that no second pickup of the same sort is
// placed while this one lies there.
void CLevel::PickupPlaced(CPickup* pickup)
{
    if (pickup->m_extraLife)
        m_extraLife = pickup;
    else
        m_wand = pickup;
}

// Compares pointers, so a pickup that holds neither slot changes nothing, and no slot keeps
// pointing at a unit that is gone.
void CLevel::ForgetPickup(const CPickup* pickup)
{
    if (m_extraLife == pickup)
        m_extraLife = nullptr;
    if (m_wand == pickup)
        m_wand = nullptr;
}

void CLevel::ResetRunState()
{
    m_notesInPlay = 0;
    m_maxMonsters = 0;
    m_freeEntrances = 0;
    m_monstersAlive = 0;
    m_freezeCounter = 0;
    m_extraLifeGiven = false;
    m_wandsGiven = 0;
    m_elapsed = 0.0f;
    m_ending = false;
}

// Only adds to the counters, so ResetRunState must have run before. Each entrance raises both
// limits: a level with four entrances has at most four spawned monsters alive at a time.
void CLevel::CountNotesAndEntrances()
{
    for (int y = 0; y < m_grid.Height(); ++y)
        for (int x = 0; x < m_grid.Width(); ++x) {
            const SLevelCell& cell = m_grid.Get(x, y);
            if (cell.flags & CELL_NOTE)
                ++m_notesInPlay;
            if (cell.tile == TILE_ENTRANCE) {
                ++m_maxMonsters;
                ++m_freeEntrances;
            }
        }
}

// Spawning comes before the end checks. The checks run in a fixed order, so when the last life and
// the last note go in the same tick, a single or cooperative game reports GameOver and not
// LevelComplete.
ELevelTick CLevel::Tick()
{
    if (m_ending)
        return ELevelTick::Ending;
    SpawnPickups();
    SpawnMonsters();
    const int mode = m_settings.gameMode;
    if (mode == MODE_SINGLE || mode == MODE_COOPERATIVE) {
        int lives = 0;
        for (int i = 0; i < PlayersInUse(); ++i)
            lives += m_players[i].lives;
        if (lives == 0) {
            // Makes every later tick return Ending, so the game over is reported and its sound
            // played only once.
            m_ending = true;
            PlaySound("Game Over");
            return ELevelTick::GameOver;
        }
    }
    if (m_notesInPlay <= 0) {
        PlaySound("Level Complete");
        return ELevelTick::LevelComplete;
    }
    if (MatchOver())
        return ELevelTick::MatchOver;
    return ELevelTick::Playing;
}

bool CLevel::MatchOver() const
{
    const int players = PlayersInUse();
    const int mode = m_settings.gameMode;
    // Frags count per team: with a limit of 10, two team mates with 6 and 4 end the match. While a
    // limit is set, the deathmatch head count below is skipped.
    if (m_settings.fragLimit > 0) {
        std::map<int, int> teamFrags;
        for (int i = 0; i < players; ++i)
            teamFrags[m_players[i].team] += m_players[i].frags;
        for (const auto& [team, frags] : teamFrags)
            if (frags >= m_settings.fragLimit)
                return true;
    } else if (mode == MODE_DEATHMATCH) {
        int present = 0;
        for (CUnit* unit : CollectUnits(UNIT_PLAYER)) {
            auto* player = static_cast<CPlayer*>(unit);
            // A figure that is dying or dead still counts as present while its player has lives
            // left, because it can come back.
            const bool hasLives = player->m_playerIndex >= 0 && player->m_playerIndex < 4 &&
                                  m_players[player->m_playerIndex].lives > 0;
            if (player->IsAlive() || hasLives)
                ++present;
        }
        if (present < 2)
            return true;
    }
    // The limit is in minutes and m_elapsed in seconds: a limit of 5 is reached at about 300.
    if (m_settings.timeLimit > 0 && m_elapsed * (1.0f / 60.0f) >= static_cast<float>(m_settings.timeLimit))
        return true;
    // Here only figures standing right now count; remaining lives do not help a fallen one.
    if (mode == MODE_LAST_HORN) {
        int standing = 0;
        for (CUnit* unit : CollectUnits(UNIT_PLAYER))
            if (static_cast<CPlayer*>(unit)->IsAlive())
                ++standing;
        if (standing < 2)
            return true;
    }
    if (players == 0)
        return true;
    int lives = 0;
    for (int i = 0; i < players; ++i)
        lives += m_players[i].lives;
    return lives == 0;
}

// Gives equal results the same rank and leaves no gap after them: frags of 5, 3, 3 and 1 rank 1,
// 2, 2 and 3. The range check relies on the order of the mode constants.
void CLevel::Ranking(int mode)
{
    if (mode < MODE_COOPERATIVE || mode > MODE_LAST_HORN)
        return;
    const int players = PlayersInUse();
    float keys[4] = {};
    for (int i = 0; i < players; ++i) {
        const SPlayerRecord& record = m_players[i];
        if (mode == MODE_COOPERATIVE) {
            keys[i] = static_cast<float>(record.score);
        } else if (mode == MODE_DEATHMATCH) {
            keys[i] = static_cast<float>(record.frags);
        } else {
            // A figure still standing outlived everybody who fell: it counts
            // as having fallen only now.
            float time = record.timeAtDeath;
            CPlayer* figure = FindPlayer(i);
            if (figure && figure->IsAlive())
                time = m_elapsed;
            // One frag weighs as much as one second survived: falling at 80 with 3 frags gives 83
            // and beats falling at 82 with none.
            keys[i] = time + static_cast<float>(record.frags);
        }
    }
    // Holds each key once, highest first, so a key's distance from the start is the number of
    // better results. The lookup always succeeds because the very same floats were put in.
    std::set<float, std::greater<float>> distinct(keys, keys + players);
    for (int i = 0; i < players; ++i)
        m_players[i].rank = 1 + static_cast<int>(std::distance(distinct.begin(), distinct.find(keys[i])));
}

// --- monsters ---

CEnemy* CLevel::MakeMonster(int tileX, int tileY)
{
    // UNIT_ZADIZE is always possible. Level 2 adds UNIT_CYMBOMB once m_elapsed passes 20; level 3
    // adds UNIT_CYMBOMB and UNIT_TRIEN once it passes 10; level 1 adds nothing.
    std::set<int> candidates{UNIT_ZADIZE};
    const int n = m_levelNumber;
    if (n > 3) {
        candidates.insert({UNIT_CYMBOMB, UNIT_TRIEN, UNIT_MADPHONE, UNIT_GUITARO});
        // The division drops the remainder: levels 4 to 9 allow another only while there is none,
        // levels 10 to 19 while there is at most one.
        if (KindCount(UNIT_PIANHA) <= n / 10)
            candidates.insert(UNIT_PIANHA);
    } else if (n >= 1 && m_elapsed > static_cast<float>((4 - n) * 10)) {
        if (n > 1)
            candidates.insert(UNIT_CYMBOMB);
        if (n > 2)
            candidates.insert(UNIT_TRIEN);
    }
    // The set is ordered by kind number, so the same draw from the same candidates gives the same
    // kind, and each candidate is equally likely.
    auto pick = candidates.begin();
    std::advance(pick, RandomBelow(static_cast<int>(candidates.size())));
    std::unique_ptr<CEnemy> monster = CreateMonster(*pick);
    ++m_kindCount[*pick];
    // Taken before the move, since the unique_ptr is empty once AddUnit has the monster.
    CEnemy* raw = monster.get();
    AddUnit(std::move(monster), tileX, tileY);
    return raw;
}

bool CLevel::EntranceJoined(int x, int y) const
{
    return TileJoinsHorizontally(m_grid.Get(x - 1, y).tile) || TileJoinsHorizontally(m_grid.Get(x + 1, y).tile) ||
           TileJoinsVertically(m_grid.Get(x, y - 1).tile) || TileJoinsVertically(m_grid.Get(x, y + 1).tile);
}

void CLevel::SpawnMonsters()
{
    if (m_noCollision || m_ending || !m_settings.monsters)
        return;
    if (m_monstersAlive >= m_maxMonsters || m_freeEntrances < 1)
        return;
    // Two draws in a thousand go on. The tests above return without drawing, so changing them or
    // their order also shifts the random sequence that replays depend on.
    if (RandomBelow(1000) < 998)
        return;
    // Picks a free entrance by counting down in scan order: with n = 2 two are passed and the
    // third is tried. If it joins no track, the entrances after it are tried, but not those before
    // it.
    int n = RandomBelow(m_freeEntrances);
    bool sawFree = true;
    while (n >= 0 && sawFree) {
        sawFree = false;
        for (int x = 0; x < m_grid.Width(); ++x)
            for (int y = 0; y < m_grid.Height(); ++y) {
                const SLevelCell& cell = m_grid.Get(x, y);
                if (cell.tile != TILE_ENTRANCE || (cell.flags & CELL_ENTRANCE_BUSY))
                    continue;
                sawFree = true;
                if (n < 1 && EntranceJoined(x, y)) {
                    CEnemy* monster = MakeMonster(x, y);
                    if (m_sink) {
                        // Set before the announcement; from then on StartMove also reports the
                        // monster's moves to the sink.
                        monster->m_authoritative = true;
                        m_sink->UnitSpawned(*monster);
                    }
                    // The alive count, the busy flag and the free count change together; otherwise
                    // an entrance could be used twice or never again.
                    ++m_monstersAlive;
                    m_grid.Get(x, y).flags |= CELL_ENTRANCE_BUSY;
                    --m_freeEntrances;
                    return;
                }
                --n;
            }
    }
}

// The counter rises first, so all monsters caught by one freeze get the same number and a later
// freeze in the level gets a higher one.
void CLevel::FreezeMonsters()
{
    ++m_freezeCounter;
    for (auto& unit : m_units)
        if (IsMonsterKind(unit->Kind()))
            static_cast<CEnemy*>(unit.get())->Freeze(m_freezeCounter);
    PlaySound("Freeze");
}

// --- pickups ---

void CLevel::SpawnPickups()
{
    if (m_noCollision || m_ending)
        return;
    if (m_extraLife && m_wand)
        return;
    // One draw in 15000 goes on to look for a place.
    if (RandomBelow(15000) != 14999)
        return;
    const int width = m_grid.Width();
    const int height = m_grid.Height();
    bool found = false;
    int cx = 0;
    int cy = 0;
    for (int i = 0; i < 20 && !found; ++i) {
        const int x = RandomBelow(width);
        const int y = RandomBelow(height);
        const SLevelCell& cell = m_grid.Get(x, y);
        if (!m_grid.Contains(x, y) || cell.tile != TILE_EMPTY || (cell.flags & CELL_NOTE))
            continue;
        // An extra life leaves its tile empty in the grid, so it has to be checked by position. A
        // wand changes the tile and is already ruled out above.
        if (m_extraLife && m_extraLife->m_tileX == x && m_extraLife->m_tileY == y)
            continue;
        // The tile must have a track beside it, since players walk on the tracks and could not get
        // near it otherwise.
        if (TileIsTrack(m_grid.Get(x - 1, y).tile) || TileIsTrack(m_grid.Get(x + 1, y).tile) ||
            TileIsTrack(m_grid.Get(x, y - 1).tile) || TileIsTrack(m_grid.Get(x, y + 1).tile)) {
            found = true;
            cx = x;
            cy = y;
        }
    }
    // Gives up when twenty tries found no place, or when the extra life and all four wands have
    // been given in this level.
    if (!found || !(!m_extraLifeGiven || m_wandsGiven < 4))
        return;

    bool life;
    if (m_extraLife)
        life = false;
    else if (m_wand)
        life = true;
    else
        life = RandomBelow(2) != 0;
    if (m_extraLifeGiven) {
        // The check above let this case through only with fewer than four wands given, so the
        // result is a wand.
        life = m_wandsGiven > 3;
    } else {
        if (m_settings.gameMode == MODE_LAST_HORN)
            life = false;
        if (m_wandsGiven > 3)
            life = true;
    }

    auto pickup = std::make_unique<CPickup>();
    pickup->m_extraLife = life;
    if (life) {
        m_extraLifeGiven = true;
        CPickup* raw = pickup.get();
        AddUnit(std::move(pickup), cx, cy);
        // Must follow AddUnit: SetAnimation finds no animation while the unit has no level.
        raw->SetAnimation("Extra Life");
        m_extraLife = raw;
        if (m_sink) {
            raw->m_authoritative = true;
            m_sink->UnitSpawned(*raw);
        }
        PlaySound("Extra Life Fanfare");
        return;
    }
    if (m_wandsGiven > 3 || m_wand)
        return;  // the pickup is dropped unused
    ++m_wandsGiven;
    // The wand is drawn as a tile of the grid; its pickup unit is present but not drawn.
    m_grid.Get(cx, cy).tile = TILE_WAND;
    CPickup* raw = pickup.get();
    AddUnit(std::move(pickup), cx, cy);
    m_wand = raw;
    if (m_sink) {
        raw->m_authoritative = true;
        m_sink->UnitSpawned(*raw);
    }
    PlaySound("Extra Wand Fanfare");
}
