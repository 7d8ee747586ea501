#pragma once
// The playfield: a grid of 40 x 40 pixel tiles whose track pieces form the
// network the units move on, notes and stars lying on tiles, enemy entrances,
// player start points, the units in play, the game settings and the four
// player records. The rules that run a game on it (starting levels, spawning,
// the end of a level, a game and a match, ranking) are members too, so the game
// screen only has to call Tick, Update and read the state back.

#include "game/Grid.h"
#include "game/LevelHost.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CUnit;
class CPlayer;
class CEnemy;
class CPickup;

constexpr int kTileSize = 40;

enum EDirection { DIR_UP = 0, DIR_RIGHT = 1, DIR_DOWN = 2, DIR_LEFT = 3 };

enum ECellFlag : std::uint32_t {
    CELL_NOTE = 0x01,
    CELL_STAR = 0x02,
    CELL_START_P1 = 0x04,
    CELL_START_P2 = 0x08,
    CELL_START_P3 = 0x10,
    CELL_START_P4 = 0x20,
    CELL_START_ANY = 0x3C,
    CELL_ENTRANCE_BUSY = 0x40,
};

enum ETile {
    TILE_EMPTY = 0,
    TILE_HORIZONTAL = 1,
    TILE_VERTICAL = 4,
    TILE_CROSSING = 15,
    TILE_SINGLE_HORIZONTAL = 16,
    TILE_SINGLE_VERTICAL = 17,
    TILE_ENTRANCE = 19,
    TILE_WAND = 46,
    TILE_CLEARED = 49,
};

// Tile connections and how neighbours join when directions are chosen.
bool TileJoinsHorizontally(int tile);
bool TileJoinsVertically(int tile);
bool TileIsTrack(int tile);
bool TileConnects(int tile, int direction);
// A tile's track connections as a set of direction bits (1 << DIR_*).
unsigned TrackConnections(int tile);
// The track tile with exactly those connections; no connection at all gives
// the single piece of the orientation `horizontal` asks for.
int TrackTileOf(unsigned connections, bool horizontal);
// Tile offset of a direction.
int DirDX(int direction);
int DirDY(int direction);
int OppositeDirection(int direction);
// Start flag of player index 0-3.
std::uint32_t StartFlagOf(int playerIndex);

struct SLevelCell {
    std::int32_t tile = 0;
    std::uint32_t flags = 0;
};

struct SOverlayCell {
    SAnimState anim;
};

enum EGameMode { MODE_SINGLE = 0, MODE_COOPERATIVE = 1, MODE_DEATHMATCH = 2, MODE_LAST_HORN = 3 };

// Deathmatch and Last Horn Blaring are every player for themselves: each
// player is a team of their own, so frags count and one player wins.
inline bool ModeHasTeams(int mode) { return mode != MODE_DEATHMATCH && mode != MODE_LAST_HORN; }

struct SGameSettings {
    bool friendlyFire = false;
    bool monsters = true;
    int gameMode = MODE_SINGLE;
    bool multiPlayerFiles = false;
    int players = 1;
    int fragLimit = 0;
    int timeLimit = 0;  // minutes
};

struct SPlayerRecord {
    float timeAtDeath = 0.0f;
    int frags = 0;
    int score = 0;
    int lives = 0;
    int clientNumber = -1;
    int rank = 0;
    int team = 1;
    std::uint8_t flagA = 1;
    std::uint8_t flagB = 0;
};

// What one tick of the running game found (the game screen acts on it).
enum class ELevelTick {
    Playing,        // nothing to do
    Ending,         // the game is over and counting down; nothing ran
    GameOver,       // the players in use just ran out of lives
    LevelComplete,  // all notes are gone: start the next level
    MatchOver,      // a multi-player round ended: show the ranking
};

class CLevel {
public:
    using UnitList = std::list<std::unique_ptr<CUnit>>;

    static constexpr int kMaxLevelSide = 256;

    CLevel();
    virtual ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    void SetHost(ILevelHost* host) { m_host = host; }
    ILevelHost* Host() const { return m_host; }
    void SetEventSink(IUnitEventSink* sink) { m_sink = sink; }
    IUnitEventSink* EventSink() const { return m_sink; }

    // --- files ---
    std::string LevelPath(int n) const;
    // The single-player levels come from this folder (ending in '/') instead
    // of the shipped ones: a level pack of the player's own; "" for the
    // shipped levels.
    void SetLevelFolder(std::string folder) { m_levelFolder = std::move(folder); }
    const std::string& LevelFolder() const { return m_levelFolder; }
    bool LoadLevel(int n);
    // How many level files of the chosen set there are, counted from 1 up to
    // the first one missing (the editor addresses at most 99).
    int LevelFileCount() const;
    bool LoadLevelFile(const std::string& path);
    bool SaveLevel(int n) const;
    bool SaveLevelFile(const std::string& path) const;

    // --- playfield ---
    int Width() const { return m_grid.Width(); }
    int Height() const { return m_grid.Height(); }
    SLevelCell& Cell(int x, int y) { return m_grid.Get(x, y); }
    // New size for the playfield (sizes outside 1..256 are refused); the
    // overlapping cells stay and the overlay follows.
    bool Resize(int width, int height);
    void RebuildNoteOverlay();
    // Steps the note and star animations lying on the tiles; the level's
    // update does it every frame, the editor while it shows the level.
    void AdvanceOverlay(float seconds);
    void PutNote(int x, int y);
    void PutStar(int x, int y);
    void ClearStar(int x, int y);
    void ResetLevel();
    // Deletes every unit and forgets the pickups ("No Magic Wand").
    void ClearUnits();
    void ShapeTrack(int x, int y);
    void ShapeAround(int x, int y);
    bool FindRespawnPoint(int playerIndex, int& tileX, int& tileY) const;

    // --- units ---
    // Appends the unit to the list, placed on the tile; returns it.
    CUnit* AddUnit(std::unique_ptr<CUnit> unit, int tileX, int tileY);
    // Appends a unit that already has its position.
    CUnit* AddUnitAsIs(std::unique_ptr<CUnit> unit);
    std::vector<CUnit*> CollectUnits(int kind) const;
    CUnit* FindUnit(int id) const;
    CPlayer* FindPlayer(int playerIndex) const;
    const UnitList& Units() const { return m_units; }
    void Update(float dt);
    void CheckCollisions();

    // --- monsters and items ---
    CEnemy* MakeMonster(int tileX, int tileY);
    void SpawnMonsters();
    // A monster can come out of the entrance at (x, y): a track beside it
    // joins towards it.
    bool EntranceJoined(int x, int y) const;
    void SpawnPickups();
    void FreezeMonsters();
    int KindCount(int kind) const;
    void ChangeKindCount(int kind, int delta) { m_kindCount[kind] += delta; }
    // A monster of that kind came into play (an entrance's, a Guitaro out of a
    // Zadize, one the server announced) or left it: the counts follow.
    void MonsterCame(int kind);
    void MonsterLeft(int kind);
    // A monster that leaves its entrance, or dies on it, gives it back.
    void EntranceFreed() { ++m_freeEntrances; }
    // A note came into play (a Cymbomb lays one) or left it (a shot note
    // that was still counted while it flew).
    void ChangeNotesInPlay(int delta) { m_notesInPlay += delta; }
    // The extra life or magic wand lying on the level now (the server's, on
    // a client); one at a time of each.
    void PickupPlaced(CPickup* pickup);
    // The pickup was taken, shot or timed out: the level holds it no longer.
    void ForgetPickup(const CPickup* pickup);
    CPickup* ExtraLife() const { return m_extraLife; }
    CPickup* Wand() const { return m_wand; }
    bool ExtraLifeGiven() const { return m_extraLifeGiven; }
    int WandsGiven() const { return m_wandsGiven; }

    // --- rules ---
    void StartGame();  // score 0, lives 3, frags 0 for the players in use
    // The same for the first `records` players' records; a network game
    // starts every seat, since players may still come in.
    void StartGame(int records);
    bool StartLevel(int n);
    // Starts the playfield as it is now (the editor's play-test), numbered n.
    bool StartLevelAsIs(int n);
    // The running level's bookkeeping back to nothing: no notes, entrances
    // or monsters counted, nothing frozen, no pickup given, the level's clock
    // at 0 and not ending. The playfield and the units stay.
    void ResetRunState();
    // Adds the notes and the monster entrances lying on the playfield to the
    // bookkeeping; a level being started counts them once, after its reset.
    void CountNotesAndEntrances();
    ELevelTick Tick();
    bool MatchOver() const;
    void Ranking(int mode);
    bool IsEnding() const { return m_ending; }
    int PlayersInUse() const;
    int LevelNumber() const { return m_levelNumber; }
    // The number of a level started by other means (the network server's
    // own loading); the monster mix follows it.
    void SetLevelNumber(int n) { m_levelNumber = n; }
    // Seconds the running level has been played.
    float Elapsed() const { return m_elapsed; }
    int NotesInPlay() const { return m_notesInPlay; }
    int FreeEntrances() const { return m_freeEntrances; }
    int MonstersAlive() const { return m_monstersAlive; }
    int MaxMonsters() const { return m_maxMonsters; }
    // A client's copy of the server's level: its own figure asks the server
    // before it dives and leaves the outcome of its moves to the server.
    void SetNetworkMirror(bool mirror) { m_networkMirror = mirror; }
    bool IsNetworkMirror() const { return m_networkMirror; }
    // Units pass through each other and no monster comes out.
    void SetNoCollision(bool off) { m_noCollision = off; }

    // --- set and sound helpers (tolerate a missing host or name) ---
    CAnimation* FindAnimation(const std::string& name) const;
    void PlaySound(const std::string& name, int volume = 100, int pan = 0, int frequency = 0) const;
    void AdvanceAnimation(SAnimState& state, float seconds) const;

    // The game's settings, the players' records and the playfield are the
    // level's data: the screens set the game up in them, the network game
    // mirrors them and the editor and the level compiler shape the cells.
    SGameSettings m_settings;
    SPlayerRecord m_players[4];
    CGrid<SLevelCell> m_grid;
    CGrid<SOverlayCell> m_overlay;

private:
    // The rules' suites set up a running level's bookkeeping directly, as a
    // level in the middle of a game would have it.
    friend struct SLevelProbe;

    bool StartLevel(int n, bool load);
    // Takes a unit out of the list. During an update the object lives on until
    // the update ends, so the unit being updated may reset the level.
    UnitList::iterator Discard(UnitList::iterator it);
    void FlushDiscarded();

    int m_levelNumber = 1;
    float m_elapsed = 0.0f;

    // Bookkeeping of the running level.
    int m_notesInPlay = 0;
    int m_freeEntrances = 0;
    int m_monstersAlive = 0;
    int m_maxMonsters = 0;
    CPickup* m_extraLife = nullptr;
    CPickup* m_wand = nullptr;
    bool m_extraLifeGiven = false;
    int m_wandsGiven = 0;
    bool m_noCollision = false;
    int m_freezeCounter = 0;
    bool m_networkMirror = false;
    bool m_ending = false;

    ILevelHost* m_host = nullptr;
    std::string m_levelFolder;
    IUnitEventSink* m_sink = nullptr;
    UnitList m_units;
    std::vector<std::unique_ptr<CUnit>> m_discarded;
    std::map<int, int> m_kindCount;
    int m_updateDepth = 0;
};

// Random number below n from the program's generator (0 when n < 1).
int RandomBelow(int n);
