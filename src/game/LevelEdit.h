#pragma once
// What the level editor does to a level beyond painting single cells: tracks
// laid along a path cell by cell, and the history of changes that undo and
// redo walk through.

#include "game/Level.h"

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

// The cells a path from (x0, y0) to (x1, y1) crosses, each the side
// neighbour of the one before, both ends included, staying as close to the
// straight line as cells allow.
std::vector<std::pair<int, int>> CellPath(int x0, int y0, int x1, int y1);

// Joins two side-neighbouring cells with a track: each keeps the connections
// it has and gains the one towards the other, so a track crossing another
// makes a crossing and one that turns makes a corner. Cells that are neither
// empty nor track (an entrance) stay as they are; their neighbour still gets
// its connection towards them. False when the cells are not neighbours
// inside the level.
bool JoinCells(CLevel& level, int x0, int y0, int x1, int y1);

// The level's tiles and flags, as a file holds them.
struct SLevelSnapshot {
    int width = 0;
    int height = 0;
    std::vector<SLevelCell> cells;

    static SLevelSnapshot Of(const CLevel& level);
    // Puts the cells back into the level, size and note animations included.
    void ApplyTo(CLevel& level) const;
    bool operator==(const SLevelSnapshot& other) const;
    bool operator!=(const SLevelSnapshot& other) const { return !(*this == other); }
    std::size_t Bytes() const { return cells.size() * sizeof(SLevelCell); }
};

// Every change since the level was loaded, to step back and forth through.
// The editor commits after each change it makes; what differs from the last
// commit becomes one step.
class CEditHistory {
public:
    // The oldest steps are forgotten beyond this much kept level data.
    static constexpr std::size_t kMaxBytes = 64u << 20;

    explicit CEditHistory(std::size_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}

    // A freshly loaded level: nothing to undo or redo.
    void Reset(const CLevel& level);
    // True when the level changed since the last commit; the change is then
    // one step to undo, and whatever was undone before cannot be redone.
    bool Commit(const CLevel& level);
    // The level goes back to the state before the last step (or forward
    // again); false when there is none.
    bool Undo(CLevel& level);
    bool Redo(CLevel& level);
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The level as of the last commit.
    const SLevelSnapshot& Current() const { return current_; }

private:
    void Trim();

    std::size_t maxBytes_;
    SLevelSnapshot current_;
    std::deque<SLevelSnapshot> undo_;
    std::vector<SLevelSnapshot> redo_;
};

// What keeps a level from being played as its maker meant.
enum class ELevelProblem {
    NoPlayerOneStart,  // the level as a whole
    StartOffTrack,     // a start point on a tile without track
    NoteOutOfReach,    // no figure can walk there from any start point
    EntranceAlone,     // no track beside the entrance joins it
    NoNotes,           // the level as a whole: it cannot be started
};

struct SLevelProblem {
    ELevelProblem kind;
    int x = -1;  // the tile; -1 for the level as a whole
    int y = -1;
};

// Every problem of the level, the whole-level ones first, then tile by
// tile. Notes are followed along the tracks a figure walks (a tile's own
// connections, never off the level) from every start point; without any
// start point only the missing start of player 1 is told.
std::vector<SLevelProblem> CheckLevel(const CLevel& level);
