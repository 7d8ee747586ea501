#pragma once
// The input layer: keyboard, mouse and up to two joysticks as one table of
// controls (name, held state, press latch, key repeat) and as a stream of
// input events for listeners.
//
// Two modes, chosen at Init:
//  - device mode (the game's): the table is built from the objects of the
//    devices present (every key of the keyboard, the mouse axes and buttons,
//    each joystick's axes, buttons and hats), so a control's table position
//    differs from its code; Poll reads the devices.
//  - message mode: a fixed table of 291 entries where position = code; keys
//    and mouse buttons come from the window's events, joysticks (two
//    directions and two buttons each) from Poll.
// Both share the code space of InputCodes.h; bindings store positions and
// defaults are made with IndexOfCode.

#include "input/InputCodes.h"
#include "platform/Platform.h"
#include "util/Subsystem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What an input event reports. p1/p2 by type:
enum InputEventType : int32_t {
    INPUT_MOUSE = 1,       // on every mouse event of the window, and by Poll once per clock moment or move
    INPUT_CHAR = 2,        // p1 = code of the character's virtual key, p2 = character (Latin-1)
    INPUT_WHEEL_UP = 3,    // wheel turned away from the user, one per notch
    INPUT_WHEEL_DOWN = 4,  // wheel turned toward the user, one per notch
    INPUT_KEY_DOWN = 5,    // p1 = virtual key (window key events)
    INPUT_KEY_UP = 6,      // p1 = virtual key
    INPUT_CODE_DOWN = 7,   // p1 = control code; a control with a code went down or repeated
    INPUT_CODE_UP = 8,     // p1 = control code; it was released
    INPUT_INDEX_DOWN = 9,  // p1 = table position; any control went down or repeated
    INPUT_INDEX_UP = 10,   // p1 = table position; it was released
};

struct InputEvent {
    int32_t type = 0;
    int32_t p1 = 0;
    int32_t p2 = 0;
    std::string text;
};

// Receives input events as they happen (while the window is active).
class CInputListener {
public:
    virtual ~CInputListener() = default;
    // True when the listener handled the event; every listener still sees it.
    virtual bool OnInputEvent(const InputEvent& event) = 0;
};

class CInputManager : public CSubsystem {
public:
    // The program's input layer is its application's (CKestrelApp::Input);
    // tests make their own.
    CInputManager();
    ~CInputManager() override;
    CInputManager(const CInputManager&) = delete;
    CInputManager& operator=(const CInputManager&) = delete;

    // Builds the control table on the installed platform devices. True when
    // already initialised.
    bool Init(bool deviceMode);
    // Frees the table and the device list; listeners stay attached.
    bool Shutdown() override;
    bool IsInitialised() const { return initialised_; }
    bool IsDeviceMode() const { return deviceMode_; }

    // Reads the devices (device mode) or the joysticks and mouse (message
    // mode), updates every control and posts the resulting events.
    void Poll();
    // The window's events, in order, as the window delivers them.
    void OnWindowEvent(const platform::WindowEvent& event);

    // Queries by table position.
    bool IsDown(int position) const;
    // True once per press, however short the press was: a control that went
    // down and up again between two questions still counts, and two such
    // presses count twice.
    bool WasPressed(int position);
    // Queries by control code (false for codes without an entry).
    bool IsDownByCode(int code) const;
    bool WasPressedByCode(int code);
    // Forgets every press nobody has asked about yet, so that a press that
    // already did its work (left a screen, started a key capture) is not
    // seen again by whoever asks next. Held controls stay held.
    void ForgetPresses();
    // Position of a code, 0 when it has none.
    int IndexOfCode(int code) const;
    // Code of a position, 0 when it has none.
    int CodeOf(int position) const;
    // The smallest position >= 1 whose control is down, 0 when none is.
    int FirstDownIndex() const;
    // The control's display name; empty outside the table.
    std::string NameOf(int position) const;
    // Number of table entries, entry 0 ("No Key") included; 0 before Init.
    int ControlCount() const { return static_cast<int>(controls_.size()); }

    int MouseX() const { return mouseX_; }
    int MouseY() const { return mouseY_; }
    // Bit 1 left, bit 2 right, bit 4 middle.
    unsigned MouseButtons() const;
    bool ShiftDown() const;
    bool ControlDown() const;
    bool AltDown() const;

    // Listeners get every event at once. Adding one twice does nothing;
    // adding and removing from inside a callback takes effect after the
    // current event has been handed out.
    void AddListener(CInputListener* listener);
    void RemoveListener(CInputListener* listener);

    // Events are posted only while the window is active; state is kept up to
    // date either way. Starts active.
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }

    // Key repeat (ms) for held controls: the first repeat after `delay`,
    // then one every `period` (0 = every poll).
    int RepeatDelay() const { return repeatDelay_; }
    int RepeatPeriod() const { return repeatPeriod_; }
    void SetRepeat(int delay, int period);

    // Counts the times joysticks or pads came or went (their part of the
    // table was made again), so screens showing their names can notice.
    unsigned JoystickChanges() const { return joystickChanges_; }

    // The input devices in the order their controls appear in the table.
    int DeviceCount() const { return static_cast<int>(devices_.size()); }
    std::string DeviceName(int index) const;

    // Used when the desktop does not tell its key repeat: the usual
    // half-second delay and about 35 repeats a second.
    static constexpr int kDefaultRepeatDelay = 500;
    static constexpr int kDefaultRepeatPeriod = 28;
    // Joystick axes count as pushed this far from the centre.
    static constexpr int kAxisDeadZone = 16000;
    // Mouse movement of more than this many pixels per poll counts as a move.
    static constexpr int kMouseThreshold = 5;
    // Wheel units per notch.
    static constexpr int kWheelNotch = 120;

private:
    struct Control {
        std::string name;
        int sourceIndex = 0;
        int code = 0;
        bool down = false;
        int presses = 0;  // times it went down that WasPressed has not told yet
        uint32_t lastTime = 0;
        bool firstRepeat = false;
    };

    // A pad's directions are one object: the d-pad and the left stick both
    // steer them. A trigger is an axis that rests at one end, pressed past
    // the dead zone.
    enum class ObjectKind { Key, Button, AbsoluteAxis, RelativeAxis, Hat, PadDirections, Trigger };
    enum class DeviceKind { Keyboard, Mouse, Joystick };

    struct DeviceObject {
        ObjectKind kind = ObjectKind::Key;
        int source = 0;     // key code, button, axis or hat number on the device
        int firstControl = 0;
        int rangeMin = 0, rangeMax = 0;
        int32_t previous = 0;  // relative axes: the value at the previous poll
    };

    struct Device {
        std::string name;
        DeviceKind kind = DeviceKind::Keyboard;
        int platformIndex = 0;  // joysticks: index for platform::Input()
        // What the joystick looked like when its controls were made.
        int axisCount = 0, buttonCount = 0, hatCount = 0;
        bool pad = false;
        uint32_t padButtons = 0, padAxes = 0;
        std::vector<DeviceObject> objects;
        std::vector<int32_t> state;  // one value per object
    };

    // A joystick the platform could read at this poll.
    struct PresentJoystick {
        int platformIndex;
        platform::JoystickState state;
    };

    class ListenerList;

    void BuildFixedTable();
    void BuildDeviceTable();
    void AddKeyboard();
    void AddMouse();
    static std::vector<PresentJoystick> ReadJoysticks();
    void AddJoysticks(const std::vector<PresentJoystick>& joysticks);
    void AddPadControls(Device& device, int number, bool coded);
    int AddControl(const std::string& name, int code);
    void AddObject(Device& device, ObjectKind kind, int source, const std::string& name,
                   int firstCode, int rangeMin = 0, int rangeMax = 0);
    void RebuildJoysticksIfChanged(const std::vector<PresentJoystick>& joysticks);

    void PollDevices(const platform::MouseState& mouse);
    // Whether this poll sees exactly what the last full read saw, at the same
    // moment, so reading every object again could change nothing.
    bool SameAsLastRead(const platform::MouseState& mouse, const std::vector<PresentJoystick>& joysticks) const;
    void RememberRead(const platform::MouseState& mouse, const std::vector<PresentJoystick>& joysticks);
    void PollMessageMode(const platform::MouseState& mouse);
    void ReadDeviceState(Device& device, const platform::MouseState& mouse,
                         const platform::JoystickState* joystick);
    static bool SameLayout(const Device& device, const PresentJoystick& joystick);
    void UpdateObject(DeviceObject& object, int32_t value);
    void UpdateControl(int position, bool down);
    void UpdateCode(int code, bool down);
    void Post(int32_t type, int32_t p1, int32_t p2 = 0);

    std::vector<Control> controls_;
    std::map<int, int> codeMap_;
    // Device mode: the table position of each keyboard key (0 = none), so the
    // window's key events can move the controls the moment they arrive.
    std::vector<int> keyPositions_;
    std::vector<Device> devices_;
    size_t firstJoystickDevice_ = 0;
    size_t firstJoystickControl_ = 0;
    unsigned joystickChanges_ = 0;

    bool initialised_ = false;
    bool deviceMode_ = true;
    bool active_ = true;
    uint32_t now_ = 0;
    int repeatDelay_ = kDefaultRepeatDelay;
    int repeatPeriod_ = kDefaultRepeatPeriod;
    int mouseX_ = 0, mouseY_ = 0;
    int previousMouseX_ = 0, previousMouseY_ = 0;
    bool mouseKnown_ = false;  // message mode: a previous mouse position exists
    // The moment and mouse of the last poll that told the listeners.
    struct PostedMouse {
        bool valid = false;
        uint32_t time = 0;
        int x = 0, y = 0;
        unsigned buttons = 0;
    } posted_;
    bool buttonsSwapped_ = false;

    std::unique_ptr<ListenerList> listeners_;

    // The raw input of the last full device read (see SameAsLastRead). Several
    // game ticks run per loop pass, each polling, while the devices can only
    // change between passes.
    struct LastRead {
        bool valid = false;
        uint32_t time = 0;
        unsigned buttons = 0;
        uint8_t keys[256] = {};
        std::vector<PresentJoystick> joysticks;
        bool relativeHeld = false;  // a mouse-motion control is down: the next read releases it
    } lastRead_;
};
