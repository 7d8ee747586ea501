// The mix runs on the device's own thread while the game changes sounds and
// music on the main thread. This is the suite's race check: run it under
// ThreadSanitizer.

#include "SoundFixtures.h"

#include "platform/Platform.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace soundtest;

namespace {

// Behaves like a device: a thread of its own keeps asking for the mix.
class ThreadedAudio : public platform::IAudio {
public:
    ~ThreadedAudio() override { Close(); }

    bool Open(int rate, platform::AudioCallback callback, void* user) override
    {
        Close();
        rate_ = rate;
        running_ = true;
        thread_ = std::thread([this, callback, user] {
            std::vector<int16_t> buffer(512);
            while (running_) {
                {
                    std::lock_guard lock(mutex_);
                    callback(user, buffer.data(), 256);
                }
                int peak = 0;
                for (int16_t s : buffer)
                    peak = std::max(peak, std::abs(static_cast<int>(s)));
                if (peak > loudest.load(std::memory_order_relaxed))
                    loudest.store(peak, std::memory_order_relaxed);
                // Relaxed on purpose: counting must not order the two
                // threads, or it would hide a change made without the lock.
                pulls.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::yield();
            }
        });
        return true;
    }
    void Close() override
    {
        if (thread_.joinable()) {
            running_ = false;
            thread_.join();
        }
    }
    bool IsOpen() const override { return thread_.joinable(); }
    int Rate() const override { return rate_; }
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

    std::atomic<int> pulls{0};
    std::atomic<int> loudest{0};

private:
    std::thread thread_;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    int rate_ = 0;
};

}  // namespace

TEST(AudioThread, MainThreadPlaysWhileTheDeviceThreadMixes)
{
    auto owned = std::make_unique<ThreadedAudio>();
    ThreadedAudio* device = owned.get();
    platform::Backend b;
    b.clock = platform::CreateHeadlessClock();
    b.video = platform::CreateHeadlessVideo();
    b.input = platform::CreateHeadlessInput();
    b.audio = std::move(owned);
    b.system = platform::CreateHeadlessSystem();
    platform::Install(std::move(b));

    CSoundManager sm;
    CMusicPlayer mp;
    ASSERT_TRUE(sm.Init());
    ASSERT_TRUE(sm.IsReady());
    ASSERT_TRUE(mp.Init());
    auto shortWave = Wave16(Constant(300, 8000));
    auto longWave = Wave16(Ramp(2000, 10), 1, 22050);
    int a = sm.LoadWaveData(shortWave.data(), shortWave.size());
    int c = sm.LoadWaveData(longWave.data(), longWave.size());
    ASSERT_NE(a, 0);
    ASSERT_NE(c, 0);
    auto midi = Midi(4, 120);
    ASSERT_TRUE(mp.LoadData(midi.data(), midi.size()));
    ASSERT_TRUE(mp.Play(true));

    for (int i = 0; i < 400; ++i) {
        // Let the device thread mix at least once between changes.
        int seen = device->pulls.load(std::memory_order_relaxed);
        while (device->pulls.load(std::memory_order_relaxed) == seen)
            std::this_thread::yield();

        sm.Play(a);
        sm.PlayEx(c, 50 + i % 50, i % 201 - 100, 8000 + 37 * i, i % 3 == 0);
        sm.SetMasterVolume(i % 101);
        sm.IsPlaying(a);
        sm.GetPosition(c);
        if (i % 7 == 0)
            sm.Pause(c);
        if (i % 7 == 3)
            sm.Resume(c);
        if (i % 11 == 0)
            sm.StopAll();
        if (i % 50 == 25) {
            sm.Unload(c);
            c = sm.LoadWaveData(longWave.data(), longWave.size());
        }
        mp.SetVolume(i % 100);
        if (i % 40 == 10)
            mp.Pause();
        if (i % 40 == 30)
            mp.Resume();
        mp.IsPlaying();
        if (i == 200) {
            ASSERT_TRUE(mp.Play(true));
        }
    }
    EXPECT_GT(device->loudest.load(std::memory_order_relaxed), 0);
    EXPECT_EQ(sm.GetSoundCount(), 2);
    EXPECT_TRUE(sm.Stop(a));
    mp.Stop();
    sm.Shutdown();
    mp.Shutdown();
    EXPECT_FALSE(device->IsOpen());  // the last source closed the device
    platform::UseHeadless();
}
