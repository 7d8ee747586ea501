// Input devices with SDL: keyboard and mouse state arrive through the Inject
// calls of the window's event pump (exactly as scripts drive them, so a
// windowed run and a headless one see the same devices); joysticks are read
// from SDL's joystick API and may come and go while the program runs.

#include "platform/sdl2/SdlBackend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct JoystickCloser {
    void operator()(SDL_Joystick* joystick) const
    {
        // Shutting SDL down closes every joystick itself; the backend may
        // outlive that.
        if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0)
            SDL_JoystickClose(joystick);
    }
};
using JoystickHandle = std::unique_ptr<SDL_Joystick, JoystickCloser>;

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

class SdlInput : public IInputDevices {
public:
    SdlInput() : keyboardAndMouse_(CreateHeadlessInput()) {}

    const uint8_t* Keyboard() override { return keyboardAndMouse_->Keyboard(); }
    MouseState ReadMouse() override { return keyboardAndMouse_->ReadMouse(); }
    void InjectKey(int code, bool down) override { keyboardAndMouse_->InjectKey(code, down); }
    void InjectMouseMove(int x, int y) override { keyboardAndMouse_->InjectMouseMove(x, y); }
    void InjectMouseButton(int button, bool down) override { keyboardAndMouse_->InjectMouseButton(button, down); }
    void InjectWheel(int notches) override { keyboardAndMouse_->InjectWheel(notches); }

    int JoystickCount() override
    {
        Refresh();
        return static_cast<int>(joysticks_.size());
    }

    bool ReadJoystick(int index, JoystickState& state) override
    {
        if (index < 0 || index >= static_cast<int>(joysticks_.size()))
            return false;
        SDL_Joystick* joystick = joysticks_[static_cast<size_t>(index)].get();
        if (!SDL_JoystickGetAttached(joystick))
            return false;
        state = JoystickState();
        const char* name = SDL_JoystickName(joystick);
        state.name = name ? name : "";
        state.axisCount = std::clamp(SDL_JoystickNumAxes(joystick), 0, 8);
        for (int i = 0; i < state.axisCount; ++i)
            state.axes[i] = SDL_JoystickGetAxis(joystick, i);
        state.buttonCount = std::clamp(SDL_JoystickNumButtons(joystick), 0, 32);
        for (int i = 0; i < state.buttonCount; ++i)
            state.buttons[i] = SDL_JoystickGetButton(joystick, i) != 0;
        state.hatCount = std::clamp(SDL_JoystickNumHats(joystick), 0, 4);
        for (int i = 0; i < 4; ++i)
            state.hats[i] = i < state.hatCount ? HatAngle(SDL_JoystickGetHat(joystick, i)) : -1;
        return true;
    }

private:
    // Opens joysticks that appeared and closes those that went, keeping the
    // others in the order they were found so their numbers stay put.
    void Refresh()
    {
        if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
            joysticks_.clear();
            return;
        }
        // The window's event pump updates joysticks while joystick events are
        // on; without them the states must be fetched here.
        if (SDL_JoystickEventState(SDL_QUERY) != SDL_ENABLE)
            SDL_JoystickUpdate();
        joysticks_.erase(std::remove_if(joysticks_.begin(), joysticks_.end(),
                                        [](const JoystickHandle& j) { return !SDL_JoystickGetAttached(j.get()); }),
                         joysticks_.end());
        const int present = SDL_NumJoysticks();
        for (int device = 0; device < present; ++device) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
            if (id < 0 || SDL_JoystickFromInstanceID(id))
                continue;  // unknown, or already open
            if (SDL_Joystick* opened = SDL_JoystickOpen(device))
                joysticks_.emplace_back(opened);
        }
    }

    std::unique_ptr<IInputDevices> keyboardAndMouse_;
    std::vector<JoystickHandle> joysticks_;
};

}  // namespace

std::unique_ptr<IInputDevices> CreateSdlInput()
{
    return std::make_unique<SdlInput>();
}

}  // namespace platform
