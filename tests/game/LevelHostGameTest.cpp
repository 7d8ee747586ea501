// The playfield's binding to the running game: keys through the configured
// bindings and the program's input layer, data paths, tolerated absences.

#include "app/GameContext.h"
#include "app/GameData.h"
#include "app/GameLevelHost.h"
#include "input/InputCodes.h"
#include "input/InputManager.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

// Sends key events through the input manager to a host built on the game's shared data, then
// checks player keys, names that do not exist and data paths. Init comes before the bindings are
// looked up, and Poll has to follow the window events before the host is asked about keys.
// GameData and GameInput are shared with the rest of the program, so the bindings are put back and
// the input is shut down at the end.
TEST(LevelHostGame, ReadsBoundKeysAndToleratesMissingSetEntries)
{
    platform::UseHeadless();
    CInputManager& input = GameInput();
    input.Shutdown();
    ASSERT_TRUE(input.Init(false));
    auto saved = GameData().config.keyBindings;
    GameData().config.keyBindings[1][CConfig::KEY_LEFT] = input.IndexOfCode(input::KEY_A);
    GameData().config.keyBindings[1][CConfig::KEY_DIVE] = input.IndexOfCode(input::KEY_S);

    CGameLevelHost host(GameData(), input, GameSound());
    platform::WindowEvent event;
    event.kind = platform::EventKind::KeyDown;
    event.key = input::KEY_A;
    input.OnWindowEvent(event);
    event.key = input::KEY_S;
    input.OnWindowEvent(event);
    input.Poll();
    EXPECT_TRUE(host.IsPlayerKeyDown(1, PLAYER_KEY_LEFT));
    EXPECT_FALSE(host.IsPlayerKeyDown(0, PLAYER_KEY_LEFT));
    EXPECT_TRUE(host.WasPlayerKeyPressed(1, PLAYER_KEY_DIVE));
    // Asking takes the press: the second call finds nothing, although there was no Poll between
    // them.
    EXPECT_FALSE(host.WasPlayerKeyPressed(1, PLAYER_KEY_DIVE));

    // Names the set does not have draw and play nothing.
    EXPECT_EQ(host.FindAnimation("No Such Animation"), nullptr);
    host.PlaySound("No Such Sound", 100, 0, 12000);
    SAnimState state;
    host.AdvanceAnimation(state, 0.5f);
    EXPECT_EQ(state.frame, 0);

    const std::string path = host.MakeDataPath("data\\level1.dat");
    EXPECT_NE(path.find("data/level1.dat"), std::string::npos);
    EXPECT_EQ(path.find('\\'), std::string::npos);

    GameData().config.keyBindings = saved;
    input.Shutdown();
}
