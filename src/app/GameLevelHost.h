#pragma once
// Binds the playfield to the running game: animations and sounds come from
// the loaded set in the shared game data, the player keys from the configured
// bindings through the input layer, data paths through MakeAppPath. The game
// screen gives one of these to its level with SetHost.

#include "game/LevelHost.h"
#include "game/PlayerKeys.h"

class CGameLevelHost : public ILevelHost {
public:
    CGameLevelHost();

    CAnimation* FindAnimation(const std::string& name) override;
    void PlaySound(const std::string& name, int volume, int pan, int frequency) override;
    bool IsPlayerKeyDown(int keySet, EPlayerKey key) override;
    bool WasPlayerKeyPressed(int keySet, EPlayerKey key) override;
    void AdvanceAnimation(SAnimState& state, float seconds) override;
    std::string MakeDataPath(const std::string& relative) override;

private:
    CPlayerKeys m_keys;
};
