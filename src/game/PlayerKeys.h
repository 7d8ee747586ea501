#pragma once
// The four players' key sets as the configuration binds them, read from the
// input layer. Each key has two bindings: the input layer's control position
// (position 0, "No Key", is never down) and a pad's control code (0: none).
// Either one moves the player.

#include "game/LevelHost.h"

#include <array>
#include <utility>

class CInputManager;

class CPlayerKeys {
public:
    using Bindings = std::array<std::array<int, 5>, 4>;

    CPlayerKeys(CInputManager& input, const Bindings& bindings, const Bindings& padBindings)
        : m_input(input), m_bindings(bindings), m_padBindings(padBindings)
    {
    }

    // Down state of a key of key set 0-3; false for other sets.
    bool IsDown(int keySet, EPlayerKey key) const;
    // True once per press of that key.
    bool WasPressed(int keySet, EPlayerKey key);

private:
    // The key's position and, when it is another control, the pad's.
    std::pair<int, int> Positions(int keySet, EPlayerKey key) const;

    CInputManager& m_input;
    const Bindings& m_bindings;
    const Bindings& m_padBindings;
};
