#pragma once
// Joining another machine's network game: address, port and user name;
// "Connect!" connects and opens the lobby, or says that it failed.

#include "screens/Screen.h"

class CConnectScreen : public CScreenBase {
public:
    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

private:
    void Connect();

    bool leaving_ = false;
};
