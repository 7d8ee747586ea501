/*
 * Loads, saves and steps a tile playfield together with the units on it. Loading fills m_grid from
 * a binary file and rebuilds m_overlay, the animation layer that is indexed with the same
 * coordinates and so must keep the same size. Update moves the units, discards those marked
 * removed and then runs the collision pass. The level owns its units through m_units; Discard
 * moves a leaving unit to m_discarded, and m_updateDepth holds back its deletion until no pass is
 * running. Putting or clearing a note or star changes the grid and the overlay and tells the event
 * sink, if one is set.
 */
#include "game/Level.h"

#include "game/Enemy.h"
#include "game/Items.h"
#include "game/Player.h"
#include "game/Random.h"
#include "game/Unit.h"
#include "util/Bytes.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int RandomBelow(int n)
{
    // Zero would divide by zero and a negative n would turn into a huge unsigned divisor. Leaving
    // early also draws nothing from the generator.
    if (n < 1)
        return 0;
    return static_cast<int>(RulesRandom().Next() % static_cast<std::uint32_t>(n));
}

// --- tiles ---

bool TileJoinsHorizontally(int tile) { return (tile >= 1 && tile <= 3) || (tile >= 7 && tile <= 16); }
// The two join tests go by the orientation of a piece, not by its open ends. Tiles 7 to 15 pass
// both, 1 to 3 and 16 only the horizontal one, 4 to 6 and 17 only the vertical one. Tile 2 joins
// horizontally although it opens only to the right.
bool TileJoinsVertically(int tile) { return (tile >= 4 && tile <= 15) || tile == 17; }
bool TileIsTrack(int tile) { return tile >= 1 && tile <= 17; }

// Tells the actual openings of a piece and must agree with the table in TrackTileOf, which goes
// the other way. The single pieces 16 and 17 open nowhere.
bool TileConnects(int tile, int direction)
{
    switch (direction) {
    case DIR_LEFT: return tile == 1 || tile == 3 || (tile >= 10 && tile <= 15);
    case DIR_RIGHT: return tile == 1 || tile == 2 || (tile >= 7 && tile <= 9) || (tile >= 13 && tile <= 15);
    case DIR_UP:
        return tile == 4 || tile == 6 || tile == 7 || tile == 9 || tile == 10 || tile == 12 || tile == 13 ||
               tile == 15;
    case DIR_DOWN:
        return tile == 4 || tile == 5 || tile == 8 || tile == 9 || tile == 11 || tile == 12 || tile == 14 ||
               tile == 15;
    default: return false;
    }
}

unsigned TrackConnections(int tile)
{
    unsigned connections = 0;
    // The loop relies on the directions being numbered 0 to 3 without a gap. Tile 7 opens up and
    // right and gives bits 0 and 1, so 3.
    for (int d = DIR_UP; d <= DIR_LEFT; ++d)
        if (TileConnects(tile, d))
            connections |= 1u << d;
    return connections;
}

int TrackTileOf(unsigned connections, bool horizontal)
{
    // Index: L R U D as bits 3..0.
    static const int kShape[16] = {
        0,  // none: decided below
        5,  // D
        6,  // U
        4,  // U D
        2,  // R
        8,  // R D
        7,  // R U
        9,  // R U D
        3,  // L
        11, // L D
        10, // L U
        12, // L U D
        1,  // L R
        14, // L R D
        13, // L R U
        15, // L R U D
    };
    const auto has = [&](int d) { return (connections >> d) & 1u; };
    // The input has its bits in direction order, the table in another, so they are rearranged
    // first. Connections 3 (up and right) become index 4 + 2 = 6, which is tile 7.
    const unsigned index = has(DIR_LEFT) << 3 | has(DIR_RIGHT) << 2 | has(DIR_UP) << 1 | has(DIR_DOWN);
    if (index == 0)
        return horizontal ? TILE_SINGLE_HORIZONTAL : TILE_SINGLE_VERTICAL;
    return kShape[index];
}

int DirDX(int direction) { return direction == DIR_RIGHT ? 1 : direction == DIR_LEFT ? -1 : 0; }
int DirDY(int direction) { return direction == DIR_DOWN ? 1 : direction == DIR_UP ? -1 : 0; }
// Opposite directions are two apart and the mask wraps around: left is 3, and (3 + 2) & 3 = 1 is
// right.
int OppositeDirection(int direction) { return (direction + 2) & 3; }

std::uint32_t StartFlagOf(int playerIndex)
{
    if (playerIndex < 0 || playerIndex > 3)
        return 0;
    // The four start flags are consecutive bits, so index 2 gives 0x04 << 2 = 0x10, the flag of
    // the third player.
    return CELL_START_P1 << playerIndex;
}

// --- level ---

CLevel::CLevel()
{
    m_kindCount[UNIT_PLAYER] = 1;
    // The level has a field of 14 by 12 before anything is loaded, and the overlay is then built
    // to the same size.
    m_grid.Create(14, 12, "Level");
    RebuildNoteOverlay();
}

CLevel::~CLevel()
{
    // Units give back their bookkeeping while the level still exists.
    for (auto it = m_units.begin(); it != m_units.end();)
        it = Discard(it);
    m_discarded.clear();
}

// The custom folder counts only while the multi-player set is off. It is joined as it stands, so
// "pack/" and 3 give "pack/level3.dat".
std::string CLevel::LevelPath(int n) const
{
    if (!m_levelFolder.empty() && !m_settings.multiPlayerFiles) {
        const std::string path = m_levelFolder + "level" + std::to_string(n) + ".dat";
        return m_host ? m_host->LevelFilePath(path) : path;
    }
    char name[64];
    std::snprintf(name, sizeof name, m_settings.multiPlayerFiles ? "data\\mplevel%d.dat" : "data\\level%d.dat", n);
    return m_host ? m_host->MakeDataPath(name) : SlashPath(name);
}

bool CLevel::LoadLevel(int n) { return LoadLevelFile(LevelPath(n)); }

// Only opening is tried, so a damaged file counts too. With files 1, 2 and 4 present the result is
// 2.
int CLevel::LevelFileCount() const
{
    constexpr int kMaxLevelFiles = 99;
    int count = 0;
    while (count < kMaxLevelFiles) {
        FilePtr file(std::fopen(LevelPath(count + 1).c_str(), "rb"));
        if (!file)
            break;
        ++count;
    }
    return count;
}

// Every failure fills the current grid with its default cell and returns false. The grid takes its
// new size only once all the cell data has been read.
bool CLevel::LoadLevelFile(const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        m_grid.Fill(m_grid.m_default);
        return false;
    }
    // These are reset as soon as the file opens, so also when its contents are refused further
    // down.
    m_extraLifeGiven = false;
    m_wandsGiven = 0;

    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) {
        DebugLog("Level %s is too short", path.c_str());
        m_grid.Fill(m_grid.m_default);
        return false;
    }
    // The first four header bytes are not looked at; the size follows at offsets 4 and 8.
    const auto width = static_cast<std::int32_t>(GetLE32(head + 4));
    const auto height = static_cast<std::int32_t>(GetLE32(head + 8));
    // The size comes from the file: refuse what cannot be a level before
    // allocating anything for it.
    if (width < 1 || height < 1 || width > kMaxLevelSide || height > kMaxLevelSide) {
        DebugLog("Level %s has an invalid size %dx%d", path.c_str(), width, height);
        m_grid.Fill(m_grid.m_default);
        return false;
    }
    // Each cell takes 8 bytes, four for the tile and four for the flags, so 14 by 12 needs 1344.
    // The factors are widened before they are multiplied.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 8;
    std::vector<unsigned char> data(bytes);
    // Bytes after the cells are left unread, which lets the four closing bytes from SaveLevelFile
    // pass.
    if (std::fread(data.data(), 1, bytes, file.get()) != bytes) {
        DebugLog("Level %s is too short", path.c_str());
        m_grid.Fill(m_grid.m_default);
        return false;
    }
    m_grid.Create(width, height, "Level");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells are stored row by row: with width 14, cell (3, 2) starts at (3 + 2 * 14) * 8 =
            // 248.
            const unsigned char* p = data.data() + (static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width) * 8;
            SLevelCell& cell = m_grid.Get(x, y);
            cell.tile = static_cast<std::int32_t>(GetLE32(p));
            cell.flags = GetLE32(p + 4);
        }
    RebuildNoteOverlay();
    return true;
}

bool CLevel::SaveLevel(int n) const { return SaveLevelFile(LevelPath(n)); }

bool CLevel::SaveLevelFile(const std::string& path) const
{
    const int width = m_grid.Width();
    const int height = m_grid.Height();
    // Header, cells and a closing value of four bytes: 12 + 1344 + 4 = 1360 for 14 by 12. Building
    // it all in memory leaves a single write that can fail.
    std::vector<unsigned char> data(12 + static_cast<std::size_t>(width) * height * 8 + 4);
    PutLE32(data.data(), 1);
    PutLE32(data.data() + 4, static_cast<std::uint32_t>(width));
    PutLE32(data.data() + 8, static_cast<std::uint32_t>(height));
    unsigned char* p = data.data() + 12;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SLevelCell& cell = m_grid.Get(x, y);
            PutLE32(p, static_cast<std::uint32_t>(cell.tile));
            PutLE32(p + 4, cell.flags);
            p += 8;
        }
    PutLE32(p, 0);
    return SaveFileSafely(path, [&](CFile& file) {
        // A short write has to count as a failure, so the full size is compared.
        return file.Write(data.data(), static_cast<unsigned>(data.size())) == data.size();
    });
}

bool CLevel::Resize(int width, int height)
{
    // The same limits as in LoadLevelFile, so a resized level can be saved and loaded again.
    if (width < 1 || height < 1 || width > kMaxLevelSide || height > kMaxLevelSide)
        return false;
    m_grid.Resize(width, height);
    RebuildNoteOverlay();
    return true;
}

// Needed after each change of the grid's size, since other methods use one pair of coordinates for
// both grids. Only notes are restored; a star gets its animation from PutStar.
void CLevel::RebuildNoteOverlay()
{
    m_overlay.Create(m_grid.Width(), m_grid.Height(), "Overlay");
    for (int y = 0; y < m_grid.Height(); ++y)
        for (int x = 0; x < m_grid.Width(); ++x)
            if (m_grid.Get(x, y).flags & CELL_NOTE)
                m_overlay.Get(x, y).anim.animation = FindAnimation("Note");
}

void CLevel::AdvanceOverlay(float seconds)
{
    for (int y = 0; y < m_overlay.Height(); ++y)
        for (int x = 0; x < m_overlay.Width(); ++x) {
            SAnimState& anim = m_overlay.Get(x, y).anim;
            // A shot note leaves its overlay cell behind; only what still
            // lies on the tile is drawn, so only that needs to move on.
            if (anim.animation && (m_grid.Get(x, y).flags & (CELL_NOTE | CELL_STAR)))
                AdvanceAnimation(anim, seconds);
        }
}

// The overlay holds one animation per cell, so whichever of note and star was put last is shown.
// The other flags of the cell stay.
void CLevel::PutNote(int x, int y)
{
    if (!m_grid.Contains(x, y))
        return;
    m_grid.Get(x, y).flags |= CELL_NOTE;
    m_overlay.Get(x, y).anim = SAnimState{0.0f, 0, FindAnimation("Note")};
    if (m_sink)
        m_sink->OverlayChanged(x, y, m_grid.Get(x, y).flags & (CELL_NOTE | CELL_STAR));
}

void CLevel::PutStar(int x, int y)
{
    if (!m_grid.Contains(x, y))
        return;
    m_grid.Get(x, y).flags |= CELL_STAR;
    m_overlay.Get(x, y).anim = SAnimState{0.0f, 0, FindAnimation("Star")};
    if (m_sink)
        m_sink->OverlayChanged(x, y, m_grid.Get(x, y).flags & (CELL_NOTE | CELL_STAR));
}

void CLevel::ClearStar(int x, int y)
{
    if (!m_grid.Contains(x, y))
        return;
    // Only the star bit goes: flags 0x07 become 0x05, and the sink is then told 0x01, the note
    // that remains.
    m_grid.Get(x, y).flags &= ~static_cast<std::uint32_t>(CELL_STAR);
    m_overlay.Get(x, y) = SOverlayCell{};
    if (m_sink)
        m_sink->OverlayChanged(x, y, m_grid.Get(x, y).flags & (CELL_NOTE | CELL_STAR));
}

// The hook runs first, while the unit is still in the list and can reach the level. Ownership then
// moves to m_discarded, so erasing the list node does not delete the unit. The returned iterator
// is the next unit, and callers must continue from it.
CLevel::UnitList::iterator CLevel::Discard(UnitList::iterator it)
{
    (*it)->OnLeaveLevel();
    m_discarded.push_back(std::move(*it));
    return m_units.erase(it);
}

// A depth above 0 means a pass further up the call stack may still use a discarded unit; that pass
// flushes when it ends.
void CLevel::FlushDiscarded()
{
    if (m_updateDepth == 0)
        m_discarded.clear();
}

void CLevel::ResetLevel()
{
    for (auto it = m_units.begin(); it != m_units.end();) {
        if ((*it)->Kind() == UNIT_PLAYER)
            ++it;
        else
            it = Discard(it);
    }
    // Counts and pickup pointers are set after the discards, so whatever the hooks changed in them
    // is overwritten. The player entry returns to 1 because player units stay.
    m_kindCount.clear();
    m_kindCount[UNIT_PLAYER] = 1;
    m_extraLife = nullptr;
    m_wand = nullptr;
    DebugLog("Reset Level");
    for (int y = 0; y < m_grid.Height(); ++y)
        for (int x = 0; x < m_grid.Width(); ++x) {
            SLevelCell& cell = m_grid.Get(x, y);
            // Stars go through ClearStar so that the overlay and the event sink follow.
            if (cell.flags & CELL_STAR)
                ClearStar(x, y);
            if (cell.tile == TILE_CLEARED || cell.tile == TILE_WAND)
                cell.tile = TILE_EMPTY;
        }
    FlushDiscarded();
}

void CLevel::ClearUnits()
{
    for (auto it = m_units.begin(); it != m_units.end();)
        it = Discard(it);
    m_kindCount.clear();
    m_extraLife = nullptr;
    m_wand = nullptr;
    DebugLog("No Magic Wand");
    FlushDiscarded();
}

// Picks the piece from the neighbours that join towards it. A 16 with a horizontal piece on its
// left and a vertical one below gets left and down, which is tile 11. At the border Get is asked
// for cells just outside the field, so it has to accept them.
void CLevel::ShapeTrack(int x, int y)
{
    if (!m_grid.Contains(x, y))
        return;
    SLevelCell& cell = m_grid.Get(x, y);
    if (!TileIsTrack(cell.tile))
        return;
    unsigned joins = 0;
    if (TileJoinsHorizontally(m_grid.Get(x - 1, y).tile))
        joins |= 1u << DIR_LEFT;
    if (TileJoinsHorizontally(m_grid.Get(x + 1, y).tile))
        joins |= 1u << DIR_RIGHT;
    if (TileJoinsVertically(m_grid.Get(x, y - 1).tile))
        joins |= 1u << DIR_UP;
    if (TileJoinsVertically(m_grid.Get(x, y + 1).tile))
        joins |= 1u << DIR_DOWN;
    // The old orientation matters only when nothing joins; it then decides between the two single
    // pieces.
    const int tile = TrackTileOf(joins, TileJoinsHorizontally(cell.tile));
    m_grid.Get(x, y).tile = tile;
}

// Pieces are reshaped in place, column by column, so later ones see the new tiles. A 16 that joins
// only upwards becomes 6 and from then on no longer joins sideways.
void CLevel::ShapeAround(int x, int y)
{
    for (int i = x - 1; i <= x + 1; ++i)
        for (int j = y - 1; j <= y + 1; ++j)
            ShapeTrack(i, j);
}

bool CLevel::FindRespawnPoint(int playerIndex, int& tileX, int& tileY) const
{
    // Both outputs stay at -1 whenever the result is false.
    tileX = -1;
    tileY = -1;
    std::uint32_t mask = 0;
    const int mode = m_settings.gameMode;
    if (mode == MODE_SINGLE || mode == MODE_COOPERATIVE)
        mask = StartFlagOf(playerIndex);
    else if (mode == MODE_DEATHMATCH)
        mask = CELL_START_ANY;
    // Last Horn mode sets no mask and ends here, as does a player index outside 0 to 3 in the
    // single and cooperative modes.
    if (mask == 0)
        return false;

    // Gathers the tiles that carry a wanted start flag and have no counted unit close by; the
    // result is drawn from these.
    std::vector<std::pair<int, int>> taken;
    for (int x = 0; x < m_grid.Width(); ++x)
        for (int y = 0; y < m_grid.Height(); ++y) {
            if (!(m_grid.Get(x, y).flags & mask))
                continue;
            bool occupied = false;
            if (mode != MODE_SINGLE) {
                const float cx = static_cast<float>(x * kTileSize + kTileSize / 2);
                const float cy = static_cast<float>(y * kTileSize + kTileSize / 2);
                for (const auto& unit : m_units) {
                    const int kind = unit->Kind();
                    // The range test depends on the order of the unit kinds, so a kind inserted
                    // between the two ends would count as well.
                    const bool counts = (kind >= UNIT_PLAYER && kind <= UNIT_PIANHA) || kind == UNIT_SONIC_WAVE;
                    if (!counts || !unit->m_active || unit->m_removed)
                        continue;
                    // A unit blocks the tile when it is less than 60 pixels from its centre on
                    // both axes. Tile (2, 3) has its centre at (100, 140), so x from 40 to 160 and
                    // y from 80 to 200 is blocked, edges excluded.
                    if (unit->m_x > cx - 60.0f && unit->m_x < cx + 60.0f && unit->m_y > cy - 60.0f &&
                        unit->m_y < cy + 60.0f) {
                        occupied = true;
                        break;
                    }
                }
            }
            if (!occupied)
                taken.emplace_back(x, y);
        }
    if (taken.empty())
        return false;
    // A random number is drawn even for a single candidate, so the generator moves on with each
    // success.
    const auto& pick = taken[static_cast<std::size_t>(RandomBelow(static_cast<int>(taken.size())))];
    tileX = pick.first;
    tileY = pick.second;
    return true;
}

// --- units ---

CUnit* CLevel::AddUnit(std::unique_ptr<CUnit> unit, int tileX, int tileY)
{
    if (!unit)
        return nullptr;
    // The order matters: the unit knows its level before it is placed, and OnAttached comes after
    // Place so that it can set a speed that placing has stopped.
    unit->AttachTo(this);
    unit->Place(tileX, tileY);
    unit->OnAttached();
    CUnit* raw = unit.get();
    // Appending leaves list iterators valid. A unit added while Update walks the list is therefore
    // reached in that same walk.
    m_units.push_back(std::move(unit));
    return raw;
}

// Place is not called, so the position the caller has set is kept, but OnAttached still runs and
// may change the speed or the animation.
CUnit* CLevel::AddUnitAsIs(std::unique_ptr<CUnit> unit)
{
    if (!unit)
        return nullptr;
    unit->AttachTo(this);
    unit->OnAttached();
    CUnit* raw = unit.get();
    m_units.push_back(std::move(unit));
    return raw;
}

// The pointers are borrowed: the level keeps ownership, and they must not be kept beyond the
// removal of a unit.
std::vector<CUnit*> CLevel::CollectUnits(int kind) const
{
    std::vector<CUnit*> out;
    for (const auto& unit : m_units)
        if (unit->Kind() == kind)
            out.push_back(unit.get());
    return out;
}

// Returns the first match in list order, so an id shared by several units finds the oldest entry.
CUnit* CLevel::FindUnit(int id) const
{
    for (const auto& unit : m_units)
        if (unit->m_id == id)
            return unit.get();
    return nullptr;
}

CPlayer* CLevel::FindPlayer(int playerIndex) const
{
    for (const auto& unit : m_units)
        if (unit->Kind() == UNIT_PLAYER) {
            auto* player = static_cast<CPlayer*>(unit.get());
            if (player->m_playerIndex == playerIndex)
                return player;
        }
    return nullptr;
}

void CLevel::Update(float dt)
{
    m_elapsed += dt;
    if (dt > 0.0f)
        AdvanceOverlay(dt);
    ++m_updateDepth;
    for (auto it = m_units.begin(); it != m_units.end();) {
        CUnit* unit = it->get();
        // A player's Update may call ResetLevel: player units stay in the list, so this iterator
        // remains valid while others are erased.
        unit->Update(dt);
        if (unit->m_removed)
            it = Discard(it);
        else
            ++it;
    }
    --m_updateDepth;
    // Removed units are deleted before the collision pass, which therefore starts with the
    // remaining ones.
    FlushDiscarded();
    if (!m_noCollision)
        CheckCollisions();
}

void CLevel::CheckCollisions()
{
    // Units touch only when they are less than 30 pixels apart, so each is
    // tested against the units in its own and the eight neighbouring 40-pixel
    // cells rather than against all of them: a level file decides how many
    // monsters there can be, and the pass must not grow with their square.
    // The pairs are still visited in the order of the unit list. Units added
    // during the pass are tested from the next frame on.
    std::vector<CUnit*> units;
    units.reserve(m_units.size());
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells;
    auto cellKey = [](int cx, int cy) {
        // Both cell numbers go into one key, the column in the upper half. Going through unsigned
        // 32-bit values keeps a negative row from spilling into the column.
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy);
    };
    auto cellOf = [](float v) { return static_cast<int>(std::floor(v / kTileSize)); };
    for (auto& unit : m_units) {
        // Only units that can collide enter a cell, but all go into the vector, so an index always
        // stands for the place in the list.
        if (unit->m_collidable && unit->m_active && !unit->m_removed)
            cells[cellKey(cellOf(unit->m_x), cellOf(unit->m_y))].push_back(units.size());
        units.push_back(unit.get());
    }
    // The raised depth keeps the plain pointers in the vector valid even if a collision discards
    // units.
    ++m_updateDepth;
    std::vector<std::size_t> nearby;
    for (std::size_t ai = 0; ai < units.size(); ++ai) {
        CUnit* a = units[ai];
        // Checked again here because an earlier collision in this pass may have removed or
        // switched off the unit.
        if (!a->m_collidable || !a->m_active || a->m_removed)
            continue;
        // A server-controlled unit without authority here does not start a test, and as b it is
        // skipped below.
        if (a->m_id != 0 && a->m_serverControlled && !a->m_authoritative) {
            DebugLog("Don't check controlled unit %d", a->m_id);
            continue;
        }
        nearby.clear();
        const int cx = cellOf(a->m_x);
        const int cy = cellOf(a->m_y);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                auto it = cells.find(cellKey(cx + dx, cy + dy));
                if (it != cells.end())
                    nearby.insert(nearby.end(), it->second.begin(), it->second.end());
            }
        // The cells were gathered column by column; sorting the indexes brings back the list
        // order.
        std::sort(nearby.begin(), nearby.end());
        for (std::size_t bi : nearby) {
            CUnit* b = units[bi];
            if (b == a || !b->m_collidable || !b->m_active || b->m_serverControlled || b->m_removed)
                continue;
            const int ax = static_cast<int>(a->m_x);
            const int ay = static_cast<int>(a->m_y);
            const int bx = static_cast<int>(b->m_x);
            const int by = static_cast<int>(b->m_y);
            // Positions are cut to whole pixels first: 10.9 and 40.1 count as 30 apart and do not
            // touch, 10.0 and 39.9 count as 29 and do.
            if (std::abs(ax - bx) < 30 && std::abs(ay - by) < 30) {
                // Two ordinary units meet twice in a pass, once from each side, so each may get
                // OnCollide twice. Handlers must cope with that, for example by testing for a
                // dying or removed unit.
                a->OnCollide(*b);
                b->OnCollide(*a);
                if (a->m_removed)
                    break;
            }
        }
    }
    --m_updateDepth;
    FlushDiscarded();
}

// --- set helpers ---

CAnimation* CLevel::FindAnimation(const std::string& name) const
{
    return m_host ? m_host->FindAnimation(name) : nullptr;
}

void CLevel::PlaySound(const std::string& name, int volume, int pan, int frequency) const
{
    if (m_host)
        m_host->PlaySound(name, volume, pan, frequency);
}

// Without a host only the time runs on; the rest of the state stays as it was.
void CLevel::AdvanceAnimation(SAnimState& state, float seconds) const
{
    if (m_host)
        m_host->AdvanceAnimation(state, seconds);
    else
        state.time += seconds;
}

int CLevel::KindCount(int kind) const
{
    // Looking up with find instead of the index operator keeps this const and adds no entry for an
    // unknown kind.
    auto it = m_kindCount.find(kind);
    return it == m_kindCount.end() ? 0 : it->second;
}
