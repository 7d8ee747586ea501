// Key sets read through the input layer with the configured bindings.

#include "game/PlayerKeys.h"
#include "input/InputCodes.h"
#include "input/InputManager.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {

// Drives CPlayerKeys through a real CInputManager with made-up key events and checks which player
// actions it reports. The helper hands the manager a window event and then polls, so the change is
// visible to the next query. First bindings hold positions from IndexOfCode, while second bindings
// hold plain key codes. IsDown follows the held state, and WasPressed reports a press once and
// then uses it up.
void Key(CInputManager& manager, int code, bool down)
{
    platform::WindowEvent event;
    event.kind = down ? platform::EventKind::KeyDown : platform::EventKind::KeyUp;
    event.key = code;
    manager.OnWindowEvent(event);
    manager.Poll();
}

}  // namespace

TEST(PlayerKeys, EachSetReadsItsOwnBoundControls)
{
    // Has to come before Init, so that the manager starts without a real window.
    platform::UseHeadless();
    CInputManager manager;
    ASSERT_TRUE(manager.Init(false));
    CPlayerKeys::Bindings bindings{};
    bindings[0] = {manager.IndexOfCode(input::KEY_LEFT), manager.IndexOfCode(input::KEY_RIGHT),
                   manager.IndexOfCode(input::KEY_UP), manager.IndexOfCode(input::KEY_DOWN),
                   manager.IndexOfCode(input::KEY_SPACE)};
    // Set 2 binds just left and dive; a 0 entry means no control.
    bindings[2] = {manager.IndexOfCode(input::KEY_A), 0, 0, 0, manager.IndexOfCode(input::KEY_S)};
    const CPlayerKeys::Bindings none{};
    CPlayerKeys keys(manager, bindings, none);

    Key(manager, input::KEY_A, true);
    EXPECT_TRUE(keys.IsDown(2, PLAYER_KEY_LEFT));
    EXPECT_FALSE(keys.IsDown(0, PLAYER_KEY_LEFT));
    EXPECT_FALSE(keys.IsDown(2, PLAYER_KEY_RIGHT));  // unbound
    // Set numbers outside the table must read as not held instead of indexing past it.
    for (int set : {-1, 4, 99})
        EXPECT_FALSE(keys.IsDown(set, PLAYER_KEY_LEFT)) << set;

    Key(manager, input::KEY_SPACE, true);
    EXPECT_TRUE(keys.WasPressed(0, PLAYER_KEY_DIVE));
    EXPECT_FALSE(keys.WasPressed(0, PLAYER_KEY_DIVE));  // once per press
    EXPECT_FALSE(keys.WasPressed(2, PLAYER_KEY_DIVE));
    // The key is still down from before, so a new press needs a release first.
    Key(manager, input::KEY_SPACE, false);
    Key(manager, input::KEY_SPACE, true);
    EXPECT_TRUE(keys.WasPressed(0, PLAYER_KEY_DIVE));
    manager.Shutdown();
}

// The second binding is a control code: it moves the player beside the key,
// and a press of either counts once.
TEST(PlayerKeys, PadBindingWorksBesideTheKey)
{
    platform::UseHeadless();
    CInputManager manager;
    ASSERT_TRUE(manager.Init(false));
    CPlayerKeys::Bindings bindings{};
    bindings[0][PLAYER_KEY_LEFT] = manager.IndexOfCode(input::KEY_LEFT);
    bindings[0][PLAYER_KEY_DIVE] = manager.IndexOfCode(input::KEY_SPACE);
    CPlayerKeys::Bindings pad{};
    pad[0][PLAYER_KEY_LEFT] = input::KEY_A;  // a code, not a position
    // Both bindings name the same key. One press must use up both of them, or the second query
    // below would report the press again.
    pad[0][PLAYER_KEY_DIVE] = input::KEY_SPACE;  // the same control twice
    CPlayerKeys keys(manager, bindings, pad);

    Key(manager, input::KEY_A, true);
    EXPECT_TRUE(keys.IsDown(0, PLAYER_KEY_LEFT));
    EXPECT_TRUE(keys.WasPressed(0, PLAYER_KEY_LEFT));
    EXPECT_FALSE(keys.WasPressed(0, PLAYER_KEY_LEFT));
    // Releasing A before pressing the left key makes sure the next check is answered by the first
    // binding alone.
    Key(manager, input::KEY_A, false);
    Key(manager, input::KEY_LEFT, true);
    EXPECT_TRUE(keys.IsDown(0, PLAYER_KEY_LEFT));

    Key(manager, input::KEY_SPACE, true);
    EXPECT_TRUE(keys.WasPressed(0, PLAYER_KEY_DIVE));
    EXPECT_FALSE(keys.WasPressed(0, PLAYER_KEY_DIVE));
    manager.Shutdown();
}
