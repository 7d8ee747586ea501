// Tracks laid along a path and the history undo and redo walk through.

#include "LevelTestSupport.h"
#include "game/LevelEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(TrackTiles, EveryTrackTileIsTheTileOfItsOwnConnections)
{
    // Going from a tile to its connections and back must give the same tile, or joining would
    // change pieces that gained nothing.
    for (int tile = 1; tile <= 15; ++tile)
        EXPECT_EQ(TrackTileOf(TrackConnections(tile), true), tile) << tile;
    // A piece without connections does not tell which way it lies. The second argument settles it:
    // true gives the horizontal single piece, false the vertical one.
    EXPECT_EQ(TrackTileOf(0, true), TILE_SINGLE_HORIZONTAL);
    EXPECT_EQ(TrackTileOf(0, false), TILE_SINGLE_VERTICAL);
}

// Two cells are joined by adding to each the connection that points at the other, and the tile is
// then chosen again from all its connections. Entrances and wands keep their own tile, while the
// cell beside them still gains its connection.
TEST(JoinCells, EachCellKeepsItsConnectionsAndGainsTheOneTowardsTheOther)
{
    struct Case {
        int from, to;  // tiles of (1, 1) and of its neighbour
        int dx, dy;    // where the neighbour lies
        int fromAfter, toAfter;
    };
    // Tiles 2, 3, 5 and 6 are ends connected to the right, left, below and above. For example, an
    // end with 3 connects to the left; joined with the cell below it also connects downwards and
    // becomes 11, while the empty cell below becomes 6.
    const Case cases[] = {
        {TILE_EMPTY, TILE_EMPTY, 1, 0, 2, 3},                 // a new piece of track: two ends
        {TILE_EMPTY, TILE_EMPTY, 0, 1, 5, 6},
        {TILE_HORIZONTAL, TILE_EMPTY, 0, 1, 14, 6},           // a branch off a straight track
        {TILE_HORIZONTAL, TILE_VERTICAL, 0, -1, 13, 4},       // a vertical end stays straight
        {14, TILE_VERTICAL, 0, -1, TILE_CROSSING, 4},         // the branch's far side: a crossing
        {3, TILE_EMPTY, 0, 1, 11, 6},                         // an end turns into a corner
        {TILE_SINGLE_VERTICAL, TILE_EMPTY, -1, 0, 3, 2},
        {TILE_CROSSING, TILE_HORIZONTAL, 1, 0, TILE_CROSSING, TILE_HORIZONTAL},  // already joined
        {TILE_EMPTY, TILE_ENTRANCE, 1, 0, 2, TILE_ENTRANCE},  // an entrance stays; the track leads into it
        {TILE_WAND, TILE_EMPTY, 0, 1, TILE_WAND, 6},
    };
    for (const Case& c : cases) {
        CLevel level;
        level.Cell(1, 1).tile = c.from;
        level.Cell(1 + c.dx, 1 + c.dy).tile = c.to;
        // Joining succeeds even when nothing changes, as in the row where both cells are joined
        // already.
        ASSERT_TRUE(JoinCells(level, 1, 1, 1 + c.dx, 1 + c.dy));
        EXPECT_EQ(level.Cell(1, 1).tile, c.fromAfter) << c.from << " to " << c.to;
        EXPECT_EQ(level.Cell(1 + c.dx, 1 + c.dy).tile, c.toAfter) << c.from << " to " << c.to;
    }
}

TEST(JoinCells, OnlySideNeighboursInsideTheLevelAreJoined)
{
    CLevel level;  // 14 x 12
    // Refused in turn: a diagonal neighbour, the cell itself, a cell two away, one past the right
    // edge and one above the top.
    EXPECT_FALSE(JoinCells(level, 1, 1, 2, 2));
    EXPECT_FALSE(JoinCells(level, 1, 1, 1, 1));
    EXPECT_FALSE(JoinCells(level, 1, 1, 3, 1));
    EXPECT_FALSE(JoinCells(level, 13, 0, 14, 0));
    EXPECT_FALSE(JoinCells(level, 0, 0, 0, -1));
    // A refused join must not leave half of itself behind, such as an end at (13, 0) pointing out
    // of the level.
    for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x)
            EXPECT_EQ(level.Cell(x, y).tile, TILE_EMPTY);
}

TEST(CellPath, StepsFromSideToSideAlongTheLine)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    for (const Case& c : {Case{0, 0, 3, 0}, Case{2, 5, 2, 1}, Case{0, 0, 3, 3}, Case{4, 1, 0, 3}, Case{1, 1, 1, 1},
                          Case{0, 0, 7, 2}}) {
        const auto path = CellPath(c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(path.front(), std::make_pair(c.x0, c.y0));
        ASSERT_EQ(path.back(), std::make_pair(c.x1, c.y1));
        // Each step changes one coordinate by one, so (0, 0) to (7, 2) takes 7 + 2 steps and has
        // 10 cells. A path from a cell to itself is that one cell.
        EXPECT_EQ(path.size(), static_cast<std::size_t>(std::abs(c.x1 - c.x0) + std::abs(c.y1 - c.y0) + 1));
        for (std::size_t i = 1; i < path.size(); ++i) {
            EXPECT_EQ(std::abs(path[i].first - path[i - 1].first) + std::abs(path[i].second - path[i - 1].second), 1);
            // Never more than a cell away from the straight line.
            const long long cross = static_cast<long long>(path[i].first - c.x0) * (c.y1 - c.y0) -
                                    static_cast<long long>(path[i].second - c.y0) * (c.x1 - c.x0);
            // This is the number of steps and not the straight distance. The cross product grows
            // with the distance from the line: for (0, 0) to (7, 2), the cell (1, 0) gives 1 * 2 -
            // 0 * 7 = 2, well within 9.
            const long long length = std::abs(c.x1 - c.x0) + std::abs(c.y1 - c.y0);
            EXPECT_LE(std::llabs(cross), length) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        }
    }
}

TEST(EditHistory, StepsBackAndForthThroughCommittedChanges)
{
    CFakeHost host;
    CLevel level;
    level.SetHost(&host);
    CEditHistory history;
    // Reset records the level as the starting point. Commit compares against the last recorded
    // state, so an unchanged level adds no step and leaves nothing to undo.
    history.Reset(level);
    EXPECT_FALSE(history.Commit(level)) << "nothing changed";
    EXPECT_FALSE(history.Undo(level));

    level.Cell(1, 1).tile = TILE_HORIZONTAL;
    EXPECT_TRUE(history.Commit(level));
    // Only the flag is set and the overlay is not touched, so the animation checked further down
    // can only have been put there by the history.
    level.Cell(2, 2).flags = CELL_NOTE;
    EXPECT_TRUE(history.Commit(level));
    const SLevelSnapshot both = SLevelSnapshot::Of(level);

    // Each Undo takes back one Commit: first the note goes while the track stays, then the track
    // goes too.
    EXPECT_TRUE(history.Undo(level));
    EXPECT_EQ(level.Cell(2, 2).flags, 0u);
    EXPECT_EQ(level.Cell(1, 1).tile, TILE_HORIZONTAL);
    EXPECT_TRUE(history.Undo(level));
    EXPECT_EQ(level.Cell(1, 1).tile, TILE_EMPTY);
    EXPECT_FALSE(history.Undo(level));
    EXPECT_TRUE(history.Redo(level));
    EXPECT_TRUE(history.Redo(level));
    EXPECT_FALSE(history.Redo(level));
    // Two redos must bring back the whole state and not only the two cells checked above.
    EXPECT_EQ(SLevelSnapshot::Of(level), both);
    EXPECT_EQ(level.m_overlay.Get(2, 2).anim.animation, host.FindAnimation("Note")) << "the note shows again";

    // A new change after an undo: what was undone is gone for good.
    history.Undo(level);
    // The level now holds only the horizontal piece. Committing a different change here drops the
    // step with the note, so Redo has nowhere to go.
    level.Cell(3, 3).tile = TILE_VERTICAL;
    EXPECT_TRUE(history.Commit(level));
    EXPECT_FALSE(history.Redo(level));
    EXPECT_EQ(level.Cell(2, 2).flags, 0u);
}

TEST(EditHistory, ALevelOfAnotherSizeComesBackWithItsSize)
{
    CLevel level;
    CEditHistory history;
    history.Reset(level);
    ASSERT_TRUE(level.Resize(20, 15));
    // This cell lies outside the starting size of 14 x 12, so Redo has to restore the size before
    // it can restore the cell.
    level.Cell(19, 14).tile = TILE_ENTRANCE;
    ASSERT_TRUE(history.Commit(level));
    ASSERT_TRUE(history.Undo(level));
    EXPECT_EQ(level.Width(), 14);
    EXPECT_EQ(level.Height(), 12);
    ASSERT_TRUE(history.Redo(level));
    EXPECT_EQ(level.Width(), 20);
    EXPECT_EQ(level.Cell(19, 14).tile, TILE_ENTRANCE);
}

TEST(EditHistory, TheOldestStepsGoWhenTheHistoryOutgrowsItsMemory)
{
    CLevel level;
    const std::size_t perStep = SLevelSnapshot::Of(level).Bytes();
    // Room for the level as it is and 20 steps back.
    CEditHistory history(21 * perStep);
    history.Reset(level);
    const int kept = 20;
    for (int i = 0; i < kept + 10; ++i) {
        // Every round changes another cell, so no Commit is refused as unchanged: on a level 14
        // wide, i = 15 sets (1, 1). The size stays the same, so each snapshot takes the same room.
        level.Cell(i % level.Width(), i / level.Width()).tile = TILE_ENTRANCE;
        ASSERT_TRUE(history.Commit(level));
    }
    int undone = 0;
    while (history.Undo(level))
        ++undone;
    // Reset and 30 commits make 31 states. The 10 oldest are dropped, and 20 undos lead from the
    // newest to the oldest one left.
    EXPECT_EQ(undone, kept);
}

}  // namespace

namespace {

TEST(CheckLevel, FindsWhatKeepsALevelFromBeingPlayed)
{
    using P = ELevelProblem;
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<SLevelProblem> expected;
    };
    // Problems are compared in order and with their place; those about the level as a whole keep
    // the default x and y. An entrance counts as joined only when the track next to it leads its
    // way, so one below a horizontal piece is still alone.
    const Case cases[] = {
        {"sound", {"1#n#", "#..#", "n##E"}, {}},
        {"no player 1", {"2#n#", "#..#", "n##E"}, {{P::NoPlayerOneStart}}},
        {"no notes", {"1###", "....", "...."}, {{P::NoNotes}}},
        {"track apart", {"1#n.", "....", ".#n#"}, {{P::NoteOutOfReach, 2, 2}}},
        {"a note on open ground", {"1#n.", "...n", "...."}, {{P::NoteOutOfReach, 3, 1}}},
        {"another player's start reaches it", {"1#n.", "....", ".#n2"}, {}},
        {"lone entrance", {"1#n.", "....", "E..."}, {{P::EntranceAlone, 0, 2}}},
        {"entrance at a track's end", {"E1#n", "....", "...."}, {}},
        {"entrance beside a track that passes by", {"1#n.", "E...", "...."}, {{P::EntranceAlone, 0, 1}}},
        // Without any start nothing is reachable; only the missing start is told.
        {"no start at all", {"n#n.", "....", "...."}, {{P::NoPlayerOneStart}}},
    };
    for (const Case& c : cases) {
        CLevel level;
        BuildLevel(level, c.rows);
        const auto problems = CheckLevel(level);
        // The counts have to match before the loop reads both lists with one index.
        ASSERT_EQ(problems.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].kind, c.expected[i].kind) << c.name;
            EXPECT_EQ(problems[i].x, c.expected[i].x) << c.name;
            EXPECT_EQ(problems[i].y, c.expected[i].y) << c.name;
        }
    }
}

TEST(CheckLevel, AStartOffTheTrackIsMarkedAndReachesNothing)
{
    CLevel level;
    BuildLevel(level, {"..n#", "....", "...1"});
    // A start flag on an empty cell is a start without track.
    level.Cell(0, 0).flags |= CELL_START_P2;
    // Only the tile is taken away and the flag stays, so this is reported as a start off the track
    // and not as a missing player 1.
    level.Cell(3, 2).tile = TILE_EMPTY;  // player 1's start loses its track
    const auto problems = CheckLevel(level);
    ASSERT_EQ(problems.size(), 3u);
    // Problems come row by row, from left to right: the start at (0, 0), the note at (2, 0), then
    // the start at (3, 2). The note has track beside it, but no start that stands on track.
    EXPECT_EQ(problems[0].kind, ELevelProblem::StartOffTrack);
    EXPECT_EQ(problems[0].x, 0);
    EXPECT_EQ(problems[1].kind, ELevelProblem::NoteOutOfReach);
    EXPECT_EQ(problems[1].x, 2);
    EXPECT_EQ(problems[2].kind, ELevelProblem::StartOffTrack);
    EXPECT_EQ(problems[2].x, 3);
}

}  // namespace
