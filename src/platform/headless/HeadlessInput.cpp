/*
 * Holds keyboard and mouse state in memory, changed through the Inject calls and read by the
 * program. Keys and buttons keep their state until the next injection, while mouse movement and
 * wheel steps add up between reads. It reports no joysticks.
 */
#include "platform/Platform.h"

#include <cstring>

namespace platform {

namespace {

// Devices that only scripts and tests move.
class HeadlessInput : public IInputDevices {
public:
    HeadlessInput() { std::memset(keys_, 0, sizeof keys_); }
    const uint8_t* Keyboard() override { return keys_; }
    MouseState ReadMouse() override
    {
        MouseState m = mouse_;
        // The copy is taken first, so each movement is handed out once; position and buttons stay.
        mouse_.dx = mouse_.dy = mouse_.wheel = 0;
        return m;
    }
    int JoystickCount() override { return 0; }
    bool ReadJoystick(int, JoystickState&) override { return false; }
    void InjectKey(int code, bool down) override
    {
        if (code >= 0 && code < 256)
            keys_[code] = down ? 0x80 : 0;
    }
    void InjectMouseMove(int x, int y) override
    {
        // Works from the old position, so x and y must be updated afterwards.
        mouse_.dx += x - mouse_.x;
        mouse_.dy += y - mouse_.y;
        mouse_.x = x;
        mouse_.y = y;
    }
    void InjectMouseButton(int button, bool down) override
    {
        if (button < 0 || button > 7)
            return;
        if (down)
            mouse_.buttons |= 1u << button;
        else
            mouse_.buttons &= ~(1u << button);
    }
    void InjectWheel(int notches) override { mouse_.wheel += notches; }

private:
    uint8_t keys_[256];
    MouseState mouse_;
};

}  // namespace

std::unique_ptr<IInputDevices> CreateHeadlessInput()
{
    return std::make_unique<HeadlessInput>();
}

}  // namespace platform
