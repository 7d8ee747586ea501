#include "input/InputCodes.h"

#include <array>
#include <cstdio>

namespace input {

namespace {

// Names of the keyboard codes. The names of the main block follow the
// German keyboard the game was first laid out on; the umlauts are Latin-1
// bytes like every text the program draws.
struct NamedCode {
    int code;
    const char* name;
};

constexpr NamedCode kKeyNames[] = {
    {1, "Escape"},
    {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"},
    {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"}, {11, "0"},
    {12, "Minus"},
    {13, "="},
    {14, "Back-Space"},
    {15, "Tab"},
    {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"}, {20, "T"},
    {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"},
    {26, "\xDC"},  // U umlaut
    {27, "Plus"},
    {28, "Enter"},
    {29, "LControl"},
    {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"},
    {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"},
    {39, "\xD6"},  // O umlaut
    {40, "\xC4"},  // A umlaut
    {41, "^"},
    {42, "LShift"},
    {43, "Backslash"},
    {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"},
    {49, "N"}, {50, "M"},
    {51, "Komma"},
    {52, "Punkt"},
    {53, "Slash"},
    {54, "RShift"},
    {55, "Numpad Multiply"},
    {56, "LAlt"},
    {57, "Space"},
    {58, "Caps-Lock"},
    {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"},
    {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"},
    {69, "Num-Lock"},
    {70, "Scroll-Lock"},
    {71, "Numpad 7"}, {72, "Numpad 8"}, {73, "Numpad 9"},
    {74, "Numpad Minus"},
    {75, "Numpad 4"}, {76, "Numpad 5"}, {77, "Numpad 6"},
    {78, "Numpad Plus"},
    {79, "Numpad 1"}, {80, "Numpad 2"}, {81, "Numpad 3"},
    {82, "Numpad 0"},
    {83, "Numpad Komma"},
    {86, "Greater"},
    {87, "F11"},
    {88, "F12"},
    {156, "Numpad Enter"},
    {157, "RControl"},
    {158, "nax"},
    {160, "naz"},
    {181, "Numpad Divide"},
    {184, "RAlt"},
    {199, "Home"},
    {200, "Up"},
    {201, "PageUp"},
    {203, "Left"},
    {205, "Right"},
    {207, "End"},
    {208, "Down"},
    {209, "PageDown"},
    {210, "Insert"},
    {211, "Delete"},
};

constexpr const char* kMouseNames[] = {
    "Mouse Left", "Mouse Right", "Mouse Up", "Mouse Down",
    "Mouse Left Button", "Mouse Right Button", "Mouse Middle Button",
};

constexpr const char* kDirectionNames[] = {"left", "right", "up", "down"};

struct VirtualKey {
    int vk;
    int code;
};

// Virtual key -> code. Letters and punctuation as on a German keyboard.
constexpr VirtualKey kVirtualKeyCodes[] = {
    {0x08, 14}, {0x09, 15}, {0x0D, 28}, {0x10, 42}, {0x11, 29}, {0x12, 56},
    {0x1B, 1}, {0x20, 57}, {0x21, 201}, {0x22, 209}, {0x23, 207}, {0x24, 199},
    {0x25, 203}, {0x26, 200}, {0x27, 205}, {0x28, 208}, {0x2D, 210}, {0x2E, 211},
    {'0', 11}, {'1', 2}, {'2', 3}, {'3', 4}, {'4', 5}, {'5', 6}, {'6', 7},
    {'7', 8}, {'8', 9}, {'9', 10},
    {'A', 30}, {'B', 48}, {'C', 46}, {'D', 32}, {'E', 18}, {'F', 33}, {'G', 34},
    {'H', 35}, {'I', 23}, {'J', 36}, {'K', 37}, {'L', 38}, {'M', 50}, {'N', 49},
    {'O', 24}, {'P', 25}, {'Q', 16}, {'R', 19}, {'S', 31}, {'T', 20}, {'U', 22},
    {'V', 47}, {'W', 17}, {'X', 45}, {'Y', 44}, {'Z', 21},
    {0x60, 82}, {0x61, 79}, {0x62, 80}, {0x63, 81}, {0x64, 75}, {0x65, 76},
    {0x66, 77}, {0x67, 71}, {0x68, 72}, {0x69, 73},
    {0x6A, 55}, {0x6B, 78}, {0x6D, 74}, {0x6E, 52}, {0x6F, 181},
    {0x70, 59}, {0x71, 60}, {0x72, 61}, {0x73, 62}, {0x74, 63}, {0x75, 64},
    {0x76, 65}, {0x77, 66}, {0x78, 67}, {0x79, 68}, {0x7A, 87}, {0x7B, 88},
    {0x90, 69}, {0x91, 70},
    {0xBA, 26}, {0xBB, 27}, {0xBC, 51}, {0xBD, 53}, {0xBE, 52}, {0xBF, 43},
    {0xC0, 39}, {0xDB, 12}, {0xDC, 41}, {0xDD, 13}, {0xDE, 40}, {0xE2, 86},
};

// Key code -> virtual key for the keys the table above cannot give back:
// keys that share a virtual key with another (right Shift, right Control,
// right Alt, number-pad Enter, the number-pad decimal point) and keys that
// have a virtual key but no control code of their own.
struct CodeVirtualKey {
    int code;
    int vk;
};

constexpr CodeVirtualKey kExtraVirtualKeys[] = {
    {52, 0xBE},  // the full stop, not the number-pad decimal that shares code 52 above
    {54, 0x10}, {58, 0x14}, {83, 0x6E}, {156, 0x0D}, {157, 0x11}, {184, 0x12},
    {0xB7, 0x2C}, {0xC5, 0x13}, {0xDB, 0x5B}, {0xDC, 0x5C}, {0xDD, 0x5D},
};

struct Tables {
    std::array<const char*, kLastKeyCode + 1> keyNames{};
    std::array<int, 256> vkToCode{};
    std::array<int, 256> codeToVk{};
};

const Tables& GetTables()
{
    static const Tables tables = [] {
        Tables t;
        for (const NamedCode& named : kKeyNames)
            t.keyNames[static_cast<size_t>(named.code)] = named.name;
        for (const VirtualKey& key : kVirtualKeyCodes) {
            t.vkToCode[static_cast<size_t>(key.vk)] = key.code;
            if (t.codeToVk[static_cast<size_t>(key.code)] == 0)
                t.codeToVk[static_cast<size_t>(key.code)] = key.vk;
        }
        for (const CodeVirtualKey& key : kExtraVirtualKeys)
            t.codeToVk[static_cast<size_t>(key.code)] = key.vk;
        return t;
    }();
    return tables;
}

}  // namespace

std::string CodeName(int code)
{
    if (code < 0 || code >= kCodeCount)
        return std::string();
    if (code == CODE_NONE)
        return "No Key";
    if (code <= kLastKeyCode) {
        const char* name = GetTables().keyNames[static_cast<size_t>(code)];
        return name ? name : "na";
    }
    if (code < JOY1_LEFT)
        return kMouseNames[code - MOUSE_MOVE_LEFT];
    const int joystick = code < JOY2_LEFT ? 0 : 1;
    const int offset = code - JoystickDirectionCode(joystick);
    char buffer[48];
    if (offset < 4)
        std::snprintf(buffer, sizeof buffer, "Joystick %d %s", joystick + 1, kDirectionNames[offset]);
    else
        std::snprintf(buffer, sizeof buffer, "Joystick %d Button %d", joystick + 1, offset - 4);
    return buffer;
}

int VirtualKeyToCode(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    return GetTables().vkToCode[static_cast<size_t>(virtualKey)];
}

int CodeToVirtualKey(int code)
{
    if (code < 0 || code > 255)
        return 0;
    return GetTables().codeToVk[static_cast<size_t>(code)];
}

const std::vector<KeyboardKey>& KeyboardKeys()
{
    static const std::vector<KeyboardKey> keys = [] {
        // Keys of a full PC keyboard that have no fixed name of their own.
        constexpr KeyboardKey kOtherKeys[] = {
            {0x64, "F13"}, {0x65, "F14"}, {0x66, "F15"}, {0x70, "Kana"}, {0x73, "Ro"},
            {0x79, "Convert"}, {0x7B, "No Convert"}, {0x7D, "Yen"}, {0x8D, "Numpad Equals"},
            {0xB3, "Numpad Separator"}, {0xB7, "Print"}, {0xC5, "Pause"},
            {0xDB, "LWin"}, {0xDC, "RWin"}, {0xDD, "Apps"},
        };
        std::array<const char*, 256> names{};
        for (const NamedCode& named : kKeyNames)
            names[static_cast<size_t>(named.code)] = named.name;
        // 158 and 160 are named but no keyboard has them.
        names[158] = nullptr;
        names[160] = nullptr;
        for (const KeyboardKey& key : kOtherKeys)
            names[static_cast<size_t>(key.keyCode)] = key.name;
        std::vector<KeyboardKey> list;
        for (int code = 1; code < 256; ++code)
            if (names[static_cast<size_t>(code)])
                list.push_back(KeyboardKey{code, names[static_cast<size_t>(code)]});
        return list;
    }();
    return keys;
}

}  // namespace input
