#pragma once
// Sets up a game for two to four players at one keyboard: how many play,
// their names and teams, the mode, friendly fire, monsters and the limits.
// "Start!" hands it all to a local game.

#include "screens/Screen.h"

#include <array>
#include <cstdint>

class CComboBox;

class CHotSeatScreen : public CScreenBase {
public:
    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // The team the player starts in: the chosen one, or the player's own in
    // the modes without teams.
    int Team(int player) const;
    int SelectedMode() const;

private:
    void RefreshTeams();
    void ShowCount();
    void Start();

    std::array<int32_t, 4> teams_{};
    std::array<CScreen*, 4> rows_{};
    CComboBox* mode_ = nullptr;
    bool leaving_ = false;
};
