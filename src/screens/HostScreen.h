#pragma once
// Hosting a network game: the port to listen on and the local player's name;
// "Start Server" starts the game server here, connects this machine's client
// to it and opens the lobby.

#include "screens/Screen.h"

class CHostScreen : public CScreenBase {
public:
    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

private:
    void StartServer();

    bool leaving_ = false;
};
