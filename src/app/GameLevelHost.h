#pragma once
// Binds the playfield to the running game: animations and sounds come from
// the loaded set in the game's data, the player keys from the configured
// bindings through the input layer, data paths through MakeAppPath. The
// game's context gives one of these to each level it owns.

#include "game/LevelHost.h"
#include "game/PlayerKeys.h"

class CGameData;
class CInputManager;
class CSoundManager;

class CGameLevelHost : public ILevelHost {
public:
    // All three must outlive the host.
    CGameLevelHost(CGameData& data, CInputManager& input, CSoundManager& sound);

    CAnimation* FindAnimation(const std::string& name) override;
    void PlaySound(const std::string& name, int volume, int pan, int frequency) override;
    bool IsPlayerKeyDown(int keySet, EPlayerKey key) override;
    bool WasPlayerKeyPressed(int keySet, EPlayerKey key) override;
    void AdvanceAnimation(SAnimState& state, float seconds) override;
    std::string MakeDataPath(const std::string& relative) override;

private:
    CGameData& m_data;
    CSoundManager& m_sound;
    CPlayerKeys m_keys;
};
