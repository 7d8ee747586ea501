#pragma once
// Attract mode: a recorded game plays on the title's behalf, labelled
// "Demo", until it ends or the player presses a key or clicks; then the
// title comes back.

#include "replay/Replay.h"
#include "screens/InputActivity.h"
#include "screens/ReplayScreen.h"

#include <string>

class CDemoScreen : public CReplayScreen {
public:
    explicit CDemoScreen(SReplay replay);

    void OnEnter() override;
    void OnLeave() override;
    void Tick() override;

private:
    // A key or a click ends the demo; the mouse drifting does not.
    CInputActivity activity_{false};
    bool back_ = false;
};

// The game the demo plays: the player's best kept game (the highest
// one-player score whose level files are still the ones played), else the
// one shipped with the game. False when neither can be played; `which`
// names the file.
bool FindDemoReplay(SReplay& replay, std::string& which);

// The level files the replay was played on are the ones this game has now;
// false with the reason when one changed.
bool LevelsStillMatch(const SReplay& replay, std::string& error);
