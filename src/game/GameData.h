#pragma once
// The game's process-wide data: the resources every screen shares and the
// persistent values. Created on first use, destroyed at process exit.

#include <array>
#include <memory>
#include <string>

class CGameData {
public:
    // The one instance, created on first use.
    static CGameData& Instance();

    CGameData();
    ~CGameData();
    CGameData(const CGameData&) = delete;
    CGameData& operator=(const CGameData&) = delete;

    // Key bindings: 4 players x left, right, up, down, dive.
    static constexpr int kPlayers = 4;
    static constexpr int kKeysPerPlayer = 5;
    std::array<std::array<int, kKeysPerPlayer>, kPlayers> keyBindings{};

    // Music selection: 0 none, 1 title, 2 in game.
    int music = 0;
};

// Shorthand for screens and units.
inline CGameData& GameData() { return CGameData::Instance(); }
