/*
 * Drives CInputManager with fake devices and a headless clock, and checks its table of controls,
 * its state queries and the events it sends to listeners. Input arrives by two paths: Poll reads
 * the devices, and OnWindowEvent takes window messages. Changes from either path become events,
 * which a Recorder collects in order. Init picks device mode, where positions in the table follow
 * the attached devices, or message mode, where position equals code. Tests that cover both modes
 * call Shutdown before Init, since Init on a running manager keeps the old mode.
 */
#include "input/InputManager.h"
#include "platform/headless/HeadlessClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace input;

// Devices the test moves by hand, joysticks included.
class FakeDevices : public platform::IInputDevices {
public:
    FakeDevices() { std::memset(keys, 0, sizeof keys); }
    const uint8_t* Keyboard() override { return keys; }
    platform::MouseState ReadMouse() override
    {
        platform::MouseState m = mouse;
        // Movement and wheel are used up by a read, while position and buttons stay. Without this
        // reset a second poll would see the same movement again.
        mouse.dx = mouse.dy = mouse.wheel = 0;
        return m;
    }
    int JoystickCount() override { return static_cast<int>(joysticks.size()); }
    bool ReadJoystick(int index, platform::JoystickState& state) override
    {
        if (index < 0 || index >= JoystickCount())
            return false;
        // The caller gets a copy, so a test can change the pad between polls without touching what
        // was read before.
        state = joysticks[static_cast<size_t>(index)];
        return true;
    }
    int RepeatDelay() override { return repeatDelay; }
    int RepeatPeriod() override { return repeatPeriod; }
    // The mask keeps the index inside the 256 entries, and 0x80 sets the high bit that marks a key
    // as down.
    void InjectKey(int code, bool down) override { keys[code & 0xFF] = down ? 0x80 : 0; }
    // Takes an absolute position and adds the difference to the pending movement, so moves between
    // two reads add up: from 0 to 3 and then to 5 leaves dx at 5. The difference must be taken
    // before the old position is overwritten.
    void InjectMouseMove(int x, int y) override
    {
        mouse.dx += x - mouse.x;
        mouse.dy += y - mouse.y;
        mouse.x = x;
        mouse.y = y;
    }
    void InjectMouseButton(int button, bool down) override
    {
        if (down)
            mouse.buttons |= 1u << button;
        else
            mouse.buttons &= ~(1u << button);
    }
    void InjectWheel(int notches) override { mouse.wheel += notches; }

    static platform::JoystickState Pad(int axes, int buttons, int hats)
    {
        platform::JoystickState pad;
        pad.name = "Test Pad";
        pad.axisCount = axes;
        pad.buttonCount = buttons;
        pad.hatCount = hats;
        // A hat at rest reads -1, because 0 already means up. The loop sets the whole array,
        // including slots beyond hatCount.
        for (int& hat : pad.hats)
            hat = -1;
        return pad;
    }

    uint8_t keys[256];
    platform::MouseState mouse;
    std::vector<platform::JoystickState> joysticks;
    int repeatDelay = 0;
    int repeatPeriod = 0;
};

// Keeps a copy of the events it is sent, in order of arrival, until a test clears the list.
class Recorder : public CInputListener {
public:
    bool OnInputEvent(const InputEvent& event) override
    {
        events.push_back(event);
        return true;
    }
    // The events of the given types, as "type:p1" pairs.
    std::vector<std::pair<int, int>> Of(std::initializer_list<int> types) const
    {
        // Events form the outer loop, so the result keeps the order of arrival even when several
        // types are asked for. Tests rely on this to check that a code event comes before its
        // index event.
        std::vector<std::pair<int, int>> out;
        for (const InputEvent& e : events)
            for (int t : types)
                if (e.type == t)
                    out.emplace_back(e.type, e.p1);
        return out;
    }
    std::vector<InputEvent> events;
};

using Events = std::vector<std::pair<int, int>>;

// Gives each test a manager, a recorder already listening and a backend whose input part is the
// fake. The manager is left uninitialised, so each test picks the mode and can attach joysticks
// first.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Backend backend;
        backend.clock = platform::CreateHeadlessClock();
        backend.video = platform::CreateHeadlessVideo();
        auto fake = std::make_unique<FakeDevices>();
        // The raw pointer is taken before the move, because the backend owns the fake afterwards.
        // It is how tests reach the devices, and it must not be deleted here.
        devices = fake.get();
        backend.input = std::move(fake);
        backend.audio = platform::CreateHeadlessAudio();
        backend.system = platform::CreateHeadlessSystem();
        platform::Install(std::move(backend));
        manager.AddListener(&recorder);
    }
    // Puts the headless backend back, so that no later test runs on this test's fake.
    void TearDown() override { platform::UseHeadless(); }

    // Sends the window message alone and leaves the fake's key array as it was. A test that wants
    // both, as a real backend gives them, must call InjectKey as well.
    void Key(int code, bool down)
    {
        platform::WindowEvent event;
        event.kind = down ? platform::EventKind::KeyDown : platform::EventKind::KeyUp;
        event.key = code;
        manager.OnWindowEvent(event);
    }

    FakeDevices* devices = nullptr;
    CInputManager manager;
    Recorder recorder;
};

TEST_F(InputTest, QueriesBeforeInitGiveNothing)
{
    // Both paths are tried before Init: a device key with Poll, then a window message. Neither may
    // leave state or reach the recorder, and position 0 stands for no control.
    devices->InjectKey(KEY_A, true);
    manager.Poll();
    Key(KEY_B, true);
    EXPECT_FALSE(manager.IsDown(1));
    EXPECT_FALSE(manager.IsDownByCode(KEY_A));
    EXPECT_FALSE(manager.WasPressedByCode(KEY_A));
    EXPECT_EQ(manager.IndexOfCode(KEY_A), 0);
    EXPECT_EQ(manager.FirstDownIndex(), 0);
    EXPECT_EQ(manager.NameOf(0), "");
    EXPECT_EQ(manager.MouseX(), 0);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(InputTest, MessageModeTableIsTheCodeSpace)
{
    ASSERT_TRUE(manager.Init(false));
    ASSERT_EQ(manager.ControlCount(), kCodeCount);
    // In message mode the table has one entry per code at the position of the same number, so a
    // lookup by code is the identity. A code past the end gives position 0, and a position out of
    // range gives an empty name.
    for (int code = 0; code < kCodeCount; ++code) {
        EXPECT_EQ(manager.NameOf(code), CodeName(code));
        EXPECT_EQ(manager.IndexOfCode(code), code);
    }
    EXPECT_EQ(manager.IndexOfCode(kCodeCount), 0);
    EXPECT_EQ(manager.NameOf(kCodeCount), "");
    EXPECT_EQ(manager.NameOf(-1), "");
    EXPECT_EQ(manager.DeviceName(0), "Keyboard");
    EXPECT_EQ(manager.DeviceName(2), "Joystick");
    EXPECT_EQ(manager.DeviceCount(), 3);
}

TEST_F(InputTest, DeviceModePositionsDifferFromCodes)
{
    // Twenty buttons take the pad past the 16 that have codes in device mode, and the hat adds
    // four more entries at the end of the table.
    devices->joysticks.push_back(FakeDevices::Pad(2, 20, 1));
    ASSERT_TRUE(manager.Init(true));
    EXPECT_EQ(manager.NameOf(0), "No Key");
    EXPECT_EQ(manager.IndexOfCode(KEY_ESCAPE), 1);

    // The keyboard lists only the keys it has, so later keys move up.
    const int greater = manager.IndexOfCode(KEY_OEM_102);
    ASSERT_GT(greater, 0);
    EXPECT_LT(greater, KEY_OEM_102);
    EXPECT_EQ(manager.NameOf(greater), "Greater");

    // Every code with an entry leads back to itself and carries its name.
    int coded = 0;
    for (int code = 1; code < kCodeCount; ++code) {
        const int position = manager.IndexOfCode(code);
        // Position 0 means that this code has no entry on the attached devices, which is normal
        // for codes of a second joystick.
        if (position == 0)
            continue;
        ++coded;
        EXPECT_EQ(manager.CodeOf(position), code);
        // Keys the fixed names call "na" carry the keyboard's own name.
        if (CodeName(code) != "na") {
            EXPECT_EQ(manager.NameOf(position), CodeName(code)) << code;
        } else {
            EXPECT_NE(manager.NameOf(position), "na") << code;
        }
    }
    // Guards against an empty pass: if lookups gave 0 throughout, the loop above would skip each
    // code and check nothing.
    EXPECT_GT(coded, 100);

    // The mouse follows the keyboard.
    EXPECT_GT(manager.IndexOfCode(MOUSE_MOVE_LEFT), manager.IndexOfCode(KEY_DELETE));
    EXPECT_EQ(manager.IndexOfCode(MOUSE_MOVE_RIGHT), manager.IndexOfCode(MOUSE_MOVE_LEFT) + 1);

    // System keys are bindable by position but have no code of their own:
    // their key numbers are the mouse's and joystick's codes.
    int lwin = 0;
    // The key has to be found by name, because a lookup by its number would find another control:
    // 0xDB is 219, which is also the code of "Joystick 1 left".
    for (int p = 1; p < manager.ControlCount(); ++p)
        if (manager.NameOf(p) == "LWin")
            lwin = p;
    ASSERT_GT(lwin, 0);
    EXPECT_EQ(manager.CodeOf(lwin), 0);
    EXPECT_EQ(manager.NameOf(manager.IndexOfCode(JOY1_LEFT)), "Joystick 1 left");

    // Joystick buttons past the 16th have entries but no code.
    EXPECT_GT(manager.IndexOfCode(JoystickButtonCode(0, 15)), 0);
    EXPECT_EQ(manager.IndexOfCode(JoystickButtonCode(0, 16)), 0);
    // The button without a code still stands directly after the last one that has a code, so its
    // position can be reached by adding one.
    EXPECT_EQ(manager.NameOf(manager.IndexOfCode(JoystickButtonCode(0, 15)) + 1), "Joystick 1 Button 16");
    // One hat makes four entries, left first, and they close the table, so the first of them is
    // four from the end.
    EXPECT_EQ(manager.NameOf(manager.ControlCount() - 4), "Joystick 1 Hat 0 left");

    EXPECT_EQ(manager.DeviceCount(), 3);
    EXPECT_EQ(manager.DeviceName(2), "Test Pad");
    EXPECT_EQ(manager.DeviceName(3), "");
}

TEST_F(InputTest, WasPressedOncePerPressInBothModes)
{
    // The device pass ends with Space still down in the fake's key array. The message pass then
    // expects the key to be up after a key-up message, so message mode must take keys from
    // messages and not from that array.
    for (bool deviceMode : {true, false}) {
        SCOPED_TRACE(deviceMode ? "device mode" : "message mode");
        manager.Shutdown();
        ASSERT_TRUE(manager.Init(deviceMode));
        // Moves the key by the path that the current mode listens to, then polls in either case.
        auto press = [&](bool down) {
            if (deviceMode)
                devices->InjectKey(KEY_SPACE, down);
            else
                Key(KEY_SPACE, down);
            manager.Poll();
        };
        // Looked up anew in each pass, because the same key has different positions in the two
        // modes.
        const int position = manager.IndexOfCode(KEY_SPACE);
        EXPECT_FALSE(manager.WasPressed(position));
        press(true);
        EXPECT_TRUE(manager.IsDown(position));
        EXPECT_TRUE(manager.WasPressed(position));
        // Asking uses up the press, so a second question gives false although the key is still
        // down.
        EXPECT_FALSE(manager.WasPressed(position));
        for (int i = 0; i < 5; ++i) {
            platform::headless::Advance(1000);  // long enough for many repeats
            // In message mode this sends another key-down without a key-up, as a window's
            // auto-repeat does. It must not count as a new press.
            press(true);
            EXPECT_FALSE(manager.WasPressedByCode(KEY_SPACE));
        }
        press(false);
        EXPECT_FALSE(manager.IsDown(position));
        EXPECT_FALSE(manager.WasPressed(position));
        press(true);
        EXPECT_TRUE(manager.WasPressedByCode(KEY_SPACE));
    }
}

TEST_F(InputTest, HeldKeyRepeatsAfterDelayThenEveryPeriod)
{
    ASSERT_TRUE(manager.Init(true));
    manager.SetRepeat(500, 30);
    devices->InjectKey(KEY_LEFT, true);
    // Milliseconds between polls and whether that poll repeats the key.
    struct Step {
        uint32_t advance;
        bool repeat;
    };
    // With the press at 0 ms, the polls fall at 499, 500, 529, 530, 560, 660 and 670 ms. The first
    // repeat is due at 500 and the next at 530. The jump of 100 ms spans several periods but gives
    // a single repeat, and the poll 10 ms later gives none, so missed repeats are not made up.
    const Step steps[] = {{499, false}, {1, true}, {29, false}, {1, true}, {30, true}, {100, true}, {10, false}};
    manager.Poll();
    EXPECT_EQ(recorder.Of({INPUT_CODE_DOWN}), (Events{{INPUT_CODE_DOWN, KEY_LEFT}}));
    for (const Step& step : steps) {
        // Cleared before each step, so the comparison sees the events of one poll and also catches
        // a repeat that comes twice.
        recorder.events.clear();
        platform::headless::Advance(step.advance);
        manager.Poll();
        const Events expected = step.repeat ? Events{{INPUT_CODE_DOWN, KEY_LEFT}, {INPUT_INDEX_DOWN, manager.IndexOfCode(KEY_LEFT)}}
                                            : Events{};
        EXPECT_EQ(recorder.Of({INPUT_CODE_DOWN, INPUT_INDEX_DOWN}), expected) << "after " << step.advance << " ms";
    }
}

TEST_F(InputTest, ZeroPeriodRepeatsOnEveryPollAfterTheDelay)
{
    ASSERT_TRUE(manager.Init(false));
    // In message mode the repeats are driven by the key-down messages themselves, so this test
    // needs no Poll. At 100 ms the message is swallowed. At 250 ms the delay has passed, and with
    // a period of 0 each of the three messages passes at the same moment: 1 + 3 = 4.
    manager.SetRepeat(250, 0);
    Key(KEY_A, true);
    platform::headless::Advance(100);
    Key(KEY_A, true);  // the window's own auto-repeat, too early
    EXPECT_EQ(recorder.Of({INPUT_CODE_DOWN}).size(), 1u);
    platform::headless::Advance(150);
    Key(KEY_A, true);
    Key(KEY_A, true);
    Key(KEY_A, true);
    EXPECT_EQ(recorder.Of({INPUT_CODE_DOWN}).size(), 4u);
}

TEST_F(InputTest, RepeatSettingsComeFromTheDesktopWhenKnown)
{
    devices->repeatDelay = 660;
    devices->repeatPeriod = 40;
    ASSERT_TRUE(manager.Init(true));
    EXPECT_EQ(manager.RepeatDelay(), 660);
    EXPECT_EQ(manager.RepeatPeriod(), 40);
    manager.Shutdown();
    // Zero means that the desktop gave no value, and the manager then falls back on its own
    // defaults. The settings are read during Init, hence the Shutdown before it.
    devices->repeatDelay = devices->repeatPeriod = 0;
    ASSERT_TRUE(manager.Init(true));
    EXPECT_EQ(manager.RepeatDelay(), CInputManager::kDefaultRepeatDelay);
    EXPECT_EQ(manager.RepeatPeriod(), CInputManager::kDefaultRepeatPeriod);
}

TEST_F(InputTest, KeyMouseAndJoystickChangesReachListeners)
{
    devices->joysticks.push_back(FakeDevices::Pad(2, 4, 0));
    ASSERT_TRUE(manager.Init(true));
    const int a = manager.IndexOfCode(KEY_A);
    const int left = manager.IndexOfCode(MOUSE_LEFT_BUTTON);
    // Button codes count from 0, so this is the control for buttons[2], the pad's third button.
    const int fire = manager.IndexOfCode(JoystickButtonCode(0, 2));

    devices->InjectKey(KEY_A, true);
    devices->InjectMouseButton(0, true);
    devices->joysticks[0].buttons[2] = true;
    manager.Poll();
    // The mouse event comes ahead of the changes to controls. These follow in table order,
    // keyboard, mouse, then joystick, with the code event before the index event for each.
    EXPECT_EQ(recorder.events.front().type, INPUT_MOUSE);
    EXPECT_EQ(recorder.Of({INPUT_CODE_DOWN, INPUT_INDEX_DOWN}),
              (Events{{7, KEY_A}, {9, a}, {7, MOUSE_LEFT_BUTTON}, {9, left}, {7, JoystickButtonCode(0, 2)}, {9, fire}}));
    // Button 0 is bit 0 of the mask, so the left button alone gives 1.
    EXPECT_EQ(manager.MouseButtons(), 1u);

    recorder.events.clear();
    devices->InjectKey(KEY_A, false);
    devices->InjectMouseButton(0, false);
    devices->joysticks[0].buttons[2] = false;
    manager.Poll();
    EXPECT_EQ(recorder.Of({INPUT_CODE_UP, INPUT_INDEX_UP}),
              (Events{{8, KEY_A}, {10, a}, {8, MOUSE_LEFT_BUTTON}, {10, left}, {8, JoystickButtonCode(0, 2)}, {10, fire}}));
    EXPECT_EQ(manager.MouseButtons(), 0u);
}

TEST_F(InputTest, InactiveWindowKeepsStateButPostsNothing)
{
    ASSERT_TRUE(manager.Init(true));
    platform::WindowEvent deactivate;
    deactivate.kind = platform::EventKind::Activate;
    deactivate.active = false;
    manager.OnWindowEvent(deactivate);
    // Both paths are tried while the window is inactive, the device state and the message, and
    // neither may reach the listener. The state still follows the key.
    devices->InjectKey(KEY_B, true);
    manager.Poll();
    Key(KEY_B, true);
    EXPECT_TRUE(manager.IsDownByCode(KEY_B));
    EXPECT_TRUE(recorder.events.empty());

    platform::WindowEvent activate = deactivate;
    activate.active = true;
    manager.OnWindowEvent(activate);
    devices->InjectKey(KEY_B, false);
    manager.Poll();
    // The release is told although its press was not. The manager compares with the state it kept
    // while inactive, so a listener must cope with an up event that had no down event before it.
    EXPECT_EQ(recorder.Of({INPUT_CODE_UP}), (Events{{INPUT_CODE_UP, KEY_B}}));
}

TEST_F(InputTest, MouseMovementCodesInBothModes)
{
    struct Case {
        int dx, dy;
        std::vector<int> down;
    };
    const Case cases[] = {
        {0, 0, {}},
        {5, -5, {}},
        {6, 0, {MOUSE_MOVE_RIGHT}},
        {-6, 0, {MOUSE_MOVE_LEFT}},
        {0, -40, {MOUSE_MOVE_UP}},
        {-7, 9, {MOUSE_MOVE_LEFT, MOUSE_MOVE_DOWN}},
    };
    for (bool deviceMode : {true, false}) {
        manager.Shutdown();
        ASSERT_TRUE(manager.Init(deviceMode));
        // Brings the mouse to a known place, and the poll uses up that jump. Otherwise the jump
        // would be added to the movement of the first case.
        devices->InjectMouseMove(100, 100);
        manager.Poll();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (deviceMode ? "device " : "message ") << c.dx << "," << c.dy);
            // InjectMouseMove wants an absolute position, so the offset is added to the present
            // one. Movement of 5 is still rest and 6 counts, in both directions.
            devices->InjectMouseMove(devices->mouse.x + c.dx, devices->mouse.y + c.dy);
            manager.Poll();
            // The four movement codes are consecutive, and each poll decides them afresh: a
            // direction from the case before must be up again when the mouse no longer moves that
            // way.
            for (int code = MOUSE_MOVE_LEFT; code <= MOUSE_MOVE_DOWN; ++code) {
                const bool expected = std::find(c.down.begin(), c.down.end(), code) != c.down.end();
                EXPECT_EQ(manager.IsDownByCode(code), expected) << CodeName(code);
            }
            EXPECT_EQ(manager.MouseX(), devices->mouse.x);
            EXPECT_EQ(manager.MouseY(), devices->mouse.y);
        }
    }
}

TEST_F(InputTest, JoystickAxisThresholds)
{
    // Axis value -> (left, right) in both modes. The device range
    // -32768..32767 has its centre at -1; message mode centres on 0.
    struct Case {
        int value;
        bool deviceLeft, deviceRight, messageLeft, messageRight;
    };
    // The axis must be more than 16000 away from the centre. In device mode the centre is -1, so
    // 15999 is exactly 16000 away and does not count, while 16000 does; on the other side -16001
    // does not and -16002 does. In message mode the centre is 0, so the first values to count are
    // 16001 and -16001.
    const Case cases[] = {
        {-32768, true, false, true, false},
        {-16002, true, false, true, false},
        {-16001, false, false, true, false},
        {-16000, false, false, false, false},
        {0, false, false, false, false},
        {15999, false, false, false, false},
        {16000, false, true, false, false},
        {16001, false, true, false, true},
        {32767, false, true, false, true},
    };
    devices->joysticks.push_back(FakeDevices::Pad(2, 2, 0));
    for (bool deviceMode : {true, false}) {
        manager.Shutdown();
        ASSERT_TRUE(manager.Init(deviceMode));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (deviceMode ? "device " : "message ") << c.value);
            devices->joysticks[0].axes[0] = c.value;
            // Both axes get the same value, so that the checks on up and down can be made against
            // left and right.
            devices->joysticks[0].axes[1] = c.value;
            manager.Poll();
            EXPECT_EQ(manager.IsDownByCode(JOY1_LEFT), deviceMode ? c.deviceLeft : c.messageLeft);
            EXPECT_EQ(manager.IsDownByCode(JOY1_RIGHT), deviceMode ? c.deviceRight : c.messageRight);
            // The Y axis works alike: up below the centre, down above it.
            EXPECT_EQ(manager.IsDownByCode(JOY1_UP), manager.IsDownByCode(JOY1_LEFT));
            EXPECT_EQ(manager.IsDownByCode(JOY1_DOWN), manager.IsDownByCode(JOY1_RIGHT));
        }
    }
}

TEST_F(InputTest, HatDirections)
{
    // A pad with no axes or buttons leaves the hat's four entries as the whole joystick part of
    // the table.
    devices->joysticks.push_back(FakeDevices::Pad(0, 0, 1));
    ASSERT_TRUE(manager.Init(true));
    const int first = manager.ControlCount() - 4;  // left, right, up, down
    struct Case {
        int value;
        bool left, right, up, down;
    };
    // The value is an angle in hundredths of a degree, clockwise from up, and -1 is the centre. A
    // diagonal holds two directions at once: 4500 is 45 degrees, so both right and up are down.
    const Case cases[] = {
        {-1, false, false, false, false},
        {0, false, false, true, false},
        {4500, false, true, true, false},
        {9000, false, true, false, false},
        {13500, false, true, false, true},
        {18000, false, false, false, true},
        {27000, true, false, false, false},
        {31500, true, false, true, false},
    };
    for (const Case& c : cases) {
        devices->joysticks[0].hats[0] = c.value;
        manager.Poll();
        EXPECT_EQ(manager.IsDown(first), c.left) << c.value;
        EXPECT_EQ(manager.IsDown(first + 1), c.right) << c.value;
        EXPECT_EQ(manager.IsDown(first + 2), c.up) << c.value;
        EXPECT_EQ(manager.IsDown(first + 3), c.down) << c.value;
    }
}

TEST_F(InputTest, OnlyTwoJoysticksHaveCodesAndCodelessControlsStillCapture)
{
    for (int i = 0; i < 3; ++i)
        devices->joysticks.push_back(FakeDevices::Pad(2, 20, 0));
    ASSERT_TRUE(manager.Init(true));
    EXPECT_GT(manager.IndexOfCode(JOY2_LEFT), manager.IndexOfCode(JOY1_LEFT));
    EXPECT_GT(manager.IndexOfCode(JoystickButtonCode(1, 15)), 0);
    // The third joystick has entries in the table, though there are codes for two joysticks only.
    // Without hats its last button, number 19, closes the table.
    EXPECT_EQ(manager.NameOf(manager.ControlCount() - 1), "Joystick 3 Button 19");

    devices->joysticks[0].buttons[16] = true;  // the 17th button: no code
    manager.Poll();
    EXPECT_FALSE(manager.IsDownByCode(JoystickButtonCode(0, 16)));
    // Looks for whichever control is down by position, so it also finds one that has no code.
    // Binding a control by pressing it has to work this way.
    const int captured = manager.FirstDownIndex();
    EXPECT_EQ(manager.NameOf(captured), "Joystick 1 Button 16");
    // Without a code there is no code event, and the index event is the one sign of the press that
    // a listener gets.
    EXPECT_EQ(recorder.Of({INPUT_CODE_DOWN}), Events{});
    EXPECT_EQ(recorder.Of({INPUT_INDEX_DOWN}), (Events{{INPUT_INDEX_DOWN, captured}}));
    EXPECT_TRUE(manager.WasPressed(captured));
}

TEST_F(InputTest, JoystickPluggedInOrOutRebuildsOnlyTheJoystickPart)
{
    ASSERT_TRUE(manager.Init(true));
    const int space = manager.IndexOfCode(KEY_SPACE);
    const int wheel = manager.IndexOfCode(MOUSE_MIDDLE_BUTTON);
    const int count = manager.ControlCount();
    EXPECT_EQ(manager.IndexOfCode(JOY1_LEFT), 0);

    devices->joysticks.push_back(FakeDevices::Pad(2, 4, 1));
    // The button is already down when the pad appears, so the poll that adds the pad must also
    // read its state.
    devices->joysticks[0].buttons[1] = true;
    manager.Poll();
    // The joystick part begins where the table ended before, and the positions of keys and mouse
    // buttons stay valid. Bindings kept by position depend on that.
    EXPECT_EQ(manager.IndexOfCode(JOY1_LEFT), count);
    EXPECT_TRUE(manager.IsDownByCode(JoystickButtonCode(0, 1)));
    EXPECT_EQ(manager.IndexOfCode(KEY_SPACE), space);
    EXPECT_EQ(manager.IndexOfCode(MOUSE_MIDDLE_BUTTON), wheel);

    recorder.events.clear();
    // The pad goes away with its button still held. The poll must send the up event before the
    // control is gone, or listeners would take the button as held for good.
    devices->joysticks.clear();
    manager.Poll();
    EXPECT_EQ(manager.ControlCount(), count);
    EXPECT_EQ(manager.IndexOfCode(JOY1_LEFT), 0);
    EXPECT_FALSE(manager.IsDownByCode(JoystickButtonCode(0, 1)));
    EXPECT_EQ(recorder.Of({INPUT_CODE_UP}), (Events{{INPUT_CODE_UP, JoystickButtonCode(0, 1)}}));
}

// A pad the platform knows: its controls carry its name and the names on
// it, the d-pad and the left stick both steer its directions (which take the
// joystick direction codes), and its buttons take the button codes in the
// standard order, A first.
TEST_F(InputTest, KnownPadHasNamedControlsAndTheDpadOrLeftStickSteer)
{
    platform::JoystickState pad = FakeDevices::Pad(platform::PAD_AXIS_COUNT, platform::PAD_BUTTON_COUNT, 0);
    pad.name = "Brass Pad";
    pad.pad = true;
    // Shifting 1 by the count and subtracting 1 sets one bit for each axis: for a count of 6, 64 -
    // 1 = 63, which is six bits set.
    pad.padAxes = (1u << platform::PAD_AXIS_COUNT) - 1;
    // Everything but the guide button.
    pad.padButtons = ((1u << platform::PAD_BUTTON_COUNT) - 1) & ~(1u << platform::PAD_GUIDE);
    devices->joysticks.push_back(pad);
    ASSERT_TRUE(manager.Init(true));

    struct Case {
        const char* what;
        std::function<void(platform::JoystickState&)> move;
        const char* name;  // of the control that is down
        int code;
    };
    // The directions follow JOY1_LEFT in the order left, right, up, down, so up is +2 and down is
    // +3. The right stick and the triggers have entries and names but code 0.
    const Case cases[] = {
        {"d-pad left", [](auto& p) { p.buttons[platform::PAD_DPAD_LEFT] = true; }, "Brass Pad Left", JOY1_LEFT},
        {"stick left", [](auto& p) { p.axes[platform::PAD_LEFT_X] = -30000; }, "Brass Pad Left", JOY1_LEFT},
        {"d-pad down", [](auto& p) { p.buttons[platform::PAD_DPAD_DOWN] = true; }, "Brass Pad Down", JOY1_LEFT + 3},
        {"stick up", [](auto& p) { p.axes[platform::PAD_LEFT_Y] = -30000; }, "Brass Pad Up", JOY1_LEFT + 2},
        {"A", [](auto& p) { p.buttons[platform::PAD_A] = true; }, "Brass Pad A", JoystickButtonCode(0, 0)},
        {"start", [](auto& p) { p.buttons[platform::PAD_START] = true; }, "Brass Pad Start", JoystickButtonCode(0, 6)},
        {"right stick", [](auto& p) { p.axes[platform::PAD_RIGHT_X] = 30000; }, "Brass Pad Right Stick Right", 0},
        {"trigger", [](auto& p) { p.axes[platform::PAD_RIGHT_TRIGGER] = 30000; }, "Brass Pad Right Trigger", 0},
    };
    for (const Case& c : cases) {
        // Back to rest, with a poll to take in the release. Otherwise the control of the case
        // before could still be the first one down.
        devices->joysticks[0] = pad;
        manager.Poll();
        ASSERT_EQ(manager.FirstDownIndex(), 0) << c.what;
        c.move(devices->joysticks[0]);
        manager.Poll();
        const int down = manager.FirstDownIndex();
        EXPECT_EQ(manager.NameOf(down), c.name) << c.what;
        EXPECT_EQ(manager.CodeOf(down), c.code) << c.what;
    }
    // Small pushes of the stick or trigger are no press.
    devices->joysticks[0] = pad;
    // A push of 9000 moves the stick or trigger well off its rest but is too small to count as a
    // press.
    devices->joysticks[0].axes[platform::PAD_LEFT_X] = -9000;
    devices->joysticks[0].axes[platform::PAD_LEFT_TRIGGER] = 9000;
    manager.Poll();
    EXPECT_EQ(manager.FirstDownIndex(), 0);
    // The pad's button mask leaves out the guide button, so no entry may be made for it.
    for (int position = 0; position < manager.ControlCount(); ++position)
        EXPECT_EQ(manager.NameOf(position).find("Guide"), std::string::npos);

    // The same slot now holds a joystick nothing knows: its raw controls.
    devices->joysticks[0] = FakeDevices::Pad(2, 4, 0);
    devices->joysticks[0].buttons[0] = true;
    manager.Poll();
    EXPECT_EQ(manager.NameOf(manager.FirstDownIndex()), "Joystick 1 Button 0");
}

TEST_F(InputTest, ModifierQueriesTellBothSides)
{
    ASSERT_TRUE(manager.Init(false));
    struct Case {
        int code;
        bool shift, control, alt;
    };
    const Case cases[] = {
        {KEY_LSHIFT, true, false, false},   {KEY_RSHIFT, true, false, false},
        {KEY_LCONTROL, false, true, false}, {KEY_RCONTROL, false, true, false},
        {KEY_LALT, false, false, true},     {KEY_RALT, false, false, true},
        {KEY_A, false, false, false},
    };
    for (const Case& c : cases) {
        Key(c.code, true);
        EXPECT_EQ(manager.ShiftDown(), c.shift) << c.code;
        EXPECT_EQ(manager.ControlDown(), c.control) << c.code;
        EXPECT_EQ(manager.AltDown(), c.alt) << c.code;
        // Released before the next case, since a modifier left down would make the later rows
        // fail.
        Key(c.code, false);
    }
    // Right Alt alone does not leave a left Control behind.
    Key(KEY_RALT, true);
    EXPECT_FALSE(manager.IsDownByCode(KEY_LCONTROL));
}

TEST_F(InputTest, WindowEventsBecomeInputEvents)
{
    ASSERT_TRUE(manager.Init(true));
    platform::WindowEvent e;
    e.kind = platform::EventKind::KeyDown;
    // The main Enter key and the one on the number pad share virtual key 0x0D. The key event
    // therefore cannot tell them apart, but the code and index events can.
    e.key = KEY_NUMPAD_ENTER;
    manager.OnWindowEvent(e);
    e.kind = platform::EventKind::Char;
    e.ch = 'A';
    manager.OnWindowEvent(e);
    e.ch = 0xFC;  // u umlaut: no key of its own
    manager.OnWindowEvent(e);
    e.kind = platform::EventKind::Wheel;
    // A message may carry several notches, and each becomes an event of its own: 2 gives two up
    // events and -1 gives one down event.
    e.wheel = 2;
    manager.OnWindowEvent(e);
    e.wheel = -1;
    manager.OnWindowEvent(e);
    e.kind = platform::EventKind::MouseButton;
    // Button 1 is the right one and sets bit 1, so the mask checked below is 2. The message also
    // carries the position, which the manager takes over without a poll.
    e.button = 1;
    e.down = true;
    e.x = 33;
    e.y = 44;
    manager.OnWindowEvent(e);
    e.kind = platform::EventKind::KeyUp;
    e.key = KEY_NUMPAD_ENTER;
    manager.OnWindowEvent(e);

    std::vector<std::tuple<int, int, int>> got;
    for (const InputEvent& event : recorder.events)
        got.emplace_back(event.type, event.p1, event.p2);
    const int enter = manager.IndexOfCode(KEY_NUMPAD_ENTER);
    // The whole sequence is compared, so order counts too: key, code, index for a key, and code,
    // index, mouse for a button. A character's p1 is the code of its key, or 0 if it has none, and
    // p2 is the character itself.
    const std::vector<std::tuple<int, int, int>> expected = {
        {INPUT_KEY_DOWN, 0x0D, 0},
        {INPUT_CODE_DOWN, KEY_NUMPAD_ENTER, 0},
        {INPUT_INDEX_DOWN, enter, 0},
        {INPUT_CHAR, KEY_A, 'A'},
        {INPUT_CHAR, 0, 0xFC},
        {INPUT_WHEEL_UP, 0, 0},
        {INPUT_WHEEL_UP, 0, 0},
        {INPUT_WHEEL_DOWN, 0, 0},
        {INPUT_CODE_DOWN, MOUSE_RIGHT_BUTTON, 0},
        {INPUT_INDEX_DOWN, manager.IndexOfCode(MOUSE_RIGHT_BUTTON), 0},
        {INPUT_MOUSE, 0, 0},
        {INPUT_KEY_UP, 0x0D, 0},
        {INPUT_CODE_UP, KEY_NUMPAD_ENTER, 0},
        {INPUT_INDEX_UP, enter, 0},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(manager.MouseButtons(), 2u);
    EXPECT_EQ(manager.MouseX(), 33);
    EXPECT_EQ(manager.MouseY(), 44);
    EXPECT_FALSE(manager.IsDownByCode(KEY_NUMPAD_ENTER));
}

// A backend moves the keyboard state and queues the key event together, as
// the script player and the SDL window both do.
TEST_F(InputTest, TapsBetweenTwoPollsCountOncePerPressInBothModes)
{
    for (bool deviceMode : {true, false}) {
        SCOPED_TRACE(deviceMode ? "device mode" : "message mode");
        manager.Shutdown();
        ASSERT_TRUE(manager.Init(deviceMode));
        manager.Poll();
        // The state changes before its message is sent, on the way down and on the way up. When
        // Poll runs, the key array already shows the key as up, so the messages are the sole trace
        // of the tap.
        auto tap = [&](int code) {
            devices->InjectKey(code, true);
            Key(code, true);
            devices->InjectKey(code, false);
            Key(code, false);
        };
        // One tap of Escape, then 40 of Backspace, all before the next poll
        // (a slow frame, or a 1 ms press).
        recorder.events.clear();
        tap(KEY_ESCAPE);
        for (int i = 0; i < 40; ++i)
            tap(KEY_BACKSPACE);
        manager.Poll();
        EXPECT_TRUE(manager.WasPressedByCode(KEY_ESCAPE));
        EXPECT_FALSE(manager.WasPressedByCode(KEY_ESCAPE));
        // The press was counted, but the key itself is up again: the count and the state are kept
        // apart.
        EXPECT_FALSE(manager.IsDownByCode(KEY_ESCAPE));
        const Events codes = recorder.Of({INPUT_CODE_DOWN, INPUT_CODE_UP});
        // One tap of Escape and 40 of Backspace make 41 downs and 41 ups, 82 in all. It is an
        // ASSERT because the lines after it index into the list.
        ASSERT_EQ(codes.size(), 82u);
        EXPECT_EQ(codes[0], (std::pair<int, int>{INPUT_CODE_DOWN, KEY_ESCAPE}));
        EXPECT_EQ(codes[1], (std::pair<int, int>{INPUT_CODE_UP, KEY_ESCAPE}));
        for (size_t i = 2; i < codes.size(); i += 2) {
            EXPECT_EQ(codes[i], (std::pair<int, int>{INPUT_CODE_DOWN, KEY_BACKSPACE})) << i;
            EXPECT_EQ(codes[i + 1], (std::pair<int, int>{INPUT_CODE_UP, KEY_BACKSPACE})) << i;
        }
        // A press is a press even when nobody asked until after its release,
        // and each counts once.
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(manager.WasPressedByCode(KEY_BACKSPACE)) << i;
        EXPECT_FALSE(manager.WasPressedByCode(KEY_BACKSPACE));
    }
}

TEST_F(InputTest, KeysReachListenersInTheirPlaceAmongCharacters)
{
    ASSERT_TRUE(manager.Init(true));
    // "a", Backspace, "b", Left, "c" as a window delivers them in one go.
    platform::WindowEvent ch;
    ch.kind = platform::EventKind::Char;
    auto type = [&](char c) {
        // The cast keeps a character above 127 from turning negative where char is signed.
        ch.ch = static_cast<unsigned char>(c);
        manager.OnWindowEvent(ch);
    };
    auto key = [&](int code) {
        devices->InjectKey(code, true);
        Key(code, true);
        devices->InjectKey(code, false);
        Key(code, false);
    };
    type('a');
    key(KEY_BACKSPACE);
    type('b');
    key(KEY_LEFT);
    type('c');
    // Both presses were told when their messages came. The poll must not tell them again, or the
    // string would gain another key at its end.
    manager.Poll();
    std::string order;
    for (const InputEvent& e : recorder.events) {
        // The character is taken from p2, because p1 holds the code of the key.
        if (e.type == INPUT_CHAR)
            order += static_cast<char>(e.p2);
        else if (e.type == INPUT_CODE_DOWN)
            order += e.p1 == KEY_BACKSPACE ? "<BS>" : "<LEFT>";
    }
    EXPECT_EQ(order, "a<BS>b<LEFT>c");
}

TEST_F(InputTest, ForgottenPressesAreNotSeenButHeldKeysStayHeld)
{
    ASSERT_TRUE(manager.Init(true));
    devices->InjectKey(KEY_ESCAPE, true);
    Key(KEY_ESCAPE, true);
    devices->InjectKey(KEY_A, true);
    Key(KEY_A, true);
    devices->InjectKey(KEY_A, false);
    Key(KEY_A, false);
    // Drops the presses counted so far but not the state. Escape is still held, so the poll that
    // follows must not take it for a new press.
    manager.ForgetPresses();
    manager.Poll();
    EXPECT_FALSE(manager.WasPressedByCode(KEY_ESCAPE));
    EXPECT_FALSE(manager.WasPressedByCode(KEY_A));
    EXPECT_TRUE(manager.IsDownByCode(KEY_ESCAPE));
    // Held on, it does not come back; pressed again, it counts.
    platform::headless::Advance(1000);
    // A second has passed, enough for a repeat under the default settings or not, and a held key
    // still must not count as pressed.
    manager.Poll();
    EXPECT_FALSE(manager.WasPressedByCode(KEY_ESCAPE));
    devices->InjectKey(KEY_ESCAPE, false);
    Key(KEY_ESCAPE, false);
    devices->InjectKey(KEY_ESCAPE, true);
    Key(KEY_ESCAPE, true);
    // Checked without a poll, since the message alone already counts the press.
    EXPECT_TRUE(manager.WasPressedByCode(KEY_ESCAPE));
}

// Removes another listener (or itself) while handling an event.
class Remover : public CInputListener {
public:
    // Counts its calls and removes the victim while the manager is still going through its
    // listeners. With no victim set it just counts.
    bool OnInputEvent(const InputEvent&) override
    {
        ++calls;
        if (manager && victim)
            manager->RemoveListener(victim);
        return false;
    }
    CInputManager* manager = nullptr;
    CInputListener* victim = nullptr;
    int calls = 0;
};

TEST_F(InputTest, ListenerRemovedDuringAnEventGetsNoMore)
{
    ASSERT_TRUE(manager.Init(true));
    Remover remover;
    remover.manager = &manager;
    Recorder later;
    // With the recorder gone, the remover is called first and can take out the next listener
    // before its turn comes.
    manager.RemoveListener(&recorder);
    manager.AddListener(&remover);
    manager.AddListener(&later);
    manager.AddListener(&later);  // twice: still one
    remover.victim = &later;
    // Each poll at a moment of its own, so each tells the listeners of the mouse.
    manager.Poll();
    EXPECT_EQ(remover.calls, 1);
    // The removal takes effect within the same event: the later listener was still registered when
    // the event began, yet it gets nothing.
    EXPECT_TRUE(later.events.empty());
    remover.victim = &remover;  // itself
    platform::headless::Advance(1);
    manager.Poll();
    platform::headless::Advance(1);
    manager.Poll();
    // The second poll reaches the remover once more, and it takes itself out during that call. The
    // third poll finds no listener, so the count stays at 2.
    EXPECT_EQ(remover.calls, 2);
    manager.AddListener(&later);
    platform::headless::Advance(1);
    manager.Poll();
    // One event and not two shows that adding the listener again made a single entry.
    EXPECT_EQ(later.events.size(), 1u);
}

// The many ticks of one loop pass poll at the same moment: a resting mouse is
// told once per moment, a moved one or a changed button at once.
TEST_F(InputTest, ARestingMouseIsToldOncePerMomentAndAMoveAtOnce)
{
    ASSERT_TRUE(manager.Init(true));
    devices->InjectMouseMove(50, 60);
    // Each row runs its step once and then polls several times. The last number is the total of
    // mouse events over all those polls.
    struct Step {
        const char* what;
        std::function<void()> before;
        int polls;
        size_t told;
    } steps[] = {
        {"first polls", [] {}, 3, 1},
        {"more polls at the same moment", [] {}, 5, 0},
        {"the next moment", [] { platform::headless::Advance(1); }, 4, 1},
        {"a move", [&] { devices->InjectMouseMove(51, 60); }, 3, 1},
        {"a button", [&] { devices->InjectMouseButton(0, true); }, 3, 1},
        {"the button held", [] {}, 3, 0},
        {"released at the next moment", [&] { platform::headless::Advance(1); devices->InjectMouseButton(0, false); }, 2, 1},
    };
    for (const Step& step : steps) {
        recorder.events.clear();
        step.before();
        // The last row moves the clock and releases the button together. One event covers both, so
        // the total is 1 and not 2.
        for (int i = 0; i < step.polls; ++i)
            manager.Poll();
        EXPECT_EQ(recorder.Of({INPUT_MOUSE}).size(), step.told) << step.what;
    }
}

// Shuts the layer down when the given event type arrives.
class ShutdownOnEvent : public CInputListener {
public:
    ShutdownOnEvent(CInputManager& manager, int type) : manager_(manager), type_(type) {}
    bool OnInputEvent(const InputEvent& event) override
    {
        // The call comes from inside the manager's own dispatch, so the table is emptied while
        // Poll may still be walking through it.
        if (event.type == type_)
            manager_.Shutdown();
        return true;
    }

private:
    CInputManager& manager_;
    int type_;
};

TEST_F(InputTest, ListenerMayShutTheLayerDownDuringAPoll)
{
    // The three types stop the manager at different points: as the mouse is told, as a press is
    // told, and in the second round as the release of A is told.
    for (int type : {INPUT_MOUSE, INPUT_CODE_DOWN, INPUT_INDEX_UP}) {
        SCOPED_TRACE(type);
        devices->joysticks.assign(1, FakeDevices::Pad(2, 4, 1));
        devices->InjectKey(KEY_A, true);
        ASSERT_TRUE(manager.Init(true));
        ShutdownOnEvent stopper(manager, type);
        manager.AddListener(&stopper);
        manager.Poll();  // A goes down
        devices->InjectKey(KEY_A, false);
        // Key release, new pad and pressed button all fall into one poll, so a shutdown there
        // leaves work behind that the manager must drop. The further poll must also do nothing.
        devices->joysticks.assign(1, FakeDevices::Pad(1, 4, 0));  // a different pad
        devices->joysticks[0].buttons[3] = true;
        manager.Poll();
        manager.Poll();
        EXPECT_FALSE(manager.IsInitialised());
        EXPECT_EQ(manager.ControlCount(), 0);
        // The stopper lives for one pass of the loop, so it has to be taken off the list before it
        // is destroyed. The manager would otherwise keep a pointer to a dead object. Shutdown does
        // not stand in for this, as listeners stay registered through it.
        manager.RemoveListener(&stopper);
    }
}

TEST_F(InputTest, ShutdownForgetsTheTableAndInitBuildsItAgain)
{
    ASSERT_TRUE(manager.Init(false));
    Key(KEY_A, true);
    // A second Init reports success but ignores its argument. Changing the mode takes a Shutdown
    // first.
    EXPECT_TRUE(manager.Init(true));  // already initialised: stays in message mode
    EXPECT_FALSE(manager.IsDeviceMode());
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.IsInitialised());
    // A was down when the manager was shut, and that state goes with the table, so no key seems
    // held afterwards.
    EXPECT_FALSE(manager.IsDownByCode(KEY_A));
    EXPECT_EQ(manager.ControlCount(), 0);
    ASSERT_TRUE(manager.Init(true));
    EXPECT_TRUE(manager.IsDeviceMode());
    EXPECT_NE(manager.ControlCount(), kCodeCount);
}

}  // namespace
