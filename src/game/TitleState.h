#pragma once
// The title screen's place in the screen flow: the splash leads here. It
// shows a black page until the title and main menu take it over.

#include "game/GameState.h"

class CTitleState : public CGameState {
public:
    void Draw(CGfxPage* page) override;
};
