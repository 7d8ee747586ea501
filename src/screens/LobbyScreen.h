#pragma once
// Where the players of a network game meet before it starts: a chat for
// everybody, and on the hosting machine the game settings and "Start!". The
// other machines see the host's settings as they change, with their own
// controls disabled.

#include "protocol/BrassyClient.h"
#include "screens/Screen.h"

class CLobbyScreen : public CScreenBase, public INetGameListener {
public:
    enum {
        ID_START = 2,
        ID_LESS = 3,
        ID_MORE = 4,
        ID_COUNT = 5,
        ID_MAIN_MENU = 6,
        ID_FRIENDLY_FIRE = 7,
        ID_FRAG_LIMIT = 8,
        ID_TIME_LIMIT = 9,
        ID_MONSTERS = 10,
        ID_MODE = 11,
        ID_LEVEL_SET = 12,
        ID_MESSAGES = 13,
        ID_CHAT = 14,
    };

    ~CLobbyScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    bool OnGuiEvent(const GuiNotification& notification) override;
    // Chat, the host's settings, a lost connection and the start of the game.
    bool OnNetGameEvent(const NetGameEvent& event) override;

private:
    // The controls show the client's settings.
    void ShowSettings();
    void ShowCount();
    void SendSettings();

    bool leaving_ = false;
};
