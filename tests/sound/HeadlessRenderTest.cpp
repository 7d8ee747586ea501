// A headless run writes its mix to a WAV file: the effect and the music are
// heard where they were played and nowhere else.

#include "SoundFixtures.h"

#include "platform/Platform.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessClock.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundManager.h"
#include "sound/WaveData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace soundtest;

namespace {

// Loudest sample of frames [from, to) of a stereo capture.
float Peak(const sound::WaveData& w, int from, int to)
{
    float peak = 0;
    for (int f = from; f < to; ++f)
        for (int c = 0; c < 2; ++c)
            peak = std::max(peak, std::fabs(w.samples[static_cast<size_t>(2 * f + c)]));
    return peak;
}

// The wave file a headless capture wrote, decoded (null when unreadable).
std::shared_ptr<const sound::WaveData> ReadCapture(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sound::DecodeWave(bytes.data(), bytes.size());
}

}  // namespace

TEST(HeadlessRender, EffectAndMusicAreHeardWhereTheyPlay)
{
    platform::UseHeadless();
    auto path = std::filesystem::temp_directory_path() / "headless_render_test.wav";
    ASSERT_TRUE(platform::headless::CaptureAudioTo(path.string()));

    CSoundManager sm;
    CMusicPlayer mp;
    ASSERT_TRUE(sm.Init());
    ASSERT_TRUE(mp.Init());
    // 100 ms of a 441 Hz tone at half scale.
    std::vector<int16_t> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
    auto wav = Wave16(tone);
    int id = sm.LoadWaveData(wav.data(), wav.size());
    ASSERT_NE(id, 0);
    auto midi = Midi(2, 240);
    ASSERT_TRUE(mp.LoadData(midi.data(), midi.size()));

    platform::headless::Advance(100);
    ASSERT_TRUE(sm.Play(id));
    platform::headless::Advance(200);
    ASSERT_TRUE(mp.Play(false));
    platform::headless::Advance(400);
    mp.Stop();
    sm.Shutdown();
    mp.Shutdown();
    ASSERT_TRUE(platform::headless::CaptureAudioTo(""));

    auto mix = ReadCapture(path);
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->format.channels, 2);
    EXPECT_EQ(mix->format.sampleRate, 44100);
    ASSERT_EQ(mix->frames, 700 * 441 / 10);

    EXPECT_EQ(Peak(*mix, 0, 4410), 0.0f);             // before the effect
    EXPECT_NEAR(Peak(*mix, 4410, 8820), 0.5f, 0.01f);  // the effect
    EXPECT_EQ(Peak(*mix, 8820, 13230), 0.0f);         // between
    if (!CMusicPlayer::FindSoundFont().empty()) {
        EXPECT_GT(Peak(*mix, 13230 + 2205, mix->frames), 0.005f);  // the music
    }
    std::filesystem::remove(path);
}

// A piece that starts while nobody listens moves on all the same: once a
// capture begins, the notes come where the piece has got to, and a single
// play still ends. What began unheard was never played, so the capture opens
// on silence.
TEST(HeadlessRender, MusicMovesOnWhileNobodyListens)
{
    if (CMusicPlayer::FindSoundFont().empty())
        GTEST_SKIP() << "no General MIDI soundfont installed";
    platform::UseHeadless();
    auto path = std::filesystem::temp_directory_path() / "headless_unheard_test.wav";
    CMusicPlayer mp;
    ASSERT_TRUE(mp.Init());
    auto midi = Midi(4, 480);  // four half-second notes
    ASSERT_TRUE(mp.LoadData(midi.data(), midi.size()));
    ASSERT_TRUE(mp.Play(false));
    platform::headless::Advance(1250);  // into the third note, unheard
    EXPECT_TRUE(mp.IsPlaying());
    ASSERT_TRUE(platform::headless::CaptureAudioTo(path.string()));
    platform::headless::Advance(2000);
    EXPECT_FALSE(mp.IsPlaying());
    mp.Shutdown();
    ASSERT_TRUE(platform::headless::CaptureAudioTo(""));

    auto mix = ReadCapture(path);
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->frames, 2000 * 441 / 10);
    EXPECT_EQ(Peak(*mix, 0, 11025 - 441), 0.0f);          // the third note began unheard
    EXPECT_GT(Peak(*mix, 11025 + 2205, 33075), 0.005f);   // the fourth, 1.5 s into the piece
    std::filesystem::remove(path);
}
