#pragma once
// Control codes: one number space for every key, mouse movement, mouse
// button, joystick direction and joystick button the game can bind. Key
// bindings, defaults and hot keys are written in these codes; the input
// manager translates them to positions of its control table.
//
//   0          no control
//   1 - 211    keyboard keys by PC scan code (0x80 + scan code for the keys
//              sent with the 0xE0 prefix)
//   212 - 215  mouse moved left, right, up, down
//   216 - 218  mouse left, right, middle button
//   219 - 222  joystick 1 left, right, up, down
//   223 - 254  joystick 1 buttons 0 - 31
//   255 - 258  joystick 2 left, right, up, down
//   259 - 290  joystick 2 buttons 0 - 31

#include <string>
#include <vector>

namespace input {

constexpr int kCodeCount = 291;  // codes 0 .. 290
constexpr int kLastKeyCode = 211;

enum Code : int {
    CODE_NONE = 0,

    KEY_ESCAPE = 1,
    KEY_1 = 2, KEY_2 = 3, KEY_3 = 4, KEY_4 = 5, KEY_5 = 6,
    KEY_6 = 7, KEY_7 = 8, KEY_8 = 9, KEY_9 = 10, KEY_0 = 11,
    KEY_MINUS = 12,
    KEY_EQUALS = 13,
    KEY_BACKSPACE = 14,
    KEY_TAB = 15,
    KEY_Q = 16, KEY_W = 17, KEY_E = 18, KEY_R = 19, KEY_T = 20,
    KEY_Y = 21, KEY_U = 22, KEY_I = 23, KEY_O = 24, KEY_P = 25,
    KEY_LBRACKET = 26,
    KEY_RBRACKET = 27,
    KEY_RETURN = 28,
    KEY_LCONTROL = 29,
    KEY_A = 30, KEY_S = 31, KEY_D = 32, KEY_F = 33, KEY_G = 34,
    KEY_H = 35, KEY_J = 36, KEY_K = 37, KEY_L = 38,
    KEY_SEMICOLON = 39,
    KEY_APOSTROPHE = 40,
    KEY_GRAVE = 41,
    KEY_LSHIFT = 42,
    KEY_BACKSLASH = 43,
    KEY_Z = 44, KEY_X = 45, KEY_C = 46, KEY_V = 47, KEY_B = 48,
    KEY_N = 49, KEY_M = 50,
    KEY_COMMA = 51,
    KEY_PERIOD = 52,
    KEY_SLASH = 53,
    KEY_RSHIFT = 54,
    KEY_NUMPAD_MULTIPLY = 55,
    KEY_LALT = 56,
    KEY_SPACE = 57,
    KEY_CAPSLOCK = 58,
    KEY_F1 = 59, KEY_F2 = 60, KEY_F3 = 61, KEY_F4 = 62, KEY_F5 = 63,
    KEY_F6 = 64, KEY_F7 = 65, KEY_F8 = 66, KEY_F9 = 67, KEY_F10 = 68,
    KEY_NUMLOCK = 69,
    KEY_SCROLLLOCK = 70,
    KEY_NUMPAD7 = 71, KEY_NUMPAD8 = 72, KEY_NUMPAD9 = 73,
    KEY_NUMPAD_MINUS = 74,
    KEY_NUMPAD4 = 75, KEY_NUMPAD5 = 76, KEY_NUMPAD6 = 77,
    KEY_NUMPAD_PLUS = 78,
    KEY_NUMPAD1 = 79, KEY_NUMPAD2 = 80, KEY_NUMPAD3 = 81,
    KEY_NUMPAD0 = 82,
    KEY_NUMPAD_DECIMAL = 83,
    KEY_OEM_102 = 86,  // the extra key beside left Shift on ISO keyboards
    KEY_F11 = 87,
    KEY_F12 = 88,
    KEY_NUMPAD_ENTER = 156,
    KEY_RCONTROL = 157,
    KEY_NUMPAD_DIVIDE = 181,
    KEY_RALT = 184,
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_PAGEUP = 201,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_PAGEDOWN = 209,
    KEY_INSERT = 210,
    KEY_DELETE = 211,

    MOUSE_MOVE_LEFT = 212,
    MOUSE_MOVE_RIGHT = 213,
    MOUSE_MOVE_UP = 214,
    MOUSE_MOVE_DOWN = 215,
    MOUSE_LEFT_BUTTON = 216,
    MOUSE_RIGHT_BUTTON = 217,
    MOUSE_MIDDLE_BUTTON = 218,

    JOY1_LEFT = 219, JOY1_RIGHT = 220, JOY1_UP = 221, JOY1_DOWN = 222,
    JOY1_BUTTON0 = 223,
    JOY2_LEFT = 255, JOY2_RIGHT = 256, JOY2_UP = 257, JOY2_DOWN = 258,
    JOY2_BUTTON0 = 259,
};

constexpr int kJoystickButtonCodes = 32;

// The code of joystick `joystick` (0 or 1): the first of its four directions
// and of its buttons.
constexpr int JoystickDirectionCode(int joystick) { return joystick == 0 ? JOY1_LEFT : JOY2_LEFT; }
constexpr int JoystickButtonCode(int joystick, int button)
{
    return (joystick == 0 ? JOY1_BUTTON0 : JOY2_BUTTON0) + button;
}
// True for the codes of the two joysticks' (or pads') directions and buttons.
constexpr int kLastJoystickCode = JOY2_BUTTON0 + kJoystickButtonCodes - 1;
constexpr bool IsJoystickCode(int code) { return code >= JOY1_LEFT && code <= kLastJoystickCode; }

// The fixed name of a code: "No Key" for 0, the key names for 1 - 211 ("na"
// for codes no key has), the mouse and joystick names above. Empty for codes
// outside 0 - 290.
std::string CodeName(int code);

// Windows-style virtual-key numbers, which the input events of types 5 and 6
// carry and which character events are looked up in. VirtualKeyToCode maps
// the letters and punctuation as a German keyboard lays them out (the key
// that types Y is scan code 44); CodeToVirtualKey is its inverse, extended
// by the right-hand and number-pad keys. Both give 0 for unknown values.
int VirtualKeyToCode(int virtualKey);
int CodeToVirtualKey(int code);

// The keys of the keyboard device in the order the device lists them
// (ascending key code), with their names. Keys above 211 (the system keys)
// are part of the keyboard but have no control code.
struct KeyboardKey {
    int keyCode;
    const char* name;
};
const std::vector<KeyboardKey>& KeyboardKeys();

}  // namespace input
