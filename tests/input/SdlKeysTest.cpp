/*
 * Checks the translation from SDL scan codes to the game's key codes from three sides: fixed pairs
 * that must match, the control characters that come out when a translated code goes on to
 * ControlCharOfKey, and a sweep over SDL's whole scan code range for collisions. A result of 0
 * means that a key has no code, so such keys are left out of the collision check. The tests share
 * no state.
 */
#include "platform/sdl2/SdlBackend.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

TEST(SdlScancodeToDik, KeysTheGameUses)
{
    struct Case {
        int scancode;
        int code;
    };
    // The last three rows fix the result for input that is no key: the unknown scan code, a
    // negative one and SDL_NUM_SCANCODES, one past the highest index, must give 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_RETURN, 28},       {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Z, 44},            {SDL_SCANCODE_Y, 21},         {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},       {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F3, 61},           {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},          {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_PERIOD, 83},    {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_KP_ENTER, 156},    {SDL_SCANCODE_RCTRL, 157},    {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_RALT, 184},        {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_PAGEUP, 201},      {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_END, 207},         {SDL_SCANCODE_DOWN, 208},     {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_INSERT, 210},      {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_UNKNOWN, 0},       {-1, 0},                      {SDL_NUM_SCANCODES, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SdlScancodeToDik(c.scancode), c.code) << "scan code " << c.scancode;
}

// The window types these characters through the same translation as the
// script verb "key", so they must come out of SDL's keys as expected.
TEST(SdlScancodeToDik, KeysThatTypeControlCharacters)
{
    // Zero means that the key types no control character, which includes Delete. Return and keypad
    // Enter have different codes, 28 and 156, yet both must end up as 13.
    const std::pair<int, unsigned> cases[] = {
        {SDL_SCANCODE_RETURN, 13u}, {SDL_SCANCODE_KP_ENTER, 13u}, {SDL_SCANCODE_BACKSPACE, 8u},
        {SDL_SCANCODE_TAB, 9u},     {SDL_SCANCODE_ESCAPE, 27u},   {SDL_SCANCODE_A, 0u},
        {SDL_SCANCODE_SPACE, 0u},   {SDL_SCANCODE_DELETE, 0u},
    };
    for (const auto& [scancode, ch] : cases)
        EXPECT_EQ(platform::ControlCharOfKey(platform::SdlScancodeToDik(scancode)), ch) << "scan code " << scancode;
}

TEST(SdlScancodeToDik, NoTwoKeysShareACodeExceptAliases)
{
    std::map<int, int> owner;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = platform::SdlScancodeToDik(scancode);
        if (code == 0)
            continue;
        EXPECT_LT(code, 256);
        // A failed emplace leaves the map unchanged and hands back the first owner, which has the
        // lower scan code, so the alias pairs below must be written in that order.
        auto [it, fresh] = owner.emplace(code, scancode);
        if (fresh)
            continue;
        // The ISO hash key is the backslash key moved; print and system
        // request are one key.
        const bool alias = (it->second == SDL_SCANCODE_BACKSLASH && scancode == SDL_SCANCODE_NONUSHASH) ||
                           (it->second == SDL_SCANCODE_PRINTSCREEN && scancode == SDL_SCANCODE_SYSREQ);
        EXPECT_TRUE(alias) << "scan codes " << it->second << " and " << scancode << " both give " << code;
    }
}

}  // namespace
