#pragma once
// Asks for the name to go with player 1's score when it earned a place in
// the high-score table; OK or Enter enters it, Escape leaves the table alone.

#include "screens/Screen.h"

class CHighScoreEntryScreen : public CScreenBase {
public:
    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

private:
    void Commit();
    bool done_ = false;
};
