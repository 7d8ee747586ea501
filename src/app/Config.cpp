/*
 * Fills the settings with defaults, overlays what an XML file holds, and writes them back in the
 * same element names. Loading starts from SetDefaults, so an element absent from the file keeps
 * its default. Both directions name a binding through ControlName, which ties the file to the
 * array positions. Numbers pass through the clamping helpers below, so odd text in the file
 * becomes a bounded value and does not make the load fail.
 */
#include "app/Config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "input/InputManager.h"
#include "platform/Platform.h"
#include "util/XML.h"

namespace {

// Indexed by KeySlot, so the order must follow that enum. The words also end up in saved files:
// renaming one makes bindings stored under the old name go unmatched.
const char* const kSlotNames[CConfig::kKeysPerPlayer] = {"Left", "Right", "Up", "Down", "Dive"};

// atoi without its undefined overflow: out-of-range numbers are clamped.
long long ToNumber(const std::string& text)
{
    errno = 0;
    // Text that does not start with a number gives 0, and a number too long for the type stops at
    // its limit, so callers can compare before they narrow.
    return std::strtoll(text.c_str(), nullptr, 10);
}

int ToInt(const std::string& text)
{
    // Compared while still in the wider type: "3000000000" becomes INT_MAX, where a direct cast
    // would give some unrelated number.
    long long v = ToNumber(text);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Volumes are percentages; the sound layers index their tables with them.
int ToVolume(const std::string& text)
{
    // "150" gives 100, "-5" gives 0, and text without a number also gives 0, which is not the
    // default volume.
    long long v = ToNumber(text);
    return static_cast<int>(v < 0 ? 0 : (v > 100 ? 100 : v));
}

// The system's user name buffer holds 260 characters with the terminator.
constexpr size_t kMaxUserName = 259;

}  // namespace

const int CConfig::kDefaultKeyCodes[kPlayers][kKeysPerPlayer] = {
    {203, 205, 200, 208, 157},  // arrows, right Control
    {30, 32, 17, 31, 29},       // A D W S, left Control
    {36, 38, 23, 37, 57},       // J L I K, Space
    {75, 77, 72, 80, 156},      // keypad 4 6 8 2, keypad Enter
};

const int CConfig::kDefaultPadCodes[kPlayers][kKeysPerPlayer] = {
    {219, 220, 221, 222, 223},  // first joystick left, right, up, down, button 0
    {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
};

CConfig::CConfig()
{
    // The key ids are the codes themselves until SetDefaults is given the
    // input layer's lookup.
    SetDefaults([](int code) { return code; });
}

CConfig::KeyIdLookup CConfig::PositionsIn(const CInputManager& input)
{
    return [&input](int code) { return input.IndexOfCode(code); };
}

// Player is counted from 0 here and from 1 in the name, so (0, 4) gives "Player1Dive". Only the
// slot is checked, since it indexes the name table; a bad one gives an empty string.
std::string CConfig::ControlName(int player, int slot)
{
    if (slot < 0 || slot >= kKeysPerPlayer)
        return std::string();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Player%d%s", player + 1, kSlotNames[slot]);
    return buffer;
}

void CConfig::SetDefaults(const KeyIdLookup& lookup)
{
    for (int p = 0; p < kPlayers; ++p) {
        for (int k = 0; k < kKeysPerPlayer; ++k) {
            const int code = kDefaultKeyCodes[p][k];
            // Key bindings hold whatever id the lookup returns, while pad bindings keep the plain
            // code.
            keyBindings[p][k] = lookup(code);
            padBindings[p][k] = kDefaultPadCodes[p][k];
        }
    }
    setName = "Classic";
    levelPack.clear();
    connectToIP.clear();
    connectToPort = "5555";
    hostPort = "5555";
    userName = platform::LoginName().substr(0, kMaxUserName);
    musicVolume = 50;
    effectsVolume = 100;
    scoreServer.clear();
    windowScale = 0;
}

bool CConfig::LoadConfig(const std::string& path, const KeyIdLookup& lookup)
{
    // Runs before the file is opened, so a failed load still leaves a complete set of values and
    // nothing from an earlier load.
    SetDefaults(lookup);
    CXML doc(false);
    if (!doc.Load(path))
        return false;
    CXMLElement* options = doc.FindElement("Options");
    // A document that parses but has no Options element counts as loaded, with every value at its
    // default.
    if (!options)
        return true;
    // Elements may come in any order and unknown names are skipped. When one is repeated, the
    // later one wins.
    for (CXMLElement* e = options->FirstChild(); e; e = e->NextSibling()) {
        const std::string name = e->GetName();
        if (name == "KeyBinding") {
            const std::string control = e->GetAttribute("Control");
            // The name is matched by building all 20 possible ones; a control that equals none of
            // them changes nothing.
            for (int p = 0; p < kPlayers; ++p)
                for (int k = 0; k < kKeysPerPlayer; ++k)
                    if (control == ControlName(p, k))
                        keyBindings[p][k] = ToInt(e->GetText(false));
        } else if (name == "PadBinding") {
            const std::string control = e->GetAttribute("Control");
            const int code = ToInt(e->GetText(false));
            // A code outside 1 to kCodeCount - 1 is stored as 0, which means no pad binding.
            for (int p = 0; p < kPlayers; ++p)
                for (int k = 0; k < kKeysPerPlayer; ++k)
                    if (control == ControlName(p, k))
                        padBindings[p][k] = code > 0 && code < input::kCodeCount ? code : 0;
        } else if (name == "Set") {
            setName = e->GetText(false);
        } else if (name == "LevelPack") {
            levelPack = e->GetText(false);
        } else if (name == "ConnectToIP") {
            connectToIP = e->GetText(false);
        } else if (name == "ConnectToPort") {
            connectToPort = e->GetText(false);
        } else if (name == "HostPort") {
            hostPort = e->GetText(false);
        } else if (name == "UserName") {
            userName = e->GetText(false);
        } else if (name == "MidiVolume") {
            musicVolume = ToVolume(e->GetText(false));
        } else if (name == "FXVolume") {
            effectsVolume = ToVolume(e->GetText(false));
        } else if (name == "ScoreServer") {
            scoreServer = e->GetText(false);
        } else if (name == "WindowScale") {
            // The window opens no larger than fits the desktop in any case;
            // a wild number must not ask for a window of millions of pixels.
            windowScale = std::clamp(ToInt(e->GetText(false)), 0, kMaxWindowScale);
        }
    }
    return true;
}

bool CConfig::SaveConfig(const std::string& path) const
{
    auto options = std::make_unique<CXMLElement>("Options");
    auto add = [&](const char* name, const std::string& text) {
        auto e = std::make_unique<CXMLElement>(name);
        // Stored undecoded: the writer escapes what needs it.
        e->SetRawText(text);
        // Taken before the move empties e. The element itself stays where it is, now owned by
        // options, so callers can still set attributes through this pointer.
        CXMLElement* raw = e.get();
        options->AddChild(std::move(e));
        return raw;
    };
    for (int p = 0; p < kPlayers; ++p)
        for (int k = 0; k < kKeysPerPlayer; ++k)
            add("KeyBinding", std::to_string(keyBindings[p][k]))->SetAttribute("Control", ControlName(p, k));
    for (int p = 0; p < kPlayers; ++p)
        for (int k = 0; k < kKeysPerPlayer; ++k)
            add("PadBinding", std::to_string(padBindings[p][k]))->SetAttribute("Control", ControlName(p, k));
    // These names must stay equal to the ones LoadConfig compares with, or the saved value is
    // ignored at the next start.
    add("Set", setName);
    add("ConnectToIP", connectToIP);
    add("ConnectToPort", connectToPort);
    add("HostPort", hostPort);
    add("UserName", userName);
    add("MidiVolume", std::to_string(musicVolume));
    add("FXVolume", std::to_string(effectsVolume));
    add("ScoreServer", scoreServer);
    add("WindowScale", std::to_string(windowScale));
    add("LevelPack", levelPack);

    CXML doc(false);
    doc.AddElement(std::move(options));
    return doc.Save(path);
}
