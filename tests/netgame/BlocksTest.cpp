// The two blocks of the network game on their own: the 24-byte settings and
// the level's tiles, as bytes on the wire and as what a receiver makes of
// them, including blocks a peer got wrong.

#include "game/LevelTestSupport.h"
#include "protocol/BrassyProtocol.h"
#include "util/Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Checks the encoders and decoders of the settings block, the level block and the packed move and
// spawn values, mostly against bytes written out by hand. Bytes narrows a list of ints to such a
// block. Good blocks are encoded, compared and decoded into a second object; bad ones are decoded
// into an object that already holds known values, which must survive the refusal.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(SettingsBlock, LaysOutEveryFieldLittleEndian)
{
    SGameSettings settings;
    settings.friendlyFire = true;
    settings.monsters = false;
    settings.gameMode = MODE_LAST_HORN;
    settings.multiPlayerFiles = true;
    settings.players = 4;
    // Two different non-zero bytes make the byte order visible: 0x0102 must go out as 2, 1, 0, 0.
    settings.fragLimit = 0x0102;
    settings.timeLimit = 7;
    const std::vector<std::uint8_t> expected = Bytes({1, 0, 0, 0,  3, 0, 0, 0,  1, 0, 0, 0,  4, 0, 0, 0,
                                                      2, 1, 0, 0,  7, 0, 0, 0});
    EXPECT_EQ(brassy::EncodeSettings(settings), expected);

    SGameSettings back;
    // Decodes the handwritten bytes, not the encoder's output, so a mistake shared by both
    // directions cannot cancel itself out.
    ASSERT_TRUE(brassy::DecodeSettings(expected.data(), expected.size(), back));
    EXPECT_TRUE(back.friendlyFire);
    EXPECT_FALSE(back.monsters);
    EXPECT_EQ(back.gameMode, MODE_LAST_HORN);
    EXPECT_TRUE(back.multiPlayerFiles);
    EXPECT_EQ(back.players, 4);
    EXPECT_EQ(back.fragLimit, 0x0102);
    EXPECT_EQ(back.timeLimit, 7);
}

TEST(SettingsBlock, ServerDefaultsAreCooperativeForTwoWithoutMonsters)
{
    // The fourth word is the player count, 2.
    const std::vector<std::uint8_t> expected = Bytes({0, 0, 0, 0,  1, 0, 0, 0,  0, 0, 0, 0,  2, 0, 0, 0,
                                                      0, 0, 0, 0,  0, 0, 0, 0});
    EXPECT_EQ(brassy::EncodeSettings(brassy::DefaultSettings()), expected);
}

TEST(SettingsBlock, OnlyExactlyTwentyFourBytesAreTaken)
{
    std::vector<std::uint8_t> block = brassy::EncodeSettings(brassy::DefaultSettings());
    for (std::size_t size : {std::size_t{0}, std::size_t{23}, std::size_t{25}, std::size_t{48}}) {
        // The block is reused from size to size: resizing to 0 drops the encoded settings, so the
        // later sizes consist of 9s alone.
        block.resize(size, 9);
        SGameSettings settings;
        // Neither the default count of 2 nor the filler 9, so any write by the refused decode
        // would show.
        settings.players = 3;
        settings.gameMode = MODE_DEATHMATCH;
        EXPECT_FALSE(brassy::DecodeSettings(block.data(), block.size(), settings)) << size;
        EXPECT_EQ(settings.players, 3) << size;
        EXPECT_EQ(settings.gameMode, MODE_DEATHMATCH) << size;
    }
}

TEST(LevelBlock, CarriesSizeTilesAndFlagsRowByRow)
{
    SmallLevel source({"1n#", "#.E"});
    const std::vector<std::uint8_t> block = brassy::EncodeLevel(source.level);
    // Two 4-byte sides, then 8 bytes for each of the 3 x 2 cells: 8 + 48 = 56.
    ASSERT_EQ(block.size(), 8u + 8u * 6u);
    EXPECT_EQ(GetLE32(block.data()), 3u);
    EXPECT_EQ(GetLE32(block.data() + 4), 2u);
    // Tile (x, y) sits at index x + y * w.
    const std::uint8_t* entrance = block.data() + 8 + 8 * (2 + 1 * 3);
    // The entrance at (2, 1) has index 2 + 1 * 3 = 5 and so starts at byte 48; a cell's first word
    // is its tile.
    EXPECT_EQ(GetLE32(entrance), static_cast<std::uint32_t>(TILE_ENTRANCE));
    const std::uint8_t* note = block.data() + 8 + 8 * 1;
    // A cell's second word is its flags, so the note at (1, 0) is read from byte 20.
    EXPECT_EQ(GetLE32(note + 4), static_cast<std::uint32_t>(CELL_NOTE));

    // Starts as a single cell, so decoding has to change the level's size as well as its contents.
    SmallLevel mirror({"."});
    ASSERT_TRUE(brassy::DecodeLevel(block.data(), block.size(), mirror.level));
    ASSERT_EQ(mirror.level.Width(), 3);
    ASSERT_EQ(mirror.level.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(mirror.level.Cell(x, y).tile, source.level.Cell(x, y).tile) << x << "," << y;
            EXPECT_EQ(mirror.level.Cell(x, y).flags, source.level.Cell(x, y).flags) << x << "," << y;
        }
    // The notes got their overlay animation, as after loading a file.
    EXPECT_EQ(mirror.host.NameOf(mirror.level.m_overlay.Get(1, 0).anim.animation), "Note");
}

TEST(LevelBlock, RefusesBadSidesAndLengthsWithoutTouchingTheLevel)
{
    struct Case {
        const char* what;
        std::int32_t width, height;
        long extra;  // bytes beyond (or short of) what the sides need
    };
    const Case cases[] = {
        {"zero width", 0, 2, 0},
        {"negative height", 2, -1, 0},
        {"wider than 256", 257, 1, 0},
        {"huge sides", 0x10000, 0x10000, 0},
        {"one byte short", 2, 2, -1},
        {"one byte over", 2, 2, 1},
        {"one cell short", 2, 2, -8},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block;
        AppendLE32(block, static_cast<std::uint32_t>(c.width));
        AppendLE32(block, static_cast<std::uint32_t>(c.height));
        // Only sides within 1 to 256 are multiplied. The huge pair would overflow an int and ask
        // for an enormous block, so sides out of range get one cell's worth of data.
        const long cells = c.width > 0 && c.height > 0 && c.width <= 256 && c.height <= 256 ? c.width * c.height : 1;
        // The header's 8 bytes are already in place, so the filler reaches only the cells. For 2 x
        // 2 the right length is 40, and the last three cases give 39, 41 and 32.
        block.resize(static_cast<std::size_t>(8 + cells * 8 + c.extra), 0x11);
        // As large as the level in the wrong-length cases, so there the width cannot reveal a
        // partial write; the note's flags can, as filler would turn them into 0x11111111.
        SmallLevel mirror({"1n", "##"});
        EXPECT_FALSE(brassy::DecodeLevel(block.data(), block.size(), mirror.level)) << c.what;
        EXPECT_EQ(mirror.level.Width(), 2) << c.what;
        EXPECT_EQ(mirror.level.Cell(1, 0).flags, static_cast<std::uint32_t>(CELL_NOTE)) << c.what;
    }
    SmallLevel mirror({"1"});
    // Holds a width but no height: the decoder must check the length before it reads the second
    // side.
    const std::uint8_t header[4] = {1, 0, 0, 0};
    EXPECT_FALSE(brassy::DecodeLevel(header, sizeof header, mirror.level));
}

TEST(UserValuePacking, MovesAndSpawnsKeepTileAndDirectionApart)
{
    struct Case {
        int x, y, d;
    };
    // An x of 128 or more sets the sign bit of the packed value, so 255 must come back as 255 and
    // not as -1.
    for (const Case& c : {Case{0, 0, 0}, Case{13, 11, 3}, Case{255, 200, 2}, Case{128, 1, 1}}) {
        const std::int32_t packed = brassy::PackMove(c.x, c.y, c.d);
        int x = -1, y = -1, d = -1;
        brassy::UnpackMove(packed, x, y, d);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(d, c.d);
        // Compared unsigned because of that sign bit. Tile (13, 11) with direction 3 packs to
        // 0x0D0B0300, leaving the low byte zero.
        EXPECT_EQ(static_cast<std::uint32_t>(packed),
                  (static_cast<std::uint32_t>(c.x) << 24) | (static_cast<std::uint32_t>(c.y) << 16) |
                      (static_cast<std::uint32_t>(c.d) << 8));
    }
    // Spawns use another layout: the last argument takes the top byte and the low byte is filled
    // too, giving 0x03050602.
    EXPECT_EQ(brassy::PackSpawn(5, 6, 2, 3), (3 << 24) | (5 << 16) | (6 << 8) | 2);
}

}  // namespace
