/*
 * Pins the tables that tie key numbers together: codes to names, virtual keys to codes and back,
 * and the keyboard's own key list. The functions are called without any set-up. Literal rows fix
 * single entries and the edges of ranges, while loops check rules over a whole range. The key list
 * is also compared with the name table, so a change to one may need a change to the other.
 */
#include "input/InputCodes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CodeName, NamesOfKeysMouseAndJoysticks)
{
    struct Case {
        int code;
        const char* name;
    };
    // Rows sit on the edges of the ranges. Joystick 1 has directions 219 to 222 and buttons 223 to
    // 254, and joystick 2 follows from 255 to 290. Numbers outside the table, such as 291 and -1,
    // give an empty name.
    const Case cases[] = {
        {0, "No Key"},
        {1, "Escape"},
        {11, "0"},
        {14, "Back-Space"},
        {21, "Y"},
        {26, "\xDC"},
        {39, "\xD6"},
        {40, "\xC4"},
        {44, "Z"},
        {51, "Komma"},
        {83, "Numpad Komma"},
        {84, "na"},
        {86, "Greater"},
        {87, "F11"},
        {89, "na"},
        {156, "Numpad Enter"},
        {158, "nax"},
        {159, "na"},
        {160, "naz"},
        {184, "RAlt"},
        {201, "PageUp"},
        {202, "na"},
        {211, "Delete"},
        {212, "Mouse Left"},
        {215, "Mouse Down"},
        {216, "Mouse Left Button"},
        {218, "Mouse Middle Button"},
        {219, "Joystick 1 left"},
        {222, "Joystick 1 down"},
        {223, "Joystick 1 Button 0"},
        {254, "Joystick 1 Button 31"},
        {255, "Joystick 2 left"},
        {258, "Joystick 2 down"},
        {259, "Joystick 2 Button 0"},
        {290, "Joystick 2 Button 31"},
        {291, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input::CodeName(c.code), c.name) << "code " << c.code;
}

TEST(VirtualKeys, GermanLayoutAndInverse)
{
    struct Case {
        int vk;
        int code;
    };
    // Unknown or out-of-range virtual keys, such as -1 and 256, give code 0.
    const Case toCode[] = {
        {0x08, 14}, {0x0D, 28}, {0x10, 42}, {0x1B, 1}, {0x25, 203}, {0x2E, 211},
        {'0', 11}, {'9', 10}, {'A', 30}, {'Y', 44}, {'Z', 21}, {0x60, 82}, {0x6F, 181},
        {0x7A, 87}, {0xBA, 26}, {0xE2, 86}, {0x07, 0}, {0xFF, 0}, {-1, 0}, {256, 0},
    };
    for (const Case& c : toCode)
        EXPECT_EQ(input::VirtualKeyToCode(c.vk), c.code) << "vk " << c.vk;

    // The keys that share a virtual key or a code come back as their own.
    const Case toVk[] = {
        {0x10, 54}, {0x11, 157}, {0x12, 184}, {0x0D, 156}, {0xBE, 52}, {0x6E, 83},
        {0x5B, 0xDB}, {0, 212}, {0, -5},
    };
    for (const Case& c : toVk)
        EXPECT_EQ(input::CodeToVirtualKey(c.code), c.vk) << "code " << c.code;

    // Every virtual key that has a code maps back onto a virtual key of the
    // same code.
    for (int vk = 0; vk < 256; ++vk) {
        const int code = input::VirtualKeyToCode(vk);
        if (code != 0) {
            // Starting from the virtual key matters: code 54 gives 0x10, but 0x10 gives 42.
            EXPECT_EQ(input::VirtualKeyToCode(input::CodeToVirtualKey(code)), code) << "vk " << vk;
        }
    }
}

TEST(KeyboardKeys, AscendingUniqueAndNamedLikeTheirCodes)
{
    const auto& keys = input::KeyboardKeys();
    ASSERT_FALSE(keys.empty());
    std::set<int> seen;
    int previous = 0;
    for (const auto& key : keys) {
        // Strictly greater proves order and uniqueness at once, and starting from 0 rules out code
        // 0.
        EXPECT_GT(key.keyCode, previous);
        previous = key.keyCode;
        EXPECT_LT(key.keyCode, 256);
        // Higher key numbers are skipped because CodeName uses them for the mouse and joysticks.
        if (key.keyCode <= input::kLastKeyCode && input::CodeName(key.keyCode) != "na") {
            EXPECT_EQ(input::CodeName(key.keyCode), key.name);
        }
        seen.insert(key.keyCode);
    }
    // Every key the game binds by default is on the keyboard.
    for (int code : {203, 205, 200, 208, 157, 30, 32, 17, 31, 29, 36, 38, 23, 37, 57, 75, 77, 72, 80, 156})
        EXPECT_TRUE(seen.count(code)) << code;
    EXPECT_FALSE(seen.count(158));
    EXPECT_FALSE(seen.count(160));
}

}  // namespace
