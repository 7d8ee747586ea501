/*
 * Runs the loaders of CGameData against files made for the purpose and compares what ends up in
 * its public tables. The picture tests share a fixture that points the program directory at an
 * empty temporary tree; they write pictures whose pixel values encode their position, then load
 * and look for those values in the cut pieces. The program directory must be set before a load and
 * is cleared afterwards. The font test reads the real data tree instead, and the score test passes
 * its own path.
 */
#include "app/GameData.h"

#include "graphics/Image.h"
#include "platform/Platform.h"
#include "sound/SoundManager.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

namespace fs = std::filesystem;

namespace {

// Writes a 16-bit picture whose every pixel holds f(x, y).
template <class F>
void WritePicture(const fs::path& path, int w, int h, F f)
{
    CImage image(w, h, 16);
    // The row size is in bytes, so half of it is the step between rows in 16-bit pixels. Stepping
    // by it instead of by w keeps the rows right even if the image pads them.
    auto* px = reinterpret_cast<uint16_t*>(image.GetData());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * (image.GetRowSize() / 2) + x] = static_cast<uint16_t>(f(x, y));
    // A failed ASSERT leaves only this helper; the calling test carries on and then fails at its
    // own checks.
    ASSERT_TRUE(image.Save(path.string()));
}

class AppDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the tree first, so that files left by an aborted run cannot turn up in a test
        // that expects them to be missing.
        home_ = fs::path(::testing::TempDir()) / "brassy_app_data";
        fs::remove_all(home_);
        fs::create_directories(home_ / "images");
        platform::SetProgramDirectory(home_.string());
    }
    void TearDown() override
    {
        // The directory setting outlives the fixture, so it is cleared before the tree it names is
        // deleted.
        platform::SetProgramDirectory("");
        fs::remove_all(home_);
    }
    fs::path home_;
};

TEST_F(AppDataTest, TilesAreCutRowByRowFromTheSheet)
{
    // Three tiles per row, two rows: each pixel holds its tile's number.
    WritePicture(home_ / "images" / "tiles.vez", 120, 80, [](int x, int y) { return x / 40 + 3 * (y / 40); });
    CSoundManager sound;
    CGameData data(sound);
    data.LoadImages();
    // The sheet holds 3 x 2 tiles of 40 x 40. Tile 4 starts at sheet pixel (40, 40), which holds
    // 40 / 40 + 3 * (40 / 40) = 4. Checking two opposite corners catches a cut that is shifted by
    // even one pixel. Tile 6 would start at y = 80, just past the last row.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(data.tiles[i]) << i;
        EXPECT_EQ(data.tiles[i]->GetWidth(), 40);
        EXPECT_EQ(data.tiles[i]->GetPixel(0, 0), static_cast<uint32_t>(i)) << i;
        EXPECT_EQ(data.tiles[i]->GetPixel(39, 39), static_cast<uint32_t>(i)) << i;
    }
    // Tiles below the sheet do not exist.
    EXPECT_FALSE(data.tiles[6]);
}

TEST_F(AppDataTest, MissingSheetCutsNoTiles)
{
    CSoundManager sound;
    CGameData data(sound);
    data.LoadImages();
    // The images directory is empty here, so the load has to get through without a sheet and leave
    // each tile pointer null.
    for (const auto& tile : data.tiles)
        EXPECT_FALSE(tile);
}

TEST_F(AppDataTest, GuiSkinPiecesAreKeyedCutsOfTheGuiImage)
{
    // x stays below 128, so it fits in the low seven bits and each pixel value names exactly one
    // position. The largest, (99 << 7) | 99 = 12771, still fits in 16 bits. The strip cut at (40,
    // 43), for example, must begin with 43 * 128 + 40 = 5544.
    WritePicture(home_ / "images" / "gui.vez", 100, 100, [](int x, int y) { return (y << 7) | x; });
    CSoundManager sound;
    CGameData data(sound);
    data.LoadImages();
    struct Case {
        const CImage* piece;
        int x, y, w, h;
    } cases[] = {
        {data.guiSkin[0].get(), 0, 0, 20, 20},   {data.guiSkin[6].get(), 0, 40, 20, 20},
        {data.guiSkin[9].get(), 20, 40, 20, 20}, {data.guiSkin[14].get(), 80, 80, 20, 20},
        {data.guiStrips[0].get(), 40, 43, 20, 4}, {data.guiStrips[3].get(), 40, 41, 20, 2},
        {data.guiStrips[4].get(), 40, 53, 2, 20},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.piece, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(c.piece->GetWidth(), c.w);
        EXPECT_EQ(c.piece->GetHeight(), c.h);
        EXPECT_EQ(c.piece->GetPixel(0, 0), static_cast<uint32_t>((c.y << 7) | c.x));
        EXPECT_EQ(c.piece->GetColorKey(), 0xFF00FFu);
    }
}

TEST_F(AppDataTest, ImageFilesNameEveryFileReadWithWhatItGave)
{
    WritePicture(home_ / "images" / "background.vez", 64, 48, [](int, int) { return 1; });
    WritePicture(home_ / "images" / "buttonwork.vez", 30, 10, [](int, int) { return 2; });
    WritePicture(home_ / "images" / "buttonpush_online.vez", 30, 10, [](int, int) { return 3; });
    CSoundManager sound;
    CGameData data(sound);
    data.LoadImages();
    // The map holds plain pointers to images owned by the smart pointers of the data object. Since
    // this is a reference to the map, it also sees what a later load puts there.
    const auto& files = data.imageFiles;
    // Five pictures, six menu buttons in their states, 21 big buttons, the tiles.
    EXPECT_EQ(files.size(), 33u);
    struct Case {
        const char* file;
        const CImage* image;
    } cases[] = {
        {"background.vez", data.background.get()},
        {"buttonwork.vez", data.button[2].get()},
        {"buttonpush_online.vez", data.bigButtons[20].get()},
        {"gameover.vez", nullptr},
        {"tiles.vez", nullptr},
        {"buttonover_play.vez", nullptr},
    };
    // A file that could not be read still has an entry, with a null image. The entry is therefore
    // checked before its pointer, and a missing name is a different failure from a missing
    // picture.
    for (const auto& c : cases) {
        const auto it = files.find(c.file);
        ASSERT_NE(it, files.end()) << c.file;
        EXPECT_EQ(it->second, c.image) << c.file;
    }
    EXPECT_EQ(files.at("background.vez")->GetWidth(), 64);

    // Loading again leaves no entry behind that points at a replaced image.
    fs::remove(home_ / "images" / "buttonwork.vez");
    // The second load replaces the images, so pointers kept from the first would dangle. The entry
    // of the removed file has to stay and turn null, because at() throws for a key that is absent.
    data.LoadImages();
    EXPECT_EQ(data.imageFiles.at("buttonwork.vez"), nullptr);
    EXPECT_EQ(data.imageFiles.at("background.vez"), data.background.get());
}

}  // namespace

namespace {

TEST(AppDataFonts, TheThreeFontsOfTheDataTreeLoad)
{
    const fs::path home = BRASSY_HOME_DIR;
    // Skips before the program directory is changed, so there is nothing to put back on this path.
    if (!fs::exists(home / "images" / "gui.fnh"))
        GTEST_SKIP() << "no data tree in " << home;
    platform::SetProgramDirectory(home.string());
    CSoundManager sound;
    CGameData data(sound);
    data.LoadFonts();
    // No fixture tidies up here, so the directory is cleared by hand, before the checks, which
    // need only the loaded fonts.
    platform::SetProgramDirectory("");
    for (CFont* font : {&data.guiFont, &data.arcadeFont, &data.titleFont}) {
        EXPECT_GT(font->GetTextWidth("Brassy"), 0);
        EXPECT_GT(font->GetTextHeight("Brassy"), 0);
    }
}

}  // namespace

namespace {

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AppDataScores, ADamagedTableIsSetAsideAndTheDefaultTableUsed)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "brassy_app_scores";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "scores.dat";
    // Writes the lowest byte first whatever the byte order of the machine: 226 becomes E2 00 00
    // 00.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // 226 bytes of binary name with 1 539 129 759 points.
    const std::string garbage = le32(1539129759) + le32(226) + std::string(226, '\x01');
    // The garbage case lists two names, so it is loaded twice: the second time "scores.dat.bad" is
    // already taken and the file must move to "scores.dat.bad2".
    struct Case {
        const char* name;
        std::string bytes;
        bool present;
        std::vector<const char*> asideAs;  // where the file ends up, one per load
    } cases[] = {
        {"garbage", garbage, true, {"scores.dat.bad", "scores.dat.bad2"}},
        {"zero bytes", "", true, {}},
        {"missing", "", false, {}},
    };
    CSoundManager sound;
    CGameData data(sound);
    for (const Case& c : cases) {
        // A case without names would otherwise run no load at all; the single null entry gives it
        // one pass and switches off the checks on the moved file.
        for (const char* aside : c.asideAs.empty() ? std::vector<const char*>{nullptr} : c.asideAs) {
            // Written anew in each pass, because the load before it may have moved the file away.
            // The temporary stream closes at the end of its statement, so the bytes are on disk
            // before the load.
            if (c.present)
                std::ofstream(path, std::ios::binary) << c.bytes;
            else
                fs::remove(path);
            debuglog::Capture log;
            // Plants an entry that must be gone afterwards, which shows that the load resets the
            // table even when there is no file to read.
            data.scores.SetEntry(1, 5, "stale");
            data.LoadScores(path.string());
            EXPECT_EQ(data.scores.GetScore(1), 10000) << c.name;
            EXPECT_EQ(data.scores.GetScore(10), 1000) << c.name;
            EXPECT_NE(data.scores.GetName(1), "stale") << c.name;
            if (aside) {
                EXPECT_FALSE(fs::exists(path)) << c.name;
                EXPECT_EQ(ReadAll(dir / aside), c.bytes) << c.name;
                EXPECT_TRUE(log.Contains(path.string() + " is damaged: set aside as " + (dir / aside).string() +
                                         ", using the default table"))
                    << c.name;
            }
        }
    }
    // The earlier damaged table is kept beside the later one.
    EXPECT_TRUE(fs::exists(dir / "scores.dat.bad"));
    fs::remove_all(dir);
}

}  // namespace
