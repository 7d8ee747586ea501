#pragma once
// The ranking at the end of a multi-player round: rank, name, frags and team
// of every taking-part player, and which team won.

#include "game/Level.h"
#include "screens/Screen.h"

#include <array>
#include <string>

class CResultsScreen : public CScreenBase {
public:
    CResultsScreen(const SGameSettings& settings, const SPlayerRecord (&players)[4],
                   const std::array<std::string, 4>& names);

    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // "<team> wins" in the modes with teams (" wins" alone for a team outside
    // 0..3), "<player> wins" in the modes without, and "Nobody wins" when
    // first place is shared there, when nobody takes part, or when everybody
    // lost every life in Cooperative.
    std::string WinnerText() const;

private:
    int PlayersInUse() const;
    std::string PlayerName(int player) const;
    bool AllLost() const;

    SGameSettings settings_;
    std::array<SPlayerRecord, 4> players_;
    std::array<std::string, 4> names_;
    bool leaving_ = false;
};
