/*
 * Loads the images and fonts the screens share and cuts the sheets into skin pieces, strips and
 * tiles. Each image passes through Load, which also records in imageFiles whether its file could
 * be read. The pieces are cut from sheets loaded earlier in LoadImages, so the order of its steps
 * matters. The default score table is filled in here too.
 */
#include "game/GameData.h"

#include "frame/AppPath.h"

namespace {

constexpr uint32_t kKey = 0xFF00FF;
constexpr const char* kImageDir = "images\\";

// Loads "images\<file>" and notes in the table what came of it.
std::unique_ptr<CImage> Load(std::map<std::string, const CImage*>& files, const std::string& file)
{
    // The image object is returned even when loading fails, so callers can use it without a null
    // check; only the table entry tells failure, by being null. The table does not own the image,
    // so its pointer lasts only as long as the returned one is kept.
    auto image = std::make_unique<CImage>();
    const bool loaded = image->Load(MakeAppPath("%s%s", kImageDir, file.c_str())) != 0;
    files[file] = loaded ? image.get() : nullptr;
    return image;
}

// A keyed piece: pixels of the key colour are not drawn.
void MakeTransparent(CImage* image)
{
    if (!image)
        return;
    image->SetColorKey(kKey);
    image->Compress();
}

struct Rect {
    int x, y, w, h;
};

// Places in gui.vez as x, y, width, height. The position in this list is the index in guiSkin, so
// reordering it changes which piece is drawn where.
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
    // Ranks count from 1 and the list from 0: with ten entries, i = 0 puts 10000 at rank 1 and i =
    // 9 puts 1000 at rank 10.
    for (int i = 0; i < kScoreEntries; ++i)
        scores.SetEntry(i + 1, (kScoreEntries - i) * 1000, kCredits[i]);
}

CGameData& CGameData::Instance()
{
    static CGameData data;
    return data;
}

CGameData::CGameData() = default;
CGameData::~CGameData() = default;

void CGameData::LoadImages()
{
    // Emptied first, because a repeated load replaces the images the old entries point to.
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
    // Three states for each name in turn: i = 4 gives state 1 and name 1,
    // "buttonover_hotseat.vez".
    for (int i = 0; i < kBigButtons; ++i)
        bigButtons[i] =
            Load(imageFiles, std::string("button") + kStates[i % 3] + "_" + kBigButtonNames[i / 3] + ".vez");

    tileSheet = Load(imageFiles, "tiles.vez");
    // Asks the table, since tileSheet itself is set even when the file could not be read.
    if (imageFiles["tiles.vez"]) {
        const int perRow = tileSheet->GetWidth() / kTileSize;
        for (int i = 0; i < kTiles; ++i) {
            tiles[i].reset();
            // Tiles are numbered row by row: with 10 in a row, tile 23 is at column 3, row 2. A
            // sheet narrower than one tile gives perRow 0, which must not reach the division.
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
    // A height of 0 means the small font has not been loaded, and the arcade font stands in for
    // it.
    return smallFont.GetHeight() > 0 ? smallFont : arcadeFont;
}
