/*
 * Checks when the splash gives way to the title screen, after five seconds of drawn time or at
 * once on Escape, and that its picture reaches the page. The fixture pushes a new splash onto the
 * shared state stack, headless and with a program directory of its own. The stack, the input
 * manager and that directory outlive a test, so TearDown resets them for the next one.
 */
#include "app/GameApp.h"
#include "app/SplashState.h"
#include "screens/TitleScreen.h"

#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "input/InputManager.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The splash on a stack without an application: switches happen at once.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseHeadless();
        platform::SetProgramDirectory(::testing::TempDir() + "splash_home");
        GameStates().PushState(std::make_unique<CSplashState>());
        page.Create(64, 48, 16);
    }
    void TearDown() override
    {
        GameStates().PopAll();
        GameInput().Shutdown();
        platform::SetProgramDirectory("");
    }
    bool OnTitle() const { return dynamic_cast<CTitleScreen*>(GameStates().Top()) != nullptr; }

    CWinGPage page;
};

TEST_F(SplashTest, FiveSecondsOfDrawnTimeLeadToTheTitle)
{
    CGameState* splash = GameStates().Top();
    splash->Update(10.0f);  // never drawn yet: does not count
    ASSERT_FALSE(OnTitle());
    splash->Draw(&page);
    // 2.5 + 2.4 = 4.9 seconds is just short of five, and the last 0.1 completes them. The splash
    // pointer is not used after that, since the switch has replaced the state.
    splash->Update(2.5f);
    splash->Update(2.4f);
    ASSERT_FALSE(OnTitle());
    splash->Update(0.1f);
    EXPECT_TRUE(OnTitle());
}

TEST_F(SplashTest, EscapeLeavesAtOnceEvenBeforeTheFirstDraw)
{
    CInputManager& input = GameInput();
    ASSERT_TRUE(input.Init(true));
    GameStates().Top()->Tick();
    ASSERT_FALSE(OnTitle());
    platform::Input().InjectKey(1, true);
    input.Poll();
    GameStates().Top()->Tick();
    EXPECT_TRUE(OnTitle());
}

TEST_F(SplashTest, DrawsTheSplashPicture)
{
    // A 2 x 1 picture: red, green.
    const std::string dir = ::testing::TempDir() + "splash_home/images";
    std::string mk = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    CImage picture(2, 1, 16);
    uint16_t* px = reinterpret_cast<uint16_t*>(picture.GetData());
    px[0] = 0xF800;
    px[1] = 0x07E0;
    ASSERT_TRUE(picture.Save(dir + "/splash.vez"));

    // The splash pushed by SetUp was created before the picture existed, so a new one takes its
    // place.
    GameStates().PopAll();
    GameStates().PushState(std::make_unique<CSplashState>());
    GameStates().Top()->Draw(&page);
    // The windowed page holds 5-5-5 pixels.
    EXPECT_EQ(page.GetPixel(0, 0), 0x7C00u);
    // Green loses its lowest bit on the way from 5-6-5: 63 becomes 31, and 31 << 5 is 0x03E0.
    EXPECT_EQ(page.GetPixel(1, 0), 0x03E0u);
    std::remove((dir + "/splash.vez").c_str());
}

}  // namespace
