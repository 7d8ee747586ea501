#pragma once
// Small playfields for the level, unit and rules suites: a fake host that
// hands out named animations, records sounds and holds keys, and a builder
// that turns a few lines of text into a level with shaped tracks.

#include "game/Enemy.h"
#include "game/Items.h"
#include "game/Level.h"
#include "game/Player.h"
#include "game/Random.h"
#include "../support/LevelProbe.h"
#include "util/Stream.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CFakeHost : public ILevelHost {
public:
    CAnimation* FindAnimation(const std::string& name) override
    {
        // Distinct, stable addresses stand in for the set's animations; they
        // are compared, never used.
        auto it = m_animations.emplace(name, 0).first;
        return reinterpret_cast<CAnimation*>(&it->second);
    }
    std::string NameOf(const CAnimation* animation) const
    {
        for (const auto& [name, slot] : m_animations)
            if (reinterpret_cast<const CAnimation*>(&slot) == animation)
                return name;
        return "";
    }
    void PlaySound(const std::string& name, int, int, int frequency) override
    {
        m_sounds.push_back(name);
        m_lastFrequency = frequency;
    }
    bool IsPlayerKeyDown(int keySet, EPlayerKey key) override { return m_held.count({keySet, key}) != 0; }
    bool WasPlayerKeyPressed(int keySet, EPlayerKey key) override { return m_pressed.erase({keySet, key}) != 0; }
    void AdvanceAnimation(SAnimState& state, float seconds) override { state.time += seconds; }
    std::string MakeDataPath(const std::string& relative) override
    {
        return SlashPath(m_dir + "/" + relative);
    }
    bool Played(const std::string& name) const
    {
        for (const auto& s : m_sounds)
            if (s == name)
                return true;
        return false;
    }
    void Hold(int keySet, EPlayerKey key) { m_held.insert({keySet, key}); }
    void ReleaseAll() { m_held.clear(); }
    void Press(int keySet, EPlayerKey key) { m_pressed.insert({keySet, key}); }

    std::vector<std::string> m_sounds;
    int m_lastFrequency = 0;
    std::string m_dir = ".";

private:
    std::map<std::string, int> m_animations;
    std::set<std::pair<int, int>> m_held;
    std::set<std::pair<int, int>> m_pressed;
};

// Builds a level from rows of text:
//   '.' empty   '#' track   'n' track with a note   's' track with a star
//   'E' enemy entrance      '1'..'4' track with that player's start point
//   'W' magic wand tile (46)
// Tracks are shaped from their neighbours, as the editor does.
inline void BuildLevel(CLevel& level, const std::vector<std::string>& rows)
{
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows.front().size());
    level.m_grid.Create(width, height, "Level");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            SLevelCell& cell = level.m_grid.Get(x, y);
            const char c = rows[y][x];
            cell = SLevelCell{};
            switch (c) {
            case '#': cell.tile = TILE_CROSSING; break;
            case 'n': cell.tile = TILE_CROSSING; cell.flags = CELL_NOTE; break;
            case 's': cell.tile = TILE_CROSSING; cell.flags = CELL_STAR; break;
            case 'E': cell.tile = TILE_ENTRANCE; break;
            case 'W': cell.tile = TILE_WAND; break;
            case '1': case '2': case '3': case '4':
                cell.tile = TILE_CROSSING;
                cell.flags = StartFlagOf(c - '1');
                break;
            default: break;
            }
        }
    // Every track piece is shaped against unshaped neighbours, so each one
    // connects exactly to the track pieces beside it.
    std::vector<int> shaped(static_cast<std::size_t>(width * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            SLevelCell& cell = level.m_grid.Get(x, y);
            if (cell.tile != TILE_CROSSING) {
                shaped[x + y * width] = cell.tile;
                continue;
            }
            level.ShapeTrack(x, y);
            shaped[x + y * width] = cell.tile;
            cell.tile = TILE_CROSSING;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level.m_grid.Get(x, y).tile = shaped[x + y * width];
    level.RebuildNoteOverlay();
}

// A level with a fake host and the usual single-player settings.
struct SmallLevel {
    CFakeHost host;
    CLevel level;
    explicit SmallLevel(const std::vector<std::string>& rows, int mode = MODE_SINGLE, int players = 1)
    {
        SeedRandom(1);
        level.SetHost(&host);
        level.m_settings.gameMode = mode;
        level.m_settings.players = players;
        BuildLevel(level, rows);
        for (auto& record : level.m_players)
            record.lives = 3;
    }
    template <typename T>
    T* Add(int x, int y)
    {
        return static_cast<T*>(level.AddUnit(std::make_unique<T>(), x, y));
    }
    CPlayer* AddPlayer(int x, int y, int index = 0)
    {
        auto* p = Add<CPlayer>(x, y);
        p->m_playerIndex = index;
        p->m_keySet = index;
        return p;
    }
    // A monster already out of its entrance.
    template <typename T>
    T* AddMonster(int x, int y)
    {
        auto* m = Add<T>(x, y);
        m->m_emergeTimer = 0.0f;
        level.MonsterCame(m->Kind());
        return m;
    }
    std::string AnimName(const CUnit& unit) const { return host.NameOf(unit.Anim().animation); }
};
