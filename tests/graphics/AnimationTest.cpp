/*
 * Exercises CAnimation as a frame list, as something to draw and as a saved file, and then steps
 * it with AdvanceAnimation. Small 15-bit images are built by Frame and handed over to the
 * animation, which owns them from then on. Drawing uses the animation's own position, whereas
 * stepping works on a frame index and a time kept outside it. The mode belongs to the animation
 * and stepping can rewrite it, so an animation that has been stepped may not start the next run in
 * the same mode.
 */
#include "graphics/Animation.h"
#include "graphics/GfxPage.h"
#include "graphics/PixelFormat.h"
#include "platform/Platform.h"
#include "util/DebugLog.h"

#include "../util/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 15-bit frame of one value.
std::unique_ptr<CImage> Frame(int w, int h, uint16_t value, uint32_t key = 0) {
    auto image = std::make_unique<CImage>(w, h, 15, 0, key);
    for (int i = 0; i < w * h; ++i) pix::Write16(image->GetData() + i * 2, value);
    return image;
}

std::unique_ptr<CAnimation> Animation(const std::vector<float>& delays, int mode) {
    auto animation = std::make_unique<CAnimation>(mode);
    // Frame i holds the value i + 1, so the frames differ and none is all zero.
    for (size_t i = 0; i < delays.size(); ++i) animation->AddFrame(Frame(1, 1, uint16_t(i + 1)), delays[i]);
    return animation;
}

uint32_t U32(const std::string& bytes, size_t at) {
    // The casts through uint8_t matter where char is signed: a byte such as 0xCD would otherwise
    // fill the upper bits with ones.
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

TEST(Animation, FramesPositionAndClear) {
    debuglog::Capture log;
    CAnimation animation(3);
    EXPECT_EQ(animation.AddFrame(nullptr, 0.5f), 0);
    EXPECT_EQ(animation.GetFrameCount(), 0u);
    EXPECT_EQ(animation.AddFrame(Frame(1, 1, 1), 0.5f), 1);
    EXPECT_EQ(animation.AddFrame(Frame(1, 1, 2), 0.25f), 1);
    animation.SetPosition(1);
    EXPECT_EQ(animation.GetPosition(), 1u);
    animation.SetPosition(2);  // one past the end
    EXPECT_EQ(animation.GetPosition(), 1u);
    EXPECT_TRUE(log.Contains("Fehler: Animation.SetPosition Position 2 out of Range."));
    EXPECT_FLOAT_EQ(animation.GetDelay(1), 0.25f);

    // Clearing drops the mode as well, from 3 to 0, so an animation that is refilled needs its
    // mode set again.
    animation.Clear();
    EXPECT_EQ(animation.GetFrameCount(), 0u);
    EXPECT_EQ(animation.GetPosition(), 0u);
    EXPECT_EQ(animation.GetMode(), 0);
}

TEST(Animation, PutAnimationDrawsTheCurrentFrame) {
    platform::UseHeadless();
    CWinGPage page;
    ASSERT_TRUE(page.Create(20, 10, 15));
    debuglog::Capture log;
    CAnimation animation;
    EXPECT_EQ(animation.PutAnimation(page, 0, 0), 0);
    EXPECT_TRUE(log.Contains("Fehler: Animation.PutAnimation No Image found."));

    animation.AddFrame(Frame(2, 2, 0x1111), 0.1f);
    // Every pixel equals the image's own key, so the two puts below differ only in whether the key
    // is honoured.
    animation.AddFrame(Frame(2, 2, 0x2222, 0x2222), 0.1f);
    EXPECT_EQ(animation.PutAnimation(page, 3, 4), 1);
    EXPECT_EQ(page.GetPixel(4, 5), 0x1111u);
    animation.SetPosition(1);
    EXPECT_EQ(animation.PutAnimation(page, 3, 4, PUT_TRANSPARENT), 1);  // all key: nothing changes
    EXPECT_EQ(page.GetPixel(4, 5), 0x1111u);
    EXPECT_EQ(animation.PutAnimation(page, 3, 4, 0), 1);
    EXPECT_EQ(page.GetPixel(4, 5), 0x2222u);
}

TEST(AnimationFile, SavesHeaderAndFramesWithFloatDelays) {
    TempDir dir;
    CAnimation animation(4);
    auto first = Frame(2, 1, 0x0102, 0x7C1F);
    animation.AddFrame(std::move(first), 0.1f);
    animation.AddFrame(Frame(1, 1, 0x0304), 2.0f);
    ASSERT_EQ(animation.Save(dir.File("a.vez")), 1);

    const std::string bytes = dir.Read("a.vez");
    // Ten header bytes come first, then for each frame eight bytes and an image with eight more
    // before its two-byte pixels. That puts the parts at 10, 18, 30 and 38 and makes 48 bytes in
    // all.
    const size_t frame0 = 10, image0 = frame0 + 8, frame1 = image0 + 8 + 4, image1 = frame1 + 8;
    ASSERT_EQ(bytes.size(), image1 + 8 + 2);
    EXPECT_EQ(uint8_t(bytes[0]), 8);
    EXPECT_EQ(uint8_t(bytes[1]), 15);
    EXPECT_EQ(U32(bytes, 2), 2u);
    EXPECT_EQ(U32(bytes, 6), 4u);
    const float delay = 0.1f;
    uint32_t bits;
    std::memcpy(&bits, &delay, 4);
    EXPECT_EQ(U32(bytes, frame0), bits);
    EXPECT_EQ(U32(bytes, frame0 + 4), 0u);
    // The explicit length of 12 is needed because the literal holds zero bytes and would end at
    // the first one. Width, height and key precede the pixels, low byte first.
    EXPECT_EQ(std::string(bytes, image0, 8 + 4), std::string("\x02\x00\x01\x00\x1F\x7C\x00\x00\x02\x01\x02\x01", 12));
    EXPECT_EQ(U32(bytes, frame1), 0x40000000u);  // 2.0f
    EXPECT_EQ(std::string(bytes, image1 + 8, 2), std::string("\x04\x03", 2));
}

TEST(AnimationFile, EmptyAnimationAndUnwritablePath) {
    TempDir dir;
    CAnimation animation(3);
    ASSERT_EQ(animation.Save(dir.File("e.vez")), 1);
    EXPECT_EQ(dir.Read("e.vez"), std::string("\x08\x00\x00\x00\x00\x00\x03\x00\x00\x00", 10));

    debuglog::Capture log;
    const std::string bad = dir.File("missing/x.vez");
    EXPECT_EQ(animation.Save(bad), 0);
    EXPECT_TRUE(log.Contains("Fehler: Animation.Save Could'nt save " + bad + "."));
}

struct PlayerCase {
    const char* name;
    std::vector<float> delays;
    int mode;
    int frame;
    std::vector<float> steps;
    int expectFrame;
    float expectTime;
    int expectMode;
};

TEST(AnimationPlayer, ModesStepTheFrame) {
    // Quarters and eighths are exact in binary, so steps can land precisely on a frame's end.
    const std::vector<float> q{0.25f, 0.25f, 0.25f};
    // One step can cross several frames and carries the rest over: 0.875 uses up three delays of
    // 0.25, wraps to frame 0 and leaves 0.125. Where the animation stops, or a frame has delay 0,
    // the rest is dropped. Modes 4 and 8 are the two halves of back-and-forth: 1.0 from frame 0
    // visits 1, 2, 1, 0 and turns the mode to 8 and back to 4.
    const PlayerCase cases[] = {
        {"inside a frame", q, 3, 0, {0.125f}, 0, 0.125f, 3},
        {"exact frame ends", q, 3, 0, {0.25f, 0.25f}, 2, 0.0f, 3},
        {"forward wraps", q, 3, 0, {0.875f}, 0, 0.125f, 3},
        {"small steps add up", q, 3, 0, {0.125f, 0.125f, 0.125f}, 1, 0.125f, 3},
        {"forward stops at the end", q, 1, 0, {2.0f}, 2, 0.0f, 1},
        {"back-and-forth turns at the last frame", q, 4, 0, {0.5f}, 2, 0.0f, 8},
        {"back-and-forth comes back", q, 4, 0, {0.75f}, 1, 0.0f, 8},
        {"back-and-forth turns again at 0", q, 8, 2, {0.5f}, 0, 0.0f, 4},
        {"full back-and-forth cycle", q, 4, 0, {1.0f, 0.125f}, 0, 0.125f, 4},
        {"backward", q, 0x10, 2, {0.25f}, 1, 0.0f, 0x10},
        {"backward wraps", q, 0x12, 0, {0.25f}, 2, 0.0f, 0x12},
        {"backward stops at 0", q, 0x10, 1, {1.0f}, 0, 0.0f, 0x10},
        {"still frame holds", {0.25f, 0.0f, 0.25f}, 3, 0, {5.0f}, 1, 0.0f, 3},
        {"no direction bits", q, 0, 0, {1.0f}, 0, 0.0f, 0},
        {"index past the end", q, 3, 3, {1.0f}, 3, 0.0f, 3},
        {"negative index", q, 3, -1, {1.0f}, -1, 0.0f, 3},
        {"no frames", {}, 3, 0, {1.0f}, 0, 0.0f, 3},
    };
    for (const PlayerCase& c : cases) {
        auto animation = Animation(c.delays, c.mode);
        CAnimationPlayer player{c.frame, 0.0f, animation.get()};
        for (float step : c.steps) AdvanceAnimation(player, step);
        EXPECT_EQ(player.frame, c.expectFrame) << c.name;
        EXPECT_FLOAT_EQ(player.time, c.expectTime) << c.name;
        EXPECT_EQ(animation->GetMode(), c.expectMode) << c.name;
    }
}

TEST(AnimationPlayer, WithoutAnimationOrWithTinyDelaysReturns) {
    int frame = 0;
    float time = 0.0f;
    AdvanceAnimation(nullptr, frame, time, 1.0f);
    EXPECT_EQ(frame, 0);

    // Frames far below float resolution against the step: the call must come back.
    auto animation = Animation({1e-30f, 1e-30f}, 3);
    // In float, 1000 - 1e-30 is still 1000, so taking off one delay after another would never end.
    // Which frame comes out is left open, as long as the index is valid.
    AdvanceAnimation(animation.get(), frame, time, 1000.0f);
    EXPECT_GE(frame, 0);
    EXPECT_LT(frame, 2);
}

}  // namespace
