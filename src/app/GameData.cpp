/*
 * Fills the shared game data with pictures, fonts and high scores, and breaks text into lines for
 * narrow places. LoadImages reads whole sheets first and cuts the skin, strips and tiles from
 * them; the outcome of each file goes into imageFiles, which also decides whether tiles are cut.
 * LoadScores falls back on SetDefaultScores when the table cannot be read. WrapText stands outside
 * the class and needs only a font to measure with.
 */
#include "app/GameData.h"

#include "frame/AppPath.h"
#include "util/DebugLog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr const char* kImageDir = "images\\";

// Loads "images\<file>" and notes in the table what came of it.
std::unique_ptr<CImage> Load(std::map<std::string, const CImage*>& files, const std::string& file)
{
    auto image = std::make_unique<CImage>();
    const bool loaded = image->Load(MakeAppPath("%s%s", kImageDir, file.c_str())) != 0;
    // The image is returned even when loading failed, so LoadImages can call Cut on it without a
    // null check; only this table tells the two cases apart. The pointer is borrowed and lasts as
    // long as the member that owns the image.
    files[file] = loaded ? image.get() : nullptr;
    return image;
}

// A keyed piece: pixels of the key colour are not drawn.
void MakeTransparent(CImage* image)
{
    // Pieces come here straight from Cut, so a null one is let through.
    if (!image)
        return;
    image->SetColorKey(kKey);
    image->Compress();
}

struct Rect {
    int x, y, w, h;
};

// The index is the widget piece number CGameApp::LoadResources hands to the desktop, so the order
// matters. Strips are handed over the same way, but numbered from 1.
constexpr Rect kSkin[CGameData::kSkinPieces] = {
    {0, 0, 20, 20},  {20, 0, 20, 20},  {40, 0, 20, 20},  {0, 20, 20, 20},  {20, 20, 20, 20},
    {40, 20, 20, 20}, {0, 40, 20, 20},  {0, 60, 20, 20},  {0, 80, 20, 20},  {20, 40, 20, 20},
    {20, 60, 20, 20}, {20, 80, 20, 20}, {40, 80, 20, 20}, {60, 80, 20, 20}, {80, 80, 20, 20},
};

constexpr Rect kStrips[CGameData::kSkinStrips] = {
    {40, 43, 20, 4}, {40, 47, 20, 2}, {40, 49, 20, 4}, {40, 41, 20, 2}, {40, 53, 2, 20},
};

constexpr const char* kButtonFiles[3] = {"buttonuntouched.vez", "buttonwork2.vez", "buttonwork.vez"};
constexpr const char* kPlayButtonFiles[3] = {"buttonuntouched_play.vez", "buttonover_play.vez",
                                             "buttonpush_play.vez"};
constexpr const char* kBigButtonNames[CGameData::kBigButtons / 3] = {
    "host", "hotseat", "edit", "quit", "connect", "config", "online"};
constexpr const char* kStates[3] = {"untouched", "over", "push"};

// Names of the default table: who made the game, and a challenge.
constexpr const char* kCredits[CGameData::kScoreEntries] = {
    "The Kestrel Band",
    "presents",
    "Brassy Blarin'",
    "a maze of music",
    "Collect every note",
    "Mind the CymBomb",
    "Dive under trouble",
    "Thanks for playing!",
    "Can you beat me?",
    "Or even be #1?",
};

}  // namespace

void CGameData::SetDefaultScores()
{
    // Entries count from 1: i = 0 puts 10000 in entry 1, i = 9 puts 1000 in entry 10.
    for (int i = 0; i < kScoreEntries; ++i)
        scores.SetEntry(i + 1, (kScoreEntries - i) * 1000, kCredits[i]);
}

void CGameData::LoadScores(const std::string& path)
{
    if (scores.Load(path))
        return;
    SetDefaultScores();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file sets the error code, and an empty one holds nothing worth keeping.
    if (error || size == 0)
        return;
    // CGameApp::Exit saves to this same path, so a damaged file left in place would be
    // overwritten. With .bad and .bad2 taken, the loop stops at .bad3.
    std::string aside = path + ".bad";
    for (int n = 2; std::filesystem::exists(aside, error) && n < 1000; ++n)
        aside = path + ".bad" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) == 0)
        DebugLog("%s is damaged: set aside as %s, using the default table", path.c_str(), aside.c_str());
    else
        DebugLog("%s is damaged and could not be set aside, using the default table", path.c_str());
}

CGameData::CGameData(CSoundManager& sound) : sound_(sound) {}
CGameData::~CGameData() = default;

void CGameData::LoadImages()
{
    ++pictureGeneration;
    // The table points into images that the loads below replace.
    imageFiles.clear();
    background = Load(imageFiles, "background.vez");
    titleBrassy = Load(imageFiles, "brassy.vez");
    titleBlarin = Load(imageFiles, "blarin.vez");
    gameOver = Load(imageFiles, "gameover.vez");
    gui = Load(imageFiles, "gui.vez");

    for (int i = 0; i < kSkinPieces; ++i) {
        guiSkin[i] = gui->Cut(kSkin[i].x, kSkin[i].y, kSkin[i].w, kSkin[i].h);
        MakeTransparent(guiSkin[i].get());
    }
    for (int i = 0; i < kSkinStrips; ++i) {
        guiStrips[i] = gui->Cut(kStrips[i].x, kStrips[i].y, kStrips[i].w, kStrips[i].h);
        MakeTransparent(guiStrips[i].get());
    }

    for (int i = 0; i < 3; ++i) {
        button[i] = Load(imageFiles, kButtonFiles[i]);
        MakeTransparent(button[i].get());
        playButton[i] = Load(imageFiles, kPlayButtonFiles[i]);
        MakeTransparent(playButton[i].get());
    }
    // Three states to a button: i = 7 is name 2, state 1, which gives "buttonover_edit.vez".
    for (int i = 0; i < kBigButtons; ++i)
        bigButtons[i] =
            Load(imageFiles, std::string("button") + kStates[i % 3] + "_" + kBigButtonNames[i / 3] + ".vez");

    tileSheet = Load(imageFiles, "tiles.vez");
    if (imageFiles["tiles.vez"]) {
        const int perRow = tileSheet->GetWidth() / kTileSize;
        for (int i = 0; i < kTiles; ++i) {
            tiles[i].reset();
            // A sheet narrower than one tile gives perRow 0, which must not reach the division.
            // With 10 tiles to a row, tile 23 is cut at x 120, y 80.
            if (perRow > 0)
                tiles[i] = tileSheet->Cut((i % perRow) * kTileSize, (i / perRow) * kTileSize, kTileSize, kTileSize);
        }
    }
}

void CGameData::LoadFonts()
{
    guiFont.LoadFNT(MakeAppPath("images\\gui.fnh"), 16, 0xFF00FF);
    arcadeFont.LoadFNT(MakeAppPath("images\\arcade.fnh"), 16, 0);
    titleFont.LoadFNT(MakeAppPath("images\\guititle.fnh"), 16, 0x836241);
    smallFont.LoadFNT(MakeAppPath("images\\small.fnh"), 16, 0);
}

CFont& CGameData::SmallFont()
{
    return smallFont.GetHeight() > 0 ? smallFont : arcadeFont;
}

namespace {

// How many leading characters of `word` fit `width`; at least one, so that a
// line too narrow for any character still moves on.
size_t FittingPrefix(CFont& font, const std::string& word, int width)
{
    // Widths add up glyph by glyph with the font's spacing between them, so
    // a long word is measured once instead of once per prefix.
    int used = 0;
    size_t n = 0;
    for (; n < word.size(); ++n) {
        const char one[2] = {word[n], 0};
        const int next = (n ? used + font.GetSpacing() : 0) + font.GetTextWidth(one);
        // With glyphs 10 wide, spacing 1 and width 40, the sums run 10, 21, 32, 43, so three
        // characters fit. The first is taken whatever its width.
        if (n > 0 && next > width)
            break;
        used = next;
    }
    return std::max<size_t>(n, 1);
}

}  // namespace

// With glyphs 10 wide, no spacing and width 40, "to abcdefghij" becomes "to", "abcd", "efgh",
// "ij".
std::vector<std::string> WrapText(CFont& font, const std::string& text, int width, size_t maxLines)
{
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size() && lines.size() < maxLines) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        if (!line.empty()) {
            if (font.GetTextWidth(line + " " + word) <= width) {
                line += " " + word;
                continue;
            }
            lines.push_back(std::move(line));
            // A moved-from string has no certain content, so it is emptied before reuse.
            line.clear();
        }
        while (lines.size() < maxLines && font.GetTextWidth(word) > width) {
            const size_t n = FittingPrefix(font, word, width);
            lines.push_back(word.substr(0, n));
            word.erase(0, n);
        }
        // The rest of a split word stays open, so the next word may still join it.
        line = std::move(word);
    }
    // The last open line is dropped when maxLines is reached. Text of nothing but spaces gives one
    // empty line, like empty text.
    if (lines.size() < maxLines && (!line.empty() || lines.empty()))
        lines.push_back(std::move(line));
    return lines;
}
