#include "game/PlayerKeys.h"

#include "input/InputManager.h"

int CPlayerKeys::Binding(int keySet, EPlayerKey key) const
{
    const int slot = static_cast<int>(key);
    if (keySet < 0 || keySet >= static_cast<int>(m_bindings.size()) || slot < 0 || slot >= 5)
        return 0;
    return m_bindings[static_cast<std::size_t>(keySet)][static_cast<std::size_t>(slot)];
}

bool CPlayerKeys::IsDown(int keySet, EPlayerKey key) const
{
    const int position = Binding(keySet, key);
    return position > 0 && m_input.IsDown(position);
}

bool CPlayerKeys::WasPressed(int keySet, EPlayerKey key)
{
    const int position = Binding(keySet, key);
    return position > 0 && m_input.WasPressed(position);
}
