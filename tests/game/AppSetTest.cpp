/*
 * Loads set descriptions written as XML and checks the tables of animations, images, tile slots
 * and sounds that come out. The fixture writes one small sheet whose pixels encode their position;
 * its Load helper then writes a file with the required animations plus the elements a test adds,
 * and passes it to the loader. Tests read the result from the shared data object, or from captured
 * log lines when a load is meant to complain. The sheet must exist before Load runs, and the set
 * is released before the directory goes.
 */
#include "app/GameData.h"

#include "graphics/Image.h"
#include "platform/Platform.h"
#include "sound/SoundManager.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class AppSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseHeadless();
        home_ = fs::path(::testing::TempDir()) / "brassy_app_set";
        fs::remove_all(home_);
        fs::create_directories(home_ / "images");
        fs::create_directories(home_ / "data");
        platform::SetProgramDirectory(home_.string());
        // An 8 x 8 sheet whose pixels hold (y << 3) | x.
        CImage sheet(8, 8, 16);
        auto* px = reinterpret_cast<uint16_t*>(sheet.GetData());
        // Steps by 8 pixels per row, which holds as long as a row of 8 pixels takes exactly 16
        // bytes. The values run from 0 to 63, each used once; (2, 3) holds 26.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                px[y * 8 + x] = static_cast<uint16_t>((y << 3) | x);
        ASSERT_TRUE(sheet.Save((home_ / "images" / "sheet.vez").string()));
    }
    void TearDown() override
    {
        // The data object lives on until the fixture is destroyed, after this method, so the set
        // is released by hand while its files are still there.
        data_.ReleaseSet();
        platform::SetProgramDirectory("");
        fs::remove_all(home_);
    }

    // Every required animation (one frame each, except `skip`) plus `extra`.
    bool Load(const std::string& extra, const std::string& skip = "")
    {
        std::string xml = "<Set>\n";
        for (const char* name : CGameData::kRequiredAnimations)
            if (skip != name)
                xml += std::string("<Animation Name=\"") + name +
                       "\"><Frame Src=\"sheet.vez\" X=\"1\" Y=\"1\" W=\"2\" H=\"2\" Delay=\"0.25\"/></Animation>\n";
        // The additions come after the required animations, so a definition in them is also the
        // later one in the file.
        xml += extra + "</Set>\n";
        const fs::path path = home_ / "data" / "Test.xml";
        // The temporary stream is closed at the end of this statement; a named one would still
        // hold unwritten text when the loader opens the file.
        std::ofstream(path) << xml;
        return data_.LoadSet(path.string());
    }

    fs::path home_;
    CSoundManager sound_;
    // Members are built in the order of declaration, and this one is built from the sound manager,
    // so it has to stay below it.
    CGameData data_{sound_};
};

TEST_F(AppSetTest, LoadsTablesAndBindsTileImagesByName)
{
    ASSERT_TRUE(Load("<Image Name=\"Horizontal Middle\" Src=\"sheet.vez\" X=\"2\" Y=\"3\" W=\"4\" H=\"1\"/>\n"
                     "<Image Name=\"Extra Wand\" Src=\"sheet.vez\"/>\n"
                     "<Sound Name=\"Nothing\" Src=\"missing.wav\"/>\n"
                     "<Other Name=\"Ignored\"/>\n"));
    // Nothing but required animations is defined here, so this is the number of their distinct
    // names.
    EXPECT_EQ(data_.animations.size(), 35u);
    CAnimation* player = data_.FindAnimation("Player Up");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetFrameCount(), 1u);
    ASSERT_NE(data_.tileImages[1], nullptr);
    EXPECT_EQ(data_.tileImages[1]->GetWidth(), 4);
    EXPECT_EQ(data_.tileImages[1]->GetPixel(0, 0), static_cast<uint32_t>((3 << 3) | 2));
    // No W: the whole file.
    ASSERT_NE(data_.tileImages[46], nullptr);
    EXPECT_EQ(data_.tileImages[46]->GetWidth(), 8);
    // The file defines no image for this slot, and it stays null without making the load fail.
    EXPECT_EQ(data_.tileImages[2], nullptr);
    // A sound whose file is missing is skipped.
    EXPECT_EQ(data_.FindSound("Nothing"), 0);
    EXPECT_TRUE(data_.sounds.empty());
}

TEST_F(AppSetTest, AMissingRequiredAnimationLoadsNothing)
{
    debuglog::Capture log;
    EXPECT_FALSE(Load("<Image Name=\"Vertical Top\" Src=\"sheet.vez\"/>\n", "Spawn"));
    // The image in this file is valid, yet it must not stay behind either: a set is taken as a
    // whole or not at all.
    EXPECT_TRUE(data_.animations.empty());
    EXPECT_TRUE(data_.images.empty());
    EXPECT_EQ(data_.tileImages[5], nullptr);
    EXPECT_TRUE(log.Contains("Animation Spawn missing."));
    EXPECT_TRUE(log.Contains("Missing Animation"));
}

TEST_F(AppSetTest, ALaterDefinitionReplacesAnEarlierOneWithOneLogLine)
{
    debuglog::Capture log;
    ASSERT_TRUE(Load("<Image Name=\"Logo\" Src=\"sheet.vez\" X=\"0\" Y=\"0\" W=\"1\" H=\"1\"/>\n"
                     "<Image Name=\"Logo\" Src=\"sheet.vez\" X=\"5\" Y=\"0\" W=\"1\" H=\"1\"/>\n"));
    ASSERT_NE(data_.FindImage("Logo"), nullptr);
    // The second definition cuts at X = 5, Y = 0, where the sheet holds (0 << 3) | 5 = 5; the
    // first would give 0.
    EXPECT_EQ(data_.FindImage("Logo")->GetPixel(0, 0), 5u);
    EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), "Image Logo doppelt belegt!"), 1);
}

TEST_F(AppSetTest, ColourKeysReadInEveryNotationAlike)
{
    ASSERT_TRUE(Load("<Image Name=\"a\" Src=\"sheet.vez\" Transparent=\"#FF00FF\"/>\n"
                     "<Image Name=\"b\" Src=\"sheet.vez\" Transparent=\"0xFF00FF\"/>\n"
                     "<Image Name=\"c\" Src=\"sheet.vez\" Transparent=\"16711935\"/>\n"
                     "<Image Name=\"d\" Src=\"sheet.vez\" W=\"2\" H=\"2\"/>\n"));
    // The key must be nonzero before the others are compared with it, or three images without any
    // key would pass as equal. The decimal text is the same colour: 255 * 65536 + 255 = 16711935.
    const uint32_t key = data_.FindImage("a")->GetRawColorKey();
    EXPECT_NE(key, 0u);
    EXPECT_EQ(data_.FindImage("b")->GetRawColorKey(), key);
    EXPECT_EQ(data_.FindImage("c")->GetRawColorKey(), key);
    // The run list goes with the colour key: the image without a Transparent attribute has none.
    EXPECT_TRUE(data_.FindImage("a")->HasRunList());
    // X and Y absent read as 0.
    EXPECT_EQ(data_.FindImage("d")->GetPixel(1, 1), static_cast<uint32_t>((1 << 3) | 1));
    EXPECT_FALSE(data_.FindImage("d")->HasRunList());
}

TEST_F(AppSetTest, FramesWithMissingFilesAreSkippedButTheAnimationCounts)
{
    // The frames are tagged F here and Frame in the helper, and both are read. One of the two
    // frames of the first animation has no file, which leaves one; the second animation loses its
    // only frame but keeps its entry.
    ASSERT_TRUE(Load("<Animation Name=\"Extra Life\"><F Src=\"gone.vez\" W=\"1\" H=\"1\"/>"
                     "<F Src=\"sheet.vez\" W=\"1\" H=\"1\" Delay=\"0.5\"/></Animation>\n"
                     "<Animation Name=\"Empty\"><F Src=\"gone.vez\"/></Animation>\n"));
    ASSERT_NE(data_.FindAnimation("Extra Life"), nullptr);
    EXPECT_EQ(data_.FindAnimation("Extra Life")->GetFrameCount(), 1u);
    ASSERT_NE(data_.FindAnimation("Empty"), nullptr);
    EXPECT_EQ(data_.FindAnimation("Empty")->GetFrameCount(), 0u);
}

TEST_F(AppSetTest, AnUnreadableFileReleasesThePreviousSet)
{
    // A good set is loaded first, so that there is something for the failing load to clear.
    ASSERT_TRUE(Load(""));
    debuglog::Capture log;
    const std::string missing = (home_ / "data" / "Missing.xml").string();
    EXPECT_FALSE(data_.LoadSet(missing));
    EXPECT_TRUE(data_.animations.empty());
    EXPECT_TRUE(log.Contains("Failed to parse set xml (" + missing + ")"));
}

}  // namespace
