#include "app/GameLevelHost.h"

#include "app/GameData.h"
#include "frame/AppPath.h"
#include "frame/UserFolders.h"
#include "graphics/Animation.h"
#include "input/InputManager.h"
#include "sound/SoundManager.h"

CGameLevelHost::CGameLevelHost(CGameData& data, CInputManager& input, CSoundManager& sound)
    : m_data(data), m_sound(sound), m_keys(input, data.config.keyBindings, data.config.padBindings)
{
}

CAnimation* CGameLevelHost::FindAnimation(const std::string& name) { return m_data.FindAnimation(name); }

void CGameLevelHost::PlaySound(const std::string& name, int volume, int pan, int frequency)
{
    const int id = m_data.FindSound(name);
    if (id == 0)
        return;  // the set has no such sound: play nothing
    // Frequency 0 asks for the sound as it was recorded.
    m_sound.PlayEx(id, volume, pan, frequency > 0 ? frequency : -1, false);
}

bool CGameLevelHost::IsPlayerKeyDown(int keySet, EPlayerKey key) { return m_keys.IsDown(keySet, key); }

bool CGameLevelHost::WasPlayerKeyPressed(int keySet, EPlayerKey key) { return m_keys.WasPressed(keySet, key); }

void CGameLevelHost::AdvanceAnimation(SAnimState& state, float seconds)
{
    ::AdvanceAnimation(state.animation, state.frame, state.time, seconds);
}

// A level the player saved is read before the shipped one.
std::string CGameLevelHost::MakeDataPath(const std::string& relative) { return FindUserOrAppPath(relative); }
