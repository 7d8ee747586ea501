// levelc: turns an ASCII level map into the game's binary level file.
//
//   levelc MAP.txt OUT.dat [PREVIEW.ppm]
//
// A map file has comment lines ("# ..."), optional settings and then the
// line "map" followed by the grid, one text row per tile row:
//
//   .  empty          #  track           o  track with a note
//   *  track with a star                 E  enemy entrance
//   1-4  track with the start point of that player
//
// Settings: "entrances none" allows a map without entrances, "players N"
// demands start points for players 1..N (default 1). The single-player maps
// ask for four as well: hot-seat games are played on the same files.
//
// Track tiles are shaped from their neighbours by the rules' own ShapeTrack,
// the one the level editor uses, and the level writes its own file, so the
// file holds exactly the pieces a player could have drawn by hand. Before
// writing, the map is checked: every entrance must open onto
// a track a monster can leave by, every start point must exist, and every note
// must be reachable from player 1's start, or the level could never be won.

#include "game/Level.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The map as read, before its tracks are shaped: every track is a crossing.
struct Map {
    int width = 0, height = 0;
    std::vector<SLevelCell> cells;

    SLevelCell& At(int x, int y) { return cells[static_cast<size_t>(y * width + x)]; }
};

bool Fail(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "levelc: %s: %s\n", path.c_str(), what.c_str());
    return false;
}

bool Read(const std::string& path, Map& map, int& players, bool& entrancesAllowedNone)
{
    std::ifstream in(path);
    if (!in)
        return Fail(path, "cannot open");
    std::string line;
    std::vector<std::string> rows;
    bool inMap = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!inMap) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream ls(line);
            std::string key, value;
            ls >> key >> value;
            if (key == "map")
                inMap = true;
            else if (key == "players")
                players = std::atoi(value.c_str());
            else if (key == "entrances" && value == "none")
                entrancesAllowedNone = true;
            else if (key != "title")
                return Fail(path, "unknown setting " + key);
            continue;
        }
        if (line.empty())
            continue;
        rows.push_back(line);
    }
    if (rows.empty())
        return Fail(path, "no map");
    if (players < 1 || players > 4)
        return Fail(path, "players must be 1 to 4");
    map.height = static_cast<int>(rows.size());
    map.width = static_cast<int>(rows[0].size());
    if (map.width < 1 || map.width > 256 || map.height > 256)
        return Fail(path, "map size out of range");
    map.cells.assign(static_cast<size_t>(map.width * map.height), SLevelCell{});
    for (int y = 0; y < map.height; ++y) {
        if (static_cast<int>(rows[static_cast<size_t>(y)].size()) != map.width)
            return Fail(path, "row " + std::to_string(y + 1) + " is not " + std::to_string(map.width) + " wide");
        for (int x = 0; x < map.width; ++x) {
            char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            SLevelCell& cell = map.At(x, y);
            switch (c) {
            case '.': break;
            case '#': cell.tile = TILE_CROSSING; break;
            case 'o': cell.tile = TILE_CROSSING; cell.flags = CELL_NOTE; break;
            case '*': cell.tile = TILE_CROSSING; cell.flags = CELL_STAR; break;
            case 'E': cell.tile = TILE_ENTRANCE; break;
            case '1': case '2': case '3': case '4':
                cell.tile = TILE_CROSSING;
                cell.flags = StartFlagOf(c - '1');
                break;
            default:
                return Fail(path, std::string("unknown map character '") + c + "' in row " + std::to_string(y + 1));
            }
        }
    }
    return true;
}

// Shapes the tracks as the level editor does and checks the result.
bool Check(const std::string& path, const Map& map, int players, bool entrancesAllowedNone, CLevel& level)
{
    // Every piece is shaped from the plain connectivity (every track still a
    // crossing): the editor's rule for one tile, applied to all at once, so
    // the result is what ShapeTrack leaves unchanged.
    level.m_grid.Create(map.width, map.height, "Level");
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            level.m_grid.Set(x, y, map.cells[static_cast<size_t>(y * map.width + x)]);
    std::vector<int32_t> shaped(map.cells.size());
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            SLevelCell& cell = level.Cell(x, y);
            const int32_t plain = cell.tile;
            level.ShapeTrack(x, y);
            shaped[static_cast<size_t>(y * map.width + x)] = cell.tile;
            cell.tile = plain;
        }
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            level.Cell(x, y).tile = shaped[static_cast<size_t>(y * map.width + x)];

    const CGrid<SLevelCell>& grid = level.m_grid;
    auto tile = [&grid](int x, int y) { return grid.Get(x, y).tile; };
    std::array<int, 4> startX{-1, -1, -1, -1}, startY{-1, -1, -1, -1};
    int notes = 0, entrances = 0;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const SLevelCell& c = grid.Get(x, y);
            if (c.flags & CELL_NOTE)
                ++notes;
            for (int p = 0; p < 4; ++p)
                if (c.flags & StartFlagOf(p)) {
                    if (startX[static_cast<size_t>(p)] >= 0)
                        return Fail(path, "player " + std::to_string(p + 1) + " has two start points");
                    startX[static_cast<size_t>(p)] = x;
                    startY[static_cast<size_t>(p)] = y;
                }
            if (c.tile == TILE_ENTRANCE) {
                ++entrances;
                // The spawner only uses an entrance with a neighbour that
                // joins it along the matching axis.
                bool joined = TileJoinsHorizontally(tile(x - 1, y)) || TileJoinsHorizontally(tile(x + 1, y)) ||
                              TileJoinsVertically(tile(x, y - 1)) || TileJoinsVertically(tile(x, y + 1));
                if (!joined)
                    return Fail(path, "entrance at " + std::to_string(x) + "," + std::to_string(y) +
                                          " is not joined to a track");
            }
        }
    if (notes == 0)
        return Fail(path, "no notes: the level could not be started");
    if (entrances == 0 && !entrancesAllowedNone)
        return Fail(path, "no enemy entrance (say 'entrances none' if that is meant)");
    for (int p = 0; p < players; ++p)
        if (startX[static_cast<size_t>(p)] < 0)
            return Fail(path, "no start point for player " + std::to_string(p + 1));

    // Every note and every other start must be reachable from player 1 along
    // the track connections.
    std::vector<bool> seen(map.cells.size(), false);
    std::queue<std::pair<int, int>> todo;
    todo.emplace(startX[0], startY[0]);
    seen[static_cast<size_t>(startY[0] * map.width + startX[0])] = true;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop();
        for (int d = 0; d < 4; ++d) {
            if (!TileConnects(tile(x, y), d))
                continue;
            int nx = x + DirDX(d), ny = y + DirDY(d);
            if (!grid.Contains(nx, ny) || !TileIsTrack(tile(nx, ny)))
                continue;
            size_t i = static_cast<size_t>(ny * map.width + nx);
            if (!seen[i]) {
                seen[i] = true;
                todo.emplace(nx, ny);
            }
        }
    }
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const SLevelCell& c = grid.Get(x, y);
            if ((c.flags & (CELL_NOTE | CELL_START_ANY)) && !seen[static_cast<size_t>(y * map.width + x)])
                return Fail(path, "tile " + std::to_string(x) + "," + std::to_string(y) +
                                      " cannot be reached from player 1's start");
        }
    std::printf("levelc: %s: %dx%d, %d notes, %d entrances\n", path.c_str(), map.width, map.height, notes, entrances);
    return true;
}

// A quick picture of the map for looking at a level without the game: the
// tracks are drawn from their computed shapes, so a wrong piece shows.
void WritePreview(const std::string& path, const CLevel& level)
{
    const CGrid<SLevelCell>& grid = level.m_grid;
    const int s = 20;
    int w = grid.Width() * s, h = grid.Height() * s;
    std::vector<uint32_t> img(static_cast<size_t>(w * h), 0x1C2430);
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                img[static_cast<size_t>(y * w + x)] = c;
    };
    const uint32_t startColour[4] = {0x40A0FF, 0xFF5050, 0x50E050, 0xF0E040};
    for (int ty = 0; ty < grid.Height(); ++ty)
        for (int tx = 0; tx < grid.Width(); ++tx) {
            const SLevelCell& c = grid.Get(tx, ty);
            int t = c.tile;
            int x = tx * s, y = ty * s;
            if (t == TILE_ENTRANCE) {
                fill(x + 2, y + 2, x + s - 2, y + s - 2, 0xB02020);
                fill(x + 6, y + 6, x + s - 6, y + s - 6, 0x300808);
                continue;
            }
            if (!TileIsTrack(t))
                continue;
            fill(x + 7, y + 7, x + 13, y + 13, 0x9C8A70);
            for (int d = 0; d < 4; ++d)
                if (TileConnects(t, d)) {
                    if (d == 0) fill(x + 7, y, x + 13, y + 10, 0x9C8A70);
                    if (d == 1) fill(x + 10, y + 7, x + s, y + 13, 0x9C8A70);
                    if (d == 2) fill(x + 7, y + 10, x + 13, y + s, 0x9C8A70);
                    if (d == 3) fill(x, y + 7, x + 10, y + 13, 0x9C8A70);
                }
            if (c.flags & CELL_NOTE)
                fill(x + 8, y + 8, x + 12, y + 12, 0xFFD040);
            if (c.flags & CELL_STAR)
                fill(x + 7, y + 7, x + 13, y + 13, 0xFFFFFF);
            for (int p = 0; p < 4; ++p)
                if (c.flags & StartFlagOf(p))
                    fill(x + 4, y + 4, x + 16, y + 16, startColour[p]);
        }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (uint32_t v : img) {
        char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
        out.write(rgb, 3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: levelc MAP.txt OUT.dat [PREVIEW.ppm]\n");
        return 2;
    }
    Map map;
    int players = 1;
    bool noEntrancesOk = false;
    CLevel level;
    if (!Read(argv[1], map, players, noEntrancesOk) || !Check(argv[1], map, players, noEntrancesOk, level))
        return 1;
    if (!level.SaveLevelFile(argv[2])) {
        Fail(argv[2], "cannot write");
        return 1;
    }
    if (argc > 3)
        WritePreview(argv[3], level);
    return 0;
}
