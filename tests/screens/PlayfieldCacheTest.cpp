// The kept still layer of the playfield against drawing it afresh: after
// every kind of change a player, the editor or a set reload can make, the
// page must hold exactly the pixels the direct drawing gives.

#include "app/GameData.h"
#include "game/Level.h"
#include "graphics/Animation.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "screens/PlayfieldCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr uint16_t kKey = 0x7C1F;  // magenta, 5-5-5

// A w x h image whose pixel (x, y) is `paint(x, y)`; with `keyed` the key
// colour becomes transparent and the image gets its run list.
std::unique_ptr<CImage> MakeImage(int w, int h, const std::function<uint16_t(int, int)>& paint, bool keyed)
{
    auto image = std::make_unique<CImage>(w, h, 15, 0, 0);
    auto* px = reinterpret_cast<uint16_t*>(image->GetData());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[y * w + x] = paint(x, y);
    if (keyed) {
        image->SetRawColorKey(kKey);
        image->Compress();
    }
    return image;
}

class PlayfieldCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGameData& data = GameData();
        saved_ = std::move(data.background);
        savedTiles_ = data.tileImages;
        data.background = MakeImage(640, 480, [](int x, int y) { return uint16_t((x * 7 + y * 3) & 0x7FFF); }, false);
        data.tileImages.fill(nullptr);
        // A round tile (corners see the backdrop) and a square one.
        tiles_[0] = MakeImage(40, 40, [](int x, int y) {
            return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 300 ? uint16_t(0x03E0) : kKey;
        }, true);
        tiles_[1] = MakeImage(40, 40, [](int, int) { return uint16_t(0x001F); }, false);
        data.tileImages[1] = tiles_[0].get();
        data.tileImages[2] = tiles_[1].get();
        for (int f = 0; f < 2; ++f)
            note_.AddFrame(MakeImage(40, 40, [f](int x, int y) {
                return x > 10 + f * 5 && x < 25 && y > 5 && y < 30 ? uint16_t(0x7FE0 - f) : kKey;
            }, true), 0.1f);
        ASSERT_TRUE(level_.Resize(14, 12));
        for (int x = 0; x < 14; ++x)
            level_.Cell(x, 3).tile = 1;
        level_.Cell(4, 5).tile = 2;
        for (int x = 2; x < 8; ++x)
            PutNote(x, 3);
        ASSERT_TRUE(direct_.Create(640, 480, 15));
        ASSERT_TRUE(cached_.Create(640, 480, 15));
    }

    void TearDown() override
    {
        CGameData& data = GameData();
        data.background = std::move(saved_);
        data.tileImages = savedTiles_;
        ++data.pictureGeneration;
    }

    void PutNote(int x, int y)
    {
        level_.Cell(x, y).flags |= CELL_NOTE;
        level_.m_overlay.Get(x, y).anim = SAnimState{0.0f, 0, &note_};
    }

    // One frame both ways, each page first filled with `under` (what the
    // page held before); the pictures must be equal.
    void ExpectSameFrame(const std::string& what, uint8_t under = 0)
    {
        std::memset(direct_.GetPixels(), under, size_t(direct_.GetPitch()) * 480);
        std::memset(cached_.GetPixels(), under, size_t(cached_.GetPitch()) * 480);
        DrawStillLayer(direct_, level_);
        cache_.Draw(cached_, level_);
        EXPECT_EQ(std::memcmp(direct_.GetPixels(), cached_.GetPixels(), size_t(direct_.GetPitch()) * 480), 0) << what;
    }

    std::unique_ptr<CImage> saved_;
    std::array<CImage*, CGameData::kTiles> savedTiles_{};
    std::unique_ptr<CImage> tiles_[2];
    CAnimation note_;
    CLevel level_;
    CWinGPage direct_, cached_;
    CPlayfieldCache cache_;
};

TEST_F(PlayfieldCacheTest, EveryChangeOfTheLevelShowsAsDrawnAfresh)
{
    ExpectSameFrame("first frame");
    ExpectSameFrame("nothing changed", 0x55);
    for (int x = 2; x < 8; ++x)
        level_.m_overlay.Get(x, 3).anim.frame = 1;
    ExpectSameFrame("the notes' next frame");
    level_.Cell(3, 3).flags &= ~static_cast<uint32_t>(CELL_NOTE);
    ExpectSameFrame("a note taken");
    level_.Cell(9, 7).flags |= CELL_STAR;
    level_.m_overlay.Get(9, 7).anim = SAnimState{0.0f, 1, &note_};
    ExpectSameFrame("a star put on an empty cell");
    level_.Cell(4, 5).tile = 1;
    level_.Cell(0, 0).tile = 2;
    level_.Cell(6, 3).tile = 0;
    ExpectSameFrame("tiles edited");
    ASSERT_TRUE(level_.Resize(10, 8));
    ExpectSameFrame("another level size");
}

TEST_F(PlayfieldCacheTest, ReloadedPicturesAreDrawnAgainEvenAtTheSameAddress)
{
    ExpectSameFrame("first frame");
    // A set reload that happens to put the new tile where the old one was.
    auto* px = reinterpret_cast<uint16_t*>(tiles_[1]->GetData());
    std::fill(px, px + 40 * 40, uint16_t(0x7C00));
    ++GameData().pictureGeneration;
    ExpectSameFrame("after the reload");
}

TEST_F(PlayfieldCacheTest, ABackdropWithHolesAndOversizedPicturesStayRight)
{
    // What shows through the holes is what the page held before, which
    // differs from frame to frame.
    GameData().background = MakeImage(640, 480, [](int x, int y) { return (x / 8 + y / 8) % 5 ? uint16_t(0x1234) : kKey; }, true);
    ExpectSameFrame("holes, first frame", 0x11);
    ExpectSameFrame("holes, next frame", 0x66);
    GameData().background = MakeImage(640, 480, [](int x, int y) { return uint16_t((x ^ y) & 0x7FFF); }, false);
    ++GameData().pictureGeneration;
    // A tile picture larger than its cell reaches into its neighbours.
    auto big = MakeImage(60, 50, [](int x, int y) { return (x + y) % 3 ? uint16_t(0x4210) : kKey; }, true);
    GameData().tileImages[3] = big.get();
    level_.Cell(5, 3).tile = 3;
    ExpectSameFrame("a large tile");
    level_.Cell(6, 3).flags &= ~static_cast<uint32_t>(CELL_NOTE);
    ExpectSameFrame("a note beside the large tile taken");
    level_.Cell(5, 3).tile = 0;
    ExpectSameFrame("the large tile gone");
    GameData().tileImages[3] = nullptr;
}

}  // namespace
