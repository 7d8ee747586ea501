// Cost of one frame of a busy level: 4 players and 30 monsters on a full
// 14 x 12 playfield, the whole update and the collision pass alone.

#include "game/Enemy.h"
#include "game/Level.h"
#include "game/Player.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// A grid where every tile is a crossing, so every monster keeps walking.
void FillLevel(CLevel& level)
{
    std::srand(7);
    level.m_grid.Create(14, 12, "Bench");
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) {
            level.Cell(x, y).tile = TILE_CROSSING;
            level.ShapeTrack(x, y);
        }
    level.SetLevelNumber(5);
    level.m_settings.gameMode = MODE_COOPERATIVE;
    level.m_settings.players = 4;
    for (int p = 0; p < 4; ++p) {
        level.m_players[p].lives = 3;
        auto player = std::make_unique<CPlayer>();
        player->m_playerIndex = p;
        player->m_keySet = p;
        // Diving figures survive the benchmark; the work stays the same.
        CUnit* unit = level.AddUnit(std::move(player), p * 3, 11);
        unit->m_collidable = false;
    }
    const int kinds[] = {UNIT_ZADIZE, UNIT_GUITARO, UNIT_MADPHONE, UNIT_TRIEN, UNIT_CYMBOMB, UNIT_PIANHA};
    for (int i = 0; i < 30; ++i) {
        std::unique_ptr<CEnemy> monster = CreateMonster(kinds[i % 6]);
        monster->m_emergeTimer = 0.0f;
        level.MonsterCame(monster->Kind());
        level.AddUnit(std::move(monster), i % 14, i / 14);
    }
}

void BM_LevelUpdate(benchmark::State& state)
{
    CLevel level;
    FillLevel(level);
    for (auto _ : state) {
        level.Update(1.0f / 80.0f);
        benchmark::DoNotOptimize(level.NotesInPlay());
    }
    state.counters["units"] = static_cast<double>(level.Units().size());
}
BENCHMARK(BM_LevelUpdate);

void BM_CollisionPass(benchmark::State& state)
{
    CLevel level;
    FillLevel(level);
    for (auto _ : state)
        level.CheckCollisions();
}
BENCHMARK(BM_CollisionPass);

}  // namespace
