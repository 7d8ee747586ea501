// The effect mixer: ids, plays and duplicates, and what the mix really holds.

#include "SoundFixtures.h"

#include "platform/Platform.h"
#include "platform/headless/HeadlessClock.h"
#include "sound/AudioOutput.h"
#include "sound/SoundManager.h"
#include "util/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace soundtest;
using sound::CAudioOutput;

namespace {

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseHeadless();
        ASSERT_TRUE(sm.Init());
        ASSERT_TRUE(sm.IsReady());
    }
    void TearDown() override { sm.Shutdown(); }

    int Load(const std::vector<int16_t>& samples, int channels = 1, int rate = 44100)
    {
        auto bytes = Wave16(samples, channels, rate);
        return sm.LoadWaveData(bytes.data(), bytes.size());
    }

    // Pulls `frames` frames of the mix; left and right apart.
    struct Mix {
        std::vector<int> left, right;
    };
    Mix Render(int frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        CAudioOutput::Get().Render(out.data(), frames);
        Mix m;
        for (int i = 0; i < frames; ++i) {
            m.left.push_back(out[2 * static_cast<size_t>(i)]);
            m.right.push_back(out[2 * static_cast<size_t>(i) + 1]);
        }
        return m;
    }

    static int Sounding(const std::vector<int>& v)
    {
        int n = 0;
        for (int s : v)
            n += s != 0;
        return n;
    }

    CSoundManager sm;
};

// Every call on one sound, answering as a number (false and 0 are refusals).
struct SCall {
    const char* name;
    std::function<int(CSoundManager&, int)> run;
};
const SCall kPerSoundCalls[] = {
    {"Play", [](CSoundManager& m, int id) { return int(m.Play(id)); }},
    {"Loop", [](CSoundManager& m, int id) { return int(m.Loop(id)); }},
    {"PlayEx", [](CSoundManager& m, int id) { return int(m.PlayEx(id, 50, 0, 22050, false)); }},
    {"Stop", [](CSoundManager& m, int id) { return int(m.Stop(id)); }},
    {"IsPlaying", [](CSoundManager& m, int id) { return int(m.IsPlaying(id)); }},
    {"Pause", [](CSoundManager& m, int id) { return int(m.Pause(id)); }},
    {"Resume", [](CSoundManager& m, int id) { return int(m.Resume(id)); }},
    {"SetFrequency", [](CSoundManager& m, int id) { return int(m.SetFrequency(id, 22050)); }},
    {"GetBaseFrequency", [](CSoundManager& m, int id) { return m.GetBaseFrequency(id); }},
    {"GetFrequency", [](CSoundManager& m, int id) { return m.GetFrequency(id); }},
    {"SetPosition", [](CSoundManager& m, int id) { return int(m.SetPosition(id, 0)); }},
    {"GetPosition", [](CSoundManager& m, int id) { return m.GetPosition(id); }},
    {"SetPan", [](CSoundManager& m, int id) { return int(m.SetPan(id, 10)); }},
    {"SetVolume", [](CSoundManager& m, int id) { return int(m.SetVolume(id, 50)); }},
    {"GetVolume", [](CSoundManager& m, int id) { return m.GetVolume(id); }},
};

}  // namespace

TEST_F(SoundManagerTest, IdsStartAtOneAndAreReused)
{
    auto samples = Constant(10, 1000);
    EXPECT_EQ(Load(samples), 1);
    EXPECT_EQ(Load(samples), 2);
    EXPECT_EQ(Load(samples), 3);
    EXPECT_TRUE(sm.Unload(2));
    EXPECT_FALSE(sm.Unload(2));
    EXPECT_EQ(sm.GetSoundCount(), 2);
    EXPECT_EQ(Load(samples), 2);
    EXPECT_EQ(Load(samples), 4);
    EXPECT_EQ(Load({}), 0);  // refused data gets no id

    // An id that is not loaded does nothing, whatever the call.
    for (const SCall& call : kPerSoundCalls) {
        EXPECT_EQ(call.run(sm, 9), 0) << call.name;
        EXPECT_EQ(call.run(sm, 0), 0) << call.name;
    }
}

TEST_F(SoundManagerTest, LoadsFromFilesAndStreams)
{
    auto bytes = Wave16(Constant(10, 1000), 2, 22050);
    auto path = std::filesystem::temp_directory_path() / "sound_manager_test.wav";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int id = sm.LoadWaveFile(path.string());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(sm.GetBaseFrequency(id), 22050);
    EXPECT_EQ(sm.GetFrequency(id), 22050);
    EXPECT_EQ(sm.GetVolume(id), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(sm.LoadWaveFile(path.string()), 0);

    // From an open stream, which is closed afterwards whatever came of it.
    CMemoryStream good(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(sm.LoadWave(good), 2);
    EXPECT_FALSE(good.IsOpen());
    CMemoryStream cut(bytes.data(), 50);
    EXPECT_EQ(sm.LoadWave(cut), 0);
    EXPECT_FALSE(cut.IsOpen());
}

TEST_F(SoundManagerTest, WithoutInitOrDeviceNothingPlays)
{
    CSoundManager idle;  // never initialised
    auto bytes = Wave16(Constant(10, 1000));
    EXPECT_FALSE(idle.IsReady());
    EXPECT_EQ(idle.LoadWaveData(bytes.data(), bytes.size()), 0);
    for (const SCall& call : kPerSoundCalls)
        EXPECT_EQ(call.run(idle, 1), 0) << call.name;
    EXPECT_FALSE(idle.StopAll());

    // A machine without an audio device: Init succeeds, the game stays silent.
    class NoDevice : public platform::IAudio {
    public:
        bool Open(int, platform::AudioCallback, void*) override { return false; }
        void Close() override {}
        bool IsOpen() const override { return false; }
        int Rate() const override { return 0; }
        void Lock() override {}
        void Unlock() override {}
    };
    sm.Shutdown();
    platform::Backend b;
    b.clock = platform::CreateHeadlessClock();
    b.video = platform::CreateHeadlessVideo();
    b.input = platform::CreateHeadlessInput();
    b.audio = std::make_unique<NoDevice>();
    b.system = platform::CreateHeadlessSystem();
    platform::Install(std::move(b));
    CSoundManager silent;
    EXPECT_TRUE(silent.Init());
    EXPECT_FALSE(silent.IsReady());
    EXPECT_EQ(silent.LoadWaveData(bytes.data(), bytes.size()), 0);
    EXPECT_FALSE(silent.Play(1));
    platform::UseHeadless();
}

TEST_F(SoundManagerTest, GainFollowsVolumeMasterAndPan)
{
    // A constant at half scale: full gain gives 16384 in the mix.
    struct Case {
        const char* name;
        int master, volume, pan;
        int left, right;
    };
    const Case cases[] = {
        {"full", 100, 100, 0, 16384, 16384},
        {"volume 25 is -20 dB", 100, 25, 0, 1638, 1638},
        {"volume 50 is -10 dB", 100, 50, 0, 5181, 5181},
        {"master 50 x volume 50 is table[25]", 50, 50, 0, 1638, 1638},
        {"volume 0 is silence", 100, 0, 0, 0, 0},
        {"pan right silences the left", 100, 100, 100, 0, 16384},
        {"pan -50 takes 50 dB off the right", 100, 100, -50, 16384, 52},
        {"pan 10 takes 10 dB off the left", 100, 100, 10, 5181, 16384},
    };
    int id = Load(Constant(64, 16384));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sm.SetMasterVolume(c.master));
        ASSERT_TRUE(sm.PlayEx(id, c.volume, c.pan, -1, false));
        Mix m = Render(64);
        EXPECT_EQ(m.left[10], c.left);
        EXPECT_EQ(m.right[10], c.right);
        EXPECT_EQ(m.left.back(), c.left);
    }
    // The pan of PlayEx is not kept: a plain play is centred again.
    ASSERT_TRUE(sm.SetMasterVolume(100));
    ASSERT_TRUE(sm.Play(id));
    Mix m = Render(4);
    EXPECT_EQ(m.left[0], 16384);
    EXPECT_EQ(m.right[0], 16384);
}

TEST_F(SoundManagerTest, MasterVolumeAbove100IsRefused)
{
    int id = Load(Constant(64, 16384));
    ASSERT_TRUE(sm.SetMasterVolume(25));
    EXPECT_FALSE(sm.SetMasterVolume(101));
    EXPECT_FALSE(sm.SetMasterVolume(-1));
    EXPECT_EQ(sm.GetMasterVolume(), 25);
    ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(Render(1).left[0], 1638);

    // A new master volume reaches a sound that is already playing.
    ASSERT_TRUE(sm.SetMasterVolume(100));
    EXPECT_EQ(Render(1).left[0], 16384);
}

TEST_F(SoundManagerTest, FrequencyResamplesFromTheBaseRate)
{
    struct Case {
        int frequency;
        int sounding;
    };
    const Case cases[] = {{44100, 100}, {88200, 50}, {22050, 200}};
    int id = Load(Constant(100, 10000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        ASSERT_TRUE(sm.PlayEx(id, -1, 0, c.frequency, false));
        EXPECT_EQ(sm.GetFrequency(id), c.frequency);
        Mix m = Render(400);
        EXPECT_EQ(Sounding(m.left), c.sounding);
        EXPECT_FALSE(sm.IsPlaying(id));
    }

    // Half speed lands between the samples: linear steps in between.
    int ramp = Load(Ramp(50, 100));
    ASSERT_TRUE(sm.Play(ramp));
    ASSERT_TRUE(sm.SetFrequency(ramp, 22050));
    Mix m = Render(8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(m.left[static_cast<size_t>(k)], 50 * k) << k;

    // A sound recorded at 22050 Hz plays at its own pitch by default.
    int slow = Load(Constant(100, 10000), 1, 22050);
    ASSERT_TRUE(sm.Play(slow));
    EXPECT_EQ(Sounding(Render(400).left), 200);

    EXPECT_FALSE(sm.SetFrequency(id, 50));
    EXPECT_FALSE(sm.SetFrequency(id, 200001));
}

TEST_F(SoundManagerTest, StereoSamplesKeepTheirSides)
{
    int id = Load({1000, -2000, 1000, -2000}, 2);
    ASSERT_TRUE(sm.Play(id));
    Mix m = Render(3);
    EXPECT_EQ(m.left, (std::vector<int>{1000, 1000, 0}));
    EXPECT_EQ(m.right, (std::vector<int>{-2000, -2000, 0}));
}

TEST_F(SoundManagerTest, OverlappingPlaysUseDuplicates)
{
    int id = Load(Constant(100, 3000));
    // Three quick plays: the sound and two duplicates, all heard together.
    ASSERT_TRUE(sm.Play(id));
    ASSERT_TRUE(sm.Play(id));
    ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(sm.GetDuplicateCount(id), 2);
    EXPECT_EQ(Render(10).left[5], 9000);
    // A fourth while all three sound needs a third duplicate.
    ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(sm.GetDuplicateCount(id), 3);
    EXPECT_EQ(Render(10).left[5], 12000);

    // A fourth play after a duplicate finished reuses it.
    int looped = Load(Constant(100, 3000));
    ASSERT_TRUE(sm.Loop(looped));
    ASSERT_TRUE(sm.Play(looped));
    EXPECT_EQ(sm.GetDuplicateCount(looped), 1);
    Render(150);  // the duplicate is done, the loop goes on
    EXPECT_TRUE(sm.IsPlaying(looped));
    ASSERT_TRUE(sm.Play(looped));
    EXPECT_EQ(sm.GetDuplicateCount(looped), 1);
    ASSERT_TRUE(sm.Play(looped));
    EXPECT_EQ(sm.GetDuplicateCount(looped), 2);

    // Duplicates are bounded; Stop silences the sound with its copies.
    ASSERT_TRUE(sm.StopAll());
    for (int i = 0; i <= CSoundManager::kMaxDuplicates; ++i)
        ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(sm.GetDuplicateCount(id), CSoundManager::kMaxDuplicates);
    EXPECT_FALSE(sm.Play(id));
    ASSERT_TRUE(sm.StopAll());
    EXPECT_EQ(Sounding(Render(10).left), 0);
    EXPECT_FALSE(sm.IsPlaying(id));
}

TEST_F(SoundManagerTest, LoopRepeatsUntilStopped)
{
    int id = Load(Ramp(100, 100));
    ASSERT_TRUE(sm.Loop(id));
    Mix m = Render(250);
    EXPECT_EQ(m.left[150], 5000);
    EXPECT_EQ(m.left[249], 4900);
    EXPECT_TRUE(sm.IsPlaying(id));
    ASSERT_TRUE(sm.Stop(id));
    EXPECT_FALSE(sm.IsPlaying(id));
    EXPECT_EQ(Sounding(Render(50).left), 0);
}

TEST_F(SoundManagerTest, PauseKeepsThePositionForResume)
{
    int id = Load(Ramp(100, 100));  // 2 bytes per frame
    EXPECT_FALSE(sm.Pause(id));     // not playing
    ASSERT_TRUE(sm.Loop(id));
    Render(30);
    ASSERT_TRUE(sm.Pause(id));
    EXPECT_FALSE(sm.IsPlaying(id));
    EXPECT_EQ(sm.GetPosition(id), 60);
    EXPECT_EQ(Sounding(Render(20).left), 0);
    ASSERT_TRUE(sm.Resume(id));
    EXPECT_FALSE(sm.Resume(id));  // already playing
    Mix m = Render(80);
    EXPECT_EQ(m.left[0], 3000);
    EXPECT_EQ(m.left[75], 500);  // still looping after the resume
    EXPECT_TRUE(sm.IsPlaying(id));
}

TEST_F(SoundManagerTest, SetPositionStartsTheNextPlayThere)
{
    int id = Load(Ramp(100, 100));
    EXPECT_FALSE(sm.SetPosition(id, 200));  // past the end
    ASSERT_TRUE(sm.SetPosition(id, 80));
    EXPECT_EQ(sm.GetPosition(id), 80);
    ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(Render(1).left[0], 4000);
    ASSERT_TRUE(sm.Stop(id));
    ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(Render(1).left[0], 0);
    EXPECT_EQ(Render(1).left[0], 100);
}

TEST_F(SoundManagerTest, SettersStoreAndRefuseOutOfRange)
{
    int id = Load(Constant(10, 1000));
    EXPECT_TRUE(sm.SetVolume(id, 40));
    EXPECT_EQ(sm.GetVolume(id), 40);
    EXPECT_FALSE(sm.SetVolume(id, 101));
    EXPECT_TRUE(sm.SetPan(id, -100));
    EXPECT_FALSE(sm.SetPan(id, 101));
    EXPECT_TRUE(sm.SetFrequency(id, 30000));
    EXPECT_EQ(sm.GetFrequency(id), 30000);
    // Play resets the sound to full volume at its own rate.
    ASSERT_TRUE(sm.Play(id));
    EXPECT_EQ(sm.GetVolume(id), 100);
    EXPECT_EQ(sm.GetFrequency(id), 44100);
    ASSERT_TRUE(sm.PlayEx(id, 30, 0, 12000, false));
    EXPECT_EQ(sm.GetVolume(id), 30);
    EXPECT_EQ(sm.GetFrequency(id), 12000);
}

TEST_F(SoundManagerTest, MixLevelScalesEveryVoiceUnderTheVolumes)
{
    struct Case {
        const char* name;
        int level, master, volume;
        int expected;
    } cases[] = {
        {"as recorded", 0, 100, 100, 16384},
        {"-6 dB", -600, 100, 100, 8211},
        {"-6 dB under volume 50", -600, 100, 50, 2597},
        {"-6 dB under master 50 x volume 50", -600, 50, 50, 821},
        {"above 0 is 0", 300, 100, 100, 16384},
    };
    const int id = Load(Constant(64, 16384));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sm.SetMixLevel(c.level);
        ASSERT_TRUE(sm.SetMasterVolume(c.master));
        ASSERT_TRUE(sm.PlayEx(id, c.volume, 0, -1, false));
        const Mix m = Render(32);
        EXPECT_NEAR(m.left[10], c.expected, 1);
        EXPECT_NEAR(m.right[10], c.expected, 1);
        ASSERT_TRUE(sm.Stop(id));
    }
}

TEST_F(SoundManagerTest, ManyLoudEffectsAtOnceAreLimitedSmoothlyNeverClipped)
{
    // Eight full-scale tones, each played with every duplicate it may have:
    // 256 voices in step, 256 times full scale.
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(32767 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100.0));
    for (int sound = 0; sound < 8; ++sound) {
        const int id = Load(tone);
        for (int copy = 0; copy <= CSoundManager::kMaxDuplicates; ++copy)
            sm.Play(id);
    }
    const Mix loud = Render(22050);
    int peak = 0, flat = 0;
    for (size_t i = 0; i < loud.left.size(); ++i)
        peak = std::max({peak, std::abs(loud.left[i]), std::abs(loud.right[i])});
    for (int v : loud.left)
        flat += std::abs(v) >= peak - peak / 1000;
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 32768 * 8 / 10) << "limited, not silenced";
    // Hard clipping would hold the peak for most of every half wave; the
    // limiter turns the gain down and keeps the wave's shape (a sine spends
    // about 3 % of its time this close to its peak).
    EXPECT_LT(flat, 22050 / 10);

    // Once the loud part is over the gain comes back, and a quiet sound
    // plays at its own level again.
    ASSERT_TRUE(sm.StopAll());
    const int quiet = Load(Constant(88200, 8192));
    ASSERT_TRUE(sm.Play(quiet));
    const Mix after = Render(44100);
    EXPECT_EQ(after.left.back(), 8192);
    EXPECT_EQ(after.right.back(), 8192);
}
