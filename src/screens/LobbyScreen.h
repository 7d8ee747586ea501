#pragma once
// Where the players of a network game meet before it starts: a chat for
// everybody, and on the hosting machine the game settings and "Start!". The
// other machines see the host's settings as they change, with their own
// controls disabled. On a dedicated server nobody hosts: everybody sees its
// settings, its name, who is there and who is ready, and has a Ready toggle;
// the round starts when all are ready or the server's countdown ends.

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
        ID_READY = 15,
        ID_PLAYERS = 16,
        ID_SERVER_NAME = 17,
        ID_ROUND_STATUS = 18,
    };

    ~CLobbyScreen() override;

    void OnEnter() override;
    void OnLeave() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;
    // Chat, the host's settings, a lost connection and the start of the game.
    bool OnNetGameEvent(const NetGameEvent& event) override;

private:
    // The controls show the client's settings.
    void ShowSettings();
    void ShowCount();
    void SendSettings();
    // Shows the controls of a dedicated server's lobby once it said it is one.
    void ShowServerKind();
    // Who is there and who is ready, the countdown, the Ready caption.
    void ShowPlayers();

    bool leaving_ = false;
    // The server said goodbye before it closed.
    bool goodbye_ = false;
};
