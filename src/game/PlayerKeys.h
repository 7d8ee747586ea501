#pragma once
// The four players' key sets as the configuration binds them, read from the
// input layer. A binding is the input layer's control position; position 0
// ("No Key") is never down.

#include "game/LevelHost.h"

#include <array>

class CInputManager;

class CPlayerKeys {
public:
    using Bindings = std::array<std::array<int, 5>, 4>;

    CPlayerKeys(CInputManager& input, const Bindings& bindings) : m_input(input), m_bindings(bindings) {}

    // Down state of a key of key set 0-3; false for other sets.
    bool IsDown(int keySet, EPlayerKey key) const;
    // True once per press of that key.
    bool WasPressed(int keySet, EPlayerKey key);

private:
    int Binding(int keySet, EPlayerKey key) const;

    CInputManager& m_input;
    const Bindings& m_bindings;
};
