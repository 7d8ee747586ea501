/*
 * Plays a whole local game without a person and turns it into a replay. PlayBotGame sets up the
 * level and a recorded session, then repeats one cycle until the game ends or the time is used up:
 * run some ticks, choose each player's keys, hand the session a frame. The choices come from a
 * breadth-first search for notes, started at the tile a figure is heading for, and from a distance
 * check for monsters. Pacing and choices draw on one generator, so adding, dropping or reordering
 * a draw changes the rest of the game.
 */
#include "ReplayBot.h"

#include "game/Player.h"
#include "game/Unit.h"

#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// The first step from (x, y) towards a tile with a note, walking as a figure
// may and never onto a star: towards (goalX, goalY) when that still holds a
// note, else towards the nearest, which becomes the goal. -1 when no note can
// be reached.
int StepTowardsNote(CLevel& level, int x, int y, int& goalX, int& goalY)
{
    const int w = level.Width(), h = level.Height();
    if (!level.m_grid.Contains(x, y))
        return -1;
    const bool haveGoal = level.m_grid.Contains(goalX, goalY) && (level.Cell(goalX, goalY).flags & CELL_NOTE);
    // Holds for each tile the first direction taken from the start to get there: -2 is unvisited,
    // -1 the start, 0 to 3 a direction. This way the answer is known on arrival, with no path to
    // walk back.
    std::vector<int> first(static_cast<std::size_t>(w * h), -2);
    std::deque<std::pair<int, int>> queue;
    first[static_cast<std::size_t>(y * w + x)] = -1;
    queue.emplace_back(x, y);
    while (!queue.empty()) {
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        const int from = first[static_cast<std::size_t>(cy * w + cx)];
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + DirDX(d), ny = cy + DirDY(d);
            if (!level.m_grid.Contains(nx, ny) || first[static_cast<std::size_t>(ny * w + nx)] != -2)
                continue;
            const SLevelCell& cell = level.Cell(nx, ny);
            // Only neighbours of the start take their own direction; tiles further out inherit it.
            // If the start's neighbour lies in direction 1, everything reached through it carries
            // 1.
            const int step = from == -1 ? d : from;
            // A note beside the track is shot from the track; the figure
            // need not be able to step there.
            if ((cell.flags & CELL_NOTE) && !(cell.flags & CELL_STAR) && (!haveGoal || (nx == goalX && ny == goalY))) {
                goalX = nx;
                goalY = ny;
                return step;
            }
            if (!TileConnects(level.Cell(cx, cy).tile, d) || (cell.flags & CELL_STAR))
                continue;
            first[static_cast<std::size_t>(ny * w + nx)] = step;
            queue.emplace_back(nx, ny);
        }
    }
    // Also reached when a kept goal still has its note but no way leads there. Clearing it lets
    // the next call settle for the nearest note instead of searching for the same one again.
    goalX = goalY = -1;
    return -1;
}

// The tile the figure stands on, or walks to.
std::pair<int, int> NextTile(const CUnit& figure)
{
    const float x = figure.m_x / kTileSize, y = figure.m_y / kTileSize;
    // In tiles, a figure at 2.3 moving right counts as on 3, moving left as on 2, and at rest it
    // rounds to 2. Searching from the tile ahead gives a turn that fits where the figure will be.
    const int tx = figure.m_vx > 0 ? static_cast<int>(std::ceil(x)) : static_cast<int>(std::floor(x + (figure.m_vx < 0 ? 0.0f : 0.5f)));
    const int ty = figure.m_vy > 0 ? static_cast<int>(std::ceil(y)) : static_cast<int>(std::floor(y + (figure.m_vy < 0 ? 0.0f : 0.5f)));
    return {tx, ty};
}

bool MonsterNear(const CLevel& level, const CUnit& figure, float distance)
{
    for (const auto& unit : level.Units())
        if ((IsMonsterKind(unit->Kind()) || unit->Kind() == UNIT_SONIC_WAVE) &&
            std::hypot(unit->m_x - figure.m_x, unit->m_y - figure.m_y) < distance)
            return true;
    return false;
}

}  // namespace

SReplay PlayBotGame(const SBotGame& game, const ReplayPathResolver& resolve)
{
    // Declared before the level, which keeps a pointer to it, so that it is destroyed after the
    // level.
    CLevelFilesHost host(resolve);
    auto level = std::make_unique<CLevel>();
    level->SetHost(&host);
    level->m_settings = game.settings;
    const int players = level->PlayersInUse();
    for (int i = 0; i < players; ++i) {
        SPlayerRecord& record = level->m_players[i];
        record.score = 0;
        record.lives = game.lives;
        record.frags = 0;
        record.team = game.teams[static_cast<std::size_t>(i)];
        record.clientNumber = i;
    }
    CReplayRecorder recorder;
    CGameSession session(*level, &recorder);
    session.Start(game.seed);
    for (int i = 0; i < players; ++i)
        session.SetPlayerName(i, game.names[static_cast<std::size_t>(i)]);

    std::mt19937 bot(game.botSeed);
    std::array<int, 4> heading{-1, -1, -1, -1};
    std::array<std::pair<int, int>, 4> goal{};
    goal.fill({-1, -1});
    std::array<int, 4> thinkIn{};
    std::array<int, 4> diveWait{};
    double seconds = 0.0;
    int frame = 0;
    while (!session.IsOver() && seconds < game.maxSeconds) {
        // One to three rounds of 20 ticks, now and then one short of it, as a
        // window's loop runs them between frames.
        const int rounds = 1 + static_cast<int>(bot() % 3);
        const int ticks = rounds * 20 - (bot() % 8 == 0 ? 1 : 0);
        for (int t = 0; t < ticks && !session.IsOver(); ++t)
            session.Tick();
        if (session.IsOver())
            break;
        // Frames alternate between 12 and 13 ms, 12.5 on average; about one in 200 is lengthened
        // by 5 to 34 ms.
        int ms = (frame++ & 1) ? 13 : 12;
        if (bot() % 200 == 0)
            ms += 5 + static_cast<int>(bot() % 30);
        for (int p = 0; p < players; ++p) {
            CPlayer* figure = level->FindPlayer(p);
            std::uint8_t keys = 0;
            if (figure && figure->IsAlive()) {
                // A person looks again every few frames, not every frame.
                if (--thinkIn[static_cast<std::size_t>(p)] <= 0) {
                    auto& [gx, gy] = goal[static_cast<std::size_t>(p)];
                    const auto [tx, ty] = NextTile(*figure);
                    heading[static_cast<std::size_t>(p)] = StepTowardsNote(*level, tx, ty, gx, gy);
                    // Three to eight frames pass before the next search; until then the old
                    // heading stays held.
                    thinkIn[static_cast<std::size_t>(p)] = 3 + static_cast<int>(bot() % 6);
                }
                if (heading[static_cast<std::size_t>(p)] >= 0) {
                    static constexpr EPlayerKey kKeyOf[4] = {PLAYER_KEY_UP, PLAYER_KEY_RIGHT, PLAYER_KEY_DOWN,
                                                             PLAYER_KEY_LEFT};
                    // The table is indexed by the search's direction number, so its order must
                    // match DirDX and DirDY.
                    keys = static_cast<std::uint8_t>(1u << kKeyOf[heading[static_cast<std::size_t>(p)]]);
                }
                int& wait = diveWait[static_cast<std::size_t>(p)];
                if (wait > 0)
                    --wait;
                else if (!figure->IsDiving() && MonsterNear(*level, *figure, 70.0f) && bot() % 4 != 0) {
                    session.AddPresses(p, PLAYER_KEY_DIVE, 1);
                    // Counted in frames in which the player is alive, so one monster nearby does
                    // not set off a press every frame.
                    wait = 40;
                }
            }
            session.SetKeys(p, keys);
        }
        session.Frame(ms);
        seconds += ms * 0.001;
    }
    if (!session.IsOver())
        session.Quit();
    SReplay replay = session.Describe();
    replay.setName = "Classic";
    replay.steps = recorder.Finish();
    return replay;
}
