#include "platform/Platform.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(HeadlessClock, MovesOnlyBySleepsAndLoopPasses)
{
    platform::UseHeadless();
    EXPECT_EQ(platform::GetTickCount(), 0u);
    platform::Sleep(12);
    EXPECT_EQ(platform::GetTickCount(), 12u);
    platform::Clock().LoopPass();
    EXPECT_EQ(platform::GetTickCount(), 12u + platform::headless::kLoopStepMs);
    EXPECT_DOUBLE_EQ(platform::GetSeconds(), platform::GetTickCount() * 0.001);
}

struct Pull {
    int calls = 0;
    long frames = 0;
    long heardFrames = 0;  // pulled into a buffer, for a capture
    std::vector<int> sizes;
};

void Callback(void* user, int16_t* out, int frames)
{
    auto* pull = static_cast<Pull*>(user);
    pull->calls++;
    pull->frames += frames;
    pull->sizes.push_back(frames);
    if (!out)
        return;
    pull->heardFrames += frames;
    for (int i = 0; i < frames * 2; ++i)
        out[i] = 0;
}

// The mix is pulled in device-sized blocks as the clock moves on, never ahead
// of the time that has passed; a catch-up renders the rest owed, so one second
// in 1 ms steps is exactly one second of frames.
TEST(HeadlessAudio, PullsBlocksAndCatchesUpToTheElapsedTime)
{
    platform::UseHeadless();
    Pull pull;
    ASSERT_TRUE(platform::Audio().Open(44100, Callback, &pull));
    for (int i = 0; i < 1000; ++i) {
        platform::Sleep(1);  // 1 ms at a time must not lose fractional frames
        ASSERT_LE(pull.frames, long(platform::GetTickCount()) * 441 / 10);
    }
    EXPECT_EQ(pull.frames, 43 * 1024);
    EXPECT_EQ(pull.sizes, std::vector<int>(43, 1024));
    platform::Audio().CatchUp();
    EXPECT_EQ(pull.frames, 44100);
    platform::Audio().CatchUp();
    EXPECT_EQ(pull.frames, 44100);
    platform::Audio().Close();
    platform::Sleep(1000);
    EXPECT_EQ(pull.frames, 44100);
    EXPECT_EQ(pull.heardFrames, 0) << "nobody listened, yet the mix was asked for samples";
}

// Samples are asked for exactly while a capture listens; before and after it
// the mix only moves on.
TEST(HeadlessAudio, AsksForSamplesOnlyWhileACaptureListens)
{
    platform::UseHeadless();
    const std::string path = ::testing::TempDir() + "headless_pull_" + std::to_string(::getpid()) + ".wav";
    Pull pull;
    ASSERT_TRUE(platform::Audio().Open(44100, Callback, &pull));
    platform::Sleep(500);
    platform::Audio().CatchUp();
    EXPECT_EQ(pull.heardFrames, 0);
    ASSERT_TRUE(platform::headless::CaptureAudioTo(path));
    platform::Sleep(1000);
    platform::Audio().CatchUp();
    ASSERT_TRUE(platform::headless::CaptureAudioTo(""));
    platform::Sleep(500);
    platform::Audio().CatchUp();
    platform::Audio().Close();
    EXPECT_EQ(pull.frames, 2 * 44100);
    EXPECT_EQ(pull.heardFrames, 44100);
    std::remove(path.c_str());
}

TEST(PlatformSystem, ProxyFromEnvironment)
{
    struct Case {
        const char* value;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"http://proxy.example:3128/", true, "proxy.example", 3128},
        {"user:pw@cache:8080", true, "cache", 8080},
        {"plainhost", true, "plainhost", 80},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        ::setenv("http_proxy", c.value, 1);
        ::unsetenv("HTTP_PROXY");
        std::string host;
        int port = 0;
        EXPECT_EQ(platform::SystemProxy(host, port), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
    ::unsetenv("http_proxy");
}

}  // namespace
