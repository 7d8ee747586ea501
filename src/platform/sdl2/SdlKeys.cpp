// SDL scan codes -> the game's key codes.
//
// The game names keys by their PC keyboard scan code (set 1): the plain keys
// keep the scan code, keys that the keyboard sends with the 0xE0 prefix get
// 0x80 added. SDL numbers keys by USB usage instead, so the video pump
// translates every key event through this table before the input layer and
// the key bindings see it.

#include "platform/sdl2/SdlBackend.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace platform {

namespace {

struct KeyPair {
    SDL_Scancode sdl;
    int code;
};

// Extended keys: 0x80 + the scan code that follows the 0xE0 prefix.
constexpr int Ext(int scan) { return 0x80 + scan; }

constexpr KeyPair kKeyPairs[] = {
    // Main block, row by row.
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    // The ISO keyboard's extra key beside Return reports as "non-US hash";
    // it sits where the backslash key is on other layouts.
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    // Number pad.
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    // The ISO key between left Shift and Z ("<>").
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    // Japanese and Brazilian keyboards.
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // Kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // Ro / "/?" on Brazilian keyboards
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // Convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // No convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // Yen
    {SDL_SCANCODE_KP_COMMA, Ext(0x33)},
    // Extended keys (0xE0 prefix).
    {SDL_SCANCODE_AUDIOPREV, Ext(0x10)},
    {SDL_SCANCODE_AUDIONEXT, Ext(0x19)},
    {SDL_SCANCODE_KP_ENTER, Ext(0x1C)},
    {SDL_SCANCODE_RCTRL, Ext(0x1D)},
    {SDL_SCANCODE_MUTE, Ext(0x20)},
    {SDL_SCANCODE_CALCULATOR, Ext(0x21)},
    {SDL_SCANCODE_AUDIOPLAY, Ext(0x22)},
    {SDL_SCANCODE_AUDIOSTOP, Ext(0x24)},
    {SDL_SCANCODE_VOLUMEDOWN, Ext(0x2E)},
    {SDL_SCANCODE_VOLUMEUP, Ext(0x30)},
    {SDL_SCANCODE_AC_HOME, Ext(0x32)},
    {SDL_SCANCODE_KP_DIVIDE, Ext(0x35)},
    {SDL_SCANCODE_PRINTSCREEN, Ext(0x37)},
    {SDL_SCANCODE_SYSREQ, Ext(0x37)},
    {SDL_SCANCODE_RALT, Ext(0x38)},
    {SDL_SCANCODE_PAUSE, Ext(0x45)},
    {SDL_SCANCODE_HOME, Ext(0x47)},
    {SDL_SCANCODE_UP, Ext(0x48)},
    {SDL_SCANCODE_PAGEUP, Ext(0x49)},
    {SDL_SCANCODE_LEFT, Ext(0x4B)},
    {SDL_SCANCODE_RIGHT, Ext(0x4D)},
    {SDL_SCANCODE_END, Ext(0x4F)},
    {SDL_SCANCODE_DOWN, Ext(0x50)},
    {SDL_SCANCODE_PAGEDOWN, Ext(0x51)},
    {SDL_SCANCODE_INSERT, Ext(0x52)},
    {SDL_SCANCODE_DELETE, Ext(0x53)},
    {SDL_SCANCODE_LGUI, Ext(0x5B)},
    {SDL_SCANCODE_RGUI, Ext(0x5C)},
    {SDL_SCANCODE_APPLICATION, Ext(0x5D)},
    {SDL_SCANCODE_POWER, Ext(0x5E)},
    {SDL_SCANCODE_SLEEP, Ext(0x5F)},
    {SDL_SCANCODE_AC_SEARCH, Ext(0x65)},
    {SDL_SCANCODE_AC_BOOKMARKS, Ext(0x66)},
    {SDL_SCANCODE_AC_REFRESH, Ext(0x67)},
    {SDL_SCANCODE_AC_STOP, Ext(0x68)},
    {SDL_SCANCODE_AC_FORWARD, Ext(0x69)},
    {SDL_SCANCODE_AC_BACK, Ext(0x6A)},
    {SDL_SCANCODE_COMPUTER, Ext(0x6B)},
    {SDL_SCANCODE_MAIL, Ext(0x6C)},
    {SDL_SCANCODE_MEDIASELECT, Ext(0x6D)},
};

// Dense lookup by SDL scan code, built once at compile time.
constexpr auto kTable = [] {
    std::array<unsigned char, SDL_NUM_SCANCODES> table{};
    for (const KeyPair& pair : kKeyPairs)
        table[pair.sdl] = static_cast<unsigned char>(pair.code);
    return table;
}();

}  // namespace

int SdlScancodeToDik(int scancode)
{
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return kTable[static_cast<size_t>(scancode)];
}

}  // namespace platform
