// The music player: volume mapping, loading, once/looped play, pause/resume.

#include "SoundFixtures.h"

#include "platform/Platform.h"
#include "sound/AudioOutput.h"
#include "sound/MusicPlayer.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace soundtest;
using sound::CAudioOutput;

namespace {

// Drives CMusicPlayer on the headless platform and judges it by the mix that Peak pulls from the
// shared CAudioOutput. Music moves on by the milliseconds rendered, not by the clock on the wall,
// so each test can place itself exactly inside a piece of known length. The fixture selects the
// headless backend before Init and shuts the player down afterwards. Checks of loudness need a
// soundfont; those of state and timing hold without one.
constexpr int kRate = CAudioOutput::kRate;

// Pulls `ms` milliseconds of the mix; the loudest sample in it.
int Peak(int ms)
{
    // Multiplying first keeps fractions of a second: 300 ms at 44100 Hz is 13230 frames, while ms
    // / 1000 would give 0.
    int frames = kRate * ms / 1000;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    CAudioOutput::Get().Render(out.data(), frames);
    int peak = 0;
    for (int16_t s : out)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseHeadless();
        ASSERT_TRUE(mp.Init());
        ASSERT_TRUE(mp.IsReady());
    }
    void TearDown() override { mp.Shutdown(); }

    bool LoadPiece(int notes, int ticksEach)
    {
        auto bytes = Midi(notes, ticksEach);
        return mp.LoadData(bytes.data(), bytes.size());
    }

    CMusicPlayer mp;
};

}  // namespace

TEST_F(MusicPlayerTest, VolumeMapsOntoTheMasterRange)
{
    struct Case {
        int percent, millibels;
    };
    // Percentages outside 0 to 100 are clamped and still accepted. The scale between is not
    // linear: 50 gives -200, where a straight line would give -9000.
    const Case cases[] = {{0, -20000}, {100, 2000}, {150, 2000}, {-20, -20000}, {50, -200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_TRUE(mp.SetVolume(c.percent));
        EXPECT_EQ(mp.GetVolume(), c.millibels);
    }
}

TEST_F(MusicPlayerTest, VolumeIsRealGain)
{
    if (!mp.HasSoundFont())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    // The same opening at 100 % (+20 dB) and 50 % (-2 dB): 22 dB apart.
    auto peakAt = [&](int percent) {
        mp.Shutdown();
        EXPECT_TRUE(mp.Init());
        // Set before the piece is loaded, so the volume also has to survive LoadData and Play.
        mp.SetVolume(percent);
        EXPECT_TRUE(LoadPiece(2, 480));
        EXPECT_TRUE(mp.Play(false));
        return Peak(300);
    };
    int loud = peakAt(100);
    int soft = peakAt(50);
    ASSERT_GT(soft, 0);
    // Millibels become an amplitude ratio as 10^(mB / 2000), so 2200 gives about 12.59.
    EXPECT_NEAR(static_cast<double>(loud) / soft, std::pow(10.0, 2200 / 2000.0), 0.3);
    EXPECT_EQ(peakAt(0), 0);
}

TEST_F(MusicPlayerTest, BadOrMissingFilesLeaveNoPiece)
{
    EXPECT_FALSE(mp.Play(true));  // nothing loaded yet
    // A good piece goes in first, so the failed load has to drop it rather than leave it playable.
    ASSERT_TRUE(LoadPiece(2, 240));
    EXPECT_FALSE(mp.Load("/nonexistent/title.mid"));
    EXPECT_FALSE(mp.Play(true));
    EXPECT_FALSE(mp.IsPlaying());

    // The header announces 6 bytes but only 5 follow, so the tag is right and the data is cut
    // short.
    const uint8_t garbage[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1};
    ASSERT_TRUE(LoadPiece(2, 240));
    EXPECT_FALSE(mp.LoadData(garbage, sizeof garbage));
    EXPECT_FALSE(mp.Play(false));
    EXPECT_FALSE(mp.Pause());

    CMusicPlayer idle;  // never initialised
    EXPECT_FALSE(idle.IsReady());
    auto bytes = Midi(2, 240);
    EXPECT_FALSE(idle.LoadData(bytes.data(), bytes.size()));
    EXPECT_FALSE(idle.Play(true));
}

TEST_F(MusicPlayerTest, PlaysOnceOrRepeats)
{
    ASSERT_TRUE(LoadPiece(2, 240));  // half a second
    ASSERT_TRUE(mp.Play(false));
    EXPECT_TRUE(mp.IsPlaying());
    int level = Peak(300);
    EXPECT_TRUE(mp.IsPlaying());
    Peak(400);
    EXPECT_FALSE(mp.IsPlaying());

    ASSERT_TRUE(mp.Play(true));
    Peak(1800);
    EXPECT_TRUE(mp.IsPlaying());
    int late = Peak(200);  // well into the fourth time round
    EXPECT_TRUE(mp.IsPlaying());
    if (mp.HasSoundFont()) {
        EXPECT_GT(level, 0);
        EXPECT_GT(late, 0);
    }
    mp.Stop();
    EXPECT_FALSE(mp.IsPlaying());
    EXPECT_FALSE(mp.Resume());  // Stop is no pause
}

TEST_F(MusicPlayerTest, ResumeContinuesWherePauseStopped)
{
    ASSERT_TRUE(LoadPiece(4, 240));  // one second
    EXPECT_FALSE(mp.Resume());       // nothing paused
    ASSERT_TRUE(mp.Play(false));
    Peak(600);
    ASSERT_TRUE(mp.Pause());
    EXPECT_FALSE(mp.Pause());
    EXPECT_FALSE(mp.IsPlaying());
    // Longer than the whole piece, so music that ran on during the pause would be over before
    // Resume.
    Peak(2000);  // time passes while paused
    ASSERT_TRUE(mp.Resume());
    EXPECT_TRUE(mp.IsPlaying());
    // About 0.4 s of the piece were left.
    Peak(250);
    EXPECT_TRUE(mp.IsPlaying());
    // 250 + 300 ms is more than the 400 ms left, yet a restart from the beginning would still be
    // playing.
    Peak(300);
    EXPECT_FALSE(mp.IsPlaying());
}

// Not a fixture test, because SetUp would call Init before the variable names the bad font.
TEST(MusicPlayerSoundFont, UnreadableFontIsLoggedAndTheMusicRunsSilently)
{
    platform::UseHeadless();
    auto path = std::filesystem::temp_directory_path() / "not_a_soundfont.sf2";
    {
        std::ofstream out(path, std::ios::binary);
        out << "RIFF but no soundfont";
    }
    ASSERT_EQ(setenv("BRASSY_SOUNDFONT", path.c_str(), 1), 0);
    EXPECT_EQ(CMusicPlayer::FindSoundFont(), path.string());
    {
        // Capturing starts before Init, which is where the font is tried and the message logged.
        debuglog::Capture log;
        CMusicPlayer mp;
        EXPECT_TRUE(mp.Init());
        EXPECT_FALSE(mp.HasSoundFont());
        EXPECT_TRUE(log.Contains("Could not load soundfont " + path.string() + ", music is silent."));
        // Everything still works, just without a sound.
        auto bytes = Midi(2, 240);
        ASSERT_TRUE(mp.LoadData(bytes.data(), bytes.size()));
        ASSERT_TRUE(mp.Play(false));
        EXPECT_EQ(Peak(200), 0);
        EXPECT_TRUE(mp.IsPlaying());
        mp.Shutdown();
    }
    unsetenv("BRASSY_SOUNDFONT");
    std::filesystem::remove(path);
}
