// Input devices with SDL: keyboard and mouse state arrive through the Inject
// calls of the window's event pump (exactly as scripts drive them, so a
// windowed run and a headless one see the same devices); joysticks are read
// through SDL and may come and go while the program runs. A device SDL has a
// mapping for (its own list, or SDL_GAMECONTROLLERCONFIG) is opened as a game
// controller and reports the standard pad layout; any other stays a raw
// joystick.

#include "platform/sdl2/SdlBackend.h"

#include "util/DebugLog.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

namespace {

// SDL's hat bits -> hundredths of a degree clockwise from up; -1 centred.
int HatAngle(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}

// Our pad layout is SDL's game-controller layout, button for button.
static_assert(int{PAD_DPAD_RIGHT} == int{SDL_CONTROLLER_BUTTON_DPAD_RIGHT} &&
              int{PAD_TOUCHPAD} == int{SDL_CONTROLLER_BUTTON_TOUCHPAD} &&
              int{PAD_BUTTON_COUNT} == int{SDL_CONTROLLER_BUTTON_MAX} &&
              int{PAD_RIGHT_TRIGGER} == int{SDL_CONTROLLER_AXIS_TRIGGERRIGHT});

// One open device: a game controller (which holds its joystick) or a raw
// joystick.
class OpenDevice {
public:
    OpenDevice(SDL_GameController* controller, SDL_Joystick* joystick)
        : controller_(controller), joystick_(joystick), id_(SDL_JoystickInstanceID(joystick))
    {
    }
    ~OpenDevice()
    {
        // Shutting SDL down closes every device itself; the backend may
        // outlive that.
        if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0)
            return;
        if (controller_)
            SDL_GameControllerClose(controller_);
        else
            SDL_JoystickClose(joystick_);
    }
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    SDL_JoystickID Id() const { return id_; }
    bool Attached() const { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }
    bool IsPad() const { return controller_ != nullptr; }
    std::string Name() const
    {
        const char* name = controller_ ? SDL_GameControllerName(controller_) : SDL_JoystickName(joystick_);
        return name ? name : "";
    }

    void Read(JoystickState& state) const
    {
        state = JoystickState();
        state.name = Name();
        if (controller_) {
            state.pad = true;
            state.axisCount = PAD_AXIS_COUNT;
            for (int axis = 0; axis < PAD_AXIS_COUNT; ++axis) {
                const auto a = static_cast<SDL_GameControllerAxis>(axis);
                if (SDL_GameControllerHasAxis(controller_, a))
                    state.padAxes |= 1u << axis;
                state.axes[axis] = SDL_GameControllerGetAxis(controller_, a);
            }
            state.buttonCount = PAD_BUTTON_COUNT;
            for (int button = 0; button < PAD_BUTTON_COUNT; ++button) {
                const auto b = static_cast<SDL_GameControllerButton>(button);
                if (SDL_GameControllerHasButton(controller_, b))
                    state.padButtons |= 1u << button;
                state.buttons[button] = SDL_GameControllerGetButton(controller_, b) != 0;
            }
            for (int& hat : state.hats)
                hat = -1;
            return;
        }
        state.axisCount = std::clamp(SDL_JoystickNumAxes(joystick_), 0, 8);
        for (int i = 0; i < state.axisCount; ++i)
            state.axes[i] = SDL_JoystickGetAxis(joystick_, i);
        state.buttonCount = std::clamp(SDL_JoystickNumButtons(joystick_), 0, 32);
        for (int i = 0; i < state.buttonCount; ++i)
            state.buttons[i] = SDL_JoystickGetButton(joystick_, i) != 0;
        state.hatCount = std::clamp(SDL_JoystickNumHats(joystick_), 0, 4);
        for (int i = 0; i < 4; ++i)
            state.hats[i] = i < state.hatCount ? HatAngle(SDL_JoystickGetHat(joystick_, i)) : -1;
    }

private:
    SDL_GameController* controller_;
    SDL_Joystick* joystick_;
    SDL_JoystickID id_;
};

// A stand-in a script plugged in: SDL's virtual joystick, held open here so
// its controls can be moved.
struct TestPad {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
};

int DeviceIndexOf(SDL_JoystickID id)
{
    for (int device = 0; device < SDL_NumJoysticks(); ++device)
        if (SDL_JoystickGetDeviceInstanceID(device) == id)
            return device;
    return -1;
}

class SdlInput : public IInputDevices {
public:
    SdlInput() : keyboardAndMouse_(CreateHeadlessInput()) {}
    ~SdlInput() override
    {
        devices_.clear();
        while (UnplugTestPad()) {
        }
    }

    const uint8_t* Keyboard() override { return keyboardAndMouse_->Keyboard(); }
    MouseState ReadMouse() override { return keyboardAndMouse_->ReadMouse(); }
    void InjectKey(int code, bool down) override { keyboardAndMouse_->InjectKey(code, down); }
    void InjectMouseMove(int x, int y) override { keyboardAndMouse_->InjectMouseMove(x, y); }
    void InjectMouseButton(int button, bool down) override { keyboardAndMouse_->InjectMouseButton(button, down); }
    void InjectWheel(int notches) override { keyboardAndMouse_->InjectWheel(notches); }

    int JoystickCount() override
    {
        Refresh();
        return static_cast<int>(devices_.size());
    }

    bool ReadJoystick(int index, JoystickState& state) override
    {
        if (index < 0 || index >= static_cast<int>(devices_.size()))
            return false;
        const OpenDevice& device = *devices_[static_cast<size_t>(index)];
        if (!device.Attached())
            return false;
        device.Read(state);
        return true;
    }

    bool PlugTestPad(bool known, const std::string& name) override
    {
        if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0)
            return false;
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.name = name.c_str();
        if (known) {
            // SDL gives a virtual game controller the standard mapping.
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = SDL_CONTROLLER_AXIS_MAX;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        } else {
            desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
            // A USB id (the open test id of pid.codes), so that its GUID is
            // the usual kind a mapping in SDL_GAMECONTROLLERCONFIG can name.
            desc.vendor_id = 0x1209;
            desc.product_id = 0x0001;
            desc.naxes = 2;
            desc.nbuttons = 4;
            desc.nhats = 1;
        }
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        SDL_Joystick* joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
        if (!joystick) {
            DebugLog("Stand-in pad could not be plugged in: %s", SDL_GetError());
            if (device >= 0)
                SDL_JoystickDetachVirtual(device);
            return false;
        }
        testPads_.push_back(TestPad{SDL_JoystickInstanceID(joystick), joystick});
        return true;
    }

    bool UnplugTestPad() override
    {
        if (testPads_.empty() || SDL_WasInit(SDL_INIT_JOYSTICK) == 0)
            return false;
        const TestPad pad = testPads_.back();
        testPads_.pop_back();
        const int device = DeviceIndexOf(pad.id);
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
        SDL_JoystickClose(pad.joystick);
        return true;
    }

    bool SetTestPad(const std::string& control, int value) override
    {
        if (testPads_.empty() || control.empty())
            return false;
        SDL_Joystick* joystick = testPads_.back().joystick;
        // A standard name goes through the device's mapping to its raw control.
        SDL_GameControllerButtonBind bind{};
        if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(testPads_.back().id)) {
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(control.c_str());
            const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(control.c_str());
            if (button != SDL_CONTROLLER_BUTTON_INVALID)
                bind = SDL_GameControllerGetBindForButton(pad, button);
            else if (axis != SDL_CONTROLLER_AXIS_INVALID)
                bind = SDL_GameControllerGetBindForAxis(pad, axis);
        }
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON)
            return SDL_JoystickSetVirtualButton(joystick, bind.value.button, value ? SDL_PRESSED : SDL_RELEASED) == 0;
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS)
            return SDL_JoystickSetVirtualAxis(joystick, bind.value.axis, static_cast<Sint16>(std::clamp(value, -32768, 32767))) == 0;
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT)
            return SDL_JoystickSetVirtualHat(joystick, bind.value.hat.hat, value ? static_cast<Uint8>(bind.value.hat.hat_mask) : SDL_HAT_CENTERED) == 0;
        const int number = control.size() > 1 ? std::atoi(control.c_str() + 1) : -1;
        if (number < 0 || control.find_first_not_of("0123456789", 1) != std::string::npos)
            return false;
        switch (control[0]) {
        case 'b': return SDL_JoystickSetVirtualButton(joystick, number, value ? SDL_PRESSED : SDL_RELEASED) == 0;
        case 'a': return SDL_JoystickSetVirtualAxis(joystick, number, static_cast<Sint16>(std::clamp(value, -32768, 32767))) == 0;
        case 'h': return SDL_JoystickSetVirtualHat(joystick, number, static_cast<Uint8>(value)) == 0;
        default: return false;
        }
    }

private:
    // Opens devices that appeared and closes those that went, keeping the
    // others in the order they were found so their numbers stay put.
    void Refresh()
    {
        if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
            devices_.clear();
            return;
        }
        // The window's event pump updates joysticks while joystick events are
        // on; without them the states must be fetched here.
        if (SDL_JoystickEventState(SDL_QUERY) != SDL_ENABLE)
            SDL_JoystickUpdate();
        for (auto it = devices_.begin(); it != devices_.end();) {
            if ((*it)->Attached()) {
                ++it;
                continue;
            }
            DebugLog("%s unplugged: %s", (*it)->IsPad() ? "Pad" : "Joystick", (*it)->Name().c_str());
            it = devices_.erase(it);
        }
        const int present = SDL_NumJoysticks();
        for (int device = 0; device < present; ++device) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
            if (id < 0 || std::any_of(devices_.begin(), devices_.end(),
                                      [id](const std::unique_ptr<OpenDevice>& d) { return d->Id() == id; }))
                continue;  // unknown, or already open
            char guid[33] = {};
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
            if (SDL_IsGameController(device)) {
                if (SDL_GameController* pad = SDL_GameControllerOpen(device)) {
                    devices_.push_back(std::make_unique<OpenDevice>(pad, SDL_GameControllerGetJoystick(pad)));
                    DebugLog("Pad plugged in: %s (%s)", devices_.back()->Name().c_str(), guid);
                    continue;
                }
            }
            if (SDL_Joystick* joystick = SDL_JoystickOpen(device)) {
                devices_.push_back(std::make_unique<OpenDevice>(nullptr, joystick));
                DebugLog("Joystick plugged in: %s (%s)", devices_.back()->Name().c_str(), guid);
            }
        }
    }

    std::unique_ptr<IInputDevices> keyboardAndMouse_;
    std::vector<std::unique_ptr<OpenDevice>> devices_;
    std::vector<TestPad> testPads_;
};

}  // namespace

std::unique_ptr<IInputDevices> CreateSdlInput()
{
    return std::make_unique<SdlInput>();
}

}  // namespace platform
