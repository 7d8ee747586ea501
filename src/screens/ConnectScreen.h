#pragma once
// Joining another machine's network game: address, port and user name;
// "Connect!" connects, waits a few seconds for the server to hand out an id
// and then opens the lobby, or says why it could not join.

#include "screens/Screen.h"

#include <cstdint>
#include <string>

class CConnectScreen : public CScreenBase {
public:
    // retrySeat: the connection to a dedicated server dropped mid-round; the
    // screen tries to take the kept seat back on its own for a while.
    explicit CConnectScreen(bool retrySeat = false) : retrySeat_(retrySeat) {}

    void OnEnter() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // How long the server has to give an id, on the program's clock: it
    // answers at once when it takes players at all.
    static constexpr uint32_t kIdWaitMs = 5000;
    // How often and how long it tries to take a kept seat back.
    static constexpr uint32_t kRetryEveryMs = 2000;
    static constexpr uint32_t kRetryForMs = 60000;

private:
    void Connect();
    // Follows a connection that stands but has no id yet.
    void WaitForId();
    void ShowStatus(const std::string& text);

    bool leaving_ = false;
    bool waiting_ = false;
    uint32_t waitSince_ = 0;
    bool retrySeat_ = false;
    uint32_t retrySince_ = 0;
    uint32_t lastTry_ = 0;
};
