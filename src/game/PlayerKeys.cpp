#include "game/PlayerKeys.h"

#include "input/InputManager.h"

std::pair<int, int> CPlayerKeys::Positions(int keySet, EPlayerKey key) const
{
    const int slot = static_cast<int>(key);
    if (keySet < 0 || keySet >= static_cast<int>(m_bindings.size()) || slot < 0 || slot >= 5)
        return {0, 0};
    const int position = m_bindings[static_cast<std::size_t>(keySet)][static_cast<std::size_t>(slot)];
    const int pad = m_input.IndexOfCode(m_padBindings[static_cast<std::size_t>(keySet)][static_cast<std::size_t>(slot)]);
    // One control bound twice still counts each press once.
    return {position, pad == position ? 0 : pad};
}

bool CPlayerKeys::IsDown(int keySet, EPlayerKey key) const
{
    const auto [position, pad] = Positions(keySet, key);
    return (position > 0 && m_input.IsDown(position)) || (pad > 0 && m_input.IsDown(pad));
}

bool CPlayerKeys::WasPressed(int keySet, EPlayerKey key)
{
    const auto [position, pad] = Positions(keySet, key);
    // Both are asked, so a press of either is used up now and not later.
    const bool byKey = position > 0 && m_input.WasPressed(position);
    const bool byPad = pad > 0 && m_input.WasPressed(pad);
    return byKey || byPad;
}
