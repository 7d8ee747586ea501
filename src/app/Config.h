#pragma once
// The user's settings as kept in data\config.xml: the four players' key
// bindings, the image/sound set, network addresses and ports, the user name,
// the two volumes, the score server and the window's size. The values live in the game's shared data; this class
// holds them and reads and writes the file.

#include <array>
#include <functional>
#include <string>

class CInputManager;

class CConfig {
public:
    static constexpr int kPlayers = 4;
    static constexpr int kKeysPerPlayer = 5;
    // Order of a player's keys, in the file as in memory.
    enum KeySlot { KEY_LEFT = 0, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_DIVE };

    // Default bindings as keyboard key codes, per player left, right, up,
    // down, dive.
    static const int kDefaultKeyCodes[kPlayers][kKeysPerPlayer];
    // Default pad bindings as control codes: the first pad (or joystick)
    // moves player 1 and its first button (A) dives; the others have none.
    static const int kDefaultPadCodes[kPlayers][kKeysPerPlayer];

    // Turns a control code into the input layer's key id (its table
    // position).
    using KeyIdLookup = std::function<int(int code)>;
    // The lookup of a running game: the positions in its (initialised)
    // input layer, which must outlive the lookup.
    static KeyIdLookup PositionsIn(const CInputManager& input);

    CConfig();

    // Every value to its default; the key ids are asked from the lookup
    // now (with PositionsIn, after the input layer is initialised).
    void SetDefaults(const KeyIdLookup& lookup);
    // SetDefaults, then the values found in the file. False (defaults kept)
    // when the file is missing or cannot be read.
    bool LoadConfig(const std::string& path, const KeyIdLookup& lookup);
    // Writes every value; the old file is replaced only once the new one is
    // complete.
    bool SaveConfig(const std::string& path) const;

    // The "Control" attribute of a binding: "Player1Left" ... "Player4Dive".
    static std::string ControlName(int player, int slot);

    std::array<std::array<int, kKeysPerPlayer>, kPlayers> keyBindings{};
    // A second binding per key, beside the first: a pad's or joystick's
    // control code (0 = none). Codes, not table positions, because a pad's
    // controls move in the table as pads come and go while the game runs,
    // and a pad plugged in later must find its binding waiting. Kept in the
    // file as "PadBinding" elements with the same "Control" names.
    std::array<std::array<int, kKeysPerPlayer>, kPlayers> padBindings{};
    std::string setName;
    // The player's own level pack that single-player and hot-seat games
    // play; empty for the shipped levels.
    std::string levelPack;
    std::string connectToIP;
    std::string connectToPort;
    std::string hostPort;
    std::string userName;
    int musicVolume = 0;
    int effectsVolume = 0;
    // The score server the online check talks to ("host" or "host:port");
    // empty until the player names one, so the game calls nowhere by itself.
    std::string scoreServer;
    // The whole factor the window shows the page at; 0 until the game has
    // had a window: then it opens at the largest that fits the desktop.
    int windowScale = 0;
    static constexpr int kMaxWindowScale = 16;
};
