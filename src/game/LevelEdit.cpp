/*
 * Turns editor strokes into joined track tiles, keeps undo and redo as whole copies of the level,
 * and lists what is wrong with a level. CellPath yields side neighbours, which is the only kind of
 * pair JoinCells accepts, so each consecutive pair of a path can be joined in turn. The history
 * compares and restores complete snapshots, so any edit to tiles or flags becomes a step without
 * being recorded separately. CheckLevel only reads the level and floods outwards from the start
 * points along the track connections.
 */
#include "game/LevelEdit.h"

#include <cstdlib>
#include <deque>

// The result has |dx| + |dy| + 1 cells. From (0, 0) to (3, 1) it is (0,0), (1,0), (2,0), (2,1),
// (3,1); equal start and end give that single cell.
std::vector<std::pair<int, int>> CellPath(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> cells{{x0, y0}};
    const int dx = x1 - x0, dy = y1 - y0;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int x = x0, y = y0;
    // Each step goes along the axis that keeps the cell nearer the line
    // (the cross product measures the distance from it).
    while (x != x1 || y != y1) {
        // Both candidates are measured before either is taken. The cast widens the products, which
        // could overflow an int on long distances.
        const long long offX = std::llabs(static_cast<long long>(x + sx - x0) * dy - static_cast<long long>(y - y0) * dx);
        const long long offY = std::llabs(static_cast<long long>(x - x0) * dy - static_cast<long long>(y + sy - y0) * dx);
        // An axis that has reached its end is never stepped again, so the path cannot overshoot
        // and the loop ends. On a tie x goes first: from (1, 0) in the example above both
        // distances are 2.
        if (y == y1 || (x != x1 && offX <= offY))
            x += sx;
        else
            y += sy;
        cells.emplace_back(x, y);
    }
    return cells;
}

bool JoinCells(CLevel& level, int x0, int y0, int x1, int y1)
{
    const int dx = x1 - x0, dy = y1 - y0;
    // A distance sum of exactly 1 rules out both diagonal neighbours and a cell paired with
    // itself.
    if (std::abs(dx) + std::abs(dy) != 1 || x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || x0 >= level.Width() ||
        x1 >= level.Width() || y0 >= level.Height() || y1 >= level.Height())
        return false;
    const int towards = dx > 0 ? DIR_RIGHT : dx < 0 ? DIR_LEFT : dy > 0 ? DIR_DOWN : DIR_UP;
    const auto connect = [&](int x, int y, int direction) {
        SLevelCell& cell = level.Cell(x, y);
        // This leaves only the lambda: the other cell is still handled, and JoinCells returns true
        // even if neither cell changed.
        if (cell.tile != TILE_EMPTY && !TileIsTrack(cell.tile))
            return;
        // The shift binds tighter than the bitwise or, so one direction bit is added to the
        // existing set. Joining the same pair again adds nothing new.
        const unsigned connections = TrackConnections(cell.tile) | 1u << direction;
        cell.tile = TrackTileOf(connections, direction == DIR_LEFT || direction == DIR_RIGHT);
    };
    connect(x0, y0, towards);
    connect(x1, y1, OppositeDirection(towards));
    return true;
}

SLevelSnapshot SLevelSnapshot::Of(const CLevel& level)
{
    SLevelSnapshot snapshot;
    snapshot.width = level.m_grid.Width();
    snapshot.height = level.m_grid.Height();
    snapshot.cells.reserve(static_cast<std::size_t>(snapshot.width) * static_cast<std::size_t>(snapshot.height));
    // Cells are stored row by row; ApplyTo reads them back with a running index and depends on the
    // same order.
    for (int y = 0; y < snapshot.height; ++y)
        for (int x = 0; x < snapshot.width; ++x)
            snapshot.cells.push_back(level.m_grid.Get(x, y));
    return snapshot;
}

void SLevelSnapshot::ApplyTo(CLevel& level) const
{
    if (level.Width() != width || level.Height() != height)
        level.m_grid.Create(width, height, "Level");
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level.m_grid.Set(x, y, cells[i++]);
    // The cells were written straight into the grid, so the overlay has to be rebuilt after the
    // last of them.
    level.RebuildNoteOverlay();
}

bool SLevelSnapshot::operator==(const SLevelSnapshot& other) const
{
    // The size checks also keep the index below within both vectors.
    if (width != other.width || height != other.height || cells.size() != other.cells.size())
        return false;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].tile != other.cells[i].tile || cells[i].flags != other.cells[i].flags)
            return false;
    return true;
}

void CEditHistory::Reset(const CLevel& level)
{
    current_ = SLevelSnapshot::Of(level);
    undo_.clear();
    redo_.clear();
}

// current_ is the state at the last commit, the back of undo_ the one before it and the front the
// oldest. A level equal to current_ adds no step and leaves redo_ intact.
bool CEditHistory::Commit(const CLevel& level)
{
    SLevelSnapshot now = SLevelSnapshot::Of(level);
    if (now == current_)
        return false;
    undo_.push_back(std::move(current_));
    current_ = std::move(now);
    redo_.clear();
    Trim();
    return true;
}

// The level itself is not looked at before it is overwritten, so edits that were not committed are
// lost. Redo mirrors this with the two stacks swapped.
bool CEditHistory::Undo(CLevel& level)
{
    if (undo_.empty())
        return false;
    redo_.push_back(std::move(current_));
    current_ = std::move(undo_.back());
    undo_.pop_back();
    current_.ApplyTo(level);
    return true;
}

bool CEditHistory::Redo(CLevel& level)
{
    if (redo_.empty())
        return false;
    undo_.push_back(std::move(current_));
    current_ = std::move(redo_.back());
    redo_.pop_back();
    current_.ApplyTo(level);
    return true;
}

void CEditHistory::Trim()
{
    std::size_t bytes = current_.Bytes();
    for (const SLevelSnapshot& s : undo_)
        bytes += s.Bytes();
    for (const SLevelSnapshot& s : redo_)
        bytes += s.Bytes();
    // Only undo steps are dropped, oldest first; the current state stays even if it alone exceeds
    // the limit. With a limit of 100 bytes and snapshots of 40, two undo steps plus the current
    // state make 120, so one step goes and 80 remain.
    while (bytes > maxBytes_ && !undo_.empty()) {
        bytes -= undo_.front().Bytes();
        undo_.pop_front();
    }
}

std::vector<SLevelProblem> CheckLevel(const CLevel& level)
{
    const int width = level.m_grid.Width(), height = level.m_grid.Height();
    const auto cell = [&](int x, int y) -> const SLevelCell& { return level.m_grid.Get(x, y); };
    std::vector<SLevelProblem> problems;
    bool playerOne = false, anyStart = false, anyNote = false;
    std::vector<char> reached(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::deque<std::pair<int, int>> open;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SLevelCell& c = cell(x, y);
            playerOne = playerOne || (c.flags & CELL_START_P1);
            anyNote = anyNote || (c.flags & CELL_NOTE);
            if (c.flags & CELL_START_ANY) {
                anyStart = true;
                // Tiles are marked when queued, not when taken out, so each enters the queue at
                // most once and the flood ends.
                reached[static_cast<std::size_t>(x + y * width)] = 1;
                open.emplace_back(x, y);
            }
        }
    while (!open.empty()) {
        const auto [x, y] = open.front();
        open.pop_front();
        for (int d = DIR_UP; d <= DIR_LEFT; ++d) {
            const int nx = x + DirDX(d), ny = y + DirDY(d);
            // The connection is tested on the tile being left, not on the one entered. The bounds
            // check comes first because nx and ny index reached below.
            if (nx < 0 || ny < 0 || nx >= width || ny >= height || !TileConnects(cell(x, y).tile, d))
                continue;
            char& seen = reached[static_cast<std::size_t>(nx + ny * width)];
            if (!seen) {
                seen = 1;
                open.emplace_back(nx, ny);
            }
        }
    }

    if (!playerOne)
        problems.push_back({ELevelProblem::NoPlayerOneStart});
    if (!anyNote)
        problems.push_back({ELevelProblem::NoNotes});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SLevelCell& c = cell(x, y);
            if ((c.flags & CELL_START_ANY) && !TileIsTrack(c.tile))
                problems.push_back({ELevelProblem::StartOffTrack, x, y});
            // Without any start nothing is reached, and every note would be listed.
            if ((c.flags & CELL_NOTE) && anyStart && !reached[static_cast<std::size_t>(x + y * width)])
                problems.push_back({ELevelProblem::NoteOutOfReach, x, y});
            if (c.tile == TILE_ENTRANCE && !level.EntranceJoined(x, y))
                problems.push_back({ELevelProblem::EntranceAlone, x, y});
        }
    return problems;
}
