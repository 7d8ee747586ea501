#pragma once
// Joining another machine's network game: address, port and user name;
// "Connect!" connects, waits a few seconds for the server to hand out an id
// and then opens the lobby, or says why it could not join.

#include "screens/Screen.h"

#include <cstdint>
#include <string>

class CConnectScreen : public CScreenBase {
public:
    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // How long the server has to give an id, on the program's clock: it
    // answers at once when it takes players at all.
    static constexpr uint32_t kIdWaitMs = 5000;

private:
    void Connect();
    // Follows a connection that stands but has no id yet.
    void WaitForId();
    void ShowStatus(const std::string& text);

    bool leaving_ = false;
    bool waiting_ = false;
    uint32_t waitSince_ = 0;
};
